/*
 * Checks how a help object turns contents, topic, context and index requests into targets handed
 * to its opener, here a lambda that records them instead of starting a browser. Requests count
 * only between InitHelp and FreeHelp; outside that span they open nothing.
 */
#include "lib/help.h"

#include <gtest/gtest.h>

#include "lib/tests/test_support.h"

namespace qy::testing {
namespace {

class HelpTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    help_.HelpFile = P("QuilloryHelp");
    std::filesystem::create_directories(help_.HelpFile);
    std::ofstream(P("QuilloryHelp/120.htm")) << "<html/>";
    help_.Opener = [this](const std::string& target) {
      opened_.push_back(target);
      return true;
    };
  }
  THelp help_;
  std::vector<std::string> opened_;
};

TEST_F(HelpTest, PagesOpenInTheBrowserOnceHelpIsActive) {
  help_.ShowHelpContents();
  EXPECT_TRUE(opened_.empty());  // not initialised yet
  help_.InitHelp();
  ASSERT_TRUE(help_.HelpActive());
  help_.ShowHelpTopic("", "");
  help_.ShowHelpTopic("/aide", "Page.html");
  help_.ShowHelpTopic("", "Fiche");
  // Context 120 has a page on disk and opens it; 121 has none, so the home page opens instead.
  help_.ShowHelpContext(120);
  help_.ShowHelpContext(121);
  help_.ShowHelpIndex("Relevé");
  const std::string home = P("QuilloryHelp/Home.htm");
  EXPECT_EQ(opened_,
            (std::vector<std::string>{home, "/aide/Page.html", P("QuilloryHelp/Fiche.htm"),
                                      P("QuilloryHelp/120.htm"), home,
                                      "file://" + P("QuilloryHelp/Index.htm") + "#Relevé"}));
  help_.FreeHelp();
  help_.ShowHelpContents();
  // Still the six targets from before: a request after FreeHelp adds nothing.
  EXPECT_EQ(opened_.size(), 6u);
}

TEST_F(HelpTest, WithoutAnOpenerHelpStaysUnavailable) {
  THelp help;
  const std::string path = std::getenv("PATH");
  // The environment belongs to the whole process, so PATH is put back before the checks, where a
  // failing ASSERT would leave the test early.
  setenv("PATH", P("empty").c_str(), 1);
  help.InitHelp();
  setenv("PATH", path.c_str(), 1);
  EXPECT_FALSE(help.HelpActive());
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].text, MakeMsg(1341, "", ".", false));
}

}  // namespace
}  // namespace qy::testing
