/*
 * Pure text work behind a script editor: it adds and strips two header lines, ties error messages
 * to lines, and searches and replaces through an upper-cased copy of the text. A search goes from
 * SetSearchText through Start, which takes the folded copy, to FindNext, which matches in that
 * copy and selects or replaces in the editor. Both use the same positions, so folding must keep
 * the length.
 */
#include "app/script_view_rules.h"

#include <algorithm>

#include "lib/strings/text_routines.h"
#include "platform/utf8.h"

namespace qy::scriptview {

std::vector<std::string> WithHeader(const std::vector<std::string>& script,
                                    const std::string& version) {
  std::vector<std::string> lines{"Corvalen Report", "Version=" + version};
  lines.insert(lines.end(), script.begin(), script.end());
  return lines;
}

std::vector<std::string> ScriptBody(const std::vector<std::string>& editorLines) {
  if (editorLines.size() <= 2) return {};
  return {editorLines.begin() + 2, editorLines.end()};
}

std::vector<int> LineMarks(int lineCount, const TScriptErrorList& errors) {
  std::vector<int> marks(std::size_t(std::max(lineCount, 0)), 0);
  for (std::size_t i = 0; i < errors.size(); ++i) {
    const int line = errors[i].lineNumber;
    if (line >= 1 && line <= lineCount && marks[std::size_t(line - 1)] == 0)
      marks[std::size_t(line - 1)] = int(i) + 1;
  }
  return marks;
}

int LineOfMessage(const std::vector<int>& marks, int message) {
  if (message <= 0) return -1;
  const auto it = std::find(marks.begin(), marks.end(), message);
  return it == marks.end() ? -1 : int(it - marks.begin());
}

namespace {

// One unit folded: a character whose plain upper-case form is one unit of
// the same plane takes it; anything else (surrogates, ligatures) is kept.
char16_t FoldUnit(char16_t unit) {
  if (unit < 0x80) return (unit >= u'a' && unit <= u'z') ? char16_t(unit - 32) : unit;
  if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
  std::string utf8;
  utf8::Append(utf8, char32_t(unit));
  const std::string folded = QyUppercase(utf8);
  std::size_t i = 0;
  const char32_t cp = utf8::Next(folded, i);
  // A result of several characters, or one above 0xFFFF, would shift the positions after it, so
  // the unit stays as it was.
  if (i != folded.size() || cp > 0xFFFF) return unit;
  return char16_t(cp);
}

}  // namespace

std::u16string FoldForSearch(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& unit : out) unit = FoldUnit(unit);
  return out;
}

void TScriptSearch::SetSearchText(std::u16string_view typed) {
  SearchText = FoldForSearch(typed.substr(0, kMaxText));
}

void TScriptSearch::SetReplaceText(std::u16string_view typed) {
  ReplaceText = std::u16string(typed.substr(0, kMaxText));
}

void TScriptSearch::Start(const TSearchEditor& editor) {
  SearchPosition = 0;
  SearchBuffer = FoldForSearch(editor.Text());
}

bool TScriptSearch::FindNext(TSearchEditor& editor, const TConfirmReplace& confirm) {
  if (SearchText.empty()) return false;
  // SearchPosition counts from 1, so used as an index from 0 it is the match's second character:
  // AA in AAA is found at 0, then at 1.
  const std::size_t from = std::size_t(std::max(SearchPosition, 0));
  if (from > SearchBuffer.size()) return false;
  const std::size_t found = SearchBuffer.find(SearchText, from);
  if (found == std::u16string::npos) return false;
  SearchPosition = int(found) + 1;
  editor.Select(int(found), int(SearchText.size()));
  if (!WantReplace) return true;
  const TReplaceAnswer answer = WantConfirmation && confirm ? confirm() : TReplaceAnswer::Yes;
  if (answer == TReplaceAnswer::Cancel) return false;
  if (answer == TReplaceAnswer::Yes) {
    editor.ReplaceSelection(ReplaceText);
    ++Replacements;
    // The replacement may have moved the text behind it, so the copy is taken again before the
    // next look.
    SearchBuffer = FoldForSearch(editor.Text());
    // The next look starts just after the insertion, which is never
    // searched again.
    SearchPosition = int(found) + int(ReplaceText.size());
  }
  return true;
}

int TScriptSearch::ReplaceAll(TSearchEditor& editor, const TConfirmReplace& confirm) {
  // Replacements runs on from one search to the next, hence the difference.
  const int before = Replacements;
  while (FindNext(editor, confirm)) {
  }
  return Replacements - before;
}

}  // namespace qy::scriptview
