// The options of a CUPS printer the print dialog's "Options..." button
// edits (paper, orientation, tray, two-sided printing, colour): one list
// per option, offering the values the printer accepts.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "platform/printers/print_system.h"

class QComboBox;

namespace qy {

class TGraphicPrinter;

class TPrinterOptionsForm : public QDialog {
 public:
  // `options` are the printer's, with their current values.
  TPrinterOptionsForm(TGraphicPrinter& printer, const TPrintOptions& options,
                      QWidget* parent = nullptr);

  // The options as chosen (the current values until the user changes one).
  TPrintOptions Options() const;
  const std::vector<QComboBox*>& Lists() const { return lists_; }

 private:
  TPrintOptions options_;
  std::vector<QComboBox*> lists_;
};

// Edits the options in the form, shown modally; true on OK.
bool EditPrinterOptions(TGraphicPrinter& printer, TPrintOptions& options, QWidget* parent);

}  // namespace qy
