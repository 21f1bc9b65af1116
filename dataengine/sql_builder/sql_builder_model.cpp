// The builder's query tables, columns, joins and restrictions: the query
// model bound to the dictionary, and the names and conditions as the
// builder writes them in SQL.
#include <algorithm>

#include "dataengine/sql_builder/sql_builder.h"
#include "dataengine/sql_text.h"
#include "dataengine/sql_tokens.h"
#include "lib/messages.h"
#include "lib/strings.h"

namespace qy {

namespace {

constexpr std::string_view kAggregateNames[] = {"Avg", "Count", "Min", "Max", "Sum"};

bool IsPlainColumn(const TQField& field) { return field.Aggregate == agNone; }

// The character as an identifier of SQL may hold it: ASCII letters, digits and "_".
bool IsPlainNameChar(char c) {
  // Accepts upper case only, so the caller converts the name first.
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string JoinTexts(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out.append(i ? separator : "").append(parts[i]);
  return out;
}

// Exchanging the tables of an outer join changes its side: "A left outer B" is "B right outer A".
// Other kinds read the same both ways.
TJoinKind MirroredKind(TJoinKind kind) {
  if (kind == jkLeftOuter) return jkRightOuter;
  if (kind == jkRightOuter) return jkLeftOuter;
  return kind;
}

}  // namespace

std::string_view AggregateName(int code) {
  // Codes outside 0 to 4, such as those of expressions and plain columns, give an empty name
  // instead of reading past the table.
  return code >= agAvg && code <= agSum ? kAggregateNames[code] : std::string_view();
}

// Red is the low byte, so the first entry is red and the third blue. TQbJoin starts again at the
// first after the twelfth.
const std::array<TColorRef, kJoinColorCount> kJoinColors = {
    0x0000FF, 0x00FFFF, 0xFF0000, 0x00FF00, 0xFF00FF, 0xFFFF00,
    0x000080, 0x800000, 0x008080, 0x800080, 0x808000, 0x008000,
};

// --- TQbField ----------------------------------------------------------------

TQbField::TQbField(const std::string& name, TDataType dataType, TQTable* table)
    : TQField(name, dataType, table) {
  const auto* qbTable = static_cast<const TQbTable*>(table);
  // Columns of the computed table start without a dictionary column; an aggregate gets its
  // source's one through AssignSource.
  if (table == Parser->ComputedTable.get() || !qbTable->MetaDataset) return;
  const TEngineMetaDataset& dataset = *qbTable->MetaDataset;
  // A name the dictionary table does not have leaves MetaField null, and DisplayName then falls
  // back to the name.
  for (int i = 0; i < dataset.ColumnCount(); ++i)
    if (SameTextAscii(dataset.Column(i)->Name(), name)) {
      MetaField = dataset.Column(i);
      break;
    }
}

TQbField::~TQbField() {
  // Keeps the builder from holding a pointer to a freed column. Only the pointer is cleared; the
  // view's link type changes through SetLinkField.
  if (Builder().LinkField == this) Builder().LinkField = nullptr;
}

TSqlBuilder& TQbField::Builder() const { return *static_cast<TSqlBuilder*>(Parser); }

void TQbField::AssignSource(TQField* aggregated) {
  MetaField = aggregated ? static_cast<TQbField*>(aggregated)->MetaField : nullptr;
}

void TQbField::SetAlias(const std::string& alias) {
  // Accents go first, so that "é" can become "e" instead of "_".
  const std::string plain = RemoveAccents(alias);
  std::string cleaned;
  for (std::size_t p = 0; p < plain.size();) {
    // Goes character by character, not byte by byte, so a multi-byte character becomes a single
    // "_".
    const std::string_view ch = sqltext::FirstChar(std::string_view(plain).substr(p));
    const char c = ch.size() == 1 ? ch[0] : '_';
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '$' || c == '%';
    cleaned.push_back(kept ? c : '_');
    p += ch.size();
  }
  // "Unit price" becomes "Unit_price" and is marked explicit, as it no longer equals what was
  // given. The base method still checks that the result is unique and may raise.
  if (cleaned != alias) HasAlias = true;
  TQField::SetAlias(cleaned);
}

void TQbField::SetGrouped(bool grouped) {
  // Compared before the base call, which would make both sides equal. Setting the same state again
  // reports no change.
  if (grouped != IsGrouped()) Parser->Changed();
  TQField::SetGrouped(grouped);
}

void TQbField::SetOrder(int direction) {
  if (direction != OrderDirection()) Parser->Changed();
  TQField::SetOrder(direction);
}

void TQbField::SetSelected(bool selected) {
  if (selected != Selected) Parser->Changed();
  TQField::SetSelected(selected);
  // A column leaving the select list also leaves ORDER BY and GROUP BY. The base methods are
  // called directly because the change was already reported above.
  if (!selected) {
    TQField::SetOrder(0);
    TQField::SetGrouped(false);
  }
}

// Works on the column it is called on: mode 4 on Amount makes a computed column named
// "Sum(Amount)". The original column stays as it is, and the computed table owns the new one.
TQbField* TQbField::AddAggregate(int mode) {
  if (mode < agAvg || mode > agSum) RaiseError(Msg::BadFunctionCall, "TQbField.AddAggregate");
  const std::string name = std::string(AggregateName(mode)) + "(" + Name + ")";
  auto* column =
      static_cast<TQbField*>(Parser->NewField(name, DataType, Parser->ComputedTable.get()));
  column->AssignSource(this);
  column->Aggregate = std::uint8_t(mode);
  column->AggregatedField = this;
  // Comes last, when the column already has its source and aggregate, because it puts the column
  // in the select list and reports the change.
  column->SetSelected(true);
  return column;
}

std::string TQbField::SqlName() const {
  const std::string& open = Parser->NameDelimiterOpen;
  // The last argument asks for delimiters when the name is a reserved word, such as a column
  // called Date.
  return ProtectedString(Name, open, Builder().IsReservedWord(Name));
}

// A plain column gets its table's alias as soon as the query has two tables, and a delimited name
// gets it even with one. With a single table of alias T, Amount stays "Amount", while Date, being
// reserved, becomes T."Date" where the delimiter is a double quote.
std::string TQbField::SqlText() const {
  const std::string name = SqlName();
  const bool qualified =
      (Parser->TableCount() >= 2 && IsPlainColumn(*this)) ||
      name.compare(0, Parser->NameDelimiterOpen.size(), Parser->NameDelimiterOpen) == 0;
  return qualified ? Table->Alias + "." + name : name;
}

std::string TQbField::DisplayName() const { return MetaField ? MetaField->Description() : Name; }

// An aggregate's caption contains that of its source, so with two tables the sum of Amount in
// table O, described as "Amount", reads "Sum (O.Amount)". Without a source column it shows its own
// name. Expressions share one fixed caption.
std::string TQbField::Caption() const {
  if (Aggregate == agExpression || Aggregate == agOfExpression)
    return MessageText(Msg::ComputedColumnCaption);
  if (IsPlainColumn(*this))
    return Parser->TableCount() > 1 ? Table->Alias + "." + DisplayName() : DisplayName();
  const auto* aggregated = static_cast<const TQbField*>(AggregatedField);
  return std::string(AggregateName(Aggregate)) + " (" +
         (aggregated ? aggregated->Caption() : Name) + ")";
}

// --- TQbTable ----------------------------------------------------------------

TQbTable::TQbTable(TSqlBuilder* builder, bool registered, const std::string& name)
    : TQTable(builder, registered, name) {
  if (!name.empty()) {
    // Set before AddVisualTables, so the editor can already read the dictionary table. The columns
    // are not there yet: they come with LoadFields.
    MetaDataset = builder->Database ? builder->Database->FindTable(name) : nullptr;
    if (!MetaDataset) RaiseError(Msg::UnknownTable, name);
    if (builder->EditorWindow) builder->EditorWindow->AddVisualTables(*this);
  }
  builder->Changed();
}

TQbTable::~TQbTable() {
  // The parts point back to this table, so they are freed here, while the table and its columns
  // are still whole; the base class frees the columns afterwards.
  SelectPart.reset();
  FromPart.reset();
  WherePart.reset();
  Parser->Changed();
}

TSqlBuilder& TQbTable::Builder() const { return *static_cast<TSqlBuilder*>(Parser); }

// Follows the dictionary's column order. NewField appends to Fields, so a second call would add
// the columns again. The nameless computed table has no dictionary table and stays empty.
void TQbTable::LoadFields() {
  if (!MetaDataset) return;
  for (int i = 0; i < MetaDataset->ColumnCount(); ++i) {
    const TEngineMetaField* column = MetaDataset->Column(i);
    Parser->NewField(column->Name(), column->DataType(), this);
  }
}

void TQbTable::UpdateAlias() {
  const std::string first(sqltext::FirstChar(Name));
  // Nor the name of another table of the query, which would read as that table.
  const auto taken = [&](const std::string& alias) {
    // The table itself is skipped, so its present alias does not block its own choice.
    for (const auto& other : Parser->Tables)
      if (other.get() != this &&
          (SameTextAscii(other->Alias, alias) || SameTextAscii(other->Name, alias)))
        return true;
    return Builder().IsReservedWord(alias) || KeywordCode(alias) != tcWord;
  };
  std::string alias = first;
  // For Orders, with "O" used as another table's alias and a table named O1 in the query, it tries
  // "O", then "O1", and settles on "O2".
  for (int n = 1; taken(alias); ++n) alias = first + std::to_string(n);
  Alias = alias;
}

std::string TQbTable::SqlName() const {
  // Upper-casing lets lower-case letters pass the check. A space or an accented letter fails it,
  // so "Order Lines" is written between delimiters.
  const std::string upper = LocaleUpperCase(Name);
  const bool plain = std::all_of(upper.begin(), upper.end(), IsPlainNameChar);
  if (plain) return Name;
  return ProtectedString(Name, Parser->NameDelimiterOpen, true);
}

// Stops at the first match, taking the query's tables in list order and, for each, the
// dictionary's joins in theirs. At most one join is added, even when several tables could be
// linked.
bool TQbTable::AddDictionaryJoin() {
  TEngineDatabase* database = Builder().Database;
  if (!database || !MetaDataset) return false;
  for (const auto& other : Parser->Tables) {
    auto* table = static_cast<TQbTable*>(other.get());
    if (table == this || !table->MetaDataset) continue;
    for (int j = 0; j < database->JoinCount(); ++j) {
      const TEngineMetaJoin& metaJoin = *database->Join(j);
      if (metaJoin.JoinedTable(MetaDataset) != table->MetaDataset) continue;
      // Made from the dictionary's first table so that an outer kind keeps its side.
      const bool thisFirst = metaJoin.Table1() == MetaDataset;
      auto* join = static_cast<TQbJoin*>(
          Builder().NewJoin(thisFirst ? this : table, thisFirst ? table : this));
      // The kind and pairs must be in place before Reverse, which turns them round together with
      // the tables. In the end this table is on the left.
      join->AssignFromMetaJoin(metaJoin);
      if (join->Left != this) join->Reverse();
      return true;
    }
  }
  return false;
}

void TQbTable::ShowVisuals() {
  if (Hidden()) return;
  // A builder without an editor window makes no parts, so each may be null.
  for (auto* part : {SelectPart.get(), FromPart.get(), WherePart.get()})
    if (part) part->Show();
}

void TQbTable::HideVisuals() {
  if (Hidden()) return;
  for (auto* part : {SelectPart.get(), FromPart.get(), WherePart.get()})
    if (part) part->Hide();
}

void TQbTable::RefreshVisuals() {
  if (Hidden()) return;
  for (auto* part : {SelectPart.get(), FromPart.get(), WherePart.get()})
    if (part) part->Refresh();
}

// --- TQbJoin -----------------------------------------------------------------

namespace {

// The place of a new join line among the others: 0, 1, -1, 2, -2...
std::int32_t JoinOffset(std::size_t joins) {
  const auto n = std::int32_t(joins);
  return n % 2 == 1 ? n / 2 + 1 : -(n / 2);
}

}  // namespace

TQbJoin::TQbJoin(TSqlBuilder* builder, TQTable* left, TQTable* right)
    : TQJoin(builder, left, right) {
  // A further join between the same tables takes over the colour and offset of the first. This
  // join is not in Joins yet, so it cannot find itself.
  if (auto* existing = static_cast<TQbJoin*>(builder->FindJoin(left, right))) {
    Color = existing->Color;
    Offset = existing->Offset;
  } else {
    // The counter starts at -1, so the first join gets colour 0; after 11 it returns to 0.
    builder->JoinColorCounter = (builder->JoinColorCounter + 1) % kJoinColorCount;
    Color = kJoinColors[std::size_t(builder->JoinColorCounter)];
    // Counts only the joins made before this one: the first line gets offset 0, the second 1 and
    // the third -1.
    Offset = JoinOffset(builder->Joins.size());
  }
  builder->Changed();
}

void TQbJoin::AssignFromMetaJoin(const TEngineMetaJoin& join) {
  const auto* left = static_cast<const TQbTable*>(Left);
  const auto* right = static_cast<const TQbTable*>(Right);
  // For a join of a dictionary table with itself both tests hold, and straight wins, so the kind
  // is kept as stored.
  const bool straight = left->MetaDataset == join.Table1() && right->MetaDataset == join.Table2();
  const bool crossed = left->MetaDataset == join.Table2() && right->MetaDataset == join.Table1();
  if (!straight && !crossed) RaiseError(Msg::InternalError, "TQbJoin.AssignFromMetaJoin");
  ClearItems();
  // Raises when the database excludes this outer kind. The old pairs are gone by then, so the join
  // is left without items.
  SetKind(straight ? join.Kind() : MirroredKind(join.Kind()));
  // First and second follow the dictionary's order, not Left and Right. In the crossed case
  // AddItem exchanges the sides: a stored "Column1 > Column2" becomes Column2 of Left < Column1 of
  // Right.
  const TQTable* first = straight ? Left : Right;
  const TQTable* second = straight ? Right : Left;
  // Compares dictionary column objects, not names, so the table's columns must be loaded; a
  // missing one raises.
  const auto find = [](const TQTable* table, const TEngineMetaField* metaField) -> TQField* {
    for (const auto& field : table->Fields)
      if (static_cast<const TQbField*>(field.get())->MetaField == metaField) return field.get();
    RaiseError(Msg::InternalError, "TQbJoin.AssignFromMetaJoin");
  };
  for (const TEngineJoinItem& item : join.Items())
    AddItem(find(first, item.Column1), item.Operator, find(second, item.Column2));
}

const TEngineMetaJoin* TQbJoin::MakeMetaJoin() const {
  const auto& builder = *static_cast<const TSqlBuilder*>(Parser);
  const auto* left = static_cast<const TQbTable*>(Left)->MetaDataset;
  const auto* right = static_cast<const TQbTable*>(Right)->MetaDataset;
  if (!left || !right || !builder.View()) RaiseError(Msg::BadFunctionCall, "TQbJoin.MakeMetaJoin");
  // Compares the dictionary tables' real names, because the two sides are separate query tables
  // even when they stand for the same one.
  if (SameTextAscii(left->RealName(), right->RealName()) && !builder.SupportsAutojoins)
    RaiseError(Msg::SelfJoinNotSupported,
               builder.Database ? builder.Database->Name() : std::string());
  // The pairs are stored with Left first, matching the order of the tables passed, so Kind needs
  // no mirroring.
  std::vector<TEngineJoinItem> items;
  for (const auto& item : Items)
    items.push_back({static_cast<const TQbField*>(item->LeftField)->MetaField, item->Operator,
                     static_cast<const TQbField*>(item->RightField)->MetaField});
  return builder.View()->NewMetaJoin(*left, *right, Kind, items);
}

// Compares table objects, so it also works for a self-join, whose two sides are distinct. A table
// outside the join gives null.
TQTable* TQbJoin::OtherTable(const TQTable* table) const {
  if (table == Left) return Right;
  if (table == Right) return Left;
  return nullptr;
}

std::string TQbJoin::ConditionText() const {
  // Indexed by the item's operator, so the order must follow TJoinOperator.
  static constexpr std::string_view kOperators[] = {"=", "<>", ">=", ">", "<=", "<"};
  std::vector<std::string> pairs;
  for (const auto& item : Items) {
    std::string pair = static_cast<const TQbField*>(item->LeftField)->SqlText() + " " +
                       std::string(kOperators[item->Operator]) + " " +
                       static_cast<const TQbField*>(item->RightField)->SqlText();
    // Parentheses appear only with several pairs: "O.Id = L.Id" alone, but "(O.Id = L.Id) AND
    // (O.Year = L.Year)" for two. A join without items gives an empty text.
    pairs.push_back(Items.size() > 1 ? "(" + pair + ")" : pair);
  }
  return JoinTexts(pairs, " AND ");
}

// --- TQbRestriction ------------------------------------------------------------

namespace {

// The values after the operator: none, a range, a list or one value.
std::string ConditionValues(const TQRestriction& r, std::string_view rangeWord) {
  // A value not given yet reads as empty text, so an unfinished range does not index past the
  // list.
  const auto value = [&](std::size_t i) {
    return i < r.Values.size() ? r.Values[i] : std::string();
  };
  // The leading space separates the values from the operator: 1 and 5 give " 1 AND 5" for a range
  // and " (1, 5)" for a list. The values already carry their delimiters and colons, so they are
  // inserted as they stand.
  switch (r.Operator) {
    case sqIsNull:
    case sqIsNotNull:
    case sqNone: return {};
    case sqBetween:
    case sqNotBetween: return " " + value(0) + " " + std::string(rangeWord) + " " + value(1);
    case sqIn:
    case sqNotIn: return " (" + JoinTexts(r.Values, ", ") + ")";
    default: return " " + value(0);
  }
}

}  // namespace

// Always writes the SQL word AND in a range, while MakeConditionText takes that word from the
// messages. For a null test only the operator remains.
std::string TQbRestriction::SqlCondition() const {
  return std::string(SqlOperatorText(Operator)) + ConditionValues(*this, "AND");
}

std::string TQbRestriction::MakeConditionText() const {
  const auto& builder = *static_cast<const TSqlBuilder*>(Filter->Parser);
  // Without an operator the caption stands alone, whatever Values holds.
  if (Operator == sqNone) return builder.OperatorCaption(sqNone);
  return builder.OperatorCaption(Operator) + ConditionValues(*this, MessageText(Msg::RangeAndWord));
}

}  // namespace qy
