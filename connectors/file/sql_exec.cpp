#include "connectors/file/sql_exec.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "connectors/file/generic_reader.h"
#include "connectors/file/generic_table.h"
#include "connectors/file/packed_table.h"
#include "connectors/framework/connector_info.h"
#include "dataengine/sql_text.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/strings.h"

namespace qy {

// ----------------------------------------------------------------- LIKE

bool LikeMatch(std::string_view s, std::string_view p) {
  // Iterative matcher with one back-track point per "%": linear in practice.
  std::size_t i = 0, j = 0, star = std::string_view::npos, mark = 0;
  while (i < s.size()) {
    if (j < p.size() && (p[j] == '_' || p[j] == s[i])) {
      if (p[j] == '_') {
        // "_" stands for one whole UTF-8 character.
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
      } else {
        ++i;
      }
      ++j;
    } else if (j < p.size() && p[j] == '%') {
      star = j++;
      mark = i;
    } else if (star != std::string_view::npos) {
      j = star + 1;
      ++mark;
      while (mark < s.size() && (static_cast<unsigned char>(s[mark]) & 0xC0) == 0x80) ++mark;
      i = mark;
    } else {
      return false;
    }
  }
  while (j < p.size() && p[j] == '%') ++j;
  return j == p.size();
}

// ----------------------------------------------------------------- restrictions

namespace {
std::string Upper(std::string_view s) { return LocaleUpperCase(s); }

// A Float column is compared at double precision. Its values come as
// doubles (a file's decimal text is read to the nearest double, binary files
// and sheets hold doubles) while a value holds an extended float: a constant
// read as extended differs in its last bits from the stored value of the
// same decimal text. The constant is read straight to the nearest double and
// the stored value rounded to double, so both sides take the same precision.
TValue FloatOperand(const std::string& text) {
  return TValue::Float(TryQyStrToDouble(text).value_or(0));
}
TValue AtDoublePrecision(const TValue& v) {
  return TValue::Float(static_cast<double>(v.AsFloat()));
}
}  // namespace

TQxRestriction::TQxRestriction(TQFilter* filter, TQField* field) : TQRestriction(filter, field) {
  if (field) {
    if (auto* t = dynamic_cast<TQxTable*>(field->Table)) GenericTable = t->GenericTable;
    FieldIndex = field->Index;
    DataType = field->DataType;
  }
}

TQxRestriction* TQxRestriction::CreateEqual(TGenericTable& table, const std::string& value,
                                            int fieldIndex) {
  auto r = std::make_unique<TQxRestriction>(&table.Filter, nullptr);
  r->GenericTable = &table;
  r->FieldIndex = fieldIndex;
  r->DataType = table.FieldDefs.GetFieldType(fieldIndex);
  r->Operator = sqEqual;
  r->Prepared = {Upper(value)};
  r->ConvertPrepared();
  return static_cast<TQxRestriction*>(table.Filter.Add(std::move(r)));
}

TQxRestriction* TQxRestriction::CreateFrom(TGenericTable& output,
                                           const std::vector<std::string>& values,
                                           std::uint8_t valueKind, TSQLOperator op, int column) {
  auto r = std::make_unique<TQxRestriction>(&output.Filter, nullptr);
  r->GenericTable = &output;
  r->FieldIndex = column;
  r->DataType = output.FieldDefs.GetFieldType(column);
  r->Operator = op;
  r->ValueKind = valueKind;
  r->Values = values;
  TQxRestriction* added = static_cast<TQxRestriction*>(output.Filter.Add(std::move(r)));
  added->Prepare();
  return added;
}

void TQxRestriction::Prepare() {
  Prepared.clear();
  switch (ValueKind) {
    case vkParameters:
      for (const std::string& v : Values) {
        const TSqlParser* parser = Field ? Field->Parser : ParamSource;
        const TQParam* param =
            parser ? parser->FindParam(v.size() > 1 ? v.substr(1) : std::string()) : nullptr;
        Prepared.push_back(param ? Upper(param->Value.AsText()) : std::string());
      }
      break;
    case vkExpression:
      RaiseError(Msg::NotSupportedByDatabase, Values.empty() ? std::string() : Values[0]);
    case vkConstants:
      for (std::string v : Values) {
        // A constant between its delimiters holds the closing one doubled.
        if ((DataType == dtString || DataType == dtDateTime || DataType == dtBoolean) &&
            v.size() >= 2)
          v = sqltext::Undouble(std::string_view(v).substr(1, v.size() - 2),
                                std::string_view(v).substr(v.size() - 1));
        Prepared.push_back(Upper(v));
      }
      break;
    default: break;
  }
  ConvertPrepared();
}

void TQxRestriction::ConvertPrepared() {
  const auto convert = [&](const std::string& p) {
    return DataType == dtFloat ? FloatOperand(p) : TValue::FromInternal(p, DataType);
  };
  Operand = Prepared.empty() ? TValue() : convert(Prepared[0]);
  Operand2 = Prepared.size() > 1 ? convert(Prepared[1]) : TValue();
  zero_ = TValue::Zero(DataType);
  // A comparison of a number or date column with operands of its own kind
  // compares the values as numbers (Compare): the operands are kept so.
  plainCompare_ = kNoPlainCompare;
  const bool two = Operator == sqBetween || Operator == sqNotBetween;
  const bool compares = Operator == sqEqual || Operator == sqDiff || Operator == sqGreaterEqual ||
                        Operator == sqGreater || Operator == sqSmallerEqual ||
                        Operator == sqSmaller || two;
  if ((DataType == dtInteger || DataType == dtFloat || DataType == dtDateTime) && compares &&
      !Operand.IsNull() && Operand.Type() == DataType &&
      (!two || (!Operand2.IsNull() && Operand2.Type() == DataType)) &&
      Operand.AsFloat() == Operand.AsFloat() &&
      (!two || Operand2.AsFloat() == Operand2.AsFloat())) {
    plainCompare_ = 1;
    operandLow_ = Operand.AsFloat();
    operandHigh_ = two ? Operand2.AsFloat() : 0;
  }
  // IN lists: numbers and dates compare as values, texts as upper-cased texts.
  inValues_.clear();
  if (Operator == sqIn || Operator == sqNotIn)
    for (const std::string& p : Prepared) {
      if (DataType == dtInteger) inValues_.push_back(TValue::FromInternal(p, dtFloat));
      else if (DataType == dtFloat || DataType == dtDateTime) inValues_.push_back(convert(p));
    }
}

namespace {
// The six comparisons and the two ranges; other operators match nothing.
bool Matches(TSQLOperator op, const TValue& v, const TValue& a, const TValue& b) {
  const int c = Compare(v, a, true);
  switch (op) {
    case sqEqual: return c == 0;
    case sqDiff: return c != 0;
    case sqGreaterEqual: return c >= 0;
    case sqGreater: return c > 0;
    case sqSmallerEqual: return c <= 0;
    case sqSmaller: return c < 0;
    case sqBetween: return c >= 0 && Compare(v, b, true) <= 0;
    case sqNotBetween: return c < 0 || Compare(v, b, true) > 0;
    default: return false;
  }
}
}  // namespace

bool TQxRestriction::Evaluate() {
  try {
    return EvaluateValue();
  } catch (...) {
    return false;
  }
}

bool TQxRestriction::EvaluateValue() {
  if (!GenericTable || !GenericTable->HasRecord() || FieldIndex < 0 ||
      FieldIndex >= GenericTable->Record()->Count())
    return false;
  const TDataRecord& rec = *GenericTable->Record();
  const bool in = Operator == sqIn || Operator == sqNotIn;
  switch (DataType) {
    case dtString: {
      const TValue v = TValue::Text(Upper(rec.GetValueAsLongString(FieldIndex)));
      const std::string& text = *v.TextPtr();
      static const std::string kNone;
      const std::string& operand = Operand.TextPtr() ? *Operand.TextPtr() : kNone;
      switch (Operator) {
        case sqIsNull: return text.empty();
        case sqIsNotNull: return !text.empty();
        case sqIn:
        case sqNotIn: {
          const bool found = std::find(Prepared.begin(), Prepared.end(), text) != Prepared.end();
          return found == (Operator == sqIn);
        }
        case sqStartingWith: return text.starts_with(operand);
        case sqNotStartingWith: return !text.starts_with(operand);
        case sqContaining: return !operand.empty() && text.find(operand) != std::string::npos;
        case sqNotContaining: return operand.empty() || text.find(operand) == std::string::npos;
        case sqLike: return LikeMatch(text, operand);
        case sqNotLike: return !LikeMatch(text, operand);
        default: return Matches(Operator, v, Operand, Operand2);
      }
    }
    case dtInteger:
    case dtFloat:
    case dtDateTime: {
      // A nil number reads 0, as the record's readers give it.
      const TValue& stored = rec.Value(FieldIndex);
      const TValue& read = stored.IsNull() ? zero_ : stored;
      if (plainCompare_ != kNoPlainCompare && read.Type() == DataType) {
        // What Matches gives for these kinds, without a value made per row.
        long double x = read.AsFloat();
        if (DataType == dtFloat) x = static_cast<double>(x);
        const int c = x < operandLow_ ? -1 : (x > operandLow_ ? 1 : 0);
        switch (Operator) {
          case sqEqual: return c == 0;
          case sqDiff: return c != 0;
          case sqGreaterEqual: return c >= 0;
          case sqGreater: return c > 0;
          case sqSmallerEqual: return c <= 0;
          case sqSmaller: return c < 0;
          case sqBetween: return c >= 0 && x <= operandHigh_;
          case sqNotBetween: return c < 0 || x > operandHigh_;
          default: break;
        }
      }
      const TValue v = DataType == dtFloat ? AtDoublePrecision(read) : read;
      if (Operator == sqIsNull) return v.AsFloat() == 0;
      if (Operator == sqIsNotNull) return v.AsFloat() != 0;
      if (in) {
        const bool found = std::any_of(inValues_.begin(), inValues_.end(),
                                       [&](const TValue& x) { return Compare(v, x, true) == 0; });
        return found == (Operator == sqIn);
      }
      return Matches(Operator, v, Operand, Operand2);
    }
    case dtBoolean: {
      const bool v = rec.GetValueAsBoolean(FieldIndex);
      if (Operator == sqEqual) return v == Operand.AsBoolean();
      if (Operator == sqDiff) return v != Operand.AsBoolean();
      return false;
    }
    default: return false;
  }
}

// ----------------------------------------------------------------- query tables

TQxTable::TQxTable(TSqlExec* exec, std::string name, bool registered)
    : TQTable(exec, registered, name) {
  if (!name.empty()) {
    bool borrowed = false;
    GenericTable = exec->Reader.NewTable(name, borrowed);
    Owned = !borrowed;
  }
}

TQxTable::~TQxTable() {
  if (Owned) delete GenericTable;
}

void TQxTable::LoadFields() {
  if (!GenericTable) return;
  const TQyFieldDefs& defs = GenericTable->FieldDefs;
  for (int i = 0; i < defs.Count(); ++i)
    Parser->NewField(defs.GetFieldName(i), defs.GetFieldType(i), this);
}

// ----------------------------------------------------------------- executor

TSqlExec::TSqlExec(TGenericReader& reader) : Reader(reader) {
  TSqlParser::Clear();
  SetCapabilities(reader.DriverCapabilities);
}

TSqlExec::~TSqlExec() {
  // The query tables go first: their generic tables must not outlive them.
  FreeModel();
}

std::unique_ptr<TQTable> TSqlExec::CreateTable(const std::string& name, bool registered) {
  return std::make_unique<TQxTable>(this, name, registered);
}

TQRestriction* TSqlExec::CreateRestriction(TQField* field, TQFilter* filter) {
  return filter->Add(std::make_unique<TQxRestriction>(filter, field));
}

std::string TSqlExec::GetDatabaseName() { return Reader.GetDatabaseName(); }
const std::vector<std::string>& TSqlExec::GetTableNames() { return Reader.TableNames; }

void TSqlExec::SetSql(const std::string& text) {
  TSqlParser::Clear();
  Text = text + "\r\n";
  Reader.ReadTableList();
  try {
    Parse();
  } catch (const ECorvalenError&) {
    throw;
  } catch (const std::exception& e) {
    RaiseError(Msg::BadQuery, e.what());
  }
}

void TSqlExec::ForgetTable(TGenericTable* table) {
  for (auto& t : Tables)
    if (auto* x = static_cast<TQxTable*>(t.get()); x->GenericTable == table) {
      x->GenericTable = nullptr;
      x->Owned = false;
    }
}

void TSqlExec::CloseTables(bool raise) {
  for (auto& t : Tables) {
    auto* x = static_cast<TQxTable*>(t.get());
    if (!x->GenericTable) continue;
    if (raise) x->GenericTable->Close();
    else try {
        x->GenericTable->Close();
      } catch (...) {
      }
  }
}

void TSqlExec::Execute() {
  if (!Parsed) RaiseError(Msg::BadQuery, "");
  if (Tables.empty()) RaiseError(Msg::QueryNotDefined);
  if (Distinct) RaiseError(Msg::NotSupportedByDatabase, "DISTINCT");
  output_ = Reader.Table();
  if (!output_) RaiseError(Msg::InternalError, "TSqlExec.Execute");
  // Source tables open in name order.
  std::vector<TQxTable*> byName;
  for (auto& t : Tables) byName.push_back(static_cast<TQxTable*>(t.get()));
  std::sort(byName.begin(), byName.end(), [](TQxTable* a, TQxTable* b) {
    return AsciiUpperCase(a->Name) < AsciiUpperCase(b->Name);
  });
  try {
    for (TQxTable* t : byName) {
      if (!t->GenericTable) RaiseError(Msg::UnknownTable, t->Name);
      t->GenericTable->OpenToRead();
    }
  } catch (const ECorvalenError&) {
    CloseTables(false);
    throw;
  } catch (const std::exception& e) {
    CloseTables(false);
    RaiseError(Msg::BadQuery, e.what());
  }
  // The output's rows go before its definitions change.
  output_->Close();
  output_->Empty();
  output_->ClearIndexes();
  output_->Filter.Clear();
  output_->FieldDefs.Clear();
  for (const TQFieldEntry& e : SelectFields) {
    const TQField* f = e.Field;
    int size = 0;
    auto sizeOf = [](const TQField* c) {
      auto* t = dynamic_cast<const TQxTable*>(c->Table);
      return t && t->GenericTable ? t->GenericTable->FieldDefs.GetFieldSize(c->Index) : 0;
    };
    if (f->Aggregate <= agSum) size = f->AggregatedField ? sizeOf(f->AggregatedField) : 0;
    else if (f->Aggregate == agNone) size = sizeOf(f);
    const std::string name = f->Alias.empty() ? e.Text : f->Alias;
    output_->FieldDefs.AddFieldDef(name, f->DataType, std::uint16_t(size));
  }
  for (auto& filter : Filters) filter->PrepareAll();
  PlanJoins();
  LinkTables();
  PrepareAggregates();
  LimitReadColumns();
  // The joined tables are read at random, the same rows again and again.
  for (std::size_t i = 1; i < JoinOrder.size(); ++i)
    if (TGenericTable* g = JoinOrder[i]->GenericTable; g && g != output_) g->KeepRecordsRead(true);
  try {
    Fetch();
  } catch (...) {
    ReadAllColumns();
    throw;
  }
  ReadAllColumns();
  try {
    CloseTables(true);
  } catch (const ECorvalenError& e) {
    RaiseError(Msg::BadQuery, e.what());
  }
}

void TSqlExec::PlanJoins() {
  JoinOrder.clear();
  SortIndex.clear();
  RangeIndex.clear();
  RangeValues.clear();
  if (Tables.size() == 1) {
    Master = static_cast<TQxTable*>(Tables[0].get());
    Master->Parent = nullptr;
    Master->Join = nullptr;
    JoinOrder = {Master};
    if (!TryRangeIndex(Master)) ChooseSortIndex(Master);
    if (!RangeIndex.empty() && SortIndex != RangeIndex) SortIndex.clear();
    return;
  }
  std::vector<TQxTable*> candidates;
  auto add = [&](TQxTable* t) {
    if (std::find(candidates.begin(), candidates.end(), t) == candidates.end())
      candidates.push_back(t);
  };
  // Masters whose rows a WHERE equality narrows come first.
  for (auto& t : Tables)
    if (TryRangeIndex(static_cast<TQxTable*>(t.get()))) add(static_cast<TQxTable*>(t.get()));
  if (!OrderFields.empty()) {
    auto* t = dynamic_cast<TQxTable*>(OrderFields[0].Field->Table);
    if (t && ChooseSortIndex(t)) add(t);
  }
  // The grouping table only when one of its indexes gives the order too:
  // otherwise a master of few rows would make the large table the one read
  // through a built index, one random look-up per row.
  if (!GroupFields.empty())
    if (auto* t = dynamic_cast<TQxTable*>(GroupFields[0]->Table); t && ChooseSortIndex(t)) add(t);
  for (auto& t : Tables) add(static_cast<TQxTable*>(t.get()));
  bool planned = false;
  for (bool create : {false, true}) {
    for (TQxTable* c : candidates)
      if (BuildJoinOrder(c, create)) {
        planned = true;
        break;
      }
    if (planned) break;
  }
  if (!planned) RaiseError(Msg::CantMakeJoins, "");
  Master = JoinOrder.front();
  if (!TryRangeIndex(Master)) ChooseSortIndex(Master);
  if (!RangeIndex.empty() && SortIndex != RangeIndex) SortIndex.clear();
  if (Library().TraceOn) {
    ConnectorTrace("MasterTable=" + Master->Name);
    std::string joins;
    for (std::size_t i = 1; i < JoinOrder.size(); ++i)
      joins += (i > 1 ? ", " : "") + JoinOrder[i]->Name;
    ConnectorTrace("Jointures : " + joins);
  }
}

bool TSqlExec::BuildJoinOrder(TQxTable* master, bool createIndexes) {
  master->Parent = nullptr;
  master->Join = nullptr;
  JoinOrder = {master};
  std::vector<TQxTable*> pending;
  for (auto& t : Tables)
    if (t.get() != master) pending.push_back(static_cast<TQxTable*>(t.get()));
  for (std::size_t i = 0; i < JoinOrder.size(); ++i) {
    for (int p = int(pending.size()) - 1; p >= 0; --p)
      if (CanJoin(JoinOrder[i], pending[std::size_t(p)], createIndexes)) {
        JoinOrder.push_back(pending[std::size_t(p)]);
        pending.erase(pending.begin() + p);
      }
  }
  return pending.empty();
}

bool TSqlExec::CanJoin(TQxTable* parent, TQxTable* child, bool createIndexes) {
  TQJoin* join = FindJoin(parent, child);
  if (!join) return false;
  if (join->Left != parent) {
    if (join->Kind != jkInner && join->Kind != jkFullOuter) return false;
    join->Reverse();
  }
  if (join->Kind == jkRightOuter) return false;
  static const char* const symbols[] = {"=", "<>", ">=", ">", "<=", "<"};
  std::string key;
  for (const auto& item : join->Items) {
    if (item->Operator != joEqual)
      RaiseError(Msg::JoinOperatorNotSupported, symbols[item->Operator]);
    if (!key.empty()) key += ';';
    key += item->RightField->Name;
  }
  if (!createIndexes && (!child->GenericTable || !child->GenericTable->HasIndex(key))) return false;
  child->Parent = parent;
  child->Join = join;
  child->KeyFields = key;
  return true;
}

TQxRestriction* TSqlExec::FindEqualityRestriction(const TGenericTable& table, int field) const {
  for (const auto& r : Filters.front()->Restrictions) {
    auto* x = static_cast<TQxRestriction*>(r.get());
    if (x->GenericTable == &table && x->FieldIndex == field && x->Operator == sqEqual &&
        (x->ValueKind == vkConstants || x->ValueKind == vkParameters) && !x->Prepared.empty())
      return x;
  }
  return nullptr;
}

bool TSqlExec::TryRangeIndex(TQxTable* table) {
  RangeIndex.clear();
  RangeValues.clear();
  // Only a WHERE without OR fixes values for every row it accepts.
  if (Filters.size() != 1 || !table->GenericTable) return false;
  const TGenericTable& g = *table->GenericTable;
  for (const auto& [key, index] : g.Indexes) {
    const TQyFieldDefs& keyDefs = index->KeyDefs();
    if (key.empty() || keyDefs.Count() == 0) continue;
    std::vector<TQxRestriction*> values;
    for (int k = 0; k < keyDefs.Count(); ++k) {
      const int field = g.FieldDefs.FieldNoByName(keyDefs.GetFieldName(k));
      // Texts compare without regard to case while an index orders them
      // byte by byte, and floats at double precision while it orders their
      // extended values: a range on either would miss rows the condition takes.
      if (field < 0 || g.FieldDefs.GetFieldType(field) == dtString ||
          g.FieldDefs.GetFieldType(field) == dtFloat)
        break;
      TQxRestriction* r = FindEqualityRestriction(g, field);
      if (!r) break;
      values.push_back(r);
    }
    if (int(values.size()) != keyDefs.Count()) continue;
    RangeIndex = key;
    RangeValues = std::move(values);
    return true;
  }
  return false;
}

bool TSqlExec::ChooseSortIndex(TQxTable* table) {
  SortIndex.clear();
  if (OrderFields.empty() || !table->GenericTable) return false;
  std::string key;
  for (const TQFieldEntry& e : OrderFields) {
    if (e.Field->Table != table) return false;
    if (!key.empty()) key += ';';
    if (e.Field->OrderDirection() == 2) key += '-';
    key += e.Field->Name;
  }
  // Only an order that holds through the whole output can skip the final
  // sort: without grouping, one table, read by that index.
  if (!GroupFields.empty() || Tables.size() != 1) return false;
  if (!table->GenericTable->HasIndex(key)) return false;
  SortIndex = key;
  return true;
}

void TSqlExec::LimitReadColumns() {
  std::vector<std::pair<TGenericTable*, std::vector<char>>> used;
  for (auto& t : Tables)
    if (TGenericTable* g = static_cast<TQxTable*>(t.get())->GenericTable; g && g != output_)
      used.emplace_back(g, std::vector<char>(std::size_t(g->FieldDefs.Count()), 0));
  auto markField = [&](const TGenericTable* g, int field) {
    for (auto& [table, columns] : used)
      if (table == g && field >= 0 && std::size_t(field) < columns.size())
        columns[std::size_t(field)] = 1;
  };
  bool computed = false;
  auto mark = [&](const TQField* f) {
    if (!f) return;
    if (const auto* x = dynamic_cast<const TQxTable*>(f->Table))
      markField(x->GenericTable, f->Index);
    else computed = true;
  };
  for (const TQFieldEntry& e : SelectFields) {
    const TQField* f = e.Field;
    if (f->Aggregate == agExpression || f->Aggregate == agOfExpression) computed = true;
    else if (f->Aggregate == agNone) mark(f);
    // COUNT counts the rows: it reads no value of its column.
    else if (f->AggregatedField && f->Aggregate != agCount) mark(f->AggregatedField);
  }
  for (const TQField* f : GroupFields) mark(f);
  for (const TQFieldEntry& e : OrderFields) mark(e.Field);
  for (const auto& join : Joins)
    for (const auto& item : join->Items) {
      mark(item->LeftField);
      mark(item->RightField);
    }
  auto markRestrictions = [&](const TQFilter& filter) {
    for (const auto& r : filter.Restrictions) {
      const auto* x = static_cast<const TQxRestriction*>(r.get());
      markField(x->GenericTable, x->FieldIndex);
    }
  };
  for (const auto& filter : Filters) markRestrictions(*filter);
  for (auto& [table, columns] : used) {
    markRestrictions(table->Filter);
    // An index kept up to date while the query reads must find its keys.
    for (const auto& [key, index] : table->Indexes)
      for (int k = 0; index && k < index->KeyDefs().Count(); ++k)
        markField(table, table->FieldDefs.FieldNoByName(index->KeyDefs().GetFieldName(k)));
  }
  if (computed) return;
  for (auto& [table, columns] : used) table->SetReadColumns(std::move(columns));
}

void TSqlExec::ReadAllColumns() noexcept {
  for (auto& t : Tables)
    if (TGenericTable* g = static_cast<TQxTable*>(t.get())->GenericTable; g && g != output_) {
      try {
        g->KeepRecordsRead(false);
      } catch (...) {
      }
    }
  for (auto& t : Tables)
    if (TGenericTable* g = static_cast<TQxTable*>(t.get())->GenericTable;
        g && !g->ReadColumns().empty()) {
      try {
        g->SetReadColumns({});
      } catch (...) {
      }
    }
}

void TSqlExec::LinkTables() {
  for (std::size_t i = 0; i < JoinOrder.size(); ++i) {
    JoinOrder[i]->Next = i + 1 < JoinOrder.size() ? JoinOrder[i + 1] : nullptr;
    if (i > 0) JoinOrder[i]->GenericTable->SetIndex(JoinOrder[i]->KeyFields);
  }
}

void TSqlExec::PrepareAggregates() {
  AggregateFields.clear();
  AggregateOutput.clear();
  for (std::size_t i = 0; i < SelectFields.size(); ++i)
    if (SelectFields[i].Field->Aggregate != agNone) {
      AggregateFields.push_back(SelectFields[i].Field);
      AggregateOutput.push_back(int(i));
    }
  if (!AggregateFields.empty() && GroupFields.empty())
    RaiseError(Msg::AggregatesNeedGrouping, ConnectorName());
  output_->Filter.Clear();
  for (const auto& r : HavingFilter->Restrictions) {
    int column = -1;
    for (std::size_t i = 0; i < SelectFields.size(); ++i)
      if (SelectFields[i].Field == r->Field) column = int(i);
    // A condition on a column the output lacks cannot be applied: refuse it.
    if (column < 0)
      RaiseError(Msg::SqlOrderGroupFieldNotSelected, r->Field ? r->Field->Name : std::string());
    TQxRestriction* h = TQxRestriction::CreateFrom(*output_, {}, vkNone, r->Operator, column);
    h->ParamSource = this;
    h->Values = r->Values;
    h->ValueKind = r->ValueKind;
    h->Prepare();
  }
}

bool TSqlExec::FiltersMatch() {
  if (Filters.empty()) return true;
  if (Filters.size() == 1 && JoinOrder.size() >= 2) {
    // SkipRejectedMasterRows let the master row through only when each of
    // its conditions holds: they are not tested again for every combination.
    const TGenericTable* master = Master->GenericTable;
    for (const auto& r : Filters.front()->Restrictions) {
      auto* x = static_cast<TQxRestriction*>(r.get());
      if (x->GenericTable != master && !x->Evaluate()) return false;
    }
    return true;
  }
  return std::any_of(Filters.begin(), Filters.end(), [](const auto& f) { return f->AllMatch(); });
}

std::string TSqlExec::GroupKeyExpression() const {
  std::string key;
  for (const TQField* f : GroupFields) {
    int pos = -1;
    for (std::size_t i = 0; i < SelectFields.size(); ++i)
      if (SelectFields[i].Field == f) pos = int(i);
    if (pos < 0) RaiseError(Msg::SqlOrderGroupFieldNotSelected, f->Name);
    if (!key.empty()) key += ';';
    if (f->OrderDirection() == 2) key += '-';
    key += output_->FieldDefs.GetFieldName(pos);
  }
  return key;
}

std::string TSqlExec::OrderKeyExpression() const {
  std::string key;
  for (const TQFieldEntry& e : OrderFields) {
    int pos = -1;
    for (std::size_t i = 0; i < SelectFields.size(); ++i)
      if (SelectFields[i].Field == e.Field) pos = int(i);
    if (pos < 0) RaiseError(Msg::SqlOrderGroupFieldNotSelected, e.Field->Name);
    if (!key.empty()) key += ';';
    if (e.Field->OrderDirection() == 2) key += '-';
    key += output_->FieldDefs.GetFieldName(pos);
  }
  return key;
}

void TSqlExec::SetGroupIndex() { output_->SetIndex(GroupKeyExpression()); }

void TSqlExec::SortOutput() { output_->SetIndex(OrderKeyExpression()); }

void TSqlExec::OrderPackedOutput() {
  // The order an index built over the rows as they were added would give:
  // rows of equal keys stay in that order.
  std::string key;
  if (!OrderFields.empty() && SortIndex.empty()) key = OrderKeyExpression();
  else if (!GroupFields.empty()) key = GroupKeyExpression();
  if (key.empty()) return;
  packed_->SortRows(key);
  // The order stays the output's current index, as the index it replaces.
  packed_->UseRowOrderAsIndex(key);
}

void TSqlExec::PrepareSums() {
  sumSlot_.assign(AggregateFields.size(), -1);
  sumStride_ = 0;
  for (std::size_t k = 0; k < AggregateFields.size(); ++k) {
    const TQField* f = AggregateFields[k];
    // A packed output's float column holds the running sum exactly (an
    // extended float): it need not be kept beside it.
    const bool exactInOutput = packed_ && f->Aggregate == agSum &&
                               output_->FieldDefs.GetFieldType(AggregateOutput[k]) == dtFloat;
    if (f->Aggregate == agAvg || (f->Aggregate == agSum && !exactInOutput))
      sumSlot_[k] = int(sumStride_++);
  }
}

void TSqlExec::AddOrCountRow(bool newRow) {
  TDataRecord* out = output_->Record();
  if (newRow) {
    output_->Append();
    out = output_->Record();
    for (std::size_t i = 0; i < SelectFields.size(); ++i) {
      const TQField* f = SelectFields[i].Field;
      if (f->Aggregate != agNone) continue;
      auto* t = static_cast<TQxTable*>(f->Table);
      t->GenericTable->Record()->CopyField(f->Index, *out, int(i));
    }
    const std::size_t row = counts_.size();
    // Memory output rows are numbered 0, 1, 2...; record-file rows by their
    // offsets, which a map turns into row numbers.
    if (!rowOf_.empty() || out->RecNo != std::int32_t(row)) {
      for (std::size_t i = rowOf_.size(); i < row; ++i) rowOf_.emplace(std::int32_t(i), i);
      rowOf_.emplace(out->RecNo, row);
    }
    counts_.push_back(1);
    sums_.resize(sums_.size() + sumStride_, 0);
  } else {
    ++counts_[RowOf(out->RecNo)];
  }
}

bool TSqlExec::AppendPlainRow() {
  packed_->StartRow();
  for (std::size_t i = 0; i < SelectFields.size(); ++i) {
    const TQField* f = SelectFields[i].Field;
    const TDataRecord& source = *static_cast<TQxTable*>(f->Table)->GenericTable->Record();
    const TDataType type = output_->FieldDefs.GetFieldType(int(i));
    const TValue& value = source.Value(f->Index);
    if (f->Aggregate != agNone || type == dtUnknown ||
        source.Defs().GetFieldType(f->Index) != type || (!value.IsNull() && value.Type() != type))
      return false;
    // As the record's copy stores them: a missing text stays missing, a
    // missing number is 0.
    if (!value.IsNull()) packed_->PutValue(value, type);
    else
      packed_->PutValue(TValue::IsTextType(type) ? TValue::Null(type) : TValue::Zero(type), type);
  }
  packed_->FinishRow();
  counts_.push_back(1);
  sums_.resize(sums_.size() + sumStride_, 0);
  return true;
}

void TSqlExec::PlanGroupRow() {
  // The checks AppendGroupRow makes of the columns, made once.
  groupRowPlan_.clear();
  std::vector<TGroupRowColumn> plan;
  std::size_t k = 0;
  for (std::size_t i = 0; i < SelectFields.size(); ++i) {
    const TQField* f = SelectFields[i].Field;
    TGroupRowColumn c;
    c.Type = output_->FieldDefs.GetFieldType(int(i));
    if (c.Type == dtUnknown) return;
    if (f->Aggregate == agNone) {
      c.Table = static_cast<const TQxTable*>(f->Table);
      c.Field = f->Index;
      c.SameType = c.Table->GenericTable->FieldDefs.GetFieldType(f->Index) == c.Type;
      plan.push_back(c);
      continue;
    }
    if (k >= inPlaceSteps_.size() || AggregateOutput[k] != int(i)) return;
    const TInPlaceStep& step = inPlaceSteps_[k];
    c.Step = int(k++);
    const bool fits = step.Aggregate == agCount ? c.Type == dtInteger || c.Type == dtFloat
                      : step.Aggregate == agSum ? c.Type == dtFloat
                                                : step.SourceType == c.Type;
    if (!fits) return;
    plan.push_back(c);
  }
  groupRowPlan_ = std::move(plan);
}

bool TSqlExec::AppendGroupRow() {
  // Row numbers are the output's positions, within the slots' 32 bits.
  if (!rowOf_.empty() || counts_.size() + 2 >= std::size_t(UINT32_MAX) ||
      inPlaceSteps_.size() != AggregateFields.size() || groupRowPlan_.empty())
    return false;
  packed_->StartRow();
  long double firstSum = 0;
  for (const TGroupRowColumn& c : groupRowPlan_) {
    const TDataType type = c.Type;
    if (c.Step < 0) {
      TGenericTable& table = *c.Table->GenericTable;
      const TDataRecord& source = *table.Record();
      const TValue& value = source.Value(c.Field);
      if (&source.Defs() == &table.FieldDefs ? !c.SameType
                                             : source.Defs().GetFieldType(c.Field) != type)
        return false;
      // As the record's copy stores them: a missing text stays missing, a
      // missing number is 0.
      if (value.IsNull()) {
        packed_->PutValue(TValue::IsTextType(type) ? TValue::Null(type) : TValue::Zero(type), type);
        continue;
      }
      if (value.Type() != type) return false;
      if (type == dtInteger) packed_->PutInteger(value.AsInteger());
      else if (type == dtDateTime) packed_->PutDateTime(value.AsDateTime());
      else packed_->PutValue(value, type);
      continue;
    }
    // An aggregate's value after the group's first row, as Accumulate sets it
    // on a new row's zero.
    const TInPlaceStep& step = inPlaceSteps_[std::size_t(c.Step)];
    if (step.Aggregate == agCount) {
      if (type == dtInteger) packed_->PutInteger(1);
      else packed_->PutFloat(1);
      continue;
    }
    const TDataRecord& in = *step.Source->GenericTable->Record();
    if (step.Aggregate == agSum) {
      const long double zero = 0;
      firstSum = zero + in.GetValueAsFloat(step.Field);
      packed_->PutFloat(firstSum);
      continue;
    }
    // MIN and MAX of a number or date column of the output's type: its copy.
    const TValue& v = in.Value(step.Field);
    if (!v.IsNull() && v.Type() != type) return false;
    packed_->PutValue(v.IsNull() ? TValue::Zero(type) : v, type);
  }
  packed_->FinishRow();
  counts_.push_back(1);
  if (sumStride_ > 0) sums_.resize(sums_.size() + sumStride_, 0);
  if (groupEntries_) {
    // The row's count and sum as just written: its next rows add to them.
    const std::size_t row = counts_.size() - 1;
    if (entries_.size() < row) entries_.resize(row);
    TGroupEntry& e = entries_.size() == row ? entries_.emplace_back() : entries_[row];
    e.Count = 1;
    std::memcpy(e.Sum, &firstSum, sizeof e.Sum);
  }
  return true;
}

void TSqlExec::PlanDeferredOrders() {
  pendingFirst_ = pendingCount_ = 0;
  deferOrders_ = false;
  if (!hashGroups_ || !inPlace_ || !groupEntries_ || memoTable_ || highKey_ < 0 ||
      wordSlots_.empty() || groupRowPlan_.empty() || !rowOf_.empty() ||
      inPlaceSteps_.size() != AggregateFields.size())
    return;
  std::size_t plain = 0;
  for (const TGroupRowColumn& c : groupRowPlan_) {
    if (c.Step >= 0) continue;
    if (++plain > kPendingPlain || !c.SameType || (c.Type != dtInteger && c.Type != dtDateTime))
      return;
  }
  if (entrySum_ >= 0) {
    const TDataType t = inPlaceSteps_[std::size_t(entrySum_)].SourceType;
    if (t != dtInteger && t != dtFloat && t != dtDateTime && t != dtBoolean) return;
  }
  deferOrders_ = true;
  // A key that is a plain column of the row, of the key's type and read where
  // it lies, has its word in the order's plain words: ReadKeyWords would read
  // the same value again.
  keyPlain_.clear();
  std::vector<int> plainOf(groupRowPlan_.size(), -1);
  plain = 0;
  for (std::size_t i = 0; i < groupRowPlan_.size(); ++i)
    if (groupRowPlan_[i].Step < 0) plainOf[i] = int(plain++);
  for (std::size_t g = 0; g < GroupFields.size(); ++g) {
    const int pos = g < groupColumns_.size() ? groupColumns_[g] : -1;
    if (pos < 0 || std::size_t(pos) >= groupRowPlan_.size() || plainOf[std::size_t(pos)] < 0 ||
        SelectFields[std::size_t(pos)].Field != GroupFields[g] || !keyReads_[g].Direct ||
        groupRowPlan_[std::size_t(pos)].Type != keyReads_[g].Type) {
      keyPlain_.clear();
      return;
    }
    keyPlain_.push_back(plainOf[std::size_t(pos)]);
  }
}

namespace {
// A value's AsInteger, AsDateTime and AsFloat, in line for the value of that
// kind (an order's keys and addend, every order).
std::int32_t IntegerOf(const TValue& v) {
  const std::int32_t* p = v.IntegerPtr();
  return p ? *p : v.AsInteger();
}
TDateTime DateTimeOf(const TValue& v) {
  const TDateTime* p = v.DateTimePtr();
  return p ? *p : v.AsDateTime();
}
long double FloatOf(const TValue& v) {
  long double x;
  return v.FloatIn(x) ? x : v.AsFloat();
}
}  // namespace

bool TSqlExec::DeferOrder() {
  // What AppendGroupRow and AccumulateInPlace would read of this order,
  // taken now; any order they would not take so goes the usual way, after
  // the orders before it.
  if (!wordKeys_ || !groupEntries_ || wordSlots_.empty() ||
      counts_.size() + kPendingOrders + 2 >= std::size_t(UINT32_MAX)) {
    FlushOrders();
    return false;
  }
  TPendingOrder& order = pending_[(pendingFirst_ + pendingCount_) % kPendingOrders];
  std::size_t plain = 0;
  for (const TGroupRowColumn& c : groupRowPlan_) {
    if (c.Step >= 0) continue;
    TGenericTable& table = *c.Table->GenericTable;
    const TDataRecord& source = *table.Record();
    const TValue& value = source.Value(c.Field);
    if (&source.Defs() != &table.FieldDefs || value.IsNull() || value.Type() != c.Type) {
      FlushOrders();
      return false;
    }
    if (c.Type == dtInteger) {
      order.Plain[plain++] = std::uint64_t(std::int64_t(IntegerOf(value)));
    } else {
      const double d = DateTimeOf(value);
      std::memcpy(&order.Plain[plain++], &d, 8);
    }
  }
  if (entrySum_ >= 0) {
    const TInPlaceStep& step = inPlaceSteps_[std::size_t(entrySum_)];
    TGenericTable& table = *step.Source->GenericTable;
    const TDataRecord& in = *table.Record();
    if (&in.Defs() != &table.FieldDefs) {
      FlushOrders();
      return false;
    }
    order.Value = FloatOf(in.Value(step.Field));
  }
  if (!KeyWordsOfPlain(order) && !ReadKeyWords()) {
    // The keys stop being words: the orders before this one still are.
    wordKeys_ = true;
    FlushOrders();
    wordKeys_ = false;
    return false;
  }
  order.Low = lowKey_ >= 0 ? std::uint32_t(keyWords_[std::size_t(lowKey_)]) : 0u;
  order.High = keyWords_[std::size_t(highKey_)];
  order.Hash = std::uint32_t(HashOfWords(keyWords_.data()));
  const std::size_t mask = wordSlots_.size() - 1;
  __builtin_prefetch(&wordSlots_[order.Hash & mask]);
  // Half way, the slot of an order read earlier has come: the entry of the
  // group it names (most often the order's own) is fetched in turn.
  if (++pendingCount_ > kPendingOrders / 2) {
    const TPendingOrder& half =
        pending_[(pendingFirst_ + pendingCount_ - 1 - kPendingOrders / 2) % kPendingOrders];
    const std::uint32_t row = wordSlots_[half.Hash & mask].Row;
    if (row != 0 && row <= entries_.size()) __builtin_prefetch(&entries_[row - 1]);
  }
  if (pendingCount_ > kPendingOrders - 1) {
    TakeOrder(pending_[pendingFirst_]);
    pendingFirst_ = (pendingFirst_ + 1) % kPendingOrders;
    --pendingCount_;
  }
  return true;
}

bool TSqlExec::KeyWordsOfPlain(const TPendingOrder& order) {
  // ReadKeyWords's words, from the plain words of the same values.
  if (keyPlain_.empty() || keyPlain_.size() != keyWords_.size()) return false;
  for (std::size_t g = 0; g < keyPlain_.size(); ++g) {
    const std::uint64_t w = order.Plain[std::size_t(keyPlain_[g])];
    if (keyReads_[g].Type == dtInteger) {
      keyWords_[g] = std::uint32_t(w);
      continue;
    }
    double d = 0;
    std::memcpy(&d, &w, 8);
    // A NaN goes to ReadKeyWords, which leaves the words; minus zero is zero.
    if (d != d) return false;
    keyWords_[g] = d != 0 ? w : 0;
  }
  return true;
}

void TSqlExec::TakeOrder(const TPendingOrder& order) {
  // FindHashGroup, then AccumulateInPlace on the entry or AppendGroupRow and
  // AddHashGroup, on the values the order had.
  const std::size_t mask = wordSlots_.size() - 1;
  for (std::size_t at = order.Hash & mask; wordSlots_[at].Row != 0; at = (at + 1) & mask) {
    const TWordSlot& s = wordSlots_[at];
    if (s.Low != order.Low || s.High != order.High) continue;
    // Every row so far was put by AppendGroupRow or here: its entry holds it.
    TGroupEntry& e = entries_[s.Row - 1];
    ++e.Count;
    e.Changed = true;
    if (entrySum_ >= 0) {
      long double sum = 0;
      std::memcpy(&sum, e.Sum, sizeof e.Sum);
      sum += order.Value;
      std::memcpy(e.Sum, &sum, sizeof e.Sum);
    }
    return;
  }
  packed_->StartRow();
  long double firstSum = 0;
  std::size_t plain = 0;
  for (const TGroupRowColumn& c : groupRowPlan_) {
    if (c.Step < 0) {
      const std::uint64_t w = order.Plain[plain++];
      if (c.Type == dtInteger) {
        packed_->PutInteger(std::int32_t(std::int64_t(w)));
      } else {
        double d = 0;
        std::memcpy(&d, &w, 8);
        packed_->PutDateTime(d);
      }
      continue;
    }
    const TInPlaceStep& step = inPlaceSteps_[std::size_t(c.Step)];
    if (step.Aggregate == agCount) {
      if (c.Type == dtInteger) packed_->PutInteger(1);
      else packed_->PutFloat(1);
      continue;
    }
    const long double zero = 0;
    firstSum = zero + order.Value;
    packed_->PutFloat(firstSum);
  }
  packed_->FinishRow();
  counts_.push_back(1);
  if (sumStride_ > 0) sums_.resize(sums_.size() + sumStride_, 0);
  TGroupEntry& e = entries_.emplace_back();
  e.Count = 1;
  std::memcpy(e.Sum, &firstSum, sizeof e.Sum);
  keyHash_ = order.Hash;
  if (lowKey_ >= 0) keyWords_[std::size_t(lowKey_)] = order.Low;
  keyWords_[std::size_t(highKey_)] = order.High;
  AddHashGroup(output_->Position);
}

void TSqlExec::FlushOrders() {
  for (; pendingCount_ > 0; --pendingCount_) {
    TakeOrder(pending_[pendingFirst_]);
    pendingFirst_ = (pendingFirst_ + 1) % kPendingOrders;
  }
  pendingFirst_ = 0;
}

bool TSqlExec::PackSourceRows() {
  if (JoinOrder.size() != 1 || !RangeIndex.empty() || !SortIndex.empty()) return false;
  for (const auto& filter : Filters)
    if (!filter->Restrictions.empty()) return false;
  TGenericTable& source = *Master->GenericTable;
  std::vector<int> columns;
  for (std::size_t i = 0; i < SelectFields.size(); ++i) {
    const TQField* f = SelectFields[i].Field;
    const TDataType type = output_->FieldDefs.GetFieldType(int(i));
    if (f->Aggregate != agNone || f->Table != Master || type == dtUnknown || f->Index < 0 ||
        f->Index >= source.FieldDefs.Count() || source.FieldDefs.GetFieldType(f->Index) != type)
      return false;
    columns.push_back(f->Index);
  }
  return source.PackRows(columns, *packed_);
}

bool TSqlExec::FindGroup() {
  const bool exact = output_->KeyRecord && ExactKeyBytes(*output_->KeyRecord, groupKey_, false);
  if (exact) {
    const auto it = groupRows_.find(groupKey_);
    if (it != groupRows_.end()) {
      // What the index gave for the same values: its search repeated.
      output_->EditState = 0;
      output_->GotoPosition(it->second);
      return output_->State == 1;
    }
  }
  if (!output_->FindKeys()) return false;
  if (exact) groupRows_.emplace(groupKey_, output_->Position);
  return true;
}

std::size_t TSqlExec::RowOf(std::int32_t recNo) const {
  return rowOf_.empty() ? std::size_t(recNo) : rowOf_.at(recNo);
}

void TSqlExec::Accumulate(std::size_t k) {
  const TQField* f = AggregateFields[k];
  const int pos = AggregateOutput[k];
  TDataRecord& out = *output_->Record();
  const int n = counts_[RowOf(out.RecNo)];
  const TFormatSettings& fs = InternalFormat();
  if (f->Aggregate == agCount) {
    out.SetValueAsFloat(pos, n, fs);
    return;
  }
  if (f->Aggregate > agSum || !f->AggregatedField) return;
  const TQField* src = f->AggregatedField;
  const TDataRecord& in = *static_cast<TQxTable*>(src->Table)->GenericTable->Record();
  if ((f->Aggregate == agMin || f->Aggregate == agMax) &&
      in.Defs().GetFieldType(src->Index) == dtString && out.Defs().GetFieldType(pos) == dtString) {
    // Texts are compared as texts: read as numbers they would all be equal.
    const int c = n == 1 ? 0 : Compare(in.Value(src->Index), out.Value(pos), true);
    if (n == 1 || (f->Aggregate == agMin ? c < 0 : c > 0)) in.CopyField(src->Index, out, pos);
    return;
  }
  const long double x = in.GetValueAsFloat(src->Index);
  switch (f->Aggregate) {
    case agAvg: {
      // The exact sum is carried; the mean is written from it at each step.
      long double& sum = sums_[RowOf(out.RecNo) * sumStride_ + std::size_t(sumSlot_[k])];
      sum += x;
      out.SetValueAsFloat(pos, sum / n, fs);
      break;
    }
    case agMin:
      if (n == 1 || x < out.GetValueAsFloat(pos)) in.CopyField(src->Index, out, pos);
      break;
    case agMax:
      if (n == 1 || x > out.GetValueAsFloat(pos)) in.CopyField(src->Index, out, pos);
      break;
    case agSum: {
      if (sumSlot_[k] < 0) {
        out.SetValueAsFloat(pos, out.GetValueAsFloat(pos) + x, fs);
        break;
      }
      long double& sum = sums_[RowOf(out.RecNo) * sumStride_ + std::size_t(sumSlot_[k])];
      sum += x;
      out.SetValueAsFloat(pos, sum, fs);
      break;
    }
    default: break;
  }
}

void TSqlExec::RewindChain(TQxTable* t) {
  for (; t; t = t->Next) t->Fresh = true;
}

bool TSqlExec::Position(TQxTable* t) {
  TGenericTable& g = *t->GenericTable;
  bool has;
  if (t == Master) {
    g.First();
    SkipRejectedMasterRows();
    has = !g.Eof();
  } else {
    for (int i = 0; i < t->Join->ItemCount(); ++i) {
      const TQField* left = t->Join->GetItem(i)->LeftField;
      static_cast<TQxTable*>(left->Table)
          ->GenericTable->Record()
          ->CopyField(left->Index, *g.KeyRecord, i);
    }
    switch (t->Join->Kind) {
      case jkInner: has = g.FindKeys(); break;
      case jkLeftOuter:
        if (!g.FindKeys()) g.ClearRecord();
        has = true;
        break;
      default: RaiseError(Msg::JoinKindNotSupported, "FULL OUTER");
    }
  }
  if (has && t->Next) RewindChain(t->Next);
  return has;
}

void TSqlExec::SkipRejectedMasterRows() {
  // Every combination of a master row holds that row: when each OR-ed
  // condition has a part on the master that the row fails, no combination
  // of it can pass, and the look-ups into the other tables are spared.
  if (JoinOrder.size() < 2 || Filters.empty()) return;
  TGenericTable& g = *Master->GenericTable;
  auto canMatch = [&] {
    for (const auto& f : Filters) {
      bool passes = true;
      for (const auto& r : f->Restrictions) {
        auto* x = static_cast<TQxRestriction*>(r.get());
        if (x->GenericTable == &g && !x->Evaluate()) {
          passes = false;
          break;
        }
      }
      if (passes) return true;
    }
    return false;
  };
  while (!g.Eof() && !canMatch()) g.Next();
}

bool TSqlExec::Advance(TQxTable* t) {
  TGenericTable& g = *t->GenericTable;
  bool moved;
  if (t == Master) {
    g.Next();
    SkipRejectedMasterRows();
    moved = !g.Eof();
  } else {
    moved = g.State == 1 && g.FindNext();
  }
  if (moved && t->Next) RewindChain(t->Next);
  return moved;
}

bool TSqlExec::FetchRow(TQxTable* t) {
  if (t->Fresh && !Position(t)) {
    t->Fresh = false;
    return false;
  }
  bool found;
  if (t->Next) {
    found = FetchRow(t->Next);
    if (!found && t->Fresh && t->Join && t->Join->Kind == jkLeftOuter) {
      // The preserved row still gives one combination; the later tables
      // show no row.
      for (TQxTable* n = t->Next; n; n = n->Next) n->GenericTable->ClearRecord();
      found = true;
    }
  } else {
    found = t->Fresh;
  }
  while (!found && Advance(t)) found = t->Next ? FetchRow(t->Next) : true;
  t->Fresh = false;
  return found;
}

void TSqlExec::Fetch() {
  output_->Open();
  output_->Empty();
  sums_.clear();
  counts_.clear();
  rowOf_.clear();
  groupRows_.clear();
  packed_ = dynamic_cast<TPackedTable*>(output_);
  // HAVING acts through the output's indexes: such an output keeps them.
  ordersRows_ = packed_ && output_->Filter.Count() == 0;
  const bool aggregate = !AggregateFields.empty();
  hashGroups_ = ordersRows_ && aggregate && !GroupFields.empty();
  wordKeys_ = false;
  groupEntries_ = false;
  PrepareSums();
  if (hashGroups_) PrepareHashGroups();
  else if (!GroupFields.empty() && !ordersRows_) SetGroupIndex();
  else if (!GroupFields.empty()) GroupKeyExpression();  // its fields must be selected
  if (!RangeIndex.empty()) {
    TGenericTable& g = *Master->GenericTable;
    g.SetRange(RangeIndex, {});
    // The key takes the restrictions' converted values, so the look-up
    // compares what the restriction compares.
    for (int k = 0; g.KeyRecord && k < g.KeyRecord->Count() && k < int(RangeValues.size()); ++k) {
      const TQxRestriction& r = *RangeValues[std::size_t(k)];
      if (!TValue::IsTextType(r.DataType)) g.KeyRecord->SetValue(k, r.Operand);
    }
    if (Library().TraceOn)
      ConnectorTrace("SetRange sur " + g.DisplayName() + ": \"" + RangeIndex + "\"");
  } else if (!SortIndex.empty()) {
    Master->GenericTable->SetIndex(SortIndex);
  }
  RewindChain(Master);
  // The range belongs to this run: the table (perhaps another reader's
  // memory table) goes back to reading its whole index afterwards.
  struct RangeOff {
    TGenericTable* table;
    ~RangeOff() {
      if (table) table->RangeActive = false;
    }
  } rangeOff{RangeIndex.empty() ? nullptr : Master->GenericTable};
  // Rows without aggregates go straight to a packed output that keeps no index.
  const bool plainRows = ordersRows_ && !aggregate && output_->Indexes.empty();
  const bool packedFromSource = plainRows && PackSourceRows();
  PrepareJoinedMemo();
  PlanDeferredOrders();
  if (!packedFromSource && !FetchByJoinKeys(aggregate, plainRows))
    while (FetchRow(Master)) AddCombination(aggregate, plainRows);
  SettleEntries();
  output_->Flush();
  groupRows_.clear();
  std::vector<TGroupSlot>().swap(slots_);
  std::vector<TWordSlot>().swap(wordSlots_);
  std::vector<std::uint64_t>().swap(groupWords_);
  std::vector<TJoinedMemo>().swap(memo_);
  std::vector<char*>().swap(rowCells_);
  memoTable_ = nullptr;
  std::vector<int>().swap(counts_);
  std::vector<long double>().swap(sums_);
  if (ordersRows_) OrderPackedOutput();
  else if (!OrderFields.empty() && SortIndex.empty()) SortOutput();
}

// ----------------------------------------------------------------- hash grouping

namespace {

// Key values whose equal values always have equal hashes and compare equal
// exactly when the index would find them equal: no NaN, and only types an
// index compares.
bool HashableKey(const TPackedValue& v, TDataType fieldType) {
  if (fieldType > dtBoolean) return false;
  if (v.Nil) return true;
  if (v.Type == dtFloat) return v.Float == v.Float;
  if (v.Type == dtDateTime) return v.Date == v.Date;
  return true;
}

// Every bit of `x` moves every bit of the result (the finalizer of
// MurmurHash3): dates and floats differ in their high bits only, and the
// table of slots is indexed by the low ones.
std::uint64_t SpreadBits(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return x;
}

std::size_t MixHash(std::size_t h, std::uint64_t x) { return SpreadBits(h * 31 + x); }

std::size_t HashOfKey(const TPackedValue& v) {
  if (v.Nil) return 0x51;
  switch (v.Type) {
    case dtInteger: return std::size_t(std::uint32_t(v.Integer)) * 0x9E3779B1u + 1;
    case dtFloat: {
      // Zero and minus zero are equal keys.
      if (v.Float == 0) return 2;
      std::uint64_t low = 0;
      std::uint16_t high = 0;
      std::memcpy(&low, &v.Float, 8);
      std::memcpy(&high, reinterpret_cast<const char*>(&v.Float) + 8, 2);
      return MixHash(low * 0x9E3779B97F4A7C15ull, high);
    }
    case dtDateTime: {
      if (v.Date == 0) return 3;
      std::uint64_t bits = 0;
      std::memcpy(&bits, &v.Date, 8);
      return std::size_t(bits * 0x9E3779B97F4A7C15ull);
    }
    case dtBoolean: return v.Boolean ? 5 : 4;
    default: return std::hash<std::string_view>()(v.Text);
  }
}

bool SamePackedKey(const TPackedValue& a, const TPackedValue& b) {
  if (a.Nil || b.Nil) return a.Nil == b.Nil;
  if (a.Type != b.Type) return ComparePacked(a, b) == 0;
  switch (a.Type) {
    case dtInteger: return a.Integer == b.Integer;
    case dtFloat: return a.Float == b.Float;
    case dtDateTime: return a.Date == b.Date;
    case dtBoolean: return a.Boolean == b.Boolean;
    default: return a.Text == b.Text;
  }
}

}  // namespace

void TSqlExec::PrepareHashGroups() {
  GroupKeyExpression();  // its fields must be selected
  groupColumns_.clear();
  groupKeyDefs_.Clear();
  for (std::size_t g = 0; g < GroupFields.size(); ++g) {
    int pos = -1;
    for (std::size_t i = 0; i < SelectFields.size(); ++i)
      if (SelectFields[i].Field == GroupFields[g]) pos = int(i);
    groupColumns_.push_back(pos);
    groupKeyDefs_.AddFieldDef("K" + std::to_string(g), output_->FieldDefs.GetFieldType(pos),
                              output_->FieldDefs.GetFieldSize(pos));
  }
  groupKeys_ = std::make_unique<TDataRecord>(groupKeyDefs_, true);
  keyReads_.clear();
  for (std::size_t g = 0; g < GroupFields.size(); ++g) {
    const TQField* f = GroupFields[g];
    const TDataType type = groupKeyDefs_.GetFieldType(int(g));
    const TQyFieldDefs& defs = static_cast<TQxTable*>(f->Table)->GenericTable->FieldDefs;
    keyReads_.push_back({type, defs.GetFieldType(f->Index) == type &&
                                   (type == dtInteger || type == dtFloat || type == dtDateTime ||
                                    type == dtBoolean || type == dtString)});
  }
  keyValues_.resize(GroupFields.size());
  wordKeys_ = std::all_of(keyReads_.begin(), keyReads_.end(), [](const TGroupKeyRead& r) {
    return r.Type == dtInteger || r.Type == dtDateTime;
  });
  keyWords_.assign(GroupFields.size(), 0);
  std::vector<std::uint64_t>().swap(groupWords_);
  lowKey_ = highKey_ = -1;
  if (wordKeys_ && keyReads_.size() == 1) {
    highKey_ = 0;
  } else if (wordKeys_ && keyReads_.size() == 2) {
    lowKey_ = keyReads_[0].Type == dtInteger ? 0 : keyReads_[1].Type == dtInteger ? 1 : -1;
    if (lowKey_ >= 0) highKey_ = 1 - lowKey_;
  }
  if (highKey_ >= 0) {
    std::vector<TGroupSlot>().swap(slots_);
    wordSlots_.assign(1024, TWordSlot{});
  } else {
    std::vector<TWordSlot>().swap(wordSlots_);
    slots_.assign(1024, TGroupSlot{});
  }
  groupCount_ = 0;
  packed_->PlaceFields();
  inPlace_ = CanAccumulateInPlace();
  groupRowPlan_.clear();
  if (inPlace_) {
    PlanInPlace();
    PlanGroupRow();
  }
  std::vector<TGroupEntry>().swap(entries_);
  groupEntries_ = PlanGroupEntries();
}

bool TSqlExec::PlanGroupEntries() {
  // Each aggregate a count or, for one of them at most, a float sum.
  entrySum_ = -1;
  if (!inPlace_ || inPlaceSteps_.size() != AggregateFields.size()) return false;
  for (std::size_t k = 0; k < inPlaceSteps_.size(); ++k) {
    if (inPlaceSteps_[k].Aggregate == agSum && entrySum_ < 0) entrySum_ = int(k);
    else if (inPlaceSteps_[k].Aggregate != agCount) return false;
  }
  return true;
}

void TSqlExec::SettleEntries() {
  FlushOrders();
  deferOrders_ = false;
  if (!groupEntries_) return;
  groupEntries_ = false;
  // Aggregates after numbers only lie at the same place in every row.
  const bool fixed =
      std::all_of(inPlaceSteps_.begin(), inPlaceSteps_.end(),
                  [&](const TInPlaceStep& s) { return packed_->HasFixedPlace(s.Position); });
  for (std::size_t row = 0; row < entries_.size(); ++row) {
    const TGroupEntry& e = entries_[row];
    if (!e.Changed || e.Count <= 0) continue;
    counts_[row] = e.Count;
    if (fixed) {
      for (const TInPlaceStep& step : inPlaceSteps_) {
        char* const cell = packed_->FixedCellOf(std::int64_t(row), step.Position);
        if (step.Aggregate == agCount) TPackedTable::SetCountAtCell(cell, step.Type, e.Count);
        else std::memcpy(cell + 1, e.Sum, sizeof e.Sum);
      }
      continue;
    }
    packed_->CellsOf(std::int64_t(row), cells_);
    for (const TInPlaceStep& step : inPlaceSteps_) {
      char* const cell = cells_[std::size_t(step.Position)];
      if (step.Aggregate == agCount) TPackedTable::SetCountAtCell(cell, step.Type, e.Count);
      else std::memcpy(cell + 1, e.Sum, sizeof e.Sum);
    }
  }
  std::vector<TGroupEntry>().swap(entries_);
}

void TSqlExec::PlanInPlace() {
  inPlaceSteps_.clear();
  for (std::size_t k = 0; k < AggregateFields.size(); ++k) {
    const TQField* f = AggregateFields[k];
    TInPlaceStep step;
    step.Aggregate = static_cast<TQAggregate>(f->Aggregate);
    step.Position = AggregateOutput[k];
    step.Type = output_->FieldDefs.GetFieldType(step.Position);
    if (f->Aggregate != agCount) {
      step.Source = static_cast<const TQxTable*>(f->AggregatedField->Table);
      step.Field = f->AggregatedField->Index;
      step.SourceType = step.Source->GenericTable->FieldDefs.GetFieldType(step.Field);
    }
    inPlaceSteps_.push_back(step);
  }
}

bool TSqlExec::ReadKeyWords() {
  for (std::size_t i = 0; i < GroupFields.size(); ++i) {
    const TQField* f = GroupFields[i];
    TGenericTable& table = *static_cast<TQxTable*>(f->Table)->GenericTable;
    const TDataRecord& source = *table.Record();
    const TDataType type = keyReads_[i].Type;
    const TValue* v = &source.Value(f->Index);
    // The value the copy would hold, seen where it lies or else copied.
    if (!keyReads_[i].Direct || v->IsNull() || v->Type() != type ||
        &source.Defs() != &table.FieldDefs) {
      source.CopyField(f->Index, *groupKeys_, int(i));
      v = &groupKeys_->Value(int(i));
      if (v->IsNull() || v->Type() != type) return wordKeys_ = false;
    }
    if (type == dtInteger) {
      keyWords_[i] = std::uint32_t(IntegerOf(*v));
      continue;
    }
    const double d = DateTimeOf(*v);
    // A NaN is no key (the look-up leaves the hash); zero and minus zero are one.
    if (d != d) return wordKeys_ = false;
    std::uint64_t bits = 0;
    if (d != 0) std::memcpy(&bits, &d, 8);
    keyWords_[i] = bits;
  }
  return true;
}

void TSqlExec::ReadGroupKeys() {
  if (wordKeys_ && ReadKeyWords()) return;
  if (!wordSlots_.empty()) SpreadWordSlots();
  keyValues_.resize(GroupFields.size());
  for (std::size_t i = 0; i < GroupFields.size(); ++i) {
    const TQField* f = GroupFields[i];
    const TDataRecord& source = *static_cast<TQxTable*>(f->Table)->GenericTable->Record();
    const TGroupKeyRead& read = keyReads_[i];
    const TValue& v = source.Value(f->Index);
    // A present number or text of the key's own type is the value the copy
    // would hold, seen where it lies (a nil number copies as 0); any other
    // value goes through the copy.
    if (read.Direct && !v.IsNull() && v.Type() == read.Type &&
        &source.Defs() == &static_cast<TQxTable*>(f->Table)->GenericTable->FieldDefs) {
      // A number or date as TPackedValue::Of sees it, without its switch.
      if (read.Type == dtInteger || read.Type == dtDateTime) {
        TPackedValue key;
        key.Type = read.Type;
        key.Nil = false;
        if (read.Type == dtInteger) key.Integer = v.AsInteger();
        else key.Date = v.AsDateTime();
        keyValues_[i] = key;
      } else {
        keyValues_[i] = TPackedValue::Of(v);
      }
      continue;
    }
    source.CopyField(f->Index, *groupKeys_, int(i));
    keyValues_[i] = TPackedValue::Of(groupKeys_->Value(int(i)));
  }
}

bool TSqlExec::SameGroupKeys(std::int64_t row) const {
  for (std::size_t i = 0; i < groupColumns_.size(); ++i)
    if (!SamePackedKey(packed_->FieldValue(row, groupColumns_[i]), keyValues_[i])) return false;
  return true;
}

std::size_t TSqlExec::HashOfWords(const std::uint64_t* words) const {
  // HashOfKey of the same values, from their words.
  std::size_t h = 0;
  for (std::size_t i = 0; i < keyReads_.size(); ++i) {
    const std::uint64_t w = words[i];
    const std::size_t x = keyReads_[i].Type == dtInteger ? std::size_t(w) * 0x9E3779B1u + 1
                          : w == 0                       ? 3
                                                         : std::size_t(w * 0x9E3779B97F4A7C15ull);
    h = MixHash(h, x);
  }
  return h;
}

void TSqlExec::AddWordSlot(std::int64_t row) {
  if ((groupCount_ + 1) * 10 > wordSlots_.size() * 7) {
    std::vector<TWordSlot> grown(wordSlots_.size() * 2);
    const std::size_t mask = grown.size() - 1;
    std::uint64_t words[2] = {0, 0};
    for (const TWordSlot& s : wordSlots_) {
      if (s.Row == 0) continue;
      if (lowKey_ >= 0) words[lowKey_] = s.Low;
      words[highKey_] = s.High;
      std::size_t at = std::uint32_t(HashOfWords(words)) & mask;
      while (grown[at].Row != 0) at = (at + 1) & mask;
      grown[at] = s;
    }
    wordSlots_.swap(grown);
  }
  const std::size_t mask = wordSlots_.size() - 1;
  std::size_t at = keyHash_ & mask;
  while (wordSlots_[at].Row != 0) at = (at + 1) & mask;
  wordSlots_[at] = {std::uint32_t(row + 1),
                    lowKey_ >= 0 ? std::uint32_t(keyWords_[std::size_t(lowKey_)]) : 0u,
                    keyWords_[std::size_t(highKey_)]};
  ++groupCount_;
}

void TSqlExec::SpreadWordSlots() {
  // The groups so far into slots_, as AddHashGroup keeps them for keys
  // that are no longer all words (their rows are then compared).
  std::size_t size = 1024;
  while ((groupCount_ + 1) * 10 > size * 7) size *= 2;
  slots_.assign(size, TGroupSlot{});
  std::uint64_t words[2] = {0, 0};
  for (const TWordSlot& s : wordSlots_) {
    if (s.Row == 0) continue;
    if (lowKey_ >= 0) words[lowKey_] = s.Low;
    words[highKey_] = s.High;
    const std::uint32_t hash = std::uint32_t(HashOfWords(words));
    std::size_t at = hash & (size - 1);
    while (slots_[at].Row != 0) at = (at + 1) & (size - 1);
    slots_[at] = {s.Row, hash};
  }
  std::vector<TWordSlot>().swap(wordSlots_);
  lowKey_ = highKey_ = -1;
}

bool TSqlExec::FindHashGroup(std::int64_t& found) {
  std::size_t h = 0;
  const std::size_t keyCount = keyReads_.size();
  if (wordKeys_ && !wordSlots_.empty()) {
    keyHash_ = std::uint32_t(HashOfWords(keyWords_.data()));
    const std::uint32_t low = lowKey_ >= 0 ? std::uint32_t(keyWords_[std::size_t(lowKey_)]) : 0u;
    const std::uint64_t high = keyWords_[std::size_t(highKey_)];
    const std::size_t mask = wordSlots_.size() - 1;
    for (std::size_t at = keyHash_ & mask; wordSlots_[at].Row != 0; at = (at + 1) & mask) {
      const TWordSlot& s = wordSlots_[at];
      if (s.Low == low && s.High == high) {
        found = std::int64_t(s.Row) - 1;
        return true;
      }
    }
    found = -1;
    return true;
  }
  if (wordKeys_) {
    keyHash_ = std::uint32_t(HashOfWords(keyWords_.data()));
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = keyHash_ & mask; slots_[at].Row != 0; at = (at + 1) & mask) {
      if (slots_[at].Hash != keyHash_) continue;
      const std::size_t row = slots_[at].Row - 1;
      const std::uint64_t* words = groupWords_.data() + row * keyCount;
      std::size_t i = 0;
      while (i < keyCount && words[i] == keyWords_[i]) ++i;
      if (i < keyCount) continue;
      found = std::int64_t(row);
      return true;
    }
    found = -1;
    return true;
  }
  for (std::size_t i = 0; i < keyCount; ++i) {
    const TPackedValue& v = keyValues_[i];
    if (!HashableKey(v, keyReads_[i].Type)) return false;
    h = MixHash(h, HashOfKey(v));
  }
  // Slots are placed by the hash's low 32 bits, the bits they keep.
  keyHash_ = std::uint32_t(h);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = keyHash_ & mask; slots_[at].Row != 0; at = (at + 1) & mask) {
    if (slots_[at].Hash != keyHash_) continue;
    const std::int64_t row = std::int64_t(slots_[at].Row) - 1;
    if (!SameGroupKeys(row)) continue;
    found = row;
    return true;
  }
  found = -1;
  return true;
}

