/*
 * Holds a query as linked objects: tables own columns, joins own pairs of columns, and filters own
 * restrictions. The parser keeps the select, group and order lists, which refer to columns by
 * plain pointers, so the column setters update those lists and tell the parser of the change.
 * Destructors do the reverse work: a column leaves each of those lists, frees the joins that use
 * it and deletes its restrictions. Joins also compete for tables, since a table's LinkJoin names
 * the one join that links it. The parser must therefore outlive the objects made for it.
 */
#include "dataengine/query_model.h"

#include <algorithm>
#include <array>

#include "dataengine/sql_parser.h"
#include "dataengine/sql_text.h"
#include "lib/messages.h"
#include "lib/strings.h"

namespace qy {

namespace {

bool IsAliasChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '%';
}

template <class List>
auto FindEntry(List& list, const TQField* field) {
  return std::find_if(list.begin(), list.end(),
                      [field](const auto& e) { return e.Field == field; });
}

}  // namespace

// ---------------------------------------------------------------- TQField

TQField::TQField(std::string name, TDataType dataType, TQTable* table)
    : DataType(dataType), Name(std::move(name)), Parser(table->Parser), Table(table) {}

// Runs while the column is still whole, because freeing a join destroys its items, and these lower
// this column's JoinCount.
TQField::~TQField() {
  Parser->Changed();
  Parser->ColumnsChanged();
  if (JoinCount > 0) {
    for (int i = int(Parser->Joins.size()) - 1; i >= 0; --i) {
      // Freeing a join can shorten the list, so the index is checked against the current size
      // before use.
      if (i >= int(Parser->Joins.size())) continue;
      TQJoin* join = Parser->Joins[std::size_t(i)].get();
      if (join->IndexOfField(this) >= 0) Parser->FreeJoin(join);
    }
  }
  // Keep the parser's lists free of a column that no longer exists.
  if (auto it = FindEntry(Parser->SelectFields, this); it != Parser->SelectFields.end())
    Parser->SelectFields.erase(it);
  if (auto it = FindEntry(Parser->OrderFields, this); it != Parser->OrderFields.end())
    Parser->OrderFields.erase(it);
  std::erase(Parser->GroupFields, this);
  // Nor a restriction or a computed column that would still point at it.
  std::vector<TQFilter*> filters;
  // The filters are copied to plain pointers first: deleting a filter's last restriction can free
  // the filter and change Parser->Filters during the walk.
  for (const auto& filter : Parser->Filters) filters.push_back(filter.get());
  for (TQFilter* filter : filters) filter->DeleteFieldRestrictions(this);
  if (Parser->HavingFilter) Parser->HavingFilter->DeleteFieldRestrictions(this);
  // Computed columns that aggregate this one lose their source. The computed table's own columns
  // skip this step, as its Fields list may be the one being emptied.
  if (Parser->ComputedTable && Parser->ComputedTable.get() != Table)
    for (const auto& computed : Parser->ComputedTable->Fields)
      if (computed->AggregatedField == this) computed->AggregatedField = nullptr;
}

void TQField::AssignSource(TQField*) {}

// Accepts ASCII letters, digits, underscore, dollar and percent; "Net%" passes, while "Net total"
// is refused with the blank quoted in the message. An empty alias passes and clears the current
// one. All checks come before the first change, so a refused alias leaves the column as it was.
void TQField::SetAlias(const std::string& alias) {
  for (std::size_t p = 0; p < alias.size();) {
    const std::string_view ch = sqltext::FirstChar(std::string_view(alias).substr(p));
    if (ch.size() != 1 || !IsAliasChar(ch[0])) {
      std::string quoted(1, '"');
      quoted.append(ch).push_back('"');
      RaiseError(Msg::ForbiddenCharacter, quoted);
    }
    p += ch.size();
  }
  if (!alias.empty()) {
    const int other = Parser->IndexOfSelectAlias(alias);
    if (other >= 0 && Parser->SelectFields[std::size_t(other)].Field != this)
      RaiseError(Msg::DuplicateColumnAlias, alias);
  }
  Alias = alias;
  // The select entry has its own copy of the alias, and AliasIsFree compares that copy, so both
  // must change together.
  if (auto it = FindEntry(Parser->SelectFields, this); it != Parser->SelectFields.end())
    it->Text = alias;
  Parser->Changed();
}

void TQField::SetSelected(bool selected) {
  // Selected must agree with the list: the erase uses the found position without checking that
  // there is one.
  if (selected && !Selected) Parser->SelectFields.push_back({Alias, this});
  else if (!selected && Selected) Parser->SelectFields.erase(FindEntry(Parser->SelectFields, this));
  Selected = selected;
  Parser->Changed();
}

