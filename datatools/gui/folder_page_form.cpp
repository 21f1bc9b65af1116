/*
 * Builds the wizard page where the user picks the report's folder in a tree and says where its
 * data comes from: the folder's own database, another one chosen by connector and name, or none.
 * Init creates the rules object and fills the lists. After that the widget signals pass each
 * change on to the rules, and the widgets are set again from what the rules answer. The filling_
 * flag, shared by the signal handlers, mutes them while code rather than the user changes a
 * widget. Validate finally hands the chosen connection to the rules and resets the pages that
 * follow.
 */
#include "datatools/gui/folder_page_form.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dataengine/engine/data_engine.h"
#include "env/data_connector.h"
#include "env/data_cursor.h"
#include "env/environment.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/strings/characters.h"
#include "report/run/design/design_report.h"

namespace qy {

namespace {

QLabel* FolderPageLabel(QWidget* parent, int text) {
  auto* label = new QLabel(parent);
  SetTextNumber(label, text);
  return label;
}

// The folder path without a trailing separator, upper case, for comparing.
std::string FolderKey(std::string path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  // "/Data/Sales/" and "/data/sales" both give "/DATA/SALES", so a trailing separator or a
  // difference in case does not stop a match. A path made of separators alone gives an empty key.
  return LocaleUpperCase(path);
}

}  // namespace

TDlgWizardFolderForm::TDlgWizardFolderForm(QWidget* parent)
    : TWizardPageForm(Msg::WizardFolderCaption, 13050, parent) {
  PageNumber = pgFolder;
  QWidget* main = MainPanel();
  tvFavorites = new QTreeWidget(main);
  tvFavorites->setObjectName("tvFavorites");
  tvFavorites->setHeaderHidden(true);
  tvFavorites->setIndentation(35);
  auto* gbDatabase = new QGroupBox(main);
  gbDatabase->setObjectName("gbDatabase");
  SetTextNumber(gbDatabase, Msg::WizardDatabaseGroup);
  rbFolderDatabase = new QRadioButton(gbDatabase);
  rbFolderDatabase->setObjectName("rbFolderDatabase");
  SetTextNumber(rbFolderDatabase, Msg::WizardFolderDatabase);
  rbOtherDatabase = new QRadioButton(gbDatabase);
  rbOtherDatabase->setObjectName("rbOtherDatabase");
  SetTextNumber(rbOtherDatabase, Msg::WizardOtherDatabase);
  rbNoDatabase = new QRadioButton(gbDatabase);
  rbNoDatabase->setObjectName("rbNoDatabase");
  SetTextNumber(rbNoDatabase, Msg::WizardNoDatabase);
  // ShowChoice uses the TDatabaseChoice value itself as the page index, so the pages must be added
  // in the order of that enumeration: folder, other, none.
  nbDatabase = new QStackedWidget(gbDatabase);
  nbDatabase->addWidget(new QWidget);  // "Folder": nothing to choose
  auto* other = new QWidget;
  auto* otherLayout = new QVBoxLayout(other);
  cbConnector = new QComboBox(other);
  cbConnector->setObjectName("cbConnector");
  cbConnector->setMaxVisibleItems(12);
  cbDatabase = new QComboBox(other);
  cbDatabase->setObjectName("cbDatabase");
  cbDatabase->setMaxVisibleItems(12);
  // Stays disabled until ConnectorChange has a connector to list databases for.
  cbDatabase->setEnabled(false);
  otherLayout->addWidget(FolderPageLabel(other, Msg::WizardConnectorLabel));
  otherLayout->addWidget(cbConnector);
  otherLayout->addWidget(FolderPageLabel(other, Msg::WizardDatabaseNameLabel));
  otherLayout->addWidget(cbDatabase);
  nbDatabase->addWidget(other);
  auto* none = new QWidget;
  auto* noneLayout = new QVBoxLayout(none);
  cbModelName = new QComboBox(none);
  cbModelName->setObjectName("cbModelName");
  noneLayout->addWidget(FolderPageLabel(none, Msg::WizardModelLabel));
  noneLayout->addWidget(cbModelName);
  noneLayout->addStretch(1);
  nbDatabase->addWidget(none);
  auto* group = new QVBoxLayout(gbDatabase);
  for (QWidget* w :
       {static_cast<QWidget*>(rbFolderDatabase), static_cast<QWidget*>(rbOtherDatabase),
        static_cast<QWidget*>(rbNoDatabase), static_cast<QWidget*>(nbDatabase)})
    group->addWidget(w);
  auto* layout = new QHBoxLayout(main);
  auto* left = new QVBoxLayout;
  left->addWidget(FolderPageLabel(main, Msg::WizardFoldersLabel));
  left->addWidget(tvFavorites, 1);
  layout->addLayout(left, 1);
  layout->addWidget(gbDatabase, 1);

  connect(tvFavorites, &QTreeWidget::currentItemChanged, this, [this] {
    if (!filling_) TreeChange();
  });
  connect(tvFavorites, &QTreeWidget::itemDoubleClicked, this, [this] { Wizard->NextClick(); });
  // A radio group emits toggled twice per change, once for the button going off and once for the
  // one going on. Testing "on" leaves one ApplyChoice per click.
  const auto onRadio = [this](QRadioButton* button, TDatabaseChoice choice) {
    connect(button, &QRadioButton::toggled, this, [this, choice](bool on) {
      if (on && !filling_) ApplyChoice(choice);
    });
  };
  onRadio(rbFolderDatabase, dcFolderDatabase);
  onRadio(rbOtherDatabase, dcOtherDatabase);
  onRadio(rbNoDatabase, dcNoDatabase);
  connect(cbConnector, &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_) ConnectorChange();
  });
  connect(cbDatabase, &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_) DatabaseChange();
  });
}