bool TSqlExec::CanAccumulateInPlace() const {
  for (std::size_t k = 0; k < AggregateFields.size(); ++k) {
    const TQField* f = AggregateFields[k];
    const int pos = AggregateOutput[k];
    const TDataType type = output_->FieldDefs.GetFieldType(pos);
    const bool count = f->Aggregate == agCount && (type == dtInteger || type == dtFloat);
    const bool sum =
        f->Aggregate == agSum && f->AggregatedField && sumSlot_[k] < 0 && type == dtFloat;
    // MIN and MAX of numbers and dates into a column of the source's type.
    bool extreme = false;
    if ((f->Aggregate == agMin || f->Aggregate == agMax) && f->AggregatedField) {
      const auto* t = dynamic_cast<const TQxTable*>(f->AggregatedField->Table);
      extreme = t && t->GenericTable &&
                t->GenericTable->FieldDefs.GetFieldType(f->AggregatedField->Index) == type &&
                (type == dtInteger || type == dtFloat || type == dtDateTime);
    }
    if (!count && !sum && !extreme) return false;
  }
  return true;
}

void TSqlExec::AccumulateInPlace(std::int64_t row) {
  if (groupEntries_) {
    // The same steps on the row's entry.
    if (entries_.size() <= std::size_t(row))
      entries_.resize(std::max(std::size_t(row) + 1, counts_.size()));
    TGroupEntry& e = entries_[std::size_t(row)];
    if (e.Count == 0) {
      packed_->CellsOf(row, cells_);
      e.Count = counts_[std::size_t(row)];
      for (std::size_t k = 0; k < inPlaceSteps_.size(); ++k) {
        const char* cell = cells_[std::size_t(inPlaceSteps_[k].Position)];
        // A nil cell stays nil: such a row is added where it lies.
        if (TPackedTable::CellIsNil(cell)) e.Count = -1;
        if (int(k) == entrySum_) std::memcpy(e.Sum, cell + 1, sizeof e.Sum);
      }
    }
    if (e.Count > 0) {
      ++e.Count;
      e.Changed = true;
      if (entrySum_ < 0) return;
      const TInPlaceStep& step = inPlaceSteps_[std::size_t(entrySum_)];
      const TDataRecord& in = *step.Source->GenericTable->Record();
      const bool number = step.SourceType == dtInteger || step.SourceType == dtFloat ||
                          step.SourceType == dtDateTime || step.SourceType == dtBoolean;
      const long double x =
          number ? in.Value(step.Field).AsFloat() : in.GetValueAsFloat(step.Field);
      long double sum = 0;
      std::memcpy(&sum, e.Sum, sizeof e.Sum);
      sum += x;
      std::memcpy(e.Sum, &sum, sizeof e.Sum);
      return;
    }
  }
  // What AddOrCountRow and Accumulate do to the row's record.
  const int n = ++counts_[std::size_t(row)];
  const std::size_t aggregates = AggregateFields.size();
  const std::size_t first = std::size_t(row) * aggregates;
  if (rowCells_.size() < first + aggregates)
    rowCells_.resize(std::max(rowCells_.size() * 2, first + aggregates + 1024), nullptr);
  char** const cells = rowCells_.data() + first;
  if (aggregates > 0 && !cells[0]) {
    packed_->CellsOf(row, cells_);
    for (std::size_t k = 0; k < aggregates; ++k) cells[k] = cells_[std::size_t(AggregateOutput[k])];
  }
  for (std::size_t k = 0; k < aggregates; ++k) {
    const TInPlaceStep& step = inPlaceSteps_[k];
    char* const cell = cells[k];
    if (step.Aggregate == agCount) {
      TPackedTable::SetCountAtCell(cell, step.Type, n);
      continue;
    }
    const TDataRecord& in = *step.Source->GenericTable->Record();
    const TValue& v = in.Value(step.Field);
    if (step.Aggregate == agSum) {
      // GetValueAsFloat of a number field: its value read as a float.
      const bool number = step.SourceType == dtInteger || step.SourceType == dtFloat ||
                          step.SourceType == dtDateTime || step.SourceType == dtBoolean;
      TPackedTable::AddFloatAtCell(cell, number ? v.AsFloat() : in.GetValueAsFloat(step.Field));
      continue;
    }
    const bool max = step.Aggregate == agMax;
    if (step.Type == dtInteger && !v.IsNull() && v.Type() == dtInteger &&
        TPackedTable::KeepIntegerExtremeAtCell(cell, v.AsInteger(), max))
      continue;
    // As the record's copy: a nil number counts as 0.
    packed_->KeepExtremeAt(cell, step.Position, v.IsNull() ? TValue::Zero(step.SourceType) : v,
                           max);
  }
}

