// The script view's rules without widgets: the two header lines the editor
// shows above a report's script (never applied), the error mark of each
// editor line, and the search and replace on folded text (accents removed,
// upper case, one character for one so that positions match the editor's).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/script.h"

namespace qy::scriptview {

// The editor's first two lines: the file header and the version line.
std::vector<std::string> WithHeader(const std::vector<std::string>& script,
                                    const std::string& version);
// The editor's lines less the two header lines: what a rebuild reads.
std::vector<std::string> ScriptBody(const std::vector<std::string>& editorLines);

// For each editor line (index 0 is line 1), the position from 1 in `errors`
// of the first message concerning it, or 0.
std::vector<int> LineMarks(int lineCount, const TScriptErrorList& errors);
// The first line (from 0) marked with message `message` (from 1); -1 when none.
int LineOfMessage(const std::vector<int>& marks, int message);

// Accents removed, then upper case, one UTF-16 unit for one.
std::u16string FoldForSearch(std::u16string_view text);

// What a search works on: the editor's text, its selection and its
// replacement, positions in UTF-16 units from 0.
class TSearchEditor {
 public:
  virtual ~TSearchEditor() = default;
  virtual std::u16string Text() const = 0;
  virtual void Select(int start, int length) = 0;
  virtual void ReplaceSelection(const std::u16string& text) = 0;
};

enum class TReplaceAnswer { Yes, No, Cancel };
using TConfirmReplace = std::function<TReplaceAnswer()>;

class TScriptSearch {
 public:
  static constexpr std::size_t kMaxText = 255;

  std::u16string SearchText;  // folded; empty when no search runs
  std::u16string ReplaceText;
  bool WantReplace = false;
  bool WantConfirmation = false;
  int SearchPosition = 0;  // from 1, of the last match; 0 before the first
  std::u16string SearchBuffer;
  int Replacements = 0;  // made since creation

  // Takes a typed search string (cut to 255 characters, folded).
  void SetSearchText(std::u16string_view typed);
  void SetReplaceText(std::u16string_view typed);
  bool Running() const { return !SearchText.empty(); }
  // A new search over the editor's current text.
  void Start(const TSearchEditor& editor);
  // Finds the next match after SearchPosition and selects it. When
  // replacing, asks `confirm` (with WantConfirmation): Yes replaces and goes
  // on after the inserted text, No goes on at the match's second character
  // (overlapping matches are offered), Cancel ends the search. False when
  // there is no match left or the user cancelled.
  bool FindNext(TSearchEditor& editor, const TConfirmReplace& confirm = {});
  // Finds and replaces until no match is left or the user cancels; the
  // number of replacements made.
  int ReplaceAll(TSearchEditor& editor, const TConfirmReplace& confirm = {});
};

}  // namespace qy::scriptview
