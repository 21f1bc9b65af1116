// The file connectors' configuration form, opened by a host that shows
// windows: the connector library loads its companion, whose form catalogues
// a folder of the demo's CSV files, checks its tables, edits a field's type
// and writes the database's definition file, which the connector then reads;
// the demo's own definition file is left as it was until a save.
// Driven through its widgets with QTest (offscreen); the screenshot test runs
// again under a private X server.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "connectors/file/tests/host_test_support.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "platform/scripted_ui_service.h"
#include "platform/spawn.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

// Answers come from queues the tests fill beforehand (buttons, files, folders), while the
// questions put are recorded in asked and fileBoxes. No real message box or file dialog has to be
// driven; only the connector's own form is a live window.
class TWindowsUI : public ScriptedUIService {
 public:
  bool ShowsWindows() const override { return true; }
};

// findChild matches both the object name and the class, base classes included, so asking for a
// QWidget finds a group box or a page as well. EXPECT is used because ASSERT can only stand in a
// function returning void; after a failure the pointer handed back is null.
template <typename W>
W* Find(QWidget* form, const char* name) {
  W* w = form->findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// setText emits textChanged but not textEdited, which Qt keeps for edits by the user. Emitting it
// by hand lets handlers connected to either signal run as they would for typing.
void Type(QLineEdit* edit, const std::string& text) {
  edit->setText(QString::fromStdString(text));
  emit edit->textEdited(edit->text());
}

// setCurrentIndex signals a change only when the index differs, and never emits activated, which
// Qt keeps for the user's choice. The assertion on an unknown entry leaves this function alone;
// the caller goes on.
void Choose(QComboBox* box, const QString& text) {
  const int i = box->findText(text);
  ASSERT_GE(i, 0) << text.toStdString();
  box->setCurrentIndex(i);
  emit box->activated(i);
}

// The output of a command.
std::string Output(const std::string& command) {
  // The command goes through the shell and only its standard output is kept. Its exit status is
  // dropped, so a failed command shows up as an empty or short text, as does a popen that fails.
  std::string text;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    pclose(p);
  }
  return text;
}

// Each test queues its answers in ui_, runs the form through Configure and then looks at what was
// asked and what reached the disk. Files are read back with Python rather than with the suite's
// own reader, so a mistake shared by writer and reader would still show.
class FileConfigFormTest : public HostPathTest {
 protected:
  void SetUp() override {
    // The base comes first: env_ and folder_, used in the lines below, belong to it.
    HostPathTest::SetUp();
    CurrentRun().qyMuteMode = false;
    env_->LangManager.AddLanguage("fr");
    env_->SetUserLanguage("fr");
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    auto ui = std::make_unique<TWindowsUI>();
    // The plain pointer is taken before the move, which hands ownership to the UI service. It
    // stays usable for filling queues and reading records until TearDown replaces the service.
    ui_ = ui.get();
    SetUIService(std::move(ui));
    // The demo's customers and products, without their definition file.
    fs::create_directories(folder_ / "ventes");
    // copy_file throws when the target exists, so the folder has to be new for each test.
    for (const char* f : {"customers.csv", "products.csv"})
      fs::copy_file(fs::path(LUMI_DEMO_DATA) / f, folder_ / "ventes" / f);
  }
  void TearDown() override {
    SetUIService(nullptr);
    HostPathTest::TearDown();
  }
  // Runs the configuration, driving the form with `drive` once it is shown.
  void Configure(const std::string& connector, const std::string& database,
                 const std::function<void(QDialog&)>& drive) {
    // The form is modal, so ConfigureConnector returns only once it has been closed: drive must
    // end by pressing a button that closes it. Pass an empty database name to open the form
    // without one chosen.
    TDataCursor& c = NewCursor(connector);
    c.DatabaseName = database;
    bool driven = false;
    // A zero timer fires at the next turn of an event loop, here the one the modal form runs
    // inside ConfigureConnector. The captured references stay valid because that call has not
    // returned yet. If no form opens, no loop runs the timer in time and driven stays false, which
    // the last expectation reports.
    QTimer::singleShot(0, [&] {
      auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      driven = true;
      drive(*form);
    });
    c.ConfigureConnector(!database.empty());
    EXPECT_TRUE(driven);
  }
  // Catalogues the folder "ventes" under `name` in a form already shown.
  static void Create(QDialog& form, const std::string& location, const std::string& name) {
    // The location is typed before the name because the form can derive a name from it, as the Jet
    // test shows with DateTestDatabase. In the other order the derived name could replace the one
    // wanted.
    Find<QPushButton>(&form, "btCreateDatabase")->click();
    Type(Find<QLineEdit>(&form, "eDbLocation"), location);
    Type(Find<QLineEdit>(&form, "eDbName"), name);
    Find<QPushButton>(&form, "btValidate")->click();
  }
  // A key of the definition file, as Python's configparser reads it.
  std::string Defined(const std::string& file, const std::string& section, const std::string& key) {
    return DefinedIn(folder_ / "ventes" / file, section, key);
  }
  std::string DefinedIn(const fs::path& file, const std::string& section, const std::string& key) {
    return Output(
        "/usr/bin/python3 -c \"import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None,strict=False)\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1],encoding='utf-8')\n"
        "print(c.get(sys.argv[2],sys.argv[3],fallback='<none>'),end='')\" '" +
        file.string() + "' '" + section + "' '" + key + "'");
  }
  // A value of the shared configuration, as Python's configparser reads it.
  std::string Stored(const std::string& section, const std::string& key) {
    // Section names here contain backslashes; the single quotes of the shell pass them on
    // unchanged.
    return Output(
        "/usr/bin/python3 -c \"import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None,strict=False)\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1],encoding='utf-8')\n"
        "print(c.get(sys.argv[2],sys.argv[3],fallback='<none>'),end='')\" '" +
        (folder_ / "Lumidesk.ini").string() + "' '" + section + "' '" + key + "'");
  }
  // The record grows over successive Configure calls, so a test that repeats a question clears
  // asked first, or an earlier match would count. The message must appear word for word inside the
  // recorded text, which may hold more around it.
  bool AskedAbout(int number) const {
    const std::string text = MessageText(number);
    for (const auto& a : ui_->asked)
      if (a.text.find(text) != std::string::npos) return true;
    return false;
  }
  TWindowsUI* ui_ = nullptr;
};