void TSqlExec::AddCombination(bool aggregate, bool plainRows) {
  TJoinedMemo* memo = memoTable_ && hashGroups_ && inPlace_ ? JoinedMemo() : nullptr;
  if (memo ? !MemoFiltersMatch(*memo) : !FiltersMatch()) return;
  if (aggregate) {
    bool newRow = false;
    if (memo && memo->Row >= 0) {
      AccumulateInPlace(memo->Row);
      return;
    }
    if (hashGroups_) {
      if (deferOrders_ && DeferOrder()) return;
      ReadGroupKeys();
      std::int64_t row = -1;
      if (!FindHashGroup(row)) {
        LeaveHashGroups(false);
      } else if (row >= 0 && inPlace_) {
        if (memo) memo->Row = row;
        AccumulateInPlace(row);
        return;
      } else if (row >= 0) {
        output_->EditState = 0;
        output_->GotoPosition(row);
      }
      newRow = row < 0;
    }
    if (!hashGroups_) {
      for (std::size_t i = 0; i < GroupFields.size(); ++i) {
        const TQField* f = GroupFields[i];
        static_cast<TQxTable*>(f->Table)->GenericTable->Record()->CopyField(
            f->Index, *output_->KeyRecord, int(i));
      }
      newRow = !FindGroup();
    }
    if (newRow && hashGroups_ && inPlace_ && AppendGroupRow()) {
      AddHashGroup(output_->Position);
      if (memo) memo->Row = output_->Position;
      return;
    }
    // A row put by the record path has no entry of its own yet.
    if (newRow) deferOrders_ = false;
    AddOrCountRow(newRow);
    if (hashGroups_ && newRow) {
      AddHashGroup(output_->Position);
      if (memo) memo->Row = output_->Position;
    }
    for (std::size_t k = 0; k < AggregateFields.size(); ++k) Accumulate(k);
  } else if (plainRows && AppendPlainRow()) {
    return;
  } else {
    AddOrCountRow(true);
  }
  output_->Post();
}

