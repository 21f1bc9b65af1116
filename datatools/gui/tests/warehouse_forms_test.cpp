// The data warehouse's administration and update-list dialogs on real
// widgets (offscreen), their boxes answered by a scripted UI; their pictures
// under Xvfb.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "datatools/gui/warehouse_admin_form.h"
#include "datatools/gui/warehouse_update_list_form.h"
#include "lib/config.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/tests/test_support.h"
#include "platform/ini_file.h"
#include "platform/scripted_ui_service.h"

namespace qy {
namespace {

class WarehouseForms : public testing::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    auto ui = std::make_unique<ScriptedUIService>();
    ui_ = ui.get();
    SetUIService(std::move(ui));
  }
  void TearDown() override {
    SetUIService(nullptr);
    ResetProcessState();
    FoundationTest::TearDown();
  }
  static void Shot(QWidget& form, const char* name) {
    const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
    if (!run) return;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const auto dir = std::filesystem::path(run) / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(form.grab().save(QString::fromStdString((dir / name).string())));
  }
  // The last box asked shows this message.
  bool LastAsked(int number) const {
    return !ui_->asked.empty() &&
           ui_->asked.back().text.find(MessageText(number)) != std::string::npos;
  }
  ScriptedUIService* ui_ = nullptr;
};

TEST_F(WarehouseForms, AnUpdateListKeepsItsReportsInOrderWithTheirRules) {
  TDlgDataWarehouseUpdateListForm form({"Annuel"}, "Mensuel",
                                       {"ventes;Append", "stock;Inconnu", "achats"});
  form.show();
  ASSERT_EQ(form.grReports->rowCount(), 3);
  EXPECT_EQ(form.grReports->item(1, 1)->text().toStdString(), LangStr(Msg::ConflictOverwrite));
  // The small buttons show their sign, their text is the hint.
  EXPECT_EQ(form.btAddReport->text(), "+");
  EXPECT_EQ(form.btAddReport->toolTip(), "Ajouter un rapport à la liste");
  EXPECT_EQ(form.btRemoveReport->text(), "-");
  // Down then up follows the row; the last row cannot go down.
  form.grReports->setCurrentCell(0, 1);
  EXPECT_TRUE(form.cbSaveOption->isVisible());
  EXPECT_EQ(form.cbSaveOption->currentIndex(), 3);
  form.btReportDown->click();
  EXPECT_EQ(form.grReports->currentRow(), 1);
  EXPECT_EQ(form.grReports->item(1, 0)->text(), "ventes");
  form.grReports->setCurrentCell(2, 0);
  EXPECT_FALSE(form.btReportDown->isEnabled());
  EXPECT_TRUE(form.btBrowse->isVisible());
  // Removing asks; the rows below move up.
  ui_->buttons = {IDYES};
  form.grReports->setCurrentCell(0, 0);
  form.btRemoveReport->click();
  EXPECT_TRUE(LastAsked(Msg::RemoveReportFromList));
  ASSERT_EQ(form.grReports->rowCount(), 2);
  // "+" on a filled row adds one and asks the file; its option starts at 0.
  ui_->files = {std::optional<std::string>("/rapports/clients.qnd")};
  form.btAddReport->click();
  ASSERT_EQ(form.grReports->rowCount(), 3);
  EXPECT_EQ(form.grReports->item(2, 0)->text(), "/rapports/clients.qnd");
  EXPECT_EQ(ui_->fileBoxes.back().caption, LangStr(Msg::SelectReport));
  // Another list's name is refused; the name is kept on Cancel.
  form.eUpdateListName->setText("annuel");
  form.btOk->click();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(LastAsked(Msg::NameAlreadyExists));
  form.eUpdateListName->setText("Trimestre");
  Shot(form, "warehouse_update_list.png");
  form.btOk->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.ListName, "Trimestre");
  EXPECT_EQ(form.Lines, (std::vector<std::string>{"ventes;Append", "achats;Overwrite",
                                                  "/rapports/clients.qnd;Overwrite"}));
}

TEST_F(WarehouseForms, AnUpdateListRefusesParametersOfDifferentTypesAndAnEmptyList) {
  // Both reports share "Region": same type accepted, another refused (64).
  struct Case {
    TDataType secondType;
    bool accepted;
  } const cases[] = {{dtInteger, true}, {dtUnknown, true}, {dtFloat, false}};
  for (const Case& c : cases) {
    TDlgDataWarehouseUpdateListForm form({}, "Liste", {"a;Rename", "b;Prompt"});
    form.ReportParams = [&](const std::string& report) {
      return TReportParamTypes{
          {report == "a" ? "Region" : "REGION", report == "a" ? dtInteger : c.secondType},
          {report, dtDateTime}};
    };
    form.show();
    form.btOk->click();
    EXPECT_EQ(form.isVisible(), !c.accepted) << int(c.secondType);
    if (!c.accepted) {
      EXPECT_TRUE(LastAsked(Msg::ParamTypesDiffer));
      EXPECT_EQ(form.grReports->currentRow(), 1);
    }
  }
  // An empty list shows one empty row; "+" on it adds no row, a cancelled
  // file leaves it empty, and OK says the list is empty.
  TDlgDataWarehouseUpdateListForm empty({}, "Vide", {});
  empty.show();
  ASSERT_EQ(empty.grReports->rowCount(), 1);
  EXPECT_FALSE(empty.btRemoveReport->isEnabled());
  ui_->files = {std::nullopt};
  empty.btAddReport->click();
  EXPECT_EQ(empty.grReports->rowCount(), 1);
  empty.btOk->click();
  EXPECT_TRUE(empty.isVisible());
  EXPECT_TRUE(LastAsked(Msg::UpdateListEmpty));
  empty.btCancel->click();
  EXPECT_TRUE(empty.Lines.empty());
  EXPECT_EQ(empty.ListName, "Vide");
}

