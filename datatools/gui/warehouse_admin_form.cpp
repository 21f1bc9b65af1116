/*
 * Lets the user choose the connector and database that serve as the data warehouse, look at and
 * delete its tables, and maintain the update lists. The constructor builds three tab pages, wires
 * them and fills them from the settings; after that a new connector refills the databases, a new
 * database refills the tables, and such changes set Modified. List edits stay in settings_.Lists
 * until done() writes them together with the warehouse choice. Work on databases and tables goes
 * through the functions of a TWarehouseCatalog, which are tested before each call, so a catalogue
 * may leave some empty. AdministerDataWarehouse supplies the environment's catalogue and settings
 * and runs the dialog between the repository's ReOpen and Open.
 */
#include "datatools/gui/warehouse_admin_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "datatools/gui/dataset_dialogs.h"
#include "datatools/gui/warehouse_update_list_form.h"
#include "env/data_connector.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/repository.h"
#include "env/environment.h"
#include "env/real_table.h"
#include "lib/config.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/translate.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/strings/characters.h"
#include "platform/ini_file.h"
#include "platform/ui_service.h"

namespace qy {

namespace {

namespace fs = std::filesystem;

// The favourites folder's description in the user's language.
constexpr std::uint16_t kWarehouseFolderDescription = 606;

// Decides whether ConnectorChanged filters out the demonstration database and offers a new one;
// the name is the one RegisterTextDatabase registers under.
bool IsTextFile(const std::string& connector) { return SameTextLocale(connector, "TextFile"); }

// The "Connection1" of a favourites folder below "Live", or nothing.
std::optional<std::string> FavoritesConnection(const std::string& favorites,
                                               const std::string& name) {
  // With favourites in "fav" and the name "Sales" this reads fav/Live/Sales/Folder.ini.
  const fs::path ini = fs::path(favorites) / "Live" / name / "Folder.ini";
  std::error_code ec;
  // A missing file gives nullopt, while a file without the key gives an empty string, so the
  // caller can tell a free name from a folder that exists without a connection.
  if (!fs::exists(ini, ec)) return std::nullopt;
  return IniFile(ini.string()).ReadString("Connections", "Connection1", "");
}

}  // namespace

// The fill at the end calls ConnectorChanged and DatabaseChanged directly, because
// QComboBox::activated reports user choices and not setCurrentIndex. Both need the widgets of the
// three pages, so the pages come first.
TDlgDataWarehouseAdminForm::TDlgDataWarehouseAdminForm(TWarehouseCatalog catalog,
                                                       TWarehouseSettings settings, TConfig& config,
                                                       QWidget* parent)
    : QDialog(parent),
      catalog_(std::move(catalog)),
      settings_(std::move(settings)),
      config_(config) {
  setObjectName("DlgDataWarehouseAdminForm");
  SetTextNumber(this, Msg::WarehouseAdminCaption);
  auto* main = new QVBoxLayout(this);
  pcDataWarehouse = Named<QTabWidget>(this, "pcDataWarehouse");
  tabDatabase = BuildDatabasePage();
  tabTables = BuildTablesPage();
  tabUpdateLists = BuildListsPage();
  // RefreshTables addresses the pages by position: the tables must stay at index 1 and the update
  // lists at index 2.
  pcDataWarehouse->addTab(tabDatabase, Q(LangStr(Msg::WarehouseDatabaseTab)));
  pcDataWarehouse->addTab(tabTables, Q(LangStr(Msg::WarehouseTablesTab)));
  pcDataWarehouse->addTab(tabUpdateLists, Q(LangStr(Msg::UpdateListsTab)));
  main->addWidget(pcDataWarehouse, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btClose = Named<QPushButton>(this, "btClose", Msg::CloseButton);
  btClose->setDefault(true);
  buttons->addWidget(btClose);
  main->addLayout(buttons);
  TranslateForm(this);
  setMinimumSize(560, 380);
  Connect();
  // A public member, so the owner can put another editor in its place after construction. The
  // default hands name and lines back after OK and returns before assigning them on any other
  // result.
  EditUpdateList = [this](std::vector<std::string> others, std::string& name,
                          std::vector<std::string>& lines) {
    TDlgDataWarehouseUpdateListForm editor(std::move(others), name, lines, this);
    // The pointer is copied into the callback and may be null, the default in TWarehouseSettings;
    // when set, the repository must outlive the dialog.
    TRepository* repository = settings_.Repository;
    editor.ReportParams = [repository](const std::string& report) {
      return UpdateListReportParams(report, repository);
    };
    if (editor.exec() != QDialog::Accepted) return false;
    name = editor.ListName;
    lines = editor.Lines;
    return true;
  };

  // The warehouse read at opening, else a text-file one proposed.
  const std::string proposed = settings_.Connector.empty() ? "TextFile" : settings_.Connector;
  // An error raised while the connectors or databases are read is shown, and the dialog still
  // opens with what was filled so far.
  Guarded([&] {
    if (catalog_.Connectors)
      for (const auto& c : catalog_.Connectors()) cbConnector->addItem(Q(c));
    // Sorting moves the rows, so it has to precede findText, whose result is used as an index.
    cbConnector->model()->sort(0);
    // MatchFixedString compares the whole text without regard to case, so a stored "textfile"
    // still finds "TextFile".
    const int found = cbConnector->findText(Q(proposed), Qt::MatchFixedString);
    if (found < 0) return;
    cbConnector->setCurrentIndex(found);
    ConnectorChanged();
    const int db = cbDatabase->findText(Q(settings_.Database), Qt::MatchFixedString);
    // ConnectorChanged has put the "none" item at index 0, which is also the fallback when the
    // stored database no longer exists.
    cbDatabase->setCurrentIndex(settings_.Database.empty() || db < 0 ? 0 : db);
    DatabaseChanged();
  });
  // Row i of lbUpdateLists stands for settings_.Lists[i]. Editing and deleting index both with the
  // same row, so the two must grow and shrink together.
  for (const auto& list : settings_.Lists) lbUpdateLists->addItem(Q(list.first));
  RefreshListButtons();
  pcDataWarehouse->setCurrentIndex(0);
  // The fill above went through the handlers that set Modified; without this reset, merely opening
  // and closing the dialog would write the settings.
  Modified = false;
}

// The creation panel is built hidden; DatabaseChanged shows it through PrepareNewDatabase when the
// new-database item is chosen and hides it for other choices.
QWidget* TDlgDataWarehouseAdminForm::BuildDatabasePage() {
  auto* page = Named<QWidget>(this, "tabDatabase");
  auto* layout = new QVBoxLayout(page);
  auto* form = new QFormLayout;
  cbConnector = Named<QComboBox>(page, "cbConnector");
  cbDatabase = Named<QComboBox>(page, "cbDatabase");
  form->addRow(Named<QLabel>(page, "Label1", Msg::WarehouseConnectorLabel), cbConnector);
  form->addRow(Named<QLabel>(page, "Label2", Msg::WarehouseDatabaseTab), cbDatabase);
  layout->addLayout(form);
  auto* panel = Named<QGroupBox>(page, "pnCreateDatabase", Msg::CreateDatabaseTitle);
  pnCreateDatabase = panel;
  auto* create = new QFormLayout(panel);
  auto* path = new QHBoxLayout;
  eDataPath = Named<QLineEdit>(panel, "eDataPath");
  btBrowse = Named<QPushButton>(panel, "btBrowse", Msg::BrowseButton);
  path->addWidget(eDataPath, 1);
  path->addWidget(btBrowse);
  create->addRow(Named<QLabel>(panel, "Label3", Msg::WarehouseDataFolderLabel), path);
  eDatabaseName = Named<QLineEdit>(panel, "eDatabaseName");
  // The name is derived from the folder or proposed by PrepareNewDatabase, not typed.
  eDatabaseName->setReadOnly(true);
  create->addRow(Named<QLabel>(panel, "Label4", Msg::WarehouseDatabaseNameLabel), eDatabaseName);
  btCreateDatabase = Named<QPushButton>(panel, "btCreateDatabase", Msg::CreateDatabaseButton);
  // Stays off until the folder's textChanged handler gets a non-empty name from the path.
  btCreateDatabase->setEnabled(false);
  create->addRow(QString(), btCreateDatabase);
  pnCreateDatabase->hide();
  layout->addWidget(pnCreateDatabase);
  layout->addStretch();
  return page;
}

QWidget* TDlgDataWarehouseAdminForm::BuildTablesPage() {
  auto* page = Named<QWidget>(this, "tabTables");
  auto* layout = new QHBoxLayout(page);
  lbTables = Named<QListWidget>(page, "lbTables");
  layout->addWidget(lbTables, 1);
  auto* side = new QVBoxLayout;
  btShowTableDef = Named<QPushButton>(page, "btShowTableDef", Msg::ShowTableDefButton);
  btShowTableData = Named<QPushButton>(page, "btShowTableData", Msg::ShowTableDataButton);
  btDeleteTable = Named<QPushButton>(page, "btDeleteTable", Msg::DeleteTableButton);
  // These act on the current table, so they start disabled and RefreshTableButtons turns them on
  // with a selection.
  for (auto* b : {btShowTableDef, btShowTableData, btDeleteTable}) {
    b->setEnabled(false);
    side->addWidget(b);
  }
  side->addStretch();
  layout->addLayout(side);
  return page;
}

QWidget* TDlgDataWarehouseAdminForm::BuildListsPage() {
  auto* page = Named<QWidget>(this, "tabUpdateLists");
  auto* layout = new QHBoxLayout(page);
  lbUpdateLists = Named<QListWidget>(page, "lbUpdateLists");
  layout->addWidget(lbUpdateLists, 1);
  auto* side = new QVBoxLayout;
  btAddUpdateList = Named<QPushButton>(page, "btAddUpdateList", Msg::NewUpdateListButton);
  btEditUpdateList = Named<QPushButton>(page, "btEditUpdateList", Msg::EditUpdateListButton);
  btDeleteUpdateList = Named<QPushButton>(page, "btDeleteUpdateList", Msg::DeleteUpdateListButton);
  btEditUpdateList->setEnabled(false);
  btDeleteUpdateList->setEnabled(false);
  for (auto* b : {btAddUpdateList, btEditUpdateList, btDeleteUpdateList}) side->addWidget(b);
  side->addStretch();
  layout->addLayout(side);
  return page;
}

// Handlers that reach the catalogue run inside Guarded, so an error raised there is shown and the
// dialog stays open.
void TDlgDataWarehouseAdminForm::Connect() {
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(cbConnector, &QComboBox::activated, this,
          [this] { Guarded([this] { ConnectorChanged(); }); });
  connect(cbDatabase, &QComboBox::activated, this,
          [this] { Guarded([this] { DatabaseChanged(); }); });
  // Also runs when the text is set by code, so Browse and PrepareNewDatabase update the name and
  // the button through it.
  connect(eDataPath, &QLineEdit::textChanged, this, [this](const QString& text) {
    const std::string name = WarehouseNameOfFolder(text.toStdString());
    eDatabaseName->setText(Q(name));
    btCreateDatabase->setEnabled(!name.empty());
  });
  connect(btBrowse, &QPushButton::clicked, this, [this] {
    const auto folder =
        UI().SelectFolder(LangStr(Msg::WarehouseDataFolderLabel), settings_.SuiteFolder);
    // Appending an empty path component adds a trailing separator where there is none: "/data/w"
    // becomes "/data/w/".
    if (folder) eDataPath->setText(Q((fs::path(*folder) / "").string()));
  });
  connect(btCreateDatabase, &QPushButton::clicked, this,
          [this] { Guarded([this] { CreateDatabase(); }); });
  connect(lbTables, &QListWidget::currentRowChanged, this, [this] { RefreshTableButtons(); });
  connect(btShowTableDef, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      if (catalog_.ShowTableDef) catalog_.ShowTableDef(Connector(), Database(), Table());
    });
  });
  connect(btShowTableData, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      if (catalog_.ShowTableData) catalog_.ShowTableData(Connector(), Database(), Table());
    });
  });
  connect(btDeleteTable, &QPushButton::clicked, this,
          [this] { Guarded([this] { DeleteTable(); }); });
  connect(lbUpdateLists, &QListWidget::currentRowChanged, this, [this] { RefreshListButtons(); });
  connect(btAddUpdateList, &QPushButton::clicked, this, [this] { AddUpdateList(); });
  connect(btEditUpdateList, &QPushButton::clicked, this,
          [this] { EditList(lbUpdateLists->currentRow()); });
  connect(btDeleteUpdateList, &QPushButton::clicked, this, [this] { DeleteUpdateList(); });
}