bool TSqlExec::FetchByJoinKeys(bool aggregate, bool plainRows) {
  // Master rows joined to one table on one integer key, that table's record
  // giving the group: once a key's combinations are known to be one record
  // whose conditions and group are kept (JoinedMemo), or none, the next
  // master rows of that key are added without the look-up. Any other row
  // goes through FetchRow.
  if (!memoTable_ || JoinOrder.size() != 2 || JoinOrder[1] != memoTable_ ||
      !otherRestrictions_.empty())
    return false;
  TQxTable* const joined = memoTable_;
  if (!joined->Join || joined->Join->ItemCount() != 1) return false;
  const TQField* left = joined->Join->GetItem(0)->LeftField;
  const TQField* right = joined->Join->GetItem(0)->RightField;
  if (!left || !right || left->Table != Master || right->Table != joined) return false;
  TGenericTable& master = *Master->GenericTable;
  if (left->Index < 0 || left->Index >= master.FieldDefs.Count() ||
      master.FieldDefs.GetFieldType(left->Index) != dtInteger || right->Index < 0 ||
      right->Index >= joined->GenericTable->FieldDefs.Count() ||
      joined->GenericTable->FieldDefs.GetFieldType(right->Index) != dtInteger)
    return false;
  // The aggregates read the master's record only.
  for (const TQField* f : AggregateFields)
    if (f->Aggregate != agCount && (!f->AggregatedField || f->AggregatedField->Table != Master))
      return false;
  keyJoins_.assign(1024, TKeyJoin{});
  keyJoinCount_ = 0;
  const int keyField = left->Index;
  for (bool has = Position(Master); has; has = Advance(Master)) {
    const TValue& key = master.Record()->Value(keyField);
    const bool plainKey = !key.IsNull() && key.Type() == dtInteger;
    TKeyJoin* known = nullptr;
    if (plainKey && memoTable_ && hashGroups_ && inPlace_) {
      known = &KeyJoinOf(key.AsInteger());
      if (known->Matches == 0) continue;
      if (known->Matches == 1 && known->Pass < 0) {
        // What the record's memo says by now, kept with the key once settled.
        const TJoinedMemo& m = memo_[MemoIndexOf(known->Position)];
        if (m.Pass == 0 || (m.Pass == 1 && m.Row >= 0)) {
          known->Pass = m.Pass;
          known->Row = m.Row;
        }
      }
      if (known->Matches == 1 && known->Pass == 0) continue;
      if (known->Matches == 1 && known->Pass == 1) {
        AccumulateInPlace(known->Row);
        continue;
      }
    }
    // The key's combinations read through the index, counted.
    int matches = 0;
    std::int64_t position = -1;
    joined->Fresh = true;
    while (FetchRow(joined)) {
      ++matches;
      position = joined->GenericTable->Position;
      AddCombination(aggregate, plainRows);
    }
    if (known && memoTable_ && hashGroups_ && inPlace_ && known->Matches < 0) {
      // A record without a position has no memo: its key is always looked up.
      known->Matches = std::int8_t(matches > 1 || (matches == 1 && position < 0) ? 2 : matches);
      known->Position = position;
    }
  }
  std::vector<TKeyJoin>().swap(keyJoins_);
  return true;
}

