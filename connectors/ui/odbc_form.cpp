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

#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/strings/characters.h"
#include "platform/text.h"

namespace qy::Configuration0 {

namespace {

constexpr int kTitleText = 8625;
constexpr int kFirstInfoText = 8626;
constexpr int kLastInfoText = 8628;
constexpr int kUnlimitedText = Msg::UnlimitedCaption;
constexpr int kDateSeparatorTexts[] = {872, 873, 870};
const char* const kDateFormats[] = {"dd/mm/yyyy", "mm/dd/yyyy", "yyyy/mm/dd"};

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

std::vector<QRadioButton*> RadioGroup(QGroupBox* box, const char* name,
                                      std::initializer_list<const char*> items) {
  auto* layout = new QVBoxLayout(box);
  std::vector<QRadioButton*> buttons;
  int i = 0;
  for (const char* item : items) {
    auto* b = new QRadioButton(QString::fromUtf8(item), box);
    b->setObjectName(QString("%1%2").arg(name).arg(i++));
    layout->addWidget(b);
    buttons.push_back(b);
  }
  return buttons;
}

int Checked(const std::vector<QRadioButton*>& buttons) {
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i]->isChecked()) return static_cast<int>(i);
  return 0;
}

void Check(const std::vector<QRadioButton*>& buttons, int index) {
  if (index >= 0 && index < static_cast<int>(buttons.size())) buttons[index]->setChecked(true);
}

}  // namespace

