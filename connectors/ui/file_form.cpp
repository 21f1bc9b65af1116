/*
 * Runs the configuration dialog of the file connectors, with an Excel variant that swaps the
 * option boxes and adds a header row. Execute() fills the list of databases, loads the given one
 * if the catalogue is locked on it, and blocks until the dialog closes; its answer is the
 * catalogue's saved names. The widgets hold the settings, catalogue_ holds the mode and the
 * changed flag, and the reader behind link_ keeps edited table definitions until Save() has them
 * written. Choosing another database or accepting the dialog goes through MayLeave() and then
 * Save() before anything else happens.
 */
#include "connectors/ui/file_form.h"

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
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "connectors/framework/file_form_wire.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/strings/characters.h"

namespace qy::Configuration2 {

namespace {

// Text numbers of the tab captions, by tab index. The constructor reads one for each tab, so a tab
// added in Build() needs an entry here at the same place.
constexpr int kPageTexts[] = {8660, 8680, 8640, 8656};
// Row 0 holds the field names, row 1 the types and the other twelve the sample records.
constexpr int kGridRows = 14;
// A field's type code is added to this to get its caption: type 3 reads text 533.
constexpr int kFirstTypeText = 530;
// These are tab indices, so their order must stay that of the addTab() calls in Build().
enum { kPageDatabases, kPageTables, kPageSql, kPageInfo };

QString FileQ(const std::string& text) { return QString::fromStdString(text); }
std::string FileS(const QString& text) { return text.toStdString(); }

// The size test keeps a lone "/" as it is, while "/data/sales//" becomes "/data/sales".
std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

// Reads the character stored as item data, not the caption. With nothing selected the data is
// invalid and the result is an empty string.
std::string CharOf(const QComboBox* box) { return FileS(box->currentData().toString()); }

// The items must be the list the box was filled from, since the index found in one is used in the
// other.
void SelectChar(QComboBox* box, const std::vector<TCharItem>& items, const std::string& value) {
  box->setCurrentIndex(ItemIndexOf(items, value));
}

}  // namespace

// Build() has to run first: the translation, the captions and the variant's settings below all
// work on widgets it creates.
TConfigurationForm::TConfigurationForm(const TReaderLink& link, TFileVariant variant,
                                       QWidget* parent)
    : QDialog(parent), link_(link), variant_(variant) {
  setObjectName("ConfigurationForm");
  Build();
  TranslateForm(this);
  for (int i = 0; i < pcConfiguration->count(); ++i)
    pcConfiguration->setTabText(i, FileQ(link_.Text(kPageTexts[i])));
  const bool excel = variant_ == TFileVariant::Excel;
  const int title = excel ? 8610 : 8600;
  setWindowTitle(FileQ(link_.Text(title) + " (" + link_.Value("Description") + ")"));
  std::string info;
  // The information texts follow the title's number: 8611 to 8614 for Excel, 8601 to 8605
  // otherwise.
  for (int n = title + 1; n <= title + (excel ? 4 : 5); ++n) info += link_.Text(n) + "\n\n";
  meInfo_->setPlainText(FileQ(info));
  // The index follows the order in which BuildDatabasePage() adds the two option pages: plain
  // files first, Excel second.
  nbDbOptions_->setCurrentIndex(excel ? 1 : 0);
  // The header row stays hidden until ShowTable() finds the Excel variant with its header box
  // checked.
  laHeaderRow_->setVisible(false);
  eHeaderRow->setVisible(false);
  // 0 shows the sheet without a header row.
  eHeaderRow->setSpecialValueText(FileQ(link_.Text(Msg::NoneItem)));
  resize(594, 446);
}

// Fills a box with translated captions and keeps the real character as item data, where CharOf()
// finds it. The activated signal comes from the user's choice alone, so Load() can set the index
// without marking the database as changed.
QComboBox* TConfigurationForm::CharList(QWidget* parent, const char* name,
                                        const std::vector<TCharItem>& items) {
  auto* box = Named<QComboBox>(parent, name);
  for (const auto& item : items) box->addItem(FileQ(link_.Text(item.Text)), FileQ(item.Value));
  connect(box, &QComboBox::activated, this, [this] { Changed(); });
  return box;
}

QWidget* TConfigurationForm::BuildDatabasePage() {
  auto* page = Named<QWidget>(pcConfiguration, "pageDatabases");
  auto* db = new QVBoxLayout(page);
  // Page 0 of this stack chooses an existing database, page 1 types a new name; Load() and
  // ShowEmpty() go back to 0, StartCreate() turns to 1.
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

  auto* gbOptions = Named<QGroupBox>(page, "gbOptions", 8666);
  auto* ol = new QVBoxLayout(gbOptions);
  nbDbOptions_ = Named<QStackedWidget>(gbOptions, "nbDbOptions");
  auto* plain = new QWidget(nbDbOptions_);
  auto* pl = new QFormLayout(plain);
  eFileExtension = Named<QLineEdit>(plain, "eFileExtension");
  pl->addRow(Named<QLabel>(plain, "Label20", 8657), eFileExtension);
  cbFieldSeparator = CharList(plain, "cbFieldSeparator", FieldSeparatorItems());
  pl->addRow(Named<QLabel>(plain, "laFieldSeparator", 8661), cbFieldSeparator);
  chDropDefaultExtensions = Named<QCheckBox>(plain, "chDropDefaultExtensions", 8687);
  chHasHeader = Named<QCheckBox>(plain, "chHasHeader", 8678);
  pl->addRow(chDropDefaultExtensions);
  pl->addRow(chHasHeader);
  nbDbOptions_->addWidget(plain);
  auto* excel = new QWidget(nbDbOptions_);
  auto* el = new QVBoxLayout(excel);
  chExcelHasHeader = Named<QCheckBox>(excel, "chExcelHasHeader", 8629);
  chExcelIgnoreEmptyRows = Named<QCheckBox>(excel, "chExcelIgnoreEmptyRows", 8638);
  chExcelIgnoreStyledRows = Named<QCheckBox>(excel, "chExcelIgnoreStyledRows", 8639);
  for (auto* c : {chExcelHasHeader, chExcelIgnoreEmptyRows, chExcelIgnoreStyledRows})
    el->addWidget(c);
  el->addStretch();
  nbDbOptions_->addWidget(excel);
  ol->addWidget(nbDbOptions_);
  // The clicked signal, unlike toggled, is not sent by setChecked(), so filling the form in Load()
  // does not count as an edit. The extension's textEdited below is chosen for the same reason.
  for (auto* c : {chDropDefaultExtensions, chHasHeader, chExcelHasHeader, chExcelIgnoreEmptyRows,
                  chExcelIgnoreStyledRows})
    connect(c, &QCheckBox::clicked, this, [this] { Changed(); });
  connect(eFileExtension, &QLineEdit::textEdited, this, [this] { Changed(); });

  auto* gbNumFormat = Named<QGroupBox>(page, "gbNumFormat", 8673);
  auto* nl = new QFormLayout(gbNumFormat);
  cbDecimalSeparator = CharList(gbNumFormat, "cbDecimalSeparator", DecimalSeparatorItems());
  cbThousandSeparator = CharList(gbNumFormat, "cbThousandSeparator", ThousandSeparatorItems());
  nl->addRow(Named<QLabel>(gbNumFormat, "Label15", 8674), cbDecimalSeparator);
  nl->addRow(Named<QLabel>(gbNumFormat, "Label16", 8675), cbThousandSeparator);
  auto* gbBooleanFormat = Named<QGroupBox>(page, "gbBooleanFormat", 8676);
  auto* bl = new QVBoxLayout(gbBooleanFormat);
  cbBooleanFormat = Named<QComboBox>(gbBooleanFormat, "cbBooleanFormat");
  for (const auto& item : BooleanFormatItems()) cbBooleanFormat->addItem(FileQ(item));
  // These two entries are worded by the link's texts, so the box holds more than
  // BooleanFormatItems() and Load() must search the box itself.
  for (int n : {604, 605}) cbBooleanFormat->addItem(FileQ(link_.Text(n)));
  connect(cbBooleanFormat, &QComboBox::activated, this, [this] { Changed(); });
  bl->addWidget(cbBooleanFormat);
  bl->addStretch();
  auto* gbDateFormat = Named<QGroupBox>(page, "gbDateFormat", 8669);
  auto* dl = new QFormLayout(gbDateFormat);
  cbDateFormat = Named<QComboBox>(gbDateFormat, "cbDateFormat");
  for (const auto& item : DateFormatItems()) cbDateFormat->addItem(FileQ(item));
  connect(cbDateFormat, &QComboBox::activated, this, [this] { Changed(); });
  cbDateSeparator = CharList(gbDateFormat, "cbDateSeparator", DateSeparatorItems());
  cbTimeSeparator = CharList(gbDateFormat, "cbTimeSeparator", TimeSeparatorItems());
  dl->addRow(Named<QLabel>(gbDateFormat, "Label14", 8670), cbDateFormat);
  dl->addRow(Named<QLabel>(gbDateFormat, "Label12", 8671), cbDateSeparator);
  dl->addRow(Named<QLabel>(gbDateFormat, "Label13", 8672), cbTimeSeparator);

  auto* grid = new QGridLayout;
  grid->addWidget(gbOptions, 0, 0);
  grid->addWidget(gbNumFormat, 0, 1);
  grid->addWidget(gbBooleanFormat, 1, 0);
  grid->addWidget(gbDateFormat, 1, 1);
  db->addLayout(grid);
  db->addStretch();
  optionGroups_ = {gbOptions, gbNumFormat, gbBooleanFormat, gbDateFormat};
  // A read-only form still shows the settings, but the groups are disabled as a whole; the Save()
  // path tests ReadOnly() again on its own.
  if (ReadOnly())
    for (auto* g : optionGroups_) g->setEnabled(false);
  return page;
}

QWidget* TConfigurationForm::BuildTablePage() {
  auto* page = Named<QWidget>(pcConfiguration, "pageTables");
  auto* tl = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  top->addWidget(Named<QLabel>(page, "Label5", 8682));
  cbTable = Named<QComboBox>(page, "cbTable");
  cbTable->setMaxVisibleItems(20);
  top->addWidget(cbTable, 1);
  laHeaderRow_ = Named<QLabel>(page, "laHeaderRow", 8679);
  eHeaderRow = Named<QSpinBox>(page, "eHeaderRow");
  // 0 is the minimum, which is where a spin box shows its special value text in place of the
  // number.
  eHeaderRow->setRange(0, 65535);
  top->addWidget(laHeaderRow_);
  top->addWidget(eHeaderRow);
  btCheckTables = Named<QPushButton>(page, "btCheckTables", 8696);
  btCheckTables->setVisible(!ReadOnly());
  top->addWidget(btCheckTables);
  tl->addLayout(top);
  auto* name = new QHBoxLayout;
  name->addWidget(Named<QLabel>(page, "Label6", 8681));
  laDbName = Named<QLabel>(page, "laDbName");
  QFont bold = laDbName->font();
  bold.setBold(true);
  laDbName->setFont(bold);
  name->addWidget(laDbName, 1);
  tl->addLayout(name);
  auto* caption = Named<QLabel>(page, "Label7", 8683);
  caption->setFont(bold);
  tl->addWidget(caption);
  grData = Named<QTableWidget>(page, "grData");
  grData->setRowCount(kGridRows);
  grData->horizontalHeader()->hide();
  grData->verticalHeader()->setDefaultSectionSize(21);
  grData->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grData->setVerticalHeaderLabels({FileQ(link_.Text(8684)), FileQ(link_.Text(8685))});
  // Rows 2 to 11 number the samples; the last two stay unnamed.
  for (int r = 2; r < kGridRows; ++r)
    grData->setVerticalHeaderItem(r, new QTableWidgetItem(r < 12 ? QString::number(r - 1) : ""));
  grData->verticalHeader()->setFixedWidth(48);
  tl->addWidget(grData, 1);
  // Both editors are children of the grid's viewport, because PlaceCellEditor() gives them a cell
  // rectangle in viewport coordinates. With another parent they would appear beside their cell.
  eFieldName = Named<QLineEdit>(grData->viewport(), "eFieldName");
  cbFieldType = Named<QComboBox>(grData->viewport(), "cbFieldType");
  eFieldName->hide();
  cbFieldType->hide();
  // The filter sees Tab and the arrow keys before the editors do, and the viewport's mouse
  // releases, so eventFilter() can move the editor from cell to cell.
  eFieldName->installEventFilter(this);
  cbFieldType->installEventFilter(this);
  grData->viewport()->installEventFilter(this);

  connect(cbTable, &QComboBox::activated, this, [this] { TableChosen(); });
  connect(btCheckTables, &QPushButton::clicked, this, [this] { CheckTables(); });
  // valueChanged is also sent when code sets the value, which is why ShowTable() blocks the box's
  // signals while it fills it; otherwise each display of a table would start another one here.
  connect(eHeaderRow, &QSpinBox::valueChanged, this, [this](int row) {
    if (variant_ != TFileVariant::Excel || currentTable_ < 0) return;
    try {
      // The reader must have the new row before ShowTable() analyses the table again, since fields
      // and samples depend on it.
      link_.Perform("SetHeaderRow", std::to_string(row));
      ShowTable(currentTable_);
    } catch (const ECorvalenError& e) {
      link_.ShowError(e.Message());
    }
  });
  connect(eFieldName, &QLineEdit::textEdited, this, [this] { FieldNameEdited(); });
  connect(cbFieldType, &QComboBox::activated, this, [this] { FieldTypeChosen(); });
  return page;
}

QWidget* TConfigurationForm::BuildSqlPage() {
  auto* page = Named<QWidget>(pcConfiguration, "pageSql");
  auto* sl = new QVBoxLayout(page);
  auto* gb = Named<QGroupBox>(page, "gbRestrictions", 8641);
  auto* rl = new QGridLayout(gb);
  // ShowCapabilities() pairs these boxes with its keys by position, so a line added or moved here
  // must be added or moved there too.
  const std::pair<const char*, const char*> operators[] = {
      {"chSupportsBetween", "BETWEEN"},
      {"chSupportsStartingWith", "STARTING WITH"},
      {"chSupportsContaining", "CONTAINING"},
      {"chSupportsLike", "LIKE"},
      {"chSupportsIn", "IN"},
      {"chSupportsIsNull", "IS NULL"},
      {"chSupportsDistinct", "DISTINCT"}};
  for (const auto& [name, caption] : operators) {
    auto* c = Named<QCheckBox>(gb, name);
    c->setText(caption);
    // Four boxes to a row, placed by the count before the new one is stored: the fifth has count 4
    // and goes to row 1, column 0.
    rl->addWidget(c, int(restrictions_.size()) / 4, int(restrictions_.size()) % 4);
    restrictions_.push_back(c);
  }
  sl->addWidget(gb);
  // Builds a group of radio buttons, exclusive because they share one parent, and returns them in
  // the order of the captions. ShowCapabilities() picks a button by that index.
  auto radios = [&](const char* name, int text, std::initializer_list<QString> items) {
    auto* box = Named<QGroupBox>(page, name, text);
    auto* layout = new QHBoxLayout(box);
    std::vector<QRadioButton*> buttons;
    for (const QString& item : items) {
      auto* b = new QRadioButton(item, box);
      b->setObjectName(QString("%1%2").arg(name).arg(buttons.size()));
      layout->addWidget(b);
      buttons.push_back(b);
    }
    sl->addWidget(box);
    return buttons;
  };
  nameDelimiter_ = radios("rgNameDelimiter", 8643, {"\"", "'"});
  constDelimiter_ = radios("rgConstDelimiter", 8644, {"\"", "'"});
  innerJoins_ = radios("rgInnerJoins", 8677, {"FROM", "WHERE"});
  sl->addStretch();
  // The file connectors' capabilities are fixed: shown, never edited.
  page->setEnabled(false);
  return page;
}

// The tabs are added before any signal is connected. Adding the first tab already sends
// currentChanged, and PageChanged() would then run on a form that is half built.
void TConfigurationForm::Build() {
  auto* main = new QVBoxLayout(this);
  pcConfiguration = Named<QTabWidget>(this, "pcConfiguration");
  main->addWidget(pcConfiguration);
  pcConfiguration->addTab(BuildDatabasePage(), QString());
  pcConfiguration->addTab(BuildTablePage(), QString());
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

  // OK and Close both accept, so both pass through the checks and the save in done(); Cancel
  // rejects and skips them.
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cbDbName, &QComboBox::activated, this, [this] { Choose(); });
  connect(btCreateDatabase, &QPushButton::clicked, this, [this] { StartCreate(false); });
  connect(btRenameDatabase, &QPushButton::clicked, this, [this] { StartCreate(true); });
  connect(btDeleteDatabase, &QPushButton::clicked, this, [this] { Remove(); });
  // Validate() lets its errors out, and they are caught here because an exception must not travel
  // through Qt's event loop.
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
      // An empty answer means that no location was chosen; the typed one stays.
      if (chosen.empty()) return;
      eDbLocation->setText(FileQ(chosen));
      // setText() does not send textEdited, so the proposal of a name has to be started by hand.
      LocationEdited();
      btValidate->setFocus();
    } catch (const ECorvalenError& e) {
      link_.ShowError(e.Message());
    }
  });
  // textChanged also follows setText(), which is needed here: the names put in by StartCreate()
  // and LocationEdited() must update the button just as typing does.
  connect(eDbName, &QLineEdit::textChanged, this, [this] {
    btValidate->setEnabled(!eDbName->text().isEmpty() && !eDbLocation->text().isEmpty());
  });
  connect(eDbLocation, &QLineEdit::textEdited, this, [this] { LocationEdited(); });
  connect(pcConfiguration, &QTabWidget::currentChanged, this,
          [this](int index) { PageChanged(index); });
}

