/*
 * Runs the modal dialog that catalogues databases and edits their options, logins or data folders,
 * and the SQL capabilities. The constructor builds the widgets for both variants, and
 * IsHyperFile() later decides which groups show. Load selects a database in the reader and fills
 * the widgets from it; edits are noted through Changed, and Save checks, asks, and writes them
 * back by way of ApplyOptions. catalogue_ holds the mode, the current name and whether changes are
 * pending, so the methods report to it at each step. Switching to another database, creating and
 * renaming all save the pending changes first.
 */
#include "connectors/ui/store_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/strings/characters.h"

namespace qy::Configuration1 {

namespace {

// Indexed by tab, so the order must match both the enum below and the order in which Build adds
// the pages.
constexpr int kPageTexts[] = {8660, 8640, 8656};
enum { kPageDatabases, kPageSql, kPageInfo };
// restrictions_[i] belongs to the key at index i, and the captions in BuildSqlPage follow the same
// order. Changing one list alone would load and save a restriction under another's key.
const char* const kCapabilityKeys[] = {
    "SupportsBetween", "SupportsStartingWith", "SupportsContaining", "SupportsLike",
    "SupportsIn",      "SupportsIsNull",       "SupportsDistinct"};

QString StoreQ(const std::string& text) { return QString::fromStdString(text); }
std::string StoreS(const QString& text) { return text.toStdString(); }

// The size test keeps a lone "/" from becoming empty: "/data//" becomes "/data", while "/" stays.
std::string NoTrailingSeparator(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

// The buttons share the box as parent, which makes Qt treat them as one exclusive group. Their
// position in the returned vector is the value that Checked reports, and it is also the number at
// the end of the object name.
std::vector<QRadioButton*> RadioRow(QGroupBox* box, const char* name,
                                    std::initializer_list<QString> items) {
  auto* layout = new QHBoxLayout(box);
  std::vector<QRadioButton*> buttons;
  for (const QString& item : items) {
    auto* b = new QRadioButton(item, box);
    b->setObjectName(QString("%1%2").arg(name).arg(buttons.size()));
    layout->addWidget(b);
    buttons.push_back(b);
  }
  return buttons;
}

// Returns 0 when no button is checked, so the first choice doubles as the default and the result
// can always be used as an index of a non-empty row.
int Checked(const std::vector<QRadioButton*>& buttons) {
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i]->isChecked()) return int(i);
  return 0;
}

}  // namespace

TConfigurationForm::TConfigurationForm(const TReaderLink& link, TStoreVariant variant,
                                       QWidget* parent)
    : QDialog(parent), link_(link), variant_(variant) {
  setObjectName("ConfigurationForm");
  Build();
  TranslateForm(this);
  // Build adds the tabs with empty titles; they get their text here, by index.
  for (int i = 0; i < pcConfiguration->count(); ++i)
    pcConfiguration->setTabText(i, StoreQ(link_.Text(kPageTexts[i])));
  const int title = IsHyperFile() ? 8710 : 8723;
  const int last = IsHyperFile() ? 8717 : 8727;
  setWindowTitle(StoreQ(link_.Text(title) + " (" + link_.Value("Description") + ")"));
  std::string info;
  // The title's number is followed by those of the paragraphs: 8711 to 8717 give seven for
  // HyperFile, 8724 to 8727 give four otherwise.
  for (int n = title + 1; n <= last; ++n) info += link_.Text(n) + "\n\n";
  meInfo_->setPlainText(StoreQ(info));
  // Depends on the variant alone, not on the database shown, so it is set once here and
  // SetGroupsVisible leaves it out.
  gbSystemDb_->setVisible(!IsHyperFile());
  resize(594, 446);
}

