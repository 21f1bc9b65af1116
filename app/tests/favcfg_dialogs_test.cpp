// The favourite properties, connection, configuration and site builder
// dialogs on real widgets, offscreen, over a private configuration: a
// folder named after its database with its "Folder.ini" read by
// configparser, the rights written to the machine store, a link file made
// and removed from the dialog, the redirect list, and the wizard's page
// order. Under Xvfb every dialog and wizard page is kept as a screenshot.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/config_form.h"
#include "app/connection_dialogs.h"
#include "app/favorite_props_form.h"
#include "app/favorites.h"
#include "app/site_builder_form.h"
#include "env/global_params.h"
#include "env/tests/data_test_support.h"
#include "lib/config.h"
#include "lib/language.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "platform/registry.h"
#include "platform/spawn.h"
#include "platform/ui_service.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// Runs the favourites, connection, configuration and site wizard dialogs against fake connector
// services and scripted message box answers, then checks the outcome in the widgets, the stores
// and the files on disk. The fixture keeps the list of databases and the preferences as members,
// and the fake services read and change them through a captured pointer, so a step taken in a
// dialog shows in the next lookup. Answers are queued in ui_ before the action that asks. The
// favourites context, current run and language library are global, so they are set after the base
// fixture and cleared before it goes.
class FavCfgDialogs : public testing::DataTest {
 protected:
  // The base fixture comes first because env_ and the paths from P are used right after it.
  // MakeLiveRoot takes no argument, so the folder and the global context are in place before it is
  // called.
  void SetUp() override {
    DataTest::SetUp();
    BindLanguageLibrary(TEST_SUITE, "fr");
    CurrentRun().Language = LanguageTexts(Process().Language);
    CurrentRun().qyMuteMode = false;
    env_->LangManager.AddLanguage("fr", "Français");
    env_->LangManager.SetCurrentLanguage("fr");
    local_ = P("favorites") + "/";
    fs::create_directories(local_ + "Live");
    FavoriteContext() = {};
    FavoriteContext().LocalFolder = local_;
    live_ = MakeLiveRoot();
  }
  // Undoes SetUp backwards: the favourites tree goes while the context, the language and the
  // environment still exist, and the base fixture goes last.
  void TearDown() override {
    live_.reset();
    FavoriteContext() = {};
    CurrentRun().Language = {};
    UnbindLanguageLibrary();
    DataTest::TearDown();
  }
  // Reads one key with Python's own parser, so a file is checked independently of the code that
  // wrote it. With -c, sys.argv[0] is "-c", hence file, section, name and out are arguments 1 to
  // 4. optionxform=str keeps the case of keys, and strict=False accepts duplicates. configparser
  // skips a file it cannot find, so a missing file, section or key all give "<absent>".
  std::string Python(const std::string& file, const std::string& section, const std::string& name) {
    const std::string out = P("python.txt");
    const std::string script =
        "import configparser,sys\n"
        "c=configparser.RawConfigParser(strict=False)\nc.optionxform=str\n"
        "c.read(sys.argv[1],encoding='utf-8')\n"
        "open(sys.argv[4],'w').write(c.get(sys.argv[2],sys.argv[3],fallback='<absent>'))\n";
    // Only the exit code comes back from the program, so the value travels through the out file,
    // which is read after a successful run.
    if (RunProgram({"/usr/bin/python3", "-c", script, file, section, name, out}) != 0)
      return "<python failed>";
    return ReadFile(out);
  }
  // Connector services over two TextFile databases.
  TDlgFavoritePropsForm::TServices FakeConnectors() {
    TDlgFavoritePropsForm::TServices s;
    s.Supported = [](const std::string& c) { return c == "TextFile" || c == "ODBC"; };
    // Captures the fixture rather than a copy of the list, so a database added by RegisterDatabase
    // is offered at the next call.
    s.DatabaseNames = [this](const std::string& c) {
      return c == "TextFile" ? textDatabases_ : std::vector<std::string>{};
    };
    s.LiveFolderNames = [] { return std::vector<std::string>{"Achats", "Ventes"}; };
    s.Preferences = [this](const std::string&, const std::string&) { return prefs_; };
    // Replaces the whole set: Quote changes from a double to a single quote, Joins appears and
    // Limit disappears, which gives the report a changed, a new and a dropped preference.
    s.AutoConfigure = [this](const std::string&, const std::string&) {
      prefs_ = {{"Quote", "'"}, {"Joins", "1"}};
    };
    s.RegisterDatabase = [this](const std::string&, const std::string& db, const std::string&,
                                const std::string&, const std::string&,
                                bool) { textDatabases_.push_back(db); };
    // Plays a user who fills in the new connection dialog and accepts it: true with both output
    // arguments set.
    s.NewConnection = [](const std::string&, std::string& location, std::string& name) {
      location = "/srv/data/Stocks";
      name = "Stocks";
      return true;
    };
    return s;
  }
  // Clicks 4 pixels from the left edge at mid-height, where a radio button or check box has its
  // indicator. Qt ignores clicks outside the indicator and label, so the centre of a wide button
  // could miss.
  static void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
  }
  // Returns void because the ASSERT macros need it; a failed one leaves this helper only, and the
  // calling test goes on.
  void Shot(QWidget* window, const std::string& name) {
    const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
    fs::create_directories(out);
    window->move(0, 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(150);
    // Grabs the whole screen and cuts out the frame geometry, so the title bar is in the picture
    // where there is one. The move to 0,0 above keeps the window on the grabbed area.
    const QImage shot = window->screen()->grabWindow(0).toImage().copy(window->frameGeometry());
    ASSERT_TRUE(shot.save(QString::fromStdString((out / (name + ".png")).string())));
  }

  std::string local_;
  std::unique_ptr<TLiveFolderFavorite> live_;
  // The order matters: tests pick index 1 to get Ventes2024.
  std::vector<std::string> textDatabases_{"Demo", "Ventes2024"};
  favprops::TNameValues prefs_{{"Quote", "\""}, {"Limit", "10"}};
};

