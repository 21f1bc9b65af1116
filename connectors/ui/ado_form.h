// The ADO connector's configuration form: its databases catalogued,
// renamed and removed, how each is reached (a data-link file, an ODBC data
// source, or an OLE DB provider with its data source and options), its
// login, table naming and options, and its provider's SQL capabilities.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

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
class QStackedWidget;
class QTabWidget;

namespace qy {
class TCapabilityPage;
}

namespace qy::AdoConfiguration {

// How a database is reached.
enum TDefinitionKind { dkDataLink, dkOdbcSource, dkSpecific };

class TConfigurationForm : public QDialog {
 public:
  TConfigurationForm(const TReaderLink& link, QWidget* parent);

  // Shows the form modally on `given`; the names of the databases saved.
  TLines Execute(const std::string& given);

  QComboBox* cbDbName;
  QPushButton* btCreateDatabase;
  QPushButton* btDeleteDatabase;
  QPushButton* btRenameDatabase;
  QLineEdit* eDbName;
  QPushButton* btValidate;
  std::vector<QRadioButton*> rgKind;
  QLineEdit* eUdlFile;
  QPushButton* btShowUdl;
  QComboBox* cbOdbcSource;
  QComboBox* cbProvider;
  QLineEdit* eDataSource;
  QPlainTextEdit* meConnectOptions;
  QRadioButton* rbManualLogin;
  QRadioButton* rbAutomaticLogin;
  QRadioButton* rbNoLogin;
  QLineEdit* eLoginUserID;
  QLineEdit* eLoginPassword;
  QRadioButton* rbKeepFullTableNames;
  QRadioButton* rbDropDefaultExtensions;
  QRadioButton* rbDropTableOwner;
  QLineEdit* eFileExtension;
  QLineEdit* eTableListFilter;
  QCheckBox* chSetBinaryFieldsAsImage;
  QPushButton* btOk;
  QPushButton* btCancel;
  QPushButton* btClose;

 protected:
  void done(int result) override;

 private:
  void Build();
  QWidget* BuildDefinition(QWidget* parent);
  void ShowEmpty();
  void Load(const std::string& name);
  void ShowLocation(const std::string& location, const TLines& prefs);
  void SetDefinitionEditable(bool editable);
  void SetGroupsVisible(bool visible);
  void SetCloseOnly();
  void Save();
  void SaveCapabilities();
  TLines DialogPreferences(TLines prefs) const;
  TDefinitionKind Kind() const;
  std::string Location() const;
  void StartCreate(bool rename);
  void Validate();
  void Remove();
  void Choose();
  void LocationEdited();
  void KindChosen();
  void Changed() { catalogue_.MarkChanged(); }

  const TReaderLink& link_;
  TConfigCatalogue catalogue_;
  bool odbcListed_ = false;
  QTabWidget* pcConfiguration_;
  QStackedWidget* nbDbName_;
  QStackedWidget* nbDefinition_;
  QGroupBox* gbLogin_;
  QGroupBox* gbTableDenomination_;
  QGroupBox* gbOptions_;
  QWidget* pnLogin_;
  QLabel* laProviderDescription_;
  TCapabilityPage* pageDriver_;
  QPlainTextEdit* meInfo_;
};

// The providers offered, with their descriptions (name=description).
const TLines& AdoProviders();

}  // namespace qy::AdoConfiguration
