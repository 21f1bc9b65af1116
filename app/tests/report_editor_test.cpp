/*
 * Checks that EditReportOnCopy gives its callback a separate copy of the open report and lets the
 * outcome decide: false or an exception leaves the open report as it was, true brings the edit in
 * as one undo state. The fixture records the undo count and script lines of a freshly loaded
 * design, and the tests compare the open report with that baseline after the same edit.
 */
#include "app/report_editor.h"

#include <gtest/gtest.h>

#include "designer/tests/design_fixture.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "report/model/document.h"

namespace qy {
namespace {

class ReportEditorTest : public testing::DesignFixture {
 protected:
  void SetUp() override {
    DesignFixture::SetUp();
    LoadDesign(open_);
    // The edit clears this flag, so it has to start true; otherwise an applied edit and a dropped
    // one would look alike.
    ASSERT_TRUE(open_.Design().Document().RepeatGroupHeaders);
    states_ = open_.UndoCount();
    script_ = open_.CurrentScript()->Lines;
  }
  // The edit the wizard would make: group headers no longer repeated.
  static void Change(TDesignReport& copy) { copy.Design().Document().RepeatGroupHeaders = false; }
  TDesignReport open_{nullptr};
  int states_ = 0;
  std::vector<std::string> script_;
};

TEST_F(ReportEditorTest, ACancelledEditLeavesTheOpenReportAsItWas) {
  const bool modified = open_.Modified();
  TDesignReport* seen = nullptr;
  EXPECT_FALSE(EditReportOnCopy(
      open_,
      [&](TDesignReport& copy) {
        seen = &copy;
        EXPECT_EQ(copy.Design().Document().GetTitle(), open_.Design().Document().GetTitle());
        Change(copy);
        return false;
      },
      false));
  // Only the address is compared here, so nothing depends on the copy outliving the call.
  EXPECT_NE(seen, &open_);
  EXPECT_TRUE(open_.Design().Document().RepeatGroupHeaders);
  EXPECT_EQ(open_.UndoCount(), states_);
  EXPECT_EQ(open_.CurrentScript()->Lines, script_);
  EXPECT_EQ(open_.Modified(), modified);
  EXPECT_FALSE(ReportEditRunning());
}

TEST_F(ReportEditorTest, AConfirmedEditReplacesTheReportAndCanBeUndone) {
  EXPECT_TRUE(EditReportOnCopy(
      open_,
      [](TDesignReport& copy) {
        Change(copy);
        return true;
      },
      false));
  EXPECT_FALSE(open_.Design().Document().RepeatGroupHeaders);
  EXPECT_EQ(open_.UndoCount(), states_ + 1);
  EXPECT_TRUE(open_.Modified());
  open_.Undo();
  EXPECT_TRUE(open_.Design().Document().RepeatGroupHeaders);
  EXPECT_EQ(open_.CurrentScript()->Lines, script_);
}

TEST_F(ReportEditorTest, OneEditAtATimeAndAFailedEditChangesNothing) {
  int refused = 0;
  EXPECT_THROW(EditReportOnCopy(
                   open_,
                   [&](TDesignReport& copy) -> bool {
                     try {
                       // Runs while the outer edit is still in progress. Its refusal is caught
                       // here so that the outer callback goes on to change the copy and fail with
                       // its own error.
                       EditReportOnCopy(
                           open_, [](TDesignReport&) { return true; }, false);
                     } catch (const ECorvalenError& e) {
                       refused = e.Number();
                     }
                     Change(copy);
                     throw std::runtime_error("wizard failed");
                   },
                   false),
               std::runtime_error);
  EXPECT_EQ(refused, Msg::WizardAlreadyOpen);
  EXPECT_FALSE(ReportEditRunning());
  EXPECT_TRUE(open_.Design().Document().RepeatGroupHeaders);
  EXPECT_EQ(open_.UndoCount(), states_);
}

}  // namespace
}  // namespace qy