// Returns the saved names whatever button closed the dialog, since databases registered or saved
// before a Cancel stay so.
TLines TConfigurationForm::Execute(const std::string& given) {
  catalogue_.Open(link_.DatabaseNames(), given);
  for (const auto& name : catalogue_.Names()) cbDbName->addItem(FileQ(name));
  btClose->hide();
  pcConfiguration->setCurrentIndex(kPageDatabases);
  // Filling an empty box selects its first item, so the selection is cleared here, after the names
  // are added, or a database would seem shown that was never loaded.
  ShowEmpty();
  // A locked form offers no other database and no change to the list. If loading fails, the
  // message is shown and the dialog still opens, empty.
  if (catalogue_.Locked()) {
    cbDbName->setEnabled(false);
    for (auto* b : {btCreateDatabase, btDeleteDatabase, btRenameDatabase}) b->hide();
    try {
      Load(given);
    } catch (const ECorvalenError& e) {
      link_.ShowError(e.Message());
      ShowEmpty();
    }
  }
  try {
    ShowCapabilities();
  } catch (const ECorvalenError& e) {
    link_.ShowError(e.Message());
  }
  exec();
  return catalogue_.Saved();
}

// The common resting state, used at the start, after a removal and after a failed load. The
// catalogue is cleared together with the widgets so that Current() never names a database the form
// no longer shows.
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
  pcConfiguration->setTabVisible(kPageTables, false);
}