TEST_F(FileConfigFormTest, ANewTextDatabaseIsCataloguedCheckedAndReadAsPythonReadsIt) {
  ui_->buttons = {IDOK, IDYES};  // the structure report, then the save question
  Configure("TextFile", "", [this](QDialog& form) {
    EXPECT_FALSE(Find<QPushButton>(&form, "btOk")->isEnabled());  // nothing shown yet
    Create(form, (folder_ / "ventes").string() + "/", "Ventes");
    EXPECT_FALSE(Find<QPushButton>(&form, "btCancel")->isVisible());  // catalogued: Close alone
    // The separator is picked by its label, but the definition file must hold the character
    // itself, ";", as checked after the form closes.
    Choose(Find<QComboBox>(&form, "cbFieldSeparator"), QString::fromStdString(MessageText(875)));
    Find<QCheckBox>(&form, "chHasHeader")->setChecked(true);
    // setChecked emits toggled but not clicked, so the click is signalled by hand.
    emit Find<QCheckBox>(&form, "chHasHeader")->clicked(true);
    // The tables page lists both files as new tables and shows the first.
    Find<QTabWidget>(&form, "pcConfiguration")->setCurrentIndex(1);
    EXPECT_TRUE(AskedAbout(Msg::NewTablesHeading));
    // The check named each table in the host's progress window, closed since.
    const auto checked = std::find_if(ui_->progress.begin(), ui_->progress.end(), [](auto& p) {
      return p.label.rfind(MessageText(8690), 0) == 0;
    });
    ASSERT_NE(checked, ui_->progress.end());
    EXPECT_EQ(checked->label, MessageText(8690) + " customers");  // the last one checked
    EXPECT_TRUE(checked->destroyed);
    EXPECT_FALSE(ui_->AnyProgressVisible());
    auto* tables = Find<QComboBox>(&form, "cbTable");
    ASSERT_EQ(tables->count(), 2);
    Choose(tables, "products");
    auto* grid = Find<QTableWidget>(&form, "grData");
    // Row 0 of the grid holds the field names, row 1 their types and the data starts at row 2. So
    // (0, 1) is the name of the second field and (2, 0) the first value of the first record.
    EXPECT_EQ(grid->item(0, 1)->text(), "Libelle");
    EXPECT_EQ(grid->item(2, 0)->text(), "1");
    // The postal codes read as integers would lose their leading zero: the
    // fourth field of the customers is made a text (tab, tab, tab, down).
    Choose(tables, "customers");
    auto* field = Find<QLineEdit>(&form, "eFieldName");
    ASSERT_TRUE(field->isVisible());
    // The name editor starts over column 0, and each Tab moves it one field to the right: three of
    // them reach column 3.
    for (int i = 0; i < 3; ++i) QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(field->text(), "CodePostal");
    // Down goes from the name row to the type row of the same column, where the combo box is shown
    // for editing.
    QTest::keyClick(field, Qt::Key_Down);
    auto* type = Find<QComboBox>(&form, "cbFieldType");
    ASSERT_TRUE(type->isVisible());
    // The type names are consecutive messages. The first one is saved as "String"; the next is
    // what the check had guessed from codes made of digits.
    EXPECT_EQ(type->currentText().toStdString(), MessageText(Msg::FirstDataTypeName + 1));
    Choose(type, QString::fromStdString(MessageText(Msg::FirstDataTypeName)));
    Find<QPushButton>(&form, "btClose")->click();
  });
  EXPECT_TRUE(AskedAbout(Msg::SaveDatabaseChangesQuestion));
  EXPECT_EQ(Defined("Ventes.cvn", "*Database", "FieldSeparator"), ";");
  EXPECT_EQ(Defined("Ventes.cvn", "*Database", "HasHeader"), "1");
  // No length follows the type, since none was ever declared for this field. Compare "String,5" in
  // the next test, where the definition file already gave one.
  EXPECT_EQ(Defined("Ventes.cvn", "customers", "CodePostal"), "String");
  EXPECT_EQ(Defined("Ventes.cvn", "products", "Prix"), "Float");

  // The connector reads the file with the saved settings as the csv module does.
  TDataCursor& c = NewCursor("TextFile");
  c.SetDatabaseName("Ventes");
  c.SetSqlText("SELECT * FROM customers");
  c.Open();
  // Six is the number of columns in customers.csv. The Python side joins every column of a line,
  // so another count here would make the texts differ.
  const auto rows = Rows(c, 6);
  std::string mine;
  for (const auto& row : rows) mine += row + "\n";
  const std::string python = Output(
      "/usr/bin/python3 -c \"import csv,sys\n"
      "r=list(csv.reader(open(sys.argv[1],encoding='utf-8',newline=''),delimiter=';'))\n"
      "print(''.join('|'.join(x)+chr(10) for x in r[1:]),end='')\" '" +
      (folder_ / "ventes" / "customers.csv").string() + "'");
  // Without this, two empty results would compare equal and the test would pass having read
  // nothing.
  EXPECT_GT(rows.size(), 5u);
  EXPECT_EQ(mine, python);
}