TConfigurationForm::TConfigurationForm(const TReaderLink& link, QWidget* parent)
    : QDialog(parent), link_(link) {
  setObjectName("ConfigurationForm");
  Build();
  TranslateForm(this);
  // The pages' captions are their tabs' texts.
  const int pageTexts[] = {8660, 8640, 8656};
  for (int i = 0; i < pcConfiguration_->count(); ++i)
    pcConfiguration_->setTabText(i, Q(link_.Text(pageTexts[i])));
  setWindowTitle(Q(link_.Text(kTitleText) + " (" + link_.Value("Description") + ")"));
  FillInfo();
}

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

  pageDriver_ = Named<QWidget>(pcConfiguration_, "pageDriver");
  auto* drv = new QVBoxLayout(pageDriver_);
  auto* driverLine = new QHBoxLayout;
  driverLine->addWidget(Named<QLabel>(pageDriver_, "Label10", 8651));
  laDriver_ = Named<QLabel>(pageDriver_, "laDriver");
  driverLine->addWidget(laDriver_, 1);
  drv->addLayout(driverLine);
  drv->addWidget(Named<QLabel>(pageDriver_, "laNote", 8737));
  auto* gbRestrictions = Named<QGroupBox>(pageDriver_, "gbRestrictions", 8641);
  auto* restrictions = new QHBoxLayout(gbRestrictions);
  const std::pair<const char*, const char*> ops[] = {
      {"chSupportsBetween", "SupportsBetween"},
      {"chSupportsStartingWith", "SupportsStartingWith"},
      {"chSupportsContaining", "SupportsContaining"},
      {"chSupportsLike", "SupportsLike"},
      {"chSupportsIn", "SupportsIn"},
      {"chSupportsIsNull", "SupportsIsNull"},
      {"chSupportsDistinct", "SupportsDistinct"}};
  const char* const captions[] = {"BETWEEN", "STARTING WITH", "CONTAINING", "LIKE",
                                  "IN",      "IS NULL",       "DISTINCT"};
  for (std::size_t i = 0; i < std::size(ops); ++i) {
    auto* box = Named<QCheckBox>(gbRestrictions, ops[i].first);
    box->setText(captions[i]);
    restrictions->addWidget(box);
    operators_.push_back({box, ops[i].second});
  }
  drv->addWidget(gbRestrictions);
  auto* delimiters = new QHBoxLayout;
  auto* rgNameDelimiter = Named<QGroupBox>(pageDriver_, "rgNameDelimiter", 8643);
  nameDelimiter_ = RadioGroup(rgNameDelimiter, "rgNameDelimiter", {"\"", "'", "[ ]"});
  auto* rgConstDelimiter = Named<QGroupBox>(pageDriver_, "rgConstDelimiter", 8644);
  constDelimiter_ = RadioGroup(rgConstDelimiter, "rgConstDelimiter", {"\"", "'"});
  auto* rgInnerJoins = Named<QGroupBox>(pageDriver_, "rgInnerJoins");
  rgInnerJoins->setTitle(Q(link_.Text(8677)).section(";;", 0, 0));
  innerJoins_ = RadioGroup(rgInnerJoins, "rgInnerJoins", {"FROM", "WHERE"});
  const QStringList joinItems = Q(link_.Text(8677)).section(";;", 1).split(';');
  for (std::size_t i = 0; i < innerJoins_.size() && i < std::size_t(joinItems.size()); ++i)
    innerJoins_[i]->setText(joinItems[int(i)]);
  for (auto* g : {rgNameDelimiter, rgConstDelimiter, rgInnerJoins}) delimiters->addWidget(g);
  drv->addLayout(delimiters);

  auto* gbDateFormat = Named<QGroupBox>(pageDriver_, "gbDateFormat", 8700);
  auto* formats = new QFormLayout(gbDateFormat);
  cbDateFormat_ = Named<QComboBox>(gbDateFormat, "cbDateFormat");
  for (const char* f : kDateFormats) cbDateFormat_->addItem(f);
  formats->addRow(Named<QLabel>(gbDateFormat, "Label14", 8670), cbDateFormat_);
  cbDateSeparator_ = Named<QComboBox>(gbDateFormat, "cbDateSeparator");
  formats->addRow(Named<QLabel>(gbDateFormat, "Label12", 8671), cbDateSeparator_);
  chJetDateDelimiter_ = Named<QCheckBox>(gbDateFormat, "chJetDateDelimiter", 8708);
  chDecimalSeparatorIsComma_ = Named<QCheckBox>(gbDateFormat, "chDecimalSeparatorIsComma", 8709);
  formats->addRow(chJetDateDelimiter_);
  formats->addRow(chDecimalSeparatorIsComma_);
  drv->addWidget(gbDateFormat);

  auto* gbSqlOptions = Named<QGroupBox>(pageDriver_, "gbSqlOptions", 8642);
  auto* sql = new QFormLayout(gbSqlOptions);
  chCanExtractTables_ = Named<QCheckBox>(gbSqlOptions, "chCanExtractTables", 8637);
  sql->addRow(chCanExtractTables_);
  eMaxConnections_ = Named<QSpinBox>(gbSqlOptions, "eMaxConnections");
  eMaxConnections_->setRange(0, 9999);
  sql->addRow(Named<QLabel>(gbSqlOptions, "Label17", 8699), eMaxConnections_);
  drv->addWidget(gbSqlOptions);
  drv->addStretch();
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
  connect(btOk_, &QPushButton::clicked, this, &QDialog::accept);
  connect(btClose_, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel_, &QPushButton::clicked, this, &QDialog::reject);

  connect(cbDbName_, &QComboBox::activated, this, [this] { DbNameChanged(); });
  connect(eLoginUserID_, &QLineEdit::textEdited, this, [this] { UserChanged(); });
  for (auto* e : {eFileExtension_, eTableListFilter_, eLoginPassword_})
    connect(e, &QLineEdit::textEdited, this, [this] { Changed(); });
  for (auto* c : {chSetBinaryFieldsAsImage_, chJetDateDelimiter_, chDecimalSeparatorIsComma_,
                  chCanExtractTables_})
    connect(c, &QCheckBox::clicked, this, [this] { Changed(); });
  for (auto& [box, name] : operators_)
    connect(box, &QCheckBox::clicked, this, [this] { Changed(); });
  for (const auto* group : {&nameDelimiter_, &constDelimiter_, &innerJoins_})
    for (auto* b : *group) connect(b, &QRadioButton::clicked, this, [this] { Changed(); });
  for (auto* c : {cbDateFormat_, cbDateSeparator_})
    connect(c, &QComboBox::activated, this, [this] { Changed(); });
  connect(eMaxConnections_, &QSpinBox::valueChanged, this, [this] { Changed(); });
}

