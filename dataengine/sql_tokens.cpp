/*
 * Gives each segment its token code and translates between codes, operators and their SQL texts.
 * Building a TQSegment copies its piece of the parser's text and classifies it through
 * KeywordCode. OperatorOf later turns a token code, with or without a NOT, into a restriction
 * operator by arithmetic on the enum values, so the tables and the enums must keep the same order.
 * UnquotedText reads the delimiters from the parser at each call, so the parser must outlive its
 * segments.
 */
#include "dataengine/sql_tokens.h"

#include <array>

#include "dataengine/sql_parser.h"
#include "dataengine/sql_text.h"
#include "lib/strings.h"

namespace qy {

namespace {

// Indexed by TTokenCode: an entry inserted here without the same change in the enum shifts the
// codes after it. Entries 0 and 47 to 50 are empty because no text maps to them.
constexpr std::array<std::string_view, kTokenTableSize + 1> kTokenTexts = {
    "",      ".",       ",",     "(",        ")",          "=",     "<>",         ">=",
    ">",     "<=",      "<",     "SELECT",   "FROM",       "WHERE", "GROUP",      "HAVING",
    "ORDER", "LEFT",    "RIGHT", "FULL",     "INNER",      "OUTER", "JOIN",       "AND",
    "OR",    "NOT",     "BY",    "AS",       "IS",         "WITH",  "ON",         "DISTINCT",
    "NULL",  "BETWEEN", "IN",    "STARTING", "CONTAINING", "LIKE",  "AVG",        "COUNT",
    "MIN",   "MAX",     "SUM",   "ASC",      "ASCENDING",  "DESC",  "DESCENDING", "",
    "",      "",        ""};

// Indexed by TSQLOperator, with the empty last entry standing for sqNone.
constexpr std::array<std::string_view, kSqlOperatorCount> kOperatorTexts = {"=",
                                                                            "<>",
                                                                            ">=",
                                                                            ">",
                                                                            "<=",
                                                                            "<",
                                                                            "IS NULL",
                                                                            "IS NOT NULL",
                                                                            "BETWEEN",
                                                                            "NOT BETWEEN",
                                                                            "IN",
                                                                            "NOT IN",
                                                                            "STARTING WITH",
                                                                            "NOT STARTING WITH",
                                                                            "CONTAINING",
                                                                            "NOT CONTAINING",
                                                                            "LIKE",
                                                                            "NOT LIKE",
                                                                            ""};

// Must grow with any longer keyword, or KeywordCode would reject that keyword before looking it
// up.
constexpr std::size_t kLongestKeyword = 10;  // "CONTAINING", "DESCENDING"

}  // namespace

std::string_view TokenText(int code) {
  return code >= 0 && code <= kTokenTableSize ? kTokenTexts[code] : std::string_view();
}

std::uint8_t KeywordCode(std::string_view text) {
  // The empty check also protects the read of text[0] below.
  if (text.empty() || text.size() > kLongestKeyword) return tcWord;
  // Only texts whose first character begins some keyword or symbol can match.
  static const auto kStarts = [] {
    std::array<bool, 256> starts{};
    // Stops at tcDescending because the later entries are empty and have no first character.
    for (int code = 1; code <= tcDescending; ++code)
      starts[static_cast<unsigned char>(kTokenTexts[code][0])] = true;
    return starts;
  }();
  // The flags are set for upper-case letters only, so a lower-case one is folded first: 's' (115)
  // is looked up as 'S' (83).
  if (!kStarts[static_cast<unsigned char>(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 32
                                                                           : text[0])])
    return tcWord;
  for (int code = 1; code <= tcDescending; ++code)
    if (SameTextAscii(text, kTokenTexts[code])) return std::uint8_t(code);
  return tcWord;
}

std::string_view SqlOperatorText(TSQLOperator op) {
  return op < kSqlOperatorCount ? kOperatorTexts[op] : std::string_view();
}

// Returns sqNone for codes that form no condition operator, such as tcWord or tcSelect.
TSQLOperator OperatorOf(int code, bool negated) {
  // Opposites in token order from tcEqual to tcSmaller: a negated ">=" becomes "<", and a negated
  // ">" becomes "<=".
  static constexpr TSQLOperator kNegatedComparison[] = {sqDiff,         sqEqual,   sqSmaller,
                                                        sqSmallerEqual, sqGreater, sqGreaterEqual};
  if (code >= tcEqual && code <= tcSmaller)
    return negated ? kNegatedComparison[code - tcEqual] : TSQLOperator(code - tcEqual);
  if (code >= tcNull && code <= tcLike) {
    // NULL, BETWEEN, IN, STARTING, CONTAINING, LIKE: each followed by its negation.
    const int plain = sqIsNull + 2 * (code - tcNull);
    // For tcIn, plain is 6 + 2 * (34 - 32) = 10, which is sqIn; negated gives 11, sqNotIn.
    return TSQLOperator(negated ? plain + 1 : plain);
  }
  return sqNone;
}

// Keeps a pointer to the parser without owning it; Index and Field keep their defaults here.
TQSegment::TQSegment(TSqlParser* parser, int start, int end)
    : StartOffset(start), EndOffset(end), Parser(parser) {
  const std::string& sql = parser->Text;
  // The end offset is inclusive, hence the + 1: offsets 0 to 5 give six characters.
  Text = sql.substr(std::size_t(start), std::size_t(end - start + 1));
  // The delimiters are still in the text, so a quoted "select" stays tcWord and can serve as a
  // name.
  Code = KeywordCode(Text);
}

std::string TQSegment::UnquotedText() const {
  const TSqlParser& p = *Parser;
  std::string_view close;
  // The name delimiter is tried first and wins when, as with the defaults, constants or dates use
  // the same character.
  if (Text.starts_with(p.NameDelimiterOpen)) close = p.NameDelimiterClose;
  else if (Text.starts_with(p.ConstDelimiter)) close = p.ConstDelimiter;
  else if (Text.starts_with(p.DateDelimiter)) close = p.DateDelimiter;
  else return Text;
  // Only names can have different opening and closing delimiters; constants and dates use one for
  // both ends.
  const std::string_view open =
      Text.starts_with(p.NameDelimiterOpen) ? std::string_view(p.NameDelimiterOpen) : close;
  std::string_view inner(Text);
  inner.remove_prefix(open.size());
  // The last character goes whatever it is.
  if (inner.ends_with(close)) inner.remove_suffix(close.size());
  else inner.remove_suffix(sqltext::LastCharSize(inner));
  // With [ and ] as name delimiters, [a]]b] has become a]]b by now and is returned as a]b.
  return sqltext::Undouble(inner, close);
}

}  // namespace qy
