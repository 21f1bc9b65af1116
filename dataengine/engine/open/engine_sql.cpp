// The SELECT statement of a report: body, filter and sort written from the
// data description in the dialect of the connector's capability list.
#include <algorithm>
#include <cctype>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/passes/computation_passes.h"
#include "dataengine/sql_tokens.h"
#include "env/sql_insertion.h"
#include "lib/messages.h"
#include "lib/strings.h"
#include "platform/nocase.h"

namespace qy {

namespace {

// Compared whole and without regard to case, so a name that merely contains one of these words is
// not reserved.
constexpr std::string_view kReservedWords[] = {"Upper",
                                               "Lower",
                                               "Trim",
                                               "Substring",
                                               "Date",
                                               "Time",
                                               "At",
                                               "SELECT",
                                               "FROM",
                                               "WHERE",
                                               "GROUP",
                                               "HAVING",
                                               "ORDER",
                                               "LEFT",
                                               "RIGHT",
                                               "FULL",
                                               "INNER",
                                               "OUTER",
                                               "JOIN",
                                               "AND",
                                               "OR",
                                               "NOT",
                                               "BY",
                                               "AS",
                                               "IS",
                                               "WITH",
                                               "ON",
                                               "DISTINCT",
                                               "NULL",
                                               "BETWEEN",
                                               "IN",
                                               "STARTING",
                                               "CONTAINING",
                                               "LIKE",
                                               "AVG",
                                               "COUNT",
                                               "MIN",
                                               "MAX",
                                               "SUM",
                                               "ASC",
                                               "ASCENDING",
                                               "DESC",
                                               "DESCENDING",
                                               "IS NULL",
                                               "IS NOT NULL",
                                               "NOT BETWEEN",
                                               "NOT IN",
                                               "STARTING WITH",
                                               "NOT STARTING WITH",
                                               "NOT CONTAINING",
                                               "NOT LIKE"};

// Indexed by a field's SummaryMode in MakeSqlBody, so the order must follow that enum's values.
constexpr const char* kSummaryFunctions[] = {"SUM", "AVG", "MIN", "MAX"};
const std::string kCrLf = "\r\n";

char FirstCharOr(const std::string& value, char fallback) {
  return value.empty() ? fallback : value[0];
}

// The rows are grouped in memory on the break keys (the analysis), and the
// groups come out the same whatever order the rows arrive in: no key is a
// period the grouping fills gaps in from the last group, no framework, and
// every other data field is a sum, mean, minimum or maximum of numbers or
// dates (a plain field keeps the value of the last row of its group). The
// memory table then sorts the groups itself, and an ORDER BY in the
// statement would only sort raw rows for nothing.
bool GroupingIgnoresRowOrder(const TDataEngine& engine) {
  if (engine.DataSourceType != dsTables || engine.KeyCount == 0 || engine.BuiltOnFramework())
    return false;
  // Only the first key's period rules the shortcut out; a period on a later key counts below as a
  // sign of grouping in memory.
  if (engine.Key(0).Periodicity != prNone) return false;
  // One sign is enough: a count, or a key with a period, prefix, framework or crosstab. With none
  // the answer is false and the statement keeps its ORDER BY.
  bool inMemory = CountRequested(engine);
  for (int k = 0; k < engine.KeyCount; ++k) {
    const TKeyInfo& key = engine.Key(k);
    if (!key.PrimaryGField) return false;
    inMemory = inMemory || key.Periodicity != prNone || key.PrefixLength > 0 ||
               !key.FrameworkName.empty() || key.CrosstabMode != crNone;
  }
  if (!inMemory) return false;
  return std::all_of(engine.FinalGFields.begin(), engine.FinalGFields.end(), [](const TGField* g) {
    // Keys and calculated fields never stand in the way. A single unsummarized data field, or a
    // summarized one of another type such as text, makes the whole answer false.
    if (g->Origin != orData || g->KeyStatus != ksNone) return true;
    const TDataType type = g->DataType();
    return g->Summarized && (type == dtInteger || type == dtFloat || type == dtDateTime);
  });
}

}  // namespace

bool IsSqlReservedWord(const std::string& word) {
  return std::any_of(std::begin(kReservedWords), std::end(kReservedWords),
                     [&](std::string_view w) { return nocase::Equal(w, word); });
}

// Falls back to the double quote while no capability list has been read. A reserved word such as
// Date is flagged to ProtectedString even though its characters are ordinary.
std::string TDataEngine::MakeSqlName(const std::string& name) const {
  const char delimiter = Capabilities.NameDelimiter ? Capabilities.NameDelimiter : '"';
  return ProtectedString(name, std::string(1, delimiter), IsSqlReservedWord(name));
}

// All aliases are cleared before any is given, so a dataset no longer selected keeps none from an
// earlier statement. With a source other than dsTables they all stay empty.
void TDataEngine::UpdateTableAliases() {
  for (const auto& d : GDatasets) d->SqlAlias.clear();
  if (DataSourceType != dsTables) return;
  for (const auto& d : GDatasets)
    if (d->Selected) d->UpdateSqlAlias();
}

// Turns the connector's capability list into settings, with a default for each missing text entry.
// ConstDelimiter must be read before DateDelimiter, which takes it over unless the list asks for
// the Jet form.
TDriverCapabilities ReadCapabilities(const std::vector<std::string>& list) {
  TDriverCapabilities c;
  c.NameDelimiter = FirstCharOr(CapabilityValue(list, "NameDelimiter"), '"');
  c.ConstDelimiter = FirstCharOr(CapabilityValue(list, "ConstDelimiter"), '"');
  c.DateDelimiter = CapabilityValue(list, "JetDateDelimiter") == "1" ? '#' : c.ConstDelimiter;
  c.BooleanFormat = CapabilityValue(list, "BooleanFormat");
  if (c.BooleanFormat.empty()) c.BooleanFormat = "TRUE;FALSE";
  c.DateFormat = CapabilityValue(list, "DateFormat");
  if (c.DateFormat.empty()) c.DateFormat = "dd/mm/yyyy";
  c.DateSeparator = FirstCharOr(CapabilityValue(list, "DateSeparator"), '/');
  c.DecimalSeparator = FirstCharOr(CapabilityValue(list, "DecimalSeparator"), '.');
  // Only an explicit "0" turns the JOIN syntax off; a connector that says nothing is taken to
  // support it.
  c.InnerJoinSyntax = CapabilityValue(list, "SupportsInnerJoin") != "0";
  return c;
}

void TDataEngine::ReadDriverCapabilities() {
  Capabilities = ReadCapabilities(PrimaryDataset().Capabilities());
}

void TDataEngine::MakeSqlQuery(std::string& sql) {
  // A zero delimiter means the capabilities were not read yet, as ReadCapabilities puts a quote
  // where the entry is missing. They must be known before the body is written, since names and
  // joins depend on them.
  if (Capabilities.ConstDelimiter == 0) {
    PrimaryDataset().Login();
    ReadDriverCapabilities();
  }
  // The body goes first because it renews the table aliases and QualifiedNames. Filter and sort
  // are then inserted rather than appended: the body may already end in a WHERE of join conditions
  // or a GROUP BY.
  MakeSqlBody(sql);
  std::string filter, sort;
  MakeFilter(filter);
  MakeSort(true, sort);
  InsertConditionIntoSql(filter, sql);
  InsertOrderIntoSql(sort, sql);
}

void TDataEngine::MakeSqlBody(std::string& body) {
  body.clear();
  if (PrimaryGFields.empty()) return;
  // A count needs the raw rows: once the database has grouped them, one row no longer tells how
  // many it stands for.
  const bool counted = std::any_of(FinalGFields.begin(), FinalGFields.end(), [](const TGField* g) {
    return g->Origin == orCalc && g->CalcMode == caCount;
  });
  bool aggregate = KeyCount > 0 && !counted;
  // Keys cut by period, prefix or crosstab are grouped further after the database has grouped, and
  // means cannot be merged that way. One day with the value 10 and another with 20, 20, 20 give
  // daily means of 10 and 20, whose mean is 15, while the true mean is 17.5. Sums, minimums and
  // maximums do merge, so only smAvg turns aggregation off.
  if (aggregate && SummaryModeRequested(smAvg))
    for (int k = 0; k < KeyCount; ++k) {
      const TKeyInfo& key = Key(k);
      if (key.Periodicity != prNone || key.PrefixLength > 0 || key.CrosstabMode != crNone)
        aggregate = false;
    }
  UpdateTableAliases();
  QualifiedNames = false;
  // Starts at 1 because the first dataset alone leaves no doubt about a column's origin; a second
  // selected one does.
  for (std::size_t i = 1; i < GDatasets.size(); ++i)
    QualifiedNames = QualifiedNames || GDatasets[i]->Selected;

  std::string list;
  for (const TGField* g : PrimaryGFields) {
    if (!list.empty()) list += ", ";
    // A summarized field that is also a key stays plain here, since it is grouped on. The AS name
    // is the one MakeSort uses for summarized fields.
    if (aggregate && g->Summarized && g->KeyStatus == ksNone)
      list += std::string(kSummaryFunctions[g->SummaryMode]) + "(" + g->SqlDbmsName() + ") AS " +
              g->SqlExeName();
    else if (QualifiedNames) list += g->SqlDbmsName() + " AS " + g->SqlExeName();
    else list += g->SqlDbmsName();
  }
  // The first dataset always opens the FROM clause, selected or not; the others join only when
  // selected.
  const TGDataset& first = *GDatasets.front();
  body = "SELECT " + list + kCrLf + "FROM " + MakeSqlName(first.MetaDataset->RealName()) + " " +
         first.SqlAlias;

  std::string whereJoins;
  for (std::size_t i = 1; i < GDatasets.size(); ++i) {
    const TGDataset& d = *GDatasets[i];
    if (!d.Selected) continue;
    // A dataset without a join description counts as not outer. Outer joins are written as joins
    // even when the connector lacks the inner syntax, because a WHERE condition would drop the
    // unmatched rows.
    const bool outer = d.Join && d.Join->Kind() != jkInner;
    if (Capabilities.InnerJoinSyntax || outer) {
      body += kCrLf + d.MakeJoinText();
    } else {
      // Without JOIN syntax the table is listed after a comma. Its condition is held back until
      // the loop ends, as later tables still extend the FROM clause.
      body += ", " + MakeSqlName(d.MetaDataset->RealName()) + " " + d.SqlAlias;
      const std::string condition = d.MakeJoinText();
      if (!condition.empty()) whereJoins += (whereJoins.empty() ? "" : kCrLf + "AND ") + condition;
    }
  }
  if (!whereJoins.empty()) body += kCrLf + "WHERE " + whereJoins;

  if (!aggregate) return;
  // SQL wants each selected column either inside a summary function or in GROUP BY. Keys come
  // first, then the plain data fields; key fields are skipped in the second loop because the first
  // has added them.
  std::string group;
  const auto add = [&](const std::string& item) { group += (group.empty() ? "" : ", ") + item; };
  for (int k = 0; k < KeyCount; ++k) add(Key(k).PrimaryGField->SqlDbmsName());
  for (const TGField* g : PrimaryGFields)
    if (g->Origin == orData && !g->Summarized && g->KeyStatus == ksNone) add(g->SqlDbmsName());
  body += kCrLf + "GROUP BY " + group;
}

// Joins the conditions of all selected datasets with AND, each in its own brackets. Fields are
// taken from the datasets, not from PrimaryGFields, so a field can filter without being in the
// select list.
void TDataEngine::MakeFilter(std::string& filter) const {
  filter.clear();
  for (const auto& d : GDatasets) {
    if (!d->Selected) continue;
    for (const auto& g : d->GFields) {
      if (g->FilterOperator == sqNone) continue;
      const auto& values = g->FilterValues;
      const std::string detail = g->Description();
      std::string value;
      switch (g->FilterOperator) {
        // Null tests take no operand, so value stays empty and no filter values are required.
        case sqIsNull:
        case sqIsNotNull: break;
        case sqBetween:
        case sqNotBetween:
          // Bounds 1 and 5 become "1 AND 5"; values after the second are ignored.
          if (values.size() < 2) RaiseError(Msg::NeedTwoBounds, detail);
          value = g->SqlFormatValue(values[0].Text) + " AND " + g->SqlFormatValue(values[1].Text);
          break;
        case sqIn:
        case sqNotIn:
          // A list of a single value is refused too; 1, 2 and 3 become "(1, 2, 3)".
          if (values.size() < 2) RaiseError(Msg::NeedValueList, detail);
          for (const TFilterValue& v : values)
            value += (value.empty() ? "" : ", ") + g->SqlFormatValue(v.Text);
          value = "(" + value + ")";
          break;
        default:
          if (values.empty()) RaiseError(Msg::NoValueGiven, detail);
          value = g->SqlFormatValue(values[0].Text);
          break;
      }
      if (!filter.empty()) filter += " AND ";
      filter += "(" + g->SqlDbmsName() + " " + std::string(SqlOperatorText(g->FilterOperator)) +
                " " + value + ")";
    }
  }
}

// With dataFieldsOnly, as MakeSqlQuery calls it, calculated fields are left out because the
// database does not know them. Empty places in SortGFields are skipped in either case.
void TDataEngine::MakeSort(bool dataFieldsOnly, std::string& sort) const {
  sort.clear();
  if (dataFieldsOnly && GroupingIgnoresRowOrder(*this)) return;
  for (const TGField* g : SortGFields) {
    if (!g || (dataFieldsOnly && g->Origin != orData)) continue;
    if (!sort.empty()) sort += ", ";
    // Summarized and calculated fields are sorted by their result name, the others by their
    // database name.
    sort += g->Summarized || g->Origin == orCalc ? g->SqlExeName() : g->SqlDbmsName();
    if (g->SortDescending) sort += " DESC";
  }
}

}  // namespace qy