// Creates the groups of both variants, so that the other methods can use any widget without asking
// whether it exists. Which groups appear is settled later by SetGroupsVisible.
QWidget* TConfigurationForm::BuildDatabasePage() {
  auto* page = Named<QWidget>(pcConfiguration, "pageDatabases");
  auto* db = new QVBoxLayout(page);
  // Page 0 holds the list of databases with its buttons, page 1 the name entry for creating and
  // renaming. StartCreate turns to page 1; Load and ShowEmpty turn back to page 0.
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
  auto* location = new QHBoxLayout;
  location->addWidget(Named<QLabel>(page, "Label2", 8663));
  eDbLocation = Named<QLineEdit>(page, "eDbLocation");
  btBrowse = Named<QPushButton>(page, "btBrowse", 507);
  location->addWidget(eDbLocation, 1);
  location->addWidget(btBrowse);
  db->addLayout(location);

  gbOptions_ = Named<QGroupBox>(page, "gbOptions", 8666);
  auto* ol = new QVBoxLayout(gbOptions_);
  chSetBinaryFieldsAsImage = Named<QCheckBox>(gbOptions_, "chSetBinaryFieldsAsImage", 8636);
  ol->addWidget(chSetBinaryFieldsAsImage);
  db->addWidget(gbOptions_);

  gbLogin_ = Named<QGroupBox>(page, "gbLogin", 8630);
  auto* ll = new QHBoxLayout(gbLogin_);
  auto* modes = new QVBoxLayout;
  rbManualLogin = Named<QRadioButton>(gbLogin_, "rbManualLogin", 8631);
  rbAutomaticLogin = Named<QRadioButton>(gbLogin_, "rbAutomaticLogin", 8632);
  rbNoLogin = Named<QRadioButton>(gbLogin_, "rbNoLogin", 8633);
  for (auto* b : {rbManualLogin, rbAutomaticLogin, rbNoLogin}) modes->addWidget(b);
  ll->addLayout(modes);
  pnLogin_ = Named<QWidget>(gbLogin_, "pnLogin");
  auto* credentials = new QFormLayout(pnLogin_);
  eLoginUserID = Named<QLineEdit>(pnLogin_, "eLoginUserID");
  eLoginPassword = Named<QLineEdit>(pnLogin_, "eLoginPassword");
  eLoginPassword->setEchoMode(QLineEdit::Password);
  credentials->addRow(Named<QLabel>(pnLogin_, "Label4", 8634), eLoginUserID);
  credentials->addRow(Named<QLabel>(pnLogin_, "Label5", 8635), eLoginPassword);
  ll->addWidget(pnLogin_, 1);
  db->addWidget(gbLogin_);

  rgDataPath_ = Named<QGroupBox>(page, "rbDataPath", 8734);
  auto* dp = new QVBoxLayout(rgDataPath_);
  // Index 0 stands for no folder of its own, index 1 for the folder in eDataPath. Load, Save,
  // ApplyOptions and the visibility tests rely on this order.
  for (const char* name : {"rbDataPath0", "rbDataPath1"}) {
    auto* b = new QRadioButton(rgDataPath_);
    b->setObjectName(name);
    dp->addWidget(b);
    rbDataPath.push_back(b);
  }
  rbDataPath[0]->setText(QString::fromUtf8("Indiqué par le fichier REP"));
  rbDataPath[1]->setText(QString::fromUtf8("Répertoire spécifique"));
  pnDataPath_ = Named<QWidget>(rgDataPath_, "pnDataPath");
  auto* pl = new QHBoxLayout(pnDataPath_);
  pl->addWidget(Named<QLabel>(pnDataPath_, "Label7", 8735));
  eDataPath = Named<QLineEdit>(pnDataPath_, "eDataPath");
  btBrowseDataPath = Named<QPushButton>(pnDataPath_, "btBrowseDataPath", 507);
  btBrowseDataPath->setFocusPolicy(Qt::ClickFocus);
  pl->addWidget(eDataPath, 1);
  pl->addWidget(btBrowseDataPath);
  dp->addWidget(pnDataPath_);
  db->addWidget(rgDataPath_);

  gbDataAccess_ = Named<QGroupBox>(page, "gbDataAccess", 8760);
  auto* al = new QVBoxLayout(gbDataAccess_);
  chSecure = Named<QCheckBox>(gbDataAccess_, "chSecure", 8761);
  chOptimizedForLargeTables = Named<QCheckBox>(gbDataAccess_, "chOptimizedForLargeTables", 8762);
  chAbortOnLock = Named<QCheckBox>(gbDataAccess_, "chAbortOnLock", 8763);
  chAdviseIndexes = Named<QCheckBox>(gbDataAccess_, "chAdviseIndexes", 8768);
  for (auto* c : {chSecure, chOptimizedForLargeTables, chAbortOnLock, chAdviseIndexes}) {
    al->addWidget(c);
    // clicked, unlike toggled, is not emitted by setChecked, so filling the boxes in Load does not
    // count as a change by the user. The textEdited connections below work the same way for
    // setText.
    connect(c, &QCheckBox::clicked, this, [this] { Changed(); });
  }
  db->addWidget(gbDataAccess_);

  pnCustomLocations_ = Named<QWidget>(page, "pnCustomLocations");
  auto* cl2 = new QVBoxLayout(pnCustomLocations_);
  cl2->addWidget(Named<QLabel>(pnCustomLocations_, "laCustomLocations", 8764));
  grCustomLocations = Named<QTableWidget>(pnCustomLocations_, "grCustomLocations");
  grCustomLocations->setColumnCount(2);
  grCustomLocations->verticalHeader()->hide();
  grCustomLocations->verticalHeader()->setDefaultSectionSize(18);
  grCustomLocations->setColumnWidth(0, 92);
  grCustomLocations->horizontalHeader()->setStretchLastSection(true);
  grCustomLocations->installEventFilter(this);
  cl2->addWidget(grCustomLocations);
  // The list and the browse button are children of the viewport, so the cell rectangles from
  // visualRect can be used as their positions without conversion.
  cbInGridTables = Named<QComboBox>(grCustomLocations->viewport(), "cbInGridTables");
  cbInGridTables->hide();
  cbInGridTables->installEventFilter(this);
  btInGridBrowse = Named<QPushButton>(grCustomLocations->viewport(), "btInGridBrowse");
  btInGridBrowse->setText("...");
  btInGridBrowse->setFixedSize(15, 15);
  // Keeps the focus where it was when the button is pressed, so the press does not take it away
  // from the grid.
  btInGridBrowse->setFocusPolicy(Qt::NoFocus);
  btInGridBrowse->hide();
  db->addWidget(pnCustomLocations_);
  db->addStretch();

  for (auto* b : {rbManualLogin, rbAutomaticLogin, rbNoLogin})
    connect(b, &QRadioButton::clicked, this, [this] {
      pnLogin_->setVisible(rbAutomaticLogin->isChecked());
      Changed();
    });
  connect(eLoginUserID, &QLineEdit::textEdited, this, [this] {
    try {
      // An error from the check is caught and shown here, as an exception must not escape from a
      // Qt slot. Changed is then not reached for this edit.
      CheckLoginUser(StoreS(eLoginUserID->text()));
      Changed();
    } catch (const ECorvalenError& e) {
      link_.ShowError(e.Message());
    }
  });
  connect(eLoginPassword, &QLineEdit::textEdited, this, [this] { Changed(); });
  connect(chSetBinaryFieldsAsImage, &QCheckBox::clicked, this, [this] { Changed(); });
  for (auto* b : rbDataPath) connect(b, &QRadioButton::clicked, this, [this] { DataPathChosen(); });
  connect(eDataPath, &QLineEdit::textEdited, this, [this] { Changed(); });
  // The list and the button float over the grid and do not move with its cells. They are placed
  // again when the current cell changes, the grid scrolls or a column is resized.
  connect(grCustomLocations, &QTableWidget::currentCellChanged, this,
          [this] { PlaceCellEditor(); });
  connect(grCustomLocations->horizontalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { PlaceCellEditor(); });
  connect(grCustomLocations->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { PlaceCellEditor(); });
  connect(grCustomLocations->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this] { PlaceCellEditor(); });
  connect(btInGridBrowse, &QPushButton::clicked, this, [this] {
    const int row = grCustomLocations->currentRow();
    if (row < 0) return;
    const QTableWidgetItem* item = grCustomLocations->item(row, 1);
    const std::string chosen =
        link_.SelectFolder(link_.Text(8767), item ? StoreS(item->text()) : std::string());
    // setItem deletes the item it replaces, so `item` must not be used after this line.
    if (!chosen.empty()) grCustomLocations->setItem(row, 1, new QTableWidgetItem(StoreQ(chosen)));
    grCustomLocations->setFocus();
    Changed();
  });
  connect(btBrowseDataPath, &QPushButton::clicked, this, [this] {
    // From the data folder typed, else from the database's location.
    const std::string start =
        eDataPath->text().isEmpty() ? link_.Value("Location") : StoreS(eDataPath->text());
    const std::string chosen = link_.SelectFolder(link_.Text(8735), start);
    if (chosen.empty()) return;
    eDataPath->setText(StoreQ(chosen));
    Changed();
  });
  // The grid is rebuilt only when GrowLocationRows changed the number of rows; a click that adds
  // none leaves the items as they are.
  connect(grCustomLocations, &QTableWidget::cellClicked, this, [this](int row, int) {
    TLocationRows rows = LocationRows();
    GrowLocationRows(rows, std::size_t(row));
    if (rows.size() != std::size_t(grCustomLocations->rowCount())) SetLocationRows(rows);
  });
  // Also emitted when code sets an item, which is why SetLocationRows blocks the grid's signals
  // while it fills the rows.
  connect(grCustomLocations, &QTableWidget::cellChanged, this, [this] { Changed(); });
  connect(cbInGridTables, &QComboBox::activated, this, [this] {
    const int row = grCustomLocations->currentRow();
    grCustomLocations->setItem(row, 0, new QTableWidgetItem(cbInGridTables->currentText()));
    // Moves on to the folder of the same row; the change of cell makes PlaceCellEditor swap the
    // table list for the browse button.
    grCustomLocations->setCurrentCell(row, 1);
    Changed();
  });
  return page;
}

