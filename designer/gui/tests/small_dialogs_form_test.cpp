// The replace and small print dialogs on real widgets, offscreen: the
// replacement offered only while "Remplacer par" is ticked, and the printer
// and orientation chosen held even when the print is cancelled, over a
// print system in memory.
#include "designer/gui/small_dialogs_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "designer/tests/design_fixture.h"
#include "lib/run_context.h"
#include "platform/scripted_ui_service.h"

namespace qy {
namespace {

// Two printers, the second the default; options saved are kept.
class TwoPrinters : public TPrintSystem {
 public:
  std::vector<TPrintOptions> saved;
  bool DefaultExists() override { return true; }
  std::vector<std::string> Destinations(std::int32_t& index) override {
    // The default printer travels back through the reference as a zero-based position: 1 names
    // "Bureau", which the form must then show first.
    index = 1;
    return {"Atelier", "Bureau"};
  }
  bool DefaultMedia(const std::string&, TPrintMedia&) override { return true; }
  std::int32_t DefaultResolution(const std::string&) override { return 600; }
  TPrintOptions Options(const std::string&) override {
    return {{"media", "iso_a4_210x297mm"}, {"orientation-requested", "3"}};
  }
  std::vector<std::string> Supported(const std::string&, const std::string&) override { return {}; }
  bool SaveUserDefaults(const std::string&, const TPrintOptions& options) override {
    // Keeps a copy of each set of options handed over, so that a test can count how often the form
    // really stored them.
    saved.push_back(options);
    return true;
  }
  std::int32_t SendPdfJob(const std::string&, const std::string&, const std::string&,
                          const TPrintOptions&, std::string&) override {
    return 0;
  }
};

class SmallDialogs : public testing::DesignFixture {
 protected:
  void SetUp() override {
    DesignFixture::SetUp();
    // The raw pointer is taken before the move, since ownership passes on with SetUIService; ui_
    // only looks into the installed service and must not delete it.
    auto ui = std::make_unique<ScriptedUIService>();
    ui_ = ui.get();
    SetUIService(std::move(ui));
    CurrentRun().qyMuteMode = false;
  }
  ScriptedUIService* ui_ = nullptr;
};

TEST_F(SmallDialogs, ReplacementOnlyWhileReplaceIsTicked) {
  TDlgReplaceForm form;
  EXPECT_EQ(form.windowTitle(), "Recherche et remplacement");
  EXPECT_FALSE(form.eReplaceValue->isEnabled());
  EXPECT_FALSE(form.chWantConfirmation->isEnabled());
  form.show();
  // The click is aimed at the box itself, 6 pixels from the left edge at mid-height. By default
  // QTest clicks the centre of the widget, which in a wide check box can lie past the text, where
  // Qt ignores it.
  QTest::mouseClick(form.chWantReplace, Qt::LeftButton, {},
                    QPoint(6, form.chWantReplace->height() / 2));
  EXPECT_TRUE(form.eReplaceValue->isEnabled());
  EXPECT_TRUE(form.chWantConfirmation->isChecked());
  QTest::keyClicks(form.eReplaceValue, "Total");
  // The second click unticks the box again: the typed "Total" has to vanish, and the confirmation
  // has to be both unchecked and disabled, not just greyed with its tick left.
  QTest::mouseClick(form.chWantReplace, Qt::LeftButton, {},
                    QPoint(6, form.chWantReplace->height() / 2));
  EXPECT_TRUE(form.eReplaceValue->text().isEmpty());
  EXPECT_FALSE(form.chWantConfirmation->isChecked());
  EXPECT_FALSE(form.chWantConfirmation->isEnabled());
}

TEST_F(SmallDialogs, PrinterAndOrientationHoldEvenWhenCancelled) {
  TwoPrinters system;
  TSmallPrintSettings current;
  int copies = 0;
  bool options = false;
  // Queued before the dialog opens, because ExecuteSmallPrintDialog blocks in its modal loop; the
  // lambda then runs inside that loop and plays the user.
  QTimer::singleShot(0, [&] {
    auto* form = dynamic_cast<TDlgSmallPrintDialogForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->cbPrinters->currentText(), "Bureau");  // the default
    EXPECT_TRUE(form->rbPortrait->isChecked());
    form->cbPrinters->setCurrentIndex(0);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is emitted by hand.
    emit form->cbPrinters->activated(0);
    QTest::mouseClick(form->rbLandscape, Qt::LeftButton, {},
                      QPoint(6, form->rbLandscape->height() / 2));
    form->eCopies->setValue(3);
    // Takes the place of the driver's options window. It notes whether the printer passed is the
    // one just chosen, and its true stands for accepted options, which the form then saves once.
    form->OptionsDialog = [&](const std::string& printer, TPrintOptions&) {
      options = printer == "Atelier";
      return true;
    };
    form->EditOptions();
    // Cancels the dialog and so ends the modal loop; the values checked below must have reached
    // the caller all the same.
    form->reject();
  });
  EXPECT_FALSE(ExecuteSmallPrintDialog(current, copies, nullptr, system));
  EXPECT_EQ(copies, 3);
  EXPECT_EQ(current.Printer, "Atelier");
  EXPECT_TRUE(current.Landscape);
  EXPECT_TRUE(options);
  EXPECT_EQ(system.saved.size(), 1u);
  // The driver's settings hold for every program: said once.
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_NE(ui_->asked[0].text.find(LangStr(Msg::PrinterOptionsForAllApps)), std::string::npos);
}

// Under Xvfb: both dialogs kept in screenshots/ (looked at).
TEST_F(SmallDialogs, Screenshots) {
  if (!std::getenv("LUMI_SCREENSHOT_RUN")) GTEST_SKIP() << "runs under Xvfb";
  const std::filesystem::path out = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  const auto shoot = [&](QWidget& window, const char* name) {
    window.move(0, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(200);
    // Window 0 grabs the whole screen, from which the frame's rectangle is cut, so the title bar
    // is in the picture too. That is why the window is first moved to the corner and waited for.
    const QImage shot = window.screen()->grabWindow(0).toImage().copy(window.frameGeometry());
    ASSERT_TRUE(shot.save(QString::fromStdString((out / name).string())));
  };
  TDlgReplaceForm replace;
  replace.eSearchValue->setText("Montant");
  // Ticked before the text is set, so that the picture shows the replacement line enabled and
  // filled.
  replace.chWantReplace->click();
  replace.eReplaceValue->setText("Total");
  shoot(replace, "replace.png");
  TwoPrinters system;
  TSmallPrintSettings current;
  TDlgSmallPrintDialogForm print(current, system);
  shoot(print, "small_print.png");
}

}  // namespace
}  // namespace qy
