// The print sequence dialog on real widgets, offscreen: a sequence read into
// its panels and written back, the page options following the page break,
// deletion and moves keeping what the panels show, the refused empty target
// and the sharing options a new section switches.
#include "designer/gui/print_sequence_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "designer/gui/block_dialogs_form.h"
#include "designer/gui/dictionary_pick_form.h"
#include "designer/tests/design_fixture.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "platform/scripted_ui_service.h"

namespace qy {
namespace {

// Each test feeds a sequence string to TDlgPrintSequenceForm, acts on its panels as a user would,
// calls accept() and compares the string written back. Open sets Sequence before showing the form,
// so Items is ready to inspect when it returns. Messages pass through ui_, which records them in
// asked and gives the scripted answers in buttons. Accepting can also change the settings of
// report_, so a test that opens a section has to set ShareModel first. The screenshot class at the
// end reuses this fixture and runs only when LUMI_SCREENSHOT_RUN is set.
class PrintSequenceForm : public testing::DesignFixture {
 protected:
  void SetUp() override {
    DesignFixture::SetUp();
    auto ui = std::make_unique<ScriptedUIService>();
    // Taken before the move, which hands the service over and leaves ui null; ui_ only borrows it.
    ui_ = ui.get();
    SetUIService(std::move(ui));
    CurrentRun().qyMuteMode = false;
    report_ = &LoadSales(component_);
  }
  // The dialog on a sequence, shown.
  std::unique_ptr<TDlgPrintSequenceForm> Open(const std::string& sequence) {
    auto form = std::make_unique<TDlgPrintSequenceForm>(
        *report_, std::vector<std::string>{"Chapter", "Annex"});
    form->Sequence = sequence;
    form->show();
    return form;
  }
  // The messages shown so far, by number of their text.
  bool Shown(int number) const {
    // A substring search, so a message that adds details around the numbered text still counts.
    for (const auto& asked : ui_->asked)
      if (asked.text.find(LangStr(std::uint16_t(number))) != std::string::npos) return true;
    return false;
  }

  ScriptedUIService* ui_ = nullptr;
  TQuillory component_{nullptr};
  TDeviceReport* report_ = nullptr;
};

TEST_F(PrintSequenceForm, PanelsShowTheItemsAndWriteThemBack) {
  auto form = Open("+//Annex.qnd*3;/%Chapter;Chapter*2");
  ASSERT_EQ(form->Items.size(), 3U);
  const TBlockPanel& sub = *form->Items[0];
  EXPECT_TRUE(sub.rbSubReport->isChecked());
  EXPECT_EQ(sub.eSubReport->text(), "Annex.qnd");
  EXPECT_EQ(sub.seCount->value(), 3);
  // The prefix "+//" ticks all four boxes, and "*3" gives the count above.
  for (QCheckBox* box :
       {sub.chNewPage, sub.chResetPaging, sub.chForceFirstHeader, sub.chNewSection})
    EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
  EXPECT_FALSE(sub.chForceFirstHeader->isEnabled());  // implied by the reset
  const TBlockPanel& entry = *form->Items[1];
  EXPECT_TRUE(entry.rbTocEntry->isChecked());
  EXPECT_EQ(entry.cbBlock->currentText(), "Chapter");
  // isVisible() is false for every child of a hidden window, so this check relies on Open having
  // shown the form.
  EXPECT_FALSE(entry.pnOptions->isVisible());
  EXPECT_EQ(form->Current, 0);

  // The first item opens a section: with ShareModel false, accept() would turn it on and show a
  // message, and asked would not stay empty.
  report_->Settings().ShareModel = true;  // no warning due
  form->accept();
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(form->Sequence, "+//Annex.qnd*3;/%Chapter;Chapter*2");
  EXPECT_TRUE(ui_->asked.empty());
}

TEST_F(PrintSequenceForm, UntickingThePageBreakClearsItsOptions) {
  auto form = Open("+//Annex.qnd*3");
  TBlockPanel& sub = *form->Items[0];
  // Clicks near the left edge, on the indicator, because the middle of a wide box may lie past its
  // text, where a click does not toggle it.
  QTest::mouseClick(sub.chNewPage, Qt::LeftButton, {}, QPoint(4, sub.chNewPage->height() / 2));
  EXPECT_FALSE(sub.chResetPaging->isChecked());
  EXPECT_FALSE(sub.chNewSection->isChecked());
  EXPECT_FALSE(sub.chResetPaging->isEnabled());
  // A count of 1 is written without a suffix: with the prefix gone too, "+//Annex.qnd*3" shrinks
  // to "Annex.qnd".
  sub.seCount->setValue(1);
  form->accept();
  EXPECT_EQ(form->Sequence, "Annex.qnd");
}

TEST_F(PrintSequenceForm, EmptyTargetIsRefusedOnItsPanel) {
  auto form = Open("");
  // An empty sequence still opens with one panel, in block mode but with no block chosen.
  ASSERT_EQ(form->Items.size(), 1U);
  EXPECT_TRUE(form->Items[0]->rbBlock->isChecked());
  QTest::mouseClick(form->btAdd, Qt::LeftButton);
  // Gives the second panel a block, so the first is the one at fault and Current must be 0 after
  // the refusal.
  form->Items[1]->cbBlock->setCurrentIndex(0);
  form->accept();
  EXPECT_NE(form->result(), QDialog::Accepted);
  EXPECT_TRUE(Shown(Msg::SequenceBlockMissing));
  EXPECT_EQ(form->Current, 0);
  // The bad texts read as empty targets too: refused, never stored.
  for (const char* bad : {"***", "////", "%"}) {
    auto other = Open(bad);
    other->accept();
    EXPECT_NE(other->result(), QDialog::Accepted) << bad;
  }
}

TEST_F(PrintSequenceForm, DeleteAndMoveKeepWhatThePanelsShow) {
  auto form = Open("Chapter;Annex;.TOC");
  // Changes the panel only: the sequence string still says Annex for this item, so rebuilding the
  // panels from it after the deletion would lose the choice.
  form->Items[1]->cbBlock->setCurrentIndex(form->Items[1]->cbBlock->findText("Chapter"));
  form->SetCurrent(form->Items[0]);
  ui_->buttons = {IDYES};
  QTest::mouseClick(form->btDelete, Qt::LeftButton);
  ASSERT_EQ(form->Items.size(), 2U);
  EXPECT_EQ(form->Items[0]->cbBlock->currentText(), "Chapter");  // chosen, not yet stored
  EXPECT_EQ(form->Current, 0);
  // Chapter and .TOC swap places and Current follows the moved item to index 1, the last, where it
  // can go no further down.
  QTest::mouseClick(form->btMoveDown, Qt::LeftButton);
  EXPECT_EQ(form->Current, 1);
  EXPECT_FALSE(form->btMoveDown->isEnabled());
  form->accept();
  EXPECT_EQ(form->Sequence, ".TOC;Chapter");
}

TEST_F(PrintSequenceForm, NewSectionSwitchesTheSharingOptions) {
  // Both settings start opposite to what a new section needs, so accept() has to flip each one and
  // report it.
  report_->Settings().ShareModel = false;
  report_->Settings().ShareFixedBlocks = true;
  auto form = Open("+/Annex.qnd");
  form->accept();
  EXPECT_EQ(form->Sequence, "+/Annex.qnd");
  EXPECT_TRUE(form->SectionOpened);
  EXPECT_TRUE(report_->Settings().ShareModel);
  EXPECT_FALSE(report_->Settings().ShareFixedBlocks);
  EXPECT_TRUE(Shown(Msg::SequenceModelImposed));
  EXPECT_TRUE(Shown(Msg::SequenceFixedBlocksReleased));
}

}  // namespace
}  // namespace qy