void TQField::SetGrouped(bool grouped) {
  const bool present = IsGrouped();
  if (grouped && !present) Parser->GroupFields.push_back(this);
  else if (!grouped && present) std::erase(Parser->GroupFields, this);
  Parser->Changed();
}

// Takes 1 for ascending, 2 for descending and 0 for no sorting; another value changes nothing. A
// column already in the order list keeps its place when only its direction changes, so the sort
// priority stays the same.
void TQField::SetOrder(int direction) {
  auto it = FindEntry(Parser->OrderFields, this);
  if (direction == 1 || direction == 2) {
    const std::string text = direction == 2 ? "D" : "A";
    if (it == Parser->OrderFields.end()) Parser->OrderFields.push_back({text, this});
    else it->Text = text;
  } else if (direction == 0) {
    if (it != Parser->OrderFields.end()) Parser->OrderFields.erase(it);
  } else {
    return;
  }
  Parser->Changed();
}

int TQField::OrderDirection() const {
  auto it = FindEntry(Parser->OrderFields, this);
  if (it == Parser->OrderFields.end()) return 0;
  return it->Text == "D" ? 2 : 1;
}

bool TQField::IsGrouped() const {
  return std::find(Parser->GroupFields.begin(), Parser->GroupFields.end(), this) !=
         Parser->GroupFields.end();
}

TQRestriction* TQField::FindRestriction(const TQFilter& filter) const {
  for (const auto& r : filter.Restrictions)
    if (r->Field == this) return r.get();
  return nullptr;
}

// Ignores ASCII case and skips the column's own entry, so that a column can be offered the alias
// it already has.
bool TQField::AliasIsFree(std::string_view alias) const {
  for (const auto& e : Parser->SelectFields)
    if (e.Field != this && SameTextAscii(e.Text, alias)) return false;
  return true;
}

std::string TQField::DefaultAlias() const {
  // Indexed by the aggregate's enum value, so the names must stay in the enum's order up to agSum.
  static constexpr std::array<std::string_view, 5> kAggregateNames = {"Avg", "Count", "Min", "Max",
                                                                      "Sum"};
  std::string alias;
  if (Aggregate <= agSum) {
    alias = std::string(kAggregateNames[Aggregate]) + "_" +
            (AggregatedField ? AggregatedField->Name : std::string());
  } else if (Aggregate == agOfExpression || Aggregate == agExpression) {
    alias = "Calc";
  } else if (Parser->TableCount() == 1) {
    alias = Name;
  } else if (Parser->OldNames) {
    alias = Name + "_" + Table->Name;
  } else {
    // The table name is added only when another selected column has the same name: Id of Orders
    // becomes Orders_Id if a second Id is selected, and stays Id otherwise.
    const bool shared = std::any_of(Parser->SelectFields.begin(), Parser->SelectFields.end(),
                                    [this](const TQFieldEntry& e) {
                                      return e.Field != this && SameTextAscii(e.Field->Name, Name);
                                    });
    alias = shared ? Table->Name + "_" + Name : Name;
  }
  if (AliasIsFree(alias)) return alias;
  // Numbers are tried from 1 until one is free: with Calc and Calc1 taken by other columns, the
  // result is Calc2.
  for (int n = 1;; ++n) {
    std::string numbered = alias + std::to_string(n);
    if (AliasIsFree(numbered)) return numbered;
  }
}

// Integer and float may be joined with each other; other types must be equal. A missing side
// passes, which lets an item receive its two columns one after the other.
void CheckJoinFieldTypes(const TQField* left, const TQField* right) {
  if (!left || !right || left->DataType == right->DataType) return;
  auto numeric = [](TDataType t) { return t == dtInteger || t == dtFloat; };
  if (numeric(left->DataType) && numeric(right->DataType)) return;
  RaiseError(Msg::IncompatibleFieldTypes, left->Name + ", " + right->Name);
}

// ---------------------------------------------------------------- TQTable

TQTable::TQTable(TSqlParser* parser, bool registered, std::string name)
    : Parser(parser), Name(std::move(name)), Registered(registered) {}

TQTable::~TQTable() {
  while (!Fields.empty()) Fields.pop_back();  // last to first
}

TQField* TQTable::FindField(std::string_view name) const {
  // Declared outside the block because name becomes a view of it and is still read in the search
  // below.
  std::string unquoted;
  const std::string& open = Parser->NameDelimiterOpen;
  if (!open.empty() && name.starts_with(open) && name.size() > open.size()) {
    std::string_view inner = name.substr(open.size());
    inner.remove_suffix(inner.ends_with(Parser->NameDelimiterClose)
                            ? Parser->NameDelimiterClose.size()
                            : sqltext::LastCharSize(inner));
    unquoted = sqltext::Undouble(inner, Parser->NameDelimiterClose);
    name = unquoted;
  }
  for (const auto& f : Fields)
    if (SameTextAscii(f->Name, name)) return f.get();
  return nullptr;
}

