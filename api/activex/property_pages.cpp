/*
 * Shows the report control's settings on four tabbed pages and writes the edited values back. The
 * dialog fills each page once when it is built; a page's Fill pulls values out of the control by
 * member name and its Apply pushes them back. Some boxes on the General and Data pages don't wait
 * for Apply: they write as soon as their selection changes, because other lists are computed from
 * them. A failed access becomes an exception in Check, and the dialog catches it around a page's
 * Fill or Apply and shows its text under the tabs.
 */
#include "api/activex/property_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "api/activex/page_rules.h"
#include "api/activex/quilry.h"
#include "lib/gui/folder_dialog.h"
#include "lib/gui/spin_edit.h"
#include "lib/messages.h"
#include "lib/run_context.h"

namespace qy::ocx {

namespace {

constexpr int kPageWidth = 370, kPageHeight = 313;

// The ten switches of the Output page: the left column, then the right.
const char* const kSwitches[] = {
    "WantBackground",    "WantClose",         "WantEmptyPrintouts", "WantHyperlinks",
    "WantColorGradient", "WantPrintDialog",   "WantExportDialog",   "WantProgressMessages",
    "WantParams",        "WantNullParamsOnly"};

// A filter of message texts ("Name|*.ext|...") as a file dialog takes it.
QString DialogFilter(const std::string& text) {
  // The text alternates names and patterns: "Text|*.txt|All|*.*" becomes "Text (*.txt);;All
  // (*.*)". A last name without a pattern is dropped by the i + 1 bound.
  const QStringList parts = QString::fromStdString(text).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts[i] + " (" + parts[i + 1] + ")";
  return filters.join(";;");
}

QString ProgramFolder() { return QCoreApplication::applicationDirPath(); }

QStringList Lines(const QPlainTextEdit* memo) {
  // Blank lines are kept because they belong to the text being edited. An empty memo gives one
  // empty line, which joins back to an empty text.
  return memo->toPlainText().split('\n', Qt::KeepEmptyParts);
}

TQySpinEdit* Spin(QWidget* parent, const char* name, int value, std::optional<int> minimum) {
  auto* edit = new TQySpinEdit(parent);
  edit->setObjectName(name);
  if (minimum) edit->SetMinValue(*minimum);
  edit->SetValue(value);
  return edit;
}

}  // namespace

// ----- A page

TPropertyPage::TPropertyPage(TQuilry& control, const QString& caption) : control_(control) {
  setWindowTitle(caption);
  setFixedSize(kPageWidth, kPageHeight);
}

void TPropertyPage::Check() {
  // The control reports a failure through Error() instead of throwing, and TQuilry::Invoke clears
  // that state on entry. The check therefore has to come before the next member call, or the
  // failure is lost.
  if (control_.Error().failed) throw std::runtime_error(control_.Error().text);
}

QVariant TPropertyPage::Read(const char* name) {
  const QVariant v = control_.property(name);
  Check();
  return v;
}

void TPropertyPage::Write(const char* name, const QVariant& value) {
  control_.setProperty(name, value);
  Check();
}

QString TPropertyPage::Call(const char* method) {
  QString result;
  // The direct connection runs the method before invokeMethod returns, so the local result can
  // receive its value and Check sees the outcome of this call.
  QMetaObject::invokeMethod(&control_, method, Qt::DirectConnection, Q_RETURN_ARG(QString, result));
  Check();
  return result;
}

QString TPropertyPage::Call(const char* method, const QString& argument) {
  QString result;
  QMetaObject::invokeMethod(&control_, method, Qt::DirectConnection, Q_RETURN_ARG(QString, result),
                            Q_ARG(QString, argument));
  Check();
  return result;
}

QStringList TPropertyPage::Items(const QString& list) {
  int count = 0;
  QMetaObject::invokeMethod(&control_, "ItemCount", Qt::DirectConnection, Q_RETURN_ARG(int, count),
                            Q_ARG(QString, list));
  QStringList items;
  for (int i = 0; i < count; ++i) {
    QString item;
    QMetaObject::invokeMethod(&control_, "Items", Qt::DirectConnection, Q_RETURN_ARG(QString, item),
                              Q_ARG(QString, list), Q_ARG(int, i));
    items << item;
  }
  Check();
  return items;
}

QComboBox* TPropertyPage::Combo(const char* name, const QString&) {
  auto* box = new QComboBox(this);
  box->setObjectName(name);
  box->setEditable(false);
  return box;
}

QPlainTextEdit* TPropertyPage::Memo(const char* name, const QString&) {
  auto* memo = new QPlainTextEdit(this);
  memo->setObjectName(name);
  return memo;
}

void TPropertyPage::Select(QComboBox* box, const QString& text) {
  // findText gives -1 for a text that is not in the box, and setCurrentIndex(-1) then leaves the
  // box with nothing selected.
  box->setCurrentIndex(box->findText(text, Qt::MatchExactly));
}

// ----- General

TPropGeneralForm::TPropGeneralForm(TQuilry& control) : TPropertyPage(control, "General") {
  setObjectName("PropGeneral");
  auto* form = new QFormLayout(this);
  const auto withButton = [&](QLineEdit*& edit, QPushButton*& button, const char* name,
                              const char* buttonName, const char* label) {
    edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    button = new QPushButton("Browse...", this);
    button->setObjectName(buttonName);
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(button);
    form->addRow(label, row);
  };
  withButton(eReportDir, btReportDirBrowse, "eReportDir", "btReportDirBrowse", "ReportDir");
  withButton(eReportName, btReportNameBrowse, "eReportName", "btReportNameBrowse", "ReportName");
  form->addRow("ModelName", cbModelName = Combo("cbModelName", "ModelName"));
  form->addRow("ReportLanguage", cbReportLanguage = Combo("cbReportLanguage", "ReportLanguage"));
  form->addRow("UserLanguage", cbUserLanguage = Combo("cbUserLanguage", "UserLanguage"));
  // The three boxes write to the control at once, unlike the two edits, which Apply writes. When
  // no row is current the text is empty, and for the model that empty name is written too.
  connect(cbModelName, &QComboBox::currentIndexChanged, this, [this] {
    Write("ModelName", cbModelName->currentText());
    SetModified(true);
  });
  connect(cbReportLanguage, &QComboBox::currentIndexChanged, this, [this](int index) {
    // The index is -1 when the selection is lost, for example when the box is emptied; the
    // language the control has must not be overwritten with an empty text then.
    if (index >= 0) Write("ReportLanguage", cbReportLanguage->currentText());
    SetModified(true);
  });
  connect(cbUserLanguage, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) Write("UserLanguage", cbUserLanguage->currentText());
    SetModified(true);
  });
  connect(btReportDirBrowse, &QPushButton::clicked, this, [this] { BrowseReportDir(); });
  connect(btReportNameBrowse, &QPushButton::clicked, this, [this] { BrowseReportName(); });
}