void TConfigurationForm::SetGroupsVisible(bool visible) {
  for (auto* g : optionGroups_) g->setVisible(visible);
}

// Nothing here brings OK and Cancel back: once something has been registered, saved or removed,
// Cancel could no longer take it back. Close accepts, so later edits still come to the save
// question.
void TConfigurationForm::SetCloseOnly() {
  btOk->hide();
  btCancel->hide();
  btClose->show();
}

// Selects the database in the reader, then fills the form from it. An error can leave the widgets
// partly filled, so callers that catch one load another database or call ShowEmpty().
void TConfigurationForm::Load(const std::string& name) {
  link_.SelectDatabase(name, true);
  nbDbName_->setCurrentIndex(0);
  SetGroupsVisible(true);
  eDbLocation->setText(FileQ(link_.Value("Location")));
  eDbLocation->setReadOnly(true);
  btDeleteDatabase->setEnabled(true);
  btRenameDatabase->setEnabled(true);
  btBrowse->hide();
  pcConfiguration->setTabVisible(kPageTables, true);
  btOk->setEnabled(true);
  const TLines settings = SplitLines(link_.Perform("Settings"));
  // A box is checked for exactly "1"; any other value leaves it unchecked.
  auto flag = [&](const char* key) { return ValueOf(settings, key) == "1"; };
  eFileExtension->setText(FileQ(ValueOf(settings, "FileExtension")));
  chDropDefaultExtensions->setChecked(flag("DropDefaultExtensions"));
  chHasHeader->setChecked(flag("HasHeader"));
  SelectChar(cbFieldSeparator, FieldSeparatorItems(), ValueOf(settings, "FieldSeparator"));
  SelectChar(cbDecimalSeparator, DecimalSeparatorItems(), ValueOf(settings, "DecimalSeparator"));
  SelectChar(cbThousandSeparator, ThousandSeparatorItems(), ValueOf(settings, "ThousandSeparator"));
  SelectChar(cbDateSeparator, DateSeparatorItems(), ValueOf(settings, "DateSeparator"));
  SelectChar(cbTimeSeparator, TimeSeparatorItems(), ValueOf(settings, "TimeSeparator"));
  cbDateFormat->setCurrentIndex(TextIndexOf(DateFormatItems(), ValueOf(settings, "DateFormat")));
  // The choices are read back from the box so that the two entries added from the link's texts can
  // match as well.
  std::vector<std::string> booleans;
  for (int i = 0; i < cbBooleanFormat->count(); ++i)
    booleans.push_back(FileS(cbBooleanFormat->itemText(i)));
  cbBooleanFormat->setCurrentIndex(TextIndexOf(booleans, ValueOf(settings, "BooleanFormat")));
  // HasHeader goes to both header boxes, but in this variant the user sees the Excel one, and
  // DialogSettings() takes its value from there.
  if (variant_ == TFileVariant::Excel) {
    chExcelHasHeader->setChecked(flag("HasHeader"));
    chExcelIgnoreEmptyRows->setChecked(flag("IgnoreEmptyRows"));
    chExcelIgnoreStyledRows->setChecked(flag("IgnoreStyledRows"));
  }
  {
    const QSignalBlocker block(cbDbName);
    cbDbName->setCurrentIndex(cbDbName->findText(FileQ(name)));
  }
  // Comes last, so the catalogue moves to the new name only when every setting was read. It also
  // starts the changed flag afresh, which is why Validate() marks the change after this call.
  catalogue_.Shown(name);
}

