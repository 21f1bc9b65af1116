/*
 * Completes the main window's menu bar, keeps its states current and runs its commands. The
 * constructor merges the menu table with the items the window already has, then connects them by
 * name. When a top-level menu opens, another child becomes active or a forwarded command ends, the
 * state of the window and its active child is gathered into a MenuContext, turned into MenuStates
 * and applied to the actions. Commands for the active child pass through Forward, which takes the
 * data, wizard and save commands first and leaves the others to the menu view, archive viewer or
 * preview in front. Commands that reload or edit a report deactivate the window's viewers first
 * and activate them again when the work fails.
 */
#include "app/main_menus.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "app/favorites.h"
#include "app/favorites_tree.h"
#include "app/live_viewer_form.h"
#include "app/main_form.h"
#include "app/report_editor.h"
#include "app/report_outputs.h"
#include "app/report_saving.h"
#include "app/small_dialogs.h"
#include "app/training_connection.h"
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/frameworks/framework.h"
#include "env/environment.h"
#include "env/real_dataset.h"
#include "lib/help.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "platform/spawn.h"
#include "report/model/document.h"
#include "report/run/design/design_report.h"
#include "report/run/design/report_builder.h"
#include "report/run/quillory.h"
#include "viewer/gui/archive_viewer_form.h"
#include "viewer/gui/preview_form.h"
#include "viewer/gui/retouch_form.h"
#include "viewer/preview_device.h"

