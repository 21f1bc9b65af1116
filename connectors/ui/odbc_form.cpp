/*
 * Runs a modal dialog that shows one database's options, login and driver capabilities and writes
 * the edits back through link_. Execute fills the list of names and waits; choosing a name saves
 * the pending edits of the database shown before, then loads the chosen one. The link holds the
 * values of one selected database at a time, so Save has to run before Load selects another. The
 * catalogue knows the current name and whether edits are pending, and loading_ keeps Load's own
 * filling of the widgets from counting as an edit. Accepting the dialog saves as well, through
 * done.
 */
#include "connectors/ui/odbc_form.h"

#include <QApplication>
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
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "connectors/ui/capability_page.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/strings/characters.h"
#include "platform/text.h"

namespace qy::Configuration0 {

namespace {

constexpr int kTitleText = 8625;
constexpr int kFirstInfoText = 8626;
constexpr int kLastInfoText = 8628;

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

}  // namespace

// Build comes first because the later steps all work on the widgets it creates.
TConfigurationForm::TConfigurationForm(const TReaderLink& link, QWidget* parent)
    : QDialog(parent), link_(link) {
  setObjectName("ConfigurationForm");
  Build();
  TranslateForm(this);
  // The pages' captions are their tabs' texts.
  const int pageTexts[] = {8660, 8640, 8656};
  // The texts follow the order in which Build adds the tabs: databases, driver, information. A
  // further tab needs a further entry, or the loop would read past the array.
  for (int i = 0; i < pcConfiguration_->count(); ++i)
    pcConfiguration_->setTabText(i, Q(link_.Text(pageTexts[i])));
  setWindowTitle(Q(link_.Text(kTitleText) + " (" + link_.Value("Description") + ")"));
  FillInfo();
}

// Execute and Load address the driver page as tab 1, so the order of the addTab calls must hold.
// The form, directly or through other widgets, is the parent of what is created here, and Qt
// deletes it all with the form.
void TConfigurationForm::Build() {
  auto* main = new QVBoxLayout(this);
  pcConfiguration_ = Named<QTabWidget>(this, "pcConfiguration");
  main->addWidget(pcConfiguration_);

  auto* pageDatabases = Named<QWidget>(pcConfiguration_, "pageDatabases");
  auto* db = new QVBoxLayout(pageDatabases);
  db->addWidget(Named<QLabel>(pageDatabases, "Label1", 8662));
  cbDbName_ = Named<QComboBox>(pageDatabases, "cbDbName");
  cbDbName_->setMaxVisibleItems(20);
  db->addWidget(cbDbName_);
  auto* location = new QHBoxLayout;
  location->addWidget(Named<QLabel>(pageDatabases, "Label2", 8663));
  laDatabaseLocation_ = Named<QLabel>(pageDatabases, "laDatabaseLocation");
  location->addWidget(laDatabaseLocation_, 1);
  db->addLayout(location);

  gbOptions_ = Named<QGroupBox>(pageDatabases, "gbOptions", 8666);
  auto* options = new QFormLayout(gbOptions_);
  eFileExtension_ = Named<QLineEdit>(gbOptions_, "eFileExtension");
  options->addRow(Named<QLabel>(gbOptions_, "Label20", 8652), eFileExtension_);
  eTableListFilter_ = Named<QLineEdit>(gbOptions_, "eTableListFilter");
  options->addRow(Named<QLabel>(gbOptions_, "Label21", 8645), eTableListFilter_);
  chSetBinaryFieldsAsImage_ = Named<QCheckBox>(gbOptions_, "chSetBinaryFieldsAsImage", 8636);
  options->addRow(chSetBinaryFieldsAsImage_);
  db->addWidget(gbOptions_);

  gbTableDenomination_ = Named<QGroupBox>(pageDatabases, "gbTableDenomination", 8647);
  auto* naming = new QVBoxLayout(gbTableDenomination_);
  rbKeepFullTableNames_ = Named<QRadioButton>(gbTableDenomination_, "rbKeepFullTableNames", 8648);
  rbDropDefaultExtensions_ =
      Named<QRadioButton>(gbTableDenomination_, "rbDropDefaultExtensions", 8649);
  rbDropTableOwner_ = Named<QRadioButton>(gbTableDenomination_, "rbDropTableOwner", 8650);
  // Radio buttons with the same parent exclude each other, so this group and the login group each
  // keep their own choice. The clicked signal comes from the user and not from setChecked.
  for (auto* b : {rbKeepFullTableNames_, rbDropDefaultExtensions_, rbDropTableOwner_}) {
    naming->addWidget(b);
    connect(b, &QRadioButton::clicked, this, [this] { Changed(); });
  }
  db->addWidget(gbTableDenomination_);

  gbLogin_ = Named<QGroupBox>(pageDatabases, "gbLogin", 8630);
  auto* login = new QVBoxLayout(gbLogin_);
  auto* modes = new QHBoxLayout;
  rbManualLogin_ = Named<QRadioButton>(gbLogin_, "rbManualLogin", 8631);
  rbAutomaticLogin_ = Named<QRadioButton>(gbLogin_, "rbAutomaticLogin", 8632);
  rbNoLogin_ = Named<QRadioButton>(gbLogin_, "rbNoLogin", 8633);
  for (auto* b : {rbManualLogin_, rbAutomaticLogin_, rbNoLogin_}) {
    modes->addWidget(b);
    connect(b, &QRadioButton::clicked, this, [this] { LoginModeChanged(); });
  }
  login->addLayout(modes);
  pnLogin_ = Named<QWidget>(gbLogin_, "pnLogin");
  auto* credentials = new QFormLayout(pnLogin_);
  eLoginUserID_ = Named<QLineEdit>(pnLogin_, "eLoginUserID");
  eLoginPassword_ = Named<QLineEdit>(pnLogin_, "eLoginPassword");
  eLoginPassword_->setEchoMode(QLineEdit::Password);
  credentials->addRow(Named<QLabel>(pnLogin_, "Label8", 8634), eLoginUserID_);
  credentials->addRow(Named<QLabel>(pnLogin_, "Label9", 8635), eLoginPassword_);
  login->addWidget(pnLogin_);
  db->addWidget(gbLogin_);
  db->addStretch();
  pcConfiguration_->addTab(pageDatabases, QString());

  pageDriver_ = new TCapabilityPage(link_, true, 8737, pcConfiguration_);
  // The page reports edits through Changed and not straight to the catalogue, so that a report
  // during Load is ignored.
  pageDriver_->OnChange = [this] { Changed(); };
  pcConfiguration_->addTab(pageDriver_, QString());

  auto* pageInfo = Named<QWidget>(pcConfiguration_, "pageInfo");
  auto* info = new QVBoxLayout(pageInfo);
  meInfo_ = Named<QPlainTextEdit>(pageInfo, "meInfo");
  meInfo_->setReadOnly(true);
  info->addWidget(meInfo_);
  pcConfiguration_->addTab(pageInfo, QString());

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btOk_ = Named<QPushButton>(this, "btOk", 501);
  btCancel_ = Named<QPushButton>(this, "btCancel", 502);
  btClose_ = Named<QPushButton>(this, "btClose", 504);
  btOk_->setDefault(true);
  for (auto* b : {btOk_, btCancel_, btClose_}) buttons->addWidget(b);
  main->addLayout(buttons);
  // OK and Close both end in done with Accepted, which saves. Cancel ends there with Rejected and
  // skips the save.
  connect(btOk_, &QPushButton::clicked, this, &QDialog::accept);
  connect(btClose_, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel_, &QPushButton::clicked, this, &QDialog::reject);

  // The signals activated and textEdited follow user actions only, so setting an index or a text
  // from code does not come back here as an edit.
  connect(cbDbName_, &QComboBox::activated, this, [this] { DbNameChanged(); });
  connect(eLoginUserID_, &QLineEdit::textEdited, this, [this] { UserChanged(); });
  for (auto* e : {eFileExtension_, eTableListFilter_, eLoginPassword_})
    connect(e, &QLineEdit::textEdited, this, [this] { Changed(); });
  connect(chSetBinaryFieldsAsImage_, &QCheckBox::clicked, this, [this] { Changed(); });
}

void TConfigurationForm::FillInfo() {
  std::string text;
  // The range includes its last number: texts 8626, 8627 and 8628, each followed by an empty line.
  for (int n = kFirstInfoText; n <= kLastInfoText; ++n) text += link_.Text(n) + "\n\n";
  meInfo_->setPlainText(Q(text));
}

void TConfigurationForm::Changed() {
  if (!loading_) catalogue_.MarkChanged();
}

// Expects a newly built form: names are appended to the list without clearing it. OK stays
// disabled and the driver tab hidden until Load has selected a database.
TLines TConfigurationForm::Execute(const std::string& given) {
  btOk_->setEnabled(false);
  btClose_->hide();
  pcConfiguration_->setCurrentIndex(0);
  pcConfiguration_->setTabVisible(1, false);
  catalogue_.Open(link_.DatabaseNames(), given);
  for (const auto& name : catalogue_.Names()) cbDbName_->addItem(Q(name));
  cbDbName_->setEnabled(!catalogue_.Locked());
  if (catalogue_.Locked()) {
    // A failed load is reported and the form still opens, with its groups hidden.
    try {
      Load(given);
    } catch (const ECorvalenError& e) {
      link_.ShowError(e.Message());
      ShowGroups(false);
    }
  } else {
    // A combo box selects the first item added to it, so the selection has to be cleared to show
    // that no database is loaded yet.
    cbDbName_->setCurrentIndex(-1);
    ShowGroups(false);
  }
  exec();
  // The result code of exec is not consulted: a switch of database may already have saved one
  // before the dialog is dismissed.
  return catalogue_.Saved();
}

void TConfigurationForm::ShowGroups(bool visible) {
  for (QWidget* w : {static_cast<QWidget*>(gbOptions_), static_cast<QWidget*>(gbLogin_),
                     static_cast<QWidget*>(gbTableDenomination_)})
    w->setVisible(visible);
}

void TConfigurationForm::SelectCurrent() {
  const QSignalBlocker block(cbDbName_);
  // A name that is not in the list gives -1, which leaves nothing selected.
  cbDbName_->setCurrentIndex(cbDbName_->findText(Q(catalogue_.Current())));
}

// The list already shows the new name here, while the catalogue still has the old one as current.
// Choosing the name already shown also comes this way and loads it again.
void TConfigurationForm::DbNameChanged() {
  const std::string chosen = S(cbDbName_->currentText());
  try {
    // If saving fails, Load must not run, as it would overwrite the fields holding the unsaved
    // edits. If the user declines to save, Save returns normally and the edits give way to the
    // chosen database.
    Save();
  } catch (const ECorvalenError& e) {
    link_.ShowError(e.Message());
    SelectCurrent();
    return;
  }
  try {
    Load(chosen);
  } catch (const ECorvalenError& e) {
    link_.ShowError(e.Message());
    SelectCurrent();
  }
}

// Selecting the database comes before the widgets are filled, because the values read from the
// link afterwards belong to the selected database.
void TConfigurationForm::Load(const std::string& name) {
  loading_ = true;
  eLoginUserID_->clear();
  eLoginPassword_->clear();
  try {
    link_.SelectDatabase(name, false);
  } catch (...) {
    // Without this reset a failed selection would leave Changed ignoring the user's later edits.
    loading_ = false;
    throw;
  }
  laDatabaseLocation_->setText(Q(link_.Value("Location")));
  btOk_->setEnabled(true);
  ShowGroups(true);
  const bool fileBased = link_.Value("FileBased") == "1";
  const TLines prefs = link_.Lines("Preferences");
  eFileExtension_->setEnabled(fileBased);
  eFileExtension_->setText(Q(link_.Value("DefaultExtension")));
  eTableListFilter_->setText(Q(ValueOf(prefs, "TableListFilter")));
  // The comparison ignores case, so the "Image" that Save writes is recognised.
  chSetBinaryFieldsAsImage_->setChecked(AsciiUpperCase(ValueOf(prefs, "BinaryFieldType")) ==
                                        "IMAGE");

  rbDropDefaultExtensions_->setEnabled(fileBased);
  rbDropTableOwner_->setEnabled(!fileBased);
  // A preference that does not fit the kind of database is passed over: a file-based one with
  // DropTableOwner=1 still shows full table names.
  if (fileBased && ValueOf(prefs, "DropDefaultExtensions") == "1")
    rbDropDefaultExtensions_->setChecked(true);
  else if (!fileBased && ValueOf(prefs, "DropTableOwner") == "1")
    rbDropTableOwner_->setChecked(true);
  else rbKeepFullTableNames_->setChecked(true);

  const auto [user, password] = link_.Login(name);
  gbLogin_->setEnabled(!fileBased);
  // The login mode has no stored value of its own: it is worked out from the user name, and Save
  // turns it back into one with LoginUserFor. File-based databases show manual login in a disabled
  // group.
  const TLoginMode mode = fileBased ? TLoginMode::Manual : LoginModeOf(user);
  rbManualLogin_->setChecked(mode == TLoginMode::Manual);
  rbAutomaticLogin_->setChecked(mode == TLoginMode::Automatic);
  rbNoLogin_->setChecked(mode == TLoginMode::None);
  // In the other modes both fields stay empty, as cleared above.
  if (mode == TLoginMode::Automatic) {
    eLoginUserID_->setText(Q(user));
    eLoginPassword_->setText(Q(password));
  }
  pnLogin_->setVisible(mode == TLoginMode::Automatic);

  pcConfiguration_->setTabVisible(1, true);
  link_.LoadCapabilities();
  // Save tests the same value, so the capabilities of a disabled page are not written.
  pageDriver_->setEnabled(link_.Value("UseStoredCapabilities") == "1");
  pageDriver_->Fill(link_.Value("DriverName"), link_.Lines("Capabilities"));

  // The name becomes current only after the steps above, so if one of them throws, DbNameChanged
  // can put the list back on the former database.
  catalogue_.Shown(name);
  SelectCurrent();
  loading_ = false;
}

// Returns without error both when nothing is pending and when the user answers no, so the caller
// goes on to load or close in either case.
void TConfigurationForm::Save() {
  if (!catalogue_.HasPendingChanges()) return;
  // Taken from the catalogue, since the list may already show the database chosen next.
  const std::string name = catalogue_.Current();
  if (!link_.Confirm(MakeMsg(Msg::SaveDatabaseChangesQuestion, name, " ?", false))) return;
  const bool fileBased = link_.Value("FileBased") == "1";
  link_.SetValue("DefaultExtension", S(eFileExtension_->text()));
  link_.SetValue("DropDefaultExtensions", rbDropDefaultExtensions_->isChecked() ? "1" : "0");
  link_.SetValue("DropTableOwner", rbDropTableOwner_->isChecked() ? "1" : "0");
  const TLoginMode mode = rbAutomaticLogin_->isChecked() ? TLoginMode::Automatic
                          : rbNoLogin_->isChecked()      ? TLoginMode::None
                                                         : TLoginMode::Manual;
  const std::string user = LoginUserFor(mode, S(eLoginUserID_->text()));

  // Starts from the lines the link holds, so preferences this form does not show are kept.
  TLines prefs = link_.Lines("Preferences");
  SetValue(prefs, "FileExtension", S(eFileExtension_->text()));
  SetValue(prefs, "TableListFilter", S(eTableListFilter_->text()));
  SetValue(prefs, "BinaryFieldType", chSetBinaryFieldsAsImage_->isChecked() ? "Image" : "");
  SetValue(prefs, "EncryptPasswords", "");
  // Only the option that fits the kind of database gets 1 or 0, the other an empty value. A
  // file-based database with full names kept stores 0 here and nothing for DropTableOwner.
  SetValue(prefs, "DropDefaultExtensions",
           fileBased ? (rbDropDefaultExtensions_->isChecked() ? "1" : "0") : "");
  SetValue(prefs, "DropTableOwner", fileBased ? "" : (rbDropTableOwner_->isChecked() ? "1" : "0"));
  // The edits are in a local copy until this call, so it has to come before SavePreferences.
  link_.SetValue("Preferences", JoinLines(prefs));
  link_.StoreLogin(name, user, S(eLoginPassword_->text()));
  link_.SavePreferences(name);

  if (link_.Value("UseStoredCapabilities") == "1") {
    TLines caps = link_.Lines("Capabilities");
    pageDriver_->Store(caps);
    link_.SetValue("Capabilities", JoinLines(caps));
    link_.SaveCapabilities();
  }
  // Comes after the writes, so one that throws leaves the edits unrecorded as saved and OK can try
  // again.
  catalogue_.NoteSaved();
  // Cancel could no longer take back what is written, so Close replaces both buttons; it accepts
  // too, and later edits are still saved.
  btOk_->hide();
  btCancel_->hide();
  btClose_->show();
}

void TConfigurationForm::UserChanged() {
  try {
    // The check comes before Changed, so an edit it refuses is reported and sets no change mark.
    CheckLoginUser(S(eLoginUserID_->text()));
    Changed();
  } catch (const ECorvalenError& e) {
    link_.ShowError(e.Message());
  }
}

void TConfigurationForm::LoginModeChanged() {
  // Hiding the panel does not clear it: going back to automatic login shows the user and password
  // typed before.
  pnLogin_->setVisible(rbAutomaticLogin_->isChecked());
  Changed();
}

void TConfigurationForm::done(int result) {
  if (result == QDialog::Accepted) {
    try {
      Save();
    } catch (const ECorvalenError& e) {
      link_.ShowError(e.Message());
      // Returning without QDialog::done keeps the form open with its edits after a failed save.
      return;
    }
  }
  QDialog::done(result);
}

}  // namespace qy::Configuration0