// The user languages and model names are loaded on the first fill only; the edits, the selected
// model and the report languages are refreshed each time. Filling a box changes its current row,
// so signals are blocked meanwhile; otherwise the handlers would write half-filled selections back
// to the control.
void TPropGeneralForm::Fill() {
  if (cbUserLanguage->count() == 0) {
    {
      const QSignalBlocker detached(cbUserLanguage);
      cbUserLanguage->addItems(Items(Call("UserLanguages")));
      Select(cbUserLanguage, Read("UserLanguage").toString());
    }
    const QSignalBlocker detached(cbModelName);
    cbModelName->addItems(Items(Call("ModelNames")));
  }
  eReportDir->setText(Read("ReportDir").toString());
  eReportName->setText(Read("ReportName").toString());
  {
    const QSignalBlocker detached(cbModelName);
    Select(cbModelName, Read("ModelName").toString());
  }
  // Lives until the function returns, so it covers the clearing, the refilling and the final
  // selection of this box.
  const QSignalBlocker detached(cbReportLanguage);
  cbReportLanguage->clear();
  // Filling can write here: a control without a report language takes the design language first,
  // so that the selection at the end has a language to look for.
  if (Read("ReportLanguage").toString().isEmpty())
    Write("ReportLanguage", Read("DesignReportLanguage"));
  // Fetched anew each time because the languages belong to the report, which the two Browse
  // buttons can change.
  cbReportLanguage->addItems(Items(Call("ReportLanguages")));
  if (cbReportLanguage->count() > 0) Select(cbReportLanguage, Read("ReportLanguage").toString());
}