void TConfigurationForm::ShowCapabilities() {
  link_.LoadCapabilities();
  const TLines caps = link_.Lines("Capabilities");
  const char* const keys[] = {"SupportsBetween", "SupportsStartingWith", "SupportsContaining",
                              "SupportsLike",    "SupportsIn",           "SupportsIsNull",
                              "SupportsDistinct"};
  for (std::size_t i = 0; i < restrictions_.size(); ++i)
    restrictions_[i]->setChecked(ValueOf(caps, keys[i]) == "1");
  // Each index falls back on one side: joins show FROM for "1" and WHERE for anything else, and a
  // delimiter shows the double quote unless the value is a single quote.
  innerJoins_[ValueOf(caps, "SupportsInnerJoin") == "1" ? 0 : 1]->setChecked(true);
  nameDelimiter_[ValueOf(caps, "NameDelimiter") == "'" ? 1 : 0]->setChecked(true);
  constDelimiter_[ValueOf(caps, "ConstDelimiter") == "'" ? 1 : 0]->setChecked(true);
}

// Gives the form's state as "key=value" lines with the keys that Load() reads. A setting added to
// one must be added to the other, or it will be shown and not kept, or kept and not shown.
TLines TConfigurationForm::DialogSettings() const {
  TLines settings = {
      "FileExtension=" + FileS(eFileExtension->text()),
      std::string("DropDefaultExtensions=") + (chDropDefaultExtensions->isChecked() ? "1" : "0"),
      "FieldSeparator=" + CharOf(cbFieldSeparator),
      std::string("HasHeader=") + (chHasHeader->isChecked() ? "1" : "0"),
      "DecimalSeparator=" + CharOf(cbDecimalSeparator),
      "ThousandSeparator=" + CharOf(cbThousandSeparator),
      "DateSeparator=" + CharOf(cbDateSeparator),
      "TimeSeparator=" + CharOf(cbTimeSeparator),
      "DateFormat=" + FileS(cbDateFormat->currentText()),
      "BooleanFormat=" + FileS(cbBooleanFormat->currentText())};
  if (variant_ == TFileVariant::Excel) {
    // Replaces the line written from the plain page's box, which is hidden in this variant and may
    // be out of date.
    SetValue(settings, "HasHeader", chExcelHasHeader->isChecked() ? "1" : "0");
    settings.push_back(std::string("IgnoreEmptyRows=") +
                       (chExcelIgnoreEmptyRows->isChecked() ? "1" : "0"));
    settings.push_back(std::string("IgnoreStyledRows=") +
                       (chExcelIgnoreStyledRows->isChecked() ? "1" : "0"));
  }
  return settings;
}

