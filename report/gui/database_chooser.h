// The database chooser: a report designed for a database this computer does
// not know may take another database of the same structure reachable
// through the same connector. Its rules are TSelectDatabaseRules; the form
// shows them and forwards the user's gestures.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "report/gui/database_chooser_rules.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qy {

class TQuillory;

class TDlgSelectDatabaseForm : public QDialog {
 public:
  explicit TDlgSelectDatabaseForm(QWidget* parent = nullptr);

  // Set before showing: the database the report asks for and the connector
  // whose databases are listed. After closing, DatabaseName is the chosen
  // name, empty when cancelled or when nothing was picked.
  std::string DatabaseName, ConnectorName;
  // The connector's databases (ConnectorDatabaseNames unless a test says).
  std::function<std::vector<std::string>(const std::string& connector)> ListDatabases;
  const TSelectDatabaseRules& Rules() const { return rules_; }

  // The controls, by their form names.
  QLabel *Label1, *Label2, *Label3;
  QListWidget* lbDatabases;
  QPushButton *btOK, *btCancel;
  QLineEdit* eOldDatabaseName;

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void FillList();

  TSelectDatabaseRules rules_;
};

// Makes the form the component's database chooser.
void InstallDatabaseChooser(TQuillory& report);

}  // namespace qy