void TConfigurationForm::FillInfo() {
  std::string text;
  for (int n = kFirstInfoText; n <= kLastInfoText; ++n) text += link_.Text(n) + "\n\n";
  meInfo_->setPlainText(Q(text));
}

void TConfigurationForm::Changed() {
  if (!loading_) catalogue_.MarkChanged();
}

TLines TConfigurationForm::Execute(const std::string& given) {
  eMaxConnections_->setSpecialValueText(Q(link_.Text(kUnlimitedText)));
  for (int n : kDateSeparatorTexts) cbDateSeparator_->addItem(Q(link_.Text(n)));
  btOk_->setEnabled(false);
  btClose_->hide();
  pcConfiguration_->setCurrentIndex(0);
  pcConfiguration_->setTabVisible(1, false);
  catalogue_.Open(link_.DatabaseNames(), given);
  for (const auto& name : catalogue_.Names()) cbDbName_->addItem(Q(name));
  cbDbName_->setEnabled(!catalogue_.Locked());
  if (catalogue_.Locked()) {
    try {
      Load(given);
    } catch (const ECorvalenError& e) {
      link_.ShowError(e.Message());
      ShowGroups(false);
    }
  } else {
    cbDbName_->setCurrentIndex(-1);
    ShowGroups(false);
  }
  exec();
  return catalogue_.Saved();
}

void TConfigurationForm::ShowGroups(bool visible) {
  for (QWidget* w : {static_cast<QWidget*>(gbOptions_), static_cast<QWidget*>(gbLogin_),
                     static_cast<QWidget*>(gbTableDenomination_)})
    w->setVisible(visible);
}

void TConfigurationForm::SelectCurrent() {
  const QSignalBlocker block(cbDbName_);
  cbDbName_->setCurrentIndex(cbDbName_->findText(Q(catalogue_.Current())));
}

