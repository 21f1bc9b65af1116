/*
 * Holds and edits the structure of a report: its datasets, fields, break keys, sorts and column
 * names. A field is owned either by its dataset's GFields or by NonDataGFields; the final and
 * primary lists, the sorts, the keys and the links between fields are plain pointers to it.
 * Removing a field therefore means clearing those pointers first and erasing the owner last.
 * Calculated fields share one path, which creates them, gives them their own field definition and
 * places them among the final columns. KeyCount is derived from the keys that have a primary
 * field, and naming, placing and cross-tab decisions all read it.
 */
#include "dataengine/engine/data_engine.h"

#include <algorithm>

#include "env/real_dataset.h"
#include "lib/messages.h"
#include "platform/nocase.h"

namespace qy {

namespace {

void EraseFrom(std::vector<TGField*>& list, const TGField* field) {
  // Takes out every occurrence and does nothing when there is none, so callers need no test first.
  // The field is only compared, not read.
  list.erase(std::remove(list.begin(), list.end(), field), list.end());
}

// Moves `field` to the head of `list` when it is in it.
void MoveToFront(std::vector<TGField*>& list, TGField* field) {
  const auto it = std::find(list.begin(), list.end(), field);
  // Rotating keeps the order of the others: moving C in A, B, C, D gives C, A, B, D.
  if (it != list.end()) std::rotate(list.begin(), it, it + 1);
}

}  // namespace

TDataEngine::TDataEngine(TEngineHost& host) : Host(host) {
  // All kKeyCapacity slots are filled once and kept; KeyCount says how many are in use. Loops over
  // Keys may thus dereference each slot.
  for (int i = 0; i < kKeyCapacity; ++i)
    Keys[std::size_t(i)] = std::make_unique<TKeyInfo>(*this, std::uint8_t(i));
  for (auto& key : Keys) key->Clear();
  SetDataSourceType(dsNone);
  primaryDataset_ = Host.NewPrimaryDataset();
}

// Keeps nothing, and asks the host for no new primary dataset, which would be of no use to an
// engine being destroyed.
TDataEngine::~TDataEngine() { Clear(false, false, false, false); }

// --- Structure --------------------------------------------------------------

void TDataEngine::Clear(bool keepDatabase, bool keepSources, bool newPrimaryDataset,
                        bool keepPipe) {
  // Goes before the fields are freed: a cube kept in the memory table holds pointers to them.
  DropMemTable();
  if (!keepPipe) pipe_->Drop();
  // The rows of a view, a query or a source report go with the description.
  if (!keepSources) DropPreExistingDataset();
  copiedDescription_ = nullptr;
  if (newPrimaryDataset) primaryDataset_ = Host.NewPrimaryDataset();
  // The sorts are cleared while their fields still exist, because the direction flag is reset
  // through each pointer.
  ClearSort();
  ClearPrimarySort();
  for (auto& key : Keys) key->Clear();
  // Fields of a joined report mapped to ours forget them.
  const auto unmap = [](TGField& g) {
    // Only a mutual link is cut: a field of the other report that has since been mapped elsewhere
    // keeps its mapping.
    if (g.MappedGField && g.MappedGField->MappedGField == &g)
      g.MappedGField->MappedGField = nullptr;
  };
  for (const auto& d : GDatasets)
    for (const auto& g : d->GFields) unmap(*g);
  for (const auto& g : NonDataGFields) unmap(*g);
  // The lists of plain pointers are emptied before GDatasets and NonDataGFields, which own the
  // fields.
  FinalGFields.clear();
  PrimaryGFields.clear();
  MarkedGFields.clear();
  sortPlaces_.clear();
  primarySortPlaces_.clear();
  GDatasets.clear();
  NonDataGFields.clear();
  LocalJoins.clear();
  // The computation passes return at once when the definition equals this one, so a leftover value
  // could make them skip a new report.
  LastCalcDef.clear();
  DataAccessMode = daNone;
  SetDataSourceType(dsNone);
  DatasetsValidated = false;
  UnValidate();
  // The joined engine is let go together with the database, so keeping the database keeps the join
  // partner too.
  if (!keepDatabase) {
    Database = nullptr;
    JoinedDataEngine = nullptr;
  }
}

void TDataEngine::SetDataSourceType(TDataSourceType type) {
  // dsExternal is final as far as this function goes: even the dsNone that Clear passes leaves it
  // in place.
  if (DataSourceType != dsExternal) DataSourceType = type;
}

TGField* TDataEngine::AddDataGField(const TEngineMetaField* metaField, TGDataset& dataset) {
  auto owned = std::make_unique<TGField>(metaField, *this, &dataset);
  // The plain pointer stays good when the list grows, since the list moves the owning pointers and
  // not the fields.
  TGField* g = owned.get();
  g->Origin = orData;
  g->AssignNewName(metaField->Name());
  // ColumnName keeps the dataset's own column name; UpdateFieldNames starts from it again each
  // time, so prefixes do not pile up on Name.
  g->ColumnName = metaField->Name();
  dataset.GFields.push_back(std::move(owned));
  return g;
}

TGField* TDataEngine::NewCalcGField(const TEngineMetaField* metaField,
                                    std::unique_ptr<TTempMetaField> temp, TDataCalcMode mode,
                                    const std::string& name, int position, bool afterKeys) {
  auto owned = std::make_unique<TGField>(metaField, *this, nullptr);
  TGField* g = owned.get();
  // The field takes over the temporary definition, which lets a calculated column have its own
  // description and flags without a dictionary field behind it.
  if (temp) g->OwnMetaField(std::move(temp));
  g->Origin = orCalc;
  g->CalcMode = mode;
  if (!name.empty()) g->AssignNewName(name);
  NonDataGFields.push_back(std::move(owned));
  // Calculated columns never come among the key columns at the head.
  if (afterKeys && position >= 0 && position < KeyCount) position = KeyCount;
  g->SelectAndSetIndex(position);
  return g;
}

std::unique_ptr<TTempMetaField> TDataEngine::TempCopy(const std::string& systemName) const {
  // A copy, because the callers change its flags and the host's definition must stay as it is. The
  // result is dereferenced untested, so the host has to know the name.
  return std::make_unique<TTempMetaField>(*Host.SystemMetafield(systemName));
}

TGField* TDataEngine::AddFormulaGField(const TEngineMetaField* metaField, int position,
                                       TDataType type) {
  std::unique_ptr<TTempMetaField> temp;
  if (metaField) {
    // A given metaField supplies the type as well as the description; the `type` argument counts
    // only in the other branch.
    temp = std::make_unique<TTempMetaField>(*metaField);
  } else {
    temp = std::make_unique<TTempMetaField>("CalcField", type);
    temp->SetDescription(MessageText(Msg::CalculatedColumn));
  }
  temp->SetAnalyzable(false);
  TGField* g = NewCalcGField(nullptr, std::move(temp), caFormula, "CalcField", position, true);
  // The formula is made for a given field, so the field has to exist first. Its text is left to
  // the caller, as AddParallelGFields shows.
  g->Formula = Host.NewFormula(*g);
  return g;
}

TGField* TDataEngine::AddCumulativeSumGField(TGField* base, int position) {
  std::unique_ptr<TTempMetaField> temp;
  // A base without a field definition is treated like no base for the description, but is still
  // linked as BaseGField below.
  if (base && base->MetaField) {
    temp = std::make_unique<TTempMetaField>(*base->MetaField);
    temp->SetDescription(MessageText(Msg::CumulativeSumOfDescription) + " " + base->Description());
  } else {
    temp = std::make_unique<TTempMetaField>("CumulativeSum", dtFloat);
    temp->SetDescription(MessageText(Msg::CumulativeSumDescription));
  }
  temp->SetAnalyzable(false);
  temp->SetTotalizable(true);
  TGField* g =
      NewCalcGField(nullptr, std::move(temp), caCumulativeSum, "CumulativeSum", position, true);
  g->Totalized = false;
  g->BaseGField = base;
  return g;
}

TGField* TDataEngine::AddShareGField(TGField* base, int position) {
  auto temp = TempCopy("_Share");
  temp->SetAnalyzable(false);
  temp->SetTotalizable(true);
  // A base named Sales gives "Sales%". Without a base the name is empty and NewCalcGField assigns
  // none.
  TGField* g = NewCalcGField(nullptr, std::move(temp), caShare, base ? base->Name + "%" : "",
                             position, true);
  g->BaseGField = base;
  g->Totalized = true;
  return g;
}

TGField* TDataEngine::AddGrowthGField(TGField* base, int position) {
  auto temp = TempCopy("_Growth");
  temp->SetAnalyzable(false);
  temp->SetTotalizable(false);
  // The last argument is false here, so a growth column keeps a requested position even among the
  // keys.
  TGField* g = NewCalcGField(nullptr, std::move(temp), caGrowth, base ? base->Name + "Growth" : "",
                             position, false);
  g->BaseGField = base;
  g->Totalized = false;
  return g;
}

TGField* TDataEngine::AddRankGField(int position) {
  auto temp = TempCopy("_Rank");
  temp->SetAnalyzable(false);
  temp->SetTotalizable(false);
  TGField* g = NewCalcGField(nullptr, std::move(temp), caRank, "Rank", position, true);
  g->Totalized = false;
  return g;
}

TGField* TDataEngine::AddCountGField(int position) {
  auto temp = TempCopy("_Count");
  temp->SetAnalyzable(false);
  temp->SetTotalizable(true);
  TGField* g = NewCalcGField(nullptr, std::move(temp), caCount, "_Count", position, true);
  g->Totalized = true;
  g->Summarized = true;
  return g;
}

TGField* TDataEngine::AddParallelGField(const std::string& name, TDataType type) {
  // The column receives values of a joined report, so adding one without a joined engine is
  // refused.
  if (!JoinedDataEngine) RaiseError(Msg::InternalError, "TDataEngine.AddParallelGField");
  auto temp = std::make_unique<TTempMetaField>(name, type);
  temp->SetAnalyzable(false);
  temp->SetTotalizable(true);
  TGField* g = NewCalcGField(nullptr, std::move(temp), caParallel, name, kAppend, false);
  g->Totalized = true;
  g->Summarized = true;
  return g;
}

TGField* TDataEngine::AddSystemGField(const TEngineMetaField* metaField, int position) {
  auto owned = std::make_unique<TGField>(metaField, *this, nullptr);
  TGField* g = owned.get();
  g->Origin = orSystem;
  // Marks the field as a key in memory only, so DeleteMarkedGFields does not look for a key whose
  // primary field it would be.
  g->KeyStatus = ksMemory;
  if (metaField) g->AssignNewName(metaField->Name());
  NonDataGFields.push_back(std::move(owned));
  g->SelectAndSetIndex(position);
  return g;
}

TGDataset* TDataEngine::AddGDataset(TEngineMetaDataset* metaDataset,
                                    const TEngineMetaDataset* master) {
  // Adding the same dataset again under the same master returns the one present; under another
  // master it is an error. Only selected datasets are compared, so an unselected one does not
  // prevent a new entry.
  if (TGDataset* existing = FindGDatasetByMetaDataset(metaDataset, true)) {
    if (existing->MasterMetaTable() != master)
      RaiseError(Msg::TableAlreadyIncluded, metaDataset->Name());
    return existing;
  }
  // The master is looked up among the selected datasets; when it is not there, the new dataset
  // gets none.
  GDatasets.push_back(std::make_unique<TGDataset>(
      metaDataset, master ? FindGDatasetByMetaDataset(master, true) : nullptr, *this));
  return GDatasets.back().get();
}

void TDataEngine::RemoveGDataset(TGDataset* dataset) {
  for (const auto& g : dataset->GFields) {
    // The fields die with the dataset, so each pointer to them goes first. None of these calls
    // touches dataset->GFields, which the loop is walking.
    ForgetReferences(g.get());
    EraseFrom(FinalGFields, g.get());
    EraseFrom(PrimaryGFields, g.get());
  }
  for (const auto& other : GDatasets)
    if (other->Master == dataset) other->Master = nullptr;
  GDatasets.erase(
      std::remove_if(GDatasets.begin(), GDatasets.end(),
                     [&](const std::unique_ptr<TGDataset>& d) { return d.get() == dataset; }),
      GDatasets.end());
}

void TDataEngine::ClearVisualObjects() {
  for (const auto& dataset : GDatasets) dataset->FreeVisualObject();
}

void TDataEngine::DeleteMarkedGFields() {
  // No iterator is kept, since FreeGField also erases from this list. Taking the entry out before
  // the work makes sure that the loop advances.
  while (!MarkedGFields.empty()) {
    TGField* g = MarkedGFields.front();
    MarkedGFields.erase(MarkedGFields.begin());
    // The key goes first: removing it may give the field its place back.
    if (g->KeyStatus == ksPrimary || g->KeyStatus == ksBoth)
      if (TKeyInfo* key = g->KeyInfo()) key->SetPrimaryGField(nullptr);
    FreeGField(g);
  }
}

void TDataEngine::FreeGField(TGField* field) {
  // Has to run while the field is alive: it reads the field's own mapping.
  ForgetReferences(field);
  EraseFrom(FinalGFields, field);
  EraseFrom(PrimaryGFields, field);
  const auto same = [&](const std::unique_ptr<TGField>& g) { return g.get() == field; };
  // GDataset tells which list owns the field. Erasing it there destroys it, so `field` must not be
  // used afterwards.
  if (field->GDataset) {
    auto& list = field->GDataset->GFields;
    list.erase(std::remove_if(list.begin(), list.end(), same), list.end());
  } else {
    NonDataGFields.erase(std::remove_if(NonDataGFields.begin(), NonDataGFields.end(), same),
                         NonDataGFields.end());
  }
}

// No list or field keeps a pointer to a field about to be freed.
void TDataEngine::ForgetReferences(const TGField* field) {
  EraseFrom(SortGFields, field);
  EraseFrom(PrimarySortGFields, field);
  EraseFrom(MarkedGFields, field);
  for (auto* places : {&sortPlaces_, &primarySortPlaces_})
    places->erase(std::remove_if(places->begin(), places->end(),
                                 [&](const auto& p) { return p.first == field; }),
                  places->end());
  // Cuts the link from the other side, which may lie in a joined engine that the loops below do
  // not visit.
  if (field->MappedGField && field->MappedGField->MappedGField == field)
    field->MappedGField->MappedGField = nullptr;
  const auto forget = [&](TGField& g) {
    if (g.BaseGField == field) g.BaseGField = nullptr;
    if (g.MappedGField == field) g.MappedGField = nullptr;
    EraseFrom(g.Dependents, field);
  };
  for (const auto& d : GDatasets)
    for (const auto& g : d->GFields) forget(*g);
  for (const auto& g : NonDataGFields) forget(*g);
  // Visits all key slots, not just the first KeyCount. KeyCount itself is left to UpdateKeyCount.
  for (auto& key : Keys) {
    EraseFrom(key->SystemGFields, field);
    if (key->PrimaryGField == field) key->PrimaryGField = nullptr;
  }
}

void TDataEngine::CheckGFieldOrder() {
  // Works backwards because each move to the head pushes the earlier ones to the right. With keys
  // K1 (system fields S1, S2) and K2 the columns end as S1, S2, K1, K2, then the rest.
  for (int k = KeyCount - 1; k >= 0; --k) {
    TKeyInfo& key = Key(k);
    MoveToFront(FinalGFields, key.PrimaryGField);
    for (auto it = key.SystemGFields.rbegin(); it != key.SystemGFields.rend(); ++it)
      MoveToFront(FinalGFields, *it);
  }
}

void TDataEngine::UpdateKeyCount() {
  // Keys count only up to the first gap: with slots 0, 1 and 3 filled the count is 2.
  int count = 0;
  while (count < kKeyCapacity && Key(count).PrimaryGField) ++count;
  KeyCount = std::uint8_t(count);
  // Key 1 is the last key only while there are two; CrosstabMode reads the last key alone, so a
  // mode left here would go unseen until a key was removed.
  if (count > 2) Key(1).SetCrosstabMode(crNone);
}

bool TDataEngine::UpdateFieldNames() {
  // Indexed by SummaryMode, so the order must follow that enumeration and a fifth mode needs an
  // entry here.
  static constexpr const char* kSummaryPrefixes[] = {"Sum_", "Avg_", "Min_", "Max_"};
  const std::vector<TGField*> finals = FinalGFields;
  for (TGField* g : finals)
    if (g->Origin != orSystem) g->NewName.clear();
  bool changed = false;
  const auto rename = [&](TGField* g, const std::string& name) {
    g->AssignNewName(name);
    changed = changed || g->NewName != g->Name;
  };
  // Data fields come first, as the names below build on theirs. With a break key, a summarized
  // column Sales of summary mode 0 is given "Sum_Sales"; a key field, or a report without keys,
  // keeps plain "Sales".
  for (TGField* g : finals)
    if (g->Origin == orData)
      rename(g, g->Summarized && KeyCount > 0 && g->KeyStatus == ksNone
                    ? kSummaryPrefixes[g->SummaryMode] + g->ColumnName
                    : g->ColumnName);
  const auto baseName = [](const TGField* g) {
    return g->BaseGField ? g->BaseGField->NewName : std::string();
  };
  // Reads the base's NewName, not its Name: a cumulative sum over "Sum_Sales" is given
  // "Sum_Sales_Total".
  for (TGField* g : finals) {
    if (g->Origin != orCalc) continue;
    switch (g->CalcMode) {
      case caCumulativeSum: rename(g, baseName(g) + "_Total"); break;
      case caShare: rename(g, baseName(g) + "%"); break;
      case caGrowth: rename(g, baseName(g) + "_Growth"); break;
      case caParallel:
      case caRank:
      case caCount: rename(g, g->Name); break;
      default: break;
    }
  }
  for (TGField* g : finals)
    if (g->Origin == orCalc && g->CalcMode == caFormula) rename(g, g->DefaultCalcFieldName());
  // Done while each field still has its old Name next to its NewName, before the loop below makes
  // them the same.
  if (changed)
    for (const auto& g : NonDataGFields)
      if (g->Formula) g->Formula->UpdateText();
  for (TGField* g : finals)
    if (g->Origin != orSystem) g->Name = g->NewName;
  return changed;
}

void TDataEngine::AddParallelGFields(TGField& field) {
  if (!JoinedDataEngine || !field.MappedGField)
    RaiseError(Msg::InternalError, "TDataEngine.AddParallelGFields");
  const TGField& mapped = *field.MappedGField;
  const std::string reference = Host.GlossaryText("_Reference");
  auto temp = std::make_unique<TTempMetaField>(*mapped.MetaField);
  const std::string description = mapped.Description();
  temp->SetDescription((description.empty() ? mapped.MetaField->Name() : description) + " " +
                       reference);
  temp->SetAnalyzable(false);
  temp->SetTotalizable(true);
  // The reference column goes right after its field, and the two formula columns follow it in
  // turn, so the four stay side by side.
  TGField* p = NewCalcGField(nullptr, std::move(temp), caParallel, mapped.Name,
                             field.GetFinalIndex() + 1, false);
  p->BaseGField = &field;
  p->Totalized = p->Summarized = true;
  p->SummaryMode = field.SummaryMode;

  const auto formulaField = [&](const std::string& system, int position, const std::string& text) {
    auto copy = TempCopy(system);
    copy->SetDescription(field.Description() + " " + copy->Description());
    copy->SetTotalizable(true);
    // AddFormulaGField copies the definition, so the local copy may be freed on return; later
    // changes have to go through TempMetaField().
    TGField* g = AddFormulaGField(copy.get(), position, copy->DataType());
    g->TempMetaField()->SetDescription(copy->Description());
    g->TempMetaField()->SetTotalizable(true);
    g->Totalized = true;
    g->Formula->SetText(text);
    return g;
  };
  TGField* d = formulaField("_Difference", p->GetFinalIndex() + 1, field.Name + "-" + p->Name);
  // With 120 in the field and 100 in the reference, the difference is 20 and this column 20
  // percent. A zero reference gives 0, which avoids dividing by it.
  formulaField(
      "_Diff%", d->GetFinalIndex() + 1,
      "If(" + p->Name + "=0,0,Round(100*(" + field.Name + "-" + p->Name + ")/" + p->Name + ",2))");
}

void TDataEngine::UpdateParallelGFields() {
  // The summarized GFields that a reference column may follow: not the
  // reference columns themselves (freed below when they go), and only those
  // mapped to a GField of the joined report.
  std::vector<TGField*> noted;
  for (TGField* g : FinalGFields)
    if (g->Summarized && g->MappedGField && !(g->Origin == orCalc && g->CalcMode == caParallel))
      noted.push_back(g);
  // A copy is walked, so the loop does not depend on what Unselect does to FinalGFields.
  const std::vector<TGField*> finals = FinalGFields;
  for (auto it = finals.rbegin(); it != finals.rend(); ++it) {
    TGField* g = *it;
    if (g->Origin != orCalc || g->CalcMode != caParallel) continue;
    // A reference column stays only while the reports are joined in parallel and its base is still
    // there and summarized.
    const bool keep = ReportJoinMode == rjParallel && g->BaseGField && g->BaseGField->Summarized;
    if (!keep) {
      g->Unselect(false);
      g->MarkForDeletion();
    }
    // Also right for a column being dropped: its base is then missing, not summarized and so not
    // noted, or the mode is not parallel and `noted` goes unused. What remains are the fields
    // without a reference column.
    EraseFrom(noted, g->BaseGField);
  }
  DeleteMarkedGFields();
  if (ReportJoinMode == rjParallel)
    for (TGField* g : noted) AddParallelGFields(*g);
}

void TDataEngine::ProposePossibleExplanatoryFields() {
  if (KeyCount == 0) return;
  std::vector<const TEngineMetaField*> gathered;
  // Each field is gathered once, and not at all when it already has an explanatory field.
  const auto gather = [&gathered](const TEngineMetaField* field) {
    if (field && !field->ExplanatoryField() &&
        std::find(gathered.begin(), gathered.end(), field) == gathered.end())
      gathered.push_back(field);
  };
  for (int k = 0; k < KeyCount; ++k)
    if (Keys[std::size_t(k)] && Keys[std::size_t(k)]->PrimaryGField)
      gather(Keys[std::size_t(k)]->PrimaryGField->MetaField);
  bool first = true;
  for (const auto& dataset : GDatasets) {
    if (!dataset->Selected) continue;
    // The join of the first selected dataset is passed over; the columns on both sides of the
    // later joins are gathered.
    if (!first && dataset->Join)
      for (const TEngineJoinItem& item : dataset->Join->Items()) {
        gather(item.Column1);
        gather(item.Column2);
      }
    first = false;
  }
  for (const TEngineMetaField* field : gathered) {
    // Takes the first text column of the same dataset that is not a key and not the field itself.
    // For a key on a customer number, that could be the customer's name. Without such a column
    // nothing is proposed.
    const auto chosen = std::find_if(PrimaryGFields.begin(), PrimaryGFields.end(), [&](TGField* g) {
      return g->GDataset && g->MetaField && g->MetaField != field &&
             g->GDataset->MetaDataset == field->Dataset() && g->KeyStatus == ksNone &&
             g->DataType() == dtString;
    });
    if (chosen != PrimaryGFields.end())
      Host.ProposeExplanatoryField(*field, *(*chosen)->MetaField, (*chosen)->Description());
  }
}

// --- Sorts ------------------------------------------------------------------

void TDataEngine::AssignPrimarySortGFields(const std::vector<TSortEntry>& entries) {
  ClearPrimarySort();
  // Settled before the loop, which fills SortGFields itself: tested inside, it would turn false
  // after the first entry and the others would be lost.
  const bool fillSort = SortGFields.empty();
  for (const TSortEntry& e : entries) {
    if (!e.Field) continue;
    // "D" or "d" means descending; any other text means ascending.
    const bool descending = nocase::Equal(e.Direction, "D");
    PrimarySortGFields.push_back(e.Field);
    e.Field->PrimarySortDescending = descending;
    if (fillSort) {
      SortGFields.push_back(e.Field);
      e.Field->SortDescending = descending;
    }
  }
}

void TDataEngine::ClearPrimarySort() {
  // The direction is stored on the field, so it has to be reset before the list forgets which
  // fields were sorted.
  for (TGField* g : PrimarySortGFields)
    if (g) g->PrimarySortDescending = false;
  PrimarySortGFields.clear();
}

void TDataEngine::ClearSort() {
  for (TGField* g : SortGFields)
    if (g) g->SortDescending = false;
  SortGFields.clear();
}

void TDataEngine::SetSortGFields(int index, TGField* field) {
  // An index equal to the count is allowed: it appends a field, and with a null field it does
  // nothing.
  if (index < 0 || index > SortCount())
    RaiseError(Msg::InternalError, "TDataEngine.SetSortGFields");
  if (field) {
    if (index == SortCount()) SortGFields.push_back(field);
    else SortGFields[std::size_t(index)] = field;
  } else if (index < SortCount()) {
    SortGFields[std::size_t(index)]->SortDescending = false;
    SortGFields.erase(SortGFields.begin() + index);
    // Truncation goes by the last sort field, as the footer test below does, so removing a sort
    // field switches it off.
    TruncateMode = trNone;
  }
}

TGField* TDataEngine::GetSortGFields(int index) const {
  return index >= 0 && index < SortCount() ? SortGFields[std::size_t(index)] : nullptr;
}

TGField* TDataEngine::GetPrimarySortGFields(int index) const {
  return index >= 0 && index < int(PrimarySortGFields.size())
             ? PrimarySortGFields[std::size_t(index)]
             : nullptr;
}

bool TDataEngine::IsPrimarySorted() const {
  // Compares fields, order and directions: A then B is not the same as B then A. Two empty sorts
  // count as equal.
  if (SortGFields.size() != PrimarySortGFields.size()) return false;
  for (std::size_t i = 0; i < SortGFields.size(); ++i) {
    const TGField* g = SortGFields[i];
    if (g != PrimarySortGFields[i] || g->SortDescending != g->PrimarySortDescending) return false;
  }
  return true;
}

bool TDataEngine::GetTruncateFooterRequested() const {
  const TGField* last = LastSortGField();
  // The footer needs a numeric last sort column that is totalized; the user's wish in
  // TruncateFooter is not enough by itself.
  return TruncateMode != trNone && last &&
         (last->DataType() == dtInteger || last->DataType() == dtFloat) && last->Totalized &&
         TruncateFooter;
}

// --- Counts and finders -----------------------------------------------------

int TDataEngine::SelectedGDatasetCount() const {
  return int(
      std::count_if(GDatasets.begin(), GDatasets.end(), [](const auto& d) { return d->Selected; }));
}

int TDataEngine::FilteredGFieldCount() const {
  int count = 0;
  // Counts the fields of all datasets, selected or not, each comparison adding 0 or 1.
  for (const auto& d : GDatasets)
    for (const auto& g : d->GFields) count += g->FilterOperator != sqNone;
  return count;
}

int TDataEngine::SummarizableGFieldCount() const {
  return int(std::count_if(FinalGFields.begin(), FinalGFields.end(),
                           [](const TGField* g) { return g->Summarizable(); }));
}

int TDataEngine::SummarizedGFieldCount() const {
  return int(std::count_if(FinalGFields.begin(), FinalGFields.end(),
                           [](const TGField* g) { return g->Summarized; }));
}

int TDataEngine::TotalizedGFieldCount() const {
  return int(std::count_if(FinalGFields.begin(), FinalGFields.end(),
                           [](const TGField* g) { return g->Totalized; }));
}

bool TDataEngine::SummaryModeRequested(TSummaryMode mode) const {
  return std::any_of(FinalGFields.begin(), FinalGFields.end(),
                     [&](const TGField* g) { return g->Summarized && g->SummaryMode == mode; });
}

bool TDataEngine::HasFrameworkKey() const {
  for (int k = 0; k < KeyCount; ++k)
    if (!Key(k).FrameworkName.empty()) return true;
  return false;
}

TCrosstabMode TDataEngine::CrosstabMode() const {
  // The last break key decides: with three keys, Key(2) is read. A single key cannot make a
  // cross-tab.
  return KeyCount >= 2 ? Key(KeyCount - 1).CrosstabMode : crNone;
}

TGDataset* TDataEngine::FindGDataset(const std::string& name) const {
  for (const auto& d : GDatasets)
    if (nocase::Equal(d->MetaDataset->Name(), name)) return d.get();
  return nullptr;
}

TGDataset* TDataEngine::FindGDatasetByMetaDataset(const TEngineMetaDataset* metaDataset,
                                                  bool selectedOnly) const {
  for (const auto& d : GDatasets)
    if (d->MetaDataset == metaDataset && (!selectedOnly || d->Selected)) return d.get();
  return nullptr;
}

TGField* TDataEngine::FindGField(const std::string& name) const {
  // Searches the final columns only, so a dataset field that is not selected is not found by name.
  for (TGField* g : FinalGFields)
    if (nocase::Equal(g->Name, name)) return g;
  return nullptr;
}

TGField* TDataEngine::GFieldByName(const std::string& name) const {
  TGField* g = FindGField(name);
  if (!g) RaiseError(Msg::ColumnNotFound, name);
  return g;
}

TGField* TDataEngine::FindGFieldFromDbmsName(const std::string& datasetName,
                                             const std::string& columnName) const {
  if (!datasetName.empty()) {
    const TGDataset* dataset = FindGDataset(datasetName);
    // A named dataset is searched even when it is not selected. If the column is missing, one
    // hidden in the dictionary raises its own error, and otherwise the result is null.
    if (TGField* g = dataset ? dataset->FindGField(columnName) : nullptr) return g;
    if (Database && Database->FindTable(datasetName) &&
        Database->IsHiddenColumn(datasetName, columnName))
      RaiseError(Msg::ColumnHiddenInDictionary, datasetName + "." + columnName);
    return nullptr;
  }
  // Without a dataset name the selected datasets are tried in order, and the first that has the
  // column wins.
  for (const auto& d : GDatasets)
    if (d->Selected)
      if (TGField* g = d->FindGField(columnName)) return g;
  return nullptr;
}

const TEngineMetaDataset* TDataEngine::MainMetaDataset() const {
  // The main dataset is the first in the list, whether selected or not.
  return GDatasets.empty() ? nullptr : GDatasets.front()->MetaDataset;
}

std::string TDataEngine::GetDesignConnectorName() const {
  return Database ? Database->ConnectorName() : std::string();
}
std::string TDataEngine::GetDesignDatabaseName() const {
  return Database ? Database->Name() : std::string();
}

}  // namespace qy