// A text-file connector and an ODBC one whose databases live in memory.
struct FakeCatalog {
  std::vector<std::string> text{"Tx_Demo", "DataWarehouse", "Ventes"};
  std::vector<std::string> tables{"Stock", "Clients"};
  std::vector<std::string> registered;
  TWarehouseCatalog Catalog() {
    TWarehouseCatalog c;
    c.Connectors = [] { return std::vector<std::string>{"TextFile", "Odbc"}; };
    c.Databases = [this](const std::string& connector) {
      return connector == "TextFile" ? text : std::vector<std::string>{"Compta"};
    };
    c.Tables = [this](const std::string&, const std::string&) { return tables; };
    c.RegisterTextDatabase = [this](const std::string& name, const std::string& folder) {
      text.push_back(name);
      registered.push_back(name + "=" + folder);
    };
    c.DeleteTable = [this](const std::string&, const std::string&, const std::string& table) {
      std::erase(tables, table);
    };
    return c;
  }
};

TEST_F(WarehouseForms, TheAdministrationCreatesADatabaseAndWritesItsListsOnClosing) {
  namespace fs = std::filesystem;
  const std::string ini = (folder_ / "Lumidesk.ini").string();
  TConfig config(ini);
  FakeCatalog fake;
  TWarehouseSettings settings;
  settings.SuiteFolder = (folder_ / "suite").string();
  settings.LocalDictionaryFolder = (folder_ / "dic").string();
  settings.FavoritesFolder = (folder_ / "fav").string();
  settings.UserLanguage = "fr";
  settings.UserDescription = "Entrepôt de données";
  fs::create_directories(fs::path(settings.SuiteFolder) / "DataWarehouse");
  {
    // Without a warehouse: "TextFile", "[Néant]", the other pages hidden;
    // closing unchanged writes nothing.
    TDlgDataWarehouseAdminForm form(fake.Catalog(), settings, config);
    form.show();
    EXPECT_EQ(form.cbConnector->currentText(), "TextFile");
    EXPECT_EQ(form.cbDatabase->currentText().toStdString(), LangStr(Msg::NoneItem));
    EXPECT_EQ(form.cbDatabase->findText("Tx_Demo"), -1);
    EXPECT_EQ(form.cbDatabase->itemText(form.cbDatabase->count() - 1).toStdString(),
              LangStr(Msg::NewDatabaseItem));
    EXPECT_FALSE(form.pcDataWarehouse->isTabVisible(1));
    EXPECT_FALSE(form.pcDataWarehouse->isTabVisible(2));
    form.btClose->click();
    EXPECT_FALSE(fs::exists(ini));
  }
  TDlgDataWarehouseAdminForm form(fake.Catalog(), settings, config);
  std::vector<std::string> edited;
  // The first editing is cancelled: the empty list goes; the second fills it.
  int edits = 0;
  form.EditUpdateList = [&](std::vector<std::string> others, std::string& name,
                            std::vector<std::string>& lines) {
    edited = others;
    if (edits++ == 0) return false;
    name = "Soir";
    lines = {"ventes;Append"};
    return true;
  };
  form.show();
  // A new database: the name and folder proposed skip the taken ones.
  form.cbDatabase->setCurrentIndex(form.cbDatabase->count() - 1);
  emit form.cbDatabase->activated(form.cbDatabase->currentIndex());
  EXPECT_TRUE(form.pnCreateDatabase->isVisible());
  EXPECT_EQ(form.eDatabaseName->text(), "DataWarehouse1");
  EXPECT_EQ(form.eDataPath->text().toStdString(), settings.SuiteFolder + "/DataWarehouse1");
  // The name follows the folder's last part, whichever the separator.
  form.eDataPath->setText(QString::fromStdString(settings.SuiteFolder + "\\Entrepot.d"));
  EXPECT_EQ(form.eDatabaseName->text(), "Entrepot");
  form.eDataPath->setText(QString::fromStdString(settings.SuiteFolder + "/Entrepot"));
  // Creating asks for the folder, registers the base and offers a
  // favourites folder.
  ui_->buttons = {IDYES, IDYES};
  form.btCreateDatabase->click();
  ASSERT_EQ(fake.registered.size(), 1u);
  EXPECT_EQ(fake.registered[0], "Entrepot=" + settings.SuiteFolder + "/Entrepot");
  EXPECT_TRUE(fs::is_directory(settings.SuiteFolder + "/Entrepot"));
  EXPECT_EQ(form.cbDatabase->currentText(), "Entrepot");
  EXPECT_FALSE(form.pnCreateDatabase->isVisible());
  EXPECT_TRUE(form.pcDataWarehouse->isTabVisible(1));
  EXPECT_TRUE(LastAsked(Msg::FavoritesFolderCreated));
  const IniFile folderIni(settings.FavoritesFolder + "/Live/DataWarehouse/Folder.ini");
  EXPECT_EQ(folderIni.ReadString("Connections", "Connection1", ""), "TextFile:Entrepot");
  EXPECT_EQ(folderIni.ReadString("Description", "en", ""), "Data Warehouse");
  // The same database again asks nothing.
  const std::size_t asked = ui_->asked.size();
  emit form.cbDatabase->activated(form.cbDatabase->currentIndex());
  EXPECT_EQ(ui_->asked.size(), asked);
  // Deleting a table asks first.
  ASSERT_EQ(form.lbTables->count(), 2);
  form.lbTables->setCurrentRow(0);
  EXPECT_TRUE(form.btDeleteTable->isEnabled());
  ui_->buttons = {IDYES};
  form.btDeleteTable->click();
  EXPECT_TRUE(LastAsked(Msg::DeleteThisTable));
  EXPECT_EQ(form.lbTables->count(), 1);
  // A new list whose editing is cancelled leaves nothing; then one is kept.
  form.btAddUpdateList->click();
  EXPECT_EQ(form.lbUpdateLists->count(), 0);
  form.btAddUpdateList->click();
  ASSERT_EQ(form.lbUpdateLists->count(), 1);
  EXPECT_EQ(form.lbUpdateLists->item(0)->text(), "Soir");
  Shot(form, "warehouse_admin.png");
  form.btClose->click();
  EXPECT_EQ(config.ReadValue({crMachine, ""}, "DataWarehouse", false), "TextFile.Entrepot");
  EXPECT_EQ(config.ReadValue({crMachine, "DatawareHouse Updates\\Soir"}, "Item0", false),
            "ventes;Append");
  EXPECT_EQ(form.Settings().Database, "Entrepot");

  // Reopened on it; choosing "[Néant]" removes the warehouse and its lists.
  settings.Connector = "TextFile";
  settings.Database = "Entrepot";
  settings.Lists = form.Settings().Lists;
  TDlgDataWarehouseAdminForm again(fake.Catalog(), settings, config);
  again.show();
  EXPECT_EQ(again.cbDatabase->currentText(), "Entrepot");
  EXPECT_EQ(again.lbUpdateLists->count(), 1);
  again.cbDatabase->setCurrentIndex(0);
  emit again.cbDatabase->activated(0);
  again.btClose->click();
  EXPECT_FALSE(config.ValueExistsAt({crMachine, ""}, "DataWarehouse"));
  EXPECT_FALSE(config.KeyExists(crMachine, "DatawareHouse Updates\\Soir"));
}

