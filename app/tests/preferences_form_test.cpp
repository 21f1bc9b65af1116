// The preferences dialog on real widgets, offscreen, over a private INI
// configuration: margins converted with the unit, the stored paper and
// margins shown, the training box following the demo favourites, OK writing
// the key table (read back by Python's configparser), Cancel writing
// nothing. Under Xvfb its three pages are kept as screenshots.
#include "app/preferences_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "env/tests/data_test_support.h"
#include "lib/config.h"
#include "lib/gui/tests/cut_texts.h"
#include "lib/language.h"
#include "lib/run_context.h"
#include "lib/system/facts.h"
#include "lib/worklog.h"
#include "platform/spawn.h"
#include "viewer/gui/model_gallery_form.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// Each test starts from known stored preferences that env_ has already loaded. config_ is the INI
// store itself, so a test can compare the whole file or look up one value through Python,
// independently of the program's own reader.
class PreferencesForm : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    BindLanguageLibrary(TEST_SUITE, "fr");
    CurrentRun().Language = LanguageTexts(Process().Language);
    env_->LangManager.AddLanguage("fr", "Français");
    env_->LangManager.SetCurrentLanguage("fr");
    // The first test expects this value to be gone after OK, which proves something only if it was
    // there before.
    Store(crUser, "", "WorkingLog", "1");  // left from an earlier session
    Store(crUser, ModuleName(), "DefaultUnit", "Cm");
    Store(crUser, ModuleName(), "DefaultMargins", "1.5,1.0,1.5,1.0");
    Store(crUser, ModuleName(), "DefaultPaperSize", "B4,Landscape");
    // Loading comes after the stores, because the dialog is checked against what env_ holds and a
    // later store needs another load.
    env_->LoadUserPrefs(ModuleName());
  }
  void TearDown() override {
    CurrentRun().Language = {};
    UnbindLanguageLibrary();
    DataTest::TearDown();
  }
  // Shows the dialog without running it modally, so the test keeps control, works the widgets
  // itself and calls accept() or reject(). A test that wants other stored values must store and
  // reload them before this call.
  std::unique_ptr<TDlgPreferencesForm> Open() {
    auto form = std::make_unique<TDlgPreferencesForm>(*env_, ModuleName(),
                                                      std::vector<std::string>{"fr", "en"});
    form->show();
    return form;
  }
  // A value of the INI store as configparser reads it ("<absent>" if none).
  std::string PythonReads(const std::string& section, const std::string& name) const {
    const std::string out = config_ + ".txt";
    // strict=False tolerates repeated sections and names, optionxform=str keeps the case of names,
    // and the raw parser leaves percent signs alone. The answer goes through a file because
    // RunProgram is used here only for its exit status.
    const std::string script =
        "import configparser,sys\n"
        "c=configparser.RawConfigParser(strict=False)\nc.optionxform=str\n"
        "c.read(sys.argv[1],encoding='utf-8')\n"
        "open(sys.argv[4],'w').write(c.get(sys.argv[2],sys.argv[3],fallback='<absent>'))\n";
    if (RunProgram({"/usr/bin/python3", "-c", script, config_, section, name, out}) != 0)
      return "<python failed>";
    return ReadFile(out);
  }
};

TEST_F(PreferencesForm, ShowsTheStoredPaperAndConvertsMarginsWithTheUnit) {
  auto form = Open();
  // The index is the position in the list while the item's data is the paper code, so the two
  // differ: position 11 holds code 12.
  EXPECT_EQ(form->cbPaperSize->currentIndex(), 11);  // the first B4, code 12
  EXPECT_EQ(form->cbPaperSize->currentData().toInt(), 12);
  EXPECT_TRUE(form->rbLandscape->isChecked());
  EXPECT_TRUE(form->rbCm->isChecked());
  form->pcPrefs->setCurrentWidget(form->tabNewReports);
  // The click lands 4 pixels from the left edge, on the round indicator. The default point is the
  // widget's centre, which can lie beyond the label of a wide button and would then miss it.
  QTest::mouseClick(form->rbInch, Qt::LeftButton, {}, QPoint(4, form->rbInch->height() / 2));
  // 1.5 cm / 2.54 = 0.5906, shown as 0.59, and 1.0 / 2.54 = 0.3937, shown as 0.39.
  EXPECT_EQ(form->Margins[0]->text(), "0.59");
  EXPECT_EQ(form->Margins[1]->text(), "0.39");
  EXPECT_EQ(form->Margins[2]->text(), "0.59");
  form->RestoreDefaultColors();
  form->accept();
  EXPECT_EQ(form->result(), QDialog::Accepted);
  const std::string program = ModuleName();
  EXPECT_EQ(PythonReads(program, "DefaultUnit"), "Inch");
  // The store keeps three decimals and drops the leading zero: 0.5906 becomes .591. Taking the
  // rounded text of the boxes would have given .59.
  EXPECT_EQ(PythonReads(program, "DefaultMargins"), ".591,.394,.591,.394");
  EXPECT_EQ(PythonReads(program, "DefaultPaperSize"), "B4,Landscape");
  EXPECT_EQ(PythonReads(program, "NormalLinkColor"), "Blue");
  EXPECT_EQ(PythonReads(program, "RunningLinkColor"), "Red");
  EXPECT_EQ(PythonReads(program, "VisitedLinkColor"), "Purple");
  EXPECT_EQ(PythonReads("General", "UserLanguage"), "fr");
  // "WorkingLog" unticked: removed, not written "0".
  EXPECT_EQ(PythonReads("General", "WorkingLog"), "<absent>");
  // The environment read the preferences again.
  EXPECT_EQ(TEnvironment::ValueOf(env_->UserPrefs, "DefaultUnit"), "Inch");
}