void TConfigurationForm::SaveTableDefinitions() {
  if (!tablesChanged_ || ReadOnly()) return;
  // Kept by the reader with the other tables' changes until the save.
  link_.Perform("KeepFieldDefs");
  // Cleared only when the reader has taken the definitions: if Perform() throws, the flag stays
  // set and the next attempt sends them again.
  tablesChanged_ = false;
  Changed();
}

// Asks whether to keep pending changes and writes them. A refusal returns normally, so callers go
// on as after a save; an error is thrown, and they stay where they are.
void TConfigurationForm::Save() {
  // Must come before the test for pending changes: edits to a table's fields alone count as a
  // change of the database only after this call.
  SaveTableDefinitions();
  if (ReadOnly() || !catalogue_.HasPendingChanges()) return;
  const std::string name = catalogue_.Current();
  if (!link_.Confirm(MakeMsg(Msg::SaveDatabaseChangesQuestion, name, " ?", false))) {
    link_.Perform("ForgetDefinitions");
    return;
  }
  // The settings go to the reader first and are then written, followed by the definitions. The
  // catalogue notes the save only after all three, so a failure halfway leaves the changes
  // pending.
  link_.Perform("ApplySettings", JoinLines(DialogSettings()));
  link_.Perform("WriteSettings");
  link_.Perform("WriteDefinitions");
  catalogue_.NoteSaved();
  SetCloseOnly();
}

// Asks before leaving only if the database shown is changed, was created in this dialog and has an
// empty table list. Renamed databases are not asked about, because Validate() sets createdHere_
// only for new ones.
bool TConfigurationForm::MayLeave() {
  // A database catalogued here whose tables were never listed.
  if (!catalogue_.Changed() || catalogue_.Current().empty() ||
      !SameTextLocale(catalogue_.Current(), createdHere_) || cbTable->count() > 0)
    return true;
  return link_.Confirm(MessageText(Msg::UncataloguedTablesQuestion));
}

