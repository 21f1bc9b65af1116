/*
 * Selects and unselects one source dataset, follows its dictionary join to the master and writes
 * its part of the SQL join. Selecting has the engine make a data GField for each dictionary
 * column; unselecting marks those fields and lets the engine delete them together with the
 * calculated fields that depend on them. The join leads from the dictionary column to the master's
 * GField, which decides where an explanatory column is placed. Both joined datasets need their
 * SqlAlias before the join text is made.
 */
#include "dataengine/engine/gdataset.h"

#include <algorithm>

#include "dataengine/engine/data_engine.h"
#include "lib/script.h"
#include "platform/nocase.h"

namespace qy {

TGDataset::TGDataset(TEngineMetaDataset* metaDataset, TGDataset* master, TDataEngine& engine)
    : DataEngine(engine), Master(master), MetaDataset(metaDataset) {}

// The window goes first: it shows the GFields.
TGDataset::~TGDataset() { visual_.reset(); }

TGField* TGDataset::FindGField(const std::string& columnName) const {
  for (const auto& g : GFields)
    if (nocase::Equal(g->ColumnName, columnName)) return g.get();
  return nullptr;
}

// A join may name its two tables in either order, so the master's column is Column1 or Column2
// depending on which table the master is. A join on several columns is represented by its first
// pair.
const TEngineMetaField* TGDataset::MasterMetaField() const {
  if (!Master || !Join) return nullptr;
  const auto items = Join->Items();
  if (items.empty()) return nullptr;
  return Join->Table1() == Master->MetaDataset ? items.front().Column1 : items.front().Column2;
}

TGField* TGDataset::MasterGField() const {
  const TEngineMetaField* field = MasterMetaField();
  if (!field || !Master->Selected) return nullptr;
  const TEngineMetaDataset& meta = *Master->MetaDataset;
  // GFields follow the dictionary's column order, so the position of the column is also that of
  // its GField. The second bound covers a master with fewer GFields than columns.
  for (int i = 0; i < meta.ColumnCount() && i < Master->GFieldCount(); ++i)
    if (meta.Column(i) == field) return Master->GetGFields(i);
  return nullptr;
}

void TGDataset::Select() {
  if (Selected) return;
  Selected = true;
  // Synchronizing precedes the loop so that the GFields are made from the columns as they stand
  // afterwards.
  if (!MetaDataset->IsView()) MetaDataset->Synchronize();
  for (int i = 0; i < MetaDataset->ColumnCount(); ++i)
    DataEngine.AddDataGField(MetaDataset->Column(i), *this);
}

void TGDataset::Unselect() {
  if (!Selected) return;
  Selected = false;
  visual_.reset();
  // Marking also reaches the calculated fields built on these columns. The engine deletes them in
  // one go after the loop, so GFields does not change while it is walked.
  for (const auto& g : GFields) g->MarkForDeletion();
  DataEngine.DeleteMarkedGFields();
}

// Mode 1 selects the explanatory field of the join column, mode 2 everything except the join
// column, mode 3 everything; other values select nothing. Without a join, modes 1 and 2 act as
// mode 3.
void TGDataset::SelectFields(int mode) {
  if ((mode == 1 || mode == 2) && !Join) mode = 3;
  const TEngineMetaField* joinColumn = nullptr;
  if (Join) {
    const auto items = Join->Items();
    if (!items.empty())
      joinColumn = Join->Table1() == MetaDataset ? items.front().Column1 : items.front().Column2;
  }
  switch (mode) {
    case 1: {
      const TEngineMetaField* explanatory = joinColumn ? joinColumn->ExplanatoryField() : nullptr;
      for (const auto& g : GFields) {
        if (!explanatory || g->MetaField != explanatory) continue;
        TGField* master = MasterGField();
        // The explanatory column goes right after the master's key: with the key at primary index
        // 2 it is inserted at 3. Without a selected key it is appended.
        g->SelectAndSetIndex(master && master->PrimarySelected ? master->GetPrimaryIndex() + 1
                                                               : kAppend);
      }
      break;
    }
    case 2:
      for (const auto& g : GFields)
        if (g->MetaField != joinColumn) g->Select();
      break;
    case 3:
      for (const auto& g : GFields) g->Select();
      break;
    default: break;
  }
}

// The alias is the first letter of the name, then that letter with a number: if C and C1 belong to
// other datasets, the result is C2. Case is ignored and reserved words are passed over. The
// dataset's own alias does not count as taken.
void TGDataset::UpdateSqlAlias() {
  const std::string name = MetaDataset->Name();
  const std::string letter = name.substr(0, name.empty() ? 0 : 1);
  const auto taken = [&](const std::string& alias) {
    if (IsSqlReservedWord(alias)) return true;
    for (const auto& other : DataEngine.GDatasets)
      if (other.get() != this && nocase::Equal(other->SqlAlias, alias)) return true;
    return false;
  };
  std::string alias = letter;
  for (int n = 1; taken(alias); ++n) alias = letter + std::to_string(n);
  SqlAlias = alias;
}

std::string TGDataset::MakeJoinText() const {
  if (!Join) return {};
  const auto aliasOf = [&](const TEngineMetaDataset* table) {
    const TGDataset* d = DataEngine.FindGDatasetByMetaDataset(table, true);
    return d ? d->SqlAlias : std::string();
  };
  const auto items = Join->Items();
  const std::string alias1 = aliasOf(Join->Table1()), alias2 = aliasOf(Join->Table2());
  // Indexed by the item's Operator, so the order of the texts must follow its numeric values.
  static constexpr const char* kOperators[] = {"=", "<>", ">=", ">", "<=", "<"};
  std::string condition;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) condition += " AND ";
    std::string item = alias1 + "." + DataEngine.MakeSqlName(items[i].Column1->Name()) + " " +
                       kOperators[items[i].Operator] + " " + alias2 + "." +
                       DataEngine.MakeSqlName(items[i].Column2->Name());
    condition += items.size() > 1 ? "(" + item + ")" : item;
  }
  // An outer join can only be written as a JOIN clause: it names its table
  // even for a driver that writes inner joins in WHERE.
  const bool syntax = DataEngine.Capabilities.InnerJoinSyntax || Join->Kind() != jkInner;
  const std::string text =
      syntax ? DataEngine.MakeSqlName(MetaDataset->RealName()) + " " + SqlAlias + " ON " + condition
             : condition;
  // An inner join gives either "JOIN ORDERS O ON C.ID = O.CUST" or, for a driver without that
  // syntax, the bare condition "(C.ID = O.CUST)" for a WHERE clause.
  switch (Join->Kind()) {
    case jkInner: return syntax ? "JOIN " + text : "(" + text + ")";
    case jkLeftOuter: return "LEFT OUTER JOIN " + text;
    case jkRightOuter: return "RIGHT OUTER JOIN " + text;
    case jkFullOuter: return "FULL OUTER JOIN " + text;
    default: return text;
  }
}

void TGDataset::Delete() {
  Unselect();
  DataEngine.RemoveGDataset(this);  // frees this object
}

void TGDataset::SaveToScript(TScript& script) const {
  // SQL and report sources write no dataset lines. Otherwise a dataset without a master writes its
  // name, and a joined one writes its join.
  if (DataEngine.DataSourceType == dsSql || DataEngine.DataSourceType == dsReport) return;
  script.SetLevel(1);
  if (!Master) {
    script.WriteString("Dataset", MetaDataset->Name());
  } else if (Join) {
    WriteJoinLines(script, *Join);
  }
}

}  // namespace qy