TSqlExec::TKeyJoin& TSqlExec::KeyJoinOf(std::int32_t key) {
  if ((keyJoinCount_ + 1) * 2 > keyJoins_.size()) {
    std::vector<TKeyJoin> grown(keyJoins_.size() * 2);
    const std::size_t mask = grown.size() - 1;
    for (const TKeyJoin& k : keyJoins_) {
      if (!k.Used) continue;
      std::size_t at = std::size_t(SpreadBits(std::uint32_t(k.Key))) & mask;
      while (grown[at].Used) at = (at + 1) & mask;
      grown[at] = k;
    }
    keyJoins_.swap(grown);
  }
  const std::size_t mask = keyJoins_.size() - 1;
  std::size_t at = std::size_t(SpreadBits(std::uint32_t(key))) & mask;
  while (keyJoins_[at].Used && keyJoins_[at].Key != key) at = (at + 1) & mask;
  if (!keyJoins_[at].Used) {
    keyJoins_[at].Used = true;
    keyJoins_[at].Key = key;
    ++keyJoinCount_;
  }
  return keyJoins_[at];
}

void TSqlExec::PrepareJoinedMemo() {
  memoTable_ = nullptr;
  std::vector<TJoinedMemo>().swap(memo_);
  memoCount_ = 0;
  memoRestrictions_.clear();
  otherRestrictions_.clear();
  std::vector<char*>().swap(rowCells_);
  if (!hashGroups_ || !inPlace_ || JoinOrder.size() < 2 || Filters.size() > 1 ||
      GroupFields.empty())
    return;
  for (std::size_t i = 1; i < JoinOrder.size(); ++i)
    if (!JoinOrder[i]->Join || JoinOrder[i]->Join->Kind != jkInner) return;
  TQxTable* table = nullptr;
  for (const TQField* f : GroupFields) {
    auto* t = dynamic_cast<TQxTable*>(f->Table);
    if (!t || t == Master || (table && t != table)) return;
    table = t;
  }
  if (!table || !table->GenericTable) return;
  // Its conditions are told apart by their table: no other query table may
  // read the same one.
  for (const auto& t : Tables)
    if (t.get() != table && static_cast<TQxTable*>(t.get())->GenericTable == table->GenericTable)
      return;
  if (!Filters.empty())
    for (const auto& r : Filters.front()->Restrictions) {
      auto* x = static_cast<TQxRestriction*>(r.get());
      if (x->GenericTable == table->GenericTable) memoRestrictions_.push_back(x);
      else if (x->GenericTable != Master->GenericTable) otherRestrictions_.push_back(x);
    }
  memoTable_ = table;
  memo_.assign(1024, TJoinedMemo{});
}