QWidget* TConfigurationForm::BuildSqlPage() {
  auto* page = Named<QWidget>(pcConfiguration, "pageSql");
  auto* sl = new QVBoxLayout(page);
  auto* gb = Named<QGroupBox>(page, "gbRestrictions", 8641);
  auto* rl = new QGridLayout(gb);
  const char* const captions[] = {"BETWEEN", "STARTING WITH", "CONTAINING", "LIKE",
                                  "IN",      "IS NULL",       "DISTINCT"};
  for (std::size_t i = 0; i < std::size(captions); ++i) {
    auto* c = Named<QCheckBox>(gb, (std::string("ch") + kCapabilityKeys[i]).c_str());
    c->setText(captions[i]);
    // Four to a row: index 3 ends the first row, and index 4, "IN", lands in row 1, column 0.
    rl->addWidget(c, int(i) / 4, int(i) % 4);
    restrictions_.push_back(c);
  }
  // The restrictions and both delimiter groups are disabled, so the user can read but not alter
  // them. SaveCapabilities still reads their buttons and writes back the state that
  // ShowCapabilities gave them.
  gb->setEnabled(false);
  sl->addWidget(gb);
  auto* names = Named<QGroupBox>(page, "rgNameDelimiter", 8643);
  // The position is what DelimiterIndex yields and DelimiterAt takes, so the items must keep their
  // order. The constants' row below offers the first two alone.
  rgNameDelimiter =
      RadioRow(names, "rgNameDelimiter", {"Double quote", "Simple quote", "Crochets [ et ]"});
  names->setEnabled(false);
  auto* consts = Named<QGroupBox>(page, "rgConstDelimiter", 8644);
  rgConstDelimiter = RadioRow(consts, "rgConstDelimiter", {"Double quote", "Simple quote"});
  consts->setEnabled(false);
  gbSystemDb_ = Named<QGroupBox>(page, "gbSystemDb", 8730);
  auto* sd = new QHBoxLayout(gbSystemDb_);
  sd->addWidget(Named<QLabel>(gbSystemDb_, "Label6", 8731));
  eSystemDb = Named<QLineEdit>(gbSystemDb_, "eSystemDb");
  btSystemDbBrowse = Named<QPushButton>(gbSystemDb_, "btSystemDbBrowse", 507);
  btSystemDbBrowse->setFocusPolicy(Qt::ClickFocus);
  sd->addWidget(eSystemDb, 1);
  sd->addWidget(btSystemDbBrowse);
  connect(btSystemDbBrowse, &QPushButton::clicked, this, [this] {
    // Reaches the capabilities when they are saved.
    const std::string chosen =
        link_.SelectFile(link_.Text(8732), link_.Text(8733), StoreS(eSystemDb->text()));
    if (!chosen.empty()) eSystemDb->setText(StoreQ(chosen));
  });
  auto* joins = Named<QGroupBox>(page, "rgInnerJoins", 8677);
  rgInnerJoins = RadioRow(joins, "rgInnerJoins", {"FROM", "WHERE"});
  // The join text holds the title, then its items after ";;".
  const QStringList joinItems = StoreQ(link_.Text(8677)).section(";;", 1).split(';');
  // An item that is absent or empty leaves the built-in caption, and surplus items are ignored.
  // With "Joins;;ON" the first button becomes "ON" and the second stays "WHERE".
  for (std::size_t i = 0; i < rgInnerJoins.size() && i < std::size_t(joinItems.size()); ++i)
    if (!joinItems[int(i)].isEmpty()) rgInnerJoins[i]->setText(joinItems[int(i)]);
  for (auto* w : {static_cast<QWidget*>(names), static_cast<QWidget*>(consts),
                  static_cast<QWidget*>(gbSystemDb_), static_cast<QWidget*>(joins)})
    sl->addWidget(w);
  sl->addStretch();
  return page;
}