TEST_F(FavCfgDialogs, NewFolderTakesItsDatabasesName) {
  fs::create_directories(local_ + "Live/Nouveau dossier");
  TFavorite* folder = live_->CreateChild(local_ + "Live/Nouveau dossier/", 1);
  ASSERT_NE(folder->Connection(), nullptr);
  folder->BuiltInImage = -1;
  TDlgFavoritePropsForm form(*folder, FakeConnectors());
  EXPECT_EQ(form.windowTitle().toStdString(), LangStr(Msg::NewFavoriteFolderCaption));
  EXPECT_FALSE(form.btOk->isEnabled());
  Click(form.Radios[4]);  // TextFile, on the New connection tab
  EXPECT_EQ(form.cbDatabase->count(), 2);
  form.cbDatabase->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so the
  // signal is sent by hand.
  emit form.cbDatabase->activated(1);
  EXPECT_EQ(form.eFileName->text(), "Ventes2024");
  EXPECT_EQ(form.FConnections, std::vector<std::string>{"TextFile:Ventes2024"});
  EXPECT_EQ(form.tcConnections->count(), 2);  // a New connection tab after it
  EXPECT_TRUE(form.btOk->isEnabled());
  // Automatic configuration reports what changed.
  const std::string report = form.AutoConfigure();
  EXPECT_NE(report.find("     Joins=1"), std::string::npos) << report;
  // Limit is gone from the new preferences, yet it is reported with its former value 10.
  EXPECT_NE(report.find("     Limit=10"), std::string::npos) << report;
  // A second tab on the same database is refused with the other tab's number.
  form.tcConnections->setCurrentIndex(1);
  // Changing the index from code does not emit tabBarClicked, so the click on the tab is simulated
  // separately.
  emit form.tcConnections->tabBarClicked(1);
  Click(form.Radios[4]);
  form.cbDatabase->setCurrentIndex(1);
  emit form.cbDatabase->activated(1);
  // The refused choice leaves the list as it was, with the first tab's entry alone.
  EXPECT_EQ(form.FConnections.size(), 1U);
  ASSERT_FALSE(ui_->asked.empty());
  EXPECT_NE(ui_->asked.back().text.find(LangStr(Msg::ConnectionAlreadyIncluded)),
            std::string::npos);
  // Leaving a tab whose connector has no database yet is refused.
  emit form.tcConnections->tabBarClicked(0);
  EXPECT_NE(ui_->asked.back().text.find(LangStr(Msg::FinishConnectionWarning)), std::string::npos);
  // A database registered through the tab is chosen at once.
  form.RegisterDatabase();
  EXPECT_EQ(form.FConnections,
            (std::vector<std::string>{"TextFile:Ventes2024", "TextFile:Stocks"}));
  EXPECT_EQ(form.eFileName->text(), "Ventes2024");  // named once, by the first
  form.accept();
  ASSERT_EQ(form.result(), QDialog::Accepted);
  // The folder was made as "Nouveau dossier"; finding the file under Ventes2024 shows that
  // accepting the dialog applied the new name on disk.
  const std::string ini = local_ + "Live/Ventes2024/Folder.ini";
  ASSERT_TRUE(fs::exists(ini));
  // Connections are written under keys numbered from 1, in the order of the tabs.
  EXPECT_EQ(Python(ini, "Connections", "Connection1"), "TextFile:Ventes2024");
  EXPECT_EQ(Python(ini, "Connections", "Connection2"), "TextFile:Stocks");
}

