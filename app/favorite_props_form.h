// The favourite properties dialog: a favourite's file or folder name,
// title, visibility, New report option and icon; for a connection folder
// the folders whose reports it borrows and its database connections, with
// the registration of new databases. What it asks of the connectors comes
// through TServices (FavoritePropsServices binds them to the environment).
#pragma once

#include <QDialog>
#include <QPixmap>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/favorite_props_rules.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTableWidget;

namespace qy {

class TEnvironment;
class TFavorite;
class TConnectionFolderFavorite;

class TDlgFavoritePropsForm : public QDialog {
 public:
  struct TServices {
    std::function<bool(const std::string& connector)> Supported;
    // The connectors of the installation that the table lacks.
    std::function<std::vector<std::string>()> ExtraConnectors;
    std::function<std::vector<std::string>(const std::string& connector)> DatabaseNames;
    std::function<bool(const std::string& connector, const std::string& database)> LoginPossible;
    std::function<void(const std::string& connector, const std::string& database,
                       const std::string& location, const std::string& user,
                       const std::string& password, bool savePassword)>
        RegisterDatabase;
    // The database's preference lines, and its automatic configuration.
    std::function<favprops::TNameValues(const std::string& connector, const std::string& database)>
        Preferences;
    std::function<void(const std::string& connector, const std::string& database)> AutoConfigure;
    std::function<void(const std::string& connector, const std::string& database)> ConfigureManual;
    std::function<bool(const std::string& connector, std::string& location)> BrowseLocation;
    // The program a connector's databases are administered with (ODBC), empty when none.
    std::function<std::string(const std::string& connector)> AdministratorProgram;
    // The names of the Live root's folders.
    std::function<std::vector<std::string>()> LiveFolderNames;
    // The login prompt (tests answer it).
    std::function<bool(const std::string& database, std::string& user, std::string& password,
                       bool& save)>
        Login;
    // The new connection dialog: location and name, false when cancelled.
    std::function<bool(const std::string& connector, std::string& location, std::string& name)>
        NewConnection;
  };

  TDlgFavoritePropsForm(TFavorite& favorite, TServices services, bool trainingShown = false,
                        QWidget* parent = nullptr);

  QGroupBox* gbGeneral;
  QLabel *laFileName, *laTitle, *pnStatus, *imIcon;
  QLineEdit *eFileName, *eTitle;
  QPushButton *btChangeIcon = nullptr, *btOk = nullptr, *btCancel = nullptr;
  QCheckBox *chVisible, *chNewReport;
  QTableWidget* grVirtualFolders;
  QComboBox* cbVirtualFolders;
  QWidget* tcConnectionsPage;
  QTabBar* tcConnections;
  QGroupBox *gbConnector, *gbDatabase;
  std::array<QRadioButton*, 6> Radios{};  // 0 others, 1 ADO ... 5 Excel
  QComboBox *cbExtraConnectors, *cbDatabase;
  QPushButton *btConfigAuto, *btConfigManual, *btSavePassword, *btRegisterDatabase;
  QPushButton* btRemoveConnection;

  std::vector<std::string> FConnections;
  std::string FSelectedDatabase;
  bool FModified = false;

  // The connector chosen on the current tab, empty when none.
  std::string ChosenConnector() const;
  void ChooseConnector(int radio, bool byUser);
  void ChooseDatabase(const std::string& database, bool byUser);
  void RemoveConnection();
  void RegisterDatabase();
  // The diff report shown after an automatic configuration.
  std::string AutoConfigure();
  bool RegisterNewDatabase(const std::string& database, const std::string& location);
  // Back from the administrator program: registers the first data source
  // the connector lists that was not listed before.
  void DetectNewDatabase();
  void done(int result) override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void BuildGeneral();
  void BuildConnections();
  void BuildTabs(int index);
  void ShowTab(int index);
  bool IsNewConnectionTab() const;
  void UpdateOk();
  void Modified();
  void VirtualFolderChosen(const QString& name);
  std::vector<std::string> GridNames() const;
  bool ApplyChanges();

  TFavorite& favorite_;
  TConnectionFolderFavorite* folder_;
  TServices services_;
  bool creating_, readOnly_, trainingShown_;
  int currentTab_ = 0;
  int grRow_ = -1;
  std::string pendingAdministration_;  // the connector whose administrator runs
  std::vector<std::string> knownDatabases_;
  QPixmap newIcon_;  // chosen while the dialog is open
};

// Asks for a new data link file's name, creates it empty and opens it in
// the desktop's handler; its path, empty when cancelled.
std::string CreateDataLinkFile();

// The services over the environment's connectors.
TDlgFavoritePropsForm::TServices FavoritePropsServices(TEnvironment& env);

}  // namespace qy