void TConfigurationForm::Build() {
  auto* main = new QVBoxLayout(this);
  pcConfiguration = Named<QTabWidget>(this, "pcConfiguration");
  main->addWidget(pcConfiguration);
  pcConfiguration->addTab(BuildDatabasePage(), QString());
  pcConfiguration->addTab(BuildSqlPage(), QString());
  auto* pageInfo = Named<QWidget>(pcConfiguration, "pageInfo");
  auto* info = new QVBoxLayout(pageInfo);
  meInfo_ = Named<QPlainTextEdit>(pageInfo, "meInfo");
  meInfo_->setReadOnly(true);
  info->addWidget(meInfo_);
  pcConfiguration->addTab(pageInfo, QString());
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btOk = Named<QPushButton>(this, "btOk", 501);
  btCancel = Named<QPushButton>(this, "btCancel", 502);
  btClose = Named<QPushButton>(this, "btClose", 504);
  btOk->setDefault(true);
  for (auto* b : {btOk, btCancel, btClose}) buttons->addWidget(b);
  main->addLayout(buttons);

  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  // Close accepts just as OK does, so changes made after the switch to the lone Close button still
  // pass through Save in done.
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // activated is emitted for the user's choice alone, so filling the list or setting its index
  // from code does not start Choose.
  connect(cbDbName, &QComboBox::activated, this, [this] { Choose(); });
  connect(btCreateDatabase, &QPushButton::clicked, this, [this] { StartCreate(false); });
  connect(btRenameDatabase, &QPushButton::clicked, this, [this] { StartCreate(true); });
  connect(btDeleteDatabase, &QPushButton::clicked, this, [this] { Remove(); });
  connect(btValidate, &QPushButton::clicked, this, [this] {
    try {
      Validate();
    } catch (const ECorvalenError& e) {
      link_.ShowError(e.Message());
    }
  });
  connect(btBrowse, &QPushButton::clicked, this, [this] {
    try {
      const std::string chosen = link_.BrowseLocation();
      if (chosen.empty()) return;
      eDbLocation->setText(StoreQ(chosen));
      // setText does not emit textEdited, so the proposal of a name and the state of btValidate
      // are brought up to date by hand.
      LocationEdited();
      btValidate->setFocus();
    } catch (const ECorvalenError& e) {
      link_.ShowError(e.Message());
    }
  });
  // textChanged rather than textEdited, because the name is also set from code, by LocationEdited
  // and StartCreate, and btValidate has to follow then too.
  connect(eDbName, &QLineEdit::textChanged, this, [this] {
    btValidate->setEnabled(!eDbName->text().isEmpty() && !eDbLocation->text().isEmpty());
  });
  connect(eDbLocation, &QLineEdit::textEdited, this, [this] { LocationEdited(); });
  // Connected after the tabs are added, since the first addTab emits currentChanged and would save
  // capabilities that were not yet shown. In Create mode the user is held on the first page;
  // setCurrentIndex enters this handler again with that page's index, which passes the test.
  connect(pcConfiguration, &QTabWidget::currentChanged, this, [this](int index) {
    if (catalogue_.Mode() == TFormMode::Create && index != kPageDatabases) {
      pcConfiguration->setCurrentIndex(kPageDatabases);
      return;
    }
    // Arriving on any page but the SQL one stores the capabilities, which covers leaving the SQL
    // page. The dialog stays usable when storing fails.
    if (index != kPageSql) try {
        SaveCapabilities();
      } catch (const ECorvalenError& e) {
        link_.ShowError(e.Message());
      }
  });
}