// Catches ECorvalenError and nothing else; other exceptions pass through. The action stops where
// it raised, so statements after that point, such as setting Modified, do not run.
void TDlgDataWarehouseAdminForm::Guarded(const std::function<void()>& action) {
  try {
    action();
  } catch (const ECorvalenError& e) {
    UnRaiseError(e);
  }
}

std::string TDlgDataWarehouseAdminForm::Connector() const {
  return cbConnector->currentText().toStdString();
}
std::string TDlgDataWarehouseAdminForm::Database() const {
  return cbDatabase->currentText().toStdString();
}
// Returns an empty string when no row is current, which DeleteTable treats as nothing to do.
std::string TDlgDataWarehouseAdminForm::Table() const {
  const auto* item = lbTables->currentItem();
  return item ? item->text().toStdString() : std::string();
}

// The connector's databases after "[Néant]"; a text-file warehouse may be a
// new database, never the demonstration's.
void TDlgDataWarehouseAdminForm::ConnectorChanged() {
  // The box is rebuilt in a fixed order: the "none" item at index 0, the databases, then the
  // new-database item for text files. If reading the databases raises, only the "none" item is
  // left.
  cbDatabase->clear();
  cbDatabase->addItem(Q(LangStr(Msg::NoneItem)));
  std::vector<std::string> names =
      catalog_.Databases ? catalog_.Databases(Connector()) : std::vector<std::string>{};
  if (IsTextFile(Connector())) {
    std::erase_if(names, [](const std::string& n) { return SameTextLocale(n, "Tx_Demo"); });
    // Kept for PrepareNewDatabase, which proposes a name from it, and CreateDatabase, which checks
    // the new name against it.
    textDatabases_ = names;
  }
  for (const auto& n : names) cbDatabase->addItem(Q(n));
  if (IsTextFile(Connector())) cbDatabase->addItem(Q(LangStr(Msg::NewDatabaseItem)));
  cbDatabase->setCurrentIndex(0);
  pnCreateDatabase->hide();
  // Index 0 is a bracketed placeholder, so this empties the table list and hides the other two
  // tabs.
  RefreshTables();
  Modified = true;
}

