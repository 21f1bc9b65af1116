// The rules of an opening that need no data: the words of a keyword filter
// and the data viewer's size classes.
#include <gtest/gtest.h>

#include "dataengine/engine/memory/keyword_filter.h"
#include "dataengine/engine/open/data_size.h"

namespace qy::testing {
namespace {

TEST(KeywordFilterTest, SplitsWordsPhrasesAndPlusSigns) {
  struct Case {
    const char* filter;
    std::vector<std::string> keywords;
  } cases[] = {
      {"\"rue de la paix\" +lyon", {"RUE DE LA PAIX", "LYON"}},
      {"  +  + ", {}},
      {"", {}},
      {"a+b", {"A+B"}},  // a plus inside a word belongs to it
      {"word\"two words\"", {"WORD", "TWO WORDS"}},
      {"\"unfinished phrase", {"UNFINISHED PHRASE"}},
      {"\"+ in quotes\"", {"+ IN QUOTES"}},
      {"\"\" x", {"X"}},  // an empty phrase is no keyword
      {"été", {"ETE"}},   // upper case without accents, as texts are compared
  };
  for (const Case& c : cases) EXPECT_EQ(SplitKeywords(c.filter), c.keywords) << c.filter;
}

TEST(KeywordFilterTest, EveryKeywordMustOccurInSomeText) {
  const std::vector<std::string> texts = {"DUPONT", "LYON"};
  EXPECT_TRUE(TextsHoldKeywords({}, texts));
  EXPECT_TRUE(TextsHoldKeywords({}, {}));  // no keyword: every record stays
  EXPECT_TRUE(TextsHoldKeywords({"PON", "LY"}, texts));
  EXPECT_FALSE(TextsHoldKeywords({"PON", "PARIS"}, texts));
  EXPECT_FALSE(TextsHoldKeywords({"TLY"}, texts));  // not across two texts
}

TEST(DataSizeTest, CapAndClassesFollowTheReadingTime) {
  EXPECT_EQ(RecordCountCap(0.01), 12000);
  EXPECT_EQ(RecordCountCap(0.0001), 100000);
  struct Case {
    double perRecord;
    std::int32_t count;
    TDataSize size;
    std::int32_t seconds;
  } cases[] = {
      {0.01, 900, dsMedium, 9},  {0.01, 140, dsSmall, 1},  {0.01, 200, dsMedium, 2},
      {0.01, 1000, dsLarge, 10}, {0.01, -1, dsTooMuch, 0}, {0.001, 1400, dsSmall, 1},
  };
  for (const Case& c : cases) {
    std::int32_t seconds = -5;
    EXPECT_EQ(ClassifyDataSize(c.perRecord, c.count, seconds), c.size) << c.count;
    EXPECT_EQ(seconds, c.seconds) << c.count;
  }
}

}  // namespace
}  // namespace qy::testing
