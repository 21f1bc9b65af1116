// The main window's menus as one table, without widgets: every item with
// its place, and the state each item takes from the active view kind, the
// user's rights, the command-line mode and the state of the current report
// (visible, enabled, checked, caption). The binder (menu_binder.h) puts the
// result on the QActions.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/product_rules.h"

namespace qy::menus {

// What is active in the main window's MDI area.
enum ViewKind : int {
  kViewNone = 0,  // no child, or the active child is busy
  kViewArchive = 1,
  kViewPreview = 2,
  kViewCube = 3,
  kViewData = 4,
  kViewChart = 5,
  kViewScript = 6,
  kViewDesign = 7,
};

// The data engine's source kinds the menus look at.
inline constexpr int kSourceTables = 0, kSourceView = 1, kSourceSql = 2, kSourceAssembly = 5;

// One entry of the menu bar: a top-level menu, a sub-menu, an item or a
// separator, in the order they show.
struct MenuItemDef {
  const char* name;     // the action's object name
  const char* parent;   // the menu holding it; "" for a top-level menu
  const char* caption;  // the French caption until a text number replaces it
  int text = 0;         // its text number, 0 for none
  enum Kind : std::uint8_t { kItem, kMenu, kSeparator } kind = kItem;
  bool checkable = false;
};
const std::vector<MenuItemDef>& MenuItems();

// Everything the states depend on. "Current report" facts are false when
// there is none.
struct MenuContext {
  // The program the window belongs to: its own items exist (product_rules.h).
  TProduct product = TProduct::Designer;
  bool enabled = true;  // false while a long command runs: every top menu off
  bool started = true;  // the start timer ran
  int kind = kViewNone;
  std::uint8_t rights = 31;
  // A command-line run ("Format" or "Display"): no Open, Reopen or
  // favourites items.
  bool commandLine = false;
  // The current report.
  bool hasReport = false;
  bool hasDocument = false;
  int scriptErrors = 0;
  int sourceKind = kSourceTables;
  bool hasSubReportName = false;
  bool unsavedChanges = false;
  bool documentProtected = false;
  bool isModel = false;
  bool hasBuilder = false;
  bool builtOnFramework = false;
  bool mainDatasetHasParams = false;
  bool hasData = false;
  // The preview's retouch button is down.
  bool retouchDown = false;
  // The design view's undo and redo states (newest first).
  std::string undoName, redoName;
  // Of the main window and the installation.
  bool favoritesShown = false;
  bool favoriteSelected = false;
  bool favoriteVirtual = false;
  bool dataWarehouseExists = false;
  bool dataWarehouseUpdateLists = false;
  bool logActive = false;
  bool welcomeOpen = false;
  bool hints = true;
  bool tidewellInstalled = false;
  bool pagemenderInstalled = false;
  bool quilloryInstalled = false;
  // The suite folder has its "Favorites" folder (the samples).
  bool sampleFolderExists = false;
  std::string baseTitle;
  // What the active view says of its own buttons and pop-up items, by the
  // name of the menu item that mirrors them.
  std::set<std::string> viewEnabled;
  std::set<std::string> viewChecked;
};

struct MenuState {
  bool visible = true;
  bool enabled = true;
  bool checked = false;
  std::string caption;  // empty: the item keeps its caption
};
using MenuStates = std::map<std::string, MenuState>;

// The favourites panel shows and no favourite is selected: the menus stay
// as they are.
bool MenusFrozen(const MenuContext& c);

// The state of every item of MenuItems(), the rights and the view together.
MenuStates ComputeMenuStates(const MenuContext& c);

// The toolbar panel shows exactly when File_Close is enabled.
bool ToolBarPanelVisible(const MenuStates& states);

// Which entries of a menu show once separators are thought again: an entry
// is (separator, visible); a separator shows only between two visible
// items, so no two follow each other and none starts or ends the menu.
std::vector<bool> SeparatorsRethought(const std::vector<std::pair<bool, bool>>& entries);

// The help page "What does it mean" opens after the contents, by user
// language ("$Key" for languages other than French).
std::string WhatDoesItMeanPage(const std::string& userLanguage);

}  // namespace qy::menus
