// The retoucher's installation dialogs on real widgets, offscreen, over
// temporary server, site and HOME folders, answers scripted; under Xvfb a
// screenshot of each (screenshots/pagemender_*.png).
#include "programs/pagemender/setup_forms.h"

#include <sys/stat.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lib/config.h"
#include "lib/language.h"
#include "lib/tests/test_support.h"
#include "platform/registry.h"
#include "programs/pagemender/workstation_setup.h"

namespace fs = std::filesystem;

namespace qy::testing {
namespace {

// Gives each dialog test its own HOME, XDG folders and registry files below the test folder, so
// that launchers and keys written by an installation can be looked at there. The scripted answers
// and the boxes shown are held by `ui_` of the base class.
class SetupForms : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* old = std::getenv(name);
      // An unset variable is kept as nullopt, apart from one set to an empty text, so that
      // TearDown can unset it again.
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    ::setenv("HOME", P("home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", P("home/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", P("home/config").c_str(), 1);
    SetRegistryHiveFile(RegistryHive::LocalMachine, P("machine.ini"));
    SetRegistryHiveFile(RegistryHive::CurrentUser, P("user.ini"));
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    CurrentRun().qyMuteMode = false;
  }
  void TearDown() override {
    SetRegistryHiveFile(RegistryHive::LocalMachine, {});
    SetRegistryHiveFile(RegistryHive::CurrentUser, {});
    // The environment belongs to the whole process; what stayed changed here would reach the tests
    // run after this one.
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    FoundationTest::TearDown();
  }
  void Write(const std::string& rel, const std::string& content, bool executable = false) {
    fs::create_directories(fs::path(P(rel)).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the content is written
    // before the mode is set.
    std::ofstream(P(rel), std::ios::binary) << content;
    ::chmod(P(rel).c_str(), executable ? 0755 : 0644);
  }
  void MakeServer() {
    Write("server/bin/pagemender", "#!/bin/sh\n", true);
    Write("server/bin/Lumidesk.ini", "[General]\nUserLanguage=fr\n");
    fs::create_directories(P("empty"));
    // Both source folders are empty: the archive exists, as a local installation requires, but
    // brings no control and no uninstaller.
    pagemender::PackLocalDat(P("server/bin/Local.dat"), P("empty"), P("empty"));
  }
  // A site with attached reports and `paths` database paths to give.
  void MakeSite(int paths, bool reports) {
    if (reports) Write("site/Reports/Sales.qnd", "report");
    // "Path" is already a real folder here, so these tests deal with the database placeholders
    // alone.
    std::string ini = "[General]\nAutoInstall=1\nPath=" + P("site") + "\n";
    // For the first path and a test folder "/t" this gives "Db=<Path:Ventes0:/t/data>", whose last
    // part is the path proposed in the edit.
    for (int i = 0; i < paths; ++i)
      ini += "[DataConnectors\\Feed" + std::to_string(i) + "]\nDb=<Path:Ventes" +
             std::to_string(i) + ":" + P("data") + ">\n";
    Write("site/bin/Lumidesk.ini", ini);
    fs::create_directories(P("data"));
  }
  // The boxes asked, by the start of their texts.
  bool Asked(std::uint16_t number) const {
    // Comparing the first 20 bytes is enough to tell the texts apart here, and differences further
    // on, such as a path filled in, do not matter.
    const std::string text = LangStr(number).substr(0, 20);
    for (const auto& a : ui_->asked)
      if (a.text.find(text) != std::string::npos) return true;
    return false;
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(SetupForms, LocalInstallationChoosesAsksAndInstalls) {
  MakeServer();
  TDlgLocalInstallForm form(P("server"), "4.1");
  EXPECT_EQ(form.windowTitle().toStdString(), LangStr(Msg::LocalInstallCaption));
  EXPECT_TRUE(form.rbRemote->isChecked());
  EXPECT_TRUE(form.pnLocalPath->isHidden());
  EXPECT_TRUE(form.btOk->isEnabled());
  form.rbLocal->click();
  // The local choice starts with an empty folder edit, which keeps OK disabled until a folder is
  // typed.
  EXPECT_FALSE(form.pnLocalPath->isHidden());
  EXPECT_FALSE(form.btOk->isEnabled());
  QTest::keyClicks(form.eLocalPath, QString::fromStdString(P("local")));
  EXPECT_TRUE(form.btOk->isEnabled());
  // Declined: closed with nothing installed.
  ui_->buttons = {IDNO};
  form.btOk->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_TRUE(Asked(Msg::LocalInstallConfirmLocal));
  EXPECT_FALSE(form.Installed());
  EXPECT_FALSE(fs::exists(P("local")));
  // Confirmed: installed, then said so.
  ui_->buttons = {IDYES, IDOK};
  // The same form is used again after its refusal, so the result has to change from Rejected to
  // Accepted.
  form.btOk->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(form.Installed());
  EXPECT_TRUE(Asked(Msg::LocalInstallDone));
  EXPECT_TRUE(fs::exists(P("local/bin/Lumidesk.ini")));
  EXPECT_TRUE(fs::exists(P("home/Desktop/Pagemender.desktop")));
}

TEST_F(SetupForms, AFailedInstallationKeepsTheDialogOpen) {
  MakeServer();
  // Without the archive the installation fails after the user has confirmed it, which is the case
  // wanted here.
  fs::remove(P("server/bin/Local.dat"));
  TDlgLocalInstallForm form(P("server"), "4.1");
  form.show();
  form.rbLocal->click();
  form.eLocalPath->setText(QString::fromStdString(P("local")));
  // The first answer confirms the installation, the second closes the error box.
  ui_->buttons = {IDYES, IDOK};
  form.btOk->click();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.Installed());
  EXPECT_TRUE(Asked(Msg::FileNotFound));
}

TEST_F(SetupForms, SiteFinalisationShowsWhatTheSiteNeeds) {
  // The height is 120, plus 8 and the reports group when shown, plus 8 and the paths' panel when
  // there are paths. Two paths give 120 + 36 = 156 for the panel and 156 + 8 + 120 = 284 in all;
  // six are held to four panels, 240.
  const struct {
    int paths;
    bool reports;
    int scroll, height;
  } rows[] = {{0, false, 0, 120}, {6, true, 240, 92 + 8 + 276 + 8 + 120}, {2, false, 120, 284}};
  for (const auto& r : rows) {
    // The "Reports" folder of the second row would otherwise still be there for the third, which
    // expects none.
    fs::remove_all(P("site"));
    MakeSite(r.paths, r.reports);
    const TConfig store(P("site/bin/Lumidesk.ini"));
    TDlgAutoInstallForm form(P("site"), store, "4.1");
    EXPECT_EQ(form.height(), r.height) << r.paths;
    EXPECT_EQ(form.gbReportDir->isHidden(), !r.reports);
    EXPECT_EQ(form.pnDataPaths->isHidden(), r.paths == 0);
    EXPECT_EQ(form.sbDataPaths->height(), r.scroll);
    ASSERT_EQ(form.DataEdits.size(), std::size_t(r.paths));
    if (r.paths == 0) continue;
    EXPECT_EQ(form.DataEdits[0]->text().toStdString(), P("data"));
    const auto* label = form.DataEdits[0]->parentWidget()->findChild<QLabel*>();
    EXPECT_EQ(label->text().toStdString(), LangStr(Msg::AutoInstallDataFolder) + " Ventes0");
  }
}

TEST_F(SetupForms, SiteFinalisationCancelsOrFinishesOnce) {
  MakeSite(2, true);
  const TConfig store(P("site/bin/Lumidesk.ini"));
  TDlgAutoInstallForm form(P("site"), store, "4.1");
  form.show();
  // Cancel, then Cancel in the warning: the dialog stays.
  ui_->buttons = {IDCANCEL};
  form.btCancel->click();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(Asked(Msg::AutoInstallNotFinished));
  // A reports folder to create, declined: 17, the dialog stays.
  form.eReportDir->setText(QString::fromStdString(P("mine")));
  // No to creating the folder, then OK for the error box that follows.
  ui_->buttons = {IDNO, IDOK};
  form.btOk->click();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(Asked(Msg::CreateDirectoryQuestion));
  EXPECT_EQ(store.ReadValue({crMachine, ""}, "AutoInstall", false), "1");
  // A folder typed by a path with ".." is written in the form the site reads;
  // one not made yet stays as typed.
  const QString roundabout = QString::fromStdString(P("data/../data"));
  form.DataEdits[0]->clear();
  // The keys arrive one by one, so the edit passes through "data/.." and must leave that text
  // alone until more is typed.
  QTest::keyClicks(form.DataEdits[0], roundabout);
  EXPECT_EQ(form.DataEdits[0]->text().toStdString(), P("data"));
  form.DataEdits[0]->setText(QString::fromStdString(P("data/new")));
  EXPECT_EQ(form.DataEdits[0]->text().toStdString(), P("data/new"));
  // The folder has to exist again before OK, as the check refuses a typed folder that does not.
  form.DataEdits[0]->setText(QString::fromStdString(P("data")));
  // Accepted: finalised; the final question answered No.
  ui_->asked.clear();
  // Yes creates the reports folder, No leaves the launcher for later, OK closes the last box.
  ui_->buttons = {IDYES, IDNO, IDOK};
  form.btOk->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.CreateLinkNow());
  EXPECT_TRUE(Asked(Msg::AutoInstallDoneLine1));
  EXPECT_TRUE(Asked(Msg::AutoInstallLinkLater));
  EXPECT_EQ(store.ReadValue({crMachine, ""}, "AutoInstall", false), "");
  EXPECT_TRUE(fs::exists(P("mine/Sales.qnd")));
  // The second edit was never touched, so the path proposed in its placeholder is what gets
  // written.
  EXPECT_EQ(store.ReadValue({crMachine, "DataConnectors\\Feed1"}, "Db", false), P("data"));
}

TEST_F(SetupForms, ScreenshotsOfTheInstallationDialogs) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (pagemender_setup_screenshots test)";
  const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  MakeServer();
  // Six paths are more than the four panels that fit, so the picture shows the scroll box at its
  // full height.
  MakeSite(6, true);
  const TConfig store(P("site/bin/Lumidesk.ini"));
  TDlgLocalInstallForm local(P("server"), "4.1");
  local.rbLocal->click();
  local.eLocalPath->setText(QString::fromStdString(P("local")));
  TDlgAutoInstallForm site(P("site"), store, "4.1");
  const std::pair<QWidget*, const char*> windows[] = {{&local, "local_install"},
                                                      {&site, "site_finalisation"}};
  for (const auto& [window, name] : windows) {
    // Without a frame and at the origin, the dialog begins at the screen's corner in the picture.
    window->setWindowFlag(Qt::FramelessWindowHint);
    window->move(0, 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Being exposed does not mean that everything is painted yet, hence the short wait with the
    // event loop running.
    QTest::qWait(200);
    const std::string shot = (out / (std::string("pagemender_") + name + ".png")).string();
    // The quotes keep paths with blanks in one piece; the result is 0 when the script ran and
    // ended without an error.
    EXPECT_EQ(std::system(
                  ("'" LUMI_TESTKIT_DIR "/xvfb.sh' shot '" + std::string(run) + "' '" + shot + "'")
                      .c_str()),
              0);
    // Hidden before the next round, since both windows are placed at the same spot and would cover
    // each other.
    window->hide();
  }
}

}  // namespace
}  // namespace qy::testing
