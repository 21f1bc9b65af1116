// The data-source page's rules: join candidates over three tables joined
// pairwise, the join's direction, completeness and refusals per source
// type, and the wizard preferences.
#include "datatools/source_page_rules.h"

#include <gtest/gtest.h>

#include <functional>

#include "lib/messages.h"
#include "lib/msg_names.h"

namespace qy {
namespace {

std::string Joined(const std::vector<std::string>& tables) {
  std::string out;
  for (const std::string& t : tables) out += (out.empty() ? "" : ",") + t;
  return out;
}

int ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return -1;
}

TEST(JoinCandidates, ThreeTablesJoinedPairwise) {
  // A-B, A-C and B-C (the last written from C's side).
  const std::vector<TJoinEnds> joins = {{"A", "B"}, {"a", "C"}, {"C", "b"}};
  struct Case {
    std::vector<TTreeDataset> tree;
    int index;
    const char* candidates;
  };
  const Case cases[] = {
      // A alone: B and C are offered.
      {{{"A", -1, true}}, 0, "B,C"},
      // A with B joined: below B only C (A is the main table).
      {{{"A", -1, true}, {"B", 0, true}}, 1, "C"},
      // C joined below A: B no longer offers it; A keeps its own children.
      {{{"A", -1, true}, {"B", 0, true}, {"C", 0, true}}, 1, ""},
      {{{"A", -1, true}, {"B", 0, true}, {"C", 0, true}}, 0, "B,C"},
      // An unselected dataset offers nothing (its subtree goes).
      {{{"A", -1, true}, {"B", 0, false}}, 1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Joined(JoinCandidates(c.tree, c.index, joins)), c.candidates) << c.index;
  EXPECT_FALSE(JoinReversed(joins[0], "a"));
  EXPECT_TRUE(JoinReversed(joins[2], "B"));
}

TEST(SourcePage, CompletenessAndRefusalsPerSourceType) {
  struct Case {
    TSourceFacts facts;
    bool complete;
    int error;  // -1: accepted
  };
  const int none = Msg::NoColumnInDataList;
  const int noReport = Msg::SourceReportUndefined;
  const Case cases[] = {
      {{dsTables, true, 0, "", false, 2}, true, -1},
      {{dsTables, true, 0, "", false, 0}, true, none},
      {{dsTables, false, 0, "", false, 0}, false, none},
      {{dsView, true, 0, "", false, 1}, true, -1},
      {{dsView, true, 0, "", false, 2}, true, none},
      {{dsSql, false, 0, "", false, 1}, false, -1},
      {{dsSql, false, 3, "", false, 1}, true, -1},
      {{dsReport, false, 0, "Sales.qnd", false, 0}, true, noReport},
      {{dsReport, false, 0, "Sales.qnd", true, 1}, true, -1},
      {{dsReport, false, 0, "", false, 0}, false, noReport},
      {{dsAssembly, false, 0, "", false, 0}, true, -1},
      {{dsNone, false, 0, "", false, 0}, false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SourcePageComplete(c.facts), c.complete) << int(c.facts.type);
    EXPECT_EQ(ErrorNumber([&] { CheckSource(c.facts); }), c.error) << int(c.facts.type);
  }
}

TEST(SourcePage, WizardPreferences) {
  for (const char* off : {"0", "FALSE", "false"}) EXPECT_FALSE(WizardPreferenceOn(off)) << off;
  for (const char* on : {"1", "TRUE", "", "yes"}) EXPECT_TRUE(WizardPreferenceOn(on)) << on;
}

}  // namespace
}  // namespace qy
