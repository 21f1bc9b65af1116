// The warehouse administration over the real text-file connector: a new
// database made in a temporary folder becomes the warehouse, receives a
// report's data through the data-warehouse save, lists that table and
// deletes it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>

#include "datatools/gui/warehouse_admin_form.h"
#include "datatools/tests/wizard_fixture.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/repository.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/gui/dialogs.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"

namespace qy {
namespace {

// The files of a folder whose name starts with "ventes" (case ignored).
int SalesFiles(const std::filesystem::path& folder) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    n += Q(entry.path().filename().string()).startsWith("ventes", Qt::CaseInsensitive);
  return n;
}

// Adds nothing to the fixture; it gives these tests their own suite name and reaches folder_, ui_,
// report_ and repository_ from the base.
class WarehouseAdmin : public testing::WizardFixture {};

TEST_F(WarehouseAdmin, ANewTextDatabaseReceivesAReportsDataAndListsIt) {
  namespace fs = std::filesystem;
  CurrentRun().qyMuteMode = false;
  TConfig config((folder_ / "Lumidesk.ini").string());
  TWarehouseSettings settings;
  settings.SuiteFolder = folder_.string();
  settings.LocalDictionaryFolder = (folder_ / "dic").string();
  const fs::path data = folder_ / "Entrepot";
  {
    // This form lives in its own block, so it is destroyed before a second one opens on the same
    // config.
    TDlgDataWarehouseAdminForm form(EnvironmentWarehouseCatalog(), settings, config);
    form.show();
    ASSERT_EQ(form.cbConnector->currentText(), "TextFile");
    EXPECT_NE(form.cbDatabase->findText("Demo"), -1);
    // The entry that creates a database is the last of the list. Qt sends activated for a user's
    // choice, not for setCurrentIndex, so the signal is emitted by hand.
    form.cbDatabase->setCurrentIndex(form.cbDatabase->count() - 1);
    emit form.cbDatabase->activated(form.cbDatabase->currentIndex());
    // No name is typed: it comes from the folder's last part, so a path ending in Entrepot gives
    // the database "Entrepot" checked below.
    form.eDataPath->setText(Q(data.string()));
    ui_->buttons = {IDYES};
    form.btCreateDatabase->click();
    ASSERT_EQ(form.cbDatabase->currentText(), "Entrepot");
    EXPECT_EQ(form.lbTables->count(), 0);
    form.btClose->click();
  }
  ASSERT_TRUE(Environment().DataWarehouseExists());
  EXPECT_EQ(config.ReadValue({crMachine, ""}, "DataWarehouse", false), "TextFile.Entrepot");
  LoadSales();
  report_->SaveData((folder_ / "Ventes.DW").string(), "Ventes", coOverwrite, false);
  // The table's files must exist here, otherwise the count of 0 after the deletion would prove
  // nothing.
  ASSERT_GT(SalesFiles(data), 0);

  settings.Connector = "TextFile";
  settings.Database = "Entrepot";
  // This catalog is given the repository, so that deleting the table can also reach its dictionary
  // description.
  TDlgDataWarehouseAdminForm form(EnvironmentWarehouseCatalog(repository_.get()), settings, config);
  form.show();
  ASSERT_EQ(form.cbDatabase->currentText(), "Entrepot");
  ASSERT_EQ(form.lbTables->count(), 1);
  EXPECT_EQ(form.lbTables->item(0)->text().toLower(), "ventes");
  // The table's description in the dictionary goes with it.
  TMetaDatabase* meta = repository_->LoadDatabase("Entrepot", "TextFile", nullptr);
  ASSERT_NE(meta, nullptr);
  const std::string table = form.lbTables->item(0)->text().toStdString();
  // The description is added when the dictionary has none; without one, the final null check would
  // pass whatever the deletion did.
  if (!meta->FindTable(table)) new TMetaTable(table, meta->Tables);
  ASSERT_NE(meta->FindTable(table), nullptr);
  form.lbTables->setCurrentRow(0);
  ui_->buttons = {IDYES};
  form.btDeleteTable->click();
  EXPECT_EQ(form.lbTables->count(), 0);
  EXPECT_EQ(SalesFiles(data), 0);
  EXPECT_EQ(meta->FindTable(table), nullptr);
  form.reject();
}

}  // namespace
}  // namespace qy
