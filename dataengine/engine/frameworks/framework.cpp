/*
 * Reads and writes a framework plan as script text and holds the editing operations on its items
 * and filters. On loading, the framework takes the plan-wide parameters itself and makes a new
 * item for an "Item" parameter; the item then interprets its own titles and filters. Saving writes
 * the same structure back at script levels 0 to 2, leaving out null items and filters that hold
 * nothing. Commas separate segments in the script, so filter values are checked for them both on
 * entry and before a file is opened for writing.
 */
#include "dataengine/engine/frameworks/framework.h"

#include <algorithm>

#include "dataengine/sql_tokens.h"
#include "lib/file_script.h"
#include "lib/messages.h"
#include "platform/nocase.h"

namespace qy {
namespace {

const char* const kFrameworkHeader = "Corvalen Framework";
const char* const kFrameworkBackup = ".~fw";
// Key type names by TDataType, dtUnknown written "None".
const std::vector<std::string> kFrameworkKeyTypes = {"String",  "Integer", "Float", "DateTime",
                                                     "Boolean", "Memo",    "Image", "None"};

// The position of a text in this list is the operator's enum value, so ReadFilter can cast the
// index it finds straight to TSQLOperator. The loop relies on sqNone coming after the real
// operators.
std::vector<std::string> FrameworkOperatorTexts() {
  std::vector<std::string> texts;
  for (int op = 0; op < sqNone; ++op) texts.emplace_back(SqlOperatorText(TSQLOperator(op)));
  return texts;
}

void RefuseComma(const std::string& value) {
  if (value.find(',') != std::string::npos) RaiseError(Msg::ForbiddenCharacter, "\",\"");
}

}  // namespace

// The check comes first, so a refused value leaves Values as it was.
void TFrameworkFilter::AddValue(const std::string& value) {
  RefuseComma(value);
  Values.push_back(value);
}

// --- Items ---

void TFrameworkItem::SetLevel(std::uint8_t level) {
  // Only rows (level 0) carry filters. Raising an item to paragraph or chapter discards its
  // filters for good: setting the level back to 0 does not restore them.
  Level = level;
  if (level != 0) {
    IncludeFilters.clear();
    ExcludeFilters.clear();
  }
}

std::string TFrameworkItem::GetDescription(const std::string& language) const {
  for (const auto& [code, text] : Titles)
    if (nocase::Equal(code, language)) return text;
  return {};
}

// Language codes match without regard to case, so a language keeps one entry. An empty text stays
// in the list, but IsNull ignores it and SaveToScript does not write it.
void TFrameworkItem::SetDescription(const std::string& language, const std::string& text) {
  for (auto& [code, old] : Titles)
    if (nocase::Equal(code, language)) {
      old = text;
      return;
    }
  Titles.emplace_back(language, text);
}

bool TFrameworkItem::IsNull() const {
  for (const auto& title : Titles)
    if (!title.second.empty()) return false;
  auto empty = [](const TFrameworkFilter& f) { return f.Operator == sqNone; };
  return std::all_of(IncludeFilters.begin(), IncludeFilters.end(), empty) &&
         std::all_of(ExcludeFilters.begin(), ExcludeFilters.end(), empty);
}

void TFrameworkItem::CompactFilters(std::vector<TFrameworkFilter>& list, bool addBlank) {
  // Walking from the end keeps the indexes still to be visited valid after an erase. A Remainder
  // filter also has operator sqNone, so it must be tested first or it would be erased as empty.
  for (std::size_t i = list.size(); i-- > 0;) {
    if (list[i].IsRemainder()) addBlank = false;
    else if (list[i].Operator == sqNone) list.erase(list.begin() + std::ptrdiff_t(i));
  }
  if (!addBlank || Level != 0) return;
  TFrameworkFilter blank;
  // The side is told by the address of the list, so the caller must pass this item's own vector; a
  // copy of the exclude list would get an include filter.
  blank.Exclude = &list == &ExcludeFilters;
  list.push_back(blank);
}

void TFrameworkItem::ReadFilter(TScript& script, bool exclude, bool oldForm) {
  TFrameworkFilter filter;
  // The filter text (or, in the old form, the list word), the operator,
  // then the values.
  const int first = 1;
  // The old form has no field number: its segment 0 is the list word, already read by the caller,
  // and the filter is put on field 0.
  const std::string text = oldForm ? "#0" : script.SegmentAsString(0);
  filter.Exclude = exclude;
  if (nocase::Equal(text, "REMAINDER")) {
    filter.FieldNumber = TFrameworkFilter::kRemainder;
  } else {
    // The first character is dropped, so "#3" gives field 3. A text of one character or none is
    // replaced by "x", which makes std::stoi throw invalid_argument, and the caller reports that
    // as a syntax error.
    filter.FieldNumber = std::stoi(text.size() > 1 ? text.substr(1) : "x");
    filter.Operator = TSQLOperator(script.SegmentItemIndex(first, FrameworkOperatorTexts()));
    for (std::size_t i = std::size_t(first) + 1; i < script.Segments.size(); ++i)
      filter.Values.push_back(script.Segments[i]);
  }
  (exclude ? ExcludeFilters : IncludeFilters).push_back(std::move(filter));
}

bool TFrameworkItem::AnalyseScriptParam(TScript& script) {
  const std::string& name = script.ParamName;
  if (nocase::Equal(name, "ToggleSign") || nocase::Equal(name, "Negative")) {
    ToggleSign = script.SegmentAsBoolean(0);
  } else if (nocase::Equal(name, "Title")) {
    SetDescription(script.SegmentAsString(0), script.SegmentAsString(1));
  } else if (nocase::Equal(name, "Remainder")) {
    // A bare Remainder parameter is equivalent to "Include=Remainder", the form SaveToScript
    // writes.
    TFrameworkFilter remainder;
    remainder.FieldNumber = TFrameworkFilter::kRemainder;
    IncludeFilters.push_back(remainder);
  } else if (nocase::Equal(name, "Include") || nocase::Equal(name, "Exclude")) {
    try {
      ReadFilter(script, nocase::Equal(name, "Exclude"), false);
    } catch (const std::invalid_argument&) {
      RaiseError(Msg::InvalidSyntax, name + "=" + script.ParamValue);
    } catch (const std::out_of_range&) {
      RaiseError(Msg::InvalidSyntax, name + "=" + script.ParamValue);
    }
  } else if (nocase::Equal(name, "Filter")) {
    ReadFilter(script, nocase::Equal(script.SegmentAsString(0), "EXCLUDE"), true);
  } else {
    return false;
  }
  return true;
}

void TFrameworkItem::SaveToScript(TScript& script) const {
  script.SetLevel(1);
  script.WriteInteger("Item", Level);
  script.SetLevel(2);
  if (ToggleSign) script.WriteString("ToggleSign", "1");
  for (const auto& [code, text] : Titles) {
    if (text.empty()) continue;
    // Nameless writes gather segments, and the next named write ends the parameter. The code
    // therefore goes first and the text second, the order in which AnalyseScriptParam reads
    // segments 0 and 1.
    script.WriteString({}, code);
    script.WriteDQString("Title", text);
  }
  for (const auto* list : {&IncludeFilters, &ExcludeFilters}) {
    for (const TFrameworkFilter& f : *list) {
      if (!f.IsWritten()) continue;
      if (f.IsRemainder()) {
        script.WriteString({}, "Remainder");
      } else {
        // A filter on field 2 with values A and B gives the segments "#2", the operator's text,
        // "A", "B", matching the positions ReadFilter expects.
        script.WriteString({}, "#" + std::to_string(f.FieldNumber));
        script.WriteString({}, std::string(SqlOperatorText(f.Operator)));
        for (const std::string& v : f.Values) script.WriteString({}, v);
      }
      script.WriteParam(list == &IncludeFilters ? "Include" : "Exclude");
    }
  }
}

// --- The framework ---

TFrameworkItem* TFramework::InsertItem(int position) {
  auto item = std::make_unique<TFrameworkItem>();
  TFrameworkItem* made = item.get();
  // A negative position, or one at or past the end, appends. The framework owns the item; the
  // returned pointer stays valid while other items are added, until this one is deleted.
  if (position < 0 || std::size_t(position) >= Items.size()) Items.push_back(std::move(item));
  else Items.insert(Items.begin() + position, std::move(item));
  return made;
}

// The position must be that of an existing item; it is not checked here.
void TFramework::DeleteItem(int position) { Items.erase(Items.begin() + position); }

std::uint8_t TFramework::MaxItemLevel() const {
  std::uint8_t level = 0;
  for (const auto& item : Items) level = std::max(level, item->Level);
  return level;
}

bool TFramework::AnalyseScriptParam(TScript& script) {
  const std::string& name = script.ParamName;
  // These two are section headings without content, accepted so that they do not count as unknown
  // parameters.
  if (nocase::Equal(name, "FRAMEWORK") || nocase::Equal(name, "ITEMS")) {
  } else if (nocase::Equal(name, "Languages")) {
    Languages = script.Segments;
    ChooseLanguage();
  } else if (nocase::Equal(name, "KeyType")) {
    KeyType = TDataType(script.SegmentItemIndex(0, kFrameworkKeyTypes));
    CheckKeyType();
  } else if (nocase::Equal(name, "Unicity")) {
    Unicity = script.SegmentAsBoolean(0);
  } else if (nocase::Equal(name, "Exhaustivity")) {
    Exhaustivity = script.SegmentAsBoolean(0);
  } else {
    return false;
  }
  return true;
}

TQyPersistent* TFramework::InitChild(TScript& script) {
  if (!nocase::Equal(script.ParamName, "Item")) return nullptr;
  TFrameworkItem* item = InsertItem(-1);
  // The level is clamped to the three known ones, so 5 becomes 2 (chapter). It is set while the
  // item is still empty, before its filters are read, because SetLevel clears them for a level
  // other than 0.
  item->SetLevel(std::uint8_t(std::clamp(script.SegmentAsInteger(0), 0, 2)));
  return item;
}

void TFramework::FreeChild(TQyPersistent* child) {
  // Erasing the owning pointer destroys the item, so `child` must not be used afterwards.
  std::erase_if(Items, [&](const auto& item) { return item.get() == child; });
}

void TFramework::SaveToScript(TScript& script) const {
  script.SetLevel(0);
  script.WriteParam("FRAMEWORK");
  script.SetLevel(1);
  if (!Languages.empty()) {
    for (const std::string& code : Languages) script.WriteString({}, code);
    script.WriteParam("Languages");
  }
  // The cap keeps the index inside the name table: a type beyond dtUnknown is written as "None".
  script.WriteString("KeyType", kFrameworkKeyTypes[std::size_t(std::min<int>(KeyType, dtUnknown))]);
  if (Unicity) script.WriteString("Unicity", "1");
  if (Exhaustivity) script.WriteString("Exhaustivity", "1");
  script.SetLevel(0);
  script.WriteParam("ITEMS");
  for (const auto& item : Items)
    if (!item->IsNull()) item->SaveToScript(script);
}

void TFramework::LoadFromFile(const std::string& fileName) {
  TFileScript script(fileName, smRead, kFrameworkHeader, 0);
  script.Open();
  LoadFromScript(script);
}

void TFramework::SaveToFile(const std::string& fileName) const {
  // Values edited directly in the lists bypass AddValue, so they are checked again here, before
  // smCreate opens the file.
  for (const auto& item : Items)
    for (const auto* list : {&item->IncludeFilters, &item->ExcludeFilters})
      for (const TFrameworkFilter& f : *list)
        for (const std::string& v : f.Values) RefuseComma(v);
  TFileScript script(fileName, smCreate, kFrameworkHeader, 0);
  script.BackupExtension = kFrameworkBackup;
  script.Open();
  SaveToScript(script);
  script.Close();
}

std::string FrameworkFileName(const std::string& reportFolder, const std::string& name) {
  // An empty name and "?" both mean that there is no file.
  if (name.empty() || name == "?") return {};
  for (const char c : {'/', '\\'})
    if (name.find(c) != std::string::npos)
      RaiseError(Msg::ForbiddenCharacter, std::string("\"") + c + "\"");
  // Two dots are refused anywhere in the name, so "a..b" fails too. With folder "/reports", the
  // name "plan" gives "/reports/plan.fwk"; an empty folder gives just "plan.fwk".
  if (name.find("..") != std::string::npos) RaiseError(Msg::ForbiddenCharacter, "\"..\"");
  std::string folder = reportFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + name + ".fwk";
}

}  // namespace qy
