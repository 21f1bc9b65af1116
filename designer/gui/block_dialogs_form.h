// The design view's block dialogs. "Ajouter un bloc" lists the blocks the
// report may still receive and creates the chosen one; "Importation de
// blocs" loads another report, lists its blocks with check boxes and copies
// the checked ones in, after the questions about name clashes. The rules
// are designer/block_dialogs.h's; the view commits the change afterwards.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace qy {

class TDeviceReport;
class TQuillory;
class TReportBlock;

class TDlgCreateBlockForm : public QDialog {
 public:
  TDlgCreateBlockForm(TDeviceReport& target, QWidget* parent = nullptr);

  // The block made on OK (owned by the report's block list).
  TReportBlock* NewBlock = nullptr;
  QTableWidget* grBlocks;
  QPushButton *btOk, *btCancel;

  void done(int result) override;

 private:
  TDeviceReport& target_;
};

class TDlgImportBlocksForm : public QDialog {
 public:
  // `component`: the report being designed (its repository and folder
  // serve the loaded report).
  TDlgImportBlocksForm(TQuillory& component, TDeviceReport& target, QWidget* parent = nullptr);
  ~TDlgImportBlocksForm() override;

  QLineEdit* eReportName;
  QPushButton *btBrowse, *btOK, *btCancel;
  QListWidget* lbBlocks;

  // Loads the report of the name typed, when that file exists.
  void ReportNameChanged();
  // The blocks checked, in list order.
  std::vector<const TReportBlock*> Checked() const;
  void done(int result) override;

 private:
  bool MayClose();
  void UpdateOk();

  TQuillory& component_;
  TDeviceReport& target_;
  std::unique_ptr<TQuillory> source_;
  std::vector<const TReportBlock*> offered_;
};

// The dialogs run modally on the design view's report; true on OK (the
// block made, or the blocks imported).
bool RunCreateBlockDialog(TDeviceReport& target, QWidget* parent, TReportBlock** created = nullptr);
bool RunImportBlocksDialog(TQuillory& component, TDeviceReport& target, QWidget* parent);

}  // namespace qy
