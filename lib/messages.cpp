/*
 * Turns message numbers into finished texts and raises the errors that carry them. A number goes
 * through MessageText, which picks the language library's text or the built-in English one, and
 * MakeMsg then joins it with the detail, line breaks and punctuation. The exception, the trace and
 * the log compose through MakeMsg, so a change of its format reaches them together. The switches
 * come from the process state and the run context; a muted run raises or stays silent rather than
 * opening a box.
 */
#include "lib/messages.h"

#include <cstdlib>
#include <ctime>
#include <string_view>
#include <unordered_map>

#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/progress.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "platform/ui_service.h"
#include "platform/utf8.h"

namespace qy {

namespace {

// The table is a function-local static, so it is built at the first lookup and is ready even for a
// caller that runs during static initialisation. The views point at string literals, which live as
// long as the process.
const std::unordered_map<std::uint16_t, std::string_view>& FallbackTable() {
  static const std::unordered_map<std::uint16_t, std::string_view> table = {
      {2, "Internal error"},
      {3, "File corrupted"},
      {4, "File not found"},
      {5, "Can't open file"},
      {8, "Bad integer value"},
      {11, "File locked"},
      {12, "Can't load"},
      {15, "Can't create directory"},
      {16, "Bad software installation"},
      {17, "Directory not found"},
      {18, "Invalid keyword"},
      {20, "Abort current process"},
      {21, "Process aborted"},
      {27, "Bad numeric value"},
      {28, "Key not found in Configuration Parameters"},
      {29, "Value not found in Configuration Parameters"},
      {30, "Function not found in DLL"},
      {31, "Invalid value in Configuration Parameters"},
      {32, "This file already exists"},
      {37, "Language not supported"},
      {41, "Invalid parameter"},
      {46, "Bad boolean value"},
      {54, "Can't find Corvalen Lumidesk configuration Parameters."},
      {55, "Searching for Corvalen Lumidesk files..."},
      {56, "Corvalen Lumidesk files were found !"},
      {57, "Bad software configuration"},
      {87, "The e-mail couldn't be sent"},
      {88, ">>> New <<<"},
      {96, "Bad value"},
      {111, "Invalid syntax"},
      {113, "Remote Lumidesk settings don't allow to connect this computer as a local station"},
      {136, "Inconsistent script"},
      {501, "&Ok"},
      {502, "&Cancel"},
      {570, "&Yes"},
      {571, "&No"},
      {572, "Don't ask again"},
      {574, "Don't display this message again"},
      {610, "Overwrite file"},
      {1003, "Bad paper size"},
      {1066, "Formula error: text too long (beyond the MaxFormulaTextMegabytes setting)"},
      {1069, "Formula error: more than 10,000 levels of nested parentheses"},
      {1091, "The margins leave no room on the page"},
      {1120, "Invalid object handle"},
      {1202, "Not enough system resources to run this operation"},
      {1229,
       "Table too wide: its column list is over the 65,515 bytes exchanged with the "
       "connector"},
      {3718, "Abort"},
      // The scheduler's texts for a task that never runs (ERROR0 to ERROR4).
      {10410, "***** ERROR: invalid date-time"},
      {10411, "***** ERROR: invalid command"},
      {10412, "***** ERROR: missing report name"},
      {10413, "***** ERROR: missing destination"},
      {10414, "***** ERROR: no user id or password may be given"},
      {15015, "Invalid CD-ROM"},
  };
  return table;
}

// `from` must not be empty, or the search would match without end. Stepping by `to.size()` skips
// the text just inserted, so it is not searched again.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
    s.replace(pos, from.size(), to);
}

// An empty `end` counts as present. The size test keeps the unsigned subtraction from wrapping.
bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

constexpr std::size_t kShortText = 255;

}  // namespace

std::string DefaultLangStr(std::uint16_t number) {
  const auto& table = FallbackTable();
  const auto it = table.find(number);
  return it == table.end() ? std::string() : std::string(it->second);
}

// Only the low 16 bits choose the text: 65540 reads the text of 4. While library texts are bound
// the fallback table is not consulted here, even for a number whose library text is empty.
std::string MessageText(std::int32_t number) {
  const auto n16 = static_cast<std::uint16_t>(number);
  return LangTextsBound() ? LangStr(n16) : DefaultLangStr(n16);
}

