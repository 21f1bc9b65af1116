/*
 * Turns clicks and typed values on a report's column grid into changes of the engine, and works
 * out what the page should show next. The cell functions return a TProcessChange telling the
 * caller what to recompute, while the column functions detach a column from keys and sorts before
 * it goes. The state lives in the engine and its fields, above all FinalGFields, where key columns
 * come first and KeyCount marks where the others begin. ValidateProcess refuses unfinished
 * reports, fills in default sorts and summaries and refreshes the field names. BuildSchematic only
 * reads the engine, laying out header boxes that BoxRect and BoxText turn into pixels and fitted
 * text.
 */
#include "datatools/process_page_rules.h"

#include <algorithm>

#include "dataengine/engine/frameworks/framework.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "platform/nocase.h"

namespace qy {

namespace {

// Caps the slot in both KeyCellClick and SortCellClick: with 3 entries the new one goes to slot 3,
// with 98 or more it goes to slot 98.
constexpr int kLastKeySlot = 98;
// Pixel width of one schematic column. BuildSchematic, BoxRect and BoxText share it, so a change
// moves the boxes, the total width and the text fitting together.
constexpr int kCellWidth = 75;
constexpr int kCellHeight = 20;

// Clears the bit of `t` alone, so that SetFactorText and SetRounding can each reset their own
// transformation without losing the other's.
void ClearBits(TGField& field, TFieldTransformation t) {
  field.Transformations &= TFieldTransformations(~TransformationBit(t));
}

// The first calculated column that depends on `field`: formulas using it,
// and shares, growths, comparison columns and cumulative sums based on it.
const TGField* FirstCalcDependent(const TGField& field) {
  // The column itself is skipped. When several columns depend on it, the one met first in
  // NonDataGFields is returned, and so is the one named in the message.
  for (const auto& g : field.DataEngine.NonDataGFields) {
    if (g->Origin != orCalc || g.get() == &field) continue;
    // Formula is tested before RefersTo because a formula column can exist without one;
    // ValidateProcess looks for the same case.
    if (g->CalcMode == caFormula && g->Formula && g->Formula->RefersTo(field)) return g.get();
    const bool based = g->CalcMode == caShare || g->CalcMode == caGrowth ||
                       g->CalcMode == caParallel || g->CalcMode == caCumulativeSum;
    if (based && g->BaseGField == &field) return g.get();
  }
  return nullptr;
}

// The data column's own refusals when it is given up, its key and sort
// roles left aside (they go with it).
void CheckDataDependents(TGField& field) {
  // Dependents is a stored list, so it is refreshed before it is read.
  field.UpdateDependentGFields();
  if (field.Dependents.empty()) return;
  const TGField& first = *field.Dependents.front();
  // The cases have no break: the switch relies on RaiseError not returning.
  switch (first.CalcMode) {
    case caFormula: RaiseError(Msg::UnselectFormulaField, first.Description());
    case caShare: RaiseError(Msg::UnselectShareField, first.Description());
    case caGrowth: RaiseError(Msg::UnselectGrowthField, first.Description());
    default: break;
  }
}

void CheckCalcDependents(const TGField& field) {
  const TGField* first = FirstCalcDependent(field);
  if (!first) return;
  switch (first->CalcMode) {
    case caFormula: RaiseError(Msg::DeleteFormulaField, first->Description());
    case caShare: RaiseError(Msg::DeleteShareField, first->Description());
    case caGrowth: RaiseError(Msg::DeleteGrowthField, first->Description());
    case caParallel: RaiseError(Msg::DeleteComparisonBase, first->Description());
    // Only a cumulative sum gets here, the one mode FirstCalcDependent can return that has no case
    // above.
    default: RaiseError(Msg::DeleteCumulativeBase, first->Description());
  }
}

}  // namespace

// The sixth boundary is not tested, so anything to the right stays in the last cell: x = 200 gives
// 2, x = 600 gives 4. An x below the first boundary gives 0.
int ProcessCellAt(int x) {
  int cell = 0;
  for (int i = 0; i < 5; ++i)
    if (kProcessBounds[std::size_t(i)] <= x) cell = i;
  return cell;
}

// A column that cannot be analyzed returns the empty change, which is how the caller knows nothing
// was done. The joined report is tested before either branch, so it blocks removing a key as well
// as adding one.
TProcessChange KeyCellClick(TDataEngine& engine, TGField& field) {
  if (!field.GetAnalyzable()) return {};
  if (!engine.JoinedReportName.empty()) RaiseError(Msg::KeysImposedByJoinedReport);
  TProcessChange change{true, true, true};
  if (field.KeyStatus != ksNone) {
    if (TKeyInfo* key = field.KeyInfo()) key->SetPrimaryGField(nullptr);
    engine.CheckGFieldOrder();
    return change;
  }
  // The slot and the move target both use KeyCount as it was before the new key is set. With 2
  // keys, a column at 5 moves to 2, just behind the existing keys, and becomes key 2.
  const int slot = std::min<int>(engine.KeyCount, kLastKeySlot);
  const int from = field.GetFinalIndex();
  if (from >= 0) MoveFinalColumn(engine, from, engine.KeyCount);
  TKeyInfo& key = engine.Key(slot);
  key.SetPrimaryGField(&field);
  if (field.DataType() == dtDateTime) {
    key.SetPeriodicity(prMonth);
    change.openEditor = true;
  }
  return change;
}

// The sort list is itself the state of the cycle: an unsorted column is appended, an ascending one
// only gets its flag set, and a descending one is taken out by setting its slot to null.
TProcessChange SortCellClick(TDataEngine& engine, TGField& field) {
  if (!field.Sortable()) return {};
  if (engine.BuiltOnFramework()) RaiseError(Msg::SortImposedByFramework);
  const int index = field.SortIndex();
  if (index < 0) engine.SetSortGFields(std::min(engine.SortCount(), kLastKeySlot), &field);
  else if (field.SortDescending) engine.SetSortGFields(index, nullptr);
  else field.SortDescending = true;
  return {true, true, true};
}

// Breaks and chart stay false, since a total changes neither decision in the wizard.
TProcessChange TotalCellClick(TGField& field) {
  if (!field.GetTotalizable()) return {};
  field.Totalized = !field.Totalized;
  return {true, false, false};
}

// Key rows never move and nothing moves above them. With k = 2 and n = 6, row 4 goes to 2, 3, 5
// and 5 for first, up, down and last; row 2 cannot go up and row 5 cannot go down.
int MoveTarget(TMoveButton button, int s, int k, int n) {
  switch (button) {
    case mbFirst: return s > k ? k : -1;
    case mbUp: return s > k ? s - 1 : -1;
    case mbDown: return s >= k && s < n - 1 ? s + 1 : -1;
    case mbLast: return s >= k && s < n - 1 ? n - 1 : -1;
  }
  return -1;
}

// `to` is the index in the finished list, because the insertion follows the removal: in A B C D E,
// 4 to 1 gives A E B C D and 1 to 3 gives A C D B E. An index out of range, such as the -1 of
// MoveTarget, changes nothing.
void MoveFinalColumn(TDataEngine& engine, int from, int to) {
  auto& finals = engine.FinalGFields;
  if (from < 0 || to < 0 || from >= int(finals.size()) || to >= int(finals.size())) return;
  TGField* moved = finals[std::size_t(from)];
  finals.erase(finals.begin() + from);
  finals.insert(finals.begin() + to, moved);
}

TGField* AddCalculatedColumn(TDataEngine& engine) {
  return engine.AddFormulaGField(nullptr, kAppend, dtUnknown);
}

void CheckCalculatedDeletion(const TGField& field) {
  if (field.IsSortField()) RaiseError(Msg::DeleteSortField, field.Description());
  CheckCalcDependents(field);
}

void DeleteCalculatedColumn(TGField& field) {
  CheckCalculatedDeletion(field);
  // The engine is fetched while the field still exists, so the last call does not go through a
  // deleted column.
  TDataEngine& engine = field.DataEngine;
  field.MarkForDeletion();
  engine.DeleteMarkedGFields();
}

void DeleteColumn(TDataEngine& engine, TGField& field) {
  if (field.Origin == orSystem)
    RaiseError(Msg::InternalError, "TDlgWizardProcessForm.btDeleteFieldClick");
  // Every refusal comes before the report changes.
  if (field.Origin == orData) CheckDataDependents(field);
  else CheckCalcDependents(field);
  // Key and sort entries are released before the column, so that neither list is left pointing at
  // a column that is gone.
  if (field.KeyStatus != ksNone)
    if (TKeyInfo* key = field.KeyInfo()) key->SetPrimaryGField(nullptr);
  if (field.IsSortField()) engine.SetSortGFields(field.SortIndex(), nullptr);
  if (field.Origin == orData) {
    field.Unselect(true);
  } else {
    field.MarkForDeletion();
    engine.DeleteMarkedGFields();
  }
}

// Formulas are the only calculated columns accepted, so a share or growth is not offered as the
// base of another. The list keeps the order of FinalGFields, which makes the first totalizable
// column the default in ChangeCalcMode.
std::vector<TGField*> BaseCandidates(const TDataEngine& engine) {
  std::vector<TGField*> list;
  for (TGField* g : engine.FinalGFields)
    if (g->GetTotalizable() &&
        (g->Origin == orData || (g->Origin == orCalc && g->CalcMode == caFormula)))
      list.push_back(g);
  return list;
}

TGField* ChangeCalcMode(TDataEngine& engine, TGField& field, TDataCalcMode mode) {
  // The position has to be read now: after the deletion there is no field left to ask, and the new
  // column must take the same place.
  const int position = field.GetFinalIndex();
  DeleteCalculatedColumn(field);
  // Called only for the kinds that need a base, and only after the deletion, so a formula column
  // being converted cannot be chosen as its own base.
  auto base = [&]() {
    const std::vector<TGField*> list = BaseCandidates(engine);
    if (list.empty()) RaiseError(Msg::InternalError, "TDlgWizardProcessForm.ChangeCalcMode");
    return list.front();
  };
  switch (mode) {
    case caCumulativeSum: return engine.AddCumulativeSumGField(base(), position);
    case caShare: return engine.AddShareGField(base(), position);
    case caGrowth: return engine.AddGrowthGField(base(), position);
    case caRank: return engine.AddRankGField(position);
    case caCount: return engine.AddCountGField(position);
    default: return engine.AddFormulaGField(nullptr, position, dtUnknown);
  }
}

// The order of the tests matters: calculated and system columns are settled by origin before the
// key test, so a system column with a key role never gets the standard key page. It gets the date
// page only as a memory column while the first key has a periodicity.
TEditorPage EditorPageFor(const TDataEngine& engine, const TGField* field) {
  if (!field) return epNone;
  if (field->Origin == orCalc) return field->CalcMode == caParallel ? epNone : epCalc;
  if (field->Origin == orSystem)
    return field->KeyStatus == ksMemory && engine.KeyCount > 0 &&
                   engine.Key(0).Periodicity != prNone
               ? epDateKey
               : epNone;
  if (field->KeyStatus != ksNone) {
    const TKeyInfo* key = field->KeyInfo();
    const bool date = key && key->PrimaryGField && key->PrimaryGField->DataType() == dtDateTime;
    return date ? epDateKey : epStdKey;
  }
  return field->GetTotalizable() ? epData : epNone;
}

// The position in this list is the `item` SetRounding receives, so reordering the entries changes
// what a choice means.
const std::vector<TRoundingItem>& RoundingItems() {
  static const std::vector<TRoundingItem> items = {
      {Msg::NoneItem, 0, false}, {Msg::ThreeDecimals, 3},  {Msg::TwoDecimals, 2},
      {Msg::OneDecimal, 1},      {Msg::RoundUnit, 0},      {Msg::RoundTens, -1},
      {Msg::RoundHundreds, -2},  {Msg::RoundThousands, -3}};
  return items;
}

// A comma is accepted as the decimal mark: "1,5" gives 1.5 and sets the bit, while "1" stores 1
// and leaves the bit off. Text that is not a number stores 0, which CommitColumnEditor later uses
// to refuse it.
void SetFactorText(TGField& field, const std::string& text) {
  ClearBits(field, tfMultiply);
  std::string dotted = text;
  std::replace(dotted.begin(), dotted.end(), ',', '.');
  const std::optional<long double> factor = TryNewStrToFloat(dotted, InternalFormat());
  field.MultiplyFactor = factor ? *factor : 0;
  if (factor && *factor != 1) field.Transformations |= TransformationBit(tfMultiply);
}

// The bit is cleared first, so item 0 or an item outside the list simply means no rounding. Item 5
// stores -1 and rounds to tens.
void SetRounding(TGField& field, int item) {
  ClearBits(field, tfRound);
  const auto& items = RoundingItems();
  if (item <= 0 || item >= int(items.size())) return;
  field.RoundDigits = std::int8_t(items[std::size_t(item)].precision);
  field.Transformations |= TransformationBit(tfRound);
}

// The range is tested before the cast to eight bits; otherwise 300 would be stored as 44. Empty
// text counts as 0.
bool SetPrefixText(TKeyInfo& key, const std::string& text) {
  const std::optional<std::int32_t> length =
      text.empty() ? std::optional<std::int32_t>(0) : TryQyStrToInt(text);
  if (!length || *length < 0 || *length > 255) return false;
  key.SetPrefixLength(std::uint8_t(*length));
  return true;
}

void CommitColumnEditor(TGField* field, const std::string& factorText) {
  if (!field) return;
  // An empty factor text passes even when the factor is 0; only something actually typed can be
  // refused.
  if (!factorText.empty() && field->MultiplyFactor == 0)
    RaiseError(Msg::WrongMultiplyFactor, factorText);
  const bool based = field->CalcMode == caCumulativeSum || field->CalcMode == caGrowth;
  if (field->Origin == orCalc && based && field->BaseGField) field->BaseGField->Totalized = true;
}

// The two move flags repeat the conditions of MoveTarget, so an enabled button always finds a
// target row. Both places must change together.
TProcessToolbar ProcessToolbar(const TDataEngine& engine, int selected, int rows,
                               const TGField* current) {
  TProcessToolbar t;
  const int k = engine.KeyCount;
  t.moveUp = k < selected;
  t.moveDown = selected >= k && selected < rows - 1;
  t.deleteField = current && current->Origin != orSystem;
  t.framework = k == 1 && engine.Key(0).Periodicity == prNone && engine.JoinedReportName.empty();
  t.frameworkImage = engine.BuiltOnFramework() ? 58 : 57;
  t.truncate = engine.SortCount() == 1;
  t.truncateImage = engine.TruncateMode != trNone ? 60 : 59;
  t.reportJoin = !engine.Framework() && engine.CrosstabMode() == crNone;
  t.reportJoinImage = engine.JoinedReportName.empty() ? 61 : 62;
  t.crosstab = k == 2;
  t.crosstabImage = engine.CrosstabMode() != crNone ? 64 : 63;
  return t;
}

// Does nothing once any column is totalized, so a user's own choice of totals is not overwritten.
// In a percent cross-tab only float columns are marked.
void InitTotals(TDataEngine& engine, bool fieldsChosen) {
  if (!fieldsChosen || engine.TotalizedGFieldCount() != 0) return;
  for (TGField* g : engine.FinalGFields)
    if (g->GetTotalizable() && g->KeyStatus == ksNone &&
        (g->DataType() == dtFloat || engine.CrosstabMode() != crPercent))
      g->Totalized = true;
}

// Looks only at the datasets the keys come from, for selected data columns that are neither key
// nor summarized. ValidateKeys must therefore set the summaries first, or columns about to be
// summarized would be proposed too.
std::vector<TGField*> ProposedUnselections(TDataEngine& engine) {
  std::vector<TGField*> proposed;
  for (int k = 0; k < engine.KeyCount; ++k) {
    const TGField* primary = engine.Key(k).PrimaryGField;
    if (!primary || !primary->GDataset) continue;
    for (const auto& g : primary->GDataset->GFields) {
      if (!g->Selected || g->Origin != orData || g->KeyStatus != ksNone || g->Summarized) continue;
      // Two keys may come from the same dataset, which would otherwise list its columns twice.
      if (std::find(proposed.begin(), proposed.end(), g.get()) != proposed.end()) continue;
      try {
        g->CheckBeforeUnselection();
      } catch (const ECorvalenError&) {
        continue;  // a column that cannot be given up is not proposed
      }
      proposed.push_back(g.get());
    }
  }
  return proposed;
}

// Up to 15 entries get a line each, so 3 entries make 7 lines in all. From 16 on they share one
// comma-separated line cut at 255 characters, and the message stays at 5 lines.
std::vector<std::string> UnselectQuestion(const std::vector<std::string>& entries) {
  std::vector<std::string> lines = {LangStr(Msg::NotPertinentColumns), ""};
  if (entries.size() > 15) {
    std::string all;
    for (std::size_t i = 0; i < entries.size(); ++i) all += (i ? ", " : "") + entries[i];
    lines.push_back(all.substr(0, 255));
  } else {
    for (const std::string& e : entries) lines.push_back("    " + e);
  }
  lines.push_back("");
  lines.push_back(LangStr(Msg::UnselectThem));
  return lines;
}

// A sort list of level + 1 entries is taken as already aligned and left alone. With level 1 and 3
// entries, the list is cut to 1, slot 0 is overwritten and the row title goes to slot 1; the count
// is then 2, so a second call changes nothing.
bool AlignSortWithFramework(TDataEngine& engine, int level) {
  if (!engine.BuiltOnFramework() || engine.KeyCount == 0) return false;
  if (engine.SortCount() == level + 1) return false;
  while (engine.SortCount() > level) engine.SetSortGFields(engine.SortCount() - 1, nullptr);
  const TKeyInfo& key = engine.Key(0);
  if (level == 1) engine.SetSortGFields(0, key.GetSystemGFields(1));
  if (level == 2) {
    engine.SetSortGFields(0, key.GetSystemGFields(0));
    engine.SetSortGFields(1, key.GetSystemGFields(1));
  }
  if (TGField* rowTitle = key.GetSystemGFields(4))
    engine.SetSortGFields(engine.SortCount(), rowTitle);
  return true;
}

namespace {

// Loads the framework on first need; 0 also stands for a framework that is still absent after
// loading.
int FrameworkLevel(TDataEngine& engine) {
  if (!engine.Framework()) engine.LoadFramework();
  return engine.Framework() ? engine.Framework()->MaxItemLevel() : 0;
}

void ValidateKeys(TDataEngine& engine, const TProcessFlags& flags, TProcessAsker& asker) {
  if (engine.SortCount() == 0 && !engine.BuiltOnFramework() && engine.CrosstabMode() == crNone)
    for (int k = 0; k < engine.KeyCount; ++k) engine.SetSortGFields(k, engine.Key(k).MemGField());
  if (engine.SummarizedGFieldCount() == 0) {
    if (engine.SummarizableGFieldCount() == 0) RaiseError(Msg::KeysWithoutSummary);
    // Walks a copy, so the loop does not depend on FinalGFields staying unchanged while
    // SetSummarized runs.
    for (TGField* g : std::vector<TGField*>(engine.FinalGFields))
      if (g->Summarizable()) {
        g->SetSummarized(true);
        g->Totalized = true;
      }
  }
  if (flags.newReport && !flags.fieldsChosen) {
    const std::vector<TGField*> proposed = ProposedUnselections(engine);
    std::vector<std::string> entries;
    // The dataset's name is put in front only when several datasets are selected and a description
    // alone could be ambiguous.
    for (const TGField* g : proposed)
      entries.push_back(engine.SelectedGDatasetCount() == 1
                            ? g->Description()
                            : "[" + g->GDataset->MetaDataset->Description() + "] " +
                                  g->Description());
    if (!entries.empty() && asker.ConfirmUnselect(UnselectQuestion(entries))) {
      // The sweep runs once after the loop, so the pointers in `proposed` stay usable until the
      // last column is unselected.
      for (TGField* g : proposed) g->Unselect(false);
      engine.DeleteMarkedGFields();
    }
  }
  if (engine.CrosstabMode() != crNone) {
    if (engine.BuiltOnFramework() && FrameworkLevel(engine) != 0)
      RaiseError(Msg::CrosstabOnLeveledFramework);
    asker.ClearChart();
  }
  if (engine.CrosstabMode() == crPercent)
    for (TGField* g : engine.FinalGFields)
      if (g->Collective() && g->DataType() != dtFloat) {
        asker.WarnCrosstabType(g->Name);
        g->SetSummarized(false);
      }
  if (engine.BuiltOnFramework()) AlignSortWithFramework(engine, FrameworkLevel(engine));
}

}  // namespace

void ValidateProcess(TDataEngine& engine, const TProcessFlags& flags, TProcessAsker& asker) {
  // Comes before anything is completed, so a missing formula is reported with the engine still
  // untouched.
  for (const TGField* g : engine.FinalGFields)
    if (g->Origin == orCalc && g->CalcMode == caFormula &&
        (!g->Formula || g->Formula->Text().empty()))
      RaiseError(Msg::FormulaMissing, g->Description());
  if (engine.KeyCount > 0) {
    ValidateKeys(engine, flags, asker);
  } else {
    for (const TGField* g : engine.FinalGFields)
      if (g->Origin == orCalc && g->CalcMode == caCount)
        RaiseError(Msg::CountWithoutKey, g->Description());
    // The user is asked only for a large table without a filter. Cancel raises error 0 with no
    // text, which leaves the page unvalidated and skips UpdateFieldNames.
    if (asker.MainTableLarge() && !engine.IsFiltered() && !asker.ConfirmLargeExtract())
      RaiseError(0, "");
  }
  engine.UpdateFieldNames();
}

int CheckedFramework(const std::vector<std::string>& names, const std::string& current) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (!current.empty() && nocase::Equal(names[i], current)) return int(i);
  return -1;
}

