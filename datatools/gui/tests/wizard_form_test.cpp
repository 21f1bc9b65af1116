// The wizard's frame on real widgets, offscreen, over a design report with
// stand-in pages: the moves of Next and Prev by source type, the buttons, a
// refused page on OK, a report whose pages do not validate, and the
// screenshots under Xvfb.
#include "datatools/gui/wizard_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWhatsThis>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "dataengine/engine/data_engine.h"
#include "datatools/tests/wizard_fixture.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "output/printer/tests/fake_print_system.h"
#include "report/model/document.h"
#include "report/run/design/report_builder.h"

namespace qy {
namespace {

// A page whose answers are complete when its box is ticked; it refuses
// with `refuse` when that is set.
class StandInPage : public TWizardPageForm {
 public:
  explicit StandInPage(TWizardPage number)
      : TWizardPageForm(
            number == pgFolder ? Msg::WizardFolderCaption : Msg::WizardDatasourceCaption, 0) {
    PageNumber = number;
    complete = new QCheckBox(QString("complete %1").arg(int(number)), MainPanel());
    complete->setChecked(true);
    QObject::connect(complete, &QCheckBox::toggled, this, [this] { Wizard->UpdateButtons(); });
  }
  bool CanGoNext() const override { return complete->isChecked(); }
  void Validate(bool reportToTraining) override {
    ++validations;
    if (refuse >= 0) RaiseError(refuse, "stand-in");
    TWizardPageForm::Validate(reportToTraining);
  }
  QCheckBox* complete;
  int refuse = -1;
  int validations = 0;
};

class WizardForm : public testing::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    CurrentRun().qyMuteMode = false;  // refusals are shown through the UI service
    form_ = std::make_unique<TDlgWizardForm>(host_);
    for (int p = 0; p < 6; ++p) {
      auto page = std::make_unique<StandInPage>(TWizardPage(p));
      pages_[p] = page.get();
      form_->SetPage(std::move(page));
    }
  }
  void TearDown() override {
    form_.reset();
    WizardFixture::TearDown();
  }
  QPushButton* Button(const char* name) const { return form_->findChild<QPushButton*>(name); }
  void Show(TWizardPage start) {
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    EXPECT_EQ(form_->CurrentPage(), start);
  }
  void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }

  TWizardHost host_;
  std::unique_ptr<TDlgWizardForm> form_;
  StandInPage* pages_[6] = {};
};

TEST_F(WizardForm, NextAndPrevFollowTheSourceType) {
  report_->DataEngine()->SetDataSourceType(dsSql);
  form_->Init(*report_, pgFolder, true);
  Show(pgFolder);
  EXPECT_FALSE(Button("btPrev")->isEnabled());
  EXPECT_TRUE(pages_[0]->MainPanel()->isVisible());
  Click("btNext");
  EXPECT_EQ(form_->CurrentPage(), pgDatasource);
  EXPECT_FALSE(pages_[0]->MainPanel()->isVisible());
  EXPECT_EQ(form_->findChild<QLabel*>("pnTitle")->text(),
            QString::fromStdString(LangStr(Msg::WizardDatasourceCaption)));
  Click("btNext");
  EXPECT_EQ(form_->CurrentPage(), pgProcess);  // the selection page is skipped
  EXPECT_EQ(pages_[2]->validations, 0);
  Click("btPrev");
  EXPECT_EQ(form_->CurrentPage(), pgDatasource);
  // An incomplete page keeps Next off; ticking it gives it back.
  QTest::mouseClick(pages_[1]->complete, Qt::LeftButton);
  EXPECT_FALSE(Button("btNext")->isEnabled());
  QTest::mouseClick(pages_[1]->complete, Qt::LeftButton);
  EXPECT_TRUE(Button("btNext")->isEnabled());

  // The source type changes under way: the next move takes the new order.
  report_->DataEngine()->SetDataSourceType(dsAssembly);
  Click("btNext");
  EXPECT_EQ(form_->CurrentPage(), pgAssembly);
  EXPECT_FALSE(Button("btNext")->isEnabled());
  EXPECT_TRUE(Button("btOk")->isEnabled());
}

TEST_F(WizardForm, OkRevalidatesFromTheFirstPageAndShowsTheRefusingOne) {
  report_->DataEngine()->SetDataSourceType(dsTables);
  form_->Init(*report_, pgDatasource, true);
  Show(pgDatasource);
  Click("btNext");
  Click("btNext");
  ASSERT_EQ(form_->CurrentPage(), pgProcess);
  pages_[0]->refuse = Msg::InternalError;
  Click("btOk");
  EXPECT_EQ(form_->CurrentPage(), pgFolder);
  EXPECT_TRUE(form_->isVisible());
  ASSERT_EQ(ui_->asked.size(), 1u);  // the refusal was shown once
  EXPECT_NE(ui_->asked[0].text.find("stand-in"), std::string::npos);
  pages_[0]->refuse = -1;
  Click("btNext");
  Click("btNext");
  Click("btNext");
  Click("btNext");
  ASSERT_EQ(form_->CurrentPage(), pgDocument);
  Click("btOk");
  EXPECT_EQ(form_->result(), QDialog::Accepted);
  EXPECT_FALSE(form_->isVisible());
}

TEST_F(WizardForm, AReportWhosePagesDoNotValidateIsRefusedAtInit) {
  pages_[1]->refuse = 0;
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { form_->Init(*report_, pgDatasource, false); }, &detail),
            Msg::InternalError);
  EXPECT_EQ(detail, "TDlgWizardForm.Init");
}