namespace qy {

using namespace menus;

namespace {

// Items whose handlers the main window connects itself.
bool OwnedByMainForm(const std::string& name) {
  // Connect passes over these names; a second handler here would run the command twice for one
  // click.
  return name == "File_Open" || name == "File_Exit" || name == "Display_WelcomePage";
}

// Items forwarded to the active view.
bool Forwarded(const std::string& name) {
  // A prefix takes in a whole family, so Data_Wizard or Edit_CopyRow needs no entry of its own.
  // File_ and Display_ items are listed one by one because others with those prefixes, such as
  // File_New and Display_Hints, get their own handler in Connect.
  for (const char* prefix : {"Edit_", "RMInsert_", "RRInsert_", "Props_", "Data_"})
    if (name.starts_with(prefix)) return true;
  for (const char* item :
       {"File_Save", "File_SaveAs", "File_Protect", "File_Archive", "File_Print",
        "File_PrintToFile", "File_HtmlPreview", "File_Send", "Display_DesignBar", "Display_ToolBox",
        "Display_DocumentMargins", "Display_TranslationMode", "Display_ConstantValues",
        "Display_ImmediateRefresh", "Display_HideBlockViewers", "Display_ArrangeBlockViewers"})
    if (name == item) return true;
  return false;
}

// Exceptions caught in the menu handlers end here, as Qt does not support an exception leaving a
// slot.
void ShowError(const std::exception& e) { UnRaiseError(e); }

// The main menu's items that run the retouch panel's pop-up commands.
QAction* RetouchItem(TRetouchForm& panel, const std::string& item) {
  if (item == "Props_Hide") return panel.popHideSelectedFields;
  if (item == "Props_Unmask") return panel.popSelectHiddenFields;
  if (item == "Edit_Delete") return panel.popDeleteField;
  if (item == "Edit_SelectParentBlock") return panel.popSelectParentBlock;
  if (item == "Edit_SelectAllFieldsOfBlock") return panel.popSelectAllFieldsOfBlock;
  // popCreateField holds a list of actions and the main menu's item stands for its first one;
  // front() needs that list not to be empty.
  if (item == "RRInsert_Data") return panel.popCreateField->actions().front();
  if (item == "Display_ImmediateRefresh") return panel.popImmediateRefresh;
  if (item == "Display_DocumentMargins") return panel.popShowMargins;
  return nullptr;
}

// Each name here must be one that RetouchItem maps: DescribePreview uses the action it returns
// without testing for null.
const char* const kRetouchItems[] = {"Props_Hide",
                                     "Props_Unmask",
                                     "Edit_Delete",
                                     "Edit_SelectParentBlock",
                                     "Edit_SelectAllFieldsOfBlock",
                                     "RRInsert_Data",
                                     "Display_ImmediateRefresh",
                                     "Display_DocumentMargins"};

// An archive in its viewer: search, search next and print are its buttons'.
TArchiveViewerForm* ArchiveViewerOf(QMdiSubWindow* child) {
  return child ? dynamic_cast<TArchiveViewerForm*>(child->widget()) : nullptr;
}

void DescribeArchive(const TArchiveViewerForm& viewer, MenuContext& c) {
  // Only the kind and the search next state are filled in; hasReport and hasDocument keep the
  // values the context started with.
  c.kind = kViewArchive;
  if (viewer.btSearchNext->isEnabled()) c.viewEnabled.insert("Edit_SearchNext");
}

bool RunArchiveCommand(TArchiveViewerForm& viewer, const std::string& item) {
  QToolButton* button = item == "Edit_Search"       ? viewer.btSearch
                        : item == "Edit_SearchNext" ? viewer.btSearchNext
                        : item == "File_Print"      ? viewer.btPrint
                                                    : nullptr;
  // click() does nothing on a disabled button, so this test is there for the result: false tells
  // the caller that nothing ran.
  if (!button || !button->isEnabled()) return false;
  button->click();
  return true;
}

}  // namespace

// Also describes the preview inside a document window, where Context has not set the kind before,
// so the kind and the report flags are set here.
void DescribePreview(const TPreviewForm& preview, MenuContext& c) {
  c.kind = kViewPreview;
  c.hasReport = c.hasDocument = true;
  c.retouchDown = preview.btRetouch->isChecked();
  if (c.retouchDown) c.viewChecked.insert("Display_DesignBar");
  // isHidden() asks about the button itself; isVisible() would also be false while one of its
  // parents is not shown.
  if (!preview.btSearchNext->isHidden() && preview.btSearchNext->isEnabled())
    c.viewEnabled.insert("Edit_SearchNext");
  // In retouch mode the items mirror the panel's pop-up menu; the check mark
  // of immediate refresh is copied, never fired.
  if (TRetouchForm* panel = preview.RetouchPanel(); panel && c.retouchDown) {
    // The enabled states read below are those of the panel's actions, so the panel brings them up
    // to date first.
    panel->UpdateMenuItems();
    for (const char* item : kRetouchItems)
      if (RetouchItem(*panel, item)->isEnabled()) c.viewEnabled.insert(item);
    if (panel->popImmediateRefresh->isChecked()) c.viewChecked.insert("Display_ImmediateRefresh");
  }
}

// Returns true when the command ran or was already in effect, false when the item has no button or
// action here or when that one is disabled.
bool RunPreviewCommand(TPreviewForm& preview, const std::string& item) {
  QToolButton* button = nullptr;
  if (item == "Edit_Search") {
    // The menu presses the button down and runs it; a search already on
    // stays on.
    if (preview.btSearch->isChecked()) return true;
    button = preview.btSearch;
  } else if (item == "Edit_SearchNext") {
    button = preview.btSearchNext;
  } else if (item == "Display_DesignBar") {
    button = preview.btRetouch;
  } else if (item == "File_Print") {
    button = preview.btPrint;
  } else if (item == "File_PrintToFile") {
    button = preview.btPrintToFile;
  } else if (item == "File_Send") {
    button = preview.btSend;
  } else if (item == "Data_Save") {
    button = preview.btSaveData;
  } else if (TRetouchForm* panel = preview.RetouchPanel();
             panel && preview.btRetouch->isChecked()) {
    // Reached only by names without a button above: File_Print still presses the print button in
    // retouch mode, while Edit_Delete goes to the panel's action.
    QAction* action = RetouchItem(*panel, item);
    if (!action || !action->isEnabled()) return false;
    action->trigger();
    return true;
  }
  if (!button || !button->isEnabled()) return false;
  button->click();
  return true;
}

TMainMenus::TMainMenus(TMainForm& form, TEnvironment& env)
    : QObject(&form), form_(form), env_(env) {
  // This comes first because Connect, the shortcuts and the aboutToShow connections all look their
  // items up in the maps it fills.
  AddMissingItems(*form.menuBar());
  Connect();
  const std::pair<const char*, QKeySequence> shortcuts[] = {
      {"Edit_Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
      {"Edit_Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
      {"RMInsert_Field", QKeySequence(Qt::Key_Insert)},
      {"Props_Adjust_Widths", QKeySequence(Qt::CTRL | Qt::Key_W)},
      {"Props_Adjust_Heights", QKeySequence(Qt::CTRL | Qt::Key_H)},
      {"Props_Adjust_Bounds", QKeySequence(Qt::CTRL | Qt::Key_B)}};
  // A name without an item is passed over, so the list may hold shortcuts for items this window
  // does not have.
  for (const auto& [name, keys] : shortcuts)
    if (QAction* item = Action(name)) item->setShortcut(keys);
  // The states follow the active child, and are fresh whenever a menu opens.
  connect(form.MdiArea(), &QMdiArea::subWindowActivated, this, [this] {
    // Before the window has started, a change of the active child leaves the states alone; opening
    // a menu still computes them.
    if (form_.FStarted) UpdateMenus(true);
  });
  // Only entries with an empty parent are watched, and each of them must be a menu. One update
  // covers the whole table, so submenus are already fresh when their top-level menu opens.
  for (const MenuItemDef& def : MenuItems())
    if (*def.parent == '\0')
      connect(Menu(def.name), &QMenu::aboutToShow, this, [this] { UpdateMenus(true); });
}

// Knows items and separators only: menus are kept in a map of their own, so a menu's name gives
// null here, as an unknown one does.
QAction* TMainMenus::Action(const std::string& name) const {
  const auto found = actions_.find(name);
  return found == actions_.end() ? nullptr : found->second;
}

QMenu* TMainMenus::Menu(const std::string& name) const {
  const auto found = menus_.find(name);
  return found == menus_.end() ? nullptr : found->second;
}

// The window's own menus and items keep their place; the table's others
// are inserted before the next entry of the table that already exists, so
// the bar ends up in the table's order.
void TMainMenus::AddMissingItems(QMenuBar& bar) {
  const std::vector<MenuItemDef>& defs = MenuItems();
  // findChildren goes through all descendants, so nested menus are found too. Unnamed ones can't
  // be matched with the table and are left out; of two with the same name, the one found later is
  // kept.
  for (QMenu* menu : form_.findChildren<QMenu*>())
    if (!menu->objectName().isEmpty()) menus_[menu->objectName().toStdString()] = menu;
  for (QAction* action : form_.findChildren<QAction*>())
    if (!action->objectName().isEmpty()) actions_[action->objectName().toStdString()] = action;
  // Gives the action that stands for a table entry in its parent's list: a menu appears there as
  // its menuAction(), an item or separator as itself. Null means that the entry does not exist
  // yet.
  auto entry = [this](const MenuItemDef& def) -> QAction* {
    if (def.kind == MenuItemDef::kMenu) {
      QMenu* menu = Menu(def.name);
      return menu ? menu->menuAction() : nullptr;
    }
    return Action(def.name);
  };
  for (std::size_t i = 0; i < defs.size(); ++i) {
    const MenuItemDef& def = defs[i];
    if (entry(def)) continue;
    // The parent menu must already be in the map, so the table has to name a menu before the
    // entries inside it, unless the window brought that menu itself.
    QWidget* parent = *def.parent ? static_cast<QWidget*>(Menu(def.parent)) : &bar;
    QAction* before = nullptr;
    // Looks for the nearest later entry with the same parent that is already in place. With A, B
    // and C in the table and only C existing, A goes before C, then B goes before C too, which
    // gives A, B, C. The contains test passes over an action that exists but sits in another menu,
    // since insertAction could not place anything before it there.
    for (std::size_t j = i + 1; j < defs.size() && !before; ++j)
      if (std::string(defs[j].parent) == def.parent)
        if (QAction* next = entry(defs[j]); next && parent->actions().contains(next)) before = next;
    QAction* action;
    if (def.kind == MenuItemDef::kMenu) {
      auto* menu = new QMenu(QString::fromUtf8(def.caption), parent);
      menu->setObjectName(def.name);
      menus_[def.name] = menu;
      action = menu->menuAction();
    } else {
      action = new QAction(QString::fromUtf8(def.caption), parent);
      action->setObjectName(def.name);
      action->setSeparator(def.kind == MenuItemDef::kSeparator);
      action->setCheckable(def.checkable);
      // Separators are registered by name like items, which lets Apply find them and set their
      // visibility.
      actions_[def.name] = action;
    }
    // With before still null, insertAction appends, which is right for an entry that no existing
    // one follows.
    parent->insertAction(before, action);
  }
}

void TMainMenus::Connect() {
  for (const MenuItemDef& def : MenuItems()) {
    const std::string name = def.name;
    QAction* action = Action(name);
    // Menus and separators carry no command, and a table entry without an action has nothing to
    // connect.
    if (def.kind != MenuItemDef::kItem || !action || OwnedByMainForm(name)) continue;
    // Stays empty for a name that no branch below takes; such an item is left without a handler.
    // The branches are tried in order, so the forwarded names are settled before the single ones.
    std::function<void()> run;
    if (Forwarded(name)) run = [this, name] { Forward(name); };
    else if (name == "File_Close")
      run = [this] {
        if (QMdiSubWindow* child = form_.MdiArea()->currentSubWindow()) child->close();
      };
    else if (name == "Display_Hints") run = [this, action] { env_.Hints = action->isChecked(); };
    else if (name == "Display_Favorites")
      run = [this, action] {
        // A checkable action has already changed its state when triggered is emitted, so
        // isChecked() is what the user has just asked for.
        if (action->isChecked()) form_.ShowFavorites("");
        else form_.HideFavorites();
      };
    else if (name == "Window_Arrange_Cascade")
      run = [this] { form_.MdiArea()->cascadeSubWindows(); };
    else if (name == "Window_Arrange_Horz") run = [this] { Tile(true); };
    else if (name == "Window_Arrange_Vert") run = [this] { Tile(false); };
    else if (name == "File_OpenSample") run = [this] { form_.File_OpenClick(true); };
    else if (name == "File_New") run = [this] { form_.NewReport(""); };
    else if (name == "Tools_Tidewell") run = [this] { StartBinProgram("tidewell"); };
    else if (name == "Tools_Pagemender") run = [this] { StartBinProgram("pagemender"); };
    else if (name == "Tools_Quillory") run = [this] { StartBinProgram("quillory"); };
    else if (name == "Tools_Preferences") run = [this] { form_.Tools_PreferencesClick(); };
    else if (name == "Tools_GlobalDictionary") run = [this] { form_.EditDictionary(""); };
    else if (name == "Tools_Models_New") run = [this] { form_.Tools_Models_NewClick(); };
    else if (name == "Tools_Models_Edit") run = [this] { form_.Tools_Models_EditClick(); };
    else if (name == "Tools_Models_Delete") run = [this] { form_.Tools_Models_DeleteClick(); };
    else if (name == "Tools_DataWarehouseAdministration")
      run = [this] { form_.Tools_DataWarehouseAdministrationClick(); };
    else if (name == "Favorites_Dictionary")
      run = [this] {
        // The dictionary of the selected favourite's connection.
        TFavorite* favorite = form_.Favorites ? form_.Favorites->SelectedFavorite() : nullptr;
        // Nothing selected, or a favourite without a connection, leaves the command without
        // effect. The dictionary is named by connector and database with a colon between them.
        if (TConnectionFolderFavorite* folder = favorite ? favorite->Connection() : nullptr)
          form_.EditDictionary(folder->ConnectionConnector() + ":" + folder->ConnectionDatabase());
      };
    else if (name == "Help_About" || name == "Help_TechSupport" || name == "Help_MyOpinion" ||
             name == "Tools_WorkingLog")
      run = [this, name] { ShowSmallWindow(name); };
    else if (name == "Help_Training")
      run = [this] {
        try {
          if (form_.Training) form_.Training->Help_TrainingClick();
        } catch (const std::exception& e) {
          ShowError(e);
        }
      };
    else if (name == "Tools_Configuration") run = [this] { form_.Tools_ConfigurationClick(); };
    else if (name == "Tools_BuildUserSite") run = [this] { form_.Tools_BuildSiteClick(0); };
    else if (name == "Tools_BuildWebSite") run = [this] { form_.Tools_BuildSiteClick(1); };
    else if (name.starts_with("Help_") && name != "Help_About" && name != "Help_Training" &&
             name != "Help_MyOpinion" && name != "Help_TechSupport")
      run = [this, name] {
        try {
          HelpCommand(name);
        } catch (const std::exception& e) {
          ShowError(e);
        }
      };
    // triggered comes from a user's choice or trigger(), not from setChecked(), so applying menu
    // states runs no command. Its checked argument is dropped, as run takes none.
    if (run) connect(action, &QAction::triggered, this, run);
  }
}

// A document window answers for the view of its active tab: its preview on
// the Document tab, the tab's view (when it takes menus) on the others.
TMenuView* TMainMenus::ActiveMenuView() const {
  QMdiSubWindow* child = form_.MdiArea()->currentSubWindow();
  if (!child) return nullptr;
  // A document window is itself the MDI child, so the cast is made on the child; other views are
  // widgets inside a plain child window, hence the cast on widget() below.
  if (auto* window = dynamic_cast<TLiveViewerForm*>(child))
    return window->ActiveTab() == docwin::tabDocument
               ? nullptr
               : dynamic_cast<TMenuView*>(window->View(window->ActiveTab()));
  return dynamic_cast<TMenuView*>(child->widget());
}

// Null while a document window is on another tab or not in the stReady state, so a command can't
// reach a preview whose report is still being made.
TPreviewForm* TMainMenus::ActivePreview() const {
  QMdiSubWindow* child = form_.MdiArea()->currentSubWindow();
  if (!child) return nullptr;
  if (auto* window = dynamic_cast<TLiveViewerForm*>(child))
    return window->ActiveTab() == docwin::tabDocument && window->State() == docwin::stReady
               ? window->PreviewForm()
               : nullptr;
  return dynamic_cast<TPreviewForm*>(child->widget());
}

// The kind of a document window whose active view takes no menus itself.
static int DocumentWindowKind(const TMainForm& form) {
  QMdiSubWindow* child = form.MdiArea()->currentSubWindow();
  // A dynamic_cast of null gives null, so having no active child ends in kViewNone without a test
  // of its own.
  auto* window = dynamic_cast<TLiveViewerForm*>(child);
  return window ? window->ActiveViewKind() : kViewNone;
}

// Builds the full context for one value, because a view may replace the window's kind with its own
// in DescribeMenus.
int TMainMenus::ActiveViewKind() const { return Context(true).kind; }

namespace {

// What the menus read of a designed report: whether its held design changed
// since it was saved (a new one never was), has a builder and is protected;
// before the design is held, the running copy says the last two.
void DescribeDesign(const TDesignReport& report, MenuContext& c) {
  const TDeviceReport* shown = nullptr;
  // The held design is asked for only when there is one. Design() is not const, hence the cast;
  // the report is only read here.
  if (report.HasDesign()) {
    auto& held = const_cast<TDesignReport&>(report).Design();
    // Sets the flag and does not clear it, so changes already reported by the view's own
    // description stay reported.
    if (held.Device().Modified) c.unsavedChanges = true;
    shown = &held;
  } else if (const TReportDevice* running = report.CurrentDevice()) {
    shown = running->LoadedReport;
  }
  if (!shown) return;
  // What the view has said is kept: the report can add a builder or protection, not take one away.
  c.hasBuilder = c.hasBuilder || dynamic_cast<const TReportBuilder*>(shown->Builder()) != nullptr;
  c.documentProtected = c.documentProtected || shown->Document().IsProtected();
}

}  // namespace

// Gathers the state in layers: first the environment and the main window, then the active view,
// then the report of a document window. Later layers may overwrite or add to earlier ones, so
// their order matters.
MenuContext TMainMenus::Context(bool enabled) const {
  MenuContext c;
  c.enabled = enabled;
  c.started = form_.StartTimerRan();
  c.rights = env_.UserRights;
  c.commandLine = form_.CommandLineRun();
  c.favoritesShown = !form_.pnFavorites->isHidden();
  // Until the favourites tree is filled there is nothing to select, and
  // the menus must not wait for a selection.
  c.favoriteSelected =
      form_.tvFavorites->currentItem() != nullptr || form_.tvFavorites->topLevelItemCount() == 0;
  // A warehouse that can't be asked counts as absent; otherwise the exception would stop the menus
  // from being updated at all.
  try {
    c.dataWarehouseExists = env_.DataWarehouseExists();
  } catch (const std::exception&) {
    c.dataWarehouseExists = false;
  }
  c.dataWarehouseUpdateLists = !env_.DataWarehouseUpdates.empty();
  c.logActive = LogActive();
  c.welcomeOpen = form_.Display_WelcomePage->isChecked();
  c.hints = env_.Hints;
  const std::filesystem::path bin = env_.BinPath();
  c.product = form_.Product();
  // The programs are looked for on disk at each call, so the menus follow one that was added or
  // removed while the window is open.
  c.tidewellInstalled = std::filesystem::exists(bin / "tidewell");
  c.pagemenderInstalled = std::filesystem::exists(bin / "pagemender");
  c.quilloryInstalled = std::filesystem::exists(bin / "quillory");
  c.sampleFolderExists =
      std::filesystem::is_directory(std::filesystem::path(env_.GetPath()) / "Favorites");
  c.baseTitle = form_.FBaseTitle;
  if (TMenuView* view = ActiveMenuView()) {
    // A tab of a document window is of the window's kind (none while it is
    // busy); its view tells the rest, the design and script views their kind.
    if (const int kind = DocumentWindowKind(form_); kind != kViewNone) {
      // Set before DescribeMenus runs, so that a view with a kind of its own has the last word.
      c.kind = kind;
      c.hasReport = c.hasDocument = true;
    }
    view->DescribeMenus(c);
  } else if (TArchiveViewerForm* archive = ArchiveViewerOf(form_.MdiArea()->currentSubWindow()))
    DescribeArchive(*archive, c);
  else if (TPreviewForm* preview = ActivePreview()) {
    DescribePreview(*preview, c);
    // A preview may have no preview device behind it; hasData then keeps its earlier value.
    if (TPreviewDevice* device = preview->Source().PreviewDevice())
      c.hasData = device->Report().HasData();
  } else if (const int kind = DocumentWindowKind(form_); kind != kViewNone) {
    // Reached when a document window shows neither a menu view nor a ready preview; its menus are
    // still those of a window with a report.
    c.kind = kind;
    c.hasReport = c.hasDocument = true;
  }
  // Done for a document window whichever branch was taken above, since its report matters to the
  // menus on every tab.
  if (auto* window = dynamic_cast<TLiveViewerForm*>(form_.MdiArea()->currentSubWindow())) {
    if (auto* report = dynamic_cast<TDesignReport*>(&window->CurrentReport()))
      DescribeDesign(*report, c);
    // The data the window shows: the running copy's, else the held one's.
    if (const TDataEngine* engine = window->CurrentReport().ReportEngine()) {
      c.builtOnFramework = engine->BuiltOnFramework();
      TRealDataset* rows = engine->PrimaryDataset().Real();
      // Real() may give null; the main dataset then counts as having no parameters.
      c.mainDatasetHasParams = rows && rows->GetParams().Count() > 0;
    }
  }
  return c;
}

void TMainMenus::SetCheckedSilently(QAction* item, bool checked) {
  // The former blocking state is put back rather than false, so a caller that had blocked the
  // item's signals finds them still blocked.
  const bool blocked = item->blockSignals(true);
  item->setChecked(checked);
  item->blockSignals(blocked);
}

void TMainMenus::UpdateMenus(bool enabled) {
  const MenuContext c = Context(enabled);
  // When the context counts as frozen, the actions, the remembered view kind and the toolbar panel
  // all stay as the last update left them.
  if (MenusFrozen(c)) return;
  const MenuStates states = ComputeMenuStates(c);
  Apply(states);
  // Uses the state just computed for the parent menu: its entries are listed only while that menu
  // is enabled.
  BuildDataWarehouseUpdateItems(states.at("Tools_DataWarehouseUpdate").enabled);
  form_.FActiveViewKind = enabled ? c.kind : kViewNone;
  // An empty panel is not shown: the views dock their toolbars there.
  QWidget* toolbar = nullptr;
  // Several children may pass this test and the last one found is kept, which is enough, because
  // only its existence is used below.
  for (QWidget* child : form_.pnToolBarParent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isHidden()) toolbar = child;
  form_.pnToolBarContainer->setVisible(ToolBarPanelVisible(states) && toolbar);
}

void TMainMenus::Apply(const MenuStates& states) {
  // Keeps what the table's states want for each separator. The action's own isVisible() won't do
  // for that, since the pass below may hide a separator that is wanted.
  std::map<QAction*, bool> separatorStates;
  for (const MenuItemDef& def : MenuItems()) {
    // at() throws for a missing name, so the computed states must cover every entry of the menu
    // table.
    const MenuState& state = states.at(def.name);
    QAction* action =
        def.kind == MenuItemDef::kMenu ? Menu(def.name)->menuAction() : Action(def.name);
    if (!action) continue;
    action->setVisible(state.visible);
    action->setEnabled(state.enabled);
    if (action->isCheckable()) SetCheckedSilently(action, state.checked);
    // An empty caption means no change, so the text the item already has stays.
    if (!state.caption.empty()) action->setText(QString::fromStdString(state.caption));
    if (def.kind == MenuItemDef::kSeparator) separatorStates[action] = state.visible;
  }
  // No two separators in a row, none at either end.
  std::vector<QWidget*> holders = {form_.menuBar()};
  for (const auto& [name, menu] : menus_) holders.push_back(menu);
  for (QWidget* holder : holders) {
    const QList<QAction*> actions = holder->actions();
    // One pair for each action: whether it is a separator, and whether it should be seen. A
    // separator that is not in the table counts as wanted, because its present visibility may only
    // be the result of an earlier pass.
    std::vector<std::pair<bool, bool>> entries;
    for (QAction* a : actions) {
      const auto known = separatorStates.find(a);
      entries.emplace_back(a->isSeparator(), a->isSeparator()
                                                 ? known == separatorStates.end() || known->second
                                                 : a->isVisible());
    }
    // Hidden items count as hidden here: for item, separator, hidden item, separator, item, the
    // two separators would meet on screen, so they can't both stay. The result has one flag for
    // each action, in the same order.
    const std::vector<bool> shown = SeparatorsRethought(entries);
    for (qsizetype i = 0; i < actions.size(); ++i)
      if (actions[i]->isSeparator()) actions[i]->setVisible(shown[std::size_t(i)]);
  }
}

void TMainMenus::BuildDataWarehouseUpdateItems(bool enabled) {
  QMenu* menu = Menu("Tools_DataWarehouseUpdate");
  if (!menu) return;
  // actions() returns a copy of the list, so deleting an action, which also takes it out of the
  // menu, does not disturb the loop.
  for (QAction* item : menu->actions()) delete item;
  if (!enabled) return;
  for (const auto& [name, reports] : env_.DataWarehouseUpdates) {
    const QString caption = QString::fromStdString(name + "...");
    // The lambda keeps its own copy of the caption, as the loop variable is gone by the time of
    // the click. The menu owns the new action, and the next rebuild deletes it.
    menu->addAction(caption, this,
                    [this, caption] { DataWarehouseUpdateClick(caption.toStdString()); });
  }
}

void TMainMenus::DataWarehouseUpdateClick(const std::string& caption) {
  std::string list = caption;
  // Takes off the dots that the menu item added: "Sales..." has 8 characters and is cut to 5,
  // which leaves "Sales".
  if (list.ends_with("...")) list.resize(list.size() - 3);
  std::erase(list, '&');
  try {
    if (!MsgConfirmation(Msg::DataWarehouseUpdateQuestion, list)) return;
    const std::vector<std::string> tables =
        UpdateDataWarehouse ? UpdateDataWarehouse(list) : std::vector<std::string>{};
    MsgMultiReset();
    MsgMultiAdd(LangStr(Msg::DataWarehouseUpdated));
    MsgMultiAdd(LangStr(Msg::DataWarehouseTablesWritten));
    MsgMultiAdd("");
    for (const std::string& table : tables) MsgMultiAdd("    " + table);
    MsgMultiInfo();
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

// Runs a command on the active child. The commands that concern the whole report are tried first,
// so a view does not see them; what remains goes to the child in the same order in which Context
// describes it. Errors are shown here and do not reach Qt.
void TMainMenus::Forward(const std::string& item) {
  try {
    const int kind = ActiveViewKind();
    // A row can be copied only from the data view; the error raised for another view is caught at
    // the end of this method and shown.
    if (item == "Edit_CopyRow" && kind != kViewData)
      RaiseError(Msg::InternalError, "TMainForm.Edit_CopyRowClick");
    if (item == "Data_NewParams") {
      try {
        ReloadActiveReportData();
      } catch (const ECorvalenError& e) {
        // An aborted process is the user's own choice and is passed over in silence; other errors
        // go on to the outer handler.
        if (e.Number() != Msg::ProcessAborted) throw;
      }
      // The early returns skip the update at the end of the method, so each of these branches
      // makes its own.
      UpdateMenus(true);
      return;
    }
    if (item == "Data_Framework") {
      FrameworkOnActiveReport();
      UpdateMenus(true);
      return;
    }
    if (item == "Data_Wizard" || item == "Data_Query") {
      if (item == "Data_Wizard") WizardOnActiveReport();
      else QueryOnActiveReport();
      UpdateMenus(true);
      return;
    }
    // False means that the command was not taken, not that saving failed; the item then goes on to
    // the view, as File_Save does on the script tab.
    if (RunSaveCommand(item)) return UpdateMenus(true);
    // These two are made from the active preview by functions of their own. Without a ready
    // preview they go down the same path as the other items.
    const bool ownOutput = item == "File_Archive" || item == "File_HtmlPreview";
    if (TPreviewForm* preview = ownOutput ? ActivePreview() : nullptr) {
      // The menus are computed as not enabled while the output is made. The update at the end
      // enables them again, after an exception too, since the handler comes before it.
      UpdateMenus(false);
      if (item == "File_Archive") ArchiveReport(form_, *preview);
      else HtmlPreview(form_, *preview);
    } else if (TMenuView* view = ActiveMenuView()) {
      view->RunMenuCommand(item);
    } else if (TArchiveViewerForm* archive = ArchiveViewerOf(form_.MdiArea()->currentSubWindow())) {
      RunArchiveCommand(*archive, item);
    } else if (TPreviewForm* shown = ActivePreview()) {
      RunPreviewCommand(*shown, item);
    }
  } catch (const std::exception& e) {
    ShowError(e);
  }
  UpdateMenus(true);
}

bool TMainMenus::RunSaveCommand(const std::string& item) {
  if (item != "File_Save" && item != "File_SaveAs" && item != "File_Protect" &&
      item != "Data_SaveView" && item != "Data_Save_DataWarehouse")
    return false;
  auto* window = dynamic_cast<TLiveViewerForm*>(form_.MdiArea()->currentSubWindow());
  // A window whose report is not a designed one has nothing to save this way; the command is left
  // to its view or preview.
  if (!window || !dynamic_cast<TDesignReport*>(&window->CurrentReport())) return false;
  // The script view applies its text before it saves.
  if (item == "File_Save" && window->ActiveTab() == docwin::tabScript) return false;
  if (item == "Data_SaveView") SaveWindowReportView(form_, *window);
  else if (item == "Data_Save_DataWarehouse") SaveWindowReportToWarehouse(form_, *window);
  else if (item == "File_Protect") ProtectWindowReport(form_, *window);
  else SaveWindowReport(form_, *window, item == "File_SaveAs");
  return true;
}

void TMainMenus::ShowSmallWindow(const std::string& item) {
  // The About window leaves the welcome page open; the other windows close it.
  if (item != "Help_About") form_.CloseWelcomePage();
  try {
    // The windows are given the form as parent but belong to this pointer: they are destroyed on
    // return, and Qt then takes them off the form's list of children.
    std::unique_ptr<QDialog> window;
    if (item == "Help_About")
      window = std::make_unique<TDlgAboutForm>(env_, form_.FBaseTitle, &form_);
    else if (item == "Help_TechSupport")
      window = std::make_unique<TDlgTechSupportForm>(env_, form_.FBaseTitle, &form_);
    else if (item == "Help_MyOpinion")
      window = std::make_unique<TDlgMyOpinionForm>(
          env_, QApplication::applicationDisplayName().toStdString(), &form_);
    else window = std::make_unique<TDlgWorkingLogForm>(env_, &form_);
    window->exec();
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

void TMainMenus::WizardOnActiveReport() {
  auto* window = dynamic_cast<TLiveViewerForm*>(form_.MdiArea()->currentSubWindow());
  auto* report = window ? dynamic_cast<TDesignReport*>(&window->CurrentReport()) : nullptr;
  if (!report || !EditWithWizard) return;
  // The data engine is asked for only when the report holds its design; without one, the wizard
  // starts at pgDatasource.
  const TDataEngine* engine = report->HasDesign() ? report->DataEngine() : nullptr;
  const int start =
      engine && engine->DataSourceType == TDataSourceType(6) ? pgFolder : pgDatasource;
  // The wizard works on a copy, and its result tells EditActiveReport whether the edit was
  // confirmed.
  EditActiveReport([&](TDesignReport& copy) { return EditWithWizard(copy, start); });
}

void TMainMenus::QueryOnActiveReport() {
  auto* window = dynamic_cast<TLiveViewerForm*>(form_.MdiArea()->currentSubWindow());
  auto* report = window ? dynamic_cast<TDesignReport*>(&window->CurrentReport()) : nullptr;
  if (!report || !ShowDataQuery) return;
  window->DeactivateViewers();
  // Becomes true only after the rebinding has returned, so a cancelled or failed dialog does not
  // run the report again.
  bool rebound = false;
  try {
    const std::optional<TQueryConnection> chosen = ShowDataQuery(*report, [this] {
      try {
        if (EditSqlOnCopy) EditActiveReport(EditSqlOnCopy);
      } catch (const std::exception& e) {
        ShowError(e);  // raised inside the dialog's button
      }
    });
    // The report reads the chosen connection's database from now on.
    if (chosen) {
      RebindReportConnection(*report, chosen->database, chosen->connector);
      rebound = true;
    }
  } catch (const std::exception& e) {
    ShowError(e);
  }
  // Reached after success, cancel and error alike, because the handler above does not throw again.
  window->ActivateViewers();
  if (!rebound) return;
  // RunAgain, when set, takes over the whole new run; otherwise the window rebuilds itself.
  if (RunAgain) return RunAgain(*window);
  window->SetRebuildPending();
  window->RebuildIfPending();
}

void TMainMenus::FrameworkOnActiveReport() {
  auto* window = dynamic_cast<TLiveViewerForm*>(form_.MdiArea()->currentSubWindow());
  // The engine of the data the window shows, as the menu's state reads it.
  TDataEngine* engine = window ? window->CurrentReport().ReportEngine() : nullptr;
  if (!engine || !engine->BuiltOnFramework() || !EditFramework) return;
  // Loaded here only to read its deepest level before the edit; the comparison after the dialog
  // needs that number.
  if (!engine->Framework()) engine->LoadFramework();
  const int level = engine->Framework() ? engine->Framework()->MaxItemLevel() : 0;
  // The dialog reads the framework again from its file.
  engine->FreeFramework();
  window->DeactivateViewers();
  bool confirmed = false;
  try {
    // An exception must not leave the viewers inactive, so they are activated before it goes on to
    // Forward.
    confirmed = EditFramework(*engine);
  } catch (...) {
    window->ActivateViewers();
    throw;
  }
  if (!confirmed) {
    // Edits left unsaved do not reach the report's next run.
    engine->FreeFramework();
    if (engine->BuiltOnFramework()) engine->LoadFramework();
    window->ActivateViewers();
    return;
  }
  // Both paths below deactivate the viewers again for their own work, so they start from active
  // ones.
  window->ActivateViewers();
  // The same depth means that reading the rows again is enough; another depth sends the user to
  // the wizard. With 2 levels before and 2 after, the data is reloaded; with 2 before and 3 after,
  // the message and the wizard follow. A framework that is no longer there also leads to the
  // wizard.
  if (engine->Framework() && engine->Framework()->MaxItemLevel() == level) {
    try {
      ReloadActiveReportData();
    } catch (const ECorvalenError& e) {
      if (e.Number() != Msg::ProcessAborted) throw;
    }
    return;
  }
  MsgInformation(Msg::FrameworkNeedsWizard);
  WizardOnActiveReport();
}

// Reads the active report's rows again without changing its design. The order is fixed: retouch
// mode ends, the viewers stop and are freed, and only then are the rows replaced.
void TMainMenus::ReloadActiveReportData() {
  auto* window = dynamic_cast<TLiveViewerForm*>(form_.MdiArea()->currentSubWindow());
  if (!window) return;
  TQuillory& report = window->CurrentReport();
  TPreviewForm* preview = window->PreviewForm();
  if (preview && preview->btRetouch->isChecked()) preview->CloseRetouchMode(false);
  window->DeactivateViewers();
  // The views read the rows about to be replaced.
  window->FreeViewers();
  try {
    report.ReopenRunData(true);
  } catch (...) {
    // The viewers are already freed when the reload fails, so the preview is started again and the
    // viewers activated before the error goes on.
    if (preview) preview->Restart();
    window->ActivateViewers();
    throw;
  }
  // The pages are made again from the new rows.
  if (preview) preview->Restart();
  window->ShowResult();
}

// Lets edit change a copy of the active report and shows the report again if it returns true. The
// wizard and the SQL editor both come through here, so the handling of the viewers is the same for
// them.
void TMainMenus::EditActiveReport(const std::function<bool(TDesignReport& copy)>& edit) {
  auto* window = dynamic_cast<TLiveViewerForm*>(form_.MdiArea()->currentSubWindow());
  auto* report = window ? dynamic_cast<TDesignReport*>(&window->CurrentReport()) : nullptr;
  if (!report) return;
  form_.CloseWelcomePage();
  window->DeactivateViewers();
  bool confirmed = false;
  try {
    // Shown again in a report of its own, the edited report takes the rows
    // the copy read; the views go before the rows they read pass on.
    const bool replaced = ShowAgain != nullptr;
    confirmed = EditReportOnCopy(
        *report,
        [&](TDesignReport& copy) {
          const bool ok = edit(copy);
          // The viewers are freed only after a confirmed edit: a cancelled one returns to the
          // views that were there before.
          if (ok && replaced) window->FreeViewers();
          return ok;
        },
        true, replaced);
  } catch (...) {
    window->ActivateViewers();
    throw;
  }
  if (!confirmed) {
    window->ActivateViewers();
    return;
  }
  // ShowAgain, when set, shows the edited report in place of the rebuild below. It is the same
  // hook that decided above whether the copy's rows are passed on.
  if (ShowAgain) return ShowAgain(*window);
  // The window shows the edited report again from its first page.
  window->SetRebuildPending();
  window->RebuildIfPending();
}

void TMainMenus::StartBinProgram(const std::string& name) {
  form_.CloseWelcomePage();
  // Whether the program started is not checked.
  const std::vector<std::string> argv = {(std::filesystem::path(env_.BinPath()) / name).string()};
  if (StartProgram) StartProgram(argv);
  else StartDetached(argv);
  form_.showMinimized();
}

void TMainMenus::HelpCommand(const std::string& item) {
  form_.CloseWelcomePage();
  THelp& help = env_.Help;
  // The help pages are opened by their full paths: no current folder is
  // needed.
  if (item == "Help_Contents") {
    help.ShowHelpContents();
  } else if (item == "Help_HowDoI") {
    help.ShowHelpIndex("zz");
  } else if (item == "Help_TellMeAbout") {
    help.ShowHelpIndex("");
  } else if (item == "Help_WhatDoesItMean") {
    help.ShowHelpContents();
    // The contents are opened first and the page for the user's language after them, so the page
    // is what the user ends up with.
    help.ShowHelpTopic("", WhatDoesItMeanPage(env_.GetUserLanguage()));
  } else {
    const std::map<std::string, std::string> books = {{"Help_VCL", "VCL_Programming"},
                                                      {"Help_ActiveX", "ActiveX_Programming"},
                                                      {"Help_DLL", "DLL_Programming"}};
    const auto book = books.find(item);
    // A Help_ item that is in none of the cases ends here without opening anything, though the
    // welcome page is already closed.
    if (book == books.end()) return;
    help.CloseHelpWindows();
    help.ShowHelpTopic(env_.LangFileName(book->second), "Home");
  }
}

// Horizontal tiles are full-width windows one above the other; vertical
// ones stand side by side.
void TMainMenus::Tile(bool horizontal) {
  QMdiArea* area = form_.MdiArea();
  QList<QMdiSubWindow*> children;
  // Hidden and minimized windows keep their state and take no share of the area.
  for (QMdiSubWindow* child : area->subWindowList())
    if (!child->isHidden() && !child->isMinimized()) children.push_back(child);
  // Without this return, the tile size below would be divided by zero.
  if (children.isEmpty()) return;
  const QRect all = area->viewport()->rect();
  const int n = int(children.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* child = children[i];
    // A maximized window has to be normal before it can take the size of a tile.
    child->showNormal();
    if (horizontal) {
      // The division drops the remainder: 3 windows in a height of 1000 get 333 each, at 0, 333
      // and 666, and the last row of pixels stays free.
      const int h = all.height() / n;
      child->setGeometry(0, i * h, all.width(), h);
    } else {
      const int w = all.width() / n;
      child->setGeometry(i * w, 0, w, all.height());
    }
  }
}

// Puts a view's toolbar in the shared panel, or empties the panel when toolbar is null, and shows
// the report's name and databases in the status bar.
void TMainMenus::ShowToolBar(QWidget* toolbar, const std::string& reportName,
                             const std::vector<std::string>& databases) {
  QWidget* parent = form_.pnToolBarParent;
  if (toolbar) {
    // True only the first time a toolbar comes here, so the connection to its owner is made once.
    // It must be made before setParent, after which parentWidget() is the panel and the owner can
    // no longer be found. The QPointer turns null if the toolbar is destroyed first.
    if (toolbar->parentWidget() != parent) {
      // The panel only lends its place: the toolbar goes with the view that
      // made it.
      if (QWidget* owner = toolbar->parentWidget())
        connect(owner, &QObject::destroyed, toolbar,
                [bar = QPointer<QWidget>(toolbar)] { delete bar.data(); });
      toolbar->setParent(parent);
      parent->layout()->addWidget(toolbar);
    }
    // setParent hides a widget, so this loop also makes a newly placed toolbar visible while it
    // hides the others.
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      child->setVisible(child == toolbar);
    form_.pnToolBarContainer->setFixedHeight(toolbar->sizeHint().height());
    form_.pnToolBarContainer->show();
  } else {
    // Hiding each child matters as well as hiding the container: UpdateMenus shows the container
    // again when it finds a child that is not hidden.
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->hide();
    form_.pnToolBarContainer->hide();
  }
  UpdateMenus(true);
  std::string bases;
  // The separator goes before every name but the first: Sales and Stock become "Sales + Stock".
  for (const std::string& base : databases) bases += (bases.empty() ? "" : " + ") + base;
  form_.SetStatusText(reportName);
  // Without a report name the databases are not shown, even when some are given.
  form_.StatusPanel1->setText(QString::fromStdString(reportName.empty() ? "" : bases));
}

}  // namespace qy