void TDlgDataWarehouseAdminForm::DatabaseChanged() {
  // The two special items are recognised by their displayed text, so the comparison must use the
  // same messages ConnectorChanged filled the box with.
  if (Database() == LangStr(Msg::NewDatabaseItem)) {
    PrepareNewDatabase();
  } else {
    pnCreateDatabase->hide();
    if (Database() != LangStr(Msg::NoneItem)) OfferFavoritesFolder();
  }
  RefreshTables();
  Modified = true;
}

// The tables and lists belong to a real database only.
void TDlgDataWarehouseAdminForm::RefreshTables() {
  // Placeholder items are told from databases by their leading bracket: "[Néant]" hides both tabs,
  // "Sales" shows them. A translation of a placeholder without the bracket would pass for a
  // database here and in done().
  const bool real = !Database().empty() && Database()[0] != '[';
  pcDataWarehouse->setTabVisible(1, real);
  pcDataWarehouse->setTabVisible(2, real);
  lbTables->clear();
  if (real && catalog_.Tables)
    for (const auto& t : catalog_.Tables(Connector(), Database())) lbTables->addItem(Q(t));
  // Clearing the list drops the selection, so the buttons are brought in line even when no tables
  // follow.
  RefreshTableButtons();
}

void TDlgDataWarehouseAdminForm::RefreshTableButtons() {
  const bool selected = lbTables->currentItem() != nullptr;
  for (auto* b : {btShowTableDef, btShowTableData, btDeleteTable}) b->setEnabled(selected);
}

