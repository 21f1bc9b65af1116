/*
 * Reads and writes line-based scripts of the form "Name=segment, segment". Load reads a record,
 * splits it in DecodeParam and offers it to the objects on ObjectStack, which can pick out
 * segments with the readers. The writers gather segments in Line until WriteParam puts the name
 * before them and hands the record to WriteRecord. TMemScript keeps its records in a list of
 * lines, and TClipboardScript fills that list from the clipboard or writes it there when
 * destroyed.
 */
#include "lib/script.h"

#include <algorithm>

#include "lib/conversions.h"
#include "lib/lang_string.h"
#include "lib/messages.h"
#include "lib/persistent.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/strings.h"
#include "platform/nocase.h"
#include "platform/ui_service.h"

namespace qy {

namespace {

// Inner quotes need no escape: DecodeParam takes a quoted segment to the end of the line and
// strips only its first and last character, so a final "a"b" reads back as a"b.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A value the reader would take for a quoted segment must be quoted itself.
bool StartsWithQuote(const std::string& text) { return !text.empty() && text.front() == '"'; }

// WriteStrings keeps a text that is already a quoted segment as it is.
bool AlreadyQuoted(const std::string& text) {
  return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

}  // namespace

TScript::TScript(TScriptOpenMode mode) : OpenMode(mode), Version(Process().qyVersionText) {}

// With loadChildren false, a parameter that the object does not take ends the load without an
// error. With it true, that parameter may open a child, or closes objects until one accepts it.
void TScript::Load(TQyPersistent* root, bool loadChildren) {
  try {
    Stopped = false;
    LoadChildren = loadChildren;
    ObjectStack.clear();
    ObjectStack.push_back(root);
    bool refused = false;
    while (!Eof() && !Stopped) {
      ++LineNumber;
      ReadRecord();
      DecodeParam();
      // Blank lines, and lines that start with "=", are skipped.
      if (ParamName.empty()) continue;
      if (!ProcessParam()) {
        refused = true;
        break;
      }
    }
    // A non-strict load that met a parameter nobody took leaves the stack
    // and that parameter to the caller.
    if (refused && !Stopped) return;
    if (!ObjectStack.empty()) {
      TQyPersistent* top = ObjectStack.back();
      if (!top->Validated) top->Validate(*this);
      while (!ObjectStack.empty()) EndLoadLastObject();
    }
  } catch (const ECorvalenError& e) {
    Close();
    // Error number 0 ends the load quietly; any other goes on to the caller. Close has run in both
    // cases.
    if (e.Number() == 0) return;
    throw;
  } catch (...) {
    Close();
    RaiseError(Msg::ScriptReadErrorAtLine,
               std::to_string(LineNumber + 2) + "\r\n\r\n[" + ParamName + "=" + ParamValue + "]");
  }
}

void TScript::DecodeParam() {
  const std::string line = Trim(Line, kBlanksAndControls);
  const auto eq = line.find('=');
  // Only the first "=" divides, so the value may contain more. Without one the whole line is the
  // name and the value is empty.
  ParamName = line.substr(0, eq);
  ParamValue = eq == std::string::npos ? std::string() : line.substr(eq + 1);
  Segments.clear();
  if (SameTextAscii(ParamName, "BITMAP")) return;  // picture data, kept whole
  const std::string& v = ParamValue;
  std::size_t p = 0;
  // The value 1, 2, "x, y" gives three segments: 1, then 2, then x, y. Blanks before a segment are
  // dropped, and a comma inside quotes does not divide.
  while (p < v.size()) {
    while (p < v.size() && v[p] == ' ') ++p;
    if (p < v.size() && v[p] == '"') {
      // A quoted segment runs to the end of the line, quotes taken off.
      const std::size_t length = v.size() - p;
      Segments.push_back(length >= 2 ? v.substr(p + 1, length - 2) : std::string());
      break;
    }
    std::size_t comma = v.find(',', p);
    if (comma == std::string::npos) comma = v.size();
    Segments.push_back(v.substr(p, comma - p));
    p = comma + 1;
  }
}

bool TScript::ProcessParam() {
  // The innermost object is asked first. One that neither takes the parameter nor makes a child
  // for it is finished: it is closed and the one below is asked. So a parameter that starts a
  // sibling closes the current child, and the parent then makes the sibling. At the root nobody is
  // left to ask, hence the error.
  for (int i = static_cast<int>(ObjectStack.size()) - 1; i >= 0; --i) {
    TQyPersistent* object = ObjectStack[i];
    if (object->AnalyseScriptParam(*this)) return true;
    if (!object->Validated) object->Validate(*this);
    if (!LoadChildren) return false;
    TQyPersistent* child = object->InitChild(*this);
    if (Stopped) continue;
    if (child) {
      ObjectStack.push_back(child);
      child->BeginLoad(*this);
      return true;
    }
    if (i == 0) RaiseError(Msg::InvalidKeyword, ParamName + "=" + ParamValue);
    EndLoadLastObject();
  }
  return false;
}

void TScript::EndLoadLastObject() {
  TQyPersistent* object = ObjectStack.back();
  bool discard = false;
  // The object stays on the stack during EndLoad, so LastCurrentObject still gives it.
  object->EndLoad(*this, discard);
  ObjectStack.pop_back();
  // The object below made this one in its InitChild and owns it. The root
  // belongs to the caller and is never freed here.
  if (discard && !ObjectStack.empty()) ObjectStack.back()->FreeChild(object);
}

bool TScript::ParamIs(std::initializer_list<const char*> words) const {
  for (const char* w : words)
    if (nocase::Equal(ParamName, w)) return true;
  return false;
}

TQyPersistent* TScript::LastCurrentObject() const {
  return ObjectStack.empty() ? nullptr : ObjectStack.back();
}

void TScript::SetLevel(int level) {
  // Besides setting the indent, a change of level drops segments gathered but not yet written.
  Indent.assign(static_cast<std::size_t>(std::clamp(level, 0, 4)), '\t');
  Line.clear();
  pendingSegments_ = 0;
}

bool TScript::RegisterError(const std::exception& e) {
  // Without a list nothing is recorded, and false leaves the error to the caller.
  if (!ErrorList) return false;
  const auto* error = dynamic_cast<const ECorvalenError*>(&e);
  ErrorList->push_back(
      {error ? error->Message() : MakeMsg(Msg::InternalError, {}, {}, false), ErrorLineNumber()});
  return true;
}

// --- Segment readers --------------------------------------------------------

void TScript::RaiseSyntax() const { RaiseError(Msg::InvalidSyntax, ParamName + "=" + ParamValue); }

// The reference points into Segments, so it holds only until the next DecodeParam.
const std::string& TScript::SegmentOrRaise(int index) const {
  if (index < 0 || index >= static_cast<int>(Segments.size())) RaiseSyntax();
  return Segments[index];
}

std::string TScript::SegmentAsString(int index) const {
  // "Name=" has no segments and reads as an empty text, which is how WriteString writes one.
  if (index == 0 && Segments.empty()) return {};
  return SegmentOrRaise(index);
}

std::string TScript::SegmentAsPossibleString(int index) const {
  return index >= 0 && index < static_cast<int>(Segments.size()) ? Segments[index] : std::string();
}

std::string TScript::SegmentAsMultilineString(int index) const {
  return DecodeMultiLineString(SegmentAsString(index));
}

std::int32_t TScript::SegmentAsInteger(int index) const {
  const std::string& segment = SegmentOrRaise(index);
  if (const auto v = TryQyStrToInt(segment)) return *v;
  RaiseError(Msg::BadIntegerValue, ParamName + "=" + ParamValue);
}

bool TScript::SegmentAsBoolean(int index) const {
  const std::string& segment = SegmentOrRaise(index);
  if (const auto v = TryQyStrToInt(segment)) return *v != 0;
  RaiseError(Msg::BadBooleanValue, ParamName);
}

long double TScript::SegmentAsFloat(int index) const {
  const std::string& segment = SegmentOrRaise(index);
  if (const auto v = TryQyStrToFloat(segment)) return *v;
  RaiseError(Msg::BadNumericValue, ParamName);
}

long double TScript::SegmentAsPositiveFloat(int index) const {
  const long double value = SegmentAsFloat(index);
  return value < 0 ? 0 : value;
}

int TScript::FindKeyword(int index, const std::string_view* first, std::size_t count) const {
  const std::string& segment = SegmentOrRaise(index);
  for (std::size_t i = 0; i < count; ++i)
    if (SameTextAscii(first[i], segment)) return static_cast<int>(i);
  RaiseError(Msg::InvalidKeyword, segment);
}

int TScript::SegmentItemIndex(int index, std::initializer_list<std::string_view> keywords) const {
  return FindKeyword(index, keywords.begin(), keywords.size());
}

int TScript::SegmentItemIndex(int index, const std::vector<std::string>& keywords) const {
  const std::vector<std::string_view> views(keywords.begin(), keywords.end());
  return FindKeyword(index, views.data(), views.size());
}

// --- Writers ----------------------------------------------------------------

void TScript::AppendSegment(const std::string& raw) {
  // Segments are counted rather than read off the text, so that an empty
  // first segment keeps its place.
  if (pendingSegments_ > 0) Line += ", ";
  Line += raw;
  ++pendingSegments_;
}

void TScript::WriteParam(const std::string& name) {
  // Line holds the joined segments up to here. With none gathered the name stands alone, without
  // "=".
  Line = Indent + name + (pendingSegments_ > 0 ? "=" + Line : std::string());
  WriteRecord();
  Line.clear();
  pendingSegments_ = 0;
}

void TScript::WriteString(const std::string& name, const std::string& value) {
  AppendSegment(StartsWithQuote(value) ? Quoted(value) : value);
  // An empty name keeps the segment waiting: writing 1 with no name and then 2 as "Pos" gives
  // "Pos=1, 2".
  if (!name.empty()) WriteParam(name);
}

void TScript::WriteInteger(const std::string& name, std::int32_t value) {
  WriteString(name, std::to_string(value));
}

void TScript::WriteBoolean(const std::string& name, bool value) {
  WriteString(name, value ? "1" : "0");
}

void TScript::WriteFloat(const std::string& name, long double value) {
  WriteString(name, QyFloatToStr(value));
}

void TScript::WriteInLengthUnits(const std::string& name, long double value) {
  WriteString(name, QyFloatToStr(QyRound(value, 2)));
}

void TScript::WriteDQString(const std::string& name, const std::string& text) {
  AppendSegment(Quoted(text));
  if (!name.empty()) WriteParam(name);
}

void TScript::WriteStrings(const std::string& name, const std::vector<std::string>& texts) {
  for (const auto& text : texts) {
    // A bare comma would divide the text in two when it is read back.
    const bool quote =
        !AlreadyQuoted(text) && (text.find(',') != std::string::npos || StartsWithQuote(text));
    AppendSegment(quote ? Quoted(text) : text);
  }
  WriteParam(name);
}

void TScript::WriteList(const std::string& name, const std::vector<std::string>& items) {
  for (const auto& item : items) WriteDQString(name, item);
}

void TScript::WriteListToSingleParam(const std::string& name,
                                     const std::vector<std::string>& items) {
  // Without this, WriteParam would write the bare name.
  if (items.empty()) return;
  for (const auto& item : items) WriteString({}, item);
  WriteParam(name);
}

void TScript::WriteLangString(const std::string& name, const TLangString& text) {
  for (const auto& [code, value] : text.Values()) {
    AppendSegment(code);
    AppendSegment(Quoted(value));  // the whole value: the reader takes it to the line's end
    WriteParam(name);
  }
}

void TScript::WriteMultilineLangString(const std::string& name, const TLangString& text) {
  const TLangManager* manager = text.Manager();
  for (const auto& [code, value] : text.Values()) {
    // Languages the manager does not know are left out; without a manager nothing is written.
    if (!manager || manager->IndexOf(code) < 0) continue;
    AppendSegment(code);
    AppendSegment(Quoted(EncodeMultiLineString(value)));
    WriteParam(name);
  }
}

// --- TMemScript ---------------------------------------------------------------

void TMemScript::Load(TQyPersistent* root, bool loadChildren) {
  OpenMode = smRead;
  TScript::Load(root, loadChildren);
}

void TMemScript::ReadRecord() {
  Line = LineNumber >= 0 && LineNumber < static_cast<std::int32_t>(Lines.size()) ? Lines[LineNumber]
                                                                                 : std::string();
}

void TMemScript::WriteRecord() { Lines.push_back(Line); }

void TMemScript::Clear() {
  Lines.clear();
  LineNumber = -1;
  SetLevel(0);
}

// LineNumber is the line last read: with 3 lines the end is reached at 2, and an empty list is at
// its end at -1. The cast comes before the subtraction because an unsigned 0 - 1 would wrap
// around.
bool TMemScript::Eof() { return LineNumber >= static_cast<std::int32_t>(Lines.size()) - 1; }

void TMemScript::SetStart(std::int32_t line) { LineNumber = std::max(line - 1, -1); }

// --- TClipboardScript -----------------------------------------------------------

TClipboardScript::TClipboardScript(TScriptOpenMode mode) : TMemScript(mode) {
  // Reading takes the clipboard's lines here, once, so later changes to it do not show. Writing
  // empties the clipboard at once and fills it in the destructor.
  if (mode == smRead) Lines = SplitLines(UI().ClipboardText());
  else UI().SetClipboardText({});
}

TClipboardScript::~TClipboardScript() {
  if (OpenMode == smRead) return;
  std::string text;
  for (const auto& line : Lines) text += line + "\n";
  // An exception leaving a destructor would end the program.
  try {
    UI().SetClipboardText(text);
  } catch (...) {
    // A clipboard that cannot take the text leaves it as it was.
  }
}

}  // namespace qy
