// The file choice of the UI service: the filter texts, the mute answer and
// the scripted one.
#include "platform/ui_service.h"

#include <gtest/gtest.h>

#include "platform/scripted_ui_service.h"

namespace qy {
namespace {

TEST(UIServiceTest, FileFiltersSplitIntoDescriptionsAndPatterns) {
  // Entries are compared member by member, so the order of descriptions and of patterns counts.
  // The blank after the semicolon in "*.xls; *.xlsx" must be gone from the pattern.
  struct Case {
    std::string filter;
    std::vector<FileFilterEntry> entries;
  } cases[] = {
      {"Tous fichiers|*.*", {{"Tous fichiers", {"*.*"}}}},
      {"Classeurs|*.xls; *.xlsx|Tous|*.*", {{"Classeurs", {"*.xls", "*.xlsx"}}, {"Tous", {"*.*"}}}},
      {"Analyses|*.wdd|", {{"Analyses", {"*.wdd"}}}},  // a closing bar
      {"Sans motif", {{"Sans motif", {"*"}}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitFileFilter(c.filter), c.entries) << c.filter;
}

TEST(UIServiceTest, TheFileChoiceIsCancelledWhenMuteAndScriptedInTests) {
  std::vector<std::string> log;
  // The logger writes into a local vector held by reference, so `log` has to outlive `mute`.
  MuteUIService mute([&](const std::string& line) { log.push_back(line); });
  const OpenFileBox box{"Emplacement", "Tous fichiers|*.*", "/data/shop.xlsx"};
  EXPECT_EQ(mute.SelectFile(box), std::nullopt);
  EXPECT_EQ(log, (std::vector<std::string>{"File selection not shown: Emplacement"}));

  ScriptedUIService scripted;
  // Each call uses up one scripted answer, so a single entry serves the first call and leaves none
  // for the second.
  scripted.files = {"/data/other.xlsx"};
  EXPECT_EQ(scripted.SelectFile(box), "/data/other.xlsx");
  EXPECT_EQ(scripted.SelectFile(box), std::nullopt);  // no answer left: cancelled
  // The cancelled call is recorded too. `text` holds the proposed file name, while `fileBoxes`
  // keeps the other fields of the box.
  ASSERT_EQ(scripted.asked.size(), 2u);
  EXPECT_EQ(scripted.asked[0].kind, "SelectFile");
  EXPECT_EQ(scripted.asked[0].text, "/data/shop.xlsx");
  EXPECT_EQ(scripted.fileBoxes[1].filter, "Tous fichiers|*.*");
}

}  // namespace
}  // namespace qy