TDlgWizardFolderForm::~TDlgWizardFolderForm() = default;

// rules_ is null until Init has run, so before that the page allows neither Next nor Finish.
bool TDlgWizardFolderForm::CanGoNext() const { return rules_ && rules_->CanGoNext(); }

bool TDlgWizardFolderForm::CanFinish() const { return rules_ && rules_->CanFinish(); }

// Runs in two phases. The lists are filled with the handlers muted, then the handlers are released
// and the starting folder, choice and connector are applied through the same routes a user's click
// would take.
void TDlgWizardFolderForm::Init() {
  rules_ = std::make_unique<TFolderPageRules>(Report(), Wizard->NewReport());
  filling_ = true;
  cbConnector->clear();
  if (TEnvironment* env = Process().Env)
    for (int i = 0; i < env->Connectors.Count(); ++i) {
      const TDataConnector& connector = env->Connectors.Item(i);
      // The "Memory" connector and those with a negative MaxLevel are not offered.
      if (connector.Name != "Memory" && connector.MaxLevel >= 0)
        cbConnector->addItem(Q(connector.Name));
    }
  // Qt selects the first entry added to an empty combo box. Going back to -1 makes the later
  // setCurrentIndex a real change, which is what fires ConnectorChange and fills the database
  // list.
  cbConnector->setCurrentIndex(-1);
  // The folders in tree order: each item's parent is the last one a level up.
  tvFavorites->clear();
  // parents holds the path from the root to the latest item. With levels 0, 1, 2, 1 the last
  // folder cuts the list to one entry, so its parent is the level 0 item. This relies on a folder
  // being at most one level deeper than the one before it.
  std::vector<QTreeWidgetItem*> parents;
  QTreeWidgetItem* selected = nullptr;
  const std::string reportKey = FolderKey(Report().ReportDir);
  for (const TWizardFolder& folder : Wizard->Host().FavoriteFolders()) {
    parents.resize(std::size_t(folder.level));
    auto* item =
        parents.empty() ? new QTreeWidgetItem(tvFavorites) : new QTreeWidgetItem(parents.back());
    item->setText(0, Q(folder.caption));
    item->setData(0, Qt::UserRole, Q(folder.path));
    item->setData(0, Qt::UserRole + 1, folder.level);
    parents.push_back(item);
    // The first folder is the fallback. A folder below the top level whose path matches the
    // report's replaces it, and with several matches the last one wins.
    if (!selected || (folder.level > 0 && FolderKey(folder.path) == reportKey)) selected = item;
  }
  if (QTreeWidgetItem* root = tvFavorites->topLevelItem(0)) root->setExpanded(true);
  tvFavorites->setCurrentItem(selected);
  filling_ = false;
  // The selection above was made with the handlers muted, so the rules have to be told of it here.
  TreeChange();
  TWizardPageForm::Init();
  const std::string folderConnection = Wizard->Host().FindFavoriteByPath(Report().ReportDir);
  // This value stands when InitialChoice raises an error: the page then opens on "other database"
  // without showing a message.
  TDatabaseChoice choice = dcOtherDatabase;
  try {
    choice = rules_->InitialChoice(folderConnection);
  } catch (const ECorvalenError&) {
  }
  ApplyChoice(choice);
  if (choice == dcOtherDatabase) {
    const TDataEngine& engine = *DataEngine();
    // MatchFixedString ignores case. If the design connector is not in the list, "TextFile" is
    // tried, and without that nothing is selected.
    int connector = cbConnector->findText(Q(engine.GetDesignConnectorName()), Qt::MatchFixedString);
    if (connector < 0) connector = cbConnector->findText("TextFile");
    // filling_ is false by now, so this runs ConnectorChange, which fills cbDatabase. The database
    // lookup below depends on that having happened first.
    cbConnector->setCurrentIndex(connector);
    const int database =
        cbDatabase->findText(Q(engine.GetDesignDatabaseName()), Qt::MatchFixedString);
    cbDatabase->setCurrentIndex(database < 0 ? 0 : database);
  }
}

void TDlgWizardFolderForm::Enter() {
  TWizardPageForm::Enter();
  Wizard->ShowSheetThumbnail(false);
}