TLines TConfigurationForm::Execute(const std::string& given) {
  catalogue_.Open(link_.DatabaseNames(), given);
  for (const auto& name : catalogue_.Names()) cbDbName->addItem(StoreQ(name));
  btClose->hide();
  pcConfiguration->setCurrentIndex(kPageDatabases);
  // Adding the first item to an empty list makes it current, so this also clears a selection the
  // user did not make.
  ShowEmpty();
  if (catalogue_.Locked()) {
    cbDbName->setEnabled(false);
    // A locked catalogue is tied to the given database: no choosing, creating, deleting or
    // renaming, and that database is loaded at once.
    for (auto* b : {btCreateDatabase, btDeleteDatabase, btRenameDatabase}) b->hide();
    try {
      Load(given);
    } catch (const ECorvalenError& e) {
      link_.ShowError(e.Message());
      ShowEmpty();
    }
  }
  // Handled apart from the database above, so the dialog still opens when the capabilities cannot
  // be read.
  try {
    ShowCapabilities();
  } catch (const ECorvalenError& e) {
    link_.ShowError(e.Message());
  }
  exec();
  // The result of exec is not consulted: what was saved, created or removed before a Cancel has
  // already been written.
  return catalogue_.Saved();
}

// Brings the form to the state with no database shown: the list without a selection, the location
// empty and read-only, the option groups hidden and OK disabled. It serves as the starting point,
// follows a removal, and is the way back after a failed Load, which may have filled some of the
// widgets already.
void TConfigurationForm::ShowEmpty() {
  catalogue_.Cleared();
  nbDbName_->setCurrentIndex(0);
  {
    const QSignalBlocker block(cbDbName);
    cbDbName->setCurrentIndex(-1);
  }
  eDbLocation->setReadOnly(true);
  eDbLocation->clear();
  btDeleteDatabase->setEnabled(false);
  btRenameDatabase->setEnabled(false);
  btBrowse->hide();
  SetGroupsVisible(false);
  btOk->setEnabled(false);
}

void TConfigurationForm::SetGroupsVisible(bool visible) {
  gbOptions_->setVisible(visible && !IsHyperFile());
  gbLogin_->setVisible(visible && !IsHyperFile());
  rgDataPath_->setVisible(visible && IsHyperFile());
  gbDataAccess_->setVisible(visible && IsHyperFile());
  // Reads the radio button, so Load has to set rbDataPath before it calls this method.
  pnCustomLocations_->setVisible(visible && IsHyperFile() && rbDataPath[1]->isChecked());
  FitContents();
}

void TConfigurationForm::FitContents() {
  // The groups shown differ by connector and by choice: the dialog grows
  // to hold them rather than squeezing them.
  layout()->activate();
  // The larger value wins on each side, so the dialog never shrinks here: 594 by 446 with a hint
  // of 620 by 400 becomes 620 by 446.
  resize(size().expandedTo(sizeHint()));
}

// Called once something has been written, or undone after a failed validation, when Cancel could
// no longer take it back. No method here shows OK and Cancel again, so this lasts until the dialog
// closes.
void TConfigurationForm::SetCloseOnly() {
  btOk->hide();
  btCancel->hide();
  btClose->show();
}

// The selection must come first, as the values, preferences and locations read below are those of
// the selected database. An error can leave the widgets half filled, so callers follow it with
// ShowEmpty or with a Load of the previous database.
void TConfigurationForm::Load(const std::string& name) {
  link_.SelectDatabase(name, true);
  {
    const QSignalBlocker block(cbDbName);
    cbDbName->setCurrentIndex(cbDbName->findText(StoreQ(name)));
  }
  nbDbName_->setCurrentIndex(0);
  eDbLocation->setText(StoreQ(link_.Value("Location")));
  eDbLocation->setReadOnly(true);
  btDeleteDatabase->setEnabled(true);
  btRenameDatabase->setEnabled(true);
  btBrowse->hide();
  const TLines prefs = link_.Lines("Preferences");
  // Compared in upper case, so the "Image" that ApplyOptions writes is recognised.
  chSetBinaryFieldsAsImage->setChecked(AsciiUpperCase(ValueOf(prefs, "BinaryFieldType")) ==
                                       "IMAGE");
  // A file-based reader has no login: manual, and nothing stored.
  const bool fileBased = link_.Value("FileBased") == "1";
  const auto [user, password] =
      fileBased ? std::pair<std::string, std::string>{} : link_.Login(name);
  // The login mode is not stored apart but derived from the stored user name; LoginUserFor turns
  // it back into one in Save. User and password are shown for the automatic mode alone.
  const TLoginMode mode = LoginModeOf(user);
  rbManualLogin->setChecked(mode == TLoginMode::Manual);
  rbAutomaticLogin->setChecked(mode == TLoginMode::Automatic);
  rbNoLogin->setChecked(mode == TLoginMode::None);
  eLoginUserID->setText(mode == TLoginMode::Automatic ? StoreQ(user) : QString());
  eLoginPassword->setText(mode == TLoginMode::Automatic ? StoreQ(password) : QString());
  gbLogin_->setEnabled(!fileBased);
  pnLogin_->setVisible(mode == TLoginMode::Automatic);
  eDataPath->setText(StoreQ(ValueOf(prefs, "DataPath")));
  // The choice follows from the path itself: an empty one selects button 0, any other button 1.
  rbDataPath[eDataPath->text().isEmpty() ? 0 : 1]->setChecked(true);
  pnDataPath_->setVisible(rbDataPath[1]->isChecked());
  auto flag = [&](const char* key) { return ValueOf(prefs, key) == "1"; };
  chSecure->setChecked(flag("Secure"));
  chOptimizedForLargeTables->setChecked(flag("LargeTables"));
  chAbortOnLock->setChecked(flag("AbortOnLock"));
  chAdviseIndexes->setChecked(flag("AdviseIndexes"));
  if (IsHyperFile()) ShowLocations();
  SetGroupsVisible(true);
  btOk->setEnabled(true);
  // Comes last, so the catalogue does not name this database as shown when an earlier step has
  // raised an error.
  catalogue_.Shown(name);
}