TEST_F(FavCfgDialogs, NamesThatLeaveTheFolderAreRefusedWhileTyping) {
  fs::create_directories(local_ + "Live/Ventes");
  TFavorite* folder = live_->CreateChild(local_ + "Live/Ventes/", 1);
  TDlgFavoritePropsForm form(*folder, FakeConnectors());
  for (const char* bad : {"../x", "a/b", "a.b"}) {
    form.eFileName->setText("Ventes");
    // The text is typed key by key because setText bypasses a line edit's validator. Each round
    // starts again from "Ventes", and the typed characters are added to it.
    QTest::keyClicks(form.eFileName, bad);
    EXPECT_EQ(form.eFileName->text().toStdString().find('/'), std::string::npos) << bad;
    EXPECT_EQ(form.eFileName->text().toStdString().find('.'), std::string::npos) << bad;
  }
  // Its only connection removed, OK waits for a new one with a database.
  folder->Connection()->SetConnections({"TextFile:Demo"});
  TDlgFavoritePropsForm again(*folder, FakeConnectors());
  EXPECT_FALSE(again.btOk->isEnabled());
  again.RemoveConnection();
  EXPECT_TRUE(again.FConnections.empty());
  EXPECT_FALSE(again.btOk->isEnabled());
}

TEST_F(FavCfgDialogs, LoginAndRedirect) {
  TDlgLoginForm login("Ventes", false);
  // The dialog is never shown, so isVisible would be false for any child; isVisibleTo tells
  // whether the box would appear with its parent.
  EXPECT_FALSE(login.chWantSavePassword->isVisibleTo(&login));
  login.ePassword->setText("secret");
  login.UpdateOk();
  EXPECT_FALSE(login.btOk->isEnabled());
  CurrentRun().qyMuteMode = true;
  std::string user = "!", password;
  bool save = false;
  // In mute mode the call ends with an error instead of waiting for somebody to fill in the
  // dialog.
  EXPECT_EQ(ErrorOf([&] { ExecuteLoginDialog("Ventes", true, user, 255, password, 255, save); }),
            Msg::LoginNotInConfiguration);

  TDlgRedirectForm redirect(env_->DataRouter, "TextFile", "Demo", {"Prod", "Demo", "Archive"});
  // Three rows for three names plus the "no redirection" line: one name is not offered. Prod,
  // first in the argument, is at row 2, so rows do not follow the order given.
  ASSERT_EQ(redirect.lbDatabases->count(), 3);
  EXPECT_EQ(redirect.lbDatabases->item(0)->text().toStdString(), LangStr(Msg::NoRedirection));
  EXPECT_EQ(redirect.lbDatabases->currentRow(), 0);
  redirect.lbDatabases->setCurrentRow(2);  // Prod
  redirect.accept();
  std::string connector = "TextFile", database = "Demo";
  // Both arguments are passed by reference and rewritten in place, which is why database is set
  // back to "Demo" before the later call.
  env_->DataRouter.RedirectDatabase(connector, database);
  EXPECT_EQ(database, "Prod");
  // A new dialog finds the choice in the router and selects its row again; choosing row 0 then
  // removes the redirection.
  TDlgRedirectForm again(env_->DataRouter, "TextFile", "Demo", {"Prod", "Demo", "Archive"});
  EXPECT_EQ(again.lbDatabases->currentRow(), 2);
  again.lbDatabases->setCurrentRow(0);
  again.accept();
  database = "Demo";
  env_->DataRouter.RedirectDatabase(connector, database);
  EXPECT_EQ(database, "Demo");
}