// Only the two edits are written; the model and language boxes have already written theirs when
// they changed.
void TPropGeneralForm::Apply() {
  Write("ReportDir", eReportDir->text());
  Write("ReportName", eReportName->text());
}

void TPropGeneralForm::BrowseReportDir() {
  TQyFolderDialog dialog;
  dialog.Title = "ReportDir";
  const QString dir = Read("ReportDir").toString();
  // An empty setting starts the dialog in the program's own folder.
  dialog.SetDirectory((dir.isEmpty() ? ProgramFolder() : dir).toStdString());
  if (!dialog.Execute()) return;
  Write("ReportDir", QString::fromStdString(dialog.Directory()));
  SetModified(true);
  // The edits are read-only and take their text from Fill, which also rebuilds the languages for
  // the new folder.
  Fill();
}

void TPropGeneralForm::BrowseReportName() {
  const QString dir = Read("ReportDir").toString();
  const QString start =
      (dir.isEmpty() ? ProgramFolder() : dir) + "/" + Read("ReportName").toString();
  const QString file = QFileDialog::getOpenFileName(
      this, "ReportName", start, DialogFilter(LangStr(Msg::ReportTextFilesFilter)));
  // An empty name means that the dialog was cancelled; the control and the modified flag stay as
  // they were.
  if (file.isEmpty()) return;
  // The name is stored with its full path, so a file picked outside ReportDir is still identified.
  Write("ReportName", QFileInfo(file).absoluteFilePath());
  SetModified(true);
  Fill();
}

// ----- Data and SubReports

TPropDataForm::TPropDataForm(TQuilry& control, bool subReports)
    : TPropertyPage(control, subReports ? "SubReports" : "Data"),
      connector_(subReports ? "SubReportConnectorName" : "ConnectorName"),
      database_(subReports ? "SubReportDatabaseName" : "DatabaseName"),
      sql_(subReports ? "SubReportSql" : "Sql") {
  setObjectName(subReports ? "PropSubReports" : "PropData");
  auto* form = new QFormLayout(this);
  form->addRow(connector_,
               cbConnectorName =
                   Combo(subReports ? "cbSubReportConnectorName" : "cbConnectorName", connector_));
  form->addRow(
      database_,
      cbDatabaseName = Combo(subReports ? "cbSubReportDatabaseName" : "cbDatabaseName", database_));
  form->addRow(subReports ? "SubReportSQL" : "SQL",
               meSql = Memo(subReports ? "meSubReportSQL" : "meSql", "SQL"));
  connect(cbConnectorName, &QComboBox::currentIndexChanged, this, [this] { ConnectorChanged(); });
  connect(meSql, &QPlainTextEdit::textChanged, this, [this] { SetModified(true); });
  connect(cbDatabaseName, &QComboBox::currentIndexChanged, this, [this] { SetModified(true); });
}

// Runs on a change of the connector box and once from Fill. It writes the connector first, because
// the database names are then asked for the connector as the control gives it back, and it blocks
// the database box while that list is replaced.
void TPropDataForm::ConnectorChanged() {
  const QSignalBlocker detached(cbDatabaseName);
  cbDatabaseName->clear();
  if (cbConnectorName->currentIndex() < 0) {
    Write(connector_, QString());
    Write(database_, QString());
  } else {
    Write(connector_, cbConnectorName->currentText());
    cbDatabaseName->addItems(Items(Call("DatabaseNames", Read(connector_).toString())));
    // The database the control has stays selected if the new list contains it. Otherwise no row is
    // selected and the setting itself is left alone.
    Select(cbDatabaseName, Read(database_).toString());
  }
  SetModified(true);
}

