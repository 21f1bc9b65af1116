/*
 * Serves a SELECT parser from a list of tables held in memory, and turns the query model it builds
 * into text in two ways. TCatalogParser supplies the tables and restrictions the base parser asks
 * for, and those tables take their columns from the parser's Catalog. The helpers come in pairs,
 * one form for the readable description and one for SQL; DescribeModel and WriteSql walk the same
 * model without changing it. Both need the model alive, so call them after ParseText and before
 * the parser is destroyed.
 */
#include "dataengine/tests/catalog_parser.h"

#include <algorithm>
#include <sstream>

#include "dataengine/sql_text.h"
#include "lib/strings.h"

namespace qy::testing {

namespace {

class TCatalogQueryTable : public TQTable {
 public:
  TCatalogQueryTable(TCatalogParser* parser, bool registered, std::string name)
      : TQTable(parser, registered, std::move(name)), catalog_(parser) {}
  // Adds the columns through the parser, with this table as their owner. The loop does not stop at
  // the first match, so two catalog entries with matching names would both add their fields, and a
  // name without a match adds none.
  void LoadFields() override {
    for (const auto& table : catalog_->Catalog) {
      if (!SameTextAscii(table.Name, Name)) continue;
      for (const auto& [name, type] : table.Fields) Parser->NewField(name, type, this);
    }
  }

 private:
  TCatalogParser* catalog_;
};

class TCatalogRestriction : public TQRestriction {
 public:
  using TQRestriction::TQRestriction;
  // Answers true without looking at the field or the values: the restriction is here to be
  // described or written as SQL, not to filter rows.
  bool Evaluate() override { return true; }
  void Prepare() override {}
};

std::string TableLabel(const TQTable& table) {
  return table.Alias.empty() ? table.Name : table.Alias;
}

std::string Enclose(char open, const std::string& text, char close) {
  std::string out(1, open);
  out.append(text).push_back(close);
  return out;
}

std::string Quote(const std::string& name) { return Enclose('"', name, '"'); }

// Indexed by the field's Aggregate value, so the order must follow that enumeration from its first
// member to agSum.
const char* const kAggregates[] = {"AVG", "COUNT", "MIN", "MAX", "SUM"};

// Calls itself for an aggregate, so a sum over column A of T1 gives SUM(T1.A). An expression
// prints its own text in braces. Any other field needs its Table pointer set.
std::string FieldText(const TQField& f) {
  if (f.Aggregate <= agSum && f.AggregatedField)
    return std::string(kAggregates[f.Aggregate]) + "(" + FieldText(*f.AggregatedField) + ")";
  if (f.Aggregate == agOfExpression || f.Aggregate == agExpression)
    return Enclose('{', f.Expression, '}');
  return TableLabel(*f.Table) + "." + f.Name;
}

std::string FieldSql(const TQField& f) {
  if (f.Aggregate <= agSum && f.AggregatedField)
    return std::string(kAggregates[f.Aggregate]) + "(" + FieldSql(*f.AggregatedField) + ")";
  // The parentheses keep the expression whole when a comparison or another operator is written
  // next to it.
  if (f.Aggregate == agOfExpression || f.Aggregate == agExpression)
    return Enclose('(', f.Expression, ')');
  return Quote(TableLabel(*f.Table)) + "." + Quote(f.Name);
}

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
  return out;
}

std::string RestrictionText(const TQRestriction& r) {
  std::string text = r.Field ? FieldText(*r.Field) : std::string("?");
  text += ' ';
  text += r.Operator == sqNone ? std::string_view("~") : SqlOperatorText(r.Operator);
  if (r.ValueKind == vkExpression) return text + " " + Enclose('{', Join(r.Values, ","), '}');
  if (r.ValueKind != vkNone) text.append(" ").append(Join(r.Values, ","));
  return text;
}

std::string SqlValue(std::string value) {
  // The parser writes 3.14 as "3 . 14"; SQL wants it back in one piece.
  std::string out;
  // For "3 . 14" the match comes at p = 1: a dot is written, p moves to 3, and the loop's own step
  // brings it to 4, the first digit after the blank. Near the end, compare sees fewer than three
  // characters and simply finds no match.
  for (std::size_t p = 0; p < value.size(); ++p) {
    if (value.compare(p, 3, " . ") == 0) {
      out += '.';
      p += 2;
    } else {
      out += value[p];
    }
  }
  return out;
}

// The null tests use no value and the two between operators read exactly two. The default branch
// reads the first value with at(), so a restriction without values throws there instead of writing
// a broken statement.
std::string RestrictionSql(const TQRestriction& r) {
  const std::string field = FieldSql(*r.Field);
  switch (r.Operator) {
    case sqIsNull: return field + " IS NULL";
    case sqIsNotNull: return field + " IS NOT NULL";
    case sqBetween:
    case sqNotBetween:
      return field + " " + std::string(SqlOperatorText(r.Operator)) + " " + SqlValue(r.Values[0]) +
             " AND " + SqlValue(r.Values[1]);
    case sqIn:
    case sqNotIn: {
      std::vector<std::string> values;
      for (const auto& v : r.Values) values.push_back(SqlValue(v));
      return field + " " + std::string(SqlOperatorText(r.Operator)) + " (" + Join(values, ", ") +
             ")";
    }
    default:
      return field + " " + std::string(SqlOperatorText(r.Operator)) + " " +
             SqlValue(r.Values.at(0));
  }
}

std::string JoinItemsSql(const TQJoin& join) {
  std::vector<std::string> items;
  for (const auto& item : join.Items)
    items.push_back(FieldSql(*item->LeftField) + " " +
                    std::string(SqlOperatorText(TSQLOperator(item->Operator))) + " " +
                    FieldSql(*item->RightField));
  return Join(items, " AND ");
}

}  // namespace

