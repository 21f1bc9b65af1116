/*
 * Builds two modal dialogs widget by widget and connects their controls to small lambdas. The
 * replace dialog keeps its answers in its own widgets for the caller to read. The print dialog
 * writes the printer and orientation through a reference into the caller's settings at each
 * choice, while the number of copies stays in its spin box until ExecuteSmallPrintDialog reads it
 * after exec(). The printer list is empty after construction and is filled by showEvent at each
 * showing.
 */
#include "designer/gui/small_dialogs_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "designer/gui/design_viewer_form.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "output/printer/graphic_printer.h"

namespace qy {

namespace {

// Hands the buttons back through `ok` and `cancel`, so each dialog can keep them as members. The
// row has no parent until the caller adds it to a layout, which then owns it.
QHBoxLayout* OkCancelRow(QDialog* form, QPushButton*& ok, QPushButton*& cancel) {
  ok = Named<QPushButton>(form, "btOk", Msg::OkButton);
  cancel = Named<QPushButton>(form, "btCancel", Msg::CancelButton);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, form, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

}  // namespace

TDlgReplaceForm::TDlgReplaceForm(QWidget* parent) : QDialog(parent) {
  setObjectName("DlgReplaceForm");
  SetTextNumber(this, Msg::ReplaceDialogCaption);
  resize(334, 163);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Named<QLabel>(this, "laSearchValue", Msg::ReplaceDialogSearch));
  eSearchValue = Named<QLineEdit>(this, "eSearchValue");
  layout->addWidget(eSearchValue);
  chWantReplace = Named<QCheckBox>(this, "chWantReplace", Msg::ReplaceDialogReplace);
  layout->addWidget(chWantReplace);
  eReplaceValue = Named<QLineEdit>(this, "eReplaceValue");
  layout->addWidget(eReplaceValue);
  chWantConfirmation = Named<QCheckBox>(this, "chWantConfirmation", Msg::ReplaceDialogConfirm);
  layout->addWidget(chWantConfirmation);
  eReplaceValue->setEnabled(false);
  chWantConfirmation->setEnabled(false);
  // clicked comes from the user and not from setChecked, so code that ticks the box must set the
  // dependent controls itself. Ticking also turns the confirmation on; the user may then untick it
  // alone.
  connect(chWantReplace, &QCheckBox::clicked, this, [this](bool on) {
    eReplaceValue->setEnabled(on);
    chWantConfirmation->setEnabled(on);
    if (!on) eReplaceValue->clear();
    chWantConfirmation->setChecked(on);
  });
  layout->addLayout(OkCancelRow(this, btOK, btCancel));
  // The shared row named this button "btOk"; here the object name is made to match the member.
  btOK->setObjectName("btOK");
  TranslateForm(this);
}

TDlgSmallPrintDialogForm::TDlgSmallPrintDialogForm(TSmallPrintSettings& current,
                                                   TPrintSystem& system, QWidget* parent)
    : QDialog(parent), current_(current), system_(system) {
  setObjectName("DlgSmallPrintDialogForm");
  SetTextNumber(this, Msg::PrintDialogTitle);
  resize(384, 186);
  auto* layout = new QVBoxLayout(this);
  gbPrinter = Named<QGroupBox>(this, "gbPrinter", Msg::PrinterGroup);
  auto* pl = new QHBoxLayout(gbPrinter);
  cbPrinters = Named<QComboBox>(gbPrinter, "cbPrinters");
  btOptions = Named<QPushButton>(gbPrinter, "btOptions", Msg::PrinterOptionsButton);
  pl->addWidget(cbPrinters, 1);
  pl->addWidget(btOptions);
  layout->addWidget(gbPrinter);
  gbOptions = Named<QGroupBox>(this, "gbOptions", Msg::SmallPrintOptionsGroup);
  auto* ol = new QHBoxLayout(gbOptions);
  rbPortrait = Named<QRadioButton>(gbOptions, "rbPortrait", Msg::PortraitText);
  rbLandscape = Named<QRadioButton>(gbOptions, "rbLandscape", Msg::LandscapeText);
  eCopies = Named<QSpinBox>(gbOptions, "eCopies");
  // These bounds are also those of the count handed to the caller.
  eCopies->setRange(1, 9999);
  ol->addWidget(rbPortrait);
  ol->addWidget(rbLandscape);
  ol->addStretch();
  ol->addWidget(eCopies);
  ol->addWidget(Named<QLabel>(gbOptions, "Label2", Msg::CopiesSuffix));
  layout->addWidget(gbOptions);
  layout->addLayout(OkCancelRow(this, btOk, btCancel));
  // Each choice holds at once, whatever closes the dialog.
  connect(cbPrinters, &QComboBox::activated, this,
          [this] { current_.Printer = cbPrinters->currentText().toStdString(); });
  // Connected to clicked, not toggled: the setChecked calls in showEvent must not write back into
  // the settings.
  connect(rbPortrait, &QRadioButton::clicked, this, [this] { current_.Landscape = false; });
  connect(rbLandscape, &QRadioButton::clicked, this, [this] { current_.Landscape = true; });
  connect(btOptions, &QPushButton::clicked, this,
          [this] { ShowingErrors([this] { EditOptions(); }); });
  TranslateForm(this);
}

void TDlgSmallPrintDialogForm::showEvent(QShowEvent* event) {
  eCopies->setValue(1);
  cbPrinters->clear();
  std::int32_t defaultIndex = -1;
  for (const std::string& name : system_.Destinations(defaultIndex))
    cbPrinters->addItem(QString::fromStdString(name));
  const int shown = current_.Printer.empty()
                        ? defaultIndex
                        : cbPrinters->findText(QString::fromStdString(current_.Printer));
  // With printers A, B, C and default index 1, a kept "C" selects 2, while an unlisted "Z" gives
  // -1 and falls back to 1. The settings still hold "Z" then, since activated fires only on a
  // user's choice. Without a default the index stays -1, and nothing is selected.
  cbPrinters->setCurrentIndex(shown >= 0 ? shown : defaultIndex);
  rbPortrait->setChecked(!current_.Landscape);
  rbLandscape->setChecked(current_.Landscape);
  QDialog::showEvent(event);
}

void TDlgSmallPrintDialogForm::EditOptions() {
  // No selection means there is no printer name to configure.
  if (cbPrinters->currentIndex() < 0) return;
  TGraphicPrinter printer(cbPrinters->currentText().toStdString(), nullptr, system_);
  printer.OptionsDialog = OptionsDialog;
  printer.Configure(true);
}

bool ExecuteSmallPrintDialog(TSmallPrintSettings& current, int& copies, QWidget* parent,
                             TPrintSystem& system) {
  TDlgSmallPrintDialogForm form(current, system, parent);
  const bool ok = form.exec() == QDialog::Accepted;
  // Read while the form still exists, and before the result is looked at, so Cancel yields a count
  // too.
  copies = form.eCopies->value();
  return ok;
}

}  // namespace qy