void TPropDataForm::Fill() {
  {
    const QSignalBlocker detached(cbConnectorName);
    cbConnectorName->clear();
    cbConnectorName->addItems(Items(Call("ConnectorNames")));
    const QString connector = Read(connector_).toString();
    if (!connector.isEmpty()) Select(cbConnectorName, connector);
  }
  // The box was filled with its signals blocked, so its handler has not run; this call loads the
  // databases that go with the selected connector.
  ConnectorChanged();
  const QSignalBlocker detached(meSql);
  // The control's list is taken item by item and shown with plain line feeds. Blocking the memo
  // keeps its own refill from marking the page as modified.
  meSql->setPlainText(Items(Read(sql_).toString()).join('\n'));
}

void TPropDataForm::Apply() {
  // With no database selected the control's setting is kept, so a name missing from the list
  // survives an Apply.
  if (cbDatabaseName->currentIndex() >= 0) Write(database_, cbDatabaseName->currentText());
  // The memo separates lines with a line feed, while the control takes a list as CR LF separated
  // lines.
  Write(sql_, Lines(meSql).join("\r\n"));
}

// ----- Output

TPropOutputForm::TPropOutputForm(TQuilry& control) : TPropertyPage(control, "Output") {
  setObjectName("PropOutput");
  // Held tight to fit the page's size with its two groups.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(4);
  auto* top = new QFormLayout;
  top->setVerticalSpacing(4);
  top->addRow("Channel", cbChannel = Combo("cbChannel", "Channel"));
  for (const std::string& item : EnumerationItems("enumOutputChannel"))
    cbChannel->addItem(QString::fromStdString(item));
  top->addRow("ChannelParams", meChannelParams = Memo("meChannelParams", "ChannelParams"));
  // Two lines show; the memo scrolls beyond.
  meChannelParams->setFixedHeight(2 * meChannelParams->fontMetrics().lineSpacing() + 10);
  layout->addLayout(top);
  auto* options = new QGroupBox("Output options", this);
  auto* grid = new QGridLayout(options);
  grid->setContentsMargins(6, 2, 6, 2);
  grid->setVerticalSpacing(0);
  for (int i = 0; i < 10; ++i) {
    // The caption is also the member's name: Fill and Apply pass box->text() to Read and Write, so
    // a translated or reworded caption would break both.
    auto* box = new QCheckBox(kSwitches[i], options);
    box->setObjectName(QString("ch") + kSwitches[i]);
    // Five rows, two columns: switch 7, WantProgressMessages, lands in row 2 of the right column.
    grid->addWidget(box, i % 5, i / 5);
    switches.push_back(box);
    connect(box, &QCheckBox::toggled, this, [this] { SetModified(true); });
  }
  layout->addWidget(options);
  // The printer's name across, then the pages and the parity beside the copies.
  auto* printer = new QGroupBox("Printer options", this);
  auto* form = new QGridLayout(printer);
  form->setContentsMargins(6, 2, 6, 4);
  form->setVerticalSpacing(4);
  const auto labelled = [&](const char* label, QWidget* field, int row, int column) {
    auto* text = new QLabel(label, printer);
    text->setBuddy(field);
    form->addWidget(text, row, column);
    // The printer's name in row 0 stretches over three columns; in the other rows a field takes
    // one, leaving room for a second label and field beside it.
    form->addWidget(field, row, column + 1, 1, row == 0 ? 3 : 1);
  };
  ePrinterName = new QLineEdit(printer);
  ePrinterName->setObjectName("ePrinterName");
  labelled("PrinterName", ePrinterName, 0, 0);
  labelled("StartPage", eStartPage = Spin(printer, "eStartPage", 1, 1), 1, 0);
  labelled("EndPage", eEndPage = Spin(printer, "eEndPage", 0, std::nullopt), 1, 2);
  labelled("PageParity", cbPageParity = Combo("cbPageParity", "PageParity"), 2, 0);
  for (const std::string& item : EnumerationItems("enumPageParity"))
    cbPageParity->addItem(QString::fromStdString(item));
  labelled("Copies", eCopies = Spin(printer, "eCopies", 1, 1), 2, 2);
  layout->addWidget(printer);
  layout->addStretch();
}