TCatalogParser::TCatalogParser(std::vector<TCatalogTable> catalog, std::string database)
    : Catalog(std::move(catalog)), Database(std::move(database)) {
  // Reads the member and not the parameter, which has been moved from. Names is a copy made once,
  // so a table added to Catalog later does not appear in it.
  for (const auto& t : Catalog) Names.push_back(t.Name);
}

// The model goes first, while Catalog still exists, because the tables made by CreateTable keep a
// pointer to this parser.
TCatalogParser::~TCatalogParser() { FreeModel(); }

std::unique_ptr<TQTable> TCatalogParser::CreateTable(const std::string& name, bool registered) {
  return std::make_unique<TCatalogQueryTable>(this, registered, name);
}

TQRestriction* TCatalogParser::CreateRestriction(TQField* field, TQFilter* filter) {
  return filter->Add(std::make_unique<TCatalogRestriction>(filter, field));
}

void TCatalogParser::ParseText(const std::string& sql) {
  Text = sql;
  Parse();
}

std::vector<TCatalogTable> DemoCatalog() {
  // T1 and T2 share K, L, CODE and NAME, so those columns need a table name to be told apart.
  // "Order Lines" and "Line No" contain a blank and need quotes in a statement.
  return {
      {"T1",
       {{"K", dtInteger},
        {"A", dtInteger},
        {"B", dtFloat},
        {"NAME", dtString},
        {"L", dtInteger},
        {"CODE", dtString},
        {"D", dtDateTime}}},
      {"T2",
       {{"K", dtInteger},
        {"C", dtFloat},
        {"CODE", dtString},
        {"L", dtInteger},
        {"NAME", dtString}}},
      {"Order Lines", {{"Line No", dtInteger}, {"Qty", dtInteger}}},
      {"Orders", {{"K", dtInteger}, {"Total", dtFloat}}},
      {"PEOPLE", {{"Id", dtInteger}}},
  };
}

TCapabilityList DefaultCapabilities() {
  return {"SupportsDistinct=1",   "SupportsBetween=1",        "SupportsStartingWith=1",
          "SupportsContaining=1", "SupportsLike=1",           "SupportsIn=1",
          "SupportsIsNull=1",     "SupportsInnerJoin=1",      "NameDelimiter=\"",
          "ConstDelimiter=\"",    "BooleanFormat=TRUE;FALSE", "DateFormat=dd/mm/yyyy",
          "DateSeparator=/",      "DecimalSeparator=.",       "TimeSeparator=:"};
}

