// The print dialog: printer, print mode (graphic or the fast text-mode
// printer), pages, parity, copies and report language, before a print run
// of the component or of a paged archive. Its rules are TPrintDialogRules;
// the form shows them and forwards the user's gestures.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/printers/print_system.h"
#include "report/run/component/print_dialog_rules.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qy {

class TCustomPrinter;
class TGraphicPrinter;
class TQuillory;
class TQySpinEdit;

class TPrintDialogForm : public QDialog {
 public:
  // The printer object of a mode: the graphic printers, or the fast
  // printer's drivers (`brisk`); none when that kind cannot be listed.
  using TPrinterFactory = std::function<std::unique_ptr<TCustomPrinter>(
      bool brisk, const std::string& name, const std::vector<std::string>& params)>;

  explicit TPrintDialogForm(QWidget* parent = nullptr);
  ~TPrintDialogForm() override;

  // Set by the caller before showing; the archive viewer sets none.
  TQuillory* Report = nullptr;
  bool ShowModeChoice = false;
  bool ShowOptions = false;
  // Whether the fast printer is installed (the environment's answer by
  // default).
  std::function<bool()> BriskPrinterInstalled;
  TPrinterFactory MakePrinter;
  // The graphic printer's options dialog behind "Options..." (tests answer
  // it without a window); true on OK.
  std::function<bool(TGraphicPrinter&, TPrintOptions&)> EditOptions;

  std::string PrinterName;
  // The working copy of the channel parameters; the archive viewer's result.
  std::vector<std::string> ChannelParams;
  TCustomPrinter* Printer() const { return printer_.get(); }
  const TPrintDialogRules& Rules() const { return rules_; }

  // The controls, by their form names.
  QPushButton *btOk, *btCancel, *btOptions;
  QGroupBox *gbPrinter, *gbPrint;
  QComboBox *cbPrinters, *cbParity, *cbLang;
  QRadioButton *rbGraphicMode, *rbBriskPrinter, *rbAll, *rbPages;
  TQySpinEdit *eStartPage, *eEndPage, *eCopies;
  QLabel *Label1, *Label2, *laLang;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void FormShow();
  void FormClose(bool ok);
  void DisplayPrinters();
  void cbPrintersChange();
  void btOptionsClick();
  void rbGraphicModeClick();
  // The rules' page range shown in the controls.
  void ShowPages();
  void SetField(TQySpinEdit* edit, const std::string& text);
  void PageFieldChanged(bool start);

  TPrintDialogRules rules_;
  std::unique_ptr<TCustomPrinter> printer_;
  bool updating_ = false;  // the controls are being set: their handlers wait
  bool shown_ = false;
  bool languageShown_ = false;  // the language row is offered
};

// Makes the form the component's print dialog.
void InstallPrintDialog(TQuillory& report);

}  // namespace qy
