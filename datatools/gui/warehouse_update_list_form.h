// The editor of one data-warehouse update list
// (TDlgDataWarehouseUpdateListForm): its name, its reports in order and each
// report's rule when its table exists. Its rules are
// datatools/warehouse_rules.h's.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "datatools/warehouse_rules.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace qy {

class TDlgDataWarehouseUpdateListForm : public QDialog {
 public:
  // The other lists' names (a name may not be taken twice), the list's name
  // and its "report;word" lines.
  TDlgDataWarehouseUpdateListForm(std::vector<std::string> otherLists, std::string name,
                                  std::vector<std::string> lines, QWidget* parent = nullptr);

  // Rewritten on OK only.
  std::string ListName;
  std::vector<std::string> Lines;
  // A report's query parameters, read by loading it with its data; raises
  // for a missing file or a report without data (UpdateListReportParams
  // over the opener's repository).
  std::function<TReportParamTypes(const std::string& report)> ReportParams;
  // The portable name of a chosen file (the environment's by default).
  std::function<std::string(const std::string& file)> PortableName;

  QLineEdit* eUpdateListName;
  QTableWidget* grReports;
  QPushButton* btAddReport;
  QPushButton* btRemoveReport;
  QPushButton* btReportUp;
  QPushButton* btReportDown;
  QComboBox* cbSaveOption;
  QPushButton* btBrowse;
  QPushButton* btOk;
  QPushButton* btCancel;

  void done(int result) override;

 private:
  std::string Report(int row) const;
  int Option(int row) const;
  void SetRow(int row, const std::string& report, int option);
  void RefreshButtons();
  void PlaceCellEditors();
  void Browse();
  void RemoveReport();
  void MoveReport(int by);
  bool CheckReports();

  std::vector<std::string> others_;
};

}  // namespace qy