namespace qy {
namespace {

// Under Xvfb (dialog_screenshots test): the block creation list, the import
// dialog over the demo's Invoices report and the print sequence dialog,
// kept in screenshots/ to be looked at.
class DialogScreenshot : public PrintSequenceForm {
 protected:
  // Returns void, as the ASSERT macros require; a failed one leaves this helper but not the
  // calling test.
  void Shoot(QWidget& window, const char* name) {
    const std::filesystem::path out = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(out);
    window.move(0, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(200);
    // Grabs the whole screen and crops it to the window with its frame, so the window must be
    // exposed and painted first, hence the waits above.
    const QImage shot = window.screen()->grabWindow(0).toImage().copy(window.frameGeometry());
    ASSERT_TRUE(shot.save(QString::fromStdString((out / name).string())));
  }
};

TEST_F(DialogScreenshot, BlockDialogsAndPrintSequence) {
  if (!std::getenv("LUMI_SCREENSHOT_RUN")) GTEST_SKIP() << "runs under Xvfb";
  TDlgCreateBlockForm create(*report_);
  Shoot(create, "create_block.png");
  TDlgImportBlocksForm import(component_, *report_);
  import.eReportName->setText(QString::fromStdString((demo_ / "Invoices.qnd").string()));
  import.lbBlocks->item(0)->setCheckState(Qt::Checked);
  Shoot(import, "import_blocks.png");
  auto form = Open("+//Annex.qnd*3;/%Chapter;.TOC");
  form->setWindowTitle(QString::fromStdString(LangStr(Msg::SequenceAfterCaption) + " Detail"));
  Shoot(*form, "print_sequence.png");
  TDlgSelectInDictionaryForm pick;
  pick.PickKind = design::pkFormats;
  pick.TypeCode = dtFloat;
  pick.Repository = repository_.get();
  // Called after the kind, type and repository are set, since they decide what is listed.
  ASSERT_TRUE(pick.FillObjectList());
  Shoot(pick, "dictionary_pick.png");
}

}  // namespace
}  // namespace qy