// The demo's database in the form: looking at its tables writes nothing,
// neither before Cancel nor before an OK without a change, and a declared
// text of digits stays a text of its length. A type chosen again and saved
// keeps the length, as do the other fields of the section written.
TEST_F(FileConfigFormTest, TheTablesPageWritesNothingAndKeepsTheDeclaredTypes) {
  const fs::path demo = folder_ / "demo";
  fs::create_directories(demo);
  for (const auto& entry : fs::directory_iterator(LUMI_DEMO_DATA))
    if (entry.path().extension() != ".py")
      fs::copy_file(entry.path(), demo / entry.path().filename());
  // The whole text is kept, so that even a rewrite with the same meaning but another order or
  // layout would be noticed.
  const std::string original = ReadFile(demo / "Demo.cvn");
  NewCursor("TextFile").RegisterDatabase("Demo", demo.string(), "", "", false);
  const QString text = QString::fromStdString(MessageText(Msg::FirstDataTypeName));
  for (const char* button : {"btCancel", "btOk"}) {
    SCOPED_TRACE(button);
    // No button is queued in this loop: neither way out is expected to ask anything.
    ui_->asked.clear();
    Configure("TextFile", "", [&](QDialog& form) {  // as from the connectors' list
      Choose(Find<QComboBox>(&form, "cbDbName"), "Demo");
      Find<QTabWidget>(&form, "pcConfiguration")->setCurrentIndex(1);
      Choose(Find<QComboBox>(&form, "cbTable"), "customers");
      auto* grid = Find<QTableWidget>(&form, "grData");
      ASSERT_NE(grid->item(1, 3), nullptr);
      EXPECT_EQ(grid->item(0, 3)->text(), "CodePostal");
      EXPECT_EQ(grid->item(1, 3)->text(), text);
      // Compared while the form is still open, which tells a write made by showing the table from
      // one made by the button pressed below.
      EXPECT_EQ(ReadFile(demo / "Demo.cvn"), original);
      if (const char* run = std::getenv("LUMI_SCREENSHOT_RUN")) {
        fs::create_directories(std::string(run) + "/screenshots");
        form.grab().save(QString(run) + "/screenshots/file_configuration_demo_" + button + ".png");
      }
      Find<QPushButton>(&form, button)->click();
    });
    EXPECT_EQ(ReadFile(demo / "Demo.cvn"), original);
    EXPECT_FALSE(AskedAbout(Msg::TableDescriptionChanged));
  }

  ui_->asked.clear();
  ui_->buttons = {IDYES};  // save the changes
  Configure("TextFile", "", [&](QDialog& form) {
    Choose(Find<QComboBox>(&form, "cbDbName"), "Demo");
    Find<QTabWidget>(&form, "pcConfiguration")->setCurrentIndex(1);
    Choose(Find<QComboBox>(&form, "cbTable"), "customers");
    auto* field = Find<QLineEdit>(&form, "eFieldName");
    for (int i = 0; i < 3; ++i) QTest::keyClick(field, Qt::Key_Tab);
    QTest::keyClick(field, Qt::Key_Down);
    // The field already has this type, so setCurrentIndex may find nothing to change. The
    // activated signal sent by Choose is then what tells the form that a choice was made.
    Choose(Find<QComboBox>(&form, "cbFieldType"), text);
    Find<QPushButton>(&form, "btOk")->click();
  });
  EXPECT_TRUE(AskedAbout(Msg::SaveDatabaseChangesQuestion));
  const fs::path cvn = demo / "Demo.cvn";
  // The length 5 comes from the declaration, not from the choice just made. The neighbouring
  // fields are checked because saving writes their whole section again, and orders because its
  // table was never opened in the form.
  EXPECT_EQ(DefinedIn(cvn, "customers", "CodePostal"), "String,5");
  EXPECT_EQ(DefinedIn(cvn, "customers", "Adresse"), "String,40");
  EXPECT_EQ(DefinedIn(cvn, "customers", "Id"), "Integer");
  EXPECT_EQ(DefinedIn(cvn, "orders", "Montant"), "Float");
}