// Needs the database already selected in the reader, because both Perform calls ask about its
// tables and folders. Each location line is split into a table name and a folder, which become the
// two columns.
void TConfigurationForm::ShowLocations() {
  cbInGridTables->clear();
  for (const auto& table : SplitLines(link_.Perform("TableNames")))
    cbInGridTables->addItem(StoreQ(table));
  TLocationRows rows;
  for (const auto& line : SplitLines(link_.Perform("CustomLocations")))
    rows.emplace_back(NameOfLine(line), ValueOfLine(line));
  // A blank row at the end gives the user a place for a new entry.
  rows.emplace_back();
  SetLocationRows(rows);
}

// Hides both editors first, so an early return leaves none behind. Column 0 then gets the table
// list over the whole cell, and column 1 the browse button at its right edge.
void TConfigurationForm::PlaceCellEditor() {
  cbInGridTables->hide();
  btInGridBrowse->hide();
  const int row = grCustomLocations->currentRow();
  const int column = grCustomLocations->currentColumn();
  if (row < 0 || column < 0) return;
  const QRect cell = grCustomLocations->visualRect(grCustomLocations->model()->index(row, column));
  // A cell scrolled out of view has no editor.
  if (cell.isEmpty() || !grCustomLocations->viewport()->rect().intersects(cell)) return;
  if (column == 0) {
    cbInGridTables->setGeometry(cell);
    const QTableWidgetItem* item = grCustomLocations->item(row, 0);
    // findText gives -1 for a table that is not in the list; the list then shows nothing, while
    // the cell below keeps its text.
    cbInGridTables->setCurrentIndex(item ? cbInGridTables->findText(item->text()) : -1);
    cbInGridTables->show();
  } else {
    // A cell whose right edge is 299 puts the 15-pixel button at 285, so it ends exactly on that
    // edge. With a top of 40 and a height of 18 the button starts at 41, as 3 / 2 is cut to 1.
    btInGridBrowse->move(cell.right() - btInGridBrowse->width() + 1,
                         cell.top() + (cell.height() - btInGridBrowse->height()) / 2);
    btInGridBrowse->show();
    btInGridBrowse->raise();
  }
}