// Dates and booleans of global parameters are chosen in the grid's value
// column; a type changed gives a fresh value and moves to that column.
TEST_F(FavCfgDialogs, GlobalParametersChooseDatesAndBooleans) {
  // The parameters are passed to no one, yet the grid lists them: constructing one is enough to
  // make it known. They are created before the form so that its grid has their rows.
  auto* since = new TGlobalParam("Depuis", dtDateTime, "");
  since->SetAsDateTime(45292);  // 01/01/2024
  auto* active = new TGlobalParam("Actif", dtBoolean, "");
  auto* town = new TGlobalParam("Ville", dtString, "");
  TDlgConfigForm form(*env_, 0, {});
  // Finds a row by the name in column 0, or gives -1. cellWidget returns null for row -1, so the
  // ASSERT checks on the widgets stop the test if a name is missing.
  const auto rowOf = [&](const char* name) {
    for (int r = 0; r < form.grParams->rowCount(); ++r)
      if (form.grParams->item(r, 0) && form.grParams->item(r, 0)->text() == name) return r;
    return -1;
  };
  auto* date = qobject_cast<QDateEdit*>(form.grParams->cellWidget(rowOf("Depuis"), 3));
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->date(), QDate(2024, 1, 1));
  date->setDate(QDate(2024, 2, 29));
  // Dates count in days: 45292 is 1 January 2024, plus 31 for January and 28 more gives 45351, 29
  // February.
  EXPECT_EQ(since->GetAsDateTime(), 45351);
  // The item under the editor must follow too, as it holds the cell's text.
  EXPECT_EQ(form.grParams->item(rowOf("Depuis"), 3)->text().toStdString(), since->GetAsString());
  auto* truth = qobject_cast<QComboBox*>(form.grParams->cellWidget(rowOf("Actif"), 3));
  ASSERT_NE(truth, nullptr);
  truth->setCurrentIndex(1);
  EXPECT_TRUE(active->GetAsBoolean());
  const int row = rowOf("Ville");
  EXPECT_EQ(form.grParams->cellWidget(row, 3), nullptr);  // a text is typed
  auto* type = qobject_cast<QComboBox*>(form.grParams->cellWidget(row, 2));
  ASSERT_NE(type, nullptr);
  // The type list is in the order of the data type values, so the enumerator serves as the index.
  type->setCurrentIndex(dtDateTime);
  EXPECT_EQ(town->DataType, dtDateTime);
  EXPECT_NE(qobject_cast<QDateEdit*>(form.grParams->cellWidget(row, 3)), nullptr);
  EXPECT_EQ(form.grParams->currentColumn(), 3);
  // The test owns the three parameters and deletes them while the environment still exists.
  delete since;
  delete active;
  delete town;
}

TEST_F(FavCfgDialogs, ConfigurationWritesRightsAndMakesLinkFiles) {
  TDlgConfigForm form(*env_, 0, {});
  form.chRightAdministration->setChecked(true);
  form.chRightDesign->setChecked(true);
  // Each right is a bit of one number: the two boxes give 5, binary 101, and the same 5 is
  // expected under Check once the dialog has closed.
  EXPECT_EQ(form.Rights(), 5);
  // A link file made, shown as bound, and removed from the dialog.
  const std::string app = P("app");
  fs::create_directories(app);
  form.eSecondaryPath->setText(QString::fromStdString(app));
  EXPECT_FALSE(form.pnSecondaryConfig->isHidden());
  EXPECT_TRUE(form.btCreateSecondary->isEnabled());
  // Two answers are queued before the click, since they are taken while it is handled: yes, then
  // OK.
  ui_->buttons = {IDYES, IDOK};
  Click(form.btCreateSecondary);
  EXPECT_EQ(Python(app + "/Lumidesk.ini", "General", "MainConfig"), config_);
  EXPECT_TRUE(form.btDeleteSecondary->isEnabled());
  EXPECT_NE(form.laSecondaryInfo->text().toStdString().find(LangStr(Msg::LinkFileBinds)),
            std::string::npos);
  ui_->buttons = {IDYES, IDOK};
  Click(form.btDeleteSecondary);
  EXPECT_FALSE(fs::exists(app + "/Lumidesk.ini"));
  // Closing by the title bar applies like the close button.
  form.reject();
  EXPECT_EQ(Python(config_, "General", "Check"), "5");
}