// An empty name asks for the first column of the type, and dtUnknown accepts every type. With a
// name, only the first column of that name is considered: if its type differs, the result is null.
TQField* TQTable::FindTypedField(std::string_view name, TDataType dataType) const {
  auto typeFits = [dataType](const TQField& f) {
    return dataType == dtUnknown || f.DataType == dataType;
  };
  if (name.empty()) {
    for (const auto& f : Fields)
      if (typeFits(*f)) return f.get();
    return nullptr;
  }
  TQField* f = FindField(name);
  return f && typeFits(*f) ? f : nullptr;
}

int TQTable::JoinCount() const {
  int count = 0;
  for (const auto& f : Fields) count += f->JoinCount;
  return count;
}

// Gives -1 for a table the parser does not list. Link treats that like index 0, so such a table is
// never linked.
int TQTable::TableIndex() const {
  for (int i = 0; i < Parser->TableCount(); ++i)
    if (Parser->GetTable(i) == this) return i;
  return -1;
}

TQField* TQTable::AddField(std::unique_ptr<TQField> field) {
  field->Index = FieldCount();
  Parser->ColumnsChanged();
  // The table takes ownership. The returned pointer stays valid when the list grows, because the
  // list moves only the owning pointers, not the columns.
  Fields.push_back(std::move(field));
  return Fields.back().get();
}

// ---------------------------------------------------------------- TQJoinItem

TQJoinItem::~TQJoinItem() {
  // JoinCount is the number of item sides that point at a column; the column's destructor searches
  // the joins only when it is above zero.
  if (LeftField) --LeftField->JoinCount;
  if (RightField) --RightField->JoinCount;
}

void TQJoinItem::SetLeftField(TQField* field) {
  // Checked before anything changes, so a refused column leaves the item and both counts as they
  // were.
  CheckJoinFieldTypes(field, RightField);
  if (LeftField) --LeftField->JoinCount;
  LeftField = field;
  if (field) ++field->JoinCount;
}

void TQJoinItem::SetRightField(TQField* field) {
  CheckJoinFieldTypes(LeftField, field);
  if (RightField) --RightField->JoinCount;
  RightField = field;
  if (field) ++field->JoinCount;
}

// ---------------------------------------------------------------- TQJoin

TQJoin::TQJoin(TSqlParser* parser, TQTable* left, TQTable* right)
    : Parser(parser), Left(left), Right(right) {}

TQJoin::~TQJoin() {
  Parser->Changed();
  // A table must not keep a link to a join that is gone.
  if (Left && Left->LinkJoin == this) Left->LinkJoin = nullptr;
  if (Right && Right->LinkJoin == this) Right->LinkJoin = nullptr;
}

TQJoinItem* TQJoin::AddItem(TQField* first, TJoinOperator op, TQField* second) {
  Items.push_back(std::make_unique<TQJoinItem>(this));
  TQJoinItem* item = Items.back().get();
  Parser->Changed();
  // Items keep the left table's column on the left. For a join of A and B, a condition given as
  // B.x < A.y is stored as A.y > B.x.
  if (first->Table != Left) {
    item->Operator = ReverseJoinOperator(op);
    item->SetLeftField(second);
    item->SetRightField(first);
  } else {
    item->Operator = op;
    item->SetLeftField(first);
    item->SetRightField(second);
  }
  return item;
}

void TQJoin::ClearItems() {
  Items.clear();
  Parser->Changed();
}

int TQJoin::IndexOfField(const TQField* field) const {
  for (int i = 0; i < ItemCount(); ++i)
    if (Items[std::size_t(i)]->LeftField == field || Items[std::size_t(i)]->RightField == field)
      return i;
  return -1;
}

void TQJoin::SetKind(TJoinKind kind) {
  // An inner join is accepted even if the parser's JoinKinds lacks it; UpdateLink then leaves it
  // without a table. The outer join names are found by offset from jkLeftOuter, so the messages
  // must follow the enum's order.
  if (kind != jkInner && !(Parser->JoinKinds & JoinKindBit(kind)))
    RaiseError(Msg::SqlJoinNotSupported, MessageText(Msg::FirstOuterJoinName + kind - jkLeftOuter));
  Kind = kind;
  Parser->Changed();
  UpdateLink();
}

