// Writing the view's SQL from the builder's model: the model brought in
// order (aliases, joins, GROUP BY, ORDER BY), then each clause written into
// lines of at most 240 characters.
#include <algorithm>

#include "dataengine/sql_builder/sql_builder.h"
#include "lib/messages.h"

namespace qy {

namespace {

constexpr std::size_t kMaxSqlLine = 240;

std::size_t SqlLineChars(std::string_view text) {
  return std::size_t(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The lines of the statement. An item goes on the current line while the
// line stays within the limit, else on a new one; a clause that received
// no item goes with its lines.
class TSqlLines {
 public:
  void Clause(const std::string& keyword) {
    start_ = Lines.size();
    items_ = 0;
    Lines.push_back(keyword);
  }
  // A new line inside the clause ("   JOIN ", "  AND "...).
  void Line(const std::string& text) { Lines.push_back(text); }
  void Item(const std::string& text) {
    if (SqlLineChars(Lines.back()) + SqlLineChars(text) <= kMaxSqlLine) Lines.back() += text;
    else Lines.push_back(text);
    ++items_;
  }
  void Separator(const std::string& text) { Lines.back() += text; }
  void EndClause() {
    if (items_ == 0) Lines.resize(start_);
  }
  int Items() const { return items_; }

  std::vector<std::string> Lines;

 private:
  std::size_t start_ = 0;
  int items_ = 0;
};

const TQbField& AsQbField(const TQField* field) { return *static_cast<const TQbField*>(field); }

bool IsAggregateColumn(const TQField& field) { return field.Aggregate <= agSum; }

// A column as a condition or a sort reads it.
std::string OperandText(const TQField& field) {
  if (IsAggregateColumn(field) && field.AggregatedField)
    return std::string(AggregateName(field.Aggregate)) + "(" +
           AsQbField(field.AggregatedField).SqlText() + ")";
  if (field.Aggregate == agExpression || field.Aggregate == agOfExpression) return field.Expression;
  return AsQbField(&field).SqlText();
}

// A HAVING condition reads an aggregate of a column, else the select
// column by its alias.
std::string HavingOperandText(const TQField& field) {
  if (IsAggregateColumn(field) && field.AggregatedField) return OperandText(field);
  return field.Aggregate == agNone ? AsQbField(&field).SqlText() : field.Alias;
}

// The restrictions that filter: one on "no filter" is the editor's empty
// row, and has nothing to write.
std::vector<const TQRestriction*> Conditions(const TQFilter& filter) {
  std::vector<const TQRestriction*> conditions;
  for (const auto& r : filter.Restrictions)
    if (r->Operator != sqNone) conditions.push_back(r.get());
  return conditions;
}

// The restrictions of one AND-group, each on its own line after the first.
void WriteBuilderFilter(TSqlLines& out, const TQFilter& filter, bool having) {
  const std::vector<const TQRestriction*> conditions = Conditions(filter);
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    const TQRestriction& r = *conditions[i];
    if (i > 0) out.Line("        AND ");
    out.Item("(" + (having ? HavingOperandText(*r.Field) : OperandText(*r.Field)) + " " +
             static_cast<const TQbRestriction&>(r).SqlCondition() + ")");
  }
}

void WriteSelectClause(TSqlBuilder& b, TSqlLines& out) {
  TQTable& first = *b.Tables.front();
  bool star = b.TableCount() == 1 && b.SelectFields.size() == first.Fields.size();
  for (std::size_t i = 0; star && i < b.SelectFields.size(); ++i)
    star = b.SelectFields[i].Field == first.Fields[i].get() && !b.SelectFields[i].Field->HasAlias;
  out.Clause("SELECT ");
  if (b.Distinct) out.Separator("DISTINCT ");
  if (star) {
    out.Item("*");
    out.EndClause();
    return;
  }
  for (std::size_t i = 0; i < b.SelectFields.size(); ++i) {
    auto& column = *static_cast<TQbField*>(b.SelectFields[i].Field);
    std::string text;
    if (column.Aggregate == agExpression || column.Aggregate == agOfExpression) {
      if (!column.HasAlias) {
        column.SetAlias(column.Name);
        column.HasAlias = true;
      }
      text = column.Expression;
    } else {
      text = OperandText(column);
    }
    if (column.HasAlias || b.TableCount() > 1 || column.Aggregate != agNone)
      text += " AS " + column.Alias;
    if (i > 0) out.Separator(", ");
    out.Item(text);
  }
  out.EndClause();
}

void WriteFromClause(TSqlBuilder& b, TSqlLines& out) {
  out.Clause("FROM ");
  bool any = false;
  for (int i = 0; i < b.TableCount(); ++i) {
    const TQbTable& table = *b.GetQbTable(i);
    if (table.LinkJoin) continue;
    if (any) out.Separator(", ");
    out.Item(table.SqlName() + " " + table.Alias);
    any = true;
  }
  static constexpr const char* kJoinLines[] = {"   JOIN ", "   LEFT OUTER JOIN ",
                                               "   RIGHT OUTER JOIN ", "   FULL OUTER JOIN "};
  for (int i = 0; i < b.TableCount(); ++i) {
    const TQbTable& table = *b.GetQbTable(i);
    if (!table.LinkJoin) continue;
    const auto& join = static_cast<const TQbJoin&>(*table.LinkJoin);
    // The kind reads from the tables written before towards this one.
    TJoinKind kind = join.Kind;
    if (&table == join.Left)
      kind = kind == jkLeftOuter ? jkRightOuter : kind == jkRightOuter ? jkLeftOuter : kind;
    out.Line(kJoinLines[kind]);
    out.Item(table.SqlName() + " " + table.Alias + " ON " + join.ConditionText());
  }
  out.EndClause();
}

void WriteWhereClause(TSqlBuilder& b, TSqlLines& out) {
  out.Clause("WHERE ");
  for (const auto& join : b.Joins) {
    if (join->Active) continue;
    if (out.Items() > 0) out.Line("  AND ");
    const std::string condition = static_cast<const TQbJoin&>(*join).ConditionText();
    out.Item(join->ItemCount() == 1 ? "(" + condition + ")" : condition);
  }
  std::vector<const TQFilter*> filters;
  for (const auto& filter : b.Filters)
    if (!Conditions(*filter).empty()) filters.push_back(filter.get());
  if (!filters.empty()) {
    const bool afterJoins = out.Items() > 0;
    const bool several = filters.size() > 1;
    if (afterJoins) {
      out.Line("  AND ");
      if (several) out.Separator("(");
    }
    for (std::size_t i = 0; i < filters.size(); ++i) {
      if (i > 0) out.Line("   OR ");
      const bool group = several && Conditions(*filters[i]).size() > 1;
      if (group) out.Separator("(");
      WriteBuilderFilter(out, *filters[i], false);
      if (group) out.Separator(")");
    }
    if (afterJoins && several) out.Separator(")");
  }
  out.EndClause();
}

void WriteGroupByClause(TSqlBuilder& b, TSqlLines& out) {
  out.Clause("GROUP BY ");
  for (std::size_t i = 0; i < b.GroupFields.size(); ++i) {
    if (i > 0) out.Separator(", ");
    out.Item(AsQbField(b.GroupFields[i]).SqlText());
  }
  out.EndClause();
  // HAVING filters groups: without GROUP BY there is none to write.
  if (b.GroupFields.empty()) return;
  out.Clause("HAVING ");
  WriteBuilderFilter(out, *b.HavingFilter, true);
  out.EndClause();
}

void WriteOrderByClause(TSqlBuilder& b, TSqlLines& out) {
  out.Clause("ORDER BY ");
  for (std::size_t i = 0; i < b.OrderFields.size(); ++i) {
    const TQField& field = *b.OrderFields[i].Field;
    if (i > 0) out.Separator(", ");
    out.Item((field.Aggregate == agNone ? AsQbField(&field).SqlText() : field.Alias) +
             (b.OrderFields[i].Text == "D" ? " DESC" : ""));
  }
  out.EndClause();
}

}  // namespace

void TSqlBuilder::MakeSql() {
  ErrorSegment = -1;
  UpdateTableAliases();
  AssignDefaultAliases();
  if (TableCount() > 1)
    for (const auto& table : Tables)
      if (std::none_of(table->Fields.begin(), table->Fields.end(),
                       [](const auto& f) { return f->JoinCount > 0; })) {
        const TEngineMetaDataset* dataset = static_cast<const TQbTable&>(*table).MetaDataset;
        RaiseError(Msg::JoinNotDefinedOnTable, dataset ? dataset->Name() : table->Name);
      }
  if (TableCount() >= 1 && int(Joins.size()) != TableCount() - 1)
    RaiseError(Msg::SqlBadJoinDefinition, "");

  // GROUP BY follows the aggregates: every plain column beside one, or none.
  const bool aggregates = std::any_of(ComputedTable->Fields.begin(), ComputedTable->Fields.end(),
                                      [](const auto& f) { return f->Aggregate <= agOfExpression; });
  if (!aggregates) {
    GroupFields.clear();
  } else {
    for (const TQFieldEntry& entry : std::vector<TQFieldEntry>(SelectFields))
      if (entry.Field->Aggregate == agNone && !entry.Field->IsGrouped())
        entry.Field->TQField::SetGrouped(true);
  }
  std::erase_if(OrderFields, [](const TQFieldEntry& e) { return !e.Field->Selected; });

  if (view_) view_->Close();
  if (Tables.empty()) {
    if (view_) view_->SetSql({});
    Parsed = true;
    return;
  }

  TSqlLines out;
  WriteSelectClause(*this, out);
  WriteFromClause(*this, out);
  WriteWhereClause(*this, out);
  WriteGroupByClause(*this, out);
  WriteOrderByClause(*this, out);
  if (view_) view_->SetSql(out.Lines);
  Parsed = true;
  SaveUndoState();
  if (SelectFields.empty()) {
    Parsed = false;
    ErrorSegment = 0;
    RaiseError(Msg::SqlNoColumnSelected, "");
  }
}

}  // namespace qy