std::string DescribeModel(const TSqlParser& p) {
  std::vector<std::string> lines;
  auto section = [&lines](const char* tag, const std::vector<std::string>& parts,
                          const char* sep = ", ") {
    // A part of the model with nothing in it leaves no line at all.
    if (!parts.empty()) lines.push_back(std::string(tag) + " " + Join(parts, sep));
  };
  std::vector<std::string> parts;
  for (const auto& t : p.Tables)
    parts.push_back(t->Alias.empty() ? t->Name : t->Name + " " + t->Alias);
  section("T", parts);
  parts.clear();
  for (const auto& e : p.SelectFields) parts.push_back(e.Text + "=" + FieldText(*e.Field));
  section("S", parts);
  parts.clear();
  static const char* const kKinds[] = {"INNER", "LEFT", "RIGHT", "FULL", "NONE"};
  for (const auto& j : p.Joins) {
    std::vector<std::string> items;
    // data() passes a plain character pointer, so the operator's text must end with a null
    // character.
    for (const auto& item : j->Items)
      items.push_back(FieldText(*item->LeftField) +
                      SqlOperatorText(TSQLOperator(item->Operator)).data() +
                      FieldText(*item->RightField));
    parts.push_back(std::string(kKinds[j->Kind]) + " " + TableLabel(*j->Left) + "-" +
                    TableLabel(*j->Right) + " [" + Join(items, ", ") + "]" +
                    (j->Active ? "" : " inactive"));
  }
  section("J", parts);
  parts.clear();
  // Restrictions inside one filter are joined with "&" and the filters with "|", the same AND
  // within OR that WriteSql writes. A filter without restrictions still shows here, as "()".
  for (const auto& f : p.Filters) {
    std::vector<std::string> rs;
    for (const auto& r : f->Restrictions) rs.push_back(RestrictionText(*r));
    parts.push_back(Enclose('(', Join(rs, " & "), ')'));
  }
  section("W", parts, " | ");
  parts.clear();
  for (const auto& r : p.HavingFilter->Restrictions) parts.push_back(RestrictionText(*r));
  section("H", parts, " & ");
  parts.clear();
  static const char* const kTypes[] = {"String",  "Integer", "Float", "DateTime",
                                       "Boolean", "Memo",    "Image", "None"};
  for (const auto& param : p.Params) parts.push_back(param->Name + ":" + kTypes[param->DataType]);
  section("P", parts);
  parts.clear();
  for (const TQField* f : p.GroupFields) parts.push_back(FieldText(*f));
  section("G", parts);
  parts.clear();
  for (const auto& e : p.OrderFields) parts.push_back(FieldText(*e.Field) + " " + e.Text);
  section("O", parts);
  if (p.Distinct) lines.push_back("D");
  if (p.SelectStar) lines.push_back("*");
  return Join(lines, "\n");
}

std::string WriteSql(const TSqlParser& p) {
  std::string sql = p.Distinct ? "SELECT DISTINCT " : "SELECT ";
  std::vector<std::string> parts;
  for (const auto& e : p.SelectFields) parts.push_back(FieldSql(*e.Field) + " AS " + Quote(e.Text));
  sql += Join(parts, ", ");
  std::string from;
  for (int i = 0; i < p.TableCount(); ++i) {
    const TQTable& t = *p.GetTable(i);
    const std::string name = Quote(t.Name) + (t.Alias.empty() ? "" : " AS " + Quote(t.Alias));
    const TQJoin* link = t.LinkJoin;
    if (i == 0) {
      from = name;
    } else if (!link) {
      from += ", " + name;
    } else {
      // The new table is written to the right of JOIN. When the model has it on the left side, the
      // outer kind must be swapped to keep the same rows: T2 left-joined to T1, with T1 already
      // written, becomes T1 RIGHT OUTER JOIN T2.
      TJoinKind kind = link->Kind;
      if (link->Left == &t && kind == jkLeftOuter) kind = jkRightOuter;
      else if (link->Left == &t && kind == jkRightOuter) kind = jkLeftOuter;
      static const char* const kKinds[] = {"INNER", "LEFT OUTER", "RIGHT OUTER", "FULL OUTER"};
      from += std::string(" ") + kKinds[kind] + " JOIN " + name + " ON " + JoinItemsSql(*link);
    }
  }
  sql += " FROM " + from;
  std::vector<std::string> where;
  // An inactive join has no ON clause of its own here, so its conditions go to WHERE.
  for (const auto& j : p.Joins)
    if (!j->Active) where.push_back(JoinItemsSql(*j));
  std::vector<std::string> groups;
  for (const auto& f : p.Filters) {
    std::vector<std::string> rs;
    for (const auto& r : f->Restrictions) rs.push_back(RestrictionSql(*r));
    if (!rs.empty()) groups.push_back(Enclose('(', Join(rs, " AND "), ')'));
  }
  // AND binds tighter than OR, so the outer parentheses stop the join conditions before them from
  // applying to the first group alone.
  if (!groups.empty()) where.push_back(Enclose('(', Join(groups, " OR "), ')'));
  if (!where.empty()) sql += " WHERE " + Join(where, " AND ");
  parts.clear();
  for (const TQField* f : p.GroupFields) parts.push_back(FieldSql(*f));
  if (!parts.empty()) sql += " GROUP BY " + Join(parts, ", ");
  parts.clear();
  for (const auto& r : p.HavingFilter->Restrictions) parts.push_back(RestrictionSql(*r));
  if (!parts.empty()) sql += " HAVING " + Join(parts, " AND ");
  parts.clear();
  for (const auto& e : p.OrderFields)
    parts.push_back(FieldSql(*e.Field) + (e.Text == "D" ? " DESC" : ""));
  if (!parts.empty()) sql += " ORDER BY " + Join(parts, ", ");
  return sql;
}

}  // namespace qy::testing
