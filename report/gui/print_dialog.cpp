/*
 * Builds the print dialog's controls in code and moves a print job's settings between them and the
 * report. The first show copies the report's values into the controls and the page rules, then
 * lays the form out; closing with OK writes them back, while Cancel skips that step. Without a
 * report, OK writes the choices into ChannelParams instead. The printer object follows the chosen
 * mode and is rebuilt whenever the mode changes. Page edits go through rules_ and come back by
 * ShowPages, with updating_ keeping the handlers quiet meanwhile.
 */
#include "report/gui/print_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "env/environment.h"
#include "lib/gui/spin_edit.h"
#include "lib/gui/translate.h"
#include "lib/lang_string.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "output/printer/brisk_printer.h"
#include "output/printer/graphic_printer.h"
#include "report/gui/brisk_conf.h"
#include "report/gui/printer_options.h"
#include "report/model/document.h"
#include "report/run/device_report.h"
#include "report/run/devices/brisk_printer_device.h"
#include "report/run/quillory.h"

namespace qy {

namespace {

// Sets the geometry and, for a nonzero textNumber, the translated text; returns the widget so that
// creation and placing fit in one expression.
template <class W>
W* Place(W* widget, int left, int top, int width, int height, int textNumber = 0) {
  widget->setGeometry(left, top, width, height);
  if (textNumber) SetTextNumber(widget, textNumber);
  return widget;
}

// Typing is limited to digits, the minus sign and backspace; the minimum is the caller's.
TQySpinEdit* PageEdit(QWidget* parent, int left, int top, long double minimum) {
  auto* edit = Place(new TQySpinEdit(parent), left, top, 48, 21);
  edit->Rules().AuthorizedChars = "0123456789-\b";
  edit->SetMinValue(minimum);
  return edit;
}

TPrintDialogRules::TBox Box(QWidget* w) { return {w->x(), w->y(), w->width(), w->height()}; }

}  // namespace

TPrintDialogForm::TPrintDialogForm(QWidget* parent) : QDialog(parent) {
  setObjectName("PrintDialogForm");
  SetTextNumber(this, Msg::PrintDialogTitle);
  resize(384, 249);
  btOk = Place(new QPushButton("&Ok", this), 289, 184, 80, 24, Msg::OkButton);
  btOk->setDefault(true);
  btCancel = Place(new QPushButton("Annuler", this), 289, 213, 80, 24, Msg::CancelButton);
  gbPrinter = Place(new QGroupBox(this), 8, 8, 369, 77, Msg::PrinterGroup);
  cbPrinters = Place(new QComboBox(gbPrinter), 120, 18, 241, 21);
  btOptions = Place(new QPushButton(gbPrinter), 280, 45, 80, 24, Msg::PrinterOptionsButton);
  rbGraphicMode = Place(new QRadioButton(gbPrinter), 8, 22, 105, 17, Msg::GraphicMode);
  rbBriskPrinter = Place(new QRadioButton(gbPrinter), 8, 42, 105, 17, Msg::BriskPrinterMode);
  rbGraphicMode->setChecked(true);
  gbPrint = Place(new QGroupBox(this), 8, 92, 265, 145, Msg::PrintGroup);
  rbAll = Place(new QRadioButton(gbPrint), 8, 16, 70, 17, Msg::AllPages);
  rbPages = Place(new QRadioButton(gbPrint), 8, 40, 70, 17, Msg::SomePages);
  rbPages->setChecked(true);
  eStartPage = PageEdit(gbPrint, 80, 40, 1);
  Label1 = Place(new QLabel(gbPrint), 132, 42, 32, 17, Msg::PageRangeTo);
  Label1->setAlignment(Qt::AlignHCenter);
  eEndPage = PageEdit(gbPrint, 169, 40, 0);
  // Replaces the minimum of 0 just given, so the field itself accepts negative numbers; FormClose
  // raises a negative end page to 0.
  eEndPage->SetMinValue(-1e9);
  cbParity = Place(new QComboBox(gbPrint), 8, 76, 145, 21);
  cbParity->setEditable(true);
  eCopies = PageEdit(gbPrint, 169, 76, 1);
  Label2 = Place(new QLabel(gbPrint), 224, 80, 30, 17, Msg::CopiesSuffix);
  laLang = Place(new QLabel(gbPrint), 32, 114, 40, 17, Msg::LanguageLabel);
  laLang->setAlignment(Qt::AlignRight);
  cbLang = Place(new QComboBox(gbPrint), 74, 112, 143, 21);
  cbLang->setToolTip(QString::fromStdString(LangStr(Msg::ReportLanguageTaken)));

  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // activated comes from the user's choice only, so filling the list and setting its index in
  // DisplayPrinters does not overwrite PrinterName.
  connect(cbPrinters, &QComboBox::activated, this, [this] { cbPrintersChange(); });
  connect(btOptions, &QPushButton::clicked, this, [this] { btOptionsClick(); });
  // clicked is not emitted by setChecked, so FormShow can preset the mode without clearing the
  // printer name.
  connect(rbGraphicMode, &QRadioButton::clicked, this, [this] { rbGraphicModeClick(); });
  connect(rbBriskPrinter, &QRadioButton::clicked, this, [this] { rbGraphicModeClick(); });
  connect(rbAll, &QRadioButton::clicked, this, [this] {
    rules_.AllClicked();
    ShowPages();
  });
  connect(rbPages, &QRadioButton::clicked, this, [this] {
    // Set before the rules handle the click; PageFieldChanged clears it again once a page number
    // is edited.
    rules_.PagesFocused = true;
    rules_.PagesClicked();
    ShowPages();
  });
  eStartPage->OnChange = [this](QObject*) { PageFieldChanged(true); };
  eEndPage->OnChange = [this](QObject*) { PageFieldChanged(false); };

  // The process may run without an environment, so Env is tested before Environment() is asked.
  BriskPrinterInstalled = [] { return Process().Env && Environment().BriskPrinterInstalled(); };
  // The printer receives the address of the list passed in. DisplayPrinters passes the form's own
  // ChannelParams, not a temporary.
  MakePrinter = [](bool brisk, const std::string& name,
                   const std::vector<std::string>& params) -> std::unique_ptr<TCustomPrinter> {
    if (!brisk) return std::make_unique<TGraphicPrinter>(name, &params);
    // The fast printer's drivers, each edited by the driver editor.
    auto printer = std::make_unique<TBriskPrinter>(name, &params, BriskSetupFromEnvironment());
    SetBriskDriverEditor(*printer);
    return printer;
  };
  EditOptions = [this](TGraphicPrinter& printer, TPrintOptions& options) {
    return EditPrinterOptions(printer, options, this);
  };
}

// Defined here because the header only declares TCustomPrinter, and destroying the unique_ptr
// needs the complete type.
TPrintDialogForm::~TPrintDialogForm() = default;

void TPrintDialogForm::showEvent(QShowEvent* event) {
  // FormShow appends combo entries and widens controls, so running it again on a later show would
  // repeat both.
  if (!shown_) FormShow();
  shown_ = true;
  QDialog::showEvent(event);
}

void TPrintDialogForm::done(int result) {
  // OK, Cancel and closing the window all end in done, which makes it the one place for writing
  // back and releasing the printer.
  FormClose(result == QDialog::Accepted);
  QDialog::done(result);
}

void TPrintDialogForm::FormShow() {
  TranslateForm(this);
  // The mode can be chosen only for a report whose caller asked for it, with the fast printer
  // installed; an empty hook counts as not installed.
  const bool modeRadios =
      Report && ShowModeChoice && BriskPrinterInstalled && BriskPrinterInstalled();
  TDocument* document = Report ? &Report->LaidOutReport().Document() : nullptr;
  if (modeRadios) {
    const TBriskPrinterStatus status = document ? document->BriskPrinterStatus() : tpEnabled;
    // For any other status both radios stay visible but grayed, so the preset mode cannot be
    // changed.
    const bool enabled = status == tpEnabled || status == tpPreferred;
    rbGraphicMode->setEnabled(enabled);
    rbBriskPrinter->setEnabled(enabled);
  }
  rbGraphicMode->setVisible(modeRadios);
  rbBriskPrinter->setVisible(modeRadios);
  btOptions->setVisible(ShowOptions);
  for (int text : {Msg::AllParities, Msg::OddPages, Msg::EvenPages})
    cbParity->addItem(QString::fromStdString(LangStr(text)));
  // The parity's box as wide as its longest text: what stands right of it
  // moves over, and the form widens as much.
  if (const int more = cbParity->sizeHint().width() - cbParity->width(); more > 0) {
    // With a hint of 170 against the width of 145, more is 25: eCopies moves from 169 to 194, btOk
    // from 289 to 314, and gbPrinter grows from 369 to 394. This must precede the layout below,
    // which measures the widened boxes.
    cbParity->resize(cbParity->width() + more, cbParity->height());
    for (QWidget* w : std::initializer_list<QWidget*>{eCopies, Label2, btOk, btCancel, btOptions})
      w->move(w->x() + more, w->y());
    for (QWidget* w : std::initializer_list<QWidget*>{gbPrint, gbPrinter, cbPrinters})
      w->resize(w->width() + more, w->height());
  }
  // While this is set, PageFieldChanged returns at once, so filling the form is not taken for an
  // edit.
  updating_ = true;
  if (Report) {
    if (Report->ReportLanguage().empty() && document)
      Report->SetReportLanguage(document->Host().Settings().DefaultLanguage);
    // The name and the parameters are working copies; the report gets them back only on OK.
    PrinterName = Report->PrinterName();
    ChannelParams = Report->ChannelParams;
    rules_.EndText = std::to_string(Report->EndPage());
    rules_.StartText = std::to_string(Report->StartPage());
    cbParity->setCurrentIndex(Report->PageParity);
    eCopies->SetValue(Report->Copies());
    // The mode, the name and the parameters must be set before DisplayPrinters, which builds the
    // printer from all three.
    if (Report->Channel() == chBriskPrinter) rbBriskPrinter->setChecked(true);
    DisplayPrinters();
    const TLangManager& languages = Report->Languages;
    // Entries are added in the order of Codes, so a combo index is also an index into Codes;
    // FormClose relies on this.
    for (std::size_t i = 0; i < languages.Codes.size(); ++i)
      cbLang->addItem(QString::fromStdString(languages.Descriptions[i]), int(i));
    const auto at =
        std::find(languages.Codes.begin(), languages.Codes.end(), Report->ReportLanguage());
    // A language missing from the list selects the first entry.
    cbLang->setCurrentIndex(at == languages.Codes.end() ? 0 : int(at - languages.Codes.begin()));
  } else {
    rules_.EndText = "0";
    rules_.StartText = "1";
    cbParity->setCurrentIndex(0);
    eCopies->SetValue(1);
    DisplayPrinters();
  }
  const bool language = cbLang->count() > 1;
  // Kept for FormClose, which changes the report's language only when the user was offered a
  // choice.
  languageShown_ = language;
  cbLang->setVisible(language);
  laLang->setVisible(language);
  updating_ = false;

  TPrintDialogRules::TLayout layout;
  layout.Printers = Box(cbPrinters);
  layout.Options = Box(btOptions);
  layout.PrinterGroup = Box(gbPrinter);
  layout.PrintGroup = Box(gbPrint);
  layout.Language = Box(cbLang);
  layout.Ok = Box(btOk);
  layout.Cancel = Box(btCancel);
  // Arrange works on plain boxes, so the positions are measured first and applied afterwards. Only
  // the printer list takes its whole box; the page group takes a height and the buttons a top.
  layout = TPrintDialogRules::Arrange(layout, modeRadios, ShowOptions, language);
  cbPrinters->setGeometry(layout.Printers.Left, layout.Printers.Top, layout.Printers.Width,
                          layout.Printers.Height);
  gbPrint->resize(gbPrint->width(), layout.PrintGroup.Height);
  btOk->move(btOk->x(), layout.Ok.Top);
  btCancel->move(btCancel->x(), layout.Cancel.Top);
  setFixedSize(layout.FormWidth, layout.ClientHeight);
  // The rules settle the range from the two texts first, then ShowPages copies the result into the
  // controls.
  rules_.DisplayPages();
  ShowPages();
  // The parity's text is read from its start.
  if (cbParity->lineEdit()) cbParity->lineEdit()->setCursorPosition(0);
  UI().SetScreenCursor(crDefault);
}

void TPrintDialogForm::DisplayPrinters() {
  // The old printer is released before the factory runs; a plain assignment would keep both alive
  // for a moment.
  printer_.reset();
  printer_ =
      MakePrinter ? MakePrinter(rbBriskPrinter->isChecked(), PrinterName, ChannelParams) : nullptr;
  cbPrinters->clear();
  // When the factory returns no printer, the list stays empty and the other handlers skip the
  // printer.
  if (!printer_) return;
  if (auto* graphic = dynamic_cast<TGraphicPrinter*>(printer_.get()))
    graphic->OptionsDialog = [this, graphic](const std::string&, TPrintOptions& options) {
      return EditOptions && EditOptions(*graphic, options);
    };
  for (const std::string& name : printer_->GetPrinters())
    cbPrinters->addItem(QString::fromStdString(name));
  cbPrinters->setCurrentIndex(printer_->GetPrinterIndex());
}

void TPrintDialogForm::cbPrintersChange() {
  if (printer_) printer_->SetPrinterIndex(cbPrinters->currentIndex());
  PrinterName = cbPrinters->currentText().toStdString();
}

void TPrintDialogForm::btOptionsClick() {
  if (printer_ && cbPrinters->currentIndex() >= 0) {
    // Errors are reported here, since an exception must not travel through Qt's event handling.
    try {
      printer_->Configure(false);
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  }
}

void TPrintDialogForm::rbGraphicModeClick() {
  // The name was chosen from the other mode's list, so it is dropped before the new list is built.
  // ChannelParams is kept.
  PrinterName.clear();
  DisplayPrinters();
}

void TPrintDialogForm::SetField(TQySpinEdit* edit, const std::string& text) {
  // An unchanged text is not set again, which leaves the field being typed in undisturbed when
  // ShowPages follows each edit.
  if (edit->text().toStdString() == text) return;
  edit->Rules().TextEdited(text);
}

void TPrintDialogForm::ShowPages() {
  // Setting a field can trigger its OnChange, which would lead back here through PageFieldChanged;
  // the flag breaks that loop.
  updating_ = true;
  SetField(eStartPage, rules_.StartText);
  SetField(eEndPage, rules_.EndText);
  (rules_.AllSelected ? rbAll : rbPages)->setChecked(true);
  updating_ = false;
}

// Passes the typed text to the rules and shows their answer, so an edit of one page field can also
// change the other field and the selected radio.
void TPrintDialogForm::PageFieldChanged(bool start) {
  if (updating_) return;
  rules_.PagesFocused = false;
  if (start) rules_.StartPageChanged(eStartPage->text().toStdString());
  else rules_.EndPageChanged(eEndPage->text().toStdString());
  ShowPages();
}

void TPrintDialogForm::FormClose(bool ok) {
  if (ok && Report) {
    // The radios decide even when hidden, since FormShow has preset them from the report's
    // channel.
    Report->SetChannel(rbGraphicMode->isChecked() ? chPrinter : chBriskPrinter);
    Report->SetPrinterName(PrinterName);
    Report->ChannelParams = ChannelParams;
    Report->SetStartPage(rules_.StartPage(true));
    // Values are forced into range on the way out: an end page of -3 is stored as 0, a parity
    // index of -1 as 0, and a copy count of 0 as 1.
    Report->SetEndPage(std::max(0, rules_.EndPage()));
    Report->PageParity = TPageParity(std::clamp(cbParity->currentIndex(), 0, 2));
    Report->SetCopies(std::max(1, int(eCopies->Value())));
    if (languageShown_) {
      const auto& codes = Report->Languages.Codes;
      const int at = cbLang->currentIndex();
      if (at >= 0 && at < int(codes.size())) Report->SetReportLanguage(codes[std::size_t(at)]);
    }
  } else if (ok) {
    rules_.WriteChannelParams(ChannelParams, PrinterName, cbParity->currentIndex(),
                              int(eCopies->Value()));
  }
  // Released after OK and Cancel alike.
  printer_.reset();
}

void InstallPrintDialog(TQuillory& report) {
  report.PrintDialog = [](TQuillory& component, bool showModeChoice, bool showOptions) {
    // Each call gets a fresh form, whose fields must be set before exec because FormShow reads
    // them on the first show.
    TPrintDialogForm form;
    form.Report = &component;
    form.ShowModeChoice = showModeChoice;
    form.ShowOptions = showOptions;
    return form.exec() == QDialog::Accepted;
  };
}

}  // namespace qy