void TPropOutputForm::Fill() {
  const std::optional<int> channel = ItemOfValue("enumOutputChannel", Read("Channel").toInt());
  // A channel without an item, such as 1, leaves the box unselected. AppliedChannel then hands the
  // same channel back on Apply, so opening the page and applying it does not change it.
  cbChannel->setCurrentIndex(channel.value_or(-1));
  meChannelParams->setPlainText(Items(Read("ChannelParams").toString()).join('\n'));
  ePrinterName->setText(Read("PrinterName").toString());
  eStartPage->SetValue(Read("StartPage").toInt());
  eEndPage->SetValue(Read("EndPage").toInt());
  // The value is used directly as a row, and Apply writes the row as the value. This holds as long
  // as the parity values run from 0 without gaps.
  cbPageParity->setCurrentIndex(Read("PageParity").toInt());
  eCopies->SetValue(Read("Copies").toInt());
  for (QCheckBox* box : switches) box->setChecked(Read(box->text().toUtf8().constData()).toBool());
  // Setting the switches fires toggled, which marks the page as modified, so the flag is reset
  // last.
  SetModified(false);
}

void TPropOutputForm::Apply() {
  const int selected = cbChannel->currentIndex();
  Write("Channel", AppliedChannel(selected >= 0 ? std::optional<int>(selected) : std::nullopt,
                                  Read("Channel").toInt()));
  Write("ChannelParams", Lines(meChannelParams).join("\r\n"));
  Write("PrinterName", ePrinterName->text());
  Write("StartPage", int(eStartPage->Value()));
  Write("EndPage", int(eEndPage->Value()));
  if (cbPageParity->currentIndex() >= 0) Write("PageParity", cbPageParity->currentIndex());
  Write("Copies", int(eCopies->Value()));
  for (QCheckBox* box : switches) Write(box->text().toUtf8().constData(), box->isChecked());
}

// ----- The dialog

TPropertyPagesDialog::TPropertyPagesDialog(TQuilry& control, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Properties");
  tabs_ = new QTabWidget(this);
  error_ = new QLabel(this);
  error_->setObjectName("lbError");
  error_->setWordWrap(true);
  // The pages are created in the order of their tabs. Each starts without a parent; addTab gives
  // it to the tab widget, which then owns it.
  for (TPropertyPage* page : std::initializer_list<TPropertyPage*>{
           new TPropGeneralForm(control), new TPropDataForm(control, false),
           new TPropOutputForm(control), new TPropDataForm(control, true)}) {
    tabs_->addTab(page, page->windowTitle());
    // Goes through the dialog's own Fill, which catches a failure, so one page that cannot be read
    // does not keep the later ones from being shown.
    Fill(page);
  }
  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    ApplyPages();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
          [this] { ApplyPages(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(error_);
  layout->addWidget(buttons);
}

TPropertyPage* TPropertyPagesDialog::Page(int index) const {
  // The cast holds because the constructor adds nothing but TPropertyPage objects as tabs. An
  // index out of range gives null.
  return static_cast<TPropertyPage*>(tabs_->widget(index));
}

// Applies the pages in tab order whatever their modified flag says. The first failure ends the
// loop: earlier pages are written and unmarked, the failing page keeps its flag and may be partly
// written, and later ones are not touched.
void TPropertyPagesDialog::ApplyPages() {
  try {
    for (int i = 0; i < tabs_->count(); ++i) {
      Page(i)->Apply();
      Page(i)->SetModified(false);
    }
  } catch (const std::exception& e) {
    error_->setText(QString::fromStdString(e.what()));
  }
}

QString TPropertyPagesDialog::ErrorText() const { return error_->text(); }

void TPropertyPagesDialog::Fill(TPropertyPage* page) {
  try {
    page->Fill();
  } catch (const std::exception& e) {
    error_->setText(QString::fromStdString(e.what()));
  }
}

}  // namespace qy::ocx