void TDlgDataWarehouseAdminForm::RefreshListButtons() {
  const bool selected = lbUpdateLists->currentRow() >= 0;
  btEditUpdateList->setEnabled(selected);
  btDeleteUpdateList->setEnabled(selected);
}

void TDlgDataWarehouseAdminForm::PrepareNewDatabase() {
  // The path goes first: its textChanged handler writes a name taken from the folder, which the
  // next line replaces with the proposed one. In the other order the proposal would be lost.
  eDataPath->setText(Q(ProposedWarehouseFolder(settings_.SuiteFolder)));
  eDatabaseName->setText(Q(ProposedWarehouseName(textDatabases_)));
  pnCreateDatabase->show();
  eDataPath->setFocus();
}

void TDlgDataWarehouseAdminForm::CreateDatabase() {
  const std::string name = eDatabaseName->text().toStdString();
  std::string folder = eDataPath->text().toStdString();
  // Checked before any folder or file is touched, so an error raised here leaves the disk as it
  // was.
  CheckNewWarehouse(name, textDatabases_);
  std::error_code ec;
  // Three cases: a folder with content needs a warning accepted, an empty one is used without a
  // question, and a missing one is created after confirmation. Refusing either question ends the
  // method with nothing registered.
  if (fs::is_directory(folder, ec) && !fs::is_empty(folder, ec)) {
    if (!MsgWarning(Msg::FolderNotEmpty, folder, true)) return;
  } else if (!fs::is_directory(folder, ec)) {
    if (!MsgConfirmation(Msg::CreateDirectoryQuestion, folder)) return;
    fs::create_directories(folder);
  }
  // Clears away a dictionary file already stored under this name before the database is
  // registered; with an error code passed, a missing file is no obstacle.
  fs::remove(WarehouseDictionaryFile(settings_.LocalDictionaryFolder, name), ec);
  if (catalog_.RegisterTextDatabase) catalog_.RegisterTextDatabase(name, folder);
  // Reads the databases again so that the new one appears in the box. It also resets the choice to
  // index 0, which is why the selection comes afterwards.
  ConnectorChanged();
  // findText gives -1 when the name is not listed; max turns that into 0, the "none" item.
  cbDatabase->setCurrentIndex(std::max(0, cbDatabase->findText(Q(name), Qt::MatchFixedString)));
  DatabaseChanged();
}