// Tells the rules the selected folder's level and path, or level 0 and an empty path when nothing
// is selected. The rules must hear of the folder before they are asked whether its database can be
// used and which choice now stands.
void TDlgWizardFolderForm::TreeChange() {
  if (!rules_) return;
  QTreeWidgetItem* item = tvFavorites->currentItem();
  const int level = item ? item->data(0, Qt::UserRole + 1).toInt() : 0;
  rules_->SelectFolder(level, item ? item->data(0, Qt::UserRole).toString().toStdString() : "");
  rbFolderDatabase->setEnabled(rules_->FolderDatabaseEnabled());
  ShowChoice();
  ChoicesChanged();
  Wizard->UpdateButtons();
}

void TDlgWizardFolderForm::ApplyChoice(TDatabaseChoice choice) {
  rules_->Choose(choice);
  ShowChoice();
  ChoicesChanged();
  Wizard->UpdateButtons();
}

// Checks the button and turns to the page of the rules' current choice. Without filling_ the
// setChecked call would come back through toggled into ApplyChoice. The flag is left false at the
// end, so a caller that still needs the handlers muted must set it again.
void TDlgWizardFolderForm::ShowChoice() {
  filling_ = true;
  const TDatabaseChoice choice = rules_->Choice();
  QRadioButton* buttons[] = {rbFolderDatabase, rbOtherDatabase, rbNoDatabase};
  buttons[choice]->setChecked(true);
  nbDatabase->setCurrentIndex(choice);
  filling_ = false;
}

// Lists the databases of the chosen connector. The handlers are muted because clear and the first
// addItem both change the current index; DatabaseChange is called once at the end instead.
void TDlgWizardFolderForm::ConnectorChange() {
  filling_ = true;
  cbDatabase->clear();
  try {
    TDataCursor cursor;
    cursor.SetConnectorName(cbConnector->currentText().toStdString());
    TLines names;
    cursor.GetDatabaseNames(names);
    for (const std::string& name : names) cbDatabase->addItem(Q(name));
    // A connector whose SelfCatalog capability is "0" gets one more entry, standing for a database
    // that is not in the list. DatabaseChange recognises it by its text.
    if (TEnvironment::ValueOf(
            ConnectorByName(cbConnector->currentText().toStdString()).Capabilities,
            "SelfCatalog") == "0")
      cbDatabase->addItem(Q(LangStr(Msg::WizardUnlistedDatabase)));
  } catch (const ECorvalenError& e) {
    // Cleared before the message and before ApplyChoice, so the page reacts normally again from
    // here on.
    filling_ = false;
    MsgError(e.Number(), e.Detail());
    // Without a working connector the folder's own database is the choice.
    if (e.Number() == Msg::DatabaseConnectionFailed || e.Number() == Msg::BadConfigValue ||
        e.Number() == Msg::ProcessAborted)
      ApplyChoice(dcFolderDatabase);
  }
  filling_ = false;
  cbDatabase->setEnabled(cbConnector->currentIndex() >= 0);
  DatabaseChange();
}

void TDlgWizardFolderForm::DatabaseChange() {
  // The comparison is with the translated text, so the entry must be added with the same message
  // number as is used here.
  rules_->UnlistedDatabase = cbDatabase->currentText() == Q(LangStr(Msg::WizardUnlistedDatabase));
  ChoicesChanged();
  Wizard->UpdateButtons();
}

// Writes the choice once: a page already committed skips this block. The folder's connection is
// looked up from the report's directory and split into its parts; for the other choices the two
// combo texts are passed as they stand.
void TDlgWizardFolderForm::Validate(bool reportToTraining) {
  if (!Committed()) {
    TFolderConnection connection;
    if (rules_->Choice() == dcFolderDatabase)
      connection = SplitConnection(Wizard->Host().FindFavoriteByPath(Report().ReportDir));
    else
      connection = {cbConnector->currentText().toStdString(),
                    cbDatabase->currentText().toStdString()};
    rules_->Apply(&connection);
    ResetFollowingPages();
    Wizard->UpdateCaption();
  }
  TWizardPageForm::Validate(reportToTraining);
}

// Adds one "text=1" line when no database is used. Otherwise it adds the database name and the
// connector, each with an empty value if the engine has no database.
void TDlgWizardFolderForm::GetTrainingInfo(std::vector<std::string>& lines) const {
  TWizardPageForm::GetTrainingInfo(lines);
  if (rules_->Choice() == dcNoDatabase) {
    lines.push_back(rbNoDatabase->text().toStdString() + "=1");
    return;
  }
  const TEngineDatabase* database = DataEngine()->Database;
  lines.push_back(LangStr(Msg::WizardDatabaseNameLabel) + "=" + (database ? database->Name() : ""));
  lines.push_back(LangStr(Msg::WizardConnectorLabel) + "=" +
                  (database ? database->ConnectorName() : ""));
}

}  // namespace qy
