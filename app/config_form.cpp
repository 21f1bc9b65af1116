/*
 * Builds a tabbed dialog for an installation's settings and writes them back when it closes. The
 * constructor creates the pages in a fixed order, since the parameters tab is tested by its
 * number, 4, and then ShowMainStore fills widgets on the last two. Folders, libraries and rights
 * stay in their widgets until done() checks the input and calls Apply, whereas parameter edits go
 * straight into the environment's objects, and store transfers and link files act at once. Nothing
 * here is a cancel: accept and reject both end in done(). The pages share env_ and the process's
 * MainConfig, which a transfer replaces.
 */
#include "app/config_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/config_rules.h"
#include "app/favorites.h"
#include "connectors/framework/line_lists.h"
#include "env/environment.h"
#include "env/formula/environment_functions.h"
#include "env/global_params.h"
#include "lib/config.h"
#include "lib/conversions.h"
#include "lib/dates.h"
#include "lib/files.h"
#include "lib/formats.h"
#include "lib/gui/dialogs.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/system/facts.h"

namespace qy {

namespace {

QLabel* ConfigNote(QWidget* parent, std::uint16_t text) {
  auto* label = new QLabel(Q(LangStr(text)), parent);
  label->setWordWrap(true);
  label->setFrameShape(QFrame::Panel);
  label->setFrameShadow(QFrame::Sunken);
  label->setStyleSheet("color: navy");
  return label;
}

// The end slash is dropped for display. SharedFolderChanged puts it back on both sides when
// comparing, so an untouched field does not count as edited.
QLineEdit* FolderField(QWidget* parent, const char* name, const std::string& value, bool readOnly) {
  auto* edit = new QLineEdit(Q(WithoutEndSlash(value)), parent);
  edit->setObjectName(name);
  edit->setReadOnly(readOnly);
  return edit;
}

QPushButton* ConfigButton(QWidget* parent, const char* name, std::uint16_t text) {
  auto* button = new QPushButton(Q(LangStr(text)), parent);
  button->setObjectName(name);
  return button;
}

// The caption part of a "caption;hint" text.
QString CaptionOf(std::uint16_t text) {
  // Without a semicolon find gives npos and substr keeps the whole text. "Create;Makes the file"
  // gives "Create".
  const std::string t = LangStr(text);
  return Q(t.substr(0, t.find(';')));
}

// Gives the store in force at the moment of the call. TransferStore replaces that object, so a
// reference must not be kept across a transfer. It raises when the process has no store, which is
// why ShowMainStore and EvaluateLinkFile test for one first and simply return.
const TConfig& MainStore() {
  if (!Process().MainConfig) RaiseError(Msg::InternalError, "TDlgConfigForm");
  return *Process().MainConfig;
}

}  // namespace

// The environment is held by reference and must outlive the dialog. The page argument is the index
// of the tab to open, counted in the order of the addTab calls below.
TDlgConfigForm::TDlgConfigForm(TEnvironment& env, int page, TServices services, QWidget* parent)
    : QDialog(parent), env_(env), services_(std::move(services)) {
  setObjectName("DlgConfigForm");
  setWindowTitle(Q(LangStr(Msg::ConfigCaption)));
  resize(560, 451);
  auto* layout = new QVBoxLayout(this);
  pcConfig = new QTabWidget(this);
  pcConfig->setObjectName("pcConfig");
  pcConfig->addTab(DirectoriesPage(), Q(LangStr(Msg::ConfigTabDirectories)));
  pcConfig->addTab(LibrariesPage(), Q(LangStr(Msg::ConfigTabLibraries)));
  pcConfig->addTab(ConnectorsPage(), Q(LangStr(Msg::ConfigTabConnectors)));
  pcConfig->addTab(RightsPage(), Q(LangStr(Msg::ConfigTabRights)));
  pcConfig->addTab(ParamsPage(), Q(LangStr(Msg::ConfigTabGlobalParams)));
  pcConfig->addTab(MainStorePage(), Q(LangStr(Msg::ConfigTabMainStore)));
  pcConfig->addTab(LinkFilesPage(), Q(LangStr(Msg::ConfigTabLinkFiles)));
  layout->addWidget(pcConfig, 1);
  auto* row = new QHBoxLayout;
  row->addStretch();
  btClose = ConfigButton(this, "btClose", Msg::CloseButton);
  btClose->setDefault(true);
  row->addWidget(btClose);
  layout->addLayout(row);
  // accept() calls done(), and so do Escape and the window's close button through reject(). The
  // checks and Apply therefore sit in done() and not in this slot.
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  // Leaving the parameters page checks their names first.
  auto previous = std::make_shared<int>(page);
  // currentChanged arrives when the tab has already switched, so a refusal has to switch back.
  // Going from tab 4 to tab 2 with an unnamed parameter shows the error and ends on tab 4 again.
  // The last index sits in a shared_ptr because the slot goes on updating it after the constructor
  // has returned.
  connect(pcConfig, &QTabWidget::currentChanged, this, [this, previous](int index) {
    if (*previous == 4 && index != 4 && !ValidateParams()) {
      // Without the blocker the switch back would enter this slot a second time.
      const QSignalBlocker block(pcConfig);
      pcConfig->setCurrentIndex(4);
      return;
    }
    *previous = index;
  });
  pcConfig->setCurrentIndex(page);
  // Has to come after all pages are built: it sets the radio buttons of the main store page and
  // the prompt of the link files page, and reads the link folder field.
  ShowMainStore();
}

// The suite and local folders are shown read-only. The shared ones can be edited, and their text
// stays in the fields until Apply compares it with the environment's paths.
QWidget* TDlgConfigForm::DirectoriesPage() {
  auto* page = new QWidget;
  page->setObjectName("tabDirectories");
  auto* layout = new QVBoxLayout(page);
  auto* suite = new QGroupBox("Lumidesk", page);
  auto* suiteForm = new QFormLayout(suite);
  eLumideskPath = FolderField(suite, "eLumideskPath", env_.GetPath(), true);
  suiteForm->addRow(Q(LangStr(Msg::SuiteFolderLabel)), eLumideskPath);
  auto* local = new QGroupBox(Q(LangStr(Msg::LocalFoldersGroup)), page);
  auto* localForm = new QFormLayout(local);
  eLocalFavoritePath = FolderField(local, "eLocalFavoritePath", env_.LocalFavoritePath(), true);
  eLocalModelPath = FolderField(local, "eLocalModelPath", env_.LocalModelPath(), true);
  eLocalDictionaryPath =
      FolderField(local, "eLocalDictionaryPath", env_.LocalDictionaryPath(), true);
  localForm->addRow(Q(LangStr(Msg::FavoritesFolderLabel)), eLocalFavoritePath);
  localForm->addRow(Q(LangStr(Msg::ModelsFolderLabel)), eLocalModelPath);
  localForm->addRow(Q(LangStr(Msg::DictionariesFolderLabel)), eLocalDictionaryPath);
  auto* shared = new QGroupBox(Q(LangStr(Msg::SharedFoldersGroup)), page);
  auto* sharedForm = new QFormLayout(shared);
  eSharedFavoritePath = FolderField(shared, "eSharedFavoritePath", env_.SharedFavoritePath, false);
  eSharedModelPath = FolderField(shared, "eSharedModelPath", env_.SharedModelPath, false);
  eSharedDictionaryPath =
      FolderField(shared, "eSharedDictionaryPath", env_.SharedDictionaryPath, false);
  const std::pair<QLineEdit*, std::uint16_t> fields[] = {
      {eSharedFavoritePath, Msg::FavoritesFolderLabel},
      {eSharedModelPath, Msg::ModelsFolderLabel},
      {eSharedDictionaryPath, Msg::DictionariesFolderLabel}};
  for (const auto& [field, label] : fields) {
    auto* row = new QHBoxLayout;
    row->addWidget(field, 1);
    auto* browse = new QPushButton("...", shared);
    browse->setFixedWidth(24);
    row->addWidget(browse);
    sharedForm->addRow(Q(LangStr(label)), row);
    // The init-capture copies the pointer: a structured binding cannot be captured by its plain
    // name before C++20, and a reference would outlive the loop.
    connect(browse, &QPushButton::clicked, this, [this, field = field] {
      // An empty std::function throws when called, so without this service the button does
      // nothing.
      if (!services_.ChooseFolder) return;
      const std::string folder = services_.ChooseFolder({}, field->text().toStdString());
      if (!folder.empty()) field->setText(Q(WithoutEndSlash(folder)));
    });
  }
  layout->addWidget(suite);
  layout->addWidget(local);
  layout->addWidget(shared);
  layout->addStretch();
  return page;
}

// Joins the rows in list order, with separators between them and none at the ends. Rows a.so and
// b.so give "a.so;b.so"; an empty list gives an empty string.
std::string TDlgConfigForm::LibrariesText() const {
  std::string text;
  for (int i = 0; i < lbLibraries->count(); ++i)
    text += (i ? ";" : "") + lbLibraries->item(i)->text().toStdString();
  return text;
}

QWidget* TDlgConfigForm::LibrariesPage() {
  auto* page = new QWidget;
  page->setObjectName("tabExternal");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(ConfigNote(page, Msg::ConfigLibrariesNote));
  lbLibraries = new QListWidget(page);
  lbLibraries->setObjectName("lbLibraries");
  initialLibraries_ = TEnvironment::ValueOf(env_.MainParams, "Libraries");
  std::size_t start = 0;
  // Splits at semicolons and skips empty pieces. For "a;;b" the first pass takes "a" and moves to
  // 2, the second finds a semicolon at 2 and adds nothing, and the third finds none, so min() cuts
  // the end to 4 and "b" is added.
  while (start < initialLibraries_.size()) {
    const std::size_t end = std::min(initialLibraries_.find(';', start), initialLibraries_.size());
    if (end > start) lbLibraries->addItem(Q(initialLibraries_.substr(start, end - start)));
    start = end + 1;
  }
  // Read back from the list, so that the comparison in Apply sees the same form on both sides. A
  // stored "a;;b" becomes "a;b" here and does not cause a reload by itself.
  initialLibraries_ = LibrariesText();
  auto* row = new QHBoxLayout;
  btLibraryAdd = ConfigButton(page, "btLibraryAdd", Msg::AddButton);
  btLibraryRemove = ConfigButton(page, "btLibraryRemove", Msg::RemoveButton);
  btLibraryRemove->setEnabled(false);
  row->addWidget(btLibraryAdd);
  row->addWidget(btLibraryRemove);
  row->addStretch();
  layout->addWidget(lbLibraries, 1);
  layout->addLayout(row);
  connect(lbLibraries, &QListWidget::currentRowChanged, this,
          [this](int row) { btLibraryRemove->setEnabled(row >= 0); });
  connect(btLibraryRemove, &QPushButton::clicked, this, [this] {
    // takeItem hands the item over to the caller, so it has to be deleted here. With no current
    // row it returns null, and deleting null does nothing.
    delete lbLibraries->takeItem(lbLibraries->currentRow());
    btLibraryRemove->setEnabled(false);
  });
  connect(btLibraryAdd, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, Q(LangStr(Msg::ChooseLibraryTitle)),
                                                      Q(env_.BinPath()), "*.so");
    if (file.isEmpty()) return;
    const std::string name = env_.ExtractPortableFileName(file.toStdString(), env_.BinPath());
    // MatchFixedString compares whole texts without regard to case, so Tools.so is refused when
    // tools.so is listed.
    if (!lbLibraries->findItems(Q(name), Qt::MatchFixedString).isEmpty()) {
      MsgError(Msg::NameAlreadyExists, name);
      return;
    }
    lbLibraries->addItem(Q(name));
  });
  return page;
}