// A favourites folder for the warehouse, offered once the dialog is shown.
void TDlgDataWarehouseAdminForm::OfferFavoritesFolder() {
  // shown_ is still false while the constructor fills the dialog, so restoring the stored
  // warehouse asks no question.
  if (!shown_ || settings_.FavoritesFolder.empty()) return;
  const std::string favorites = settings_.FavoritesFolder;
  // The callback lets the naming rule look up which connection an existing folder holds. An empty
  // result means there is nothing to offer.
  const auto name = WarehouseFavoritesName(Connector(), Database(), [&](const std::string& n) {
    return FavoritesConnection(favorites, n);
  });
  if (name && MsgConfirmation(Msg::OfferFavoritesFolder)) {
    const fs::path folder = fs::path(favorites) / "Live" / *name;
    WriteWarehouseFolderIni(folder.string(), Connector(), Database(), settings_.UserLanguage,
                            settings_.UserDescription);
    // Saved after the ini file has been written to the same folder, as QPixmap::save does not
    // create directories.
    style()
        ->standardIcon(QStyle::SP_DriveHDIcon)
        .pixmap(32)
        .save(Q((folder / "Folder.ico").string()), "ICO");
    if (FavoritesChanged) FavoritesChanged();
    MsgInformation(Msg::FavoritesFolderCreated, *name);
  }
  Modified = true;
}

void TDlgDataWarehouseAdminForm::DeleteTable() {
  const std::string table = Table();
  // Unlike the list edits, the deletion takes effect at once and closing the dialog cannot undo
  // it, hence the question first.
  if (table.empty() || !MsgConfirmation(Msg::DeleteThisTable, table)) return;
  if (catalog_.DeleteTable) catalog_.DeleteTable(Connector(), Database(), table);
  RefreshTables();
  // Needed beyond the warehouse choice: done() saves the repository's dictionary only when
  // Modified is set.
  Modified = true;
}