TEST_F(FileConfigFormTest, ANewNameIsRefusedWhenTakenInAnyCaseOrWhenItIsAPath) {
  const std::string location = (folder_ / "ventes").string();
  ui_->buttons = {IDYES, IDYES};  // leave without tables, save
  Configure("TextFile", "", [&](QDialog& form) {
    Create(form, location, "Ventes");
    Find<QPushButton>(&form, "btClose")->click();
  });
  // "VENTES" differs from the database just made only by case. The two others contain a slash and
  // must be refused before they are used as part of a file name.
  const struct {
    const char* name;
    int message;
  } cases[] = {{"VENTES", Msg::NameAlreadyExists},
               {"../x", Msg::ForbiddenCharacter},
               {"a/b", Msg::ForbiddenCharacter}};
  for (const auto& k : cases) {
    ui_->asked.clear();
    ui_->buttons = {IDOK};
    Configure("TextFile", "", [&](QDialog& form) {
      Create(form, location, k.name);
      // The validate button still showing means the form stayed in its creation step, with the
      // name open to correction, instead of cataloguing the folder.
      EXPECT_TRUE(Find<QPushButton>(&form, "btValidate")->isVisible()) << k.name;
      Find<QPushButton>(&form, "btCancel")->click();
    });
    EXPECT_TRUE(AskedAbout(k.message)) << k.name;
  }
  // Taken as a path from the folder ventes, "../x" would put x.cvn one level up, and "a/b" would
  // need a subfolder a. Neither may be there.
  EXPECT_FALSE(fs::exists(folder_ / "x.cvn"));
  EXPECT_FALSE(fs::exists(folder_ / "ventes" / "a"));
}

