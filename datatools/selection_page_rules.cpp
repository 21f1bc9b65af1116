/*
 * Holds the rules of the page where a report's columns are selected and filtered: where the table
 * windows go, what selecting or unselecting does to the engine, and how a filter is stored and
 * described. Selection changes go straight to the fields and the engine, and each way of
 * unselecting ends in AdjustCrosstab, which needs the new field count. FilterDescription supplies
 * the filter text for both the log and the training lines.
 */
#include "datatools/selection_page_rules.h"

#include <algorithm>

#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"

namespace qy {

TTableArrangement ArrangeTables(int count, int clientHeight, int clientWidth) {
  TTableArrangement a;
  if (count <= 0) return a;
  constexpr int kWidth = 300, kGap = 10;
  // Tables go side by side only when all fit: three need 10 + 3 * 310 = 940. An unknown width of 0
  // falls through to the cascade.
  if (clientWidth > 0 && kGap + count * (kWidth + kGap) <= clientWidth) {
    a.height = std::max(180, clientHeight - kGap - 17);
    for (int i = 0; i < count; ++i) a.places.push_back({kGap + (kWidth + kGap) * i, kGap});
    a.verticalRange = kGap + a.height;
    a.horizontalRange = a.places.back().left + kWidth + 17;
    return a;
  }
  // In the cascade each table sits 70 further right and 42 higher than the one before, the last at
  // top 10. Three tables in a height of 400 give tops 94, 52 and 10 and a height of 400 - 94 - 17
  // = 289. The first table is the lowest, so it sets the vertical range, here 383.
  const int firstTop = 42 * (count - 1) + 10;
  a.height = std::max(180, clientHeight - firstTop - 17);
  for (int i = 0; i < count; ++i) a.places.push_back({10 + 70 * i, firstTop - 42 * i});
  a.verticalRange = firstTop + a.height;
  a.horizontalRange = a.places.back().left + 317;
  return a;
}

std::string FilterValueText(const std::string& value, bool param, bool isString) {
  if (param) return ":" + value;
  return isString ? "\"" + value + "\"" : value;
}

// Values missing from the field read as empty text, so an unfinished filter can still be
// described. A list on a string column ends like ("a", "b"), while a parameter appears as its name
// after a colon, without quotes.
std::string FilterDescription(const TGField& field) {
  const TSQLOperator op = field.FilterOperator;
  if (op == sqNone) return {};
  const bool isString = field.DataType() == dtString;
  auto value = [&](std::size_t i) {
    const std::string text = i < field.FilterValues.size() ? field.FilterValues[i].Text : "";
    return FilterValueText(text, !field.FilterFixed, isString);
  };
  std::string text = LangStr(std::uint16_t(OperatorTextNumber(op)));
  switch (op) {
    case sqIsNull:
    case sqIsNotNull: break;
    case sqBetween:
    case sqNotBetween:
      text += " " + value(0) + " " + LangStr(Msg::WizardAndWord) + " " + value(1);
      break;
    case sqIn:
    case sqNotIn: {
      std::string list;
      for (std::size_t i = 0; i < field.FilterValues.size(); ++i)
        list += (i ? ", " : "") + value(i);
      text += " (" + list + ")";
      break;
    }
    default: text += " " + value(0); break;
  }
  return text;
}

// Interleaved needs at least two summarizable fields: with one left it drops to standard, with
// none the crosstab ends.
TCrosstabMode CrosstabAfterUnselect(TCrosstabMode mode, int summarizable) {
  switch (mode) {
    case crStandard:
    case crPercent: return summarizable == 0 ? crNone : mode;
    case crInterleaved:
      return summarizable == 0 ? crNone : summarizable == 1 ? crStandard : crInterleaved;
    default: return mode;
  }
}

// Call this after the fields are gone, as it counts those that remain. The mode is written through
// the last key.
void AdjustCrosstab(TDataEngine& engine) {
  const TCrosstabMode mode = engine.CrosstabMode();
  if (mode == crNone) return;
  const TCrosstabMode adjusted = CrosstabAfterUnselect(mode, engine.SummarizableGFieldCount());
  if (adjusted != mode) engine.Key(engine.KeyCount - 1).SetCrosstabMode(adjusted);
}

void SelectWizardField(TGField& field) {
  // The field goes just after the selected columns of its own table: if the others hold primary
  // indexes 0 and 3, it gets 4. With no other column selected there, -1 is passed.
  int position = -1;
  if (field.GDataset)
    for (const auto& g : field.GDataset->GFields)
      if (g.get() != &field && g->PrimarySelected)
        position = std::max(position, g->GetPrimaryIndex() + 1);
  field.SelectAndSetIndex(position);
  if (field.DataEngine.KeyCount > 0 && field.Summarizable()) {
    field.Totalized = true;
    field.SetSummarized(true);
  }
}

void UnselectWizardField(TGField& field) {
  field.CheckBeforeUnselection();
  // The engine is fetched first so that nothing is read from the field after Unselect.
  TDataEngine& engine = field.DataEngine;
  field.Unselect(true);
  AdjustCrosstab(engine);
}

void UnselectDatasetFields(TGDataset& dataset) {
  TDataEngine& engine = dataset.DataEngine;
  for (const auto& g : dataset.GFields) {
    // Key fields and fields derived from a base field stay selected. So do sort fields, unless the
    // engine is primary sorted, and fields that others still depend on; the dependents are
    // refreshed just before that test.
    if (!g->Selected || g->KeyStatus != ksNone || g->BaseGField) continue;
    if (g->IsSortField() && !engine.IsPrimarySorted()) continue;
    g->UpdateDependentGFields();
    if (g->Dependents.empty()) g->Unselect(false);
  }
  // Deletion waits for the end of the loop, because removing entries from GFields while iterating
  // over it would invalidate the iteration.
  engine.DeleteMarkedGFields();
  AdjustCrosstab(engine);
}

TSelectButtons SelectButtons(const TGDataset* dataset, const TGField* field) {
  TSelectButtons b;
  b.select = field && !field->Selected;
  b.unselect = field && field->Selected;
  b.selectAll = b.unselectAll = dataset != nullptr;
  return b;
}

void ApplyRestriction(TGField& field, int kind, TSQLOperator op,
                      const std::vector<std::string>& values) {
  // Checked before the field is touched, so a kind out of range leaves the old filter whole.
  if (kind != rkFixed && kind != rkParam)
    RaiseError(Msg::InternalError, "TVisualTable.DoOnRestrictionValidate");
  field.SetFilterFixed(kind == rkFixed);
  field.FilterOperator = op;
  // A default parameter name handed back unchanged keeps its number.
  std::vector<TFilterValue> kept;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const bool same = i < field.FilterValues.size() && field.FilterValues[i].Text == values[i];
    kept.push_back({values[i], same && kind == rkParam ? field.FilterValues[i].ParamNumber : 0});
  }
  // The old values are replaced only here, since the loop compares against them by position.
  field.FilterValues = std::move(kept);
}