// Serves both the new database and the rename, which differ in what stays editable: a rename keeps
// the location read-only and changes the name alone. If saving the database shown fails, the form
// stays on it.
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
    // Copied before the catalogue changes state, since Current() returns a reference to the
    // catalogue's own string.
    const std::string name = catalogue_.Current();
    catalogue_.StartRename();
    eDbName->setText(FileQ(name));
  } else {
    catalogue_.StartCreate();
    // There are no tables to list before the location is validated. During a rename the tab stays
    // visible, but PageChanged() sends the user back from it.
    pcConfiguration->setTabVisible(kPageTables, false);
    eDbName->clear();
    eDbLocation->clear();
    eDbLocation->setReadOnly(false);
    btBrowse->show();
  }
  eDbName->setFocus();
}

void TConfigurationForm::LocationEdited() {
  const std::string location = FileS(eDbLocation->text());
  // Each edit of the location replaces the proposed name, including one typed by hand before.
  if (catalogue_.Mode() == TFormMode::Create && !location.empty())
    eDbName->setText(FileQ(ProposedDatabaseName(location)));
  // Needed besides the handler on eDbName: emptying the location leaves the name as it is, so that
  // handler does not run and the button would stay enabled.
  btValidate->setEnabled(!eDbName->text().isEmpty() && !location.empty());
}

// Registers the typed database and loads it. All checks come first, so a refused name or location
// leaves the registration and the form untouched.
void TConfigurationForm::Validate() {
  const std::string name = FileS(eDbName->text());
  const std::string location = WithoutTrailingSeparator(FileS(eDbLocation->text()));
  catalogue_.CheckNew({name, location, false, {}});
  // The name becomes the definition file's name in the database's folder.
  CheckPlainName(name);
  const std::string previous = catalogue_.RenamedFrom();
  // A rename to a name that SameTextLocale takes as the same moves and unregisters nothing; the
  // registration below is simply made again.
  const bool renamed = !previous.empty() && !SameTextLocale(previous, name);
  if (renamed) {
    // The definitions move while the old name is still registered: if the move fails, the database
    // stays available under its old name.
    link_.Perform("MoveDefinitions", filewire::JoinParts({previous, name}));
    link_.UnregisterDatabase(previous);
    cbDbName->removeItem(cbDbName->findText(FileQ(previous)));
  }
  link_.RegisterDatabase(name, location);
  if (cbDbName->findText(FileQ(name)) < 0) cbDbName->addItem(FileQ(name));
  catalogue_.Validated(name);
  if (previous.empty()) createdHere_ = name;
  try {
    Load(name);
  } catch (...) {
    // Only a database just catalogued that does not open leaves the catalogue again.
    link_.UnregisterDatabase(name);
    cbDbName->removeItem(cbDbName->findText(FileQ(name)));
    catalogue_.ValidationFailed(name);
    ShowEmpty();
    // Thrown on so that the button's handler shows the message, after the form has been put back
    // in order.
    throw;
  }
  // After Load(), because that resets the flag and MarkChanged() sets it only while a database is
  // showing. It makes the next Save() ask about the settings of the database just registered.
  catalogue_.MarkChanged();
  SetCloseOnly();
}

// Pending edits of the database are dropped without a save question, since Save() is not called.
// The widgets change only after the removal succeeded, so on an error the database stays on
// display.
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
  cbDbName->removeItem(cbDbName->findText(FileQ(name)));
  catalogue_.Removed();
  ShowEmpty();
  SetCloseOnly();
}

// The box already shows the new choice when this runs, so the database to return to comes from the
// catalogue. Refusing to leave or failing to save puts the box back and loads nothing.
void TConfigurationForm::Choose() {
  const std::string chosen = FileS(cbDbName->currentText());
  const std::string previous = catalogue_.Current();
  const auto back = [&] {
    const QSignalBlocker block(cbDbName);
    cbDbName->setCurrentIndex(cbDbName->findText(FileQ(previous)));
  };
  if (!MayLeave()) return back();
  try {
    Save();
  } catch (const ECorvalenError& e) {
    link_.ShowError(e.Message());
    return back();
  }
  try {
    Load(chosen);
  } catch (const ECorvalenError& e) {
    // The chosen database stays catalogued; the one shown before comes back.
    link_.ShowError(e.Message());
    // The failed load may have filled part of the form and selected another database in the
    // reader, so the previous one is loaded in full again. If that fails too, the form is emptied
    // without a second message.
    if (previous.empty()) return ShowEmpty();
    try {
      Load(previous);
    } catch (const ECorvalenError&) {
      ShowEmpty();
    }
  }
}

