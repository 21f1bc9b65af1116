// The ODBC connector's configuration form: a data source's login, table-list
// filter and table naming, and the SQL capabilities of the server behind it.
#pragma once

#include <QDialog>
#include <string>

#include "connectors/ui/config_catalogue.h"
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
class QTabWidget;

namespace qy {
class TCapabilityPage;
}

namespace qy::Configuration0 {

class TConfigurationForm : public QDialog {
 public:
  TConfigurationForm(const TReaderLink& link, QWidget* parent);

  // Shows the form modally on `given`; the names of the data sources saved.
  TLines Execute(const std::string& given);
  const TConfigCatalogue& Catalogue() const { return catalogue_; }

 protected:
  void done(int result) override;

 private:
  void Build();
  void FillInfo();
  void DbNameChanged();
  void Load(const std::string& name);
  // Saves the pending changes; false when the user said no to saving.
  void Save();
  void ShowGroups(bool visible);
  void UserChanged();
  void LoginModeChanged();
  void SelectCurrent();
  void Changed();

  const TReaderLink& link_;
  TConfigCatalogue catalogue_;
  bool loading_ = false;
  QTabWidget* pcConfiguration_;
  QComboBox* cbDbName_;
  QLabel* laDatabaseLocation_;
  QGroupBox* gbOptions_;
  QLineEdit* eFileExtension_;
  QLineEdit* eTableListFilter_;
  QCheckBox* chSetBinaryFieldsAsImage_;
  QGroupBox* gbTableDenomination_;
  QRadioButton* rbKeepFullTableNames_;
  QRadioButton* rbDropDefaultExtensions_;
  QRadioButton* rbDropTableOwner_;
  QGroupBox* gbLogin_;
  QRadioButton* rbManualLogin_;
  QRadioButton* rbAutomaticLogin_;
  QRadioButton* rbNoLogin_;
  QWidget* pnLogin_;
  QLineEdit* eLoginUserID_;
  QLineEdit* eLoginPassword_;
  TCapabilityPage* pageDriver_;
  QPlainTextEdit* meInfo_;
  QPushButton* btOk_;
  QPushButton* btCancel_;
  QPushButton* btClose_;
};

}  // namespace qy::Configuration0
