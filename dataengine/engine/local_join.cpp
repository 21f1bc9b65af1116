/*
 * Holds a join by the names of its tables and columns and turns those names into dictionary
 * objects when asked. The names come from script lines or from another join; a join read from
 * script needs AssignLinkedObjects before its tables and items can be used, while a copied one
 * takes its table pointers at once. Writing works on any join through its interface.
 */
#include "dataengine/engine/local_join.h"

#include "lib/messages.h"
#include "lib/script.h"
#include "lib/strings.h"
#include "platform/nocase.h"

namespace qy {

namespace {

// In the order of TJoinKind, the empty word standing for jkNone.
constexpr std::string_view kJoinKindWords[] = {"Inner", "LeftOuter", "RightOuter", "FullOuter", ""};
// In the order of TJoinOperator. AnalyseScriptParam spells out the same list, so both must change
// together.
constexpr std::string_view kJoinOperatorWords[] = {"=", "<>", ">=", ">", "<=", "<"};

const TEngineMetaField* ColumnOf(const TEngineMetaDataset* table, const std::string& name) {
  if (!table) return nullptr;
  for (int i = 0; i < table->ColumnCount(); ++i)
    if (nocase::Equal(table->Column(i)->Name(), name)) return table->Column(i);
  return nullptr;
}

}  // namespace

// Columns are looked up afresh on each call, and an item with a column not found is left out
// without an error. Until the tables are linked, the result is empty.
std::vector<TEngineJoinItem> TLocalJoin::Items() const {
  std::vector<TEngineJoinItem> items;
  for (const NamedItem& item : items_) {
    const TEngineMetaField* c1 = ColumnOf(table1_, item.Column1);
    const TEngineMetaField* c2 = ColumnOf(table2_, item.Column2);
    if (c1 && c2) items.push_back({c1, item.Operator, c2});
  }
  return items;
}

// Items are kept as names, so both columns of each must be non-null here. This join's own name is
// not changed.
void TLocalJoin::Assign(const TEngineMetaJoin& join) {
  table1_ = join.Table1();
  table2_ = join.Table2();
  tableName1_ = table1_ ? table1_->Name() : std::string();
  tableName2_ = table2_ ? table2_->Name() : std::string();
  kind_ = join.Kind();
  items_.clear();
  for (const TEngineJoinItem& item : join.Items())
    items_.push_back({item.Column1->Name(), item.Operator, item.Column2->Name()});
}

void TLocalJoin::AssignReverse(const TEngineMetaJoin& join) {
  Assign(join);
  std::swap(table1_, table2_);
  std::swap(tableName1_, tableName2_);
  // Inner and full joins read the same from either side; a left outer join has to become a right
  // outer one to keep the same rows.
  if (kind_ == jkLeftOuter) kind_ = jkRightOuter;
  else if (kind_ == jkRightOuter) kind_ = jkLeftOuter;
  for (NamedItem& item : items_) {
    std::swap(item.Column1, item.Column2);
    // With the columns exchanged the comparison must turn too: a > b is b < a.
    item.Operator = ReverseJoinOperator(item.Operator);
  }
}

// Raises at the first table not found. Columns are not checked here, so a wrong column name shows
// up as an item missing from Items.
void TLocalJoin::AssignLinkedObjects(TEngineDatabase& database) {
  table1_ = database.FindTable(tableName1_);
  if (!table1_) RaiseError(Msg::UnknownTable, tableName1_);
  table2_ = database.FindTable(tableName2_);
  if (!table2_) RaiseError(Msg::UnknownTable, tableName2_);
}

bool TLocalJoin::AnalyseScriptParam(TScript& script) {
  const std::string& name = script.ParamName;
  return script.RecordingErrors(
      [&] {
        if (nocase::Equal(name, "Tables")) {
          tableName1_ = script.SegmentAsString(0);
          tableName2_ = script.SegmentAsString(1);
        } else if (nocase::Equal(name, "Kind")) {
          kind_ = TJoinKind(
              script.SegmentItemIndex(0, {kJoinKindWords[0], kJoinKindWords[1], kJoinKindWords[2],
                                          kJoinKindWords[3], kJoinKindWords[4]}));
        } else if (nocase::Equal(name, "Item")) {
          items_.push_back(
              {script.SegmentAsString(0),
               TJoinOperator(script.SegmentItemIndex(0 + 1, {"=", "<>", ">=", ">", "<=", "<"})),
               script.SegmentAsString(2)});
        } else {
          return false;
        }
        return true;
      },
      [] { return true; });
}

void WriteJoinLines(TScript& script, const TEngineMetaJoin& join) {
  script.SetLevel(1);
  if (join.Name().empty()) script.WriteParam("Join");
  else script.WriteString("Join", join.Name());
  script.SetLevel(2);
  script.WriteString({}, join.Table1() ? join.Table1()->Name() : std::string());
  script.WriteString("Tables", join.Table2() ? join.Table2()->Name() : std::string());
  // A kind beyond jkNone is written as jkNone, which keeps the index inside the word table.
  script.WriteString("Kind",
                     std::string(kJoinKindWords[join.Kind() <= jkNone ? join.Kind() : jkNone]));
  for (const TEngineJoinItem& item : join.Items()) {
    script.WriteString({}, item.Column1->Name());
    script.WriteString({}, std::string(kJoinOperatorWords[item.Operator]));
    script.WriteString("Item", item.Column2->Name());
  }
  script.SetLevel(1);
}

}  // namespace qy
