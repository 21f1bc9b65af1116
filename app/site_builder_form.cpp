/*
 * Shows the wizard that collects the choices for a user site or a web site and then runs the
 * build. All pages are created at once in a stacked widget; Enter decides whether a page applies
 * and prepares it, Leave checks it, and Move walks in either direction past the pages that don't
 * apply. The widgets themselves hold nearly all of the state, which Choices gathers into one
 * structure at the end. OK opens the last page, whose timer starts the build. Everything the
 * dialog needs from the running program comes through a set of callbacks, filled from the
 * environment by the function at the end.
 */
#include "app/site_builder_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "env/data_cursor.h"
#include "env/environment.h"
#include "env/global_params.h"
#include "env/real_dataset.h"
#include "lib/config.h"
#include "lib/files.h"
#include "lib/gui/dialogs.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "platform/ui_service.h"

namespace qy {

using namespace site;

namespace {

QLabel* WizardText(QWidget* parent, std::uint16_t text) {
  auto* label = new QLabel(Q(LangStr(text)), parent);
  label->setWordWrap(true);
  return label;
}

QRadioButton* WizardRadio(QWidget* parent, const char* name, const QString& text) {
  auto* radio = new QRadioButton(text, parent);
  radio->setObjectName(name);
  return radio;
}

// CopyData looks for this same pair among the chosen rows to decide whether the demonstration data
// goes into a web site, so the texts must stay equal to the ones there.
const char* const kDemoConnector = "TextFile";
const char* const kDemoDatabase = "Tx_Demo";

}  // namespace

// The pages come first and the buttons after them, so no page function may cause a call to
// RefreshButtons while it runs: the buttons it touches don't exist yet.
TDlgBuildSiteForm::TDlgBuildSiteForm(TSiteKind kind, TServices services, QWidget* parent)
    : QDialog(parent), kind_(kind), services_(std::move(services)) {
  setObjectName("DlgBuildSiteForm");
  setWindowTitle(Q(LangStr(kind == skUser ? Msg::BuildUserSiteCaption : Msg::BuildWebSiteCaption)));
  resize(509, 327);
  auto* layout = new QVBoxLayout(this);
  nbWizard = new QStackedWidget(this);
  nbWizard->setObjectName("nbWizard");
  // The order of this list gives each page its index in the stack. The pg constants are used as
  // those indexes, so a new page needs its constant at the matching place.
  for (QWidget* page : {StartPage(), WebSamplePage(), ReportsPage(), ProtectPage(), ModelsPage(),
                        BriskPrinterPage(), DatabasesPage(), ApiPage(), EndPage()})
    nbWizard->addWidget(page);
  layout->addWidget(nbWizard, 1);
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto button = [&](const char* name, std::uint16_t text) {
    auto* b = new QPushButton(Q(LangStr(text)), this);
    b->setObjectName(name);
    row->addWidget(b);
    return b;
  };
  btPrev = button("btPrev", Msg::PreviousButton);
  btNext = button("btNext", Msg::NextButton);
  btNext->setDefault(true);
  btOk = button("btOk", Msg::OkButton);
  btCancel = button("btCancel", Msg::CancelButton);
  btClose = button("btClose", Msg::CloseButton);
  btOk->hide();
  btClose->hide();
  layout->addLayout(row);
  connect(btNext, &QPushButton::clicked, this, &TDlgBuildSiteForm::Next);
  connect(btPrev, &QPushButton::clicked, this, &TDlgBuildSiteForm::Prev);
  connect(btOk, &QPushButton::clicked, this, &TDlgBuildSiteForm::Ok);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  // The build blocks the event loop, so it starts from a single shot after 100 ms, which gives the
  // last page time to appear first.
  tmMake = new QTimer(this);
  tmMake->setSingleShot(true);
  tmMake->setInterval(100);
  connect(tmMake, &QTimer::timeout, this, &TDlgBuildSiteForm::Build);
  nbWizard->setCurrentIndex(pgStart);
  Enter(pgStart);
  RefreshButtons();
}

// Both kinds of site get the browser question and its buttons, since other code may use the
// pointers, but only a user site shows them.
QWidget* TDlgBuildSiteForm::StartPage() {
  auto* page = new QWidget;
  page->setObjectName("Start");
  auto* layout = new QVBoxLayout(page);
  const bool user = kind_ == skUser;
  layout->addWidget(WizardText(page, user ? Msg::UserSiteStart1 : Msg::WebSiteStart1));
  layout->addWidget(WizardText(page, user ? Msg::UserSiteStart2 : Msg::WebSiteStart2));
  auto* question = WizardText(page, Msg::WithBrowserQuestion);
  rbTidewellYes = WizardRadio(page, "rbTidewellYes", Q(LangStr(Msg::YesChoice)));
  rbTidewellNo = WizardRadio(page, "rbTidewellNo", Q(LangStr(Msg::NoChoice)));
  rbTidewellNo->setChecked(true);
  for (QWidget* w : {static_cast<QWidget*>(question), static_cast<QWidget*>(rbTidewellYes),
                     static_cast<QWidget*>(rbTidewellNo)}) {
    w->setVisible(user);
    layout->addWidget(w);
  }
  layout->addStretch();
  // The demonstration row isn't added here but on entering the databases page. Answering no has to
  // take it out at once, because nothing later would remove a row that is already in the grid.
  connect(rbTidewellYes, &QRadioButton::clicked, this, [this] { withBrowser_ = true; });
  connect(rbTidewellNo, &QRadioButton::clicked, this, [this] {
    withBrowser_ = false;
    RemoveDemoRow();
  });
  return page;
}

// Neither choice is checked at first, so RefreshButtons keeps Next disabled until the user picks
// one. Each click resets the report list, which drops what had been chosen before.
QWidget* TDlgBuildSiteForm::WebSamplePage() {
  auto* page = new QWidget;
  page->setObjectName("WebSample");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(WizardText(page, Msg::WebSampleQuestion));
  rbWebSample = WizardRadio(page, "rbWebSample", Q(LangStr(Msg::WebSampleChoice)));
  rbWebReal = WizardRadio(page, "rbWebReal", Q(LangStr(Msg::WebRealChoice)));
  layout->addWidget(rbWebSample);
  layout->addWidget(rbWebReal);
  layout->addWidget(WizardText(page, Msg::WebSampleAdvice));
  layout->addStretch();
  connect(rbWebSample, &QRadioButton::clicked, this, [this] {
    lbReports->clear();
    // The second entry is compared as a whole text in IsBrowsingDemoEntry, which sends its reports
    // to a folder of their own.
    lbReports->addItems({"[Favorites]/Live/Demo/*.qnd", "[Favorites]/Live/Demo/_Tidewell/*.qnd"});
    AddDemoRow();
    RefreshButtons();
  });
  connect(rbWebReal, &QRadioButton::clicked, this, [this] {
    lbReports->clear();
    RemoveDemoRow();
    RefreshButtons();
  });
  return page;
}

QWidget* TDlgBuildSiteForm::ReportsPage() {
  auto* page = new QWidget;
  page->setObjectName("Reports");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(
      WizardText(page, kind_ == skWeb ? Msg::WebSiteReportsLabel : Msg::UserSiteReportsLabel));
  auto* row = new QHBoxLayout;
  lbReports = new QListWidget(page);
  lbReports->setObjectName("lbReports");
  row->addWidget(lbReports, 1);
  auto* buttons = new QVBoxLayout;
  btAddReport = new QPushButton("+", page);
  btAddReport->setObjectName("btAddReport");
  btRemoveReport = new QPushButton("-", page);
  btRemoveReport->setObjectName("btRemoveReport");
  buttons->addWidget(btAddReport);
  buttons->addWidget(btRemoveReport);
  buttons->addStretch();
  row->addLayout(buttons);
  layout->addLayout(row, 1);
  connect(btAddReport, &QPushButton::clicked, this, [this] {
    // Without this callback the button does nothing. Chosen entries are appended as they come,
    // without a check for repeats.
    if (!services_.ChooseReports) return;
    for (const std::string& r : services_.ChooseReports()) lbReports->addItem(Q(r));
  });
  // takeItem hands the item over to the caller, hence the delete. With no current row it returns
  // null, and deleting null does nothing.
  connect(btRemoveReport, &QPushButton::clicked, this,
          [this] { delete lbReports->takeItem(lbReports->currentRow()); });
  return page;
}

QWidget* TDlgBuildSiteForm::ProtectPage() {
  auto* page = new QWidget;
  page->setObjectName("Protect");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(WizardText(page, Msg::ProtectQuestion));
  rbProtectYes = WizardRadio(page, "rbProtectYes", Q(LangStr(Msg::ProtectYes)));
  rbProtectNo = WizardRadio(page, "rbProtectNo", Q(LangStr(Msg::ProtectNo)));
  // Checked before the signal is connected further down, so this initial state doesn't reach
  // RefreshButtons.
  rbProtectNo->setChecked(true);
  layout->addWidget(rbProtectYes);
  layout->addWidget(rbProtectNo);
  auto* panel = new QWidget(page);
  panel->setObjectName("pnProtect");
  auto* form = new QVBoxLayout(panel);
  eProtectPassword1 = new QLineEdit(panel);
  eProtectPassword1->setObjectName("eProtectPassword1");
  eProtectPassword2 = new QLineEdit(panel);
  eProtectPassword2->setObjectName("eProtectPassword2");
  form->addWidget(WizardText(panel, Msg::ProtectPasswordLabel));
  form->addWidget(eProtectPassword1);
  form->addWidget(WizardText(panel, Msg::ProtectConfirmLabel));
  form->addWidget(eProtectPassword2);
  // textEdited fires only for the user's typing, not for setText, so rewriting the text here
  // doesn't call the handler again. setText moves the cursor to the end, which is why its position
  // is saved and put back; otherwise typing in the middle would jump.
  for (QLineEdit* e : {eProtectPassword1, eProtectPassword2}) {
    e->setEchoMode(QLineEdit::Password);
    connect(e, &QLineEdit::textEdited, this, [e, this](const QString& text) {
      const int at = e->cursorPosition();
      e->setText(text.toUpper());  // the passwords are upper case
      e->setCursorPosition(at);
      RefreshButtons();
    });
  }
  panel->hide();
  layout->addWidget(panel);
  layout->addStretch();
  // Showing the panel also refreshes the buttons, because choosing yes with empty passwords has to
  // disable Next at once.
  connect(rbProtectYes, &QRadioButton::toggled, this, [this, panel](bool on) {
    panel->setVisible(on);
    RefreshButtons();
  });
  return page;
}

// The list shows the model's name and keeps its full file path in the item's user data, which is
// what Choices reads. All models start out checked.
QWidget* TDlgBuildSiteForm::ModelsPage() {
  auto* page = new QWidget;
  page->setObjectName("Models");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(WizardText(page, kind_ == skWeb ? Msg::WebModelsLabel : Msg::UserModelsLabel));
  lbModels = new QListWidget(page);
  lbModels->setObjectName("lbModels");
  for (const auto& [name, file] : services_.Models) {
    auto* item = new QListWidgetItem(Q(name), lbModels);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    item->setData(Qt::UserRole, Q(file));
  }
  layout->addWidget(lbModels, 1);
  return page;
}

// The driver list is filled once from the suite's folder and shown only when the answer is yes.
// Its entries are bare file names, as CopyModelsAndDrivers expects them.
QWidget* TDlgBuildSiteForm::BriskPrinterPage() {
  auto* page = new QWidget;
  page->setObjectName("BriskPrinter");
  auto* layout = new QVBoxLayout(page);
  const bool web = kind_ == skWeb;
  layout->addWidget(
      WizardText(page, web ? Msg::WebBriskPrinterQuestion : Msg::UserBriskPrinterQuestion));
  rbBriskPrinterYes = WizardRadio(page, "rbBriskPrinterYes", Q(LangStr(Msg::YesChoice)));
  rbBriskPrinterNo = WizardRadio(page, "rbBriskPrinterNo", Q(LangStr(Msg::NoChoice)));
  rbBriskPrinterNo->setChecked(true);
  layout->addWidget(rbBriskPrinterYes);
  layout->addWidget(rbBriskPrinterNo);
  auto* label = WizardText(page, web ? Msg::WebDriversLabel : Msg::UserDriversLabel);
  lbBriskPrinters = new QListWidget(page);
  lbBriskPrinters->setObjectName("lbBriskPrinters");
  lbBriskPrinters->setSelectionMode(QAbstractItemView::MultiSelection);
  std::vector<std::string> drivers;
  GetFileNames(services_.Source.Suite + "BriskPrinter", "*.bpr",
               services_.Source.Suite + "BriskPrinter", drivers, false);
  for (const std::string& d : drivers)
    lbBriskPrinters->addItem(Q(std::filesystem::path(d).filename().string()));
  // Everything is selected before the selection signal is connected, because that signal's handler
  // refreshes buttons the constructor has not made yet.
  lbBriskPrinters->selectAll();
  label->hide();
  lbBriskPrinters->hide();
  layout->addWidget(label);
  layout->addWidget(lbBriskPrinters, 1);
  layout->addStretch();
  connect(rbBriskPrinterYes, &QRadioButton::toggled, this, [this, label](bool on) {
    label->setVisible(on);
    lbBriskPrinters->setVisible(on);
    RefreshButtons();
  });
  connect(lbBriskPrinters, &QListWidget::itemSelectionChanged, this, [this] { RefreshButtons(); });
  return page;
}

QWidget* TDlgBuildSiteForm::DatabasesPage() {
  auto* page = new QWidget;
  page->setObjectName("Databases");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(WizardText(page, Msg::SiteDatabasesLabel));
  // The grid starts with one row that has no combo boxes; EnsureEmptyLastRow sees the missing cell
  // widget and fills it in.
  grDatabases = new QTableWidget(1, 2, page);
  grDatabases->setObjectName("grDatabases");
  grDatabases->setHorizontalHeaderLabels(
      {Q(LangStr(Msg::ConnectorColumn)), Q(LangStr(Msg::DatabaseColumn))});
  grDatabases->setColumnWidth(0, 114);
  grDatabases->setColumnWidth(1, 217);
  grDatabases->verticalHeader()->hide();
  layout->addWidget(grDatabases, 1);
  EnsureEmptyLastRow();
  return page;
}

// Puts a fresh pair of combo boxes into a row that must already exist. The grid keeps no texts of
// its own, so whatever reads a row goes through these boxes with RowOf.
void TDlgBuildSiteForm::SetDatabaseRow(int row, const std::string& connector,
                                       const std::string& database) {
  auto* connectors = new QComboBox(grDatabases);
  connectors->addItem(QString());
  // "Memory" isn't offered because UsedConnectors adds it to every site by itself; "Excel" is left
  // out for web sites only.
  for (const std::string& c :
       services_.Connectors ? services_.Connectors() : std::vector<std::string>{})
    if (c != "Memory" && !(kind_ == skWeb && c == "Excel")) connectors->addItem(Q(c));
  // findText gives -1 for an unknown connector, which becomes index 0, the blank entry.
  connectors->setCurrentIndex(std::max(0, connectors->findText(Q(connector))));
  auto* databases = new QComboBox(grDatabases);
  databases->setEditable(false);
  // Refills the database box for a connector, with a blank entry first. A failure to list the
  // names is shown to the user and leaves the entries added so far, so the row stays usable.
  auto fillDatabases = [this, databases](const std::string& c) {
    databases->clear();
    databases->addItem(QString());
    if (c.empty() || !services_.DatabaseNames) return;
    try {
      for (const std::string& d : services_.DatabaseNames(c)) databases->addItem(Q(d));
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  };
  fillDatabases(connector);
  // A database that the connector doesn't list is added by hand, so a row coming from a report or
  // from the demonstration keeps its name.
  if (databases->findText(Q(database)) < 0 && !database.empty()) databases->addItem(Q(database));
  databases->setCurrentIndex(std::max(0, databases->findText(Q(database))));
  grDatabases->setCellWidget(row, 0, connectors);
  grDatabases->setCellWidget(row, 1, databases);
  // Connected only after both boxes are filled and placed, so setting up a row doesn't trigger
  // EnsureEmptyLastRow halfway. The handler keeps a pointer to the row's other box; both are
  // removed together with the row.
  connect(connectors, &QComboBox::currentTextChanged, this,
          [this, fillDatabases](const QString& c) {
            fillDatabases(c.toStdString());
            EnsureEmptyLastRow();
          });
  connect(databases, &QComboBox::currentTextChanged, this, [this] { EnsureEmptyLastRow(); });
}

namespace {

// A cell without a combo box, or a row that doesn't exist, reads as two empty strings, so callers
// need no check of their own.
std::pair<std::string, std::string> RowOf(QTableWidget* grid, int row) {
  auto* c = qobject_cast<QComboBox*>(grid->cellWidget(row, 0));
  auto* d = qobject_cast<QComboBox*>(grid->cellWidget(row, 1));
  return {c ? c->currentText().toStdString() : "", d ? d->currentText().toStdString() : ""};
}

}  // namespace

// Keeps one blank row at the end for the user to fill. A last row without boxes gets them; a last
// row with either side filled gets a new row below it, so with one filled row the new one goes in
// at index 1. A blank last row is left alone, which makes repeated calls harmless.
void TDlgBuildSiteForm::EnsureEmptyLastRow() {
  const int rows = grDatabases->rowCount();
  if (rows > 0 && !grDatabases->cellWidget(rows - 1, 0)) {
    SetDatabaseRow(rows - 1, "", "");
    return;
  }
  const auto last = RowOf(grDatabases, rows - 1);
  if (rows == 0 || !last.first.empty() || !last.second.empty()) {
    grDatabases->insertRow(rows);
    SetDatabaseRow(rows, "", "");
  }
}

// Does nothing when a row already names the demonstration database, so both Enter and Leave can
// call it. It goes in at the top, leaving the blank last row in its place.
void TDlgBuildSiteForm::AddDemoRow() {
  for (int r = 0; r < grDatabases->rowCount(); ++r)
    if (RowOf(grDatabases, r).second == kDemoDatabase) return;
  grDatabases->insertRow(0);
  SetDatabaseRow(0, kDemoConnector, kDemoDatabase);
}

// Takes out the first row with the demonstration database, whatever its connector, and stops,
// since the row numbers shift after a removal.
void TDlgBuildSiteForm::RemoveDemoRow() {
  for (int r = 0; r < grDatabases->rowCount(); ++r)
    if (RowOf(grDatabases, r).second == kDemoDatabase) {
      grDatabases->removeRow(r);
      break;
    }
  EnsureEmptyLastRow();
}

QWidget* TDlgBuildSiteForm::ApiPage() {
  auto* page = new QWidget;
  page->setObjectName("API");
  auto* layout = new QVBoxLayout(page);
  // The three interfaces the suite ships: the component, the packaged
  // engine and the flat library.
  const std::vector<std::string> parts{LangStr(Msg::ApiKindItems), "ActiveX (api/activex)",
                                       "Paquets (api/packages)", "Bibliothèque plate (api/flat)"};
  auto* group = new QGroupBox(Q(parts[0]), page);
  group->setObjectName("rgApiKind");
  auto* kinds = new QVBoxLayout(group);
  const char* names[] = {"rbApiActiveX", "rbApiPackages", "rbApiFlat"};
  for (int i = 0; i < 3; ++i) {
    rgApiKind[std::size_t(i)] = WizardRadio(group, names[i], Q(parts[std::size_t(i) + 1]));
    kinds->addWidget(rgApiKind[std::size_t(i)]);
  }
  layout->addWidget(group);
  auto* options = new QGroupBox(Q(LangStr(Msg::ApiOptions)), page);
  options->setObjectName("gbApiOptions");
  auto* opts = new QVBoxLayout(options);
  // Each pair of options has a parent widget of its own. Qt makes radio buttons exclusive within
  // one parent, so a choice about packages doesn't clear the one about the flat library.
  auto* packages = new QWidget(options);
  auto* p = new QVBoxLayout(packages);
  p->addWidget(WizardText(packages, Msg::CompileOptions));
  rbPackagesInProgram =
      WizardRadio(packages, "rbVclCompInExe", Q(LangStr(Msg::ComponentsInProgram)));
  rbPackagesSeparate =
      WizardRadio(packages, "rbVclCompInPackage", Q(LangStr(Msg::ComponentsInPackages)));
  p->addWidget(rbPackagesInProgram);
  p->addWidget(rbPackagesSeparate);
  auto* flat = new QWidget(options);
  auto* f = new QVBoxLayout(flat);
  f->addWidget(WizardText(flat, Msg::FlatLibraryUsed));
  // The captions are the very file names that CopyPrograms puts together from the version digits.
  const std::string& v = services_.Source.VersionDigits;
  rbFlatStdCall = WizardRadio(flat, "rbDllStdCall", Q("Quillcore" + v + "s.so"));
  rbFlatCDeclare = WizardRadio(flat, "rbDllCDeclare", Q("Quillcore" + v + "c.so"));
  f->addWidget(rbFlatStdCall);
  f->addWidget(rbFlatCDeclare);
  opts->addWidget(packages);
  opts->addWidget(flat);
  packages->hide();
  flat->hide();
  layout->addWidget(options, 1);
  // A change of kind fires for the button switched off as well as the one switched on. Each
  // handler first judges by its own index alone, which may hide the panel of the other button, and
  // the two checks after it show the panel of the checked kind again, so the result doesn't depend
  // on the order of the signals.
  for (int i = 0; i < 3; ++i)
    connect(rgApiKind[std::size_t(i)], &QRadioButton::toggled, this, [this, i, packages, flat] {
      packages->setVisible(i == apiPackages && rgApiKind[apiPackages]->isChecked());
      flat->setVisible(i == apiFlat && rgApiKind[apiFlat]->isChecked());
      if (rgApiKind[apiPackages]->isChecked()) packages->show();
      if (rgApiKind[apiFlat]->isChecked()) flat->show();
      RefreshButtons();
    });
  for (QRadioButton* r : {rbPackagesInProgram, rbPackagesSeparate, rbFlatStdCall, rbFlatCDeclare})
    connect(r, &QRadioButton::toggled, this, [this] { RefreshButtons(); });
  return page;
}

// The three labels stay empty here: Enter sets the first two, and Build puts the site's folder
// into the third after a success. That one is selectable so the path can be copied.
QWidget* TDlgBuildSiteForm::EndPage() {
  auto* page = new QWidget;
  page->setObjectName("End");
  auto* layout = new QVBoxLayout(page);
  laEnd0 = new QLabel(page);
  laEnd0->setObjectName("laEnd0");
  laEnd0->setStyleSheet("font-weight: bold");
  meProgress = new QPlainTextEdit(page);
  meProgress->setObjectName("meProgress");
  meProgress->setReadOnly(true);
  laEnd1 = new QLabel(page);
  laEnd1->setObjectName("laEnd1");
  laEnd2 = new QLabel(page);
  laEnd2->setObjectName("laEnd2");
  laEnd2->setTextInteractionFlags(Qt::TextSelectableByMouse);
  for (QWidget* w : {static_cast<QWidget*>(laEnd0), static_cast<QWidget*>(meProgress),
                     static_cast<QWidget*>(laEnd1), static_cast<QWidget*>(laEnd2)})
    layout->addWidget(w);
  return page;
}

int TDlgBuildSiteForm::Page() const { return nbWizard->currentIndex(); }

// Jumps straight to a page without Enter or Leave, so the page is neither prepared nor checked.
void TDlgBuildSiteForm::ShowPage(int page) {
  nbWizard->setCurrentIndex(page);
  RefreshButtons();
}

// Without protection the passwords don't matter; with it they must be equal and not empty.
// RefreshButtons uses this to enable Next and Leave uses it as the final check.
bool TDlgBuildSiteForm::ProtectValid() const {
  return !rbProtectYes->isChecked() || (!eProtectPassword1->text().isEmpty() &&
                                        eProtectPassword1->text() == eProtectPassword2->text());
}

// Answering yes without any driver selected is incomplete.
bool TDlgBuildSiteForm::DriversValid() const {
  return !rbBriskPrinterYes->isChecked() || !lbBriskPrinters->selectedItems().isEmpty();
}

// ActiveX has no further options, while the other two kinds need one of their pair chosen. With no
// kind chosen the answer is false, so OK stays disabled.
bool TDlgBuildSiteForm::ApiComplete() const {
  if (rgApiKind[apiActiveX]->isChecked()) return true;
  if (rgApiKind[apiPackages]->isChecked())
    return rbPackagesInProgram->isChecked() || rbPackagesSeparate->isChecked();
  if (rgApiKind[apiFlat]->isChecked())
    return rbFlatStdCall->isChecked() || rbFlatCDeclare->isChecked();
  return false;
}

// Works out all buttons from the current page and the widgets, so it can be called after any
// change. The last page with choices is the databases page for a web site and the interface page
// for a user site; there Next is disabled and OK appears instead.
void TDlgBuildSiteForm::RefreshButtons() {
  const int page = Page();
  btPrev->setEnabled(page > 0 && page != pgEnd);
  const bool web = kind_ == skWeb;
  bool next = true;
  if (page == pgWebSample) next = rbWebSample->isChecked() || rbWebReal->isChecked();
  if (page == pgProtect) next = ProtectValid();
  if (page == pgBriskPrinter) next = DriversValid();
  if (page == pgDatabases && web) next = false;
  if (page == pgApi) next = false;
  btNext->setEnabled(next);
  const bool okShown = (page == pgDatabases && web) || page == pgApi;
  btOk->setVisible(okShown);
  btOk->setEnabled(page == pgApi ? ApiComplete() : okShown);
}

// Returns false when a page doesn't apply, which makes Move go on to the next one. For a page that
// does apply it sets up the widgets, and for the last page it also starts the build timer, so
// calling it has effects beyond the answer.
bool TDlgBuildSiteForm::Enter(int page) {
  const bool web = kind_ == skWeb;
  // For the sample web site the contents are fixed, so the pages still appear but their lists and
  // choices are disabled.
  const bool real = !web || rbWebReal->isChecked();
  switch (page) {
    case pgWebSample: return web;
    case pgReports:
      lbReports->setEnabled(real);
      btAddReport->setEnabled(real);
      btRemoveReport->setEnabled(real);
      return true;
    // Protection is offered only for a user site that has reports; a web site passes over this
    // page in both directions.
    case pgProtect: return !web && lbReports->count() > 0;
    case pgModels: lbModels->setEnabled(real); return true;
    case pgBriskPrinter:
      rbBriskPrinterYes->setEnabled(real);
      rbBriskPrinterNo->setEnabled(real);
      return true;
    case pgDatabases:
      if (withBrowser_ || (web && rbWebSample->isChecked())) AddDemoRow();
      grDatabases->setEnabled(real);
      return true;
    case pgApi: return !web;
    case pgEnd:
      meProgress->clear();
      // The buttons are hidden while the build runs, because the progress callback processes
      // events and a click would otherwise get through.
      for (QPushButton* b : {btCancel, btPrev, btNext, btOk}) b->hide();
      laEnd0->setText(Q(LangStr(web ? Msg::BuildingWebSite : Msg::BuildingUserSite)));
      laEnd1->setText(Q(LangStr(web ? Msg::WebSiteBuiltIn : Msg::UserSiteBuiltIn)));
      laEnd1->hide();
      tmMake->start();
      return true;
    default: return true;
  }
}

// Called when going forward or building, not when going back. A false answer keeps the user on the
// page.
bool TDlgBuildSiteForm::Leave(int page) {
  if (page == pgReports) {
    if (lbReports->count() == 0 && !MsgConfirmation(Msg::NoReportSelectedQuestion)) return false;
    // The databases of the reports' connection folders join the grid.
    for (int i = 0; i < lbReports->count() && services_.ReportConnections; ++i)
      for (const std::string& connection :
           services_.ReportConnections(lbReports->item(i)->text().toStdString())) {
        // A connection reads "connector:database": "TextFile:Sales" gives "TextFile" and "Sales".
        // Without a colon the database stays empty and the entry is skipped below.
        const std::string connector = connection.substr(0, connection.find(':'));
        const std::string database = connection.find(':') == std::string::npos
                                         ? ""
                                         : connection.substr(connection.find(':') + 1);
        bool present = false;
        // Only the database name is compared, so a row with the same name under another connector
        // also counts as present.
        for (int r = 0; r < grDatabases->rowCount(); ++r)
          present = present || RowOf(grDatabases, r).second == database;
        if (present || database.empty()) continue;
        // Inserting at the index of the last row pushes the blank row down, so it remains last.
        const int at = grDatabases->rowCount() - 1;
        grDatabases->insertRow(at);
        SetDatabaseRow(at, connector, database);
      }
  }
  if (page == pgProtect) return ProtectValid();
  if (page == pgBriskPrinter) return DriversValid();
  if (page == pgDatabases) {
    // Added again in case the user changed or emptied that row while the page was open.
    if (withBrowser_ || (kind_ == skWeb && rbWebSample->isChecked())) AddDemoRow();
    int filled = 0;
    for (int r = 0; r < grDatabases->rowCount(); ++r) {
      const auto row = RowOf(grDatabases, r);
      // Only rows with both halves count, the same test UsedConnectors applies later. With none
      // filled, the user has to confirm.
      filled += !row.first.empty() && !row.second.empty();
    }
    if (filled == 0 && !MsgConfirmation(Msg::NoDatabaseSelectedQuestion)) return false;
  }
  if (page == pgApi) return ApiComplete();
  return true;
}

// Steps of +1 or -1 until a page accepts. For a web site, going forward from the reports page
// passes over the protection page and lands on the models. If no page accepts, the current one
// stays.
void TDlgBuildSiteForm::Move(int step) {
  for (int page = Page() + step; page >= 0 && page <= pgEnd; page += step)
    if (Enter(page)) {
      nbWizard->setCurrentIndex(page);
      break;
    }
  RefreshButtons();
}

void TDlgBuildSiteForm::Next() {
  if (Leave(Page())) Move(+1);
}

// Goes back without Leave, so an incomplete page can be left to correct an earlier choice.
void TDlgBuildSiteForm::Prev() { Move(-1); }

// Checks only the page that OK is shown on. A user site's databases page was already checked when
// Next left it, so just the interface page remains.
void TDlgBuildSiteForm::Ok() {
  if (kind_ == skWeb && !Leave(pgDatabases)) return;
  if (Page() == pgApi && !Leave(pgApi)) return;
  Enter(pgEnd);
  nbWizard->setCurrentIndex(pgEnd);
  RefreshButtons();
}

// Reads everything from the widgets at the moment of the call and changes nothing, so it can be
// called at any time.
TSiteChoices TDlgBuildSiteForm::Choices() const {
  TSiteChoices c;
  c.Kind = kind_;
  c.WithBrowser = withBrowser_;
  c.WebSample = kind_ == skWeb && rbWebSample->isChecked();
  for (int i = 0; i < lbReports->count(); ++i)
    c.Reports.push_back(lbReports->item(i)->text().toStdString());
  // Repeats the conditions of the protection page, because its button may still be checked from
  // before the report list was emptied.
  c.Protect = kind_ == skUser && rbProtectYes->isChecked() && !c.Reports.empty();
  c.Password = eProtectPassword1->text().toStdString();
  for (int i = 0; i < lbModels->count(); ++i)
    if (lbModels->item(i)->checkState() == Qt::Checked)
      c.ModelFiles.push_back(lbModels->item(i)->data(Qt::UserRole).toString().toStdString());
  c.BriskPrinter = rbBriskPrinterYes->isChecked();
  for (const QListWidgetItem* item : lbBriskPrinters->selectedItems())
    c.Drivers.push_back(item->text().toStdString());
  // Blank and half-filled rows are passed on as they are; the build skips them.
  for (int r = 0; r < grDatabases->rowCount(); ++r) c.Databases.push_back(RowOf(grDatabases, r));
  // With no button checked Api keeps its default of none, as happens for a web site, which doesn't
  // show that page.
  for (int i = 0; i < 3; ++i)
    if (rgApiKind[std::size_t(i)]->isChecked()) c.Api = static_cast<TApiKind>(i);
  c.PackagesInExecutable = rbPackagesInProgram->isChecked();
  c.FlatCDeclare = rbFlatCDeclare->isChecked();
  return c;
}

// Works on a copy of the source, so the callbacks set here, which point into this dialog, don't
// stay in the services. Ask and Warn given by the caller are kept; Progress is replaced in any
// case.
void TDlgBuildSiteForm::Build() {
  TSiteSource source = services_.Source;
  source.Progress = [this](const std::string& line) {
    meProgress->appendPlainText(Q(line));
    // The build runs on the interface's own thread, so without this the progress text would not
    // appear until the end.
    QApplication::processEvents();
  };
  if (!source.Ask)
    source.Ask = [](const std::string& text) {
      return CustomMsg(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
    };
  if (!source.Warn)
    source.Warn = [](const std::string& text) { CustomMsg(text, MB_OK | MB_ICONWARNING); };
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // BuildSite turns standard exceptions into false, so the wait cursor is taken off again after a
  // failed build too.
  const bool built = BuildSite(Choices(), source);
  QApplication::restoreOverrideCursor();
  if (built) {
    laEnd1->show();
    laEnd2->setText(Q(WithoutEndSlash(SiteFolders(source.Suite, kind_).Root)));
    btClose->show();
    btClose->setEnabled(true);
    return;
  }
  for (QPushButton* b : {btCancel, btPrev, btNext}) b->show();
  btClose->hide();
  // After a refusal or a failure the wizard returns to the nearest earlier page that applies: the
  // interface page for a user site, the databases page for a web site. Move also refreshes the
  // buttons, which brings OK back.
  Move(-1);
}

// Most of the callbacks keep a reference to the environment, so it must outlive the dialog and any
// copy of these services. Models and plain settings are read once here, while connectors,
// databases and reports are asked for when needed.
TDlgBuildSiteForm::TServices BuildSiteServices(
    TEnvironment& env, QWidget* parent,
    std::function<std::vector<std::string>(const std::string&)> reportConnections) {
  TDlgBuildSiteForm::TServices s;
  s.Connectors = [&env] {
    std::vector<std::string> names;
    for (int i = 0; i < env.Connectors.Count(); ++i) names.push_back(env.Connectors.Item(i).Name);
    return names;
  };
  s.DatabaseNames = [](const std::string& connector) {
    TRealDataset dataset;
    dataset.MainCursor().SetConnectorName(connector);
    TLines names;
    dataset.GetDatabaseNames(names);
    return std::vector<std::string>(names.begin(), names.end());
  };
  TStringList models;
  env.GetModelNames(models, "", true, false);
  for (const std::string& m : models) s.Models.emplace_back(m, env.ModelFileName(m));
  s.ReportConnections = [&env, reportConnections](const std::string& entry) {
    // The function passed in may be empty, which then means no connections. The entry is expanded
    // to a full path first, since the list holds portable names.
    return reportConnections ? reportConnections(env.ExpandPortableFileName(entry, "", ""))
                             : std::vector<std::string>{};
  };
  // Cancelling the file dialog gives an empty list, so nothing is added.
  s.ChooseReports = [&env, parent] {
    std::vector<std::string> chosen;
    const QStringList files = QFileDialog::getOpenFileNames(
        parent, Q(LangStr(Msg::ChooseSiteReportsTitle)), Q(env.LocalFavoritePath()), "*.qnd *.rsl");
    for (const QString& f : files)
      chosen.push_back(env.ExtractPortableFileName(f.toStdString(), ""));
    return chosen;
  };
  TSiteSource& src = s.Source;
  src.Suite = env.GetPath();
  src.Bin = env.BinPath();
  src.UserLanguage = env.GetUserLanguage();
  // The two lists may differ in length; a language without a description is shown by its code.
  for (std::size_t i = 0; i < env.LangManager.Codes.size(); ++i)
    src.Languages.emplace_back(env.LangManager.Codes[i], i < env.LangManager.Descriptions.size()
                                                             ? env.LangManager.Descriptions[i]
                                                             : env.LangManager.Codes[i]);
  src.DefaultReportLanguage = env.DefaultReportLanguage();
  src.DefaultBriskPrinter = env.DefaultBriskPrinter;
  src.WeekStartsOnMonday = env.WeekStartsOnMonday;
  src.PeriodSeparator = env.UserFormat.PeriodSeparator;
  for (int i = 0; i < env.GlobalParamCount(); ++i) {
    const TGlobalParam* p = env.GetGlobalParams(i);
    src.GlobalParams.push_back(
        {p->Name(), p->Description, DataTypeName(p->DataType), p->Owner, p->GetAsString()});
  }
  // A bare pointer that doesn't own the store, so the process's configuration must stay alive
  // until the build is over.
  src.Machine = Process().MainConfig.get();
  src.ExpandPortable = [&env](const std::string& name) {
    return env.ExpandPortableFileName(name, "", "");
  };
  src.ConnectorInfo = [&env](const std::string& connector, std::string& description, int& level) {
    TDataConnector* c = env.Connectors.Find(connector);
    // False tells UsedConnectors that the connector isn't installed, which stops the build before
    // anything is erased.
    if (!c) return false;
    description = c->Description;
    level = c->MaxLevel;
    return true;
  };
  src.LoginRequired = [&env](const std::string& connector, const std::string& database) {
    TDataConnector* c = env.Connectors.Find(connector);
    // An unknown connector needs no login here, since UsedConnectors has already refused it
    // through ConnectorInfo.
    return c && c->IsLoginRequired(database);
  };
  return s;
}

}  // namespace qy