void ProcessTrainingLines(const TDataEngine& engine, std::vector<std::string>& lines) {
  const TCrosstabMode mode = engine.CrosstabMode();
  // The text number is computed from the mode, so the cross-tab messages must stay consecutive and
  // in the order of the enum.
  if (mode != crNone)
    lines.push_back(LangStr(std::uint16_t(Msg::CrosstabStandard + mode - crStandard)) + "=1");
  if (engine.BuiltOnFramework())
    lines.push_back(LangStr(Msg::FrameworkWord) + "=" + engine.Key(0).FrameworkName);
  if (!engine.JoinedReportName.empty()) {
    lines.push_back(LangStr(Msg::JoinedReportWord) + "=" + engine.JoinedReportName);
    lines.push_back(LangStr(Msg::JoinModeWord) + "=" + std::to_string(int(engine.ReportJoinMode)));
  }
  for (int n = 0; n < engine.FinalGFieldCount(); ++n) {
    const TGField& g = *engine.GetFinalGFields(n);
    const std::string d = g.Description();
    auto line = [&](int text, const std::string& value) {
      lines.push_back(d + " (" + LangStr(std::uint16_t(text)) + ")=" + value);
    };
    line(Msg::PositionWord, std::to_string(n));
    if (const TKeyInfo* key = g.KeyInfo()) line(Msg::KeyWord, std::to_string(key->Index));
    if (g.IsSortField()) line(Msg::SortWord, std::to_string(g.SortIndex()));
    if (g.Totalized) line(Msg::TotalWord, "1");
    line(Msg::CalcModeWord, g.MakeCalcDef());
    if (g.Origin == orCalc && g.CalcMode == caFormula)
      line(Msg::FormulaWord, g.Formula ? g.Formula->Text() : "");
  }
}

