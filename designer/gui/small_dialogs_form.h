// Two small dialogs of the designer's windows: the search and replace
// question, and the small print dialog (printer, orientation, copies)
// before a simple print.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "platform/printers/print_system.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qy {

class TDlgReplaceForm : public QDialog {
 public:
  explicit TDlgReplaceForm(QWidget* parent = nullptr);

  QLineEdit *eSearchValue, *eReplaceValue;
  // The replacement and its confirmation are offered only while
  // "Remplacer par" is ticked; unticking it empties the replacement.
  QCheckBox *chWantReplace, *chWantConfirmation;
  QPushButton *btOK, *btCancel;
};

// The printer a simple print goes to and its orientation: the dialog
// changes them as soon as the user does, OK or Cancel.
struct TSmallPrintSettings {
  std::string Printer;  // empty: the print system's default
  bool Landscape = false;
};

class TDlgSmallPrintDialogForm : public QDialog {
 public:
  TDlgSmallPrintDialogForm(TSmallPrintSettings& current, TPrintSystem& system,
                           QWidget* parent = nullptr);

  // The printer driver's settings behind "Options..." (true on OK); none:
  // the button changes nothing.
  std::function<bool(const std::string& printer, TPrintOptions& options)> OptionsDialog;

  QGroupBox *gbPrinter, *gbOptions;
  QComboBox* cbPrinters;
  QPushButton *btOptions, *btOk, *btCancel;
  QRadioButton *rbPortrait, *rbLandscape;
  QSpinBox* eCopies;

  // The chosen printer's driver settings, then the warning that they hold
  // for every program using the driver.
  void EditOptions();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TSmallPrintSettings& current_;
  TPrintSystem& system_;
};

// Runs the small print dialog; true on OK. `copies` is the number chosen
// either way; the printer and orientation chosen are kept in `current`.
bool ExecuteSmallPrintDialog(TSmallPrintSettings& current, int& copies, QWidget* parent = nullptr,
                             TPrintSystem& system = CupsPrintSystem());

}  // namespace qy