// Gives the editor the names already taken by other lists. The row's own name is left out, so a
// list can keep its name.
std::vector<std::string> TDlgDataWarehouseAdminForm::ListNamesBut(int row) const {
  std::vector<std::string> names;
  for (int i = 0; i < static_cast<int>(settings_.Lists.size()); ++i)
    if (i != row) names.push_back(settings_.Lists[i].first);
  return names;
}

void TDlgDataWarehouseAdminForm::AddUpdateList() {
  // Starts without lines, so if the editor is cancelled EditList removes it again.
  settings_.Lists.emplace_back(LangStr(Msg::NewUpdateListName), std::vector<std::string>{});
  lbUpdateLists->addItem(Q(settings_.Lists.back().first));
  lbUpdateLists->setCurrentRow(lbUpdateLists->count() - 1);
  EditList(lbUpdateLists->count() - 1);
  Modified = true;
}

// A list left without lines, even after Cancel, goes at once.
void TDlgDataWarehouseAdminForm::EditList(int row) {
  if (row < 0 || row >= static_cast<int>(settings_.Lists.size())) return;
  // References into the vector, so the editor changes the stored list in place. They are invalid
  // once the element is erased below and must not be used after that.
  auto& [name, lines] = settings_.Lists[row];
  if (EditUpdateList && EditUpdateList(ListNamesBut(row), name, lines))
    lbUpdateLists->item(row)->setText(Q(name));
  if (lines.empty()) {
    settings_.Lists.erase(settings_.Lists.begin() + row);
    delete lbUpdateLists->takeItem(row);
  }
  RefreshListButtons();
  Modified = true;
}

void TDlgDataWarehouseAdminForm::DeleteUpdateList() {
  const int row = lbUpdateLists->currentRow();
  if (row < 0) return;
  const auto& [name, lines] = settings_.Lists[row];
  // A list without lines is deleted without asking.
  if (!lines.empty() && !MsgConfirmation(Msg::DeleteThisUpdateList, name)) return;
  // Must precede the erase, since name refers into the element being removed. It is also the last
  // point where the name is known: done() gets just the remaining lists.
  config_.DeleteKey(crMachine, "DatawareHouse Updates\\" + name);
  settings_.Lists.erase(settings_.Lists.begin() + row);
  delete lbUpdateLists->takeItem(row);
  RefreshListButtons();
  Modified = true;
}

// From here on DatabaseChanged may ask about a favourites folder.
void TDlgDataWarehouseAdminForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  shown_ = true;
}

// QDialog sends accept, reject and closing the window through here, so Escape saves the changes
// just as Close does. Returning early keeps the dialog open.
void TDlgDataWarehouseAdminForm::done(int result) {
  // The panel shows while the new-database item is selected. RefreshTables hides the other tabs
  // then, so isVisible cannot be false merely because another page is in front.
  if (pnCreateDatabase->isVisible() && !MsgConfirmation(Msg::AbandonDatabaseCreation)) return;
  if (Modified) {
    // A placeholder such as "[Néant]" counts as no warehouse, and the settings then report both
    // names empty.
    const bool chosen = !Database().empty() && Database()[0] != '[';
    try {
      // An error in any of these steps is shown and leaves the dialog open with Modified still
      // set, so closing again repeats the whole sequence. settings_ takes the new names only after
      // they succeed.
      SaveWarehouseSettings(config_, Connector(), Database(), settings_.Lists);
      ApplyWarehouseToEnvironment(Connector(), Database(), settings_.Lists);
      // A table deleted took its description out of a dictionary.
      if (settings_.Repository && settings_.Repository->Active())
        settings_.Repository->Save(false, false);
    } catch (const ECorvalenError& e) {
      UnRaiseError(e);
      return;
    }
    settings_.Connector = chosen ? Connector() : "";
    settings_.Database = chosen ? Database() : "";
  }
  QDialog::done(result);
}

