/*
 * Builds and runs a modal dialog that catalogues databases and edits their location, login, table
 * naming and capabilities. The widgets hold what the user sees, link_ reads and writes the stored
 * values, and catalogue_ keeps the current name, the mode and whether changes are pending. Load()
 * fills the form from link_ and Save() writes it back; Choose(), StartCreate() and done() call
 * Save() before they move on. Validate() registers a new or renamed database and then loads it
 * like any other. Errors from link_ come as ECorvalenError and are shown in the handlers, so the
 * dialog stays usable.
 */
#include "connectors/ui/ado_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "connectors/ui/capability_page.h"
#include "connectors/ui/odbc_sources.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/strings/characters.h"
#include "platform/spawn.h"

namespace qy::AdoConfiguration {

namespace {

constexpr int kTitleText = 8740;
constexpr int kFirstInfoText = 8741;
constexpr int kLastInfoText = 8745;
// In the order in which Build() adds the tabs: databases, capabilities, information. The
// constructor pairs them by index.
constexpr int kPageTexts[] = {8660, 8640, 8656};

// The widgets hold QString and the rest of the code UTF-8 std::string; AdoQ and AdoS convert
// between the two.
QString AdoQ(const std::string& text) { return QString::fromStdString(text); }
std::string AdoS(const QString& text) { return text.toStdString(); }

// Removes each backslash at the end, not just one, so "data\\" and "data\" both give "data". Text
// made of backslashes alone becomes empty.
std::string WithoutTrailingBackslash(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// Looks at the text from the last dot, in any case: "sales.udl" is a data link, "sales.udl.bak"
// and a name without a dot are not.
bool IsDataLink(const std::string& location) {
  const auto dot = location.rfind('.');
  return dot != std::string::npos && AsciiUpperCase(location.substr(dot)) == ".UDL";
}

}  // namespace

// Each line is "provider=description": the name part fills cbProvider and the value part is shown
// beside it. The list is built on the first call and lives until the process ends, so the
// reference stays valid.
const TLines& AdoProviders() {
  static const TLines providers = {"MSDASQL=ODBC",
                                   "SQLOLEDB=Microsoft SQL Server 7",
                                   "MSDAORA=Oracle",
                                   "Microsoft.Jet.OLEDB.4.0=Microsoft Jet",
                                   "MSIDXS=Microsoft Index Server",
                                   "ADSDSOObject=Microsoft Active Directory Service"};
  return providers;
}

// Build() comes first because the later steps work on the widgets it creates. It adds the tabs
// without titles; these and the window title come from link_ and are set after TranslateForm().
TConfigurationForm::TConfigurationForm(const TReaderLink& link, QWidget* parent)
    : QDialog(parent), link_(link) {
  setObjectName("ConfigurationForm");
  Build();
  TranslateForm(this);
  for (int i = 0; i < pcConfiguration_->count(); ++i)
    pcConfiguration_->setTabText(i, AdoQ(link_.Text(kPageTexts[i])));
  setWindowTitle(AdoQ(link_.Text(kTitleText) + " (" + link_.Value("Description") + ")"));
  std::string info;
  for (int n = kFirstInfoText; n <= kLastInfoText; ++n) info += link_.Text(n) + "\n\n";
  meInfo_->setPlainText(AdoQ(info));
}

// The radio buttons and the first three stacked pages are made in the same order, because the
// value of Kind() indexes both rgKind and nbDefinition_. Changing one order means changing the
// other and TDefinitionKind.
QWidget* TConfigurationForm::BuildDefinition(QWidget* parent) {
  auto* box = Named<QGroupBox>(parent, "rgDefinition", 8748);
  auto* layout = new QVBoxLayout(box);
  auto* kinds = new QHBoxLayout;
  for (const char* caption : {"Data Link", "Source Odbc", "Spécifique"}) {
    auto* b = new QRadioButton(QString::fromUtf8(caption), box);
    // The size is read before the button is added, so the names run rgKind0, rgKind1, rgKind2.
    b->setObjectName(QString("rgKind%1").arg(rgKind.size()));
    kinds->addWidget(b);
    rgKind.push_back(b);
    connect(b, &QRadioButton::clicked, this, [this] { KindChosen(); });
  }
  layout->addLayout(kinds);
  nbDefinition_ = Named<QStackedWidget>(box, "nbDefinition");

  auto* dataLink = new QWidget(nbDefinition_);
  auto* dl = new QHBoxLayout(dataLink);
  dl->addWidget(Named<QLabel>(dataLink, "Label30", 8749));
  eUdlFile = Named<QLineEdit>(dataLink, "eUdlFile");
  auto* btBrowse = Named<QPushButton>(dataLink, "btBrowse", 507);
  btShowUdl = Named<QPushButton>(dataLink, "btShowUdl", 8754);
  dl->addWidget(eUdlFile, 1);
  dl->addWidget(btBrowse);
  dl->addWidget(btShowUdl);
  nbDefinition_->addWidget(dataLink);

  auto* odbc = new QWidget(nbDefinition_);
  auto* od = new QHBoxLayout(odbc);
  od->addWidget(Named<QLabel>(odbc, "Label31", 8750));
  cbOdbcSource = Named<QComboBox>(odbc, "cbOdbcSource");
  cbOdbcSource->setMaxVisibleItems(16);
  od->addWidget(cbOdbcSource, 1);
  nbDefinition_->addWidget(odbc);

  auto* specific = new QWidget(nbDefinition_);
  auto* sp = new QFormLayout(specific);
  auto* provider = new QHBoxLayout;
  cbProvider = Named<QComboBox>(specific, "cbProvider");
  cbProvider->setEditable(true);
  for (const auto& line : AdoProviders()) cbProvider->addItem(AdoQ(NameOfLine(line)));
  // Adding the first item to an empty combo box selects it; this removes that choice so that no
  // provider is preselected.
  cbProvider->setCurrentIndex(-1);
  laProviderDescription_ = Named<QLabel>(specific, "laProviderDescription");
  provider->addWidget(cbProvider, 1);
  provider->addWidget(laProviderDescription_, 1);
  sp->addRow(Named<QLabel>(specific, "Label32", 8751), provider);
  eDataSource = Named<QLineEdit>(specific, "eDataSource");
  sp->addRow(Named<QLabel>(specific, "Label33", 8752), eDataSource);
  meConnectOptions = Named<QPlainTextEdit>(specific, "meConnectOptions");
  meConnectOptions->setMaximumHeight(60);
  sp->addRow(Named<QLabel>(specific, "Label34", 8753), meConnectOptions);
  nbDefinition_->addWidget(specific);
  nbDefinition_->addWidget(new QWidget(nbDefinition_));  // "Blank": no kind chosen
  layout->addWidget(nbDefinition_);

  // textEdited and activated report the user's actions only. Values set by Load() or ShowEmpty()
  // do not come back through these connections.
  connect(eUdlFile, &QLineEdit::textEdited, this, [this] { LocationEdited(); });
  connect(eDataSource, &QLineEdit::textEdited, this, [this] { LocationEdited(); });
  connect(cbOdbcSource, &QComboBox::activated, this, [this] { LocationEdited(); });
  // Unlike the connections above, this one also fires when code sets the text, so the description
  // follows the provider that ShowLocation() puts in.
  connect(cbProvider, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    laProviderDescription_->setText(AdoQ(ValueOf(AdoProviders(), AdoS(text))));
    LocationEdited();
  });
  connect(btShowUdl, &QPushButton::clicked, this, [this] {
    // The system's editor of data-link files.
    OpenDocument(AdoS(eUdlFile->text()));
  });
  connect(btBrowse, &QPushButton::clicked, this, [this] {
    const std::string chosen = link_.BrowseLocation();
    // An empty answer means no file was chosen; the present location is kept.
    if (chosen.empty()) return;
    // setText() does not emit textEdited, so LocationEdited() has to be called by hand to propose
    // a name and update the buttons.
    eUdlFile->setText(AdoQ(chosen));
    LocationEdited();
    btValidate->setFocus();
  });
  return box;
}

void TConfigurationForm::Build() {
  auto* main = new QVBoxLayout(this);
  pcConfiguration_ = Named<QTabWidget>(this, "pcConfiguration");
  main->addWidget(pcConfiguration_);
  auto* page = Named<QWidget>(pcConfiguration_, "pageDatabases");
  auto* db = new QVBoxLayout(page);

  // Two rows share this place: page 0 chooses a catalogued database, page 1 takes the name of a
  // new or renamed one. StartCreate() shows page 1; Load() and ShowEmpty() return to page 0.
  nbDbName_ = Named<QStackedWidget>(page, "nbDbName");
  auto* select = new QWidget(nbDbName_);
  auto* sl = new QHBoxLayout(select);
  sl->addWidget(Named<QLabel>(select, "Label1", 8662));
  cbDbName = Named<QComboBox>(select, "cbDbName");
  cbDbName->setMaxVisibleItems(20);
  btCreateDatabase = Named<QPushButton>(select, "btCreateDatabase", 8664);
  btDeleteDatabase = Named<QPushButton>(select, "btDeleteDatabase", 8665);
  btRenameDatabase = Named<QPushButton>(select, "btRenameDatabase", 8659);
  sl->addWidget(cbDbName, 1);
  for (auto* b : {btCreateDatabase, btDeleteDatabase, btRenameDatabase}) sl->addWidget(b);
  nbDbName_->addWidget(select);
  auto* create = new QWidget(nbDbName_);
  auto* cl = new QHBoxLayout(create);
  cl->addWidget(Named<QLabel>(create, "Label3", 8686));
  eDbName = Named<QLineEdit>(create, "eDbName");
  btValidate = Named<QPushButton>(create, "btValidate", 511);
  cl->addWidget(eDbName, 1);
  cl->addWidget(btValidate);
  nbDbName_->addWidget(create);
  db->addWidget(nbDbName_);
  db->addWidget(BuildDefinition(page));

  gbLogin_ = Named<QGroupBox>(page, "gbLogin", 8630);
  auto* login = new QVBoxLayout(gbLogin_);
  auto* modes = new QHBoxLayout;
  rbManualLogin = Named<QRadioButton>(gbLogin_, "rbManualLogin", 8631);
  rbAutomaticLogin = Named<QRadioButton>(gbLogin_, "rbAutomaticLogin", 8632);
  rbNoLogin = Named<QRadioButton>(gbLogin_, "rbNoLogin", 8633);
  for (auto* b : {rbManualLogin, rbAutomaticLogin, rbNoLogin}) {
    modes->addWidget(b);
    // clicked is not emitted by setChecked(), so Load() can set the mode without marking a change.
    // It therefore has to show or hide pnLogin_ itself.
    connect(b, &QRadioButton::clicked, this, [this] {
      pnLogin_->setVisible(rbAutomaticLogin->isChecked());
      Changed();
    });
  }
  login->addLayout(modes);
  pnLogin_ = Named<QWidget>(gbLogin_, "pnLogin");
  auto* credentials = new QFormLayout(pnLogin_);
  eLoginUserID = Named<QLineEdit>(pnLogin_, "eLoginUserID");
  eLoginPassword = Named<QLineEdit>(pnLogin_, "eLoginPassword");
  eLoginPassword->setEchoMode(QLineEdit::Password);
  credentials->addRow(Named<QLabel>(pnLogin_, "Label8", 8634), eLoginUserID);
  credentials->addRow(Named<QLabel>(pnLogin_, "Label9", 8635), eLoginPassword);
  login->addWidget(pnLogin_);
  db->addWidget(gbLogin_);

  gbTableDenomination_ = Named<QGroupBox>(page, "gbTableDenomination", 8647);
  auto* naming = new QHBoxLayout(gbTableDenomination_);
  rbKeepFullTableNames = Named<QRadioButton>(gbTableDenomination_, "rbKeepFullTableNames", 8648);
  rbDropDefaultExtensions =
      Named<QRadioButton>(gbTableDenomination_, "rbDropDefaultExtensions", 8649);
  rbDropTableOwner = Named<QRadioButton>(gbTableDenomination_, "rbDropTableOwner", 8650);
  for (auto* b : {rbKeepFullTableNames, rbDropDefaultExtensions, rbDropTableOwner}) {
    naming->addWidget(b);
    connect(b, &QRadioButton::clicked, this, [this] { Changed(); });
  }
  db->addWidget(gbTableDenomination_);

  gbOptions_ = Named<QGroupBox>(page, "gbOptions", 8666);
  auto* options = new QFormLayout(gbOptions_);
  eFileExtension = Named<QLineEdit>(gbOptions_, "eFileExtension");
  options->addRow(Named<QLabel>(gbOptions_, "Label20", 8652), eFileExtension);
  eTableListFilter = Named<QLineEdit>(gbOptions_, "eTableListFilter");
  options->addRow(Named<QLabel>(gbOptions_, "Label21", 8645), eTableListFilter);
  chSetBinaryFieldsAsImage = Named<QCheckBox>(gbOptions_, "chSetBinaryFieldsAsImage", 8636);
  options->addRow(chSetBinaryFieldsAsImage);
  db->addWidget(gbOptions_);
  db->addStretch();
  pcConfiguration_->addTab(page, QString());

  pageDriver_ = new TCapabilityPage(link_, false, 8738, pcConfiguration_);
  // This tab must stay at index 1: ShowEmpty() and Load() hide and show it by that number, and the
  // currentChanged handler uses it to decide when to save.
  pcConfiguration_->addTab(pageDriver_, QString());
  auto* pageInfo = Named<QWidget>(pcConfiguration_, "pageInfo");
  auto* info = new QVBoxLayout(pageInfo);
  meInfo_ = Named<QPlainTextEdit>(pageInfo, "meInfo");
  meInfo_->setReadOnly(true);
  info->addWidget(meInfo_);
  pcConfiguration_->addTab(pageInfo, QString());

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btOk = Named<QPushButton>(this, "btOk", 501);
  btCancel = Named<QPushButton>(this, "btCancel", 502);
  btClose = Named<QPushButton>(this, "btClose", 504);
  btOk->setDefault(true);
  for (auto* b : {btOk, btCancel, btClose}) buttons->addWidget(b);
  main->addLayout(buttons);

  // OK and Close both accept, so both pass through the saving in done(). Cancel rejects and saves
  // nothing.
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // activated comes only from a choice by the user, so filling the list or selecting an entry from
  // code does not load a database.
  connect(cbDbName, &QComboBox::activated, this, [this] { Choose(); });
  connect(btCreateDatabase, &QPushButton::clicked, this, [this] { StartCreate(false); });
  connect(btRenameDatabase, &QPushButton::clicked, this, [this] { StartCreate(true); });
  connect(btDeleteDatabase, &QPushButton::clicked, this, [this] { Remove(); });
  connect(btValidate, &QPushButton::clicked, this, [this] {
    // Validate() passes its errors on after undoing its own steps. They must be caught here, since
    // Qt does not support exceptions that leave a slot.
    try {
      Validate();
    } catch (const ECorvalenError& e) {
      link_.ShowError(e.Message());
    }
  });
  // textChanged also fires for setText(), so a name proposed by LocationEdited() or put in for a
  // rename updates the button too. Both a name and a location are needed.
  connect(eDbName, &QLineEdit::textChanged, this,
          [this] { btValidate->setEnabled(!eDbName->text().isEmpty() && !Location().empty()); });
  connect(eLoginUserID, &QLineEdit::textEdited, this, [this] {
    // When CheckLoginUser() throws, Changed() is skipped and the message is shown; the typed text
    // stays in the field.
    try {
      CheckLoginUser(AdoS(eLoginUserID->text()));
      Changed();
    } catch (const ECorvalenError& e) {
      link_.ShowError(e.Message());
    }
  });
  connect(eLoginPassword, &QLineEdit::textEdited, this, [this] { Changed(); });
  connect(eFileExtension, &QLineEdit::textEdited, this, [this] { Changed(); });
  connect(pcConfiguration_, &QTabWidget::currentChanged, this, [this](int index) {
    // Leaving the SQL page saves it; pages stay while a name is typed.
    if (catalogue_.Mode() == TFormMode::Create && index != 0) {
      // This emits currentChanged again, now with index 0, which passes the test above, so the
      // handler does not send itself back a second time.
      pcConfiguration_->setCurrentIndex(0);
      return;
    }
    // The signal tells only the new page, not the one left, so arriving on any page but 1 saves,
    // even when moving between pages 0 and 2.
    if (index != 1) {
      try {
        SaveCapabilities();
      } catch (const ECorvalenError& e) {
        link_.ShowError(e.Message());
      }
    }
  });
}

// Opens the catalogue, shows the form and blocks in exec() until the user closes it. When the
// catalogue is locked, the form stays on `given`: the list is disabled and the buttons that
// create, delete or rename are hidden. If that database does not load, the error is shown and the
// dialog still opens, empty.
TLines TConfigurationForm::Execute(const std::string& given) {
  catalogue_.Open(link_.DatabaseNames(), given);
  for (const auto& name : catalogue_.Names()) cbDbName->addItem(AdoQ(name));
  btClose->hide();
  pcConfiguration_->setCurrentIndex(0);
  if (catalogue_.Locked()) {
    cbDbName->setEnabled(false);
    for (auto* b : {btCreateDatabase, btDeleteDatabase, btRenameDatabase}) b->hide();
    try {
      Load(given);
    } catch (const ECorvalenError& e) {
      link_.ShowError(e.Message());
      ShowEmpty();
    }
  } else {
    ShowEmpty();
  }
  exec();
  return catalogue_.Saved();
}

// Puts the form in the state with no database: fields cleared, definition read-only, groups and
// capabilities tab hidden, OK disabled. Load() turns the same parts on again, so a control added
// to one usually needs its counterpart in the other.
void TConfigurationForm::ShowEmpty() {
  catalogue_.Cleared();
  nbDbName_->setCurrentIndex(0);
  cbDbName->setCurrentIndex(-1);
  eUdlFile->clear();
  eDataSource->clear();
  meConnectOptions->clear();
  // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is
  // lifted around the change to leave no kind chosen.
  for (auto* b : rgKind)
    b->setAutoExclusive(false), b->setChecked(false), b->setAutoExclusive(true);
  // Index 3 is the blank page added last in BuildDefinition().
  nbDefinition_->setCurrentIndex(3);
  SetDefinitionEditable(false);
  btDeleteDatabase->setEnabled(false);
  btRenameDatabase->setEnabled(false);
  SetGroupsVisible(false);
  btOk->setEnabled(false);
  pcConfiguration_->setTabVisible(1, false);
}

// Text fields become read-only rather than disabled, so their content can still be selected and
// copied. btShowUdl is left alone, because viewing the file does not alter the definition.
void TConfigurationForm::SetDefinitionEditable(bool editable) {
  for (auto* b : rgKind) b->setEnabled(editable);
  eUdlFile->setReadOnly(!editable);
  eDataSource->setReadOnly(!editable);
  meConnectOptions->setReadOnly(!editable);
  cbOdbcSource->setEnabled(editable);
  cbProvider->setEnabled(editable);
  // btBrowse has no member and is found by its object name. Renaming it in BuildDefinition()
  // without changing this line would make the lookup return null.
  findChild<QPushButton*>("btBrowse")->setVisible(editable);
}

void TConfigurationForm::SetGroupsVisible(bool visible) {
  gbLogin_->setVisible(visible);
  gbTableDenomination_->setVisible(visible);
  gbOptions_->setVisible(visible);
}

// Called once something has been written through link_, which Cancel would not take back. It works
// one way: no method here shows btOk or btCancel again.
void TConfigurationForm::SetCloseOnly() {
  btOk->hide();
  btCancel->hide();
  btClose->show();
}

// With no button checked, as after ShowEmpty(), this gives dkDataLink. Location() then reads
// eUdlFile, which ShowEmpty() has cleared, and is empty.
TDefinitionKind TConfigurationForm::Kind() const {
  if (rgKind[dkOdbcSource]->isChecked()) return dkOdbcSource;
  if (rgKind[dkSpecific]->isChecked()) return dkSpecific;
  return dkDataLink;
}

// Reads the field of the chosen kind alone; text left in the fields of the other kinds is ignored.
std::string TConfigurationForm::Location() const {
  switch (Kind()) {
    case dkOdbcSource: return AdoS(cbOdbcSource->currentText());
    case dkSpecific: return AdoS(eDataSource->text());
    case dkDataLink: break;
  }
  return AdoS(eUdlFile->text());
}

void TConfigurationForm::KindChosen() {
  // The system's sources are listed once, the first time this kind is shown. The flag is set
  // before the call, so an empty list is not asked for again.
  if (rgKind[dkOdbcSource]->isChecked() && !odbcListed_) {
    odbcListed_ = true;
    for (const auto& name : OdbcDataSources()) cbOdbcSource->addItem(AdoQ(name));
    cbOdbcSource->setCurrentIndex(0);
  }
  nbDefinition_->setCurrentIndex(Kind());
  // The location now comes from another field, so the proposed name and the buttons are worked out
  // again.
  LocationEdited();
}

// In create mode each change of the location replaces the name in eDbName, even one typed by hand.
// For a specific provider this waits until a provider is given.
void TConfigurationForm::LocationEdited() {
  const std::string location = Location();
  if (catalogue_.Mode() == TFormMode::Create && !location.empty() &&
      (Kind() != dkSpecific || !AdoS(cbProvider->currentText()).empty()))
    eDbName->setText(AdoQ(ProposedDatabaseName(location)));
  std::error_code ec;
  // The overload with an error code returns false for a path that cannot be examined, where the
  // other one would throw.
  btShowUdl->setEnabled(std::filesystem::is_regular_file(AdoS(eUdlFile->text()), ec));
  btValidate->setEnabled(!eDbName->text().isEmpty() && !location.empty());
}

void TConfigurationForm::ShowLocation(const std::string& location, const TLines& prefs) {
  const std::string provider = ValueOf(prefs, "Provider");
  // The extension decides first, then the provider: "sales.udl" is a data link even with a
  // provider stored, "sales" without a provider is an ODBC source, and "sales" with "SQLOLEDB" is
  // specific.
  TDefinitionKind kind = dkSpecific;
  if (IsDataLink(location)) kind = dkDataLink;
  else if (provider.empty()) kind = dkOdbcSource;
  rgKind[kind]->setChecked(true);
  // setChecked() does not emit clicked, so the page change and the listing of ODBC sources have to
  // be started here.
  KindChosen();
  eUdlFile->setText(kind == dkDataLink ? AdoQ(location) : QString());
  if (kind == dkOdbcSource) {
    // A stored source that this computer does not list is added, so that the form can still show
    // it.
    if (cbOdbcSource->findText(AdoQ(location)) < 0) cbOdbcSource->addItem(AdoQ(location));
    cbOdbcSource->setCurrentIndex(cbOdbcSource->findText(AdoQ(location)));
  }
  cbProvider->setCurrentText(AdoQ(provider));
  eDataSource->setText(kind == dkSpecific ? AdoQ(location) : QString());
  meConnectOptions->setPlainText(AdoQ(ValueOf(prefs, "ConnectOptions")));
  // The definition of a catalogued database is for display; StartCreate() makes the fields
  // editable for a new one.
  SetDefinitionEditable(false);
}

void TConfigurationForm::Load(const std::string& name) {
  // Must come first: the values read from link_ below belong to the database selected here. When
  // it throws, the form has not been touched yet.
  link_.SelectDatabase(name, false);
  {
    const QSignalBlocker block(cbDbName);
    cbDbName->setCurrentIndex(cbDbName->findText(AdoQ(name)));
  }
  nbDbName_->setCurrentIndex(0);
  const TLines prefs = link_.Lines("Preferences");
  ShowLocation(link_.Value("Location"), prefs);
  btDeleteDatabase->setEnabled(true);
  btRenameDatabase->setEnabled(true);
  SetGroupsVisible(true);
  // The comparison ignores case, so "image" and "Image" both check the box; DialogPreferences()
  // writes "Image" or "Unknown".
  chSetBinaryFieldsAsImage->setChecked(AsciiUpperCase(ValueOf(prefs, "BinaryFieldType")) ==
                                       "IMAGE");
  eFileExtension->setText(AdoQ(link_.Value("DefaultExtension")));
  eTableListFilter->setText(AdoQ(ValueOf(prefs, "TableListFilter")));
  const auto [user, password] = link_.Login(name);
  // The mode is worked out from the stored user. That text is put in the field for an automatic
  // login alone; in the other modes both fields are emptied.
  const TLoginMode mode = LoginModeOf(user);
  rbManualLogin->setChecked(mode == TLoginMode::Manual);
  rbAutomaticLogin->setChecked(mode == TLoginMode::Automatic);
  rbNoLogin->setChecked(mode == TLoginMode::None);
  eLoginUserID->setText(mode == TLoginMode::Automatic ? AdoQ(user) : QString());
  eLoginPassword->setText(mode == TLoginMode::Automatic ? AdoQ(password) : QString());
  pnLogin_->setVisible(mode == TLoginMode::Automatic);
  // The three buttons exclude each other. If both preferences are "1", DropDefaultExtensions wins,
  // and with neither set the full names are kept.
  if (ValueOf(prefs, "DropDefaultExtensions") == "1") rbDropDefaultExtensions->setChecked(true);
  else if (ValueOf(prefs, "DropTableOwner") == "1") rbDropTableOwner->setChecked(true);
  else rbKeepFullTableNames->setChecked(true);
  btOk->setEnabled(true);
  link_.LoadCapabilities();
  pcConfiguration_->setTabVisible(1, true);
  // The same condition as in SaveCapabilities(): the page can be edited just when its content
  // would be stored.
  pageDriver_->setEnabled(link_.Value("UseStoredCapabilities") == "1");
  pageDriver_->Fill(link_.Value("DriverName"), link_.Lines("Capabilities"));
  // Comes last, so an exception in an earlier step leaves the catalogue without a report that this
  // database is shown.
  catalogue_.Shown(name);
}

// Works on its own copy of `prefs` and replaces the entries the dialog knows, so other entries are
// carried along. For other kinds Provider is given an empty value, which ShowLocation() relies on
// to recognise an ODBC source.
TLines TConfigurationForm::DialogPreferences(TLines prefs) const {
  const bool specific = Kind() == dkSpecific;
  SetValue(prefs, "Provider", specific ? AdoS(cbProvider->currentText()) : "");
  SetValue(prefs, "ConnectOptions", specific ? AdoS(meConnectOptions->toPlainText()) : "");
  SetValue(prefs, "FileExtension", AdoS(eFileExtension->text()));
  SetValue(prefs, "DropDefaultExtensions", rbDropDefaultExtensions->isChecked() ? "1" : "0");
  SetValue(prefs, "DropTableOwner", rbDropTableOwner->isChecked() ? "1" : "0");
  SetValue(prefs, "TableListFilter", AdoS(eTableListFilter->text()));
  SetValue(prefs, "BinaryFieldType", chSetBinaryFieldsAsImage->isChecked() ? "Image" : "Unknown");
  return prefs;
}

// Returns quietly when nothing is pending or the user declines, and the callers then go on with
// their own action. Only an exception stops them.
void TConfigurationForm::Save() {
  if (!catalogue_.HasPendingChanges()) return;
  const std::string name = catalogue_.Current();
  if (!link_.Confirm(MakeMsg(Msg::SaveDatabaseChangesQuestion, name, " ?", false))) return;
  // Manual is the fallback when neither of the other two buttons is checked.
  const TLoginMode mode = rbAutomaticLogin->isChecked() ? TLoginMode::Automatic
                          : rbNoLogin->isChecked()      ? TLoginMode::None
                                                        : TLoginMode::Manual;
  // The mode has no entry of its own: LoginUserFor() puts it into the user text, from which Load()
  // gets it back through LoginModeOf().
  const std::string user = LoginUserFor(mode, AdoS(eLoginUserID->text()));
  link_.SetValue("DefaultExtension", AdoS(eFileExtension->text()));
  link_.SetValue("DropDefaultExtensions", rbDropDefaultExtensions->isChecked() ? "1" : "0");
  link_.SetValue("DropTableOwner", rbDropTableOwner->isChecked() ? "1" : "0");
  link_.SetValue("Preferences", JoinLines(DialogPreferences(link_.Lines("Preferences"))));
  link_.StoreLogin(name, user, AdoS(eLoginPassword->text()));
  link_.SavePreferences(name);
  // Reached after every write has succeeded. An exception above skips it, so the changes are not
  // noted as saved.
  catalogue_.NoteSaved();
  SetCloseOnly();
}

void TConfigurationForm::SaveCapabilities() {
  // Without a current database, or when stored capabilities are not in use, there is nothing to
  // write. The tab handler and done() can therefore call this without checking.
  if (catalogue_.Current().empty() || link_.Value("UseStoredCapabilities") != "1") return;
  TLines caps = link_.Lines("Capabilities");
  pageDriver_->Store(caps);
  link_.SetValue("Capabilities", JoinLines(caps));
  link_.SaveCapabilities();
}

// Starts a new entry or a rename. Pending changes of the present database are saved first, and an
// error there leaves the form as it was. For a rename the definition fields stay as Load() left
// them, read-only, so just the name can change.
void TConfigurationForm::StartCreate(bool rename) {
  try {
    Save();
  } catch (const ECorvalenError& e) {
    link_.ShowError(e.Message());
    return;
  }
  nbDbName_->setCurrentIndex(1);
  SetGroupsVisible(false);
  btOk->setEnabled(false);
  if (rename) {
    // Taken before StartRename() changes the state of the catalogue.
    const std::string name = catalogue_.Current();
    catalogue_.StartRename();
    eDbName->setText(AdoQ(name));
  } else {
    // The mode is set before KindChosen() runs below, because LocationEdited() asks for it when
    // deciding whether to propose a name.
    catalogue_.StartCreate();
    eDbName->clear();
    eUdlFile->clear();
    eDataSource->clear();
    meConnectOptions->clear();
    cbProvider->setCurrentIndex(-1);
    SetDefinitionEditable(true);
    rgKind[dkDataLink]->setChecked(true);
    KindChosen();
    eUdlFile->setFocus();
  }
  eDbName->setFocus();
}

void TConfigurationForm::Validate() {
  const std::string name = AdoS(eDbName->text());
  const std::string location = WithoutTrailingBackslash(Location());
  // The check comes before the first write, so a refused name or location leaves the stored
  // catalogue untouched.
  catalogue_.CheckNew({name, location, Kind() == dkSpecific, AdoS(cbProvider->currentText())});
  // Empty for a new database, otherwise the name being replaced. The steps below use it to tell
  // the two cases apart.
  const std::string previous = catalogue_.RenamedFrom();
  // The preferences the database had, carried to its new name.
  const TLines prefs = previous.empty() ? TLines{} : DialogPreferences(link_.Lines("Preferences"));
  // Read before the new name is registered, while link_ still works on the old entry; the login is
  // stored under the new name further down.
  const auto login =
      previous.empty() ? std::pair<std::string, std::string>{} : link_.Login(previous);
  link_.RegisterDatabase(name, location);
  // A new data link or ODBC source has no preferences to store yet, so this is skipped for it.
  if (Kind() == dkSpecific || !previous.empty()) {
    TLines stored = prefs;
    if (Kind() == dkSpecific) {
      SetValue(stored, "Provider", AdoS(cbProvider->currentText()));
      SetValue(stored, "ConnectOptions", AdoS(meConnectOptions->toPlainText()));
    }
    link_.SetValue("Preferences", JoinLines(stored));
    link_.SavePreferences(name);
  }
  // When SameTextLocale() takes both names as equal, they stand for one entry, and unregistering
  // the old name would remove the database just registered.
  if (!previous.empty() && !SameTextLocale(previous, name)) {
    link_.StoreLogin(name, login.first, login.second);
    link_.SavePreferences(name);
    link_.UnregisterDatabase(previous);
    cbDbName->removeItem(cbDbName->findText(AdoQ(previous)));
  }
  if (cbDbName->findText(AdoQ(name)) < 0) cbDbName->addItem(AdoQ(name));
  catalogue_.Validated(name);
  try {
    Load(name);
  } catch (...) {
    // A database just catalogued that does not open leaves the catalogue again.
    link_.UnregisterDatabase(name);
    cbDbName->removeItem(cbDbName->findText(AdoQ(name)));
    catalogue_.ValidationFailed(name);
    ShowEmpty();
    // Passed on to the handler of btValidate, which shows the message.
    throw;
  }
  catalogue_.MarkChanged();
  SetCloseOnly();
}

// The list and the catalogue change only after link_ has removed the entry, so a failure leaves
// the database displayed and selectable.
void TConfigurationForm::Remove() {
  const std::string name = catalogue_.Current();
  if (name.empty() || !link_.Confirm(MakeMsg(Msg::RemoveDatabaseQuestion, name, " ?", false)))
    return;
  try {
    link_.UnregisterDatabase(name);
  } catch (const ECorvalenError& e) {
    link_.ShowError(e.Message());
    return;
  }
  cbDbName->removeItem(cbDbName->findText(AdoQ(name)));
  catalogue_.Removed();
  ShowEmpty();
  SetCloseOnly();
}

void TConfigurationForm::Choose() {
  const std::string chosen = AdoS(cbDbName->currentText());
  // The combo box already shows the new choice when this runs, so the database left behind is
  // taken from the catalogue.
  const std::string previous = catalogue_.Current();
  // Puts the list back on the earlier database after a failed save. With no earlier one,
  // findText() gives -1 and the list shows no selection.
  const auto back = [&] {
    const QSignalBlocker block(cbDbName);
    cbDbName->setCurrentIndex(cbDbName->findText(AdoQ(previous)));
  };
  try {
    Save();
  } catch (const ECorvalenError& e) {
    link_.ShowError(e.Message());
    back();
    return;
  }
  // A failed Load() may already have moved link_ and filled some fields, so the earlier database
  // is loaded again in full instead of just resetting the list.
  try {
    Load(chosen);
  } catch (const ECorvalenError& e) {
    link_.ShowError(e.Message());
    if (previous.empty()) ShowEmpty();
    else Load(previous);
  }
}

// Accepting and rejecting both end here. Returning before QDialog::done() keeps the dialog open,
// so a failed save can be corrected or the dialog cancelled.
void TConfigurationForm::done(int result) {
  if (result == QDialog::Accepted) {
    try {
      Save();
      SaveCapabilities();
    } catch (const ECorvalenError& e) {
      link_.ShowError(e.Message());
      return;
    }
  }
  QDialog::done(result);
}

}  // namespace qy::AdoConfiguration