// With an empty `ending` the EndsWith test succeeds, so the text is only cut. With " ?",
// "Overwrite file" becomes "Overwrite file ?", whereas a text ending in a full stop gets no
// question mark.
std::string FinalPunctuation(const std::string& text, const std::string& ending) {
  if (text.empty()) return utf8::Left(ending, kShortText);
  if (text.back() == '!' || text.back() == '.') return text;
  if (EndsWith(text, ending)) return utf8::Left(text, kShortText);
  return utf8::Left(text + ending, kShortText);
}

// With the fallback texts, number 4, detail "a.txt" and ending "." give "File not found : a.txt.";
// without a detail they give "File not found.".
std::string MakeMsg(std::int32_t number, const std::string& detail, const std::string& ending,
                    bool showNumber) {
  if (number == 0) return detail;
  std::string base = MessageText(number);
  // From here on `base` has at least one character, which the `base.back()` test below depends on.
  if (base.empty()) base = "Error " + std::to_string(number);
  ReplaceAll(base, "//", "\r\n");
  ReplaceAll(base, "||", "\r\n");

  std::string result;
  if (detail.empty()) {
    result = FinalPunctuation(utf8::Left(base, kShortText), ending);
  } else if (utf8::Length(detail) > 200) {
    // A detail this long goes on its own line and is punctuated with "." whatever `ending` is; the
    // caller's ending goes to the base text instead.
    result = FinalPunctuation(utf8::Left(base, kShortText), ending) + " :\r\n" +
             FinalPunctuation(detail, ".");
  } else {
    // A base that ends in a line break already sets the detail apart, so it gets no colon.
    if (base.back() != '\n') base += " : ";
    result = base + FinalPunctuation(detail, ending);
  }
  // The label is a language text, so without a bound library the number is left off even when
  // asked for.
  if (showNumber && LangTextsBound())
    result += "\r\n[" + LangStr(Msg::ErrorNumberLabel) + " " + std::to_string(number) + "]";
  return result;
}

// The stored detail is cut, while the message is composed from the full one. Whether the number
// shows is settled at construction, so a later change of qyDisplayErrorIDs does not alter what().
ECorvalenError::ECorvalenError(std::int32_t number, const std::string& detail)
    : number_(number),
      detail_(utf8::Left(detail, kShortText)),
      message_(MakeMsg(number, detail, "", Process().qyDisplayErrorIDs)) {}

void RaiseError(std::int32_t number, const std::string& detail) {
  // Conversion errors are raised and caught routinely while parsing values;
  // tracing them would drown the trace.
  const bool routine = number == 8 || number == 26 || number == 27 || number == 46;
  if (Process().qyTraceExceptions && !routine) {
    TraceNew("ECorvalenError");
    Trace(MakeMsg(number, detail, ".", true));
  }
  throw ECorvalenError(number, detail);
}

// Logging comes first because RaiseError does not return. The numbers RaiseError keeps out of the
// trace are still logged here.
void RaiseAndLogError(std::int32_t number, const std::string& detail) {
  LogError("\"" + MakeMsg(number, detail, ".", true) + "\"");
  RaiseError(number, detail);
}

void RaiseFatal(std::int32_t number, const std::string& detail) {
  TraceNew("RaiseFatal !!! " + MakeMsg(number, detail, ".", true));
  // This test must precede the box: in a muted run CustomMsg would raise its own error, and the
  // caller's number would be lost.
  if (CurrentRun().qyMuteMode) RaiseAndLogError(number, detail);
  MsgProgressCloseAll();
  UI().ResetCursor();
  if (Process().qyFatalErrorsEnabled) {
    CustomMsg(MakeMsg(number, detail, ".", Process().qyDisplayErrorIDs), MB_OK | MB_ICONERROR);
    std::exit(EXIT_FAILURE);
  }
  MsgWarning(number, detail, false);
}

// In a muted run CustomMsg would throw again while the caller is still handling `e`, hence the
// early return.
void UnRaiseError(const std::exception& e) {
  if (CurrentRun().qyMuteMode) return;
  MsgProgressCloseAll();
  CustomMsg(e.what(), MB_OK | MB_ICONERROR);
}

std::string LogStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills the local struct, so threads do not share the static buffer of localtime.
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M:%S", &tm);
  return buf;
}

}  // namespace qy
