// The block dialogs on real widgets, offscreen: a block created from the
// design view by a double-click in the list (one undo state, a new band),
// and blocks of another demo report imported after the overwrite question.
#include "designer/gui/block_dialogs_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "designer/gui/block_viewer.h"
#include "designer/gui/design_viewer_form.h"
#include "designer/tests/design_fixture.h"
#include "lib/run_context.h"
#include "platform/scripted_ui_service.h"
#include "report/model/report_block.h"

namespace qy {
namespace {

// Gives each test its own report component with a design loaded, and a shown form over it. The
// questions the program asks go to a scripted service instead of the screen.
class BlockDialogsForm : public testing::DesignFixture {
 protected:
  void SetUp() override {
    DesignFixture::SetUp();
    auto ui = std::make_unique<ScriptedUIService>();
    // The plain pointer is taken before the move gives the service away; tests use it to queue
    // answers and read what was asked.
    ui_ = ui.get();
    SetUIService(std::move(ui));
    CurrentRun().qyMuteMode = false;
    component_ = std::make_unique<TDesignReport>(nullptr);
    LoadDesign(*component_);
    form_ = std::make_unique<TDesignViewerForm>(*component_);
    form_->resize(1000, 700);
    form_->show();
    form_->LoadReport();
  }
  void TearDown() override {
    // The form was built on a reference to the component, so it must go first.
    form_.reset();
    component_.reset();
    DesignFixture::TearDown();
  }
  // Runs `act` on the modal dialog of type T once it shows.
  template <class T>
  void OnDialog(std::function<void(T&)> act) {
    // The timer fires only once an event loop runs, here the dialog's own, so OnDialog must come
    // before the call that opens the dialog. `act` is captured by copy because OnDialog has
    // returned by then.
    QTimer::singleShot(0, [act] {
      auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      act(*dialog);
    });
  }

  ScriptedUIService* ui_ = nullptr;
  std::unique_ptr<TDesignReport> component_;
  std::unique_ptr<TDesignViewerForm> form_;
};

TEST_F(BlockDialogsForm, DoubleClickCreatesTheBlockInOneState) {
  const int states = component_->UndoCount();
  OnDialog<TDlgCreateBlockForm>([](TDlgCreateBlockForm& dialog) {
    QList<QTableWidgetItem*> found = dialog.grBlocks->findItems("UserBlock1", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(dialog.grBlocks->item(found[0]->row(), 1)->text(), "Bloc utilisateur");
    // visualItemRect is in viewport coordinates, so the row has to be scrolled into view or the
    // clicks would miss it.
    dialog.grBlocks->scrollToItem(found[0]);
    const QPoint at = dialog.grBlocks->visualItemRect(found[0]).center();
    QTest::mouseClick(dialog.grBlocks->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(dialog.grBlocks->viewport(), Qt::LeftButton, {}, at);
  });
  form_->CreateBlock();
  ASSERT_NE(component_->Design().FindBlock("UserBlock1"), nullptr);
  EXPECT_NE(form_->BandNamed("UserBlock1"), nullptr);
  // Creating the block must cost the user a single undo step, however many changes it makes
  // inside.
  EXPECT_EQ(component_->UndoCount(), states + 1);
  // Selected, with its band shown.
  EXPECT_EQ(form_->Selection().Kind(), design::skBlock);
  EXPECT_EQ(form_->Selection().SelectedBlock(), component_->Design().FindBlock("UserBlock1"));
  EXPECT_TRUE(form_->BandNamed("UserBlock1")->IsShown());
}

TEST_F(BlockDialogsForm, ImportAsksBeforeReplacing) {
  const std::string invoices = (demo_ / "Invoices.qnd").string();
  const int states = component_->UndoCount();
  // The answer is queued beforehand, because the question comes up while ImportBlocks is still
  // running.
  ui_->buttons = {IDYES};
  OnDialog<TDlgImportBlocksForm>([&](TDlgImportBlocksForm& dialog) {
    // A report that does not exist leaves the list empty. Setting an existing name fills it at
    // once, with no further action, and OK stays disabled until a block is ticked.
    dialog.eReportName->setText(QString::fromStdString((demo_ / "None.qnd").string()));
    EXPECT_EQ(dialog.lbBlocks->count(), 0);
    dialog.eReportName->setText(QString::fromStdString(invoices));
    ASSERT_GT(dialog.lbBlocks->count(), 1);
    EXPECT_FALSE(dialog.btOK->isEnabled());
    QList<QListWidgetItem*> detail = dialog.lbBlocks->findItems("Detail", Qt::MatchExactly);
    ASSERT_EQ(detail.size(), 1);
    detail[0]->setCheckState(Qt::Checked);
    EXPECT_TRUE(dialog.btOK->isEnabled());
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
  });
  form_->ImportBlocks();
  // One question is expected, and its text must name the block about to be replaced.
  ASSERT_EQ(ui_->asked.size(), 1U);
  EXPECT_NE(ui_->asked[0].text.find("     Detail"), std::string::npos);
  EXPECT_EQ(component_->UndoCount(), states + 1);
  // The Detail now holds the invoices' fields.
  TQuillory other(nullptr);
  // The source report is loaded a second time, apart from the import, to have something
  // independent to compare with.
  other.Repository = repository_.get();
  other.ReportDir = demo_.string();
  other.SetReportName("Invoices.qnd");
  const TReportBlock& source = *other.LaidOutReport(dvLoad).FindBlock("Detail");
  const TReportBlock& imported = *component_->Design().FindBlock("Detail");
  component_->Design().Install();
  // This check is fatal because the loop indexes both blocks by the source's count; with fewer
  // imported fields it would ask for fields that are not there.
  ASSERT_EQ(imported.FieldCount(), source.FieldCount());
  for (int i = 0; i < source.FieldCount(); ++i)
    EXPECT_EQ(imported.Fields(i).Name(), source.Fields(i).Name());
}

}  // namespace
}  // namespace qy
