// The dialog that names the table a report's data are saved under in the
// data warehouse (TDlgSaveToDataWarehouseForm), listing the tables the
// warehouse already holds. Its rules are datatools/warehouse_rules.h's.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace qy {

class TDlgSaveToDataWarehouseForm : public QDialog {
 public:
  // The warehouse's tables, listed by the opener.
  explicit TDlgSaveToDataWarehouseForm(std::vector<std::string> tables, QWidget* parent = nullptr);

  // Set before showing, read after OK.
  std::string TableName;
  std::string Description;
  // Shows a table's rows with the description ("Voir...").
  std::function<void(const std::string& table, const std::string& description)> ShowData;

  // Puts the name and description into their edits (before showing).
  void Prepare();

  QLineEdit* eTableName;
  QListWidget* lbTables;
  QPushButton* btShowData;
  QLineEdit* eDescription;
  QPushButton* btOk;
  QPushButton* btCancel;

  void done(int result) override;

 private:
  void TableNameChanged(const QString& text);
};

}  // namespace qy