// Replaces the whole content of the grid. Its signals are blocked meanwhile, so the filling does
// not reach Changed through cellChanged.
void TConfigurationForm::SetLocationRows(const TLocationRows& rows) {
  const QSignalBlocker block(grCustomLocations);
  grCustomLocations->setHorizontalHeaderLabels(
      {StoreQ(link_.Text(8765)), StoreQ(link_.Text(8766))});
  grCustomLocations->setRowCount(int(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    grCustomLocations->setItem(int(r), 0, new QTableWidgetItem(StoreQ(rows[r].first)));
    grCustomLocations->setItem(int(r), 1, new QTableWidgetItem(StoreQ(rows[r].second)));
  }
  // currentCellChanged was blocked as well, so the editor has to be placed explicitly.
  PlaceCellEditor();
}

// Reads the grid back in order, so an index in the result is also a grid row. Cells without an
// item count as empty, and blank rows are included.
TLocationRows TConfigurationForm::LocationRows() const {
  TLocationRows rows;
  for (int r = 0; r < grCustomLocations->rowCount(); ++r) {
    auto text = [&](int c) {
      const QTableWidgetItem* item = grCustomLocations->item(r, c);
      return item ? StoreS(item->text()) : std::string();
    };
    rows.emplace_back(text(0), text(1));
  }
  return rows;
}

// Going back to the first choice hides the typed folder but does not clear it; ApplyOptions leaves
// it out by looking at the radio button.
void TConfigurationForm::DataPathChosen() {
  pnDataPath_->setVisible(rbDataPath[1]->isChecked());
  pnCustomLocations_->setVisible(IsHyperFile() && rbDataPath[1]->isChecked());
  FitContents();
  Changed();
}

// The reader has to load the capabilities before their lines are asked for. A restriction is
// ticked when its value is exactly "1"; a missing key leaves it unticked.
void TConfigurationForm::ShowCapabilities() {
  link_.LoadCapabilities();
  const TLines caps = link_.Lines("Capabilities");
  for (std::size_t i = 0; i < restrictions_.size(); ++i)
    restrictions_[i]->setChecked(ValueOf(caps, kCapabilityKeys[i]) == "1");
  // Button 0 is the join in FROM, button 1 the one in WHERE, so anything but "1" selects WHERE.
  // SaveCapabilities maps them back the same way.
  rgInnerJoins[ValueOf(caps, "SupportsInnerJoin") == "1" ? 0 : 1]->setChecked(true);
  // The second argument is the number of buttons in the row. The result is used as an index
  // without a further test, so it has to stay below that number.
  rgNameDelimiter[DelimiterIndex(ValueOf(caps, "NameDelimiter"), 3)]->setChecked(true);
  rgConstDelimiter[DelimiterIndex(ValueOf(caps, "ConstDelimiter"), 2)]->setChecked(true);
  eSystemDb->setText(StoreQ(ValueOf(caps, "SystemDb")));
}

// Does nothing unless the reader says that stored capabilities are in use. Called on a change of
// tab and again from done, so it may write the same values more than once.
void TConfigurationForm::SaveCapabilities() {
  if (link_.Value("UseStoredCapabilities") != "1") return;
  // Starts from the present lines and sets single keys, so capabilities without a widget in this
  // form are kept.
  TLines caps = link_.Lines("Capabilities");
  for (std::size_t i = 0; i < restrictions_.size(); ++i)
    SetValue(caps, kCapabilityKeys[i], restrictions_[i]->isChecked() ? "1" : "0");
  SetValue(caps, "SupportsInnerJoin", Checked(rgInnerJoins) == 0 ? "1" : "0");
  SetValue(caps, "NameDelimiter", DelimiterAt(Checked(rgNameDelimiter)));
  SetValue(caps, "ConstDelimiter", DelimiterAt(Checked(rgConstDelimiter)));
  SetValue(caps, "SystemDb", StoreS(eSystemDb->text()));
  link_.SetValue("Capabilities", JoinLines(caps));
  link_.SaveCapabilities();
}

// Passes the widgets' state to the reader but does not store it under a name; Save and Validate do
// that with SavePreferences. It too starts from the present lines, so preferences this form does
// not show survive.
void TConfigurationForm::ApplyOptions() {
  TLines prefs = link_.Lines("Preferences");
  SetValue(prefs, "BinaryFieldType", chSetBinaryFieldsAsImage->isChecked() ? "Image" : "");
  if (IsHyperFile()) {
    // An empty DataPath records the first choice, and Load reads it back as such.
    SetValue(prefs, "DataPath", rbDataPath[1]->isChecked() ? StoreS(eDataPath->text()) : "");
    SetValue(prefs, "Secure", chSecure->isChecked() ? "1" : "0");
    SetValue(prefs, "LargeTables", chOptimizedForLargeTables->isChecked() ? "1" : "0");
    SetValue(prefs, "AbortOnLock", chAbortOnLock->isChecked() ? "1" : "0");
    SetValue(prefs, "AdviseIndexes", chAdviseIndexes->isChecked() ? "1" : "0");
    TLines missing;
    const TLines lines = CustomLocationLines(LocationRows(), missing);
    // A folder reported as missing brings up a box but does not stop the save; the lines are
    // handed over afterwards.
    for (const auto& folder : missing)
      link_.ShowError(MakeMsg(Msg::DirectoryNotFound, folder, "", false));
    link_.Perform("SetCustomLocations", JoinLines(lines));
  }
  link_.SetValue("Preferences", JoinLines(prefs));
}

// Returns normally when nothing is pending and also when the user says no, so callers go on in
// both cases and the unsaved edits are dropped if another database is loaded. The data path is
// checked before the question, so an error there leaves everything unwritten.
void TConfigurationForm::Save() {
  if (!catalogue_.HasPendingChanges()) return;
  if (IsHyperFile() && rbDataPath[1]->isChecked())
    CheckDataPath(StoreS(eDataPath->text()), link_.Value("DefaultExtension"));
  const std::string name = catalogue_.Current();
  if (!link_.Confirm(MakeMsg(Msg::SaveDatabaseChangesQuestion, name, " ?", false))) return;
  ApplyOptions();
  if (!IsHyperFile()) {
    // Manual is the remaining case when neither of the other two buttons is checked.
    const TLoginMode mode = rbAutomaticLogin->isChecked() ? TLoginMode::Automatic
                            : rbNoLogin->isChecked()      ? TLoginMode::None
                                                          : TLoginMode::Manual;
    link_.StoreLogin(name, LoginUserFor(mode, StoreS(eLoginUserID->text())),
                     StoreS(eLoginPassword->text()));
  }
  link_.SavePreferences(name);
  // Reached only when the calls above went through; after an error the changes remain pending and
  // can be saved again.
  catalogue_.NoteSaved();
  SetCloseOnly();
}

// Pending changes of the current database are dealt with first; if that fails, the form stays on
// it. Afterwards the groups are hidden and OK is disabled until Validate has loaded the result.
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
    // A rename starts from the present name and leaves the location as Load set it, filled and
    // read-only, without the browse button. Creating empties both fields and opens the location
    // for typing.
    const std::string name = catalogue_.Current();
    catalogue_.StartRename();
    eDbName->setText(StoreQ(name));
    eDbName->setFocus();
    return;
  }
  catalogue_.StartCreate();
  eDbName->clear();
  eDbLocation->clear();
  eDbLocation->setReadOnly(false);
  btBrowse->show();
  eDbLocation->setFocus();
}

// While creating, the name follows the location, so a later edit of the location replaces a name
// typed before it. Both fields must be filled before btValidate is enabled.
void TConfigurationForm::LocationEdited() {
  const std::string location = StoreS(eDbLocation->text());
  if (catalogue_.Mode() == TFormMode::Create && !location.empty())
    eDbName->setText(StoreQ(ProposedDatabaseName(location)));
  btValidate->setEnabled(!eDbName->text().isEmpty() && !location.empty());
}

