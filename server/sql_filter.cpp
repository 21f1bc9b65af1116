/*
 * Decides whether a filter text may stand as a condition inside a SELECT. The text is first
 * normalised and checked character by character, then cut into tokens; words go through
 * ConditionWord and the other tokens through ConditionCode, while a counter follows the brackets.
 * Each refusal raises the same error, and what comes back is the normalised text, not one rebuilt
 * from the tokens.
 */
#include "server/sql_filter.h"

#include <cctype>

#include "dataengine/SqlParse.h"
#include "lib/messages.h"
#include "server/web_text.h"

namespace qy::web {

namespace {

// The parser used for its tokens only: it builds no query model.
class TFilterTokenizer : public TSqlParser {
 public:
  std::unique_ptr<TQTable> CreateTable(const std::string&, bool) override { return nullptr; }
  TQRestriction* CreateRestriction(TQField*, TQFilter*) override { return nullptr; }
  std::string GetDatabaseName() override { return {}; }
  const std::vector<std::string>& GetTableNames() override { return names_; }
  std::string GetDriverName() override { return {}; }

 private:
  std::vector<std::string> names_;
};

// A list of what is allowed: a token code that the parser gains later is refused until it is added
// here.
bool ConditionCode(int code) {
  switch (code) {
    case tcDot:
    case tcComma:
    case tcOpen:
    case tcClose:
    case tcEqual:
    case tcDiff:
    case tcGreaterEqual:
    case tcGreater:
    case tcSmallerEqual:
    case tcSmaller:
    case tcAnd:
    case tcOr:
    case tcNot:
    case tcIs:
    case tcNull:
    case tcBetween:
    case tcIn:
    case tcStarting:
    case tcContaining:
    case tcLike: return true;
    default: return false;
  }
}

// A name, a number or a parameter (":Name"), or a whole quoted constant.
bool ConditionWord(const std::string& word) {
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"') return true;
  // The next quote after the first must be the last character: 'Nord' has it at index 5 of 6 and
  // passes, 'a'b' has it at index 2 and does not.
  if (word.size() >= 2 && word.front() == '\'' && word.back() == '\'')
    return word.find('\'', 1) == word.size() - 1;
  for (const char* refused : {"UNION", "INTERSECT", "EXCEPT", "MINUS", "EXEC", "EXECUTE", "INTO"})
    if (SameText(word, refused)) return false;
  // One leading sign is skipped, as in ":Name" or "-5"; the sign alone is refused.
  std::size_t start = word.front() == ':' || word.front() == '-' ? 1 : 0;
  if (start == word.size()) return false;
  for (std::size_t i = start; i < word.size(); ++i) {
    const auto c = static_cast<unsigned char>(word[i]);
    // Bytes from 0x80 up pass, so accented names in UTF-8 are kept.
    if (!std::isalnum(c) && c != '_' && c < 0x80) return false;
  }
  return true;
}

}  // namespace

std::string CheckedSqlFilter(const std::string& filter) {
  std::string text = filter;
  for (char& c : text) {
    if (c == '|') c = '"';
    // One line of text: a line break would let a comment end early.
    if (static_cast<unsigned char>(c) < 0x20) RaiseError(Msg::BadHttpRequest, "Filter");
  }
  TFilterTokenizer tokens;
  tokens.Text = text;
  try {
    tokens.Tokenize();
  } catch (const ECorvalenError&) {
    RaiseError(Msg::BadHttpRequest, "Filter");
  }
  int depth = 0;
  for (int i = 0; i < tokens.SegmentCount(); ++i) {
    const TQSegment& segment = *tokens.GetSegment(i);
    const bool ok =
        segment.Code == tcWord ? ConditionWord(segment.Text) : ConditionCode(segment.Code);
    if (segment.Code == tcOpen) ++depth;
    if (segment.Code == tcClose) --depth;
    // Testing the depth at each token refuses ")(", whose final count would be 0.
    if (!ok || depth < 0) RaiseError(Msg::BadHttpRequest, "Filter");
  }
  if (depth != 0) RaiseError(Msg::BadHttpRequest, "Filter");
  return text;
}

}  // namespace qy::web
