/*
 * Opens progress windows with MsgProgressOpen, drives them through the returned TProgressMessage
 * or by firing a view callback as the user would, and reads the outcome from the views in
 * ui_->progress. Entries there stand in opening order and remain after their window closes, so a
 * closed one can still be examined. The count, first and visible look-ups work on state shared by
 * all open windows, so opening one window can change another.
 */
#include "lib/tests/test_support.h"

namespace qy::testing {
namespace {

using ProgressTest = FoundationTest;

TEST_F(ProgressTest, OpenShowsMessageAndCancelButton) {
  TProgressMessage* p = MsgProgressOpen(4, [](bool&) {});
  ASSERT_NE(p, nullptr);
  // A reference, so the later expectations see what SetCanCancel and Display change.
  const auto& view = ui_->progress.back();
  EXPECT_EQ(view.caption, "Quillory");
  EXPECT_EQ(view.cancelText, "Abort");
  EXPECT_TRUE(view.canCancel);
  EXPECT_EQ(view.width, 356);
  EXPECT_TRUE(view.visible);
  EXPECT_EQ(view.label, "File not found.\n ");
  p->SetCanCancel(false);
  EXPECT_EQ(view.width, 275);
  // An empty first text keeps the message line; the other two are joined by a space on the second
  // line, which is why the label opened with "\n ".
  p->Display("", "Reading", "12");
  EXPECT_EQ(view.label, "File not found.\nReading 12");
  EXPECT_EQ(FirstProgressMessage(), p);
  EXPECT_EQ(VisibleProgressMessage(), p);
}

TEST_F(ProgressTest, TrayTips) {
  TProgressMessage* p = MsgProgressOpen(0);
  EXPECT_FALSE(p->CanCancel());
  p->Display(std::string(25, 'm'), "", "3/9");
  // 25 letters are cut to 17 plus "...", 20 in all, before the counter; the 20 letters below fit
  // uncut and keep the counter 3/9.
  EXPECT_EQ(p->TrayTip(), std::string(17, 'm') + "... 3/9");
  p->Display(std::string(20, 'm'));
  EXPECT_EQ(p->TrayTip(), std::string(20, 'm') + " 3/9");
  p->Display("short", "", std::string(80, 'c'));
  EXPECT_EQ(p->TrayTip().size(), 63u);
  p->Iconize();
  EXPECT_TRUE(ui_->progress.back().inTray);
  // In the tray the view's tip follows each Display: "short" is kept and the counter replaced.
  p->Display("", "", "4/9");
  EXPECT_EQ(ui_->progress.back().trayTip, "short 4/9");
}

TEST_F(ProgressTest, OnlyOneWindowOnScreen) {
  TProgressMessage* first = MsgProgressOpen(0);
  TProgressMessage* second = MsgProgressOpen(0);
  EXPECT_TRUE(first->InTray());
  EXPECT_FALSE(ui_->progress[0].visible);
  EXPECT_EQ(VisibleProgressMessage(), second);

  second->Close();
  EXPECT_EQ(ProgressMessageCount(), 1);
  EXPECT_TRUE(first->InTray());  // stays in the tray until the user asks
  EXPECT_EQ(VisibleProgressMessage(), nullptr);
  first->View().onTrayDoubleClick();
  EXPECT_FALSE(first->InTray());
  EXPECT_TRUE(ui_->progress[0].visible);

  // The close and minimize boxes send the window to the tray.
  first->View().onCloseRequested();
  EXPECT_TRUE(first->InTray());
  EXPECT_EQ(ProgressMessageCount(), 1);
  first->Restore();
  first->View().onMinimized();
  EXPECT_TRUE(first->InTray());
}

TEST_F(ProgressTest, CancelHandlerDecides) {
  int calls = 0;
  bool keepOpen = true;
  bool closed = false;
  TProgressMessage* p = MsgProgressOpen(0, [&](bool& cancel) {
    ++calls;
    // The flag arrives true; a handler that leaves it so lets the window close, one that clears it
    // keeps the window.
    EXPECT_TRUE(cancel);
    if (keepOpen) cancel = false;
  });
  p->OnClosed = [&] { closed = true; };
  p->View().onCancelClicked();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ProgressMessageCount(), 1);
  EXPECT_FALSE(p->InTray());  // back on screen
  keepOpen = false;
  p->View().onCancelClicked();
  EXPECT_TRUE(closed);
  EXPECT_EQ(ProgressMessageCount(), 0);
  EXPECT_TRUE(ui_->progress[0].destroyed);

  TProgressMessage* plain = MsgProgressOpen(0);
  plain->btCancelClick();  // without a handler the window closes
  EXPECT_EQ(ProgressMessageCount(), 0);
}

TEST_F(ProgressTest, BoxesSendTheWindowToTheTray) {
  TProgressMessage* p = MsgProgressOpen(0);
  MsgInformation(4);
  ASSERT_EQ(ui_->progressVisibleDuringBox.size(), 1u);
  EXPECT_FALSE(ui_->progressVisibleDuringBox[0]);
  EXPECT_FALSE(p->InTray());  // back afterwards
}

TEST_F(ProgressTest, MuteAndPreferences) {
  // This preference only sends new windows to the tray, while mute mode below opens none and gives
  // nullptr.
  ProcessSetup().qyWantProgressMessages = false;
  TProgressMessage* p = MsgProgressOpen(0);
  EXPECT_TRUE(p->InTray());
  EXPECT_FALSE(ui_->progress.back().visible);
  MsgProgressCloseAll();
  EXPECT_EQ(FirstProgressMessage(), nullptr);
  CurrentRun().qyMuteMode = true;
  EXPECT_EQ(MsgProgressOpen(4), nullptr);
}

TEST_F(ProgressTest, FatalErrorClosesEveryWindow) {
  ProcessSetup().qyFatalErrorsEnabled = false;
  MsgProgressOpen(0);
  MsgProgressOpen(0);
  RaiseFatal(2, "x");
  EXPECT_EQ(ProgressMessageCount(), 0);
  UnRaiseError(ECorvalenError(4, "y"));
  EXPECT_EQ(ui_->asked.back().text, "File not found : y");
}

}  // namespace
}  // namespace qy::testing
