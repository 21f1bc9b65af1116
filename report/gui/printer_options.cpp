/*
 * Builds a dialog with one combo box per printer option and turns the picks back into a list of
 * names and keywords. The boxes show translated labels but carry the print system's keywords as
 * item data, so no label has to be parsed back. EditPrinterOptions runs the dialog modally and
 * replaces the caller's options on OK.
 */
#include "report/gui/printer_options.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <algorithm>

#include "lib/gui/translate.h"
#include "lib/msg_names.h"
#include "output/printer/graphic_printer.h"
#include "report/gui/printer_option_labels.h"

namespace qy {

TPrinterOptionsForm::TPrinterOptionsForm(TGraphicPrinter& printer, const TPrintOptions& options,
                                         QWidget* parent)
    : QDialog(parent), options_(options) {
  setObjectName("PrinterOptionsForm");
  setWindowTitle(QString::fromStdString(printer.PrinterName()));
  auto* layout = new QFormLayout(this);
  for (const auto& [name, value] : options_) {
    auto* list = new QComboBox(this);
    std::vector<std::string> values = printer.SupportedValues(name);
    // A current value the printer doesn't list goes in front, so that opening the form and
    // pressing OK gives it back unchanged.
    if (!value.empty() && std::find(values.begin(), values.end(), value) == values.end())
      values.insert(values.begin(), value);
    // The list shows the labels and keeps the keywords the print system takes.
    for (const std::string& v : values)
      list->addItem(QString::fromStdString(PrinterValueLabel(name, v)), QString::fromStdString(v));
    // The lookup goes by keyword; -1 means that the keyword isn't among the items.
    if (const int current = list->findData(QString::fromStdString(value)); current >= 0)
      list->setCurrentIndex(current);
    list->setObjectName(QString::fromStdString(name));
    layout->addRow(QString::fromStdString(PrinterOptionLabel(name)), list);
    lists_.push_back(list);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  SetTextNumber(buttons->button(QDialogButtonBox::Ok), Msg::OkButton);
  SetTextNumber(buttons->button(QDialogButtonBox::Cancel), Msg::CancelButton);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addRow(buttons);
  TranslateForm(this);
}

TPrintOptions TPrinterOptionsForm::Options() const {
  // Box i belongs to option i, because the constructor fills lists_ in the order of options_, so
  // names and order come through untouched.
  TPrintOptions chosen = options_;
  for (std::size_t i = 0; i < chosen.size() && i < lists_.size(); ++i)
    chosen[i].second = lists_[i]->currentData().toString().toStdString();
  return chosen;
}

bool EditPrinterOptions(TGraphicPrinter& printer, TPrintOptions& options, QWidget* parent) {
  TPrinterOptionsForm form(printer, options, parent);
  if (form.exec() != QDialog::Accepted) return false;
  options = form.Options();
  return true;
}

}  // namespace qy