TEST_F(FileConfigFormTest, ARenamedDatabaseTakesItsDefinitionFileAlong) {
  const std::string location = (folder_ / "ventes").string();
  ui_->buttons = {IDYES, IDYES};  // leave without tables, save
  Configure("TextFile", "", [&](QDialog& form) {
    Create(form, location, "Ventes");
    Find<QPushButton>(&form, "btClose")->click();
  });
  // The file has to exist before the rename, or its absence afterwards would prove nothing.
  ASSERT_TRUE(fs::exists(folder_ / "ventes" / "Ventes.cvn"));
  ui_->buttons = {IDYES};
  Configure("TextFile", "", [&](QDialog& form) {
    Choose(Find<QComboBox>(&form, "cbDbName"), "Ventes");
    Find<QPushButton>(&form, "btRenameDatabase")->click();
    Type(Find<QLineEdit>(&form, "eDbName"), "Commerce");
    Find<QPushButton>(&form, "btValidate")->click();
    auto* list = Find<QComboBox>(&form, "cbDbName");
    EXPECT_EQ(list->findText("Ventes"), -1);
    EXPECT_EQ(list->currentText(), "Commerce");
    Find<QPushButton>(&form, "btClose")->click();
  });
  EXPECT_FALSE(fs::exists(folder_ / "ventes" / "Ventes.cvn"));
  // The extension was stored when the database was created, so finding it under the new name shows
  // that the content moved along, not just that a new file was made.
  EXPECT_EQ(Defined("Commerce.cvn", "*Database", "FileExtension"), ".csv");
}

TEST_F(FileConfigFormTest, TheXmlFormShowsItsOptionsReadOnly) {
  fs::create_directories(folder_ / "paquets");
  ui_->buttons = {IDYES};
  Configure("Xml", "", [&](QDialog& form) {
    Create(form, (folder_ / "paquets").string(), "Paquets");
    EXPECT_FALSE(Find<QWidget>(&form, "gbOptions")->isEnabled());
    EXPECT_FALSE(Find<QWidget>(&form, "pageSql")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(&form, "btCheckTables")->isVisible());
    Find<QPushButton>(&form, "btClose")->click();
  });
}