void TQJoin::Reverse() {
  // The kind is changed before the sides: if the parser does not support the opposite outer join,
  // SetKind raises while the join is still intact.
  if (Kind == jkLeftOuter) SetKind(jkRightOuter);
  else if (Kind == jkRightOuter) SetKind(jkLeftOuter);
  std::swap(Left, Right);
  if (Left->LinkJoin == this) Left->LinkJoin = nullptr;
  if (Right->LinkJoin == this) Right->LinkJoin = nullptr;
  Active = false;
  UpdateLink();
  // The type check is symmetric, so exchanging the sides cannot fail it.
  for (auto& item : Items) {
    // Swapped directly rather than through the setters, as each column keeps one side of the item
    // and its JoinCount stays right.
    std::swap(item->LeftField, item->RightField);
    item->Operator = ReverseJoinOperator(item->Operator);
  }
  Parser->Changed();
}

void TQJoin::Link(TQTable* table) {
  if (table->TableIndex() <= 0) {  // the first table (or an unlisted one) is never linked
    Active = Left->LinkJoin == this || Right->LinkJoin == this;
    return;
  }
  table->LinkJoin = this;
  Active = true;
  TQTable* other = table == Left ? Right : Left;
  // A join links at most one of its two tables, so the other side is released.
  if (other->LinkJoin == this) other->LinkJoin = nullptr;
}

void TQJoin::UpdateLink() {
  if (Kind == jkInner && !(Parser->JoinKinds & JoinKindBit(jkInner))) {
    // Its condition belongs in WHERE: it links no table.
    if (Left->LinkJoin == this) Left->LinkJoin = nullptr;
    if (Right->LinkJoin == this) Right->LinkJoin = nullptr;
    Active = false;
    return;
  }
  // When both tables are free, the later one in the parser's list is linked; otherwise a free
  // table that is not the first is taken, unless this join already links the other. With tables A,
  // B and C, join A-B links B and join B-C then links C. A further join A-C finds C taken and A
  // first in the list, so it stays inactive.
  if (!Left->LinkJoin && !Right->LinkJoin) {
    Link(Left->TableIndex() > Right->TableIndex() ? Left : Right);
  } else if (!Left->LinkJoin && Left->TableIndex() > 0 && Right->LinkJoin != this) {
    Link(Left);
  } else if (!Right->LinkJoin && Right->TableIndex() > 0 && Left->LinkJoin != this) {
    Link(Right);
  } else {
    Active = Left->LinkJoin == this || Right->LinkJoin == this;
  }
}

// ---------------------------------------------------------------- TQFilter

TQFilter::~TQFilter() { Clear(); }

void TQFilter::Clear() { Restrictions.clear(); }

void TQFilter::DeleteFilter() {
  if (!Parser) RaiseError(Msg::InternalError, "TQFilter.DeleteFilter");
  auto& filters = Parser->Filters;
  // The parser's last filter is kept, even when empty.
  if (filters.size() < 2) return;
  // The HAVING filter is not in Filters and is never freed here.
  if (std::none_of(filters.begin(), filters.end(),
                   [this](const auto& f) { return f.get() == this; }))
    return;
  Parser->FreeFilter(this);
}

void TQFilter::DeleteFieldRestrictions(const TQField* field) {
  // Walks backwards, so a removal shifts only the restrictions already visited.
  for (int i = Count() - 1; i >= 0; --i) {
    if (GetItem(i)->Field != field) continue;
    // Read before the deletion, since the filter itself may not exist afterwards.
    const bool last = Count() == 1;
    GetItem(i)->Delete();
    if (last) return;  // the emptied filter may be gone
  }
}

bool TQFilter::AllMatch() const {
  // A filter without restrictions matches, and evaluation stops at the first restriction that
  // fails.
  return std::all_of(Restrictions.begin(), Restrictions.end(),
                     [](const auto& r) { return r->Evaluate(); });
}

void TQFilter::PrepareAll() {
  for (auto& r : Restrictions) r->Prepare();
}

TQRestriction* TQFilter::Add(std::unique_ptr<TQRestriction> restriction) {
  // Delete finds its owner through this pointer, so it is set before the restriction joins the
  // list.
  restriction->Filter = this;
  Restrictions.push_back(std::move(restriction));
  return Restrictions.back().get();
}

void TQFilter::Remove(TQRestriction* restriction) {
  std::erase_if(Restrictions, [restriction](const auto& r) { return r.get() == restriction; });
}

// ---------------------------------------------------------------- TQRestriction

void TQRestriction::Delete() {
  // Copied to a local because Remove destroys this object, after which its members cannot be read.
  // The caller must not use the restriction again, nor the filter if this was its last one.
  TQFilter* filter = Filter;
  filter->Remove(this);  // frees this restriction
  if (filter->Count() == 0) filter->DeleteFilter();
}

}  // namespace qy