void CheckSelection(const TDataEngine& engine) {
  if (engine.PrimaryGFieldCount() == 0) RaiseError(Msg::WizardNoColumnSelected);
}

std::vector<std::string> SelectionLogLines(const TDataEngine& engine) {
  std::vector<std::string> lines;
  for (const auto& d : engine.GDatasets)
    for (const auto& g : d->GFields) {
      std::string line = g->Name + ", " + (g->Selected ? "Selected" : "Not selected");
      if (g->FilterOperator != sqNone) line += ", Filter: " + FilterDescription(*g);
      lines.push_back(line);
    }
  return lines;
}

// Appends to the caller's lines, up to two for each field: one when it is selected, one when it
// has a filter. An unselected field with a filter still gives its filter line.
void SelectionTrainingLines(const TDataEngine& engine, std::vector<std::string>& lines) {
  for (const auto& d : engine.GDatasets)
    for (const auto& g : d->GFields) {
      if (g->Selected)
        lines.push_back(g->Description() + " (" + LangStr(Msg::WizardSelectionWord) + ")=1");
      if (g->FilterOperator != sqNone)
        lines.push_back(g->Description() + " (" + LangStr(Msg::WizardFilterWord) +
                        ")=" + FilterDescription(*g));
    }
}

}  // namespace qy
