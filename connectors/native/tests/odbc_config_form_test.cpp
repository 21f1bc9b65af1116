// The ODBC and ADO connectors' configuration forms, opened by a host that shows
// windows: the connector library loads its companion, whose form saves a
// data source's login, preferences and server capabilities into the real
// configuration files. Driven through its widgets with QTest (offscreen);
// the screenshot test runs again under Xvfb.
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "connectors/framework/login_store.h"
#include "connectors/native/tests/server_test_support.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/password_scrambler.h"
#include "platform/scripted_ui_service.h"
#include "platform/utf8.h"

namespace qy {
namespace {

using namespace testing;

// A host's UI that says it shows windows; its boxes are scripted.
class TWindowsUI : public ScriptedUIService {
 public:
  bool ShowsWindows() const override { return true; }
};

template <typename W>
W* Find(QWidget* form, const char* name) {
  W* w = form->findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Replaces the text as the user would (QTest types only ASCII).
void Type(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  emit edit->textEdited(edit->text());
}

void Choose(QComboBox* box, const char* text) {
  const int i = box->findText(text);
  ASSERT_GE(i, 0) << text;
  box->setCurrentIndex(i);
  emit box->activated(i);
}

// Runs the configuration of `database`, driving the form with `drive` once it is shown.
// (The ADO connector's form runs the same way.)
class OdbcConfigFormTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    CurrentRun().qyMuteMode = false;
    // The connector's texts and the test's own are the French library's.
    env_->LangManager.AddLanguage("fr");
    env_->SetUserLanguage("fr");
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    auto ui = std::make_unique<TWindowsUI>();
    ui_ = ui.get();
    SetUIService(std::move(ui));
  }
  void TearDown() override {
    SetUIService(nullptr);
    ServerTest::TearDown();
  }
  void Configure(const std::string& database, const std::function<void(QDialog&)>& drive,
                 const std::string& connector = "ODBC") {
    TDataCursor& c = NewCursor(connector);
    c.DatabaseName = database;
    bool driven = false;
    QTimer::singleShot(0, [&] {
      auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!form)
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->objectName() == "ConfigurationForm" && w->isVisible())
            form = qobject_cast<QDialog*>(w);
      ASSERT_NE(form, nullptr);
      driven = true;
      drive(*form);
    });
    c.ConfigureConnector(!database.empty());
    EXPECT_TRUE(driven);
  }
  // One value of the shared configuration, as Python's configparser reads it.
  std::string Stored(const std::string& section, const std::string& name) {
    const std::string script =
        "import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None,strict=False)\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1],encoding='utf-8')\n"
        "print(c.get(sys.argv[2],sys.argv[3],fallback='<none>'),end='')\n";
    return RunWithInput("/usr/bin/python3 - '" + (folder_ / "Lumidesk.ini").string() + "' '" +
                            section + "' '" + name + "'",
                        script, RunFolder() + "/configparser.py");
  }
  TWindowsUI* ui_ = nullptr;
};

