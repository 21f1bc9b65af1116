/*
 * Edits one favorite, a report or a folder: its name, title, icon and visibility and, for a folder
 * that is its own connection, its virtual folders and database connections. The controls work on
 * the dialog's own state, such as FConnections and newIcon_; accepting goes through done to
 * ApplyChanges, which writes that state to the favorite. Registering or configuring a database
 * acts at once through the TServices functions, and Cancel does not take it back. A tab is
 * displayed by the chain ShowTab, ChooseConnector, ChooseDatabase, where byUser tells a user's
 * choice from a mere display. FavoritePropsServices binds the functions to the environment.
 */
#include "app/favorite_props_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/connection_dialogs.h"
#include "app/favorites.h"
#include "connectors/framework/login_store.h"
#include "env/data_cursor.h"
#include "env/environment.h"
#include "env/real_dataset.h"
#include "lib/files.h"
#include "lib/gui/dialogs.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/strings/characters.h"
#include "lib/strings/collation.h"
#include "lib/strings/libraries.h"
#include "platform/spawn.h"

namespace qy {

namespace {

QPushButton* PropsButton(QWidget* parent, const char* name, std::uint16_t text) {
  auto* button = new QPushButton(Q(LangStr(text)), parent);
  button->setObjectName(name);
  return button;
}

// A connection is written "connector:database" and split at its first colon: "ODBC:Sales" gives
// "ODBC". Without a colon the whole text is the connector.
std::string ConnectorOf(const std::string& connection) {
  return connection.substr(0, connection.find(':'));
}

// Only the first colon separates, so a database that is itself a path with a drive letter keeps
// its own colon. Without a colon the result is empty, which the dialog treats as no database
// selected.
std::string DatabaseOf(const std::string& connection) {
  const std::size_t colon = connection.find(':');
  return colon == std::string::npos ? std::string() : connection.substr(colon + 1);
}

}  // namespace

// folder_ is set only when the favorite is its own connection; a null folder_ means that the
// connections page is hidden and its data are neither loaded nor saved. Both folder_ and creating_
// are fixed here for the life of the dialog.
TDlgFavoritePropsForm::TDlgFavoritePropsForm(TFavorite& favorite, TServices services,
                                             bool trainingShown, QWidget* parent)
    : QDialog(parent),
      favorite_(favorite),
      folder_(favorite.Connection() == &favorite ? favorite.Connection() : nullptr),
      services_(std::move(services)),
      creating_(favorite.BuiltInImage < 0),
      readOnly_(favorite.Virtual || favorite.IsInLiveTree()),
      trainingShown_(trainingShown) {
  setObjectName("DlgFavoritePropsForm");
  const bool isFolder = favorite.Kind != fkReport;
  // A negative image marks a new favorite. creating_ has read it in the initializer list, so the
  // mark can be replaced here; moving this earlier would lose the creating mode.
  if (creating_) favorite.BuiltInImage = favorite.Level == 1 ? 2 : 4;
  setWindowTitle(Q(LangStr(creating_  ? Msg::NewFavoriteFolderCaption
                           : isFolder ? Msg::FavoriteFolderCaption
                                      : Msg::FavoriteReportCaption)));
  auto* layout = new QVBoxLayout(this);
  // The build order matters: BuildConnections already shows the first tab and so reaches UpdateOk
  // before btOk exists.
  BuildGeneral();
  layout->addWidget(gbGeneral);
  BuildConnections();
  layout->addWidget(tcConnectionsPage, 1);
  pnStatus = new QLabel(this);
  pnStatus->setObjectName("pnStatus");
  pnStatus->setFrameShape(QFrame::Panel);
  pnStatus->setFrameShadow(QFrame::Sunken);
  favprops::TFavoriteStatus status;
  status.IsLive = favorite.IsLive();
  status.IsReport = !isFolder;
  status.IsVirtual = favorite.Virtual;
  status.InLiveTree = favorite.IsInLiveTree();
  status.IsDemo = IsDemoFavorite(&favorite, trainingShown);
  pnStatus->setText(Q(favprops::StatusText(status)));
  auto* row = new QHBoxLayout;
  row->addWidget(pnStatus, 1);
  btOk = PropsButton(this, "btOk", Msg::OkButton);
  btOk->setDefault(true);
  btCancel = PropsButton(this, "btCancel", Msg::CancelButton);
  row->addWidget(btOk);
  row->addWidget(btCancel);
  layout->addLayout(row);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  tcConnectionsPage->setVisible(folder_ != nullptr);
  // Three heights for three layouts: 275 for a report, 585 for a folder with the connections page,
  // 305 for another folder.
  resize(480, !isFolder ? 275 : folder_ ? 585 : 305);
  // Disabling runs after all the controls are built, since findChildren sees only those that
  // exist. The tab bar stays enabled, so the connections can still be looked through.
  if (readOnly_ || status.IsDemo) {
    for (QWidget* w : gbGeneral->findChildren<QWidget*>()) w->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(gbConnector), static_cast<QWidget*>(gbDatabase),
                       static_cast<QWidget*>(btRemoveConnection)})
      w->setEnabled(false);
    // The demo favorite named "Training" can still be renamed, unless it is read-only.
    if (!readOnly_ && favorite.Name == "Training") eFileName->setEnabled(true);
  }
  // The dialog opens unmodified. UpdateOk follows because its calls during the building returned
  // early, without btOk.
  FModified = false;
  UpdateOk();
  if (creating_) eFileName->setFocus();
}