TEST_F(FileConfigFormTest, HyperFileChecksItsDataFolderAndKeepsTheTableFoldersThatExist) {
  const fs::path shop = folder_ / "boutique";
  ASSERT_EQ(RunProgram({"/usr/bin/python3", HYPERFILE_GENERATOR, shop.string(), "v5", "1"}), 0);
  // The folder exists but is empty, so the first OK is refused for want of data files and not
  // because the path is wrong.
  fs::create_directories(folder_ / "vide");
  NewCursor("HyperFile")
      .RegisterDatabase("Boutique", (shop / "Boutique.wdd").string(), "", "", false);
  // 8736 for the empty folder, the save question, 17 for the missing table folder.
  ui_->buttons = {IDOK, IDYES, IDOK};
  Configure("HyperFile", "Boutique", [&](QDialog& form) {
    EXPECT_FALSE(Find<QWidget>(&form, "gbLogin")->isVisible());
    EXPECT_FALSE(Find<QWidget>(&form, "pnCustomLocations")->isVisible());
    Find<QRadioButton>(&form, "rbDataPath1")->click();
    EXPECT_TRUE(Find<QWidget>(&form, "pnCustomLocations")->isVisible());
    Type(Find<QLineEdit>(&form, "eDataPath"), (folder_ / "vide").string());
    Find<QPushButton>(&form, "btOk")->click();
    EXPECT_TRUE(form.isVisible());  // no data file there: the form stays
    // The expectation above does not stop the test, and the steps below need a form that is still
    // open.
    if (!form.isVisible()) return;
    EXPECT_TRUE(AskedAbout(Msg::NoFileWithExtension));
    EXPECT_NE(ui_->asked.back().text.find(".FIC"), std::string::npos);
    // The data folder's browse button starts in the folder typed.
    ui_->folders.push_back(shop.string());
    // The scripted service answers with the folder queued above and records the request in asked,
    // its text being the folder the selection starts from.
    Find<QPushButton>(&form, "btBrowseDataPath")->click();
    ASSERT_FALSE(ui_->asked.empty());
    EXPECT_EQ(ui_->asked.back().kind, "SelectFolder");
    EXPECT_EQ(ui_->asked.back().text, (folder_ / "vide").string());
    EXPECT_EQ(Find<QLineEdit>(&form, "eDataPath")->text().toStdString(), shop.string());
    auto* grid = Find<QTableWidget>(&form, "grCustomLocations");
    // The table widget takes ownership of the items set in it. CLIENT is given a folder that does
    // not exist, VENTE later gets a real one, so that a single save covers both outcomes.
    grid->setItem(0, 0, new QTableWidgetItem("CLIENT"));
    grid->setItem(0, 1, new QTableWidgetItem((folder_ / "absent").c_str()));
    emit grid->cellClicked(0, 0);  // the last row filled: one more
    ASSERT_EQ(grid->rowCount(), 2);
    grid->setItem(1, 0, new QTableWidgetItem("VENTE"));
    // A folder cell's "..." button: only over column 1, at the cell's right end.
    auto* folderButton = Find<QPushButton>(&form, "btInGridBrowse");
    grid->setCurrentCell(1, 0);
    EXPECT_FALSE(folderButton->isVisible());
    auto* tables = Find<QComboBox>(&form, "cbInGridTables");
    EXPECT_TRUE(tables->isVisible());
    // Shift+Tab out of the table list: the folder of the row above; Tab:
    // the folder of the same row.
    QTest::keyClick(tables, Qt::Key_Backtab, Qt::ShiftModifier);
    // The cell before (1, 0) is (0, 1): moving back from the first column wraps to the last column
    // of the row above.
    EXPECT_EQ(std::pair(grid->currentRow(), grid->currentColumn()), std::pair(0, 1));
    grid->setCurrentCell(1, 0);
    QTest::keyClick(tables, Qt::Key_Tab);
    EXPECT_EQ(std::pair(grid->currentRow(), grid->currentColumn()), std::pair(1, 1));
    EXPECT_FALSE(tables->isVisible());
    ASSERT_TRUE(folderButton->isVisible());
    // visualRect is relative to the grid's viewport and geometry to the button's parent, so the
    // two right edges can be compared only while both use the same origin.
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    EXPECT_EQ(folderButton->geometry().right(), cell.right());
    ui_->folders.push_back(shop.string());
    QTest::mouseClick(folderButton, Qt::LeftButton);
    EXPECT_EQ(ui_->asked.back().caption, MessageText(8767));
    ASSERT_NE(grid->item(1, 1), nullptr);
    EXPECT_EQ(grid->item(1, 1)->text().toStdString(), shop.string());
    // The data folder now holds the generated files, so this second OK goes through. The folder
    // that does not exist is reported but does not hold back the save.
    Find<QPushButton>(&form, "btOk")->click();
  });
  EXPECT_TRUE(AskedAbout(Msg::DirectoryNotFound));
  const std::string key = "DataConnectors\\HyperFile\\Databases\\Boutique";
  EXPECT_EQ(Stored(key, "DataPath"), shop.string());
  EXPECT_EQ(Stored(key, "Secure"), "0");
  // Each table's folder is a key of its own in a subsection, named after the table. The valid one
  // is written and the other is left out altogether, not stored empty.
  EXPECT_EQ(Stored(key + "\\CustomLocations", "VENTE"), shop.string());
  EXPECT_EQ(Stored(key + "\\CustomLocations", "CLIENT"), "<none>");
}

