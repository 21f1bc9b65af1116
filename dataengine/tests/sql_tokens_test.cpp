// Segments and codes of the tokenizer, unquoted texts and operator lookup.
#include <gtest/gtest.h>

#include "dataengine/tests/catalog_parser.h"
#include "lib/messages.h"
#include "lib/strings.h"

namespace qy::testing {
namespace {

// One row of the token table; the braces of a row may leave out the last member, which then is an
// empty capability list.
struct TokenCase {
  std::string sql;
  std::string expected;  // "text/code" per segment, separated by blanks
  TCapabilityList caps = {};
};

// Writes the segments as one string, so a whole row is compared at once. The parser is reused, so
// its old segments are cleared before Tokenize.
std::string Tokens(TCatalogParser& parser, const std::string& sql, const TCapabilityList& caps) {
  parser.SetCapabilities(caps);
  parser.Text = sql;
  parser.Segments.clear();
  parser.Tokenize();
  std::string out;
  for (const auto& s : parser.Segments)
    out += (out.empty() ? "" : " ") + s->Text + "/" + std::to_string(s->Code);
  return out;
}

TEST(SqlTokens, SegmentsAndCodes) {
  const TCapabilityList quote = {"ConstDelimiter='"};
  // Code 0 stands for words and quoted texts alike. A two-character operator needs adjacent
  // characters, so "a< >b" gives two segments. CR and LF separate words but a tab does not, which
  // leaves SELECT, tab and A as one plain word. The string built with an explicit length of 5
  // keeps its NUL, and the C behind it yields no segment.
  const std::vector<TokenCase> cases = {
      {"SELECT A,B FROM T", "SELECT/11 A/0 ,/2 B/0 FROM/12 T/0"},
      {"a<>b", "a/0 <>/6 b/0"},
      {"a< >b", "a/0 </10 >/8 b/0"},
      {"a<=b a>=b a>b a=b", "a/0 <=/9 b/0 a/0 >=/7 b/0 a/0 >/8 b/0 a/0 =/5 b/0"},
      {"'x y' X", "'x y'/0 X/0", quote},
      {"'ab'cd", "'ab'cd/0", quote},
      {"'it''s' x", "'it''s'/0 x/0", quote},
      {"[a]]b c] d", "[a]]b c]/0 d/0", {"NameDelimiter=["}},
      {"SELECT\tA", "SELECT\tA/0"},
      {"select distinct", "select/11 distinct/31"},
      {"\"SELECT\" SELECT", "\"SELECT\"/0 SELECT/11"},
      {"A+1 :P T1.A", "A+1/0 :P/0 T1/0 ./1 A/0"},
      {"SUM(A)", "SUM/42 (/3 A/0 )/4"},
      {"a\r\nb\nc", "a/0 b/0 c/0"},
      {"#01/02/2020# x", "#01/02/2020#/0 x/0", {"JetDateDelimiter=1"}},
      {std::string("A B\0C", 5), "A/0 B/0"},
      {"   ", ""},
      {"x'a b'y", "x'a b'y/0", quote},
  };
  TCatalogParser parser(DemoCatalog());
  for (const auto& c : cases) EXPECT_EQ(Tokens(parser, c.sql, c.caps), c.expected) << c.sql;
}

TEST(SqlTokens, OffsetsPointIntoTheText) {
  TCatalogParser parser(DemoCatalog());
  Tokens(parser, "SELECT  T1.Name<>'x'", {"ConstDelimiter='"});
  // Ends the test on a wrong count, since the loop below asks for six segments by index.
  ASSERT_EQ(parser.SegmentCount(), 6);
  // Offsets are zero-based and the end is inclusive: SELECT fills 0 to 5, two blanks take 6 and 7,
  // T1 is 8 to 9. The constant's 17 to 19 include its quotes.
  const std::vector<std::pair<int, int>> offsets = {{0, 5},   {8, 9},   {10, 10},
                                                    {11, 14}, {15, 16}, {17, 19}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(parser.GetSegment(i)->StartOffset, offsets[std::size_t(i)].first) << i;
    EXPECT_EQ(parser.GetSegment(i)->EndOffset, offsets[std::size_t(i)].second) << i;
    EXPECT_EQ(parser.GetSegment(i)->Index, i);
  }
}

TEST(SqlTokens, UnterminatedQuoteRaises2590AtTheLastSegment) {
  TCatalogParser parser(DemoCatalog());
  // The number is the index of the last segment completed before the open quote: seven precede
  // 'abc, so 6, and none in the second text, so -1. In the third, the doubled quote counts as a
  // character of the text, which therefore never closes.
  const std::vector<std::pair<std::string, int>> cases = {
      {"SELECT A FROM T WHERE A = 'abc", 6}, {"'abc", -1}, {"SELECT 'it''", 0}, {"[abc] [x", 0}};
  for (const auto& [sql, segment] : cases) {
    parser.SetCapabilities({"ConstDelimiter='", "NameDelimiter=["});
    parser.Text = sql;
    parser.Segments.clear();
    // Reset for each text, as the first expects 6 here and the second -1.
    parser.ErrorSegment = -1;
    try {
      parser.Tokenize();
      ADD_FAILURE() << sql;
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), 2590) << sql;
      EXPECT_EQ(parser.ErrorSegment, segment) << sql;
    }
  }
}