TSqlExec::TJoinedMemo* TSqlExec::JoinedMemo() {
  const TGenericTable& g = *memoTable_->GenericTable;
  if (g.State != 1 || g.Position < 0) return nullptr;
  const std::size_t at = MemoIndexOf(g.Position);
  return at == SIZE_MAX ? nullptr : &memo_[at];
}

std::size_t TSqlExec::MemoIndexOf(std::int64_t position) {
  if (position < 0) return SIZE_MAX;
  const std::int64_t key = position + 1;
  if ((memoCount_ + 1) * 2 > memo_.size()) {
    std::vector<TJoinedMemo> grown(memo_.size() * 2);
    const std::size_t mask = grown.size() - 1;
    for (const TJoinedMemo& m : memo_) {
      if (m.Key == 0) continue;
      std::size_t at = std::size_t(SpreadBits(std::uint64_t(m.Key))) & mask;
      while (grown[at].Key != 0) at = (at + 1) & mask;
      grown[at] = m;
    }
    memo_.swap(grown);
  }
  const std::size_t mask = memo_.size() - 1;
  std::size_t at = std::size_t(SpreadBits(std::uint64_t(key))) & mask;
  while (memo_[at].Key != 0 && memo_[at].Key != key) at = (at + 1) & mask;
  if (memo_[at].Key == 0) {
    memo_[at].Key = key;
    ++memoCount_;
  }
  return at;
}