TEST_F(WarehouseForms, DeletingAListWithReportsAsksAndRemovesItsKeyAtOnce) {
  const std::string ini = (folder_ / "Lumidesk.ini").string();
  TConfig config(ini);
  SaveWarehouseSettings(config, "TextFile", "Ventes", {{"Soir", {"a;Append"}}});
  FakeCatalog fake;
  TWarehouseSettings settings;
  settings.Connector = "TextFile";
  settings.Database = "Ventes";
  settings.Lists = {{"Soir", {"a;Append"}}};
  TDlgDataWarehouseAdminForm form(fake.Catalog(), settings, config);
  form.show();
  form.lbUpdateLists->setCurrentRow(0);
  ui_->buttons = {IDNO, IDYES};
  form.btDeleteUpdateList->click();
  EXPECT_TRUE(LastAsked(Msg::DeleteThisUpdateList));
  EXPECT_EQ(form.lbUpdateLists->count(), 1);
  form.btDeleteUpdateList->click();
  EXPECT_EQ(form.lbUpdateLists->count(), 0);
  EXPECT_FALSE(config.KeyExists(crMachine, "DatawareHouse Updates\\Soir"));
  EXPECT_FALSE(form.btEditUpdateList->isEnabled());
  // A browsed folder ends with a separator: no name, Create disabled.
  // Closing during a creation asks first.
  form.cbDatabase->setCurrentIndex(form.cbDatabase->count() - 1);
  emit form.cbDatabase->activated(form.cbDatabase->currentIndex());
  ui_->folders = {std::optional<std::string>((folder_ / "choisi").string())};
  form.btBrowse->click();
  EXPECT_EQ(form.eDataPath->text().toStdString(), (folder_ / "choisi" / "").string());
  EXPECT_FALSE(form.btCreateDatabase->isEnabled());
  ui_->buttons = {IDNO, IDYES};
  form.btClose->click();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(LastAsked(Msg::AbandonDatabaseCreation));
  form.btClose->click();
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace qy
