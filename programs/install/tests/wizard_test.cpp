// The installation wizard driven page by page with QTest: a package built by
// Python installs into the test's prefix; launchers, file types and the
// configuration are read back by desktop-file-validate, xdg-mime and
// Python's configparser. Each page is saved as a picture in screenshots/.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "lib/language.h"
#include "lib/system/facts.h"
#include "lib/tests/test_support.h"
#include "platform/registry.h"
#include "programs/install/main_form.h"
#include "programs/install/wizard_rules.h"

namespace fs = std::filesystem;

namespace qy::testing {
namespace {

using namespace qy::install;

// Drives the real wizard form by clicks and field edits, then inspects what it installed with
// outside programs. The fixture moves the home folders and the machine's settings into the test's
// folder, builds packages through a Python script and finds widgets by object name. Answers to
// questions are queued in ui_->buttons before the click that asks them, and the questions are read
// back from ui_->asked. The pages have to be passed in order, as each is reached from the one
// before. The last test expects the form's constructor itself to refuse a package.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

class Wizard : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    // Launchers, file types and settings would otherwise land in the folders of whoever runs the
    // test.
    for (const auto& [name, rel] : {std::pair{"HOME", ""}, std::pair{"XDG_DATA_HOME", "data"},
                                    std::pair{"XDG_CONFIG_HOME", "config"}}) {
      const char* old = std::getenv(name);
      // A variable that was not set is kept as nullopt, apart from an empty one, so that TearDown
      // can unset it again.
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      ::setenv(name, P(rel).c_str(), 1);
    }
    // This setting outlives the fixture, so TearDown has to clear it for the tests that follow.
    SetRegistryHiveFile(RegistryHive::LocalMachine, P("settings/machine.reg"));
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  }
  void TearDown() override {
    SetRegistryHiveFile(RegistryHive::LocalMachine, {});
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    FoundationTest::TearDown();
  }
  void Write(const std::string& rel, const std::string& content) {
    fs::create_directories(fs::path(P(rel)).parent_path());
    std::ofstream(P(rel), std::ios::binary) << content;
  }
  using TItems = std::vector<std::pair<std::string, std::string>>;
  // A package of these items (name, content) in the folder "cd/".
  std::string Package(const TItems& items) {
    std::string command =
        "/usr/bin/python3 " LUMI_TEST_SOURCE_DIR "/make_pak.py '" + P("cd/install.pak") + "' good";
    // Contents are stored under plain numbers, which keeps the package's own names and folders out
    // of the source paths.
    int n = 0;
    for (const auto& [name, content] : items) {
      const std::string file = "content/" + std::to_string(++n);
      Write(file, content);
      command += " '" + name + "' '" + P(file) + "'";
    }
    // Write makes folders only for the items; the one for the package must be there before the
    // script writes into it.
    fs::create_directories(P("cd"));
    EXPECT_EQ(std::system(command.c_str()), 0);
    return P("cd/install.pak");
  }
  // QY is the one program beside Base, and the licences in two languages make the welcome page
  // offer a choice.
  std::string Package() {
    return Package(
        {{"Base/bin/quillory", "#!/bin/sh\n"},
         {"QY/Models/Invoice.qmd", "model"},
         {"LANG_fr/QY/Help/index.htm", "aide"},
         {"LANG_fr/Base/Licence.htm", "<html><body><p>Contrat de licence</p></body></html>"},
         {"LANG_en/Base/Licence.htm", "<html><body><p>Licence agreement</p></body></html>"}});
  }
  // findChild gives null for an unknown name and also for a widget of another type; the name is
  // reported in both cases.
  template <typename W>
  static W* Find(QWidget& form, const char* name) {
    W* widget = form.findChild<W*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // The pictures go to the build folder, outside the test's own, and the number in a name keeps
  // them in page order.
  void Shot(QWidget& form, const std::string& name) {
    const std::string folder = LUMI_TEST_BINARY_DIR "/screenshots";
    fs::create_directories(folder);
    EXPECT_TRUE(form.grab().save(QString::fromStdString(folder + "/install_" + name + ".png")));
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Every page change is checked with ASSERT, since the widgets of a later page mean nothing if the
// wizard has not reached it.
TEST_F(Wizard, APackageInstallsPageByPage) {
  TMainForm form(Package(), "4.1");
  form.show();
  // isVisible is true only for a widget whose window is shown, so the checks below need the form
  // on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto* next = Find<QPushButton>(form, "btNext");
  EXPECT_EQ(form.CurrentPage(), wpWelcome);
  auto* languages = Find<QWidget>(form, "pnLang");
  EXPECT_TRUE(languages->isVisible()) << "two languages";
  // The two panels are centred as one row: English first, French 90 pixels to its right.
  EXPECT_EQ(Find<QWidget>(form, "pnLangen")->x(), FirstLanguagePanelLeft(languages->width(), 2));
  EXPECT_EQ(Find<QWidget>(form, "pnLangfr")->x(), Find<QWidget>(form, "pnLangen")->x() + 90);
  QTest::mouseClick(Find<QLabel>(form, "imLangen"), Qt::LeftButton);
  EXPECT_EQ(form.Engine().InstallerLanguage(), "en") << "the flag chooses";
  // French is clicked last, so the rest of the walk is in French.
  QTest::mouseClick(Find<QLabel>(form, "laLangfr"), Qt::LeftButton);
  EXPECT_EQ(form.Engine().InstallerLanguage(), "fr") << "so does the name";
  EXPECT_EQ(Find<QStackedWidget>(form, "nbImage")->currentWidget()->objectName(), "First");
  Shot(form, "0_welcome");

  QTest::mouseClick(next, Qt::LeftButton);
  ASSERT_EQ(form.CurrentPage(), wpComponents);
  auto* quillory = Find<QCheckBox>(form, "chCompQuillory");
  EXPECT_TRUE(quillory->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(form, "chCompTidewell")->isEnabled()) << "not in the package";
  // A program that is not in the package shows a grey picture beside its disabled box.
  EXPECT_TRUE(Find<QLabel>(form, "imCompTidewell")->pixmap().toImage().isGrayscale());
  EXPECT_FALSE(Find<QLabel>(form, "imCompQuillory")->pixmap().toImage().isGrayscale());
  QTest::mouseClick(Find<QLabel>(form, "imCompTidewell"), Qt::LeftButton);
  EXPECT_FALSE(Find<QCheckBox>(form, "chCompTidewell")->isChecked()) << "disabled stays";
  QTest::mouseClick(Find<QLabel>(form, "imCompQuillory"), Qt::LeftButton);
  EXPECT_FALSE(quillory->isChecked()) << "the picture toggles its box";
  QTest::mouseClick(Find<QLabel>(form, "imCompQuillory"), Qt::LeftButton);
  EXPECT_TRUE(next->isEnabled());
  // The first click clears the only program and blocks Next; the second ticks it again, as the
  // later pages need it chosen.
  quillory->click();
  EXPECT_FALSE(next->isEnabled()) << "no program";
  quillory->click();
  auto* grid = Find<QTableWidget>(form, "grSizes");
  // Row 0 holds the headings, so a second row means at least one file system is listed.
  ASSERT_GE(grid->rowCount(), 2);
  // The heading is padded with blanks, hence the comparison of the trimmed text.
  EXPECT_EQ(grid->item(0, 2)->text().trimmed().toStdString(), LangStr(Msg::InstallSpaceFree));
  EXPECT_TRUE(grid->item(0, 1)->text().startsWith(' ')) << "centred by blanks";
  EXPECT_TRUE(grid->item(1, 0)->text().startsWith('/')) << "a mount point";
  EXPECT_TRUE(
      grid->item(1, 1)->text().endsWith(QString::fromStdString(LangStr(Msg::InstallMegabytes))));
  EXPECT_EQ(grid->currentColumn(), 3) << "the current cell out of sight";
  Shot(form, "1_components");

  QTest::mouseClick(next, Qt::LeftButton);
  ASSERT_EQ(form.CurrentPage(), wpContract);
  // Neither answer is chosen yet: Next waits for an acceptance, and the absence of a refusal is
  // not enough.
  EXPECT_FALSE(next->isEnabled());
  QTest::mouseClick(Find<QPushButton>(form, "btShowContract"), Qt::LeftButton);
  ASSERT_NE(form.ContractWindow(), nullptr);
  // Without its first letter the word matches both "Licence" and "licence", so the text passes in
  // either language.
  EXPECT_TRUE(form.ContractWindow()->Browser()->toPlainText().contains("icence"));
  form.ContractWindow()->close();
  // Refusing comes before accepting, so the acceptance must also lift the block.
  Find<QRadioButton>(form, "rbContractReject")->click();
  EXPECT_TRUE(Find<QLabel>(form, "laContractRefused")->isVisible());
  EXPECT_FALSE(next->isEnabled());
  Find<QRadioButton>(form, "rbContractAccept")->click();
  EXPECT_TRUE(next->isEnabled());
  Shot(form, "2_contract");

  QTest::mouseClick(next, Qt::LeftButton);
  ASSERT_EQ(form.CurrentPage(), wpPath);
  auto* path = Find<QLineEdit>(form, "ePath");
  auto* alert = Find<QLabel>(form, "laPathAlert");
  const std::string programs = GetProgramFilesDir();
  // This folder belongs to the machine and may be absent; the alert is then not exercised.
  if (fs::is_directory(programs)) {
    path->setText(QString::fromStdString(programs));
    EXPECT_EQ(alert->text().toStdString(), LangStr(Msg::InstallIntoProgramsRoot));
    EXPECT_FALSE(next->isEnabled());
    Shot(form, "3_path_programs_root");
  }
  // The prefix does not exist yet, so the page announces a folder to create, and an alert from the
  // text before must be gone.
  path->setText(QString::fromStdString(P("prefix")));
  EXPECT_FALSE(alert->isVisible());
  EXPECT_EQ(Find<QLabel>(form, "laPathComment")->text().toStdString(),
            LangStr(Msg::InstallFolderToCreate));
  EXPECT_TRUE(next->isEnabled());
  Shot(form, "3_path");
  // Each click on Next asks whether to create the folder. The first answer is no and keeps the
  // page; the second is yes, creates the folder and moves on. Both are queued beforehand because
  // the question comes during the click.
  ui_->buttons = {IDNO, IDYES};
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_EQ(form.CurrentPage(), wpPath) << "the folder is not to be created";
  QTest::mouseClick(next, Qt::LeftButton);
  ASSERT_EQ(form.CurrentPage(), wpOptions);
  ASSERT_EQ(ui_->asked.size(), 2u);
  EXPECT_NE(ui_->asked[1].text.find(LangStr(Msg::InstallCreateFolder)), std::string::npos);
  // The folder is made on leaving the path page, before anything is installed.
  EXPECT_TRUE(fs::is_directory(P("prefix")));

  auto* install = Find<QPushButton>(form, "btInstall");
  Find<QRadioButton>(form, "rbIconNewFolder")->click();
  // A new icon folder needs a name: an empty one disables Install. The name given next becomes the
  // folder under data/applications where the launcher is looked for below.
  Find<QLineEdit>(form, "eNewIconFolder")->setText("");
  EXPECT_FALSE(install->isEnabled());
  Find<QLineEdit>(form, "eNewIconFolder")->setText("Lumidesk");
  EXPECT_TRUE(install->isEnabled());
  // This choice puts the settings into bin/Lumidesk.ini, which Python reads back at the end; the
  // next test keeps the default.
  Find<QRadioButton>(form, "rbConfigIni")->click();
  Shot(form, "4_options");

  QTest::mouseClick(install, Qt::LeftButton);
  EXPECT_EQ(form.CurrentPage(), wpInstall);
  // The click returns while the install page is still shown. qWaitFor keeps the event loop
  // running, for at most 20 seconds, until the form reports the end.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.InstallationDone(); }, 20000));
  EXPECT_EQ(form.CurrentPage(), wpEnd);
  EXPECT_EQ(Find<QStackedWidget>(form, "nbImage")->currentWidget()->objectName(), "End");
  Shot(form, "6_end");

  const std::string prefix = P("prefix/");
  EXPECT_EQ(fs::status(prefix + "bin/quillory").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  // The component's name is dropped on the way: QY/Models becomes Models, and LANG_fr/QY/Help
  // becomes Lang/fr/Help.
  EXPECT_EQ(ReadFile(prefix + "Models/Invoice.qmd"), "model");
  EXPECT_EQ(ReadFile(prefix + "Lang/fr/Help/index.htm"), "aide");
  const std::string launcher = P("data/applications/Lumidesk/Quillory.desktop");
  ASSERT_TRUE(fs::exists(launcher));
  // The validator prints nothing about a correct launcher, so empty output means success.
  EXPECT_EQ(Output("desktop-file-validate '" + launcher + "'"), "");
  // The variable is emptied so that the desktop it names does not steer the answer.
  EXPECT_EQ(Output("XDG_CURRENT_DESKTOP= xdg-mime query default application/x-lumidesk-qndfile"),
            "lumidesk-qndfile.desktop\n");
  const std::string config = Output(
      "/usr/bin/python3 -c \"import configparser,sys\nc=configparser.ConfigParser("
      "interpolation=None)\nc.read(sys.argv[1])\nprint(c['General']['Path'], "
      "c['General']['Version'])\" '" +
      prefix + "bin/Lumidesk.ini'");
  // Path ends in a slash, and Version is the one given to the form's constructor.
  EXPECT_EQ(config, prefix + " 4.1\n");
  // Cleared before the form closes, so that the test does not end by running what it installed.
  Find<QCheckBox>(form, "chRunSoftware")->setChecked(false);
  form.close();
}

// The built suite's package installed through the pages into a new folder,
// its settings in the machine's store (the default choice): the installed
// designer reads them there, runs the demo report on the demo database and
// leaves them where they are (no Lumidesk.ini of its own that would hide
// them).
TEST_F(Wizard, TheSuiteInstalledInTheMachineStoreRunsItsDemo) {
  // Undoes the fixture's redirection: with no file set, the store's place is the installer's own
  // choice, and the checks below look for it under the prefix.
  SetRegistryHiveFile(RegistryHive::LocalMachine, {});
  const std::string package = P("cd/install.pak");
  // The script's normal output is dropped; its exit status alone tells whether there is a package
  // to install.
  ASSERT_EQ(std::system(("/usr/bin/python3 " LUMI_TEST_SOURCE_DIR
                         "/../package/make_package.py " LUMI_SUITE_DIR " " LUMI_TEST_SOURCE_DIR
                         "/../../../demo '" +
                         package + "' >/dev/null")
                            .c_str()),
            0);
  TMainForm form(package, "4.1");
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto* next = Find<QPushButton>(form, "btNext");
  QTest::mouseClick(next, Qt::LeftButton);
  // The components page is passed with its boxes as they were preset.
  QTest::mouseClick(next, Qt::LeftButton);
  ASSERT_EQ(form.CurrentPage(), wpContract);
  Find<QRadioButton>(form, "rbContractAccept")->click();
  QTest::mouseClick(next, Qt::LeftButton);
  ASSERT_EQ(form.CurrentPage(), wpPath);
  Find<QLineEdit>(form, "ePath")->setText(QString::fromStdString(P("inst")));
  // One question is expected here, about creating the new folder.
  ui_->buttons = {IDYES};
  QTest::mouseClick(next, Qt::LeftButton);
  ASSERT_EQ(form.CurrentPage(), wpOptions);
  EXPECT_TRUE(Find<QRadioButton>(form, "rbConfigRegistry")->isChecked());
  QTest::mouseClick(Find<QPushButton>(form, "btInstall"), Qt::LeftButton);
  // The whole suite has far more to unpack than the small package above, so the limit is 60
  // seconds instead of 20.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.InstallationDone(); }, 60000));
  Find<QCheckBox>(form, "chRunSoftware")->setChecked(false);
  form.close();

  const std::string prefix = P("inst/");
  EXPECT_TRUE(fs::exists(prefix + "settings/machine-registry.ini"));
  EXPECT_FALSE(fs::exists(P("cd/settings"))) << "beside the installer";
  EXPECT_TRUE(fs::exists(prefix + "Favorites/Live/Demo/SalesByRegion.qnd"));
  // The offscreen platform needs no display. The shell appends the exit code to the program's own
  // output, so one string serves both the check and the failure message.
  const std::string run = Output("'" + prefix + "bin/quillory' -platform offscreen '" + prefix +
                                 "Demo/SalesByRegion.qnd' Format=PDF PARAM_Du=01/01/2024 "
                                 "PARAM_Au=30/06/2024; echo exit $?");
  EXPECT_NE(run.find("exit 0"), std::string::npos) << run;
  // The PDF lies beside the report and bears its name. A region's name in its text shows that data
  // reached the page, with the accented letter intact.
  EXPECT_NE(Output("pdftotext '" + prefix + "Demo/SalesByRegion.pdf' -").find("Île-de-France"),
            std::string::npos);
  // Looked for only after the run, because the designer could have written the file itself.
  EXPECT_FALSE(fs::exists(prefix + "bin/Lumidesk.ini")) << "it would hide the machine's store";
}

// The installer speaks through a flag of its welcome page and shows a
// panel for every language of its package: a language it has no flag for
// stops it.
TEST_F(Wizard, LanguagesWithoutAFlagStopTheInstaller) {
  // In the first package Italian is the sole language, so the installer itself would have to speak
  // it; in the second English is there too and Italian is only one more panel. The differing
  // details tell which of the two checks stopped it.
  const struct {
    const char* what;
    TItems items;
    const char* detail;
  } cases[] = {
      {"the installer's own language", {{"LANG_it/Base/Licence.htm", "x"}}, "#2"},
      {"another language of the package",
       {{"LANG_en/Base/Licence.htm", "x"}, {"LANG_it/Base/Licence.htm", "x"}},
       "#3"},
  };
  for (const auto& c : cases) {
    // Both packages are built at the same path, so nothing of the case before may remain.
    fs::remove_all(P("cd"));
    const std::string package = Package(c.items);
    try {
      // The constructor has to throw; reaching the next line means that the package was accepted.
      TMainForm form(package, "4.1");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), Msg::InvalidCdRom) << c.what;
      EXPECT_EQ(e.Detail(), c.detail) << c.what;
    }
  }
}

}  // namespace
}  // namespace qy::testing
