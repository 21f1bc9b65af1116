// The file connectors' configuration form (text files, Excel workbooks, XML
// data packets): their databases catalogued, renamed and removed, each
// database's value formats and options, the field names and types of its
// tables checked against their samples, and the connector's fixed SQL
// capabilities. The tables' analyses and edits reach the definition file
// only when the database is saved (OK, Close, or the question on leaving
// it); Cancel leaves the file as it was. The XML connector keeps no
// definition file: its options and tables are shown read-only.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "connectors/ui/config_catalogue.h"
#include "connectors/ui/file_form_rules.h"
#include "connectors/ui/reader_link.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableWidget;

namespace qy::Configuration2 {

enum class TFileVariant { Text, Excel, Xml };

class TConfigurationForm : public QDialog {
 public:
  TConfigurationForm(const TReaderLink& link, TFileVariant variant, QWidget* parent);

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
  QLineEdit* eFileExtension;
  QComboBox* cbFieldSeparator;
  QCheckBox* chDropDefaultExtensions;
  QCheckBox* chHasHeader;
  QCheckBox* chExcelHasHeader;
  QCheckBox* chExcelIgnoreEmptyRows;
  QCheckBox* chExcelIgnoreStyledRows;
  QComboBox* cbDecimalSeparator;
  QComboBox* cbThousandSeparator;
  QComboBox* cbBooleanFormat;
  QComboBox* cbDateFormat;
  QComboBox* cbDateSeparator;
  QComboBox* cbTimeSeparator;
  QComboBox* cbTable;
  QSpinBox* eHeaderRow;
  QPushButton* btCheckTables;
  QLabel* laDbName;
  QTableWidget* grData;
  QLineEdit* eFieldName;
  QComboBox* cbFieldType;
  QPushButton* btOk;
  QPushButton* btCancel;
  QPushButton* btClose;

  // The cell whose editor is shown.
  TEditorCell EditorCell() const { return editor_; }
  void PlaceCellEditor(TEditorCell cell);

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  QWidget* BuildDatabasePage();
  QWidget* BuildTablePage();
  QWidget* BuildSqlPage();
  QComboBox* CharList(QWidget* parent, const char* name, const std::vector<TCharItem>& items);
  void ShowEmpty();
  void SetGroupsVisible(bool visible);
  void SetCloseOnly();
  void Load(const std::string& name);
  void ShowCapabilities();
  TLines DialogSettings() const;
  void SaveTableDefinitions();
  void Save();
  void StartCreate(bool rename);
  void Validate();
  void Remove();
  void Choose();
  bool MayLeave();
  void LocationEdited();
  void PageChanged(int index);
  void ClearGrid();
  void ShowTable(int index);
  void TableChosen();
  void CheckTables();
  void FieldNameEdited();
  void FieldTypeChosen();
  void Changed() { catalogue_.MarkChanged(); }
  bool ReadOnly() const { return variant_ == TFileVariant::Xml; }

  const TReaderLink& link_;
  TFileVariant variant_;
  TConfigCatalogue catalogue_;
  std::string createdHere_;  // a database catalogued since the form opened
  bool tablesChanged_ = false;
  int currentTable_ = -1;
  TTableView view_;
  TEditorCell editor_;
  QStackedWidget* nbDbName_;
  QStackedWidget* nbDbOptions_;
  std::vector<QGroupBox*> optionGroups_;
  QLabel* laHeaderRow_;
  std::vector<QCheckBox*> restrictions_;
  std::vector<QRadioButton*> nameDelimiter_, constDelimiter_, innerJoins_;
  QPlainTextEdit* meInfo_;
};

}  // namespace qy::Configuration2