// Creates the upper group and connects its signals. The handlers use signals that Qt sends for
// user input only (textEdited, clicked, activated), so filling the controls from code does not
// mark the dialog as modified.
void TDlgFavoritePropsForm::BuildGeneral() {
  const bool isFolder = favorite_.Kind != fkReport;
  gbGeneral = new QGroupBox(Q(LangStr(Msg::GeneralPropertiesGroup)), this);
  gbGeneral->setObjectName("gbGeneral");
  auto* grid = new QGridLayout(gbGeneral);
  laFileName =
      new QLabel(Q(LangStr(isFolder ? Msg::FolderNameLabel : Msg::FileNameLabel)), gbGeneral);
  eFileName = new QLineEdit(Q(favorite_.Name), gbGeneral);
  eFileName->setObjectName("eFileName");
  std::string language;
  try {
    if (Process().Env) language = Process().Env->LangManager.CurrentLanguageDescription();
  } catch (const std::exception&) {
    // no current language yet: the caption goes without it
  }
  laTitle = new QLabel(Q(LangStr(Msg::TitleLabel) + " [" + language + "]"), gbGeneral);
  eTitle = new QLineEdit(Q(favorite_.Title()), gbGeneral);
  eTitle->setObjectName("eTitle");
  // Only a folder's title can be typed. A report's title box is disabled but may still follow the
  // name typed above it.
  eTitle->setEnabled(isFolder);
  imIcon = new QLabel(gbGeneral);
  imIcon->setObjectName("imIcon");
  imIcon->setFixedSize(22, 22);
  btChangeIcon = PropsButton(gbGeneral, "btChangeIcon", Msg::ChangeIconButton);
  chVisible = new QCheckBox(Q(LangStr(Msg::VisibleBox)), gbGeneral);
  chVisible->setObjectName("chVisible");
  chVisible->setChecked(favorite_.Visible);
  chVisible->setEnabled(isFolder);
  chNewReport = new QCheckBox(Q(LangStr(Msg::NewReportBox)), gbGeneral);
  chNewReport->setObjectName("chNewReport");
  auto* liveFolder = dynamic_cast<TFolderFavorite*>(&favorite_);
  // The box exists for every favorite but shows only for a live folder, the one case in which
  // ApplyChanges reads it.
  chNewReport->setVisible(liveFolder && favorite_.IsLive());
  chNewReport->setChecked(liveFolder && liveFolder->NewReport);
  chNewReport->setEnabled(chVisible->isChecked() && !favorite_.Virtual);
  grid->addWidget(laFileName, 0, 0);
  grid->addWidget(eFileName, 0, 1);
  grid->addWidget(laTitle, 1, 0);
  grid->addWidget(eTitle, 1, 1);
  auto* iconRow = new QHBoxLayout;
  iconRow->addWidget(imIcon);
  iconRow->addWidget(btChangeIcon);
  iconRow->addStretch();
  grid->addLayout(iconRow, 2, 1);
  grid->addWidget(chVisible, 3, 1);
  grid->addWidget(chNewReport, 4, 1);
  grVirtualFolders = new QTableWidget(0, 1, gbGeneral);
  grVirtualFolders->setObjectName("grVirtualFolders");
  grVirtualFolders->horizontalHeader()->hide();
  grVirtualFolders->verticalHeader()->hide();
  grVirtualFolders->setColumnWidth(0, 180);
  grVirtualFolders->verticalHeader()->setDefaultSectionSize(21);
  grVirtualFolders->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The combo box is a child of the viewport, so the cell rectangle from visualItemRect, which is
  // in viewport coordinates, can place it over the clicked cell without conversion.
  cbVirtualFolders = new QComboBox(grVirtualFolders->viewport());
  cbVirtualFolders->setObjectName("cbVirtualFolders");
  cbVirtualFolders->hide();
  auto* laVirtual = new QLabel(Q(LangStr(Msg::VirtualFoldersLabel)), gbGeneral);
  grid->addWidget(laVirtual, 5, 0, 1, 2);
  grid->addWidget(grVirtualFolders, 6, 0, 1, 2);
  const bool connection = favorite_.Connection() == &favorite_;
  laVirtual->setVisible(connection);
  grVirtualFolders->setVisible(connection);
  if (connection) {
    std::vector<std::string> rows = favorite_.Connection()->VirtualFolders;
    // An empty last row gives the user a cell to click for adding a folder: two stored names show
    // as three rows.
    rows.emplace_back();
    grVirtualFolders->setRowCount(int(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
      grVirtualFolders->setItem(int(i), 0, new QTableWidgetItem(Q(rows[i])));
    std::vector<std::string> names =
        services_.LiveFolderNames ? services_.LiveFolderNames() : std::vector<std::string>{};
    // The folder must not be offered as a virtual folder of itself.
    names.erase(std::remove(names.begin(), names.end(), favorite_.Name), names.end());
    std::stable_sort(names.begin(), names.end(), TTextCollator());
    // The none item is added after the sort so that it stays at index 0, which the handlers below
    // take to mean no folder.
    cbVirtualFolders->addItem(Q(LangStr(Msg::NoneItem)));
    for (const std::string& n : names) cbVirtualFolders->addItem(Q(n));
  }
  connect(grVirtualFolders, &QTableWidget::cellClicked, this, [this](int row, int) {
    // VirtualFolderChosen needs the row later, when the combo box reports the choice, so it is
    // kept here.
    grRow_ = row;
    const QRect cell = grVirtualFolders->visualItemRect(grVirtualFolders->item(row, 0));
    cbVirtualFolders->setGeometry(cell.left(), cell.top(), grVirtualFolders->viewport()->width(),
                                  cell.height());
    // The empty row, or a name no longer in the list, is not found: findText gives -1 and std::max
    // turns it into 0, the none item.
    const int found = cbVirtualFolders->findText(grVirtualFolders->item(row, 0)->text());
    const QSignalBlocker block(cbVirtualFolders);
    cbVirtualFolders->setCurrentIndex(std::max(0, found));
    cbVirtualFolders->show();
  });
  connect(cbVirtualFolders, &QComboBox::activated, this, [this](int index) {
    VirtualFolderChosen(index <= 0 ? QString() : cbVirtualFolders->itemText(index));
  });
  connect(eFileName, &QLineEdit::textEdited, this, [this](const QString& text) {
    try {
      favprops::CheckFavoriteName(text.toStdString(), favorite_.Kind != fkReport);
    } catch (const std::exception& e) {
      // A refused name puts back the favorite's stored name, not the text before the last key.
      // setText does not send textEdited, so this does not call the handler again.
      eFileName->setText(Q(favorite_.Name));
      UnRaiseError(e);
      return;
    }
    // The title follows the name while the favorite has no title of its own. The test reads the
    // stored favorite, which keeps its old name and title until ApplyChanges, so it gives the same
    // answer for every key typed.
    if (favorite_.FTitle.empty() || favorite_.Title() == favorite_.Name) eTitle->setText(text);
    Modified();
  });
  connect(eTitle, &QLineEdit::textEdited, this, [this] { Modified(); });
  connect(btChangeIcon, &QPushButton::clicked, this, [this] {
    const QString file =
        QFileDialog::getOpenFileName(this, Q(LangStr(Msg::ChangeIconTitle)), {}, "*.ico *.png");
    if (file.isEmpty()) return;
    const QIcon icon(file);
    const QPixmap pixmap = icon.pixmap(22, 22);
    // A QIcon made from a file can be non-null although no image can be read from it; asking for a
    // pixmap shows whether there is one.
    if (icon.isNull() || pixmap.isNull()) {
      MsgError(Msg::NoIconInFile, file.toStdString());
      return;
    }
    // Only kept in memory: ApplyChanges writes the file, and a null newIcon_ there means that the
    // icon was not changed.
    newIcon_ = pixmap;
    imIcon->setPixmap(pixmap);
    Modified();
  });
  connect(chNewReport, &QCheckBox::clicked, this, [this] { Modified(); });
  connect(chVisible, &QCheckBox::clicked, this, [this] {
    chNewReport->setEnabled(chVisible->isChecked() && !favorite_.Virtual);
    // A hidden folder cannot take new reports, so the box is cleared as well as disabled. Making
    // the folder visible again enables the box but does not tick it.
    if (!chNewReport->isEnabled()) chNewReport->setChecked(false);
    Modified();
  });
}

// Reads the whole grid, lets ChooseVirtualFolder work out the new rows for the clicked row, and
// fills the grid again, since the number of rows may change. When the choice is refused by an
// exception the grid has not been touched.
void TDlgFavoritePropsForm::VirtualFolderChosen(const QString& name) {
  cbVirtualFolders->hide();
  std::vector<std::string> rows;
  for (int i = 0; i < grVirtualFolders->rowCount(); ++i)
    rows.push_back(grVirtualFolders->item(i, 0)->text().toStdString());
  try {
    rows = favprops::ChooseVirtualFolder(rows, grRow_, name.toStdString());
  } catch (const std::exception& e) {
    UnRaiseError(e);
    return;
  }
  grVirtualFolders->setRowCount(int(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i)
    grVirtualFolders->setItem(int(i), 0, new QTableWidgetItem(Q(rows[i])));
  Modified();
}

// The names as they are to be stored, worked out from the grid's rows, which include the empty one
// for adding. ApplyChanges compares them with the folder's list.
std::vector<std::string> TDlgFavoritePropsForm::GridNames() const {
  std::vector<std::string> rows;
  for (int i = 0; i < grVirtualFolders->rowCount(); ++i)
    rows.push_back(grVirtualFolders->item(i, 0)->text().toStdString());
  return favprops::VirtualFolderNames(rows);
}

void TDlgFavoritePropsForm::BuildConnections() {
  tcConnectionsPage = new QWidget(this);
  tcConnectionsPage->setObjectName("tcConnections");
  auto* layout = new QVBoxLayout(tcConnectionsPage);
  tcConnections = new QTabBar(tcConnectionsPage);
  tcConnections->setObjectName("tcConnectionsTabs");
  layout->addWidget(tcConnections);
  auto* row = new QHBoxLayout;
  gbConnector = new QGroupBox(Q(LangStr(Msg::ConnectorGroup)), tcConnectionsPage);
  gbConnector->setObjectName("gbConnector");
  auto* radios = new QVBoxLayout(gbConnector);
  // The position in this table is the index in Radios and in ConnectorTable, so the three must
  // keep the same order. Entry 0 stands for all connectors outside the table.
  const std::pair<const char*, std::uint16_t> radioTexts[] = {
      {"rbExtraConnector", Msg::ConnectorOthers},
      {"rbADO", Msg::ConnectorAdo},
      {"rbODBC", Msg::ConnectorOdbc},
      {"rbBDE", Msg::ConnectorBde},
      {"rbTextFile", Msg::ConnectorTextFile},
      {"rbExcel", Msg::ConnectorExcel}};
  for (int i = 1; i <= 6; ++i) {
    // i from 1 to 6 gives 1, 2, 3, 4, 5, 0, so the screen order changes while the indexes stay
    // those of the table.
    const int index = i % 6;  // the others come last on screen
    Radios[index] = new QRadioButton(Q(LangStr(radioTexts[index].second)), gbConnector);
    Radios[index]->setObjectName(radioTexts[index].first);
    radios->addWidget(Radios[index]);
    const auto& table = favprops::ConnectorTable();
    // Entry 0 has no connector of its own to test; it is enabled further down when there is at
    // least one extra connector. Without a Supported function the others are all enabled.
    if (index > 0)
      Radios[index]->setEnabled(!services_.Supported || services_.Supported(table[index]));
    connect(Radios[index], &QRadioButton::clicked, this,
            [this, index] { ChooseConnector(index, true); });
  }
  cbExtraConnectors = new QComboBox(gbConnector);
  cbExtraConnectors->setObjectName("cbExtraConnectors");
  if (services_.ExtraConnectors)
    for (const std::string& c : services_.ExtraConnectors()) cbExtraConnectors->addItem(Q(c));
  Radios[0]->setEnabled(cbExtraConnectors->count() > 0);
  cbExtraConnectors->hide();
  radios->addWidget(cbExtraConnectors);
  // Another extra connector counts as a new choice of radio 0, so the database chosen before is
  // dropped.
  connect(cbExtraConnectors, &QComboBox::activated, this, [this] { ChooseConnector(0, true); });
  gbDatabase = new QGroupBox(Q(LangStr(Msg::DatabaseGroup)), tcConnectionsPage);
  gbDatabase->setObjectName("gbDatabase");
  auto* db = new QVBoxLayout(gbDatabase);
  db->addWidget(new QLabel(Q(LangStr(Msg::RegisteredDatabases)), gbDatabase));
  cbDatabase = new QComboBox(gbDatabase);
  cbDatabase->setObjectName("cbDatabase");
  db->addWidget(cbDatabase);
  btConfigAuto = PropsButton(gbDatabase, "btConfigAuto", Msg::AutoConfigButton);
  btConfigManual = PropsButton(gbDatabase, "btConfigManual", Msg::ManualConfigButton);
  btSavePassword = PropsButton(gbDatabase, "btSavePassword", Msg::SavePasswordButton);
  btRegisterDatabase = PropsButton(gbDatabase, "btRegisterDatabase", Msg::RegisterDatabaseButton);
  for (QPushButton* b : {btConfigAuto, btConfigManual, btSavePassword, btRegisterDatabase})
    db->addWidget(b);
  db->addStretch();
  row->addWidget(gbConnector);
  row->addWidget(gbDatabase, 1);
  layout->addLayout(row);
  btRemoveConnection =
      PropsButton(tcConnectionsPage, "btRemoveConnection", Msg::RemoveConnectionButton);
  layout->addWidget(btRemoveConnection, 0, Qt::AlignLeft);
  connect(cbDatabase, &QComboBox::activated, this,
          [this] { ChooseDatabase(cbDatabase->currentText().toStdString(), true); });
  connect(btRemoveConnection, &QPushButton::clicked, this,
          &TDlgFavoritePropsForm::RemoveConnection);
  connect(btRegisterDatabase, &QPushButton::clicked, this,
          &TDlgFavoritePropsForm::RegisterDatabase);
  connect(btConfigAuto, &QPushButton::clicked, this, [this] {
    try {
      // The message is collected from an empty start, and shown only if AutoConfigure returns; an
      // exception skips it.
      MsgMultiReset();
      MsgMultiAdd(AutoConfigure());
      MsgMultiInfo();
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  });
  connect(btConfigManual, &QPushButton::clicked, this, [this] {
    try {
      if (services_.ConfigureManual)
        services_.ConfigureManual(ChosenConnector(), FSelectedDatabase);
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  });
  connect(btSavePassword, &QPushButton::clicked, this, [this] {
    std::string user, password;
    bool save = true;
    try {
      if (!services_.Login || !services_.Login(FSelectedDatabase, user, password, save)) return;
      // The location is empty because the database is already registered under this name; the call
      // stores the login. It takes effect now, whether the dialog is accepted or cancelled.
      services_.RegisterDatabase(ChosenConnector(), FSelectedDatabase, "",
                                 favprops::LoginUserStored(user), password, save);
      Modified();
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  });
  connect(tcConnections, &QTabBar::tabBarClicked, this, [this](int index) {
    // Leaving a tab whose connector has no database yet is refused.
    if (index != currentTab_ && !ChosenConnector().empty() && FSelectedDatabase.empty()) {
      MsgWarning(Msg::FinishConnectionWarning, LangStr(Msg::RemoveConnectionButton));
      return;
    }
    ShowTab(index);
  });
  if (folder_) {
    // From here on the tabs edit this copy; the folder gets it back in ApplyChanges.
    FConnections = folder_->GetConnections();
    BuildTabs(0);
  }
}

// Makes one tab per connection and, when the folder can be edited, one more for a new connection.
// Tab i shows FConnections[i]: with two connections the tabs are 0 and 1, and the new one is 2. A
// read-only folder without connections has no tabs; the index then becomes 0, which
// IsNewConnectionTab answers with true, so nothing is read from the empty list.
void TDlgFavoritePropsForm::BuildTabs(int index) {
  const QSignalBlocker block(tcConnections);
  while (tcConnections->count() > 0) tcConnections->removeTab(0);
  for (std::size_t i = 0; i < FConnections.size(); ++i)
    tcConnections->addTab(Q(LangStr(Msg::ConnectionTab) + " " + std::to_string(i + 1)));
  const bool demo = IsDemoFavorite(&favorite_, trainingShown_);
  if (!readOnly_ && !demo) tcConnections->addTab(Q(LangStr(Msg::NewConnectionTab)));
  ShowTab(std::clamp(index, 0, std::max(0, tcConnections->count() - 1)));
}

// An index past the list is the new connection's tab. Test this before using currentTab_ to index
// FConnections.
bool TDlgFavoritePropsForm::IsNewConnectionTab() const {
  return currentTab_ >= int(FConnections.size());
}

// Shows a connection without changing it: everything called from here passes byUser as false.
void TDlgFavoritePropsForm::ShowTab(int index) {
  currentTab_ = index;
  {
    const QSignalBlocker block(tcConnections);
    tcConnections->setCurrentIndex(index);
  }
  const bool editable = !readOnly_ && !IsDemoFavorite(&favorite_, trainingShown_);
  for (QRadioButton* r : Radios) {
    // Qt does not let the checked button of an exclusive group be unchecked, so exclusiveness is
    // switched off while all the buttons are cleared.
    r->setAutoExclusive(false);
    r->setChecked(false);
    r->setAutoExclusive(true);
  }
  if (IsNewConnectionTab()) {
    btRemoveConnection->setEnabled(false);
    // There are no databases to list until a connector is chosen; ChooseConnector enables the
    // group again.
    gbDatabase->setEnabled(false);
    cbExtraConnectors->hide();
    FSelectedDatabase.clear();
    cbDatabase->clear();
    UpdateOk();
    return;
  }
  btRemoveConnection->setEnabled(editable);
  const std::string connection = FConnections[std::size_t(index)];
  const std::string connector = ConnectorOf(connection);
  // Must be set before ChooseConnector, which looks this name up in the connector's list to select
  // it.
  FSelectedDatabase = DatabaseOf(connection);
  if (services_.Supported && !services_.Supported(connector))
    MsgError(Msg::ConnectorNotSupported, connector);
  // Index 0 means a connector outside the table. The combo box must then be set first, because
  // ChosenConnector reads its text once radio 0 is checked.
  const int radio = favprops::ConnectorTableIndex(connector);
  if (radio == 0)
    cbExtraConnectors->setCurrentIndex(
        cbExtraConnectors->findText(Q(connector), Qt::MatchFixedString));
  ChooseConnector(radio, false);
  // ChooseConnector has just enabled the group, so a folder that cannot be edited has to have it
  // disabled again here.
  gbDatabase->setEnabled(editable);
}

// The checked radio button is the only record of the choice. The result is empty when none is
// checked, as on a new connection's tab.
std::string TDlgFavoritePropsForm::ChosenConnector() const {
  for (int i = 1; i < 6; ++i)
    if (Radios[i]->isChecked()) return favprops::ConnectorTable()[std::size_t(i)];
  if (Radios[0]->isChecked()) return cbExtraConnectors->currentText().toStdString();
  return {};
}

// Checks the radio button, loads the connector's databases and selects the current one. After a
// user's choice no database is selected, yet FConnections keeps the tab's former connection until
// a database is picked.
void TDlgFavoritePropsForm::ChooseConnector(int radio, bool byUser) {
  if (byUser) FSelectedDatabase.clear();
  Radios[std::size_t(radio)]->setChecked(true);
  gbDatabase->setEnabled(true);
  cbExtraConnectors->setVisible(radio == 0);
  const std::string connector = ChosenConnector();
  cbDatabase->clear();
  try {
    // Also serves as the snapshot that DetectNewDatabase compares with to find a data source added
    // later. If the list cannot be read it is left empty and the dialog goes on.
    knownDatabases_ =
        services_.DatabaseNames ? services_.DatabaseNames(connector) : std::vector<std::string>{};
  } catch (const std::exception& e) {
    knownDatabases_.clear();
    UnRaiseError(e);
  }
  for (const std::string& db : knownDatabases_) cbDatabase->addItem(Q(db));
  cbDatabase->setCurrentIndex(cbDatabase->findText(Q(FSelectedDatabase), Qt::MatchFixedString));
  // A stored database missing from the list becomes an empty selection. As byUser is false, its
  // entry in FConnections stays as it was.
  ChooseDatabase(cbDatabase->currentIndex() >= 0 ? FSelectedDatabase : std::string(), false);
}

// Makes `database` the current one and, for a user's choice, records it in FConnections. An empty
// name only refreshes the buttons.
void TDlgFavoritePropsForm::ChooseDatabase(const std::string& database, bool byUser) {
  FSelectedDatabase = database;
  const std::string connection = ChosenConnector() + ":" + database;
  if (!database.empty()) {
    // The same connection may not stand on two tabs. The current tab is passed along so that it is
    // not compared with itself; a result of 0 is reported as 1, the number in that tab's caption.
    const int other = favprops::DuplicateConnection(FConnections, connection, currentTab_);
    if (other >= 0) {
      FSelectedDatabase.clear();
      cbDatabase->setCurrentIndex(-1);
      MsgError(Msg::ConnectionAlreadyIncluded, std::to_string(other + 1));
      UpdateOk();
      return;
    }
  }
  if (byUser && !database.empty()) {
    if (IsNewConnectionTab()) {
      // The new entry takes the index of the tab being shown: with two connections the new tab is
      // 2, the entry becomes FConnections[2], and BuildTabs puts a fresh new tab at 3. BuildTabs
      // comes back to this method with byUser false, so nothing is added twice.
      FConnections.push_back(connection);
      BuildTabs(currentTab_);
    } else {
      FConnections[std::size_t(currentTab_)] = connection;
    }
    Modified();
    // A new folder whose name box still holds the initial name takes the database's name. setText
    // does not send textEdited, so the title is set here too, and the name is checked only in
    // ApplyChanges.
    if (creating_ && eFileName->text().toStdString() == favorite_.Name) {
      eFileName->setText(Q(database));
      if (favorite_.FTitle.empty() || favorite_.Title() == favorite_.Name)
        eTitle->setText(Q(database));
    }
  }
  // Read from the field rather than the parameter, because BuildTabs may have selected again in
  // between.
  const bool selected = !FSelectedDatabase.empty();
  btSavePassword->setVisible(selected && services_.LoginPossible &&
                             services_.LoginPossible(ChosenConnector(), FSelectedDatabase));
  for (QPushButton* b : {btSavePassword, btConfigAuto, btConfigManual}) b->setEnabled(selected);
  btRegisterDatabase->setEnabled(!ChosenConnector().empty());
  UpdateOk();
}

void TDlgFavoritePropsForm::RemoveConnection() {
  if (IsNewConnectionTab()) return;
  FConnections.erase(FConnections.begin() + currentTab_);
  FSelectedDatabase.clear();
  // The following connection moves into the freed index. With two connections, removing tab 0
  // shows the former second one; removing tab 1 leaves index 1, now the new connection's tab.
  BuildTabs(std::min(currentTab_, int(FConnections.size())));
  Modified();
}

// Finds out what the configuration changed by reading the preferences before and after it and
// comparing the two lists. Returns the report for the user; only a real difference marks the
// dialog as modified.
std::string TDlgFavoritePropsForm::AutoConfigure() {
  const std::string connector = ChosenConnector();
  const favprops::TNameValues before = services_.Preferences
                                           ? services_.Preferences(connector, FSelectedDatabase)
                                           : favprops::TNameValues{};
  if (services_.AutoConfigure) services_.AutoConfigure(connector, FSelectedDatabase);
  const favprops::TNameValues after = services_.Preferences
                                          ? services_.Preferences(connector, FSelectedDatabase)
                                          : favprops::TNameValues{};
  const favprops::TConfigDiff diff = favprops::DiffConfiguration(before, after);
  if (!diff.Empty()) Modified();
  return favprops::ConfigDiffReport(diff);
}

// There are two ways. For ODBC the administrator program is started and the work goes on in
// DetectNewDatabase; for other connectors NewConnection asks for a location and a name, and the
// database is registered at once.
void TDlgFavoritePropsForm::RegisterDatabase() {
  const std::string connector = ChosenConnector();
  try {
    if (SameTextAscii(connector, "ODBC")) {
      // The data source is made in the configured administrator program; the
      // new one is found when this window is activated again.
      const std::string program =
          services_.AdministratorProgram ? services_.AdministratorProgram(connector) : "";
      if (program.empty()) RaiseError(Msg::CannotStartAdministrator, connector);
      MsgInformation(Msg::OdbcAdministratorInfo);
      // A name here tells DetectNewDatabase to look for a new data source each time the window
      // becomes active.
      pendingAdministration_ = connector;
      if (!StartDetached({program})) RaiseError(Msg::CannotStartAdministrator, connector);
      return;
    }
    std::string location, name;
    if (!services_.NewConnection || !services_.NewConnection(connector, location, name)) return;
    if (RegisterNewDatabase(name, location)) {
      // The connector is chosen again to read the list anew, so that the database just registered
      // can be found in it. Only then does ChooseDatabase record it as a user's choice.
      ChooseConnector(Radios[0]->isChecked() ? 0 : favprops::ConnectorTableIndex(connector), false);
      cbDatabase->setCurrentIndex(cbDatabase->findText(Q(name), Qt::MatchFixedString));
      ChooseDatabase(name, true);
    }
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
}

// Registers the database for the chosen connector, asking for a login first where one is possible,
// then configures it. False means a cancelled login or a failed registration, and the callers then
// leave the connections alone.
bool TDlgFavoritePropsForm::RegisterNewDatabase(const std::string& database,
                                                const std::string& location) {
  const std::string connector = ChosenConnector();
  std::string user, password;
  bool save = false;
  if (services_.LoginPossible && services_.LoginPossible(connector, database)) {
    save = true;
    if (!services_.Login || !services_.Login(database, user, password, save)) return false;
    user = favprops::LoginUserStored(user);
  }
  try {
    services_.RegisterDatabase(connector, database, location, user, password, save);
  } catch (const std::exception& e) {
    UnRaiseError(e);
    return false;
  }
  try {
    if (services_.AutoConfigure) services_.AutoConfigure(connector, database);
    MsgInformation(Msg::DatabaseConnectionReady);
  } catch (const ECorvalenError& e) {
    // By now the database is registered, so a missing right to create tables is only a warning and
    // the result is still true. Any other error goes on to the caller.
    if (e.Number() != Msg::AutoConfigNeedsCreateTableRight) throw;
    MsgWarning(Msg::AutoConfigNeedsCreateTableRight, database);
  }
  return true;
}

void TDlgFavoritePropsForm::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The event comes both when the window becomes active and when it stops being so; only the first
  // may start the search.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) DetectNewDatabase();
}

// Looks for the first database that the snapshot lacks: with A and B known and A, B and C listed
// now, C is registered and chosen. If there is none, the search stays pending for the next
// activation.
void TDlgFavoritePropsForm::DetectNewDatabase() {
  if (pendingAdministration_.empty()) return;
  const std::string connector = pendingAdministration_;
  std::vector<std::string> now;
  try {
    now = services_.DatabaseNames ? services_.DatabaseNames(connector) : now;
  } catch (const std::exception&) {
    // The pending connector is kept, so the next activation tries again.
    return;
  }
  for (const std::string& db : now) {
    if (std::find(knownDatabases_.begin(), knownDatabases_.end(), db) != knownDatabases_.end())
      continue;
    // Cleared before registering: the login dialog and messages shown there can activate this
    // window again when they close, which would start a second search.
    pendingAdministration_.clear();
    if (RegisterNewDatabase(db, db)) {
      ChooseConnector(favprops::ConnectorTableIndex(connector), false);
      cbDatabase->setCurrentIndex(cbDatabase->findText(Q(db), Qt::MatchFixedString));
      ChooseDatabase(db, true);
    }
    return;
  }
}

void TDlgFavoritePropsForm::Modified() {
  FModified = true;
  UpdateOk();
}

// Call this after every change to FModified, FConnections, FSelectedDatabase or the current tab:
// the OK button depends on all of them and does not follow by itself.
void TDlgFavoritePropsForm::UpdateOk() {
  if (!btOk) return;  // the connection tabs are built before the buttons
  favprops::TOkState s;
  s.Modified = FModified;
  s.IsConnectionFolder = folder_ != nullptr;
  s.ConnectionCount = int(FConnections.size());
  s.DatabaseSelected = !FSelectedDatabase.empty();
  s.OnNewConnectionTab = IsNewConnectionTab();
  btOk->setEnabled(favprops::OkEnabled(s));
}

// Writes the dialog to the favorite, each part only where it differs except for the connections.
// The renaming comes first because it is the step that can be refused: false then leaves the
// favorite's other properties as they were.
bool TDlgFavoritePropsForm::ApplyChanges() {
  const std::string name = eFileName->text().toStdString();
  if (!SameTextAscii(name, favorite_.Name)) {
    // A new favorite gets its name without a question, as there is no former name the user knows.
    if (!creating_) {
      MsgMultiReset();
      MsgMultiAdd(LangStr(favorite_.Kind != fkReport ? Msg::RenameFolderQuestion
                                                     : Msg::RenameFileQuestion));
      MsgMultiAdd("   " + favorite_.Name);
      MsgMultiAdd(LangStr(Msg::RenameTo));
      MsgMultiAdd("   " + name + " ?");
      if (!MsgMultiConfirmation()) return false;
    }
    try {
      favprops::CheckFavoriteName(name, favorite_.Kind != fkReport);
      favorite_.Rename(name);
    } catch (const std::exception& e) {
      UnRaiseError(e);
      return false;
    }
    InvalidateFavorites(3);
  }
  if (eTitle->text().toStdString() != favorite_.Title()) {
    favorite_.SetTitle(eTitle->text().toStdString());
    InvalidateFavorites(3);
  }
  if (chVisible->isChecked() != favorite_.Visible) {
    favorite_.Visible = chVisible->isChecked();
    InvalidateFavorites(2);
  }
  if (auto* folder = dynamic_cast<TFolderFavorite*>(&favorite_);
      folder && folder->IsLive() && chNewReport->isChecked() != folder->NewReport) {
    folder->NewReport = chNewReport->isChecked();
    InvalidateFavorites(1);
  }
  if (!newIcon_.isNull()) {
    // The icon beside the report, or the folder's "Folder.ico".
    const std::string file =
        favorite_.Kind == fkReport
            ? std::filesystem::path(favorite_.Path).replace_extension(".ico").string()
            : favorite_.Path + "Folder.ico";
    std::filesystem::remove(file);
    // The ICO writer is an optional Qt plugin; without it save returns false, and the picture is
    // written as PNG under the same file name.
    if (newIcon_.save(Q(file), "ICO") || newIcon_.save(Q(file), "PNG")) {
      favorite_.SetCustomIcon(file);
      InvalidateFavorites(2);
    }
  }
  if (folder_) {
    const std::vector<std::string> names = GridNames();
    if (names != folder_->VirtualFolders) {
      folder_->VirtualFolders = names;
      InvalidateFavorites(1);
    }
    folder_->SetConnections(FConnections);
  }
  // Last, once all the fields hold their new values.
  favorite_.SaveProperties();
  return true;
}

// QDialog's accept and reject both end here. Returning without the base call keeps the dialog
// open, so a refused name can be corrected.
void TDlgFavoritePropsForm::done(int result) {
  if (result == QDialog::Accepted && !ApplyChanges()) return;
  QDialog::done(result);
}

std::string CreateDataLinkFile() {
  // An empty data link file, edited in the desktop's handler for ".udl".
  const std::string folder = LoginStoreFolder() + "/datalinks";
  // Asks until the name is acceptable or the user cancels, which returns an empty path. The
  // suggested name itself is refused, so that each link gets a name of its own, and an existing
  // file is never emptied.
  for (;;) {
    const QString file =
        QFileDialog::getSaveFileName(nullptr, Q(LangStr(Msg::UdlFileTitle)),
                                     Q(folder + "/" + LangStr(Msg::NewUdlFileName)), "*.udl");
    if (file.isEmpty()) return {};
    const std::string path = file.toStdString();
    if (std::filesystem::path(path).filename() == LangStr(Msg::NewUdlFileName)) {
      MsgError(Msg::UdlNameNeeded);
      continue;
    }
    if (std::filesystem::exists(path)) {
      MsgError(Msg::FileAlreadyExists, path);
      continue;
    }
    MakeDir(std::filesystem::path(path).parent_path().string());
    // The temporary stream creates the file and closes it at the end of this statement, before the
    // file is opened for editing.
    std::ofstream(path, std::ios::binary).flush();
    MsgInformation(Msg::AdoAdministratorInfo);
    OpenDocument(path);
    return path;
  }
}

// The functions that capture env hold a reference, so the environment must outlive the returned
// services. LiveFolderNames is not set here; while it is empty, the virtual folder list offers
// only the none item.
TDlgFavoritePropsForm::TServices FavoritePropsServices(TEnvironment& env) {
  TDlgFavoritePropsForm::TServices s;
  // Each call makes a dataset of its own, so no connector or database name is carried from one
  // service to the next. The shared pointer keeps it alive until the calling statement or function
  // ends.
  auto dataset = [](const std::string& connector) {
    auto d = std::make_shared<TRealDataset>();
    d->MainCursor().SetConnectorName(connector);
    return d;
  };
  s.Supported = [](const std::string& c) { return ConnectorSupported(c); };
  s.ExtraConnectors = [&env] {
    std::vector<std::string> names;
    const auto& table = favprops::ConnectorTable();
    for (int i = 0; i < env.Connectors.Count(); ++i) {
      const std::string& n = env.Connectors.Item(i).Name;
      // Keeps only connectors without a radio button of their own, so that none is offered twice.
      if (std::none_of(table.begin(), table.end(),
                       [&](const std::string& t) { return SameTextAscii(t, n); }))
        names.push_back(n);
    }
    return names;
  };
  s.DatabaseNames = [dataset](const std::string& connector) {
    TLines names;
    dataset(connector)->GetDatabaseNames(names);
    return std::vector<std::string>(names.begin(), names.end());
  };
  s.LoginPossible = [](const std::string& connector, const std::string& database) {
    // ConnectorByName is asked only for a supported connector; for any other the answer is that no
    // login is possible.
    TDataConnector* c = ConnectorSupported(connector) ? &ConnectorByName(connector) : nullptr;
    return c && c->IsLoginPossible(database);
  };
  s.RegisterDatabase = [dataset](const std::string& connector, const std::string& database,
                                 const std::string& location, const std::string& user,
                                 const std::string& password, bool save) {
    dataset(connector)->MainCursor().RegisterDatabase(database, location, user, password, save);
  };
  s.Preferences = [dataset](const std::string& connector, const std::string& database) {
    auto d = dataset(connector);
    d->MainCursor().SetDatabaseName(database);
    d->MainCursor().RefreshDatabasePreferences();
    // What an automatic configuration sets: the database's preferences and
    // the capabilities the connector keeps for its driver.
    favprops::TNameValues lines;
    for (const TLines* list :
         {&d->MainCursor().DatabasePreferences, &d->MainCursor().DriverCapabilities})
      for (const std::string& line : *list) {
        // Split at the first "=", so a value may contain the sign: "a=b=c" gives "a" and "b=c". A
        // line without it is left out of the comparison.
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
      }
    return lines;
  };
  s.AutoConfigure = [dataset](const std::string& connector, const std::string& database) {
    auto d = dataset(connector);
    d->MainCursor().SetDatabaseName(database);
    d->MainCursor().AutoConfigure();
  };
  s.ConfigureManual = [dataset](const std::string& connector, const std::string& database) {
    auto d = dataset(connector);
    d->MainCursor().SetDatabaseName(database);
    d->MainCursor().ConfigureConnector(true);
  };
  s.BrowseLocation = [dataset](const std::string& connector, std::string& location) {
    return dataset(connector)->MainCursor().BrowseDatabaseLocation(location, 255);
  };
  // The connector is ignored: the dialog asks for a program for ODBC only.
  s.AdministratorProgram = [&env](const std::string&) {
    return TEnvironment::ValueOf(env.MainParams, "OdbcAdministrator");
  };
  s.Login = [](const std::string& database, std::string& user, std::string& password, bool& save) {
    return ExecuteLoginDialog(database, true, user, 255, password, 255, save);
  };
  // Captures a copy of s, since s itself is local. The copy holds what was assigned up to here, so
  // BrowseLocation must be set above this line, and replacing it later in the returned services
  // does not change what this function uses.
  s.NewConnection = [s](const std::string& connector, std::string& location, std::string& name) {
    TDlgCreateConnectionForm::TServices services;
    services.Browse = [s, connector](std::string& l) { return s.BrowseLocation(connector, l); };
    services.CreateUdl = [] { return CreateDataLinkFile(); };
    TDlgCreateConnectionForm form(connector, services);
    // On cancel the caller's location and name are left untouched.
    if (form.exec() != QDialog::Accepted) return false;
    location = form.FLocation;
    name = form.FDatabaseName;
    return true;
  };
  return s;
}

}  // namespace qy