void TConfigurationForm::PageChanged(int index) {
  if (catalogue_.Mode() == TFormMode::Create && index != kPageDatabases) {
    // This calls PageChanged() again with page 0, which passes the test above and ends in
    // ClearGrid(), so there is no loop.
    pcConfiguration->setCurrentIndex(kPageDatabases);
    return;
  }
  if (index != kPageTables) return ClearGrid();
  try {
    // The tables must be read with the separators and options now on the form. This only hands
    // them to the reader; writing them is left to Save().
    if (!ReadOnly()) link_.Perform("ApplySettings", JoinLines(DialogSettings()));
    laDbName->setText(FileQ(catalogue_.Current()));
    ClearGrid();
    const TLines files = SplitLines(link_.Perform("TableFiles"));
    cbTable->clear();
    for (const auto& f : files) cbTable->addItem(FileQ(f));
    const TLines catalogued = SplitLines(link_.Perform("Catalogue"));
    // Only the counts are compared: five files against four catalogued tables start the check,
    // while equal counts do not, even if the names differ. The box must be filled before, as
    // CheckTables() works through it.
    if (!ReadOnly() && !files.empty() && files.size() != catalogued.size()) CheckTables();
    // The count is taken after the check, which may have removed items from the box; with none
    // left, -1 just clears the page.
    ShowTable(cbTable->count() > 0 ? 0 : -1);
  } catch (const ECorvalenError& e) {
    link_.ShowError(e.Message());
  }
}

void TConfigurationForm::ClearGrid() {
  // Removing the columns deletes their cells, while the rows and their labels stay for the next
  // table.
  grData->setColumnCount(0);
  eFieldName->clear();
  eFieldName->hide();
  cbFieldType->hide();
}

// Analyses a table and shows its fields and samples; -1 shows none. The index and the empty view
// are set before the analysis, so after an error currentTable_ already names the new table and
// view_ has no fields to edit.
void TConfigurationForm::ShowTable(int index) {
  ClearGrid();
  currentTable_ = index;
  view_ = {};
  if (index < 0) return;
  const std::string table = FileS(cbTable->itemText(index));
  view_ = ParseTableView(link_.Perform("Analyse", table));
  // Results above 1 mean that the analysis itself gave something to keep, so the definitions are
  // sent on leaving the table even if the user edits nothing.
  tablesChanged_ = view_.Result > 1;
  if (view_.Result == 2) link_.Warn(MakeMsg(Msg::TableDescriptionChanged, table, "", false));
  const int fields = int(view_.Fields.size());
  grData->setColumnCount(fields);
  for (int c = 0; c < fields; ++c) {
    const TFieldView& f = view_.Fields[std::size_t(c)];
    grData->setItem(0, c, new QTableWidgetItem(FileQ(f.Name)));
    grData->setItem(1, c, new QTableWidgetItem(FileQ(link_.Text(kFirstTypeText + f.Type))));
    // At most twelve samples fit: r stops at 11, which is grid row 13. Records shorter than the
    // field list leave their last cells empty.
    for (std::size_t r = 0; r < view_.Rows.size() && r + 2 < kGridRows; ++r)
      if (std::size_t(c) < view_.Rows[r].size())
        grData->setItem(int(r) + 2, c, new QTableWidgetItem(FileQ(view_.Rows[r][std::size_t(c)])));
  }
  if (variant_ == TFileVariant::Excel) {
    const bool header = chExcelHasHeader->isChecked();
    laHeaderRow_->setVisible(header);
    eHeaderRow->setVisible(header);
    const QSignalBlocker block(eHeaderRow);
    // An empty or non-numeric answer becomes 0, shown as no header row.
    eHeaderRow->setValue(std::atoi(link_.Perform("HeaderRow").c_str()));
  }
  {
    const QSignalBlocker block(cbTable);
    cbTable->setCurrentIndex(index);
  }
  grData->scrollToTop();
  grData->horizontalScrollBar()->setValue(0);
  PlaceCellEditor({1, 0});
}

void TConfigurationForm::TableChosen() {
  const int chosen = cbTable->currentIndex();
  try {
    // Has to come before ShowTable(), which sets tablesChanged_ anew for the chosen table and
    // would lose the edits of the one being left.
    SaveTableDefinitions();
  } catch (const ECorvalenError& e) {
    link_.ShowError(e.Message());
    const QSignalBlocker block(cbTable);
    cbTable->setCurrentIndex(currentTable_);
    return;
  }
  // Kept here because ShowTable() overwrites currentTable_ before its analysis can fail.
  const int previous = currentTable_;
  try {
    ShowTable(chosen);
  } catch (const ECorvalenError& e) {
    link_.ShowError(e.Message());
    if (previous >= 0 && previous != chosen) ShowTable(previous);
  }
}

// Puts the name field or the type list over a cell. Editor columns count from 1 and grid columns
// from 0, so column 3 edits view_.Fields[2]; a column outside 1 to the field count only hides the
// editors.
void TConfigurationForm::PlaceCellEditor(TEditorCell cell) {
  eFieldName->hide();
  cbFieldType->hide();
  const int fields = int(view_.Fields.size());
  editor_ = cell;
  if (ReadOnly() || currentTable_ < 0 || fields == 0 || cell.Column < 1 || cell.Column > fields)
    return;
  const TFieldView& f = view_.Fields[std::size_t(cell.Column - 1)];
  grData->setCurrentCell(cell.Row, cell.Column - 1);
  // Scrolling comes before the rectangle is taken, because the rectangle depends on the scroll
  // position.
  grData->scrollToItem(grData->item(cell.Row, cell.Column - 1));
  const QRect rect = grData->visualItemRect(grData->item(cell.Row, cell.Column - 1));
  if (cell.Row == 0) {
    {
      const QSignalBlocker block(eFieldName);
      eFieldName->setText(FileQ(f.Name));
    }
    eFieldName->setGeometry(rect);
    eFieldName->show();
    eFieldName->setFocus();
  } else {
    cbFieldType->clear();
    // The offered types depend on the field. The code is kept as item data, so the current type is
    // found by number and not by its translated caption.
    for (int type : OfferedTypes(f))
      cbFieldType->addItem(FileQ(link_.Text(kFirstTypeText + type)), type);
    cbFieldType->setCurrentIndex(cbFieldType->findData(f.Type));
    cbFieldType->setGeometry(rect);
    cbFieldType->show();
    cbFieldType->setFocus();
  }
}