TEST_F(FavCfgDialogs, MainStoreMovesToTheRegistryAndBack) {
  SetRegistryHiveFile(RegistryHive::LocalMachine, P("settings/machine.ini"));
  SetRegistryHiveFile(RegistryHive::CurrentUser, P("home/user.ini"));
  // Detaches the hive files when the test ends, also when an ASSERT returns early. Being declared
  // before the form, it is destroyed after it.
  struct HivesBack {
    ~HivesBack() {
      SetRegistryHiveFile(RegistryHive::LocalMachine, {});
      SetRegistryHiveFile(RegistryHive::CurrentUser, {});
    }
  } hivesBack;
  Store(crMachine, "", "SharedModelPath", "/srv/models");
  Store(crMachine, "DataConnectors\\TextFile\\Databases", "Demo", "/srv/demo");
  Store(crUser, "Quillory", "DefaultUnit", "Cm");
  TDlgConfigForm form(*env_, 5, {});
  EXPECT_TRUE(form.rbInifile->isChecked());
  // Neither root holds the key yet: no question, both roots copied.
  const std::size_t asked = ui_->asked.size();
  ASSERT_TRUE(form.TransferStore(true));
  EXPECT_EQ(ui_->asked.size(), asked);
  EXPECT_EQ(Process().MainConfig->Mode(), cfRegistry);
  EXPECT_FALSE(fs::exists(config_));
  form.ShowMainStore();
  EXPECT_TRUE(form.rbRegistry->isChecked());
  EXPECT_EQ(Stored(crMachine, "DataConnectors\\TextFile\\Databases", "Demo"), "/srv/demo");
  EXPECT_EQ(Stored(crUser, "Quillory", "DefaultUnit"), "Cm");
  // And back into an INI file beside the program, every key kept.
  ASSERT_TRUE(form.TransferStore(false));
  EXPECT_EQ(Process().MainConfig->Mode(), cfIniFile);
  // The path is asked of the configuration object, because the new INI file need not be at the
  // place of the one removed earlier.
  EXPECT_EQ(Python(Process().MainConfig->Location(), "General", "SharedModelPath"), "/srv/models");
  EXPECT_EQ(Stored(crMachine, "DataConnectors\\TextFile\\Databases", "Demo"), "/srv/demo");
  EXPECT_EQ(Stored(crUser, "Quillory", "DefaultUnit"), "Cm");
}