TEST_F(OdbcConfigFormTest, AnAutomaticLoginKeepsThePasswordOutOfTheSharedStore) {
  ui_->buttons = {IDYES};  // save the changes
  Configure("LumiPg", [](QDialog& form) {
    EXPECT_FALSE(Find<QComboBox>(&form, "cbDbName")->isEnabled());  // locked on its data source
    EXPECT_TRUE(Find<QPushButton>(&form, "btOk")->isEnabled());
    Find<QRadioButton>(&form, "rbAutomaticLogin")->click();
    QTest::keyClicks(Find<QLineEdit>(&form, "eLoginUserID"), "lumi");
    Type(Find<QLineEdit>(&form, "eLoginPassword"), QString::fromUtf8("sécret-1"));
    auto* max = Find<QSpinBox>(&form, "eMaxConnections");
    max->setValue(4);
    max->setValue(0);
    Find<QPushButton>(&form, "btOk")->click();
  });
  const std::string databases = "DataConnectors\\ODBC\\Databases\\LumiPg";
  EXPECT_EQ(Stored(databases, "Login"), "lumi,");
  EXPECT_EQ(Stored("DataConnectors\\ODBC\\Capabilities\\PostgreSQL", "MaxConnections"), "<none>");
  // The password is only in the user's login file, which only he can read.
  std::ifstream shared(folder_ / "Lumidesk.ini");
  const std::string text((std::istreambuf_iterator<char>(shared)), {});
  EXPECT_EQ(text.find("cret-1"), std::string::npos);
  bool found = false;
  for (const auto& f : std::filesystem::directory_iterator(folder_ / "xdg" / "lumidesk")) {
    struct stat st {};
    ASSERT_EQ(stat(f.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f.path();
    found = true;
  }
  EXPECT_TRUE(found);
  // Opened again, the form shows the stored login.
  Configure("LumiPg", [](QDialog& form) {
    EXPECT_TRUE(Find<QRadioButton>(&form, "rbAutomaticLogin")->isChecked());
    EXPECT_EQ(Find<QLineEdit>(&form, "eLoginUserID")->text(), "lumi");
    EXPECT_EQ(Find<QLineEdit>(&form, "eLoginPassword")->text(), "sécret-1");
    EXPECT_EQ(Find<QSpinBox>(&form, "eMaxConnections")->text(),
              QString::fromStdString(MessageText(Msg::UnlimitedCaption)));
    Find<QPushButton>(&form, "btCancel")->click();
  });
}

// A "Login" an older version wrote holds the password scrambled, in
// Windows-1252 characters: the form shows it, and its next save moves it to
// the login file; a scrambled part that cannot be read back stops the
// connection with 31 naming the value.
TEST_F(OdbcConfigFormTest, AnOlderScrambledPasswordIsShownAndMovesAtTheNextSave) {
  const std::string databases = "DataConnectors\\ODBC\\Databases\\LumiPg";
  const std::string plain =
      "s\xE9"
      "cret,0";  // Windows-1252, with a comma
  const std::string scrambled = utf8::FromWindows1252(EPW(plain, PasswordGuard(plain.size())));
  WriteConfig(databases, "Login", "lumi," + scrambled);
  ui_->buttons = {IDYES};  // save the changes
  Configure("LumiPg", [](QDialog& form) {
    EXPECT_TRUE(Find<QRadioButton>(&form, "rbAutomaticLogin")->isChecked());
    EXPECT_EQ(Find<QLineEdit>(&form, "eLoginUserID")->text(), "lumi");
    auto* password = Find<QLineEdit>(&form, "eLoginPassword");
    EXPECT_EQ(password->text(), QString::fromUtf8("sécret,0"));
    Type(password, password->text());
    Find<QPushButton>(&form, "btOk")->click();
    if (form.isVisible()) form.reject();  // failed above: the test goes on
  });
  EXPECT_EQ(Stored(databases, "Login"), "lumi,");
  EXPECT_EQ(StoredLoginPassword("ODBC", "LumiPg"), "sécret,0");

  WriteConfig(databases, "Login", "lumi,abc");  // odd: no scrambled text
  std::string text;
  EXPECT_EQ(Failure([&] { NewCursor("ODBC").SetDatabaseName("LumiPg"); }, &text),
            Msg::BadConfigValue);
  // The value's place in the configuration, as the store names it.
  EXPECT_NE(text.find(databases), std::string::npos) << text;
  EXPECT_NE(text.find("Login"), std::string::npos) << text;
  EXPECT_EQ(text.find("abc"), std::string::npos) << text;
}

TEST_F(OdbcConfigFormTest, ChangingTheDataSourceSavesTheLastOneAndLeavesCloseAlone) {
  ui_->buttons = {IDOK, IDYES};  // the error box, then the save question
  Configure("", [this](QDialog& form) {
    auto* list = Find<QComboBox>(&form, "cbDbName");
    EXPECT_TRUE(list->isEnabled());
    EXPECT_FALSE(Find<QWidget>(&form, "gbLogin")->isVisible());  // nothing chosen yet
    Choose(list, "LumiLite");
    EXPECT_TRUE(Find<QWidget>(&form, "gbLogin")->isVisible());
    Type(Find<QLineEdit>(&form, "eTableListFilter"), "cl%");
    Find<QRadioButton>(&form, "rbNoLogin")->click();
    // A comma in the user is refused as soon as it is typed.
    Find<QRadioButton>(&form, "rbAutomaticLogin")->click();
    QTest::keyClicks(Find<QLineEdit>(&form, "eLoginUserID"), ",");
    ASSERT_FALSE(ui_->asked.empty());
    EXPECT_NE(ui_->asked.back().text.find(MessageText(Msg::ForbiddenCharacter)), std::string::npos);
    Find<QLineEdit>(&form, "eLoginUserID")->clear();
    Find<QRadioButton>(&form, "rbNoLogin")->click();
    Choose(list, "LumiPg");
    EXPECT_FALSE(Find<QPushButton>(&form, "btOk")->isVisible());
    EXPECT_FALSE(Find<QPushButton>(&form, "btCancel")->isVisible());
    EXPECT_TRUE(Find<QPushButton>(&form, "btClose")->isVisible());
    Find<QPushButton>(&form, "btClose")->click();
  });
  const std::string lite = "DataConnectors\\ODBC\\Databases\\LumiLite";
  EXPECT_EQ(Stored(lite, "TableListFilter"), "cl%");
  EXPECT_EQ(Stored(lite, "Login"), "!,");
  const auto question = std::find_if(ui_->asked.begin(), ui_->asked.end(), [](const auto& a) {
    return a.text.find(MessageText(Msg::SaveDatabaseChangesQuestion)) != std::string::npos;
  });
  ASSERT_NE(question, ui_->asked.end());
  EXPECT_NE(question->text.find("LumiLite"), std::string::npos);
}

TEST_F(OdbcConfigFormTest, AdoCataloguesADataLinkFileAndRenamesItWithItsPreferences) {
  // A data-link file in UTF-16LE with its byte-order mark, naming the SQLite source.
  const std::string text =
      "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
      "Provider=MSDASQL.1;Persist Security Info=False;Data Source=LumiLite\r\n";
  std::string bytes = "\xFF\xFE";
  for (char ch : text) bytes += std::string{ch, '\0'};
  std::filesystem::create_directories(folder_ / "links");
  const std::string udl = (folder_ / "links" / "Sales.udl").string();
  std::ofstream(udl, std::ios::binary) << bytes;
  // "Voir UDL..." opens the file with the desktop's opener: a recorder here.
  std::filesystem::create_directories(folder_ / "bin");
  const auto recorder = folder_ / "bin" / "xdg-open";
  std::ofstream(recorder) << "#!/bin/sh\necho \"$@\" >> '" << (folder_ / "opened.log").string()
                          << "'\n";
  std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
  setenv("PATH", ((folder_ / "bin").string() + ":" + getenv("PATH")).c_str(), 1);
  // The driver manager's data sources, in the sorted order the form lists them.
  std::istringstream odbcinst(RunWithInput("odbcinst -q -s", "", RunFolder() + "/none.txt"));
  std::vector<std::string> names;
  for (std::string line; std::getline(odbcinst, line);) names.push_back(line);
  std::sort(names.begin(), names.end());
  std::string sources;
  for (const auto& name : names) sources += name + "\n";

  ui_->buttons = {IDYES, IDYES};  // save before the rename, save on closing
  Configure(
      "",
      [&](QDialog& form) {
        Find<QPushButton>(&form, "btCreateDatabase")->click();
        Type(Find<QLineEdit>(&form, "eUdlFile"), QString::fromStdString(udl));
        EXPECT_EQ(Find<QLineEdit>(&form, "eDbName")->text(), "Sales");
        auto* show = Find<QPushButton>(&form, "btShowUdl");
        EXPECT_TRUE(show->isEnabled());
        show->click();
        // The ODBC data sources are the driver manager's.
        Find<QRadioButton>(&form, "rgKind1")->click();
        auto* odbc = Find<QComboBox>(&form, "cbOdbcSource");
        std::string listed;
        for (int i = 0; i < odbc->count(); ++i)
          listed += "[" + odbc->itemText(i).toStdString() + "]\n";
        EXPECT_EQ(listed, sources);
        Find<QRadioButton>(&form, "rgKind0")->click();
        Find<QPushButton>(&form, "btValidate")->click();
        EXPECT_EQ(Find<QComboBox>(&form, "cbDbName")->currentText(), "Sales");
        EXPECT_TRUE(Find<QPushButton>(&form, "btClose")->isVisible());
        Type(Find<QLineEdit>(&form, "eTableListFilter"), "Tables");
        Find<QRadioButton>(&form, "rbNoLogin")->click();
        Find<QPushButton>(&form, "btRenameDatabase")->click();
        Find<QLineEdit>(&form, "eDbName")->setText("Ventes");
        Find<QPushButton>(&form, "btValidate")->click();
        EXPECT_EQ(Find<QComboBox>(&form, "cbDbName")->currentText(), "Ventes");
        EXPECT_EQ(Find<QComboBox>(&form, "cbDbName")->findText("Sales"), -1);
        EXPECT_TRUE(Find<QRadioButton>(&form, "rbNoLogin")->isChecked());
        Find<QPushButton>(&form, "btClose")->click();
      },
      "Ado");
  const std::string databases = "DataConnectors\\Ado\\Databases";
  EXPECT_EQ(Stored(databases, "Ventes"), udl);
  EXPECT_EQ(Stored(databases, "Sales"), "<none>");
  EXPECT_EQ(Stored(databases + "\\Ventes", "Login"), "!,");
  EXPECT_EQ(Stored(databases + "\\Ventes", "TableListFilter"), "Tables");
  std::ifstream opened(folder_ / "opened.log");
  std::string line;
  std::getline(opened, line);
  EXPECT_EQ(line, udl);
}

TEST_F(OdbcConfigFormTest, ScreenshotOfTheForm) {
  const char* dir = std::getenv("LUMI_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "no screenshot folder";
  Configure("LumiPg", [dir](QDialog& form) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    std::filesystem::create_directories(dir);
    const std::string file = std::string(dir) + "/odbc_configuration_" +
                             QApplication::platformName().toStdString() + ".png";
    EXPECT_TRUE(form.grab().save(QString::fromStdString(file)));
    Find<QPushButton>(&form, "btCancel")->click();
  });
  Configure(
      "",
      [dir](QDialog& form) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        Find<QPushButton>(&form, "btCreateDatabase")->click();
        Find<QRadioButton>(&form, "rgKind2")->click();
        const std::string file = std::string(dir) + "/ado_configuration_" +
                                 QApplication::platformName().toStdString() + ".png";
        EXPECT_TRUE(form.grab().save(QString::fromStdString(file)));
        Find<QPushButton>(&form, "btCancel")->click();
      },
      "Ado");
}

}  // namespace
}  // namespace qy