// ----- Schematic -----

namespace {

// plain[1] gets no box because its values become the column headings. Three plain columns give
// boxes at columns 0 and 1, each two rows high.
void CrosstabHead(const std::vector<const TGField*>& plain, std::vector<TSchematicBox>& boxes) {
  if (plain.empty()) return;
  boxes.push_back({0, 0, 0, 1, plain[0]->Description()});
  for (std::size_t i = 2; i < plain.size(); ++i)
    boxes.push_back({int(i) - 1, int(i) - 1, 0, 1, plain[i]->Description()});
}

}  // namespace

TSchematic BuildSchematic(const TDataEngine& engine) {
  TSchematic s;
  std::vector<const TGField*> plain, summed;
  for (const TGField* g : engine.FinalGFields) (g->Summarized ? summed : plain).push_back(g);
  const int n = engine.FinalGFieldCount();
  const int m = int(summed.size());
  const int r = int(plain.size()) - 1;  // R = D - 1
  const TCrosstabMode mode = engine.CrosstabMode();
  const std::string key = plain.size() > 1 ? plain[1]->Description() : "";
  const std::string total = LangStr(Msg::TotalCaption);
  auto& b = s.boxes;
  if (mode == crNone && engine.ReportJoinMode != rjParallel) {
    for (int i = 0; i < n; ++i) b.push_back({i, i, 0, 0, engine.GetFinalGFields(i)->Description()});
    s.columns = n;
  } else if (mode == crNone) {
    // `p` is the position of the first mapped summary. Columns before it keep a two-row header,
    // and each mapped one takes four columns from there: with p = 2 and two mapped, they cover 2
    // to 5 and 6 to 9. With none mapped no box is made and the column count stays n.
    int p = 0;
    std::vector<const TGField*> mapped;
    for (int i = 0; i < n; ++i) {
      const TGField* g = engine.GetFinalGFields(i);
      if (!g->Summarized || !g->MappedGField) continue;
      if (mapped.empty()) p = i;
      mapped.push_back(g);
    }
    for (int i = 0; i < p; ++i) b.push_back({i, i, 0, 1, engine.GetFinalGFields(i)->Description()});
    const char* terms[] = {"_Current", "_Reference", "_Difference", "_Diff%"};
    for (int j = 0; j < int(mapped.size()); ++j) {
      const int c = p + 4 * j;
      b.push_back({c, c + 3, 0, 0, mapped[std::size_t(j)]->Description()});
      for (int t = 0; t < 4; ++t) {
        const TEngineMetaField* f = engine.Host.SystemMetafield(terms[t]);
        b.push_back({c + t, c + t, 1, 1, f ? f->Description() : terms[t]});
      }
    }
    s.columns = std::max(n, p + 4 * int(mapped.size()));
  } else {
    CrosstabHead(plain, b);
    // Interleaved repeats the summaries under each key value; the other layout repeats the key
    // values under each summary. With r = 2 and m = 2 both take 10 columns, but the second group
    // starts at column 4 in the first and at 6 in the second.
    if (mode == crInterleaved) {
      const std::string heads[] = {key, key, "...", total};
      for (int j = 0; j < 4; ++j) {
        b.push_back({r + m * j, r + m * (j + 1) - 1, 0, 0, heads[j], j < 2 ? j + 1 : 0});
        for (int i = 0; i < m; ++i)
          b.push_back({r + m * j + i, r + m * j + i, 1, 1, summed[std::size_t(i)]->Description()});
      }
    } else {
      for (int i = 0; i < m; ++i) {
        const int c = r + 4 * i;
        b.push_back({c, c + 3, 0, 0, summed[std::size_t(i)]->Description()});
        b.push_back({c, c, 1, 1, key, 1});
        b.push_back({c + 1, c + 1, 1, 1, key, 2});
        b.push_back({c + 2, c + 2, 1, 1, "..."});
        b.push_back({c + 3, c + 3, 1, 1, total});
      }
    }
    s.columns = r + 4 * m;
  }
  for (const TSchematicBox& box : b) s.lastRow = std::max(s.lastRow, box.r2);
  s.width = s.columns * kCellWidth + 20;
  return s;
}

// Right and bottom reach one pixel into the next cell so that neighbours share a border: column 0
// spans 10 to 86 and column 1 starts at 85.
std::array<int, 4> BoxRect(const TSchematicBox& box) {
  return {box.c1 * kCellWidth + 10, box.r1 * kCellHeight + 8, box.c2 * kCellWidth + 86,
          box.r2 * kCellHeight + 29};
}

std::string BoxText(const TSchematicBox& box,
                    const std::function<int(const std::string&)>& measure) {
  if (box.number == 0) return box.text;
  // The fit is measured with " #2" whichever number is drawn, so that boxes 1 and 2 are shortened
  // alike. A one-column box leaves 67 pixels; if nothing fits, the number stands alone.
  const int w = (box.c2 - box.c1 + 1) * kCellWidth - 8;
  std::string text = box.text;
  while (!text.empty() && measure(text + " #2") > w) text.pop_back();
  return text + " #" + std::to_string(box.number);
}

}  // namespace qy