TEST_F(FavCfgDialogs, WizardPagesFollowTheSiteKind) {
  TDlgBuildSiteForm::TServices services;
  services.Connectors = [] { return std::vector<std::string>{"Memory", "TextFile", "Excel"}; };
  services.DatabaseNames = [](const std::string&) { return std::vector<std::string>{"Demo"}; };
  services.Source.Suite = P("suite") + "/";
  {
    TDlgBuildSiteForm user(site::skUser, services);
    std::vector<int> pages{user.Page()};
    // Both answers are needed for the five steps below, which pass the report and the database
    // pages with nothing chosen.
    ui_->buttons = {IDYES, IDYES};  // no report, no database: go on
    for (int i = 0; i < 5; ++i) {
      user.Next();
      pages.push_back(user.Page());
    }
    using P = TDlgBuildSiteForm::TPage;
    EXPECT_EQ(pages, (std::vector<int>{P::pgStart, P::pgReports, P::pgModels, P::pgBriskPrinter,
                                       P::pgDatabases, P::pgApi}));
    EXPECT_FALSE(user.btOk->isEnabled());
    Click(user.rgApiKind[site::apiFlat]);
    // The flat interface alone is not enough: OK stays off until a kind of declaration is chosen
    // as well.
    EXPECT_FALSE(user.btOk->isEnabled());
    Click(user.rbFlatCDeclare);
    EXPECT_TRUE(user.btOk->isEnabled());
    EXPECT_TRUE(user.Choices().FlatCDeclare);
  }
  TDlgBuildSiteForm web(site::skWeb, services);
  web.Next();
  EXPECT_EQ(web.Page(), TDlgBuildSiteForm::pgWebSample);
  // The web wizard cannot go on until the sample or the real site is chosen.
  EXPECT_FALSE(web.btNext->isEnabled());
  Click(web.rbWebSample);
  EXPECT_EQ(web.lbReports->count(), 2);
  web.Next();
  web.Prev();
  web.Next();
  // The steps back and forth above end one page after pgWebSample; three more reach the database
  // page.
  for (int i = 0; i < 3; ++i) web.Next();
  EXPECT_EQ(web.Page(), TDlgBuildSiteForm::pgDatabases);
  web.Prev();
  web.Next();  // entering the page twice adds one demonstration row
  const site::TSiteChoices sample = web.Choices();
  EXPECT_EQ(std::count(sample.Databases.begin(), sample.Databases.end(),
                       std::pair<std::string, std::string>{"TextFile", "Tx_Demo"}),
            1);
  EXPECT_TRUE(web.btOk->isVisible() || web.btOk->isVisibleTo(&web));
  Click(web.rbWebReal);
  // Switching to a real site takes back what the sample brought in: its two reports and the
  // demonstration database.
  EXPECT_EQ(web.lbReports->count(), 0);
  const site::TSiteChoices real = web.Choices();
  EXPECT_EQ(std::count(real.Databases.begin(), real.Databases.end(),
                       std::pair<std::string, std::string>{"TextFile", "Tx_Demo"}),
            0);
}

TEST_F(FavCfgDialogs, Screenshots) {
  if (!std::getenv("LUMI_SCREENSHOT_RUN")) GTEST_SKIP() << "runs under Xvfb (favcfg_screenshots)";
  fs::create_directories(local_ + "Live/Ventes");
  TFavorite* folder = live_->CreateChild(local_ + "Live/Ventes/", 1);
  folder->Connection()->SetConnections({"TextFile:Demo"});
  {
    TDlgFavoritePropsForm form(*folder, FakeConnectors());
    Shot(&form, "favorite_properties");
  }
  {
    TDlgLoginForm form("Ventes (PostgreSQL)", true);
    Shot(&form, "login");
  }
  {
    TDlgCreateConnectionForm form("Excel", {});
    form.eLocation->setText("/srv/data/Ventes.xls");
    Shot(&form, "new_connection");
  }
  {
    TDlgRedirectForm form(env_->DataRouter, "TextFile", "Demo", {"Prod", "Demo", "Archive"});
    Shot(&form, "redirect");
  }
  {
    TDlgConfigForm form(*env_, 0, {});
    for (int page = 0; page < form.pcConfig->count(); ++page) {
      form.pcConfig->setCurrentIndex(page);
      Shot(&form, "configuration_" + std::to_string(page));
    }
  }
  for (const site::TSiteKind kind : {site::skUser, site::skWeb}) {
    TDlgBuildSiteForm::TServices services;
    services.Connectors = [] { return std::vector<std::string>{"Memory", "TextFile"}; };
    services.Models = {{"Classic", ""}, {"Corporate", ""}};
    TDlgBuildSiteForm form(kind, services);
    form.rgApiKind[site::apiFlat]->setChecked(true);
    for (int page = 0; page < form.nbWizard->count(); ++page) {
      // Goes straight to the page without Next, so no choice has to be made and no answer queued
      // on the way.
      form.ShowPage(page);
      Shot(&form,
           "site_" + std::string(kind == site::skUser ? "user_" : "web_") + std::to_string(page));
    }
  }
}

}  // namespace
}  // namespace qy