void TConfigurationForm::DbNameChanged() {
  const std::string chosen = S(cbDbName_->currentText());
  try {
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

void TConfigurationForm::Load(const std::string& name) {
  loading_ = true;
  eLoginUserID_->clear();
  eLoginPassword_->clear();
  try {
    link_.SelectDatabase(name, false);
  } catch (...) {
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
  chSetBinaryFieldsAsImage_->setChecked(AsciiUpperCase(ValueOf(prefs, "BinaryFieldType")) ==
                                        "IMAGE");

  rbDropDefaultExtensions_->setEnabled(fileBased);
  rbDropTableOwner_->setEnabled(!fileBased);
  if (fileBased && ValueOf(prefs, "DropDefaultExtensions") == "1")
    rbDropDefaultExtensions_->setChecked(true);
  else if (!fileBased && ValueOf(prefs, "DropTableOwner") == "1")
    rbDropTableOwner_->setChecked(true);
  else rbKeepFullTableNames_->setChecked(true);

  const auto [user, password] = link_.Login(name);
  gbLogin_->setEnabled(!fileBased);
  const TLoginMode mode = fileBased ? TLoginMode::Manual : LoginModeOf(user);
  rbManualLogin_->setChecked(mode == TLoginMode::Manual);
  rbAutomaticLogin_->setChecked(mode == TLoginMode::Automatic);
  rbNoLogin_->setChecked(mode == TLoginMode::None);
  if (mode == TLoginMode::Automatic) {
    eLoginUserID_->setText(Q(user));
    eLoginPassword_->setText(Q(password));
  }
  pnLogin_->setVisible(mode == TLoginMode::Automatic);

  pcConfiguration_->setTabVisible(1, true);
  laDriver_->setText(Q(link_.Value("DriverName")));
  link_.LoadCapabilities();
  const TLines caps = link_.Lines("Capabilities");
  pageDriver_->setEnabled(link_.Value("UseStoredCapabilities") == "1");
  for (auto& [box, capability] : operators_) box->setChecked(ValueOf(caps, capability) == "1");
  Check(innerJoins_, ValueOf(caps, "SupportsInnerJoin") == "1" ? 0 : 1);
  const bool canExtract = std::atoi(ValueOf(caps, "Level").c_str()) > 0;
  chCanExtractTables_->setEnabled(canExtract);
  chCanExtractTables_->setChecked(canExtract && ValueOf(caps, "CanExtractTables") == "1");
  eMaxConnections_->setValue(std::atoi(ValueOf(caps, "MaxConnections").c_str()));
  Check(nameDelimiter_, DelimiterIndex(ValueOf(caps, "NameDelimiter"), 3));
  Check(constDelimiter_, DelimiterIndex(ValueOf(caps, "ConstDelimiter"), 2));
  const int format = cbDateFormat_->findText(Q(ValueOf(caps, "DateFormat").substr(0, 10)));
  cbDateFormat_->setCurrentIndex(format < 0 ? 0 : format);
  cbDateSeparator_->setCurrentIndex(DateSeparatorIndex(ValueOf(caps, "DateSeparator")));
  chJetDateDelimiter_->setChecked(std::atoi(ValueOf(caps, "JetDateDelimiter").c_str()) != 0);
  chDecimalSeparatorIsComma_->setChecked(ValueOf(caps, "DecimalSeparator") == "," ||
                                         ValueOf(caps, "DataDecimalSeparator") == ",");

  catalogue_.Shown(name);
  SelectCurrent();
  loading_ = false;
}

void TConfigurationForm::Save() {
  if (!catalogue_.HasPendingChanges()) return;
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

  TLines prefs = link_.Lines("Preferences");
  SetValue(prefs, "FileExtension", S(eFileExtension_->text()));
  SetValue(prefs, "TableListFilter", S(eTableListFilter_->text()));
  SetValue(prefs, "BinaryFieldType", chSetBinaryFieldsAsImage_->isChecked() ? "Image" : "");
  SetValue(prefs, "EncryptPasswords", "");
  SetValue(prefs, "DropDefaultExtensions",
           fileBased ? (rbDropDefaultExtensions_->isChecked() ? "1" : "0") : "");
  SetValue(prefs, "DropTableOwner", fileBased ? "" : (rbDropTableOwner_->isChecked() ? "1" : "0"));
  link_.SetValue("Preferences", JoinLines(prefs));
  link_.StoreLogin(name, user, S(eLoginPassword_->text()));
  link_.SavePreferences(name);

  if (link_.Value("UseStoredCapabilities") == "1") {
    TLines caps = link_.Lines("Capabilities");
    for (auto& [box, capability] : operators_)
      SetValue(caps, capability, box->isChecked() ? "1" : "0");
    SetValue(caps, "SupportsInnerJoin", Checked(innerJoins_) == 0 ? "1" : "0");
    SetValue(caps, "CanExtractTables", chCanExtractTables_->isChecked() ? "1" : "0");
    SetValue(caps, "MaxConnections", MaxConnectionsValue(eMaxConnections_->value()));
    SetValue(caps, "NameDelimiter", DelimiterAt(Checked(nameDelimiter_)));
    SetValue(caps, "ConstDelimiter", DelimiterAt(Checked(constDelimiter_)));
    SetValue(caps, "DateFormat", S(cbDateFormat_->currentText()));
    SetValue(caps, "DateSeparator", DateSeparatorAt(cbDateSeparator_->currentIndex()));
    SetValue(caps, "JetDateDelimiter", chJetDateDelimiter_->isChecked() ? "1" : "");
    SetValue(caps, "DecimalSeparator", chDecimalSeparatorIsComma_->isChecked() ? "," : "");
    SetValue(caps, "DataDecimalSeparator", "");
    link_.SetValue("Capabilities", JoinLines(caps));
    link_.SaveCapabilities();
  }
  catalogue_.NoteSaved();
  btOk_->hide();
  btCancel_->hide();
  btClose_->show();
}

void TConfigurationForm::UserChanged() {
  try {
    CheckLoginUser(S(eLoginUserID_->text()));
    Changed();
  } catch (const ECorvalenError& e) {
    link_.ShowError(e.Message());
  }
}

void TConfigurationForm::LoginModeChanged() {
  pnLogin_->setVisible(rbAutomaticLogin_->isChecked());
  Changed();
}

void TConfigurationForm::done(int result) {
  if (result == QDialog::Accepted) {
    try {
      Save();
    } catch (const ECorvalenError& e) {
      link_.ShowError(e.Message());
      return;
    }
  }
  QDialog::done(result);
}

}  // namespace qy::Configuration0
