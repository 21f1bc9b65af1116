/*
 * Keeps one break key of the engine in step with the list of final GFields. A changed setting is
 * stored and then Validate decides whether the key is shown by its source field or by system
 * GFields standing in for it, and adds, drops or moves fields to match. Removing a key also shifts
 * the later ones in the engine's array, so Index can change during a call. The same settings are
 * read from and written to script lines, which go through the same setters.
 */
#include "dataengine/engine/key_info.h"

#include <algorithm>

#include "dataengine/engine/data_engine.h"
#include "lib/messages.h"
#include "lib/periods.h"
#include "lib/script.h"
#include "platform/nocase.h"

namespace qy {

namespace {

// The system columns of a framework key, in order.
constexpr const char* kFrameworkColumns[] = {"_Chapter", "_Paragraph", "_ChapterTitle",
                                             "_ParagraphTitle", "_RowTitle"};
// Indexed by TCrosstabMode when writing, and the position found is cast back to it when reading,
// so the order must follow the enum.
constexpr std::string_view kCrosstabWords[] = {"", "Standard", "Interlaced", "Percent"};

// The position is clamped after the field has been taken out: in a list of three that holds the
// field, position 7 becomes 2, the end.
void MoveInFinalList(std::vector<TGField*>& list, TGField* field, int position) {
  list.erase(std::remove(list.begin(), list.end(), field), list.end());
  const auto at = std::min<std::size_t>(std::size_t(std::max(position, 0)), list.size());
  list.insert(list.begin() + std::ptrdiff_t(at), field);
}

}  // namespace

void TKeyInfo::Clear() {
  if (PrimaryGField) {
    PrimaryGField->KeyStatus = ksNone;
    PrimaryGField = nullptr;
  }
  ClearSystemGFields();
  CrosstabMode = crNone;
  Periodicity = prNone;
  FrameworkName.clear();
  PrefixLength = 0;
  DataEngine.UpdateKeyCount();
}

void TKeyInfo::ClearSystemGFields() {
  if (SystemGFields.empty()) return;
  // The list is moved out and emptied before the deletion, so the key holds no pointer to a GField
  // that DeleteMarkedGFields is removing.
  const std::vector<TGField*> fields = std::move(SystemGFields);
  SystemGFields.clear();
  for (TGField* g : fields) g->MarkForDeletion();
  DataEngine.DeleteMarkedGFields();
}

void TKeyInfo::SetPrimaryGField(TGField* field) {
  if (field == PrimaryGField) return;
  if (!field && PrimaryGField) {
    // The key is removed: its source field takes back the place of the
    // values that stood for it, and the later keys move down one place.
    auto& finals = DataEngine.FinalGFields;
    // Must be read before Clear deletes the system GFields, since their place is then lost.
    const int place = SystemGFields.empty() ? -1 : SystemGFields.front()->GetFinalIndex();
    if (place >= 0 && PrimaryGField->GetFinalIndex() < 0) {
      finals.insert(finals.begin() + place, PrimaryGField);
      PrimaryGField->Selected = true;
    }
    // Taken before Clear, which has the engine recount its keys.
    const bool onlyKey = DataEngine.KeyCount == 1;
    if (Index + 1 < DataEngine.KeyCount) {
      auto& keys = DataEngine.Keys;
      // The local pointer keeps this object alive while the later keys move over its slot.
      // Removing key 0 of three brings keys 1 and 2 to places 0 and 1, and this object goes to the
      // last slot instead of being destroyed inside its own method.
      std::unique_ptr<TKeyInfo> self = std::move(keys[Index]);
      for (int i = Index; i < kKeyCapacity - 1; ++i) {
        keys[std::size_t(i)] = std::move(keys[std::size_t(i) + 1]);
        keys[std::size_t(i)]->Index = std::uint8_t(i);
      }
      keys[kKeyCapacity - 1] = std::move(self);
      Index = kKeyCapacity - 1;
    }
    if (onlyKey)
      for (TGField* g : DataEngine.FinalGFields) g->Summarized = false;
  }
  // A replacement field starts afresh as well: the period, prefix, framework and cross-tab mode of
  // the former key do not carry over.
  Clear();
  PrimaryGField = field;
  DataEngine.UpdateKeyCount();
  // Repeated in Validate, but that returns early when the field is not PrimarySelected.
  if (field) field->Summarized = field->Totalized = false;
  Validate();
}

// As with the other setters, the source field must be set first: without one, Validate calls Clear
// and the value just stored is reset.
void TKeyInfo::SetPeriodicity(TPeriodicity value) {
  Periodicity = value;
  Validate();
}

void TKeyInfo::SetPrefixLength(std::uint8_t value) {
  PrefixLength = value;
  Validate();
}

void TKeyInfo::SetCrosstabMode(TCrosstabMode value) {
  CrosstabMode = value;
  Validate();
}

void TKeyInfo::SetFrameworkName(const std::string& value) {
  FrameworkName = value;
  Validate();
}

TGField* TKeyInfo::GetSystemGFields(int index) const {
  return index >= 0 && index < int(SystemGFields.size()) ? SystemGFields[std::size_t(index)]
                                                         : nullptr;
}

// The GField that carries the key's value: the first system GField when the key is reduced to a
// period or a framework, otherwise the source field itself.
TGField* TKeyInfo::MemGField() const {
  return SystemGFields.empty() ? PrimaryGField : SystemGFields.front();
}

void TKeyInfo::Validate() {
  if (!PrimaryGField) {
    Clear();
    return;
  }
  TGField& primary = *PrimaryGField;
  if (!primary.PrimarySelected) return;
  TEngineHost& host = DataEngine.Host;
  // The metafield the key's value should have; a period takes precedence over a framework, whose
  // first column stands for it here.
  const TEngineMetaField* model = Periodicity != prNone ? host.PeriodModel(Periodicity)
                                  : !FrameworkName.empty()
                                      ? host.SystemMetafield(kFrameworkColumns[0])
                                      : primary.MetaField;
  // The key's present place is noted before any system GField is dropped, so that whatever
  // replaces it lands in the same column. A key shown nowhere yet goes to the end.
  const int firstSystem = SystemGFields.empty() ? -1 : SystemGFields.front()->GetFinalIndex();
  int target = firstSystem >= 0              ? firstSystem
               : primary.GetFinalIndex() < 0 ? DataEngine.FinalGFieldCount()
                                             : primary.GetFinalIndex();
  // System GFields made for another setting are stale: going from month to year changes the model,
  // so the month field goes and a year field is added at the same place. One without a MetaField
  // is left alone.
  if (!SystemGFields.empty() && SystemGFields.front()->MetaField &&
      SystemGFields.front()->MetaField != model)
    ClearSystemGFields();
  if (PrimaryGField != &primary) return;  // the key went with its system GFields
  if (model != primary.MetaField && SystemGFields.empty()) {
    SystemGFields.push_back(DataEngine.AddSystemGField(model, target));
    if (!FrameworkName.empty())
      for (int i = 1; i < 5; ++i)
        SystemGFields.push_back(
            DataEngine.AddSystemGField(host.SystemMetafield(kFrameworkColumns[i]), target + i));
  }
  auto& finals = DataEngine.FinalGFields;
  // A period or framework hides the source field behind its system GFields. A prefix alone does
  // not: the source field stays in the list and plays both parts.
  if (Periodicity != prNone || !FrameworkName.empty()) {
    primary.KeyStatus = ksPrimary;
    finals.erase(std::remove(finals.begin(), finals.end(), &primary), finals.end());
    primary.Selected = false;
  } else {
    primary.KeyStatus = ksBoth;
    if (primary.GetFinalIndex() < 0) {
      // A source field not yet in the list is placed by the key's rank, not at the target.
      MoveInFinalList(finals, &primary, Index);
      primary.Selected = true;
    } else if (primary.GetFinalIndex() != target) {
      MoveInFinalList(finals, &primary, target);
    }
  }
  primary.Totalized = primary.Summarized = false;
  if (Index == 1) DataEngine.TruncateMode = trNone;
}

void TKeyInfo::UpdateSystemGFieldMapping() {
  if (DataEngine.ReportJoinMode == rjNone || !DataEngine.JoinedDataEngine)
    RaiseError(Msg::InternalError, "TKeyInfo.UpdateSystemGFieldMapping");
  // Keys are paired by Index. If the other key has fewer system GFields, GetSystemGFields returns
  // nullptr and the surplus ones are mapped to that.
  const TKeyInfo& other = DataEngine.JoinedDataEngine->Key(Index);
  for (std::size_t i = 0; i < SystemGFields.size(); ++i)
    SystemGFields[i]->SetMappedGField(other.GetSystemGFields(int(i)));
}

std::string TKeyInfo::MakeCalcDef() const {
  if (!PrimaryGField) return "!";
  // The enums are written as their numbers, so renumbering them changes this text. An unused key
  // gives "!" instead.
  return PrimaryGField->SqlDbmsName() + ";" + std::to_string(int(CrosstabMode)) + ";" +
         std::to_string(int(Periodicity)) + ";" + std::to_string(int(PrefixLength)) + ";" +
         FrameworkName;
}

// --- DATA section -----------------------------------------------------------

bool TKeyInfo::AnalyseScriptParam(TScript& script) {
  const std::string& name = script.ParamName;
  if (!nocase::Equal(name, "Periodicity") && !nocase::Equal(name, "Length") &&
      !nocase::Equal(name, "CrossTab") && !nocase::Equal(name, "Framework"))
    return false;
  script.RecordingErrors([&] { TakeScriptLine(script); });
  return true;
}

void TKeyInfo::TakeScriptLine(TScript& script) {
  const std::string& name = script.ParamName;
  if (nocase::Equal(name, "Periodicity")) {
    const std::string word = script.SegmentAsString(0);
    TPeriodicity p = prNone;
    if (!word.empty())
      p = TPeriodicity(script.SegmentItemIndex(0, {"Day", "Week", "Month", "2Months", "Quarter",
                                                   "4Months", "Semester", "Year", "10Days"}));
    SetPeriodicity(p);
    RequireSystemGFields(script, 1);
    SystemGFields.front()->MetaField = DataEngine.Host.PeriodModel(p);
  } else if (nocase::Equal(name, "Length")) {
    const std::int32_t length = script.SegmentAsInteger(0);
    // Checked before narrowing to eight bits, where 256 would silently become 0.
    if (length < 0 || length > 255)
      RaiseError(Msg::BadIntegerValue, name + "=" + script.ParamValue);
    SetPrefixLength(std::uint8_t(length));
  } else if (nocase::Equal(name, "CrossTab")) {
    const std::string word = script.SegmentAsString(0);
    const auto it = std::find_if(std::begin(kCrosstabWords), std::end(kCrosstabWords),
                                 [&](std::string_view w) { return nocase::Equal(w, word); });
    // An unknown word reads as no cross-tab, and is reported.
    SetCrosstabMode(
        it == std::end(kCrosstabWords) ? crNone : TCrosstabMode(it - std::begin(kCrosstabWords)));
    if (it == std::end(kCrosstabWords)) RaiseError(Msg::InvalidKeyword, word);
  } else {
    SetFrameworkName(script.SegmentAsString(0));
    // The count is checked before indexing; the five GFields must come in the order of
    // kFrameworkColumns, as each takes the column of its own position.
    RequireSystemGFields(script, 5);
    for (std::size_t i = 0; i < 5; ++i)
      SystemGFields[i]->MetaField = DataEngine.Host.SystemMetafield(kFrameworkColumns[i]);
  }
}

void TKeyInfo::RequireSystemGFields(TScript& script, std::size_t count) {
  if (SystemGFields.size() != count)
    RaiseError(Msg::InconsistentScript, script.ParamName + "=" + script.ParamValue);
}

void TKeyInfo::Validate(TScript& script) {
  Validate();
  TQyPersistent::Validate(script);
}

void TKeyInfo::SaveToScript(TScript& script) const {
  if (!PrimaryGField) return;
  script.SetLevel(1);
  script.WriteString({}, PrimaryGField->Name);
  // The names follow the source field's on the "Key" line, in list order. Settings left at their
  // defaults get no line below.
  for (const TGField* g : SystemGFields) script.WriteString({}, g->Name);
  script.WriteParam("Key");
  script.SetLevel(2);
  if (Periodicity != prNone) script.WriteString("Periodicity", PeriodicityName(Periodicity));
  if (PrefixLength != 0) script.WriteInteger("Length", PrefixLength);
  if (CrosstabMode != crNone)
    script.WriteString("CrossTab", std::string(kCrosstabWords[CrosstabMode]));
  if (!FrameworkName.empty()) script.WriteString("Framework", FrameworkName);
}

}  // namespace qy