bool TSqlExec::MemoFiltersMatch(TJoinedMemo& memo) {
  // What FiltersMatch gives, the joined record's own conditions tested once.
  if (Filters.empty()) return true;
  if (memo.Pass < 0)
    memo.Pass = std::all_of(memoRestrictions_.begin(), memoRestrictions_.end(),
                            [](TQxRestriction* x) { return x->Evaluate(); })
                    ? 1
                    : 0;
  if (memo.Pass == 0) return false;
  for (TQxRestriction* x : otherRestrictions_)
    if (!x->Evaluate()) return false;
  return true;
}

void TSqlExec::AddHashGroup(std::int64_t row) {
  // Row numbers are 32-bit in the table of slots: past that, the index groups.
  if (row >= std::int64_t(UINT32_MAX) - 1) {
    LeaveHashGroups(true);
    return;
  }
  if (!wordSlots_.empty()) {
    AddWordSlot(row);
    return;
  }
  if ((groupCount_ + 1) * 10 > slots_.size() * 7) {
    std::vector<TGroupSlot> grown(slots_.size() * 2);
    const std::size_t mask = grown.size() - 1;
    for (const TGroupSlot& s : slots_) {
      if (s.Row == 0) continue;
      std::size_t at = s.Hash & mask;
      while (grown[at].Row != 0) at = (at + 1) & mask;
      grown[at] = s;
    }
    slots_.swap(grown);
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = keyHash_ & mask;
  while (slots_[at].Row != 0) at = (at + 1) & mask;
  slots_[at] = {std::uint32_t(row + 1), std::uint32_t(keyHash_)};
  ++groupCount_;
  if (wordKeys_) {
    const std::size_t keyCount = keyWords_.size();
    const std::size_t first = std::size_t(row) * keyCount;
    if (groupWords_.size() == first) {
      groupWords_.insert(groupWords_.end(), keyWords_.begin(), keyWords_.end());
    } else {
      if (groupWords_.size() < first + keyCount) groupWords_.resize(first + keyCount);
      std::copy(keyWords_.begin(), keyWords_.end(), groupWords_.begin() + std::ptrdiff_t(first));
    }
  }
}

void TSqlExec::LeaveHashGroups(bool rowPending) {
  // From here on the groups are found through the output's group index,
  // built over the rows so far.
  SettleEntries();
  hashGroups_ = false;
  inPlace_ = false;
  ordersRows_ = false;
  std::vector<TGroupSlot>().swap(slots_);
  std::vector<TWordSlot>().swap(wordSlots_);
  std::vector<std::uint64_t>().swap(groupWords_);
  wordKeys_ = false;
  std::vector<char*>().swap(rowCells_);
  const std::int64_t at = output_->Position;
  const std::uint8_t state = output_->State;
  // The row being filled keeps what it holds while the index is built; any
  // other row is read again (sums may have been added where it lies).
  if (state == 1 && rowPending) output_->Post();
  SetGroupIndex();
  if (state == 1) output_->GotoPosition(at);
}

}  // namespace qy