TEST_F(FileConfigFormTest, JetShowsBracketsAndStoresTheLoginUserOnly) {
  Configure("Jet", "", [&](QDialog& form) {
    EXPECT_TRUE(Find<QRadioButton>(&form, "rgNameDelimiter2")->isChecked());  // "["
    // isVisible would also be false if a parent, such as a tab page not in front, were hidden.
    // isHidden asks about the group box itself.
    EXPECT_FALSE(Find<QWidget>(&form, "gbSystemDb")->isHidden());
    // The system database is chosen among system databases, from the one typed.
    Type(Find<QLineEdit>(&form, "eSystemDb"), "/srv/ancien.mdw");
    ui_->files.push_back("/srv/system.mdw");
    Find<QPushButton>(&form, "btSystemDbBrowse")->click();
    ASSERT_FALSE(ui_->fileBoxes.empty());
    EXPECT_EQ(ui_->fileBoxes.back().fileName, "/srv/ancien.mdw");
    EXPECT_NE(ui_->fileBoxes.back().filter.find("*.mdw;*.mda"), std::string::npos);
    EXPECT_EQ(ui_->fileBoxes.back().caption, MessageText(8732));
    EXPECT_EQ(Find<QLineEdit>(&form, "eSystemDb")->text(), "/srv/system.mdw");
    Find<QPushButton>(&form, "btCancel")->click();
  });
  const fs::path mdb = fs::path(LUMI_FIXTURES_DIR) / "mdb" / "DateTestDatabase.mdb";
  // The checks above need no database file and have already run; only the part that catalogues a
  // real one is skipped.
  if (!fs::exists(mdb)) GTEST_SKIP() << "no Jet file";
  ui_->buttons = {IDYES};
  Configure("Jet", "", [&](QDialog& form) {
    Find<QPushButton>(&form, "btCreateDatabase")->click();
    Type(Find<QLineEdit>(&form, "eDbLocation"), mdb.string());
    // Only the location was typed: the form took the name from the file name without its
    // extension.
    EXPECT_EQ(Find<QLineEdit>(&form, "eDbName")->text(), "DateTestDatabase");
    Find<QPushButton>(&form, "btValidate")->click();
    Find<QRadioButton>(&form, "rbAutomaticLogin")->click();
    Type(Find<QLineEdit>(&form, "eLoginUserID"), "lumi");
    // The text is in two pieces because a hexadecimal escape takes in every hexadecimal digit
    // after it, and the "c" that follows is one.
    Type(Find<QLineEdit>(&form, "eLoginPassword"),
         "s\xC3\xA9"
         "cret-2");
    Find<QPushButton>(&form, "btClose")->click();
  });
  // The user comes first, then a comma, and nothing stands after it where the password would be.
  EXPECT_EQ(Stored("DataConnectors\\Jet\\Databases\\DateTestDatabase", "Login"), "lumi,");
  std::ifstream shared(folder_ / "Lumidesk.ini");
  const std::string text((std::istreambuf_iterator<char>(shared)), {});
  // The whole shared file is searched, not just this section. Only the plain ASCII end of the
  // password is looked for, so the result does not depend on how the accented letter would be
  // encoded.
  EXPECT_EQ(text.find("cret-2"), std::string::npos);
}

TEST_F(FileConfigFormTest, ScreenshotOfTheForm) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "not under the private X server";
  // The second answer is No to the save question, as this test only needs the pictures.
  ui_->buttons = {IDOK, IDNO};
  Configure("TextFile", "", [&](QDialog& form) {
    // A form not yet exposed may not have its final size and layout, so each picture waits for
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    Create(form, (folder_ / "ventes").string(), "Ventes");
    const std::string dir = std::string(run) + "/screenshots";
    fs::create_directories(dir);
    EXPECT_TRUE(
        form.grab().save(QString::fromStdString(dir + "/file_configuration_databases.png")));
    Find<QTabWidget>(&form, "pcConfiguration")->setCurrentIndex(1);
    EXPECT_TRUE(form.grab().save(QString::fromStdString(dir + "/file_configuration_tables.png")));
    Find<QPushButton>(&form, "btClose")->click();
  });
  const fs::path shop = folder_ / "boutique";
  ASSERT_EQ(RunProgram({"/usr/bin/python3", HYPERFILE_GENERATOR, shop.string(), "v5", "1"}), 0);
  NewCursor("HyperFile")
      .RegisterDatabase("Boutique", (shop / "Boutique.wdd").string(), "", "", false);
  Configure("HyperFile", "Boutique", [&](QDialog& form) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    Find<QRadioButton>(&form, "rbDataPath1")->click();
    // A table's folder, its cell current: the "..." button at its right end.
    auto* grid = Find<QTableWidget>(&form, "grCustomLocations");
    grid->setItem(0, 0, new QTableWidgetItem("CLIENT"));
    grid->setItem(0, 1, new QTableWidgetItem(shop.c_str()));
    // Making the folder cell current is what brings up its button, which the picture is meant to
    // show.
    grid->setCurrentCell(0, 1);
    EXPECT_TRUE(form.grab().save(
        QString::fromStdString(std::string(run) + "/screenshots/hyperfile_configuration.png")));
    Find<QPushButton>(&form, "btCancel")->click();
  });
  Configure("Jet", "", [&](QDialog& form) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The page index counts the tabs of the form at hand: the picture taken here is saved as the
    // SQL page, while index 1 gave the tables page for text files.
    Find<QTabWidget>(&form, "pcConfiguration")->setCurrentIndex(1);
    EXPECT_TRUE(form.grab().save(
        QString::fromStdString(std::string(run) + "/screenshots/jet_configuration_sql.png")));
    Find<QPushButton>(&form, "btCancel")->click();
  });
}

}  // namespace
}  // namespace qy::testing