TEST(SqlTokens, UnquotedTextDropsDelimitersAndReadsDoubledOnes) {
  TCatalogParser parser(DemoCatalog());
  // In the last row the outer characters go by position: 'ab'cd loses its first quote and the d,
  // and the inner quote stays.
  const std::vector<std::tuple<TCapabilityList, std::string, std::string>> cases = {
      {{"ConstDelimiter='"}, "'it''s'", "it's"},
      {{"ConstDelimiter='"}, "''", ""},
      {{"NameDelimiter=["}, "[a]]b]", "a]b"},
      {{}, "\"Line \"\"No\"\"\"", "Line \"No\""},
      {{"JetDateDelimiter=1"}, "#2020-01-02#", "2020-01-02"},
      {{}, "plain", "plain"},
      {{"ConstDelimiter='"}, "'ab'cd", "ab'c"},
  };
  for (const auto& [caps, text, unquoted] : cases) {
    parser.SetCapabilities(caps);
    parser.Text = text;
    TQSegment segment(&parser, 0, int(text.size()) - 1);
    EXPECT_EQ(segment.UnquotedText(), unquoted) << text;
  }
}

TEST(SqlTokens, KeywordTableAndOperators) {
  // Lookup ignores case and needs the whole text to match, so SELECTS is a plain word, as is the
  // empty text.
  EXPECT_EQ(KeywordCode("descending"), tcDescending);
  EXPECT_EQ(KeywordCode("Containing"), tcContaining);
  EXPECT_EQ(KeywordCode("<>"), tcDiff);
  EXPECT_EQ(KeywordCode("SELECTS"), tcWord);
  EXPECT_EQ(KeywordCode(""), tcWord);
  EXPECT_EQ(TokenText(tcField), "");

  struct OpCase {
    int code;
    bool negated;
    TSQLOperator op;
  };
  // Negation gives the complement: NOT > becomes <= and NOT = becomes <>. Codes without a
  // condition operator give sqNone, here tcAnd plain and tcField negated.
  const std::vector<OpCase> cases = {
      {tcEqual, false, sqEqual},
      {tcSmaller, false, sqSmaller},
      {tcEqual, true, sqDiff},
      {tcDiff, true, sqEqual},
      {tcGreaterEqual, true, sqSmaller},
      {tcGreater, true, sqSmallerEqual},
      {tcSmallerEqual, true, sqGreater},
      {tcSmaller, true, sqGreaterEqual},
      {tcNull, false, sqIsNull},
      {tcNull, true, sqIsNotNull},
      {tcBetween, true, sqNotBetween},
      {tcIn, false, sqIn},
      {tcStarting, true, sqNotStartingWith},
      {tcContaining, false, sqContaining},
      {tcLike, true, sqNotLike},
      {tcAnd, false, sqNone},
      {tcField, true, sqNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OperatorOf(c.code, c.negated), c.op) << c.code << " " << c.negated;
  EXPECT_EQ(SqlOperatorText(sqNotStartingWith), "NOT STARTING WITH");
  EXPECT_EQ(SqlOperatorText(sqIsNotNull), "IS NOT NULL");
  EXPECT_EQ(SqlOperatorText(sqNone), "");
  // Reversing swaps the two sides and does not negate: a > b is b < a, while <> reads the same
  // both ways.
  EXPECT_EQ(ReverseJoinOperator(joGreater), joSmaller);
  EXPECT_EQ(ReverseJoinOperator(joSmallerEqual), joGreaterEqual);
  EXPECT_EQ(ReverseJoinOperator(joDiff), joDiff);
}

}  // namespace
}  // namespace qy::testing