// At Init the frame takes the default printer's margins; a list report's
// sheet shows the list picture inside the printable area, hatched outside.
TEST_F(WizardForm, TheSheetShowsThePrintersMarginsAndTheStylePicture) {
  testing::FakePrintSystem printers;
  printers.media = {21000, 29700, 2000, 2000, 2000, 2000};  // 2 cm all round
  form_->PrintSystem = &printers;
  report_->DataEngine()->SetDataSourceType(dsTables);
  ASSERT_NE(report_->GetBuilder(), nullptr);
  report_->GetBuilder()->Style = dsList;
  form_->Init(*report_, pgDatasource, true);
  Show(pgDatasource);
  form_->ShowSheetThumbnail(true);
  auto* box = form_->findChild<QWidget*>("pbThumbNail");
  ASSERT_TRUE(box && box->isVisible());
  const QImage sheet = box->grab().toImage();
  const double scale = form_->ThumbnailScale();
  const int margin = int(std::lround(2 * scale));
  // Outside the margin: white with red hatching; inside: the picture's
  // blue title bar near the top of the printable area.
  bool red = false, blue = false;
  for (int y = 2; y < margin; ++y)
    for (int x = 2; x < sheet.width() - 6; ++x) red |= sheet.pixelColor(x, y) == QColor(Qt::red);
  for (int y = margin + 2; y < margin + 20; ++y)
    for (int x = margin + 2; x < sheet.width() - margin - 6; ++x) {
      const QColor c = sheet.pixelColor(x, y);
      blue |= c.blue() > 120 && c.red() < 100 && c.green() < 130;
    }
  EXPECT_TRUE(red);
  EXPECT_TRUE(blue);
  // No default printer: the whole sheet is printable, outlined in black.
  printers.defaultIndex = -1;
  form_->ReadPrinterMargins();
  const QImage whole = box->grab().toImage();
  EXPECT_EQ(whole.pixelColor(1, whole.height() / 2), QColor(Qt::black));
  // Shift+F1 starts the what's-this mode; Escape leaves it.
  QTest::keyClick(form_.get(), Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
  QWhatsThis::leaveWhatsThisMode();
  EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
  EXPECT_FALSE(form_->findChild<QLabel*>("imProduct")->pixmap().isNull());
}

// A document of three columns gets two dotted lines across the sheet, seen
// through the list picture; a single column draws none.
TEST_F(WizardForm, TheSheetDrawsALineBetweenColumns) {
  testing::FakePrintSystem printers;
  printers.defaultIndex = -1;
  form_->PrintSystem = &printers;
  report_->DataEngine()->SetDataSourceType(dsTables);
  report_->GetBuilder()->Style = dsList;
  TDocument& document = report_->Design().Document();
  document.SetColumnCount(3);
  form_->Init(*report_, pgDatasource, true);
  Show(pgDatasource);
  form_->ShowSheetThumbnail(true);
  auto* box = form_->findChild<QWidget*>("pbThumbNail");
  const auto blackInColumn = [&](int x) {
    const QImage sheet = box->grab().toImage();
    int black = 0;
    for (int y = 2; y < sheet.height() - 6; ++y)
      black += sheet.pixelColor(x, y) == QColor(Qt::black);
    return std::pair{black, sheet.height() - 8};
  };
  const int w = box->width() - 4;
  for (int i = 1; i < 3; ++i) {
    const auto [black, height] = blackInColumn(ColumnLineX(w, i, 3));
    EXPECT_GT(black, height / 4) << i;  // dotted: about every other pixel
    EXPECT_LT(black, height) << i;
  }
  document.SetColumnCount(1);
  box->update();
  for (int i = 1; i < 3; ++i) EXPECT_EQ(blackInColumn(ColumnLineX(w, i, 3)).first, 0) << i;
}

// Linked to a training program, the frame stands at its fixed place beside
// the program's window.
TEST_F(WizardForm, WhileTrainingTheFrameStandsAtItsFixedPlace) {
  class TrainingHost : public TWizardHost {
   public:
    bool TrainingActive() const override { return true; }
  } training;
  QWidget main;
  main.setGeometry(40, 60, 700, 500);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  auto form = std::make_unique<TDlgWizardForm>(training, &main);
  form->SetPage(std::make_unique<StandInPage>(pgFolder));
  form->Init(*report_, pgFolder, true);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  const QRect screen = form->screen()->geometry();
  const TFramePlace place =
      TrainingFramePlace(screen.width(), main.frameGeometry().top(), main.frameGeometry().height(),
                         form->frameGeometry().height());
  EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(screen.left() + place.left, place.top));
}

class WizardScreenshot : public WizardForm {};

TEST_F(WizardScreenshot, FolderPageAndSheetThumbnail) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (wizard_screenshots test)";
  const std::filesystem::path out = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  report_->DataEngine()->SetDataSourceType(dsTables);
  form_->Init(*report_, pgFolder, true);
  form_->setWindowFlags(Qt::FramelessWindowHint);
  form_->setGeometry(0, 0, 760, 460);
  Show(pgFolder);
  const auto shoot = [&](const char* name) {
    QTest::qWait(200);
    ASSERT_TRUE(form_->screen()
                    ->grabWindow(0)
                    .toImage()
                    .copy(0, 0, 760, 460)
                    .save(QString::fromStdString((out / name).string())));
  };
  shoot("wizard_folder.png");
  Click("btNext");
  report_->GetBuilder()->Style = dsList;
  report_->Design().Document().SetColumnCount(2);
  form_->SetPrinterMargins(0.5, 0.4, 0.5, 0.4);
  form_->ShowSheetThumbnail(true);
  shoot("wizard_thumbnail.png");
}

}  // namespace
}  // namespace qy