// Three margins instead of four make all four zero. An unknown paper, orientation or unit leaves
// its control with nothing chosen.
TEST_F(PreferencesForm, BadStoredValuesAndCancel) {
  Store(crUser, ModuleName(), "DefaultMargins", "1.5,1.0,1.5");
  Store(crUser, ModuleName(), "DefaultPaperSize", "Custom,Sideways");
  Store(crUser, ModuleName(), "DefaultUnit", "Furlong");
  env_->LoadUserPrefs(ModuleName());
  // Taken after the test's own stores, so the comparison at the end covers only what the dialog
  // did.
  const std::string before = ReadFile(config_);
  auto form = Open();
  for (QDoubleSpinBox* margin : form->Margins) EXPECT_EQ(margin->text(), "0.00");
  EXPECT_EQ(form->cbPaperSize->currentIndex(), -1);
  EXPECT_FALSE(form->rbPortrait->isChecked() || form->rbLandscape->isChecked());
  EXPECT_FALSE(form->rbCm->isChecked() || form->rbInch->isChecked());
  // Unticking the demo favourites disables and unticks the training proposal.
  form->chProposeTraining->setChecked(true);
  // The proposal was ticked just before, so finding it unticked afterwards shows that this click
  // did it and not the initial state.
  QTest::mouseClick(form->chDisplayDemoFavorites, Qt::LeftButton, {},
                    QPoint(4, form->chDisplayDemoFavorites->height() / 2));
  EXPECT_FALSE(form->chProposeTraining->isEnabled());
  EXPECT_FALSE(form->chProposeTraining->isChecked());
  form->reject();
  EXPECT_EQ(ReadFile(config_), before);
}

TEST_F(PreferencesForm, TheGalleryButtonChoosesTheModel) {
  // The suite's Classic model, and Aurore in the shared models folder.
  fs::create_directories(folder_ / "shared");
  // Both models have the same content, so only the file name can give the second one its name
  // Aurore.
  fs::copy_file(fs::path(TEST_SUITE) / "Models" / "Classic.qnd", folder_ / "shared" / "Aurore.qnd");
  env_->SharedModelPath = (folder_ / "shared").string() + "/";
  auto form = Open();
  // Starting on Classic means that Aurore at the end can only come from the gallery.
  form->cbModelName->setCurrentIndex(form->cbModelName->findText("Classic"));
  int shown = 0;
  // The click on btShowGallery returns only once the gallery has closed, so its answer is queued
  // first and runs inside the gallery's event loop. If no gallery appears, shown stays 0 and the
  // count below fails.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* gallery = dynamic_cast<TDlgModelGalleryForm*>(w); gallery && gallery->isVisible()) {
        shown = int(gallery->Rows().size());
        gallery->grGallery->setCurrentCell(0, 0);
        gallery->btOk->click();
      }
  });
  form->btShowGallery->click();
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(form->cbModelName->currentText(), "Aurore");
}

TEST_F(PreferencesForm, RefusingTheWorkingLogKeepsTheDialogOpen) {
  CurrentRun().qyMuteMode = false;
  // The No answers the question accept() asks about the log. The refusal unticks the box and
  // leaves the dialog without a result.
  ui_->buttons = {IDNO};
  auto form = Open();
  // SetUp stored "WorkingLog" as 1, yet the box starts unticked: it does not follow the stored
  // value here.
  EXPECT_FALSE(form->chWantLog->isChecked());
  form->chWantLog->setChecked(true);
  form->accept();
  EXPECT_NE(form->result(), QDialog::Accepted);
  EXPECT_FALSE(form->chWantLog->isChecked());
  EXPECT_FALSE(LogActive());
}

// Each page shows each of its texts whole.
TEST_F(PreferencesForm, NoPageCutsATextOff) {
  auto form = Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  for (int page = 0; page < form->pcPrefs->count(); ++page) {
    SCOPED_TRACE(page);
    form->pcPrefs->setCurrentIndex(page);
    // Each cut text is a failure of its own, so one run lists them all, with the page number from
    // the trace.
    for (const std::string& cut : testing::CutTexts(*form)) ADD_FAILURE() << cut;
  }
}

TEST_F(PreferencesForm, Screenshots) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (preferences_screenshots test)";
  const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  auto form = Open();
  form->move(0, 0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  for (int page = 0; page < 3; ++page) {
    form->pcPrefs->setCurrentIndex(page);
    QTest::qWait(200);
    // Window 0 is the whole screen. The crop to the frame geometry keeps the dialog with its
    // frame, which is why the dialog was moved to the corner first.
    const QImage shot = form->screen()->grabWindow(0).toImage().copy(form->frameGeometry());
    const std::string name = "preferences_" + std::to_string(page) + ".png";
    ASSERT_TRUE(shot.save(QString::fromStdString((out / name).string())));
  }
}

}  // namespace
}  // namespace qy