QWidget* TDlgConfigForm::ConnectorsPage() {
  auto* page = new QWidget;
  page->setObjectName("tabConnectors");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(ConfigNote(page, Msg::ConfigConnectorsNote));
  layout->addWidget(new QLabel(Q(LangStr(Msg::InstalledConnectors)), page));
  lbConnectors = new QListWidget(page);
  lbConnectors->setObjectName("lbConnectors");
  // Leaving one connector out means that list rows need not match connector indexes. The configure
  // step below therefore identifies a connector by its name.
  for (int i = 0; i < env_.Connectors.Count(); ++i)
    if (env_.Connectors.Item(i).Name != "Memory")
      lbConnectors->addItem(Q(env_.Connectors.Item(i).Name));
  layout->addWidget(lbConnectors, 1);
  btConfigConnector = ConfigButton(page, "btConfigConnector", Msg::ConfigureButton);
  btConfigConnector->setEnabled(false);
  layout->addWidget(btConfigConnector, 0, Qt::AlignLeft);
  // Shared by the button and the double click. Exceptions are reported here because Qt does not
  // support them leaving a slot.
  auto configure = [this] {
    if (!lbConnectors->currentItem() || !services_.ConfigureConnector) return;
    try {
      services_.ConfigureConnector(lbConnectors->currentItem()->text().toStdString());
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  };
  connect(lbConnectors, &QListWidget::currentRowChanged, this,
          [this](int row) { btConfigConnector->setEnabled(row >= 0); });
  connect(btConfigConnector, &QPushButton::clicked, this, configure);
  connect(lbConnectors, &QListWidget::itemDoubleClicked, this, configure);
  return page;
}

QWidget* TDlgConfigForm::RightsPage() {
  auto* page = new QWidget;
  page->setObjectName("tabAccessRights");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(ConfigNote(page, Msg::ConfigRightsNote));
  gbRestrictedFunctions = new QGroupBox(Q(LangStr(Msg::RestrictedFunctions)), page);
  gbRestrictedFunctions->setObjectName("gbRestrictedFunctions");
  auto* box = new QVBoxLayout(gbRestrictedFunctions);
  auto check = [&](const char* name, std::uint16_t text) {
    auto* c = new QCheckBox(Q(LangStr(text)), gbRestrictedFunctions);
    c->setObjectName(name);
    box->addWidget(c);
    return c;
  };
  chRightAdministration = check("chRightAdministration", Msg::RightAdministration);
  chRightRetouch = check("chRightRetouch", Msg::RightRetouch);
  chRightDesign = check("chRightDesign", Msg::RightDesign);
  chRightConfiguration = check("chRightConfiguration", Msg::RightConfiguration);
  // What is in force: the machine store's value, never a user's.
  const int rights = config::ParseCheck(InstallationMachineValue("Check"));
  chRightAdministration->setChecked(rights & config::rtAdministration);
  chRightRetouch->setChecked(rights & config::rtRetouch);
  chRightDesign->setChecked(rights & config::rtDesign);
  chRightConfiguration->setChecked(rights & config::rtConfiguration);
  // A disabled group still keeps its ticks, so Rights() gives the same value for a user who cannot
  // change them.
  gbRestrictedFunctions->setEnabled(IsCurrentUserAdministrator());
  layout->addWidget(gbRestrictedFunctions);
  layout->addStretch();
  return page;
}

// Sets one bit for each ticked box. It reads the widgets on each call, so Apply gets their state
// at closing time. With no box ticked the result is 0, which CheckValue writes as an empty string.
int TDlgConfigForm::Rights() const {
  return (chRightAdministration->isChecked() ? config::rtAdministration : 0) |
         (chRightRetouch->isChecked() ? config::rtRetouch : 0) |
         (chRightDesign->isChecked() ? config::rtDesign : 0) |
         (chRightConfiguration->isChecked() ? config::rtConfiguration : 0);
}

// Row i of the grid stands for parameter i of the environment's list. Deleting, editing and
// validating all rely on that match, so a change to the list has to be followed by FillParams.
QWidget* TDlgConfigForm::ParamsPage() {
  auto* page = new QWidget;
  page->setObjectName("tabGlobalParams");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(ConfigNote(page, Msg::ConfigGlobalParamsNote));
  grParams = new QTableWidget(page);
  grParams->setObjectName("grParams");
  grParams->setColumnCount(4);
  grParams->setHorizontalHeaderLabels(
      {Q(LangStr(Msg::ParamNameColumn)), Q(LangStr(Msg::ParamDescriptionColumn)),
       Q(LangStr(Msg::ParamTypeColumn)), Q(LangStr(Msg::ParamValueColumn))});
  const int widths[] = {87, 116, 71, 183};
  for (int c = 0; c < 4; ++c) grParams->setColumnWidth(c, widths[c]);
  grParams->verticalHeader()->setDefaultSectionSize(21);
  grParams->verticalHeader()->hide();
  layout->addWidget(grParams, 1);
  auto* row = new QHBoxLayout;
  btAddParam = new QPushButton("+", page);
  btAddParam->setObjectName("btAddParam");
  btDeleteParam = new QPushButton("-", page);
  btDeleteParam->setObjectName("btDeleteParam");
  row->addWidget(btAddParam);
  row->addWidget(btDeleteParam);
  row->addStretch();
  layout->addLayout(row);
  connect(btAddParam, &QPushButton::clicked, this, [this] {
    try {
      AddParam();
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  });
  connect(btDeleteParam, &QPushButton::clicked, this, [this] {
    const int row = grParams->currentRow();
    // The grid keeps one blank row when there are no parameters, so a valid current row does not
    // prove that a parameter stands behind it.
    if (row < 0 || row >= env_.GlobalParamCount()) return;
    delete env_.GetGlobalParams(row);  // it leaves the environment's list
    // Parameters after the deleted one move up by one place, so the grid is rebuilt to make the
    // row numbers fit again.
    FillParams();
  });
  connect(grParams, &QTableWidget::cellChanged, this, &TDlgConfigForm::ParamEdited);
  FillParams();
  return page;
}

// Rebuilds the grid from the environment's list. While filling_ is set, ParamEdited ignores the
// cellChanged signals that the new items raise; otherwise each of them would be written back as if
// typed. An empty list shows one blank row in a disabled grid.
void TDlgConfigForm::FillParams() {
  filling_ = true;
  const int count = env_.GlobalParamCount();
  grParams->clearContents();
  grParams->setRowCount(std::max(1, count));
  for (int i = 0; i < count; ++i) ParamRow(i, env_.GetGlobalParams(i));
  grParams->setEnabled(count > 0);
  btDeleteParam->setEnabled(count > 0);
  filling_ = false;
}

namespace {
// Day 0 of the suite's date numbers.
const QDate kDayZero(1899, 12, 30);
}  // namespace

// Draws one row anew and picks the value editor by data type. The editors' slots keep the
// parameter's pointer and row number, and each of them stores its choice and then calls this
// method again, so the row shows what the parameter now holds.
void TDlgConfigForm::ParamRow(int row, TGlobalParam* param) {
  // FillParams calls this with the flag already set. Putting back the earlier value, instead of
  // false, keeps the guard up for its remaining rows.
  const bool wasFilling = filling_;
  filling_ = true;
  grParams->setItem(row, 0, new QTableWidgetItem(Q(param->Name())));
  grParams->setItem(row, 1, new QTableWidgetItem(Q(param->GetDescription())));
  auto* type = new QComboBox(grParams);
  // The five type names are consecutive message numbers, and a name's place in the box is cast to
  // TDataType below. The order of the texts must therefore match the enum.
  for (std::uint16_t t = Msg::FirstDataTypeName; t < Msg::FirstDataTypeName + 5; ++t)
    type->addItem(Q(LangStr(t)));
  // A type above 4 is shown as the last entry, since the box has no more. This comes before the
  // connect, so showing the type does not reset the value.
  type->setCurrentIndex(std::min<int>(param->DataType, 4));
  grParams->setCellWidget(row, 2, type);
  connect(type, &QComboBox::currentIndexChanged, this, [this, param, row](int index) {
    param->DataType = static_cast<TDataType>(index);
    // A fresh value of the new type: empty text, 0, today, false.
    switch (index) {
      case dtInteger: param->SetAsInteger(0); break;
      case dtFloat: param->SetAsFloat(0); break;
      // The casts cut off the time of day: 45000.75 becomes 45000.
      case dtDateTime: param->SetAsDateTime(double(int(Now()))); break;
      case dtBoolean: param->SetAsBoolean(false); break;
      default: param->SetAsString(""); break;
    }
    // The value column may need another editor for the new type, so the whole row is redrawn, this
    // box included.
    ParamRow(row, param);
    grParams->setCurrentCell(row, 3);
  });
  grParams->setItem(row, 3, new QTableWidgetItem(Q(param->GetAsString())));
  // Takes away a date or truth editor left from an earlier type, which would otherwise cover the
  // plain text cell.
  grParams->removeCellWidget(row, 3);
  // Dates and booleans are chosen, not typed.
  if (param->DataType == dtDateTime) {
    auto* date = new QDateEdit(grParams);
    date->setObjectName("cbInGridDateEdit");
    date->setDisplayFormat("dd/MM/yyyy");
    date->setCalendarPopup(true);
    // The cast drops the time part, so a value of 1.75 shows the day after day zero. The slot is
    // connected after this call, so showing a date does not write it back.
    date->setDate(kDayZero.addDays(std::int64_t(param->GetAsDateTime())));
    grParams->setCellWidget(row, 3, date);
    connect(date, &QDateEdit::dateChanged, this, [this, param, row](QDate day) {
      // The reverse count gives whole days. Choosing a date therefore stores it without a time of
      // day.
      param->SetAsDateTime(double(kDayZero.daysTo(day)));
      ParamRow(row, param);
    });
  } else if (param->DataType == dtBoolean) {
    auto* truth = new QComboBox(grParams);
    truth->setObjectName("cbInGridBoolEdit");
    // False is added first, so index 1 means true both when the box is set and when its slot reads
    // it.
    for (bool b : {false, true}) truth->addItem(Q(BoolToStr(b, InternalFormat())));
    truth->setCurrentIndex(param->GetAsBoolean() ? 1 : 0);
    grParams->setCellWidget(row, 3, truth);
    connect(truth, &QComboBox::currentIndexChanged, this, [this, param, row](int index) {
      param->SetAsBoolean(index == 1);
      ParamRow(row, param);
    });
  }
  filling_ = wasFilling;
}

// Stores a typed cell in its parameter at once, without waiting for Apply. The type column has no
// branch here because its combo box handles it.
void TDlgConfigForm::ParamEdited(int row, int column) {
  // Skips changes made by the program itself, and the blank row that stands in the grid when the
  // list is empty.
  if (filling_ || row >= env_.GlobalParamCount()) return;
  TGlobalParam* param = env_.GetGlobalParams(row);
  const std::string text = grParams->item(row, column)->text().toStdString();
  try {
    if (column == 0) param->SetName(text);
    if (column == 1) param->Description = text;
    if (column == 3) param->SetAsString(text);
  } catch (const std::exception& e) {
    UnRaiseError(e);
    // The cell still shows the rejected text, so the row is redrawn from what the parameter holds.
    ParamRow(row, param);
  }
}

// The new parameter starts with an empty name, and the cursor goes to its name cell. If the name
// stays blank, ValidateParams stops the user from leaving the tab or closing the dialog.
void TDlgConfigForm::AddParam() {
  auto* param = new TGlobalParam("", dtString, "");  // joins the environment's list
  FillParams();
  // The new entry is taken to be the last in the list.
  const int row = env_.GlobalParamCount() - 1;
  grParams->setCurrentCell(row, 0);
  grParams->setFocus();
  (void)param;
}

// Called on leaving the tab and again in done(), because closing the dialog from this tab changes
// no tab. The names are gathered in list order, so the problem's index is also the grid row to
// select.
bool TDlgConfigForm::ValidateParams() {
  std::vector<std::string> names;
  for (int i = 0; i < env_.GlobalParamCount(); ++i)
    names.push_back(env_.GetGlobalParams(i)->Name());
  const config::TParamProblem problem = config::CheckParamNames(names);
  if (problem.Index < 0) return true;
  grParams->setCurrentCell(problem.Index, 0);
  grParams->setFocus();
  // The duplicate message gets the name as its argument; the other one is about a missing name and
  // has none to show.
  MsgError(problem.Message, problem.Message == Msg::DuplicateParamName ? names[problem.Index] : "");
  return false;
}

QWidget* TDlgConfigForm::MainStorePage() {
  auto* page = new QWidget;
  page->setObjectName("tabMainConfig");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(ConfigNote(page, Msg::ConfigMainStoreNote));
  rbInifile = new QRadioButton(Q(LangStr(Msg::StoreIniFile)), page);
  rbInifile->setObjectName("rbInifile");
  rbRegistry = new QRadioButton(Q(LangStr(Msg::StoreRegistry)), page);
  rbRegistry->setObjectName("rbRegistry");
  meConfigLocation = new QPlainTextEdit(page);
  meConfigLocation->setObjectName("meConfigLocation");
  meConfigLocation->setReadOnly(true);
  layout->addWidget(rbInifile);
  layout->addWidget(rbRegistry);
  layout->addWidget(meConfigLocation, 1);
  // The click has already moved the radio mark before the question is asked. ShowMainStore
  // therefore runs after success, refusal and failure alike, and sets the mark to the store really
  // in force.
  auto transfer = [this](bool toRegistry) {
    if (MsgConfirmation(toRegistry ? Msg::TransferToRegistryQuestion
                                   : Msg::TransferToIniQuestion)) {
      try {
        if (TransferStore(toRegistry)) MsgInformation(Msg::ConfigTransferred);
      } catch (const std::exception& e) {
        UnRaiseError(e);
      }
    }
    ShowMainStore();
  };
  // clicked comes from the user and not from setChecked, so refreshing the buttons in
  // ShowMainStore cannot start a transfer.
  connect(rbInifile, &QRadioButton::clicked, this, [transfer] { transfer(false); });
  connect(rbRegistry, &QRadioButton::clicked, this, [transfer] { transfer(true); });
  return page;
}

// Brings two pages in line with the current store: the mode and location here, the prompt and the
// link file state on the other. It is needed after each transfer because both depend on the
// store's mode.
void TDlgConfigForm::ShowMainStore() {
  if (!Process().MainConfig) return;
  const TConfig& store = MainStore();
  const QSignalBlocker a(rbInifile), b(rbRegistry);
  rbInifile->setChecked(store.Mode() == cfIniFile);
  rbRegistry->setChecked(store.Mode() == cfRegistry);
  if (store.Mode() == cfRegistry) {
    std::string path = store.Location();
    while (!path.empty() && path.back() == '\\') path.pop_back();
    meConfigLocation->setPlainText(Q("HKEY_LOCAL_MACHINE" + path + "\nHKEY_CURRENT_USER" + path));
  } else {
    meConfigLocation->setPlainText(Q(store.Location()));
  }
  laSecondaryPrompt->setText(
      Q(LangStr(Msg::LinkFilesPrompt) + "\n\n" +
        LangStr(store.Mode() == cfRegistry ? Msg::LinkFilesRegistryNote : Msg::LinkFilesIniNote)));
  EvaluateLinkFile();
}

// Asks its questions first, so a refusal returns before the copy and before MainConfig changes. An
// exception while copying also leaves MainConfig as it was; the caller reports it.
bool TDlgConfigForm::TransferStore(bool toRegistry) {
  const std::string target = toRegistry ? qyStandardConfigPath : env_.ExeFolder() + "Lumidesk.ini";
  if (!toRegistry && FileExists(target) && !MsgConfirmation(Msg::ReplaceExistingFile, target))
    return false;
  if (toRegistry) {
    // Opened just to see which roots already hold data at the target. Each one found is asked
    // about separately, and a single refusal ends the transfer.
    TConfig probe(target);
    for (const auto& [root, name] :
         {std::pair{crMachine, "HKEY_LOCAL_MACHINE"}, std::pair{crUser, "HKEY_CURRENT_USER"}})
      if (probe.KeyExists(root, "") && !MsgConfirmation(Msg::ReplaceRegistryKey, name))
        return false;
  }
  // Changing the text runs EvaluateLinkFile, which hides the panel for an empty folder. The state
  // it showed was worked out against the old store.
  eSecondaryPath->clear();
  // A separate object on the old location, because the process's own one is replaced below while
  // the old location is still needed.
  TConfig from(MainStore().Location());
  auto to = std::make_unique<TConfig>(target);
  config::CopyStoreRoots(from, *to, "");
  if (from.Mode() == cfRegistry) {
    from.DeleteKey(crMachine, "");
    from.DeleteKey(crUser, "");
  }
  const std::string oldFile = from.Mode() == cfIniFile ? from.Location() : std::string();
  ProcessSetup().MainConfig = std::move(to);
  // The old file goes last, when the new store is already in force. If both paths are the same it
  // must stay, since deleting it would remove the store just installed.
  if (!oldFile.empty() && oldFile != target) DelFile(oldFile);
  return true;
}

// The folder field is read-only, so its text changes through the browse button or through the
// clear() in TransferStore. The panel starts hidden and EvaluateLinkFile decides when it appears.
QWidget* TDlgConfigForm::LinkFilesPage() {
  auto* page = new QWidget;
  page->setObjectName("tabSecondaryConfig");
  auto* layout = new QVBoxLayout(page);
  laSecondaryPrompt = new QLabel(page);
  laSecondaryPrompt->setObjectName("laSecondaryPrompt");
  laSecondaryPrompt->setWordWrap(true);
  laSecondaryPrompt->setStyleSheet("color: navy");
  layout->addWidget(laSecondaryPrompt);
  layout->addWidget(new QLabel(Q(LangStr(Msg::ApplicationFolderLabel)), page));
  auto* row = new QHBoxLayout;
  eSecondaryPath = new QLineEdit(page);
  eSecondaryPath->setObjectName("eSecondaryPath");
  eSecondaryPath->setReadOnly(true);
  btBrowse = ConfigButton(page, "btBrowse", Msg::BrowseButton);
  row->addWidget(eSecondaryPath, 1);
  row->addWidget(btBrowse);
  layout->addLayout(row);
  pnSecondaryConfig = new QWidget(page);
  pnSecondaryConfig->setObjectName("pnSecondaryConfig");
  auto* panel = new QVBoxLayout(pnSecondaryConfig);
  laSecondaryInfo = new QLabel(pnSecondaryConfig);
  laSecondaryInfo->setObjectName("laSecondaryInfo");
  laSecondaryInfo->setWordWrap(true);
  panel->addWidget(laSecondaryInfo);
  auto* buttons = new QHBoxLayout;
  btCreateSecondary = new QPushButton(CaptionOf(Msg::CreateLinkFileButton), pnSecondaryConfig);
  btCreateSecondary->setObjectName("btCreateSecondary");
  btDeleteSecondary = new QPushButton(CaptionOf(Msg::DeleteLinkFileButton), pnSecondaryConfig);
  btDeleteSecondary->setObjectName("btDeleteSecondary");
  btDisplaySecondary = new QPushButton(CaptionOf(Msg::ShowLinkFileButton), pnSecondaryConfig);
  btDisplaySecondary->setObjectName("btDisplaySecondary");
  for (QPushButton* b : {btCreateSecondary, btDeleteSecondary, btDisplaySecondary})
    buttons->addWidget(b);
  buttons->addStretch();
  panel->addLayout(buttons);
  layout->addWidget(pnSecondaryConfig);
  layout->addStretch();
  pnSecondaryConfig->hide();
  tmSecondary = new QTimer(this);
  // Checks again every half second once a folder has been set, so a link file created or removed
  // by another program shows up without any action here.
  tmSecondary->setInterval(500);
  connect(tmSecondary, &QTimer::timeout, this, &TDlgConfigForm::EvaluateLinkFile);
  connect(eSecondaryPath, &QLineEdit::textChanged, this, [this] {
    tmSecondary->start();
    EvaluateLinkFile();
  });
  connect(btBrowse, &QPushButton::clicked, this, [this] {
    if (!services_.ChooseFolder) return;
    const std::string folder = services_.ChooseFolder(LangStr(Msg::ChooseApplicationFolder),
                                                      eSecondaryPath->text().toStdString());
    if (!folder.empty()) eSecondaryPath->setText(Q(folder));
  });
  connect(btCreateSecondary, &QPushButton::clicked, this, &TDlgConfigForm::CreateLinkFile);
  connect(btDeleteSecondary, &QPushButton::clicked, this, &TDlgConfigForm::DeleteLinkFile);
  connect(btDisplaySecondary, &QPushButton::clicked, this, [this] {
    const std::string file = config::LinkFileName(eSecondaryPath->text().toStdString());
    auto* view = new QPlainTextEdit;
    // The window has no parent to free it, so it deletes itself on closing. It shows the text as
    // read at this moment and does not follow later changes.
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowTitle(Q(file));
    view->setPlainText(Q(config::LinkFileText(file)));
    view->setReadOnly(true);
    view->resize(480, 320);
    view->show();
  });
  return page;
}

// Shows what config::EvaluateLinkFile finds for the chosen folder. It reads the disk each time and
// keeps no state, so the timer, the text change and the buttons can all call it freely.
void TDlgConfigForm::EvaluateLinkFile() {
  if (!Process().MainConfig) return;
  const TConfig& store = MainStore();
  const std::string folder = eSecondaryPath->text().toStdString();
  const config::TLinkFileState s = config::EvaluateLinkFile(
      folder, env_.GetPath(), store.Mode() == cfRegistry, store.UNCLocation());
  pnSecondaryConfig->setVisible(s.PanelVisible);
  if (!s.PanelVisible) return;
  btDisplaySecondary->setEnabled(s.Exists);
  btDeleteSecondary->setEnabled(s.Exists);
  // Create and delete exclude each other: one needs the file to be absent, the other to be there.
  btCreateSecondary->setEnabled(!s.Exists);
  std::string text = LangStr(static_cast<std::uint16_t>(s.Text));
  if (s.Exists) text += "\n\n" + config::LinkFileName(folder);
  laSecondaryInfo->setText(Q(text));
  // The state's colour is used as an index, so the order and length of this array must match the
  // colour enum in the rules.
  const char* colours[] = {"black", "red", "rgb(0,170,0)", "palette(window-text)"};
  laSecondaryInfo->setStyleSheet(
      QString("color: %1; font-weight: %2").arg(colours[s.Colour]).arg(s.Bold ? "bold" : "normal"));
}

// Writes the current store's location into the folder's link file. On failure it returns before
// the success message, and the panel keeps its state.
void TDlgConfigForm::CreateLinkFile() {
  const std::string folder = eSecondaryPath->text().toStdString();
  if (!MsgConfirmation(Msg::CreateLinkFileQuestion, folder)) return;
  try {
    config::CreateLinkFile(folder, MainStore().UNCLocation());
  } catch (const std::exception& e) {
    UnRaiseError(e);
    return;
  }
  // Refreshed before the message box opens, so the panel behind it already shows the new file.
  EvaluateLinkFile();
  MsgInformation(Msg::LinkFileCreated);
}

// The file name comes from the folder field, and the question shows it in full before anything is
// deleted.
void TDlgConfigForm::DeleteLinkFile() {
  const std::string file = config::LinkFileName(eSecondaryPath->text().toStdString());
  if (!MsgConfirmation(Msg::DeleteLinkFileQuestion, file)) return;
  DelFile(file);
  EvaluateLinkFile();
  MsgInformation(Msg::LinkFileDeleted);
}

// Returning without calling QDialog::done keeps the dialog open, which is how a missing folder or
// a bad parameter name is sent back to the user. Once Apply has been started the dialog closes
// even if it fails.
void TDlgConfigForm::done(int result) {
  // However the dialog closes, its changes are applied once.
  if (!applied_) {
    for (QLineEdit* field : {eSharedModelPath, eSharedDictionaryPath}) {
      const std::string path = field->text().toStdString();
      // An empty field passes, as it means that no shared folder is set.
      if (!path.empty() && !DirExists(path)) {
        MsgError(Msg::DirectoryNotFound, path);
        return;
      }
    }
    // On another tab the names need no check here, because leaving tab 4 has already checked them.
    if (pcConfig->currentIndex() == 4 && !ValidateParams()) return;
    // Set before the call, so a second done() does not apply again after an exception.
    applied_ = true;
    try {
      Apply();
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  }
  QDialog::done(result);
}

// Writes the widgets' values to the store and to the environment, then lets the environment work
// out its paths and rights anew. An exception ends it at that point and is reported by done();
// what was written before stays written.
void TDlgConfigForm::Apply() {
  const TConfig& store = MainStore();
  // Writes each value twice, to the machine root and to MainParams in memory, so the running
  // program and the next start see the same setting.
  auto write = [&](const std::string& name, const std::string& value) {
    store.WriteValue({crMachine, ""}, name, value);
    SetValue(env_.MainParams, name, value);
  };
  struct Shared {
    QLineEdit* field;
    std::string* current;
    const char* key;
    std::uint16_t question;
  };
  const Shared shared[] = {
      {eSharedFavoritePath, &env_.SharedFavoritePath, "SharedFavoritePath",
       Msg::SharedFavoritesChanged},
      {eSharedModelPath, &env_.SharedModelPath, "SharedModelPath", Msg::SharedModelsChanged},
      {eSharedDictionaryPath, &env_.SharedDictionaryPath, "SharedDictionaryPath",
       Msg::SharedDictionariesChanged}};
  for (const Shared& s : shared) {
    const std::string field = s.field->text().toStdString();
    if (!config::SharedFolderChanged(field, *s.current)) continue;
    // Setting a folder for the first time replaces nothing, so it needs no question. A refusal
    // skips this folder and goes on with the next one.
    if (!s.current->empty() && !MsgConfirmation(s.question)) continue;
    if (s.field == eSharedFavoritePath) InvalidateFavorites(1);
    write(s.key, WithoutEndSlash(field));
  }
  const std::string libraries = LibrariesText();
  write("Libraries", libraries);
  // The text is written each time, but the libraries are reloaded just when the list differs from
  // the one read at the start. Reordering counts as a difference, as the joined texts are
  // compared.
  if (libraries != initialLibraries_) ReloadEnvironmentLibraries(env_, libraries);
  // Written to the machine root only: the place the program reads rights from.
  config::WriteRights(store, Rights());
  // WriteRights reaches the store alone, so the copy in memory is updated here, before
  // AssignUserRights runs.
  SetValue(env_.MainParams, "Check", config::CheckValue(Rights()));
  // This breaks the match between grid rows and list places. It can be done here because the
  // dialog is closing and the grid is not used again.
  std::sort(env_.GlobalParams.Items.begin(), env_.GlobalParams.Items.end(),
            [](const TGlobalParam* a, const TGlobalParam* b) { return a->Name() < b->Name(); });
  env_.SaveGlobalParams();
  // Caught separately, so that a path that fails to load does not stop the rights and the Applied
  // callback below.
  try {
    env_.LoadPathParams();
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
  env_.AssignUserRights();
  // Comes last, so the callback finds the environment already updated.
  if (services_.Applied) services_.Applied();
}

}  // namespace qy