// Finishes both creating and renaming. A rename registers the new name, drops the old one and
// carries over the options and the login; in either case the result is then loaded as proof that
// it opens.
void TConfigurationForm::Validate() {
  const std::string name = StoreS(eDbName->text());
  const std::string location = NoTrailingSeparator(StoreS(eDbLocation->text()));
  // Comes before any change to the reader or the list, so a refused name or location leaves both
  // untouched.
  catalogue_.CheckNew({name, location, false, {}});
  // Empty when a database is being created, which makes `renamed` false below.
  const std::string previous = catalogue_.RenamedFrom();
  // The options shown for the old name go under the new one.
  const bool renamed = !previous.empty() && !SameTextLocale(previous, name);
  // Read while the old name is still registered; it is stored under the new name further down.
  const auto login =
      renamed && !IsHyperFile() ? link_.Login(previous) : std::pair<std::string, std::string>{};
  if (renamed) ApplyOptions();
  // The new name goes in before the old one comes out, so a failure here leaves the old entry in
  // place.
  link_.RegisterDatabase(name, location);
  if (renamed) {
    link_.UnregisterDatabase(previous);
    cbDbName->removeItem(cbDbName->findText(StoreQ(previous)));
    link_.SavePreferences(name);
    if (!IsHyperFile()) link_.StoreLogin(name, login.first, login.second);
  }
  // A name already in the list is not added twice.
  if (cbDbName->findText(StoreQ(name)) < 0) cbDbName->addItem(StoreQ(name));
  catalogue_.Validated(name);
  try {
    Load(name);
  } catch (...) {
    // Only a database just catalogued that does not open leaves the catalogue again.
    link_.UnregisterDatabase(name);
    cbDbName->removeItem(cbDbName->findText(StoreQ(name)));
    catalogue_.ValidationFailed(name);
    ShowEmpty();
    SetCloseOnly();
    // The form is back in its empty state by now; the error goes on to the click handler of
    // btValidate, which shows it.
    throw;
  }
  // Set after Load, so that the options and login of the new entry are pending and the next Save
  // offers to store them even without a further edit.
  catalogue_.MarkChanged();
  SetCloseOnly();
}

// Edits still pending are not saved first, as they go with the database. The list and the
// catalogue are changed only after the reader has unregistered it, so an error leaves the form as
// it was.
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
  cbDbName->removeItem(cbDbName->findText(StoreQ(name)));
  catalogue_.Removed();
  ShowEmpty();
  SetCloseOnly();
}

void TConfigurationForm::Choose() {
  const std::string chosen = StoreS(cbDbName->currentText());
  // The list already shows the new choice when this runs, so the name to return to comes from the
  // catalogue.
  const std::string previous = catalogue_.Current();
  try {
    Save();
  } catch (const ECorvalenError& e) {
    link_.ShowError(e.Message());
    // Saving failed, so the edits stay on screen and the list is put back to the database they
    // belong to.
    const QSignalBlocker block(cbDbName);
    cbDbName->setCurrentIndex(cbDbName->findText(StoreQ(previous)));
    return;
  }
  try {
    Load(chosen);
  } catch (const ECorvalenError& e) {
    // The chosen database stays catalogued; the one shown before comes back.
    link_.ShowError(e.Message());
    // With no earlier database to return to, or when that one fails to load as well, the form
    // falls back to its empty state.
    if (previous.empty()) return ShowEmpty();
    try {
      Load(previous);
    } catch (const ECorvalenError&) {
      ShowEmpty();
    }
  }
}

// Sees the keys of the table list and the grid before they do; returning true keeps a key from
// them.
bool TConfigurationForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cbInGridTables && event->type() == QEvent::KeyPress) {
    // Tab leaves the table list for the folder of the same row, Shift+Tab
    // for the folder of the row above; the grid takes the focus.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
      const int row = grCustomLocations->currentRow();
      // From row 2, Tab goes to the folder of row 2 and Shift+Tab to that of row 1. In row 0
      // Shift+Tab stays in row 0, as there is none above.
      grCustomLocations->setCurrentCell(key == Qt::Key_Backtab && row > 0 ? row - 1 : row, 1);
      grCustomLocations->setFocus();
      return true;
    }
  }
  if (watched == grCustomLocations && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Called directly because Ctrl+Delete rebuilds the grid through SetLocationRows, where
    // cellChanged is blocked.
    Changed();
    if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
      TLocationRows rows = LocationRows();
      // currentRow() is -1 without a current cell, which would turn into a huge number as size_t;
      // row 0 is taken instead.
      RemoveLocationRow(rows, std::size_t(std::max(0, grCustomLocations->currentRow())));
      SetLocationRows(rows);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// OK, Close and Cancel all end here through accept and reject. Accepting saves the database's
// changes and then the capabilities, while rejecting skips both.
void TConfigurationForm::done(int result) {
  if (result == QDialog::Accepted) {
    try {
      Save();
      SaveCapabilities();
    } catch (const ECorvalenError& e) {
      link_.ShowError(e.Message());
      // Returning without QDialog::done keeps the dialog open, so the user can correct the input
      // or cancel.
      return;
    }
  }
  QDialog::done(result);
}

}  // namespace qy::Configuration1
