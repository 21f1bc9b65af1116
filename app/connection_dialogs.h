// Three small dialogs around database connections: the login prompt
// (ExecuteLoginDialog), the new connection dialog that asks where a
// database is and under which name to register it, and the redirect dialog
// that routes a connection folder's database to another one for the rest
// of the run.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qy {

class TDataRouter;

class TDlgLoginForm : public QDialog {
 public:
  TDlgLoginForm(const std::string& description, bool saveBoxAllowed, QWidget* parent = nullptr);
  QLabel* laDescription;
  QLineEdit *eUserID, *ePassword;
  QCheckBox* chWantSavePassword;
  QPushButton *btOk, *btCancel;
  void UpdateOk();
};

// Asks a user name and password for a database; true when confirmed. The
// user name "!" stands for none. Under "Mute" nothing is shown: message
// 1284 goes to the working log and is raised.
bool ExecuteLoginDialog(const std::string& description, bool saveBoxAllowed, std::string& user,
                        std::size_t userMax, std::string& password, std::size_t passwordMax,
                        bool& savePassword);

class TDlgCreateConnectionForm : public QDialog {
 public:
  struct TServices {
    // The connector's own way of choosing a location.
    std::function<bool(std::string& location)> Browse;
    // Creates a new data link file and opens it; its path, empty when cancelled.
    std::function<std::string()> CreateUdl;
  };
  TDlgCreateConnectionForm(const std::string& connector, TServices services,
                           QWidget* parent = nullptr);
  QLabel *laComment, *laLocation;
  QLineEdit *eLocation, *eDatabaseName;
  QPushButton *btBrowse, *btCreateUdl, *btOk, *btCancel;
  std::string FLocation, FDatabaseName;

 private:
  void LocationChanged();
  void NameChanged();
  TServices services_;
  std::string lastGoodName_;
};

class TDlgRedirectForm : public QDialog {
 public:
  // `databases`: the connector's registered databases.
  TDlgRedirectForm(TDataRouter& router, std::string connector, std::string database,
                   const std::vector<std::string>& databases, QWidget* parent = nullptr);
  QLineEdit* eDatabase0;
  QListWidget* lbDatabases;
  QPushButton *btOk, *btCancel;
  void accept() override;

 private:
  TDataRouter& router_;
  std::string connector_, database_;
};

}  // namespace qy