// The table and database functions build a TRealTable for the call and drop it at the end. The
// repository pointer is copied into two of them and must outlive the catalogue; when null, no
// definition is shown and a table is deleted without touching a description.
TWarehouseCatalog EnvironmentWarehouseCatalog(TRepository* repository) {
  TWarehouseCatalog catalog;
  catalog.Connectors = [] {
    std::vector<std::string> names;
    const TConnectors& all = Environment().Connectors;
    for (int i = 0; i < all.Count(); ++i)
      if (all.Item(i).MaxLevel == 2 || all.Item(i).MaxLevel == 3) names.push_back(all.Item(i).Name);
    return names;
  };
  catalog.Databases = [](const std::string& connector) {
    TRealTable lister;
    lister.SetConnectorName(connector);
    TLines names;
    lister.GetDatabaseNames(names);
    return names;
  };
  catalog.Tables = [](const std::string& connector, const std::string& database) {
    TRealTable lister;
    lister.SetConnectorName(connector);
    lister.SetDatabaseName(database);
    TLines names;
    lister.GetTableNames(names);
    return names;
  };
  catalog.RegisterTextDatabase = [](const std::string& name, const std::string& folder) {
    TRealTable registrar;
    registrar.SetConnectorName("TextFile");
    registrar.RegisterDatabase(name, folder, "", "", false);
  };
  catalog.ShowTableData = [](const std::string& connector, const std::string& database,
                             const std::string& table) {
    TRealTable shown;
    shown.SetConnectorName(connector);
    shown.SetDatabaseName(database);
    shown.SelectTable(table);
    DisplayDataset(shown, false);
  };
  catalog.ShowTableDef = [repository](const std::string& connector, const std::string& database,
                                      const std::string& table) {
    TMetaDatabase* meta =
        repository ? repository->LoadDatabase(database, connector, nullptr) : nullptr;
    // Nothing is shown when there is no repository or it yields no description of the database.
    if (!meta) return;
    TDlgShowDatasetFieldsForm fields(*meta, meta->FindTable(table), 0);
    fields.exec();
  };
  catalog.DeleteTable = [repository](const std::string& connector, const std::string& database,
                                     const std::string& table) {
    // The description goes first, so that a refusal raised there stops the deletion before the
    // real table is touched.
    if (TMetaDatabase* meta =
            repository ? repository->LoadDatabase(database, connector, nullptr) : nullptr)
      if (TMetaTable* described = meta->FindTable(table)) described->DeleteAndNotify();
    TRealTable real;
    real.SetConnectorName(connector);
    real.SetDatabaseName(database);
    real.SelectTable(table);
    real.DeleteTable();
  };
  return catalog;
}

bool AdministerDataWarehouse(TRepository& repository, QWidget* parent,
                             const std::function<void()>& favoritesChanged) {
  TEnvironment& env = Environment();
  TWarehouseSettings settings;
  try {
    env.GetDataWarehouse(settings.Connector, 255, settings.Database, 255);
  } catch (const ECorvalenError& e) {
    // The dialog opens without that selection.
    UnRaiseError(e);
    // Both are cleared, since the failed read may have filled one of them; the dialog then
    // proposes "TextFile".
    settings.Connector.clear();
    settings.Database.clear();
  }
  for (const auto& [name, lines] : env.DataWarehouseUpdates)
    settings.Lists.emplace_back(name, std::vector<std::string>(lines.begin(), lines.end()));
  settings.SuiteFolder = env.GetPath();
  settings.LocalDictionaryFolder = env.LocalDictionaryPath();
  settings.FavoritesFolder = env.LocalFavoritePath();
  settings.UserLanguage = env.GetUserLanguage();
  settings.UserDescription = LangStr(kWarehouseFolderDescription);
  settings.Repository = &repository;
  // Checked before the repository is reopened, so this error leaves it untouched.
  if (!Process().MainConfig) RaiseError(Msg::InternalError, "AdministerDataWarehouse");
  repository.ReOpen();
  bool modified = false;
  {
    // The inner block destroys the dialog and its configuration before the repository is opened
    // again. Modified is therefore copied out inside it.
    TConfig config(Process().MainConfig->Location());
    TDlgDataWarehouseAdminForm form(EnvironmentWarehouseCatalog(&repository), settings, config,
                                    parent);
    form.FavoritesChanged = favoritesChanged;
    form.exec();
    modified = form.Modified;
  }
  repository.Open();
  return modified;
}

}  // namespace qy