// Runs at each keystroke: typing "Net" in the third column sends index 2 with "N", "Ne" and "Net".
// An empty text is not sent, so the field keeps its last name while the user clears the box.
void TConfigurationForm::FieldNameEdited() {
  const std::string text = FileS(eFieldName->text());
  if (currentTable_ < 0 || text.empty()) return;
  try {
    link_.Perform("SetField", filewire::JoinParts({std::to_string(editor_.Column - 1), text, ""}));
  } catch (const ECorvalenError& e) {
    link_.ShowError(e.Message());
    return;
  }
  // The view and the grid follow only after the reader accepted the name, so the three stay alike
  // when it refuses.
  view_.Fields[std::size_t(editor_.Column - 1)].Name = text;
  grData->item(0, editor_.Column - 1)->setText(eFieldName->text());
  tablesChanged_ = true;
}

void TConfigurationForm::FieldTypeChosen() {
  const int type = cbFieldType->currentData().toInt();
  try {
    // The same request as for a name, with the name part left empty and the type code in the third
    // part.
    link_.Perform("SetField", filewire::JoinParts(
                                  {std::to_string(editor_.Column - 1), "", std::to_string(type)}));
  } catch (const ECorvalenError& e) {
    link_.ShowError(e.Message());
    return;
  }
  view_.Fields[std::size_t(editor_.Column - 1)].Type = type;
  grData->item(1, editor_.Column - 1)->setText(cbFieldType->currentText());
  tablesChanged_ = true;
}

// Returning true for Tab and Shift+Tab keeps Qt from moving the focus out of the grid; the comma
// expression places the editor first and then gives true.
bool TConfigurationForm::eventFilter(QObject* watched, QEvent* event) {
  const int fields = int(view_.Fields.size());
  if (event->type() == QEvent::KeyPress && (watched == eFieldName || watched == cbFieldType)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Tab) return PlaceCellEditor(NextEditorCell(editor_, fields)), true;
    if (key == Qt::Key_Backtab) return PlaceCellEditor(PreviousEditorCell(editor_, fields)), true;
    // The arrows switch between the name and type rows: 1 - 0 gives 1. The type list is left out
    // because there they choose an item.
    if (watched == eFieldName && (key == Qt::Key_Up || key == Qt::Key_Down))
      return PlaceCellEditor({editor_.Column, 1 - editor_.Row}), true;
  }
  if (event->type() == QEvent::MouseButtonRelease && watched == grData->viewport()) {
    const QModelIndex at = grData->indexAt(static_cast<QMouseEvent*>(event)->pos());
    // Only the name and type rows open an editor; samples are not editable. The column gets 1
    // added to match the editor's count.
    if (at.isValid() && at.row() <= 1) PlaceCellEditor({at.column() + 1, at.row()});
  }
  return QDialog::eventFilter(watched, event);
}

// Compares the catalogue with the files listed in cbTable, in two passes: first catalogued tables
// without a file are dropped, then each file is analysed and sorted by its result. Result 1 needs
// no entry in the report.
void TConfigurationForm::CheckTables() {
  // The host's progress window names each table while it is analysed.
  const std::string checking = link_.Text(8690);
  TLinkProgress progress(link_, checking);
  TStructureCheck check;
  const TLines catalogued = SplitLines(link_.Perform("Catalogue"));
  // MatchFixedString ignores case, so a table whose file name differs only in case is not dropped.
  for (auto it = catalogued.rbegin(); it != catalogued.rend(); ++it)
    if (cbTable->findText(FileQ(*it), Qt::MatchFixedString) < 0) {
      link_.Perform("DropTable", *it);
      check.Removed.push_back(*it);
    }
  // Runs from the end because items may be removed on the way: taking out item 3 moves only those
  // after it, which are already done.
  for (int i = cbTable->count() - 1; i >= 0; --i) {
    const std::string table = FileS(cbTable->itemText(i));
    progress.SetLabel(checking + " " + table);
    int result = 0;
    try {
      result = ParseTableView(link_.Perform("Analyse", table)).Result;
    } catch (const ECorvalenError&) {
      // A table that cannot be analysed is reported as unrecognised, and the check goes on with
      // the others.
      result = 0;
    }
    if (result == 0) check.Unrecognised.push_back(table);
    else if (result == 2) check.Restructured.push_back(table);
    else if (result == 3) check.Added.push_back(table);
    else if (result == 4) cbTable->removeItem(i);
  }
  if (!check.Empty()) Changed();
  link_.Inform(StructureReport(check));
}

// Accepting and rejecting both end here. Returning before QDialog::done() keeps the dialog open,
// which happens when the user refuses to leave or the save fails.
void TConfigurationForm::done(int result) {
  if (result == QDialog::Accepted) {
    if (!MayLeave()) return;
    try {
      Save();
    } catch (const ECorvalenError& e) {
      link_.ShowError(e.Message());
      return;
    }
  }
  // What was not saved is dropped: the reader serves its host again.
  try {
    // Runs after a save as well as after Cancel. An error is swallowed, since it must not keep the
    // dialog from closing.
    link_.Perform("ForgetDefinitions");
  } catch (const ECorvalenError&) {
  }
  QDialog::done(result);
}

}  // namespace qy::Configuration2
