// The data warehouse's administration (TDlgDataWarehouseAdminForm): the
// connector and database the reports store their data in (or a new
// text-file database), the tables it holds, and the named update lists.
// Everything but a list's deletion is written when it closes. Its rules are
// datatools/warehouse_rules.h's.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "datatools/warehouse_rules.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QWidget;

namespace qy {

class TConfig;
class TRepository;

// What the dialog asks of the connectors (the environment's by default, see
// EnvironmentWarehouseCatalog); errors are raised and shown.
struct TWarehouseCatalog {
  // The connectors that create and write tables (levels 2 and 3).
  std::function<std::vector<std::string>()> Connectors;
  std::function<std::vector<std::string>(const std::string& connector)> Databases;
  std::function<std::vector<std::string>(const std::string& connector, const std::string& database)>
      Tables;
  std::function<void(const std::string& name, const std::string& folder)> RegisterTextDatabase;
  // Deletes the table and its dictionary description (CantDelete when the
  // description may not go).
  std::function<void(const std::string& connector, const std::string& database,
                     const std::string& table)>
      DeleteTable;
  std::function<void(const std::string&connector, const std::string&database,
                     const std::string&table)>
      ShowTableDef, ShowTableData;
};

// Where the dialog reads and writes its settings.
struct TWarehouseSettings {
  std::string Connector;  // the warehouse read at opening ("" for none)
  std::string Database;
  TUpdateLists Lists;
  std::string SuiteFolder;
  std::string LocalDictionaryFolder;
  std::string FavoritesFolder;  // the local favourites (holding "Live")
  std::string UserLanguage, UserDescription;
  TRepository* Repository = nullptr;  // loads the update lists' reports
};

class TDlgDataWarehouseAdminForm : public QDialog {
 public:
  TDlgDataWarehouseAdminForm(TWarehouseCatalog catalog, TWarehouseSettings settings,
                             TConfig& config, QWidget* parent = nullptr);

  // After closing: what was written (connector "" for no warehouse).
  const TWarehouseSettings& Settings() const { return settings_; }
  bool Modified = false;
  // Opens the update list editor on a list; true on OK (the update list
  // dialog by default).
  std::function<bool(std::vector<std::string> others, std::string& name,
                     std::vector<std::string>& lines)>
      EditUpdateList;
  // The favourites must be rebuilt (a folder was made).
  std::function<void()> FavoritesChanged;

  QPushButton* btClose;
  QTabWidget* pcDataWarehouse;
  QWidget* tabDatabase;
  QWidget* tabTables;
  QWidget* tabUpdateLists;
  QComboBox* cbConnector;
  QComboBox* cbDatabase;
  QWidget* pnCreateDatabase;
  QLineEdit* eDataPath;
  QPushButton* btBrowse;
  QLineEdit* eDatabaseName;
  QPushButton* btCreateDatabase;
  QListWidget* lbTables;
  QPushButton* btShowTableDef;
  QPushButton* btShowTableData;
  QPushButton* btDeleteTable;
  QListWidget* lbUpdateLists;
  QPushButton* btAddUpdateList;
  QPushButton* btEditUpdateList;
  QPushButton* btDeleteUpdateList;

  void done(int result) override;
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* BuildDatabasePage();
  QWidget* BuildTablesPage();
  QWidget* BuildListsPage();
  void Connect();
  std::string Connector() const;
  std::string Database() const;
  std::string Table() const;
  void ConnectorChanged();
  void DatabaseChanged();
  void RefreshTables();
  void RefreshTableButtons();
  void RefreshListButtons();
  void PrepareNewDatabase();
  void CreateDatabase();
  void OfferFavoritesFolder();
  void DeleteTable();
  void AddUpdateList();
  void EditList(int row);
  void DeleteUpdateList();
  std::vector<std::string> ListNamesBut(int row) const;
  // Runs an action; a raised error is shown and the dialog stays.
  void Guarded(const std::function<void()>& action);

  TWarehouseCatalog catalog_;
  TWarehouseSettings settings_;
  TConfig& config_;
  std::vector<std::string> textDatabases_;
  bool shown_ = false;
};

// The environment's connectors, databases and tables; a table deleted
// loses its description in the repository's dictionary too.
TWarehouseCatalog EnvironmentWarehouseCatalog(TRepository* repository = nullptr);

// The administration as the main window's Tools command runs it: the
// repository re-opened before it and opened again after it, the settings
// read from the environment and written to the main configuration;
// `favoritesChanged` runs when it made a favourites folder. True when it
// closed having changed the settings.
bool AdministerDataWarehouse(TRepository& repository, QWidget* parent,
                             const std::function<void()>& favoritesChanged);

}  // namespace qy
