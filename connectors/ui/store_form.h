// The HyperFile and Jet connectors' configuration form: their databases
// catalogued, renamed and removed, and for each what its connector offers:
// HyperFile its data folder, data access options and per-table folders;
// Jet its login, binary fields and SQL capabilities (saved with the
// system database's name, which Linux does not use to open the file).
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "connectors/ui/config_catalogue.h"
#include "connectors/ui/reader_link.h"
#include "connectors/ui/store_form_rules.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace qy::Configuration1 {

enum class TStoreVariant { HyperFile, Jet };

class TConfigurationForm : public QDialog {
 public:
  TConfigurationForm(const TReaderLink& link, TStoreVariant variant, QWidget* parent);

  // Shows the form modally on `given`; the names of the databases saved.
  TLines Execute(const std::string& given);

  QTabWidget* pcConfiguration;
  QComboBox* cbDbName;
  QPushButton* btCreateDatabase;
  QPushButton* btDeleteDatabase;
  QPushButton* btRenameDatabase;
  QLineEdit* eDbName;
  QPushButton* btValidate;
  QLineEdit* eDbLocation;
  QPushButton* btBrowse;
  QCheckBox* chSetBinaryFieldsAsImage;
  QRadioButton* rbManualLogin;
  QRadioButton* rbAutomaticLogin;
  QRadioButton* rbNoLogin;
  QLineEdit* eLoginUserID;
  QLineEdit* eLoginPassword;
  std::vector<QRadioButton*> rbDataPath;
  QLineEdit* eDataPath;
  QCheckBox* chSecure;
  QCheckBox* chOptimizedForLargeTables;
  QCheckBox* chAbortOnLock;
  QCheckBox* chAdviseIndexes;
  QTableWidget* grCustomLocations;
  QComboBox* cbInGridTables;
  QPushButton* btInGridBrowse;
  QPushButton* btBrowseDataPath;
  QPushButton* btSystemDbBrowse;
  std::vector<QRadioButton*> rgNameDelimiter, rgConstDelimiter, rgInnerJoins;
  QLineEdit* eSystemDb;
  QPushButton* btOk;
  QPushButton* btCancel;
  QPushButton* btClose;

  // The grid's rows as they stand (table, folder).
  TLocationRows LocationRows() const;

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  QWidget* BuildDatabasePage();
  QWidget* BuildSqlPage();
  void ShowEmpty();
  void SetGroupsVisible(bool visible);
  void FitContents();
  void SetCloseOnly();
  void Load(const std::string& name);
  void ShowLocations();
  // The grid's cell editors over the current cell: the table list in
  // column 0, the folder button at the right end of a column 1 cell.
  void PlaceCellEditor();
  void SetLocationRows(const TLocationRows& rows);
  void ShowCapabilities();
  void SaveCapabilities();
  void ApplyOptions();
  void Save();
  void StartCreate(bool rename);
  void Validate();
  void Remove();
  void Choose();
  void LocationEdited();
  void DataPathChosen();
  void Changed() { catalogue_.MarkChanged(); }
  bool IsHyperFile() const { return variant_ == TStoreVariant::HyperFile; }

  const TReaderLink& link_;
  TStoreVariant variant_;
  TConfigCatalogue catalogue_;
  QStackedWidget* nbDbName_;
  QGroupBox* gbOptions_;
  QGroupBox* gbLogin_;
  QWidget* pnLogin_;
  QGroupBox* rgDataPath_;
  QWidget* pnDataPath_;
  QGroupBox* gbDataAccess_;
  QWidget* pnCustomLocations_;
  QGroupBox* gbSystemDb_;
  std::vector<QCheckBox*> restrictions_;
  QPlainTextEdit* meInfo_;
};

}  // namespace qy::Configuration1
