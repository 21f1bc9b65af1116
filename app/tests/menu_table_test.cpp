// The main window's menu table: a context (view kind, rights, command-line
// mode, report state) against the items' visible, enabled, checked states
// and captions, read in French.
#include "app/menu_table.h"

#include <gtest/gtest.h>

#include <functional>

#include "lib/language.h"
#include "lib/messages.h"
#include "lib/run_context.h"

namespace qy::menus {
namespace {

class MenuTable : public ::testing::Test {
 protected:
  // Bound once for the suite, before its first test. The table compares captions with literal
  // French texts, so it would fail under another language. The plain TESTs at the end read no
  // captions and do without it.
  static void SetUpTestSuite() { BindLanguageLibrary(LUMI_SUITE_DIR, "fr"); }
};

// A preview of a runnable report, the usual case the table's rows vary.
MenuContext Preview() {
  // The defaults already describe a started window with rights: the first row of the table uses a
  // bare MenuContext and expects File to be visible and enabled.
  MenuContext c;
  c.kind = kViewPreview;
  c.hasReport = c.hasDocument = true;
  // This title ends up in the caption of the About item, which the last row checks.
  c.baseTitle = "Lumidesk";
  return c;
}

// What a row expects of one item: -1 leaves a state unchecked.
struct Expect {
  const char* item;
  // 1 expects the state to be on and 0 expects it to be off. In a row the values follow the name
  // in this order, so a caption needs the three numbers before it, with -1 for those that do not
  // matter.
  int visible = -1, enabled = -1, checked = -1;
  // Null leaves the caption unchecked.
  const char* caption = nullptr;
};

struct Row {
  const char* what;
  // Gets a fresh Preview() and alters what the row is about. It may also replace the context as a
  // whole, as the first row does.
  std::function<void(MenuContext&)> change;
  std::vector<Expect> expects;
};

TEST_F(MenuTable, EachItemFollowsKindRightsModeAndReportState) {
  // A row lists just the items its change should affect, so an item it leaves out is not covered
  // by it. Visible and enabled are separate: File_Close without a child is {1, 0}, shown but
  // greyed, while Edit is {0}, gone.
  const Row rows[] = {
      {"no child: report menus hidden, only non-report commands",
       [](MenuContext& c) { c = MenuContext{}; },
       {{"Edit", 0},
        {"RMInsert", 0},
        {"RRInsert", 0},
        {"Props", 0},
        {"Data", 0},
        {"File", 1, 1},
        {"File_Close", 1, 0},
        {"File_Print", 1, 0},
        {"File_Open", 1, 1},
        {"Tools", 1},
        {"Window", 1},
        {"Help", 1}}},
      {"disabled while a long command runs: top menus off and kind forgotten",
       [](MenuContext& c) { c.enabled = false; },
       {{"File", 1, 0}, {"Help", 1, 0}, {"Edit", 0}, {"File_Close", -1, 0}, {"File_Open", 1, 0}}},
      {"preview, rights 31: the retouch bar caption",
       [](MenuContext&) {},
       {{"Edit", 1},
        {"Edit_Search", 1},
        {"Edit_SearchNext", 1, 0},
        {"Edit_Undo", 0},
        {"Edit_CopyRow", 0},
        {"Display_DesignBar", 1, -1, 0, "Barre de &retouche"},
        {"File_Print", 1, 1},
        {"File_PrintToFile", 1, 1},
        {"File_SaveAs", 1, 1},
        {"File_Protect", 1, 1, -1, "&Protéger le rapport..."},
        {"Data", 1, 1},
        {"Props", 0},
        {"RRInsert", 0},
        {"Display_ImmediateRefresh", 0}}},
      {"preview with the retouch button down: editing items",
       [](MenuContext& c) {
         // With the button down the editing items appear in the preview, but the view decides
         // which can be used: Edit_Delete is named in viewEnabled and is enabled,
         // Edit_SelectParentBlock is shown but not named and stays disabled. viewChecked sets the
         // check mark of the design bar in the same way.
         c.retouchDown = true;
         c.viewEnabled = {"Edit_Delete", "Props_Hide"};
         c.viewChecked = {"Display_DesignBar"};
       },
       {{"Edit_Delete", 1, 1},
        {"Edit_SelectParentBlock", 1, 0},
        {"Props", 1},
        {"Props_Hide", 1, 1},
        {"Props_Unmask", 1},
        {"Props_Align", 0},
        {"RRInsert", 1},
        {"RMInsert", 0},
        {"Display_DocumentMargins", 1, 0},
        {"Display_ImmediateRefresh", 1},
        {"Display_DesignBar", 1, -1, 1}}},
      {"design view: property editor caption, undo and redo with their names",
       [](MenuContext& c) {
         // redoName stays empty, so redo is shown disabled with its bare caption, while undo is
         // enabled and gets the name appended. Props_Align is visible in this view but disabled,
         // as viewEnabled does not name it.
         c.kind = kViewDesign;
         c.undoName = "Déplacer";
       },
       {{"Display_DesignBar", 1, -1, -1, "Editeur de &propriétés"},
        {"Edit_Undo", 1, 1, -1, "&Annuler Déplacer"},
        {"Edit_Redo", 1, 0, -1, "&Rétablir"},
        {"RMInsert", 1},
        {"Props", 1},
        {"Props_Align", 1, 0},
        {"Props_Hide", 0},
        {"Display_ToolBox", 1},
        {"Display_HideBlockViewers", 1},
        {"File_PrintToFile", -1, 0}}},
      {"chart view: design bar caption; data view: copy row",
       [](MenuContext& c) { c.kind = kViewChart; },
       {{"Display_DesignBar", 1, -1, -1, "Barre de &conception"},
        {"Edit_Search", 0},
        {"Edit_CopyRow", 0}}},
      {"data view",
       [](MenuContext& c) { c.kind = kViewData; },
       {{"Edit_CopyRow", 1}, {"Edit_Search", 1}, {"Display_DesignBar", 0}}},
      {"cube view: no search, no design bar",
       [](MenuContext& c) { c.kind = kViewCube; },
       {{"Edit_Search", 0}, {"Display_DesignBar", 0}, {"File_PrintToFile", 1, 0}}},
      {"archive viewer: print without a runnable report, no save as",
       [](MenuContext& c) {
         // hasReport is still true from Preview(), so File_Close would stay usable. Printing works
         // here without a document, unlike saving under another name or sending.
         c.kind = kViewArchive;
         c.hasDocument = false;
       },
       {{"File_Print", 1, 1},
        {"File_SaveAs", 1, 0},
        {"File_Send", 1, 0},
        {"Edit_Search", 1},
        {"Tools_Models_Delete", -1, 0}}},
      {"script errors: not runnable, Data disabled",
       [](MenuContext& c) { c.scriptErrors = 2; },
       {{"File_Print", 1, 0}, {"File_Protect", 1, 0}, {"Data", 1, 0}}},
      {"protected document: the unprotect caption, no wizard or query",
       [](MenuContext& c) {
         // The builder is set on purpose: with it the wizard can be enabled, as the SQL row shows,
         // so its being disabled here comes from the protection.
         c.documentProtected = true;
         c.hasBuilder = true;
       },
       {{"File_Protect", 1, 1, -1, "&Déprotéger le rapport..."},
        {"Data_Wizard", 1, 0},
        {"Data_Query", 1, 0}}},
      {"data menu by source kind and builder",
       [](MenuContext& c) {
         // The row that enables most of the Data menu; the assembly and virtual favourite rows
         // below change one condition of it at a time or leave some out.
         c.hasBuilder = true;
         c.sourceKind = kSourceSql;
         c.mainDatasetHasParams = true;
       },
       {{"Data_Wizard", 1, 1},
        {"Data_Query", 1, 1},
        {"Data_SaveView", 1, 1},
        {"Data_NewParams", 1, 1},
        {"Data_Save", 1, 0},
        {"Data_Framework", 1, 0}}},
      {"an assembly has no new parameters, no query, no saved view",
       [](MenuContext& c) {
         // Builder and parameters are the same as in the SQL row. The source kind alone differs,
         // so it is what disables the three items.
         c.hasBuilder = true;
         c.sourceKind = kSourceAssembly;
         c.mainDatasetHasParams = true;
       },
       {{"Data_NewParams", 1, 0}, {"Data_Query", 1, 0}, {"Data_SaveView", 1, 0}}},
      {"a virtual favourite: no wizard",
       [](MenuContext& c) {
         // The builder would allow the wizard; the virtual favourite outweighs it.
         c.hasBuilder = true;
         c.favoriteVirtual = true;
       },
       {{"Data_Wizard", 1, 0}, {"Data_Query", 1, 0}}},
      {"rights 1 (display only): no new, save, design bar, archive, dictionaries",
       [](MenuContext& c) { c.rights = 1; },
       {{"File_New", 0},
        {"File_Save", 0},
        {"File_SaveAs", 0},
        {"Display_DesignBar", 0},
        {"File_Archive", 0},
        {"Data_Wizard", 0},
        {"Tools_Preferences", 0},
        {"Tools_Configuration", 0},
        {"Tools_Models", 0},
        {"File_Open", 1}}},
      {"rights 4 alone",
       [](MenuContext& c) { c.rights = 4; },
       {{"File_New", 1}, {"Data_Wizard", 1}, {"File_Save", 0}, {"Tools_Configuration", 0}}},
      {"command-line mode: no open, reopen or favourites item",
       [](MenuContext& c) { c.commandLine = true; },
       {{"File_Open", 0},
        {"File_Reopen", 0},
        {"File_Separ1", 0},
        {"Display_Favorites", 0},
        {"File_Close", 1, 1}}},
      {"batch (rights 0) and before the start timer: no menu at all",
       [](MenuContext& c) { c.rights = 0; },
       {{"File", 0}, {"Help", 0}, {"Window", 0}}},
      {"never shown, whatever the rights",
       [](MenuContext&) {},
       {{"File_OpenSample", 0}, {"Tools_Quillory", 0}, {"Help_TechSupport", 0}}},
      {"bin-folder programs only when installed",
       [](MenuContext& c) { c.tidewellInstalled = true; },
       {{"Tools_Tidewell", 1}, {"Tools_Pagemender", 0}}},
      {"favourites panel, working log, models, data warehouse",
       [](MenuContext& c) {
         // An existing warehouse enables saving to it, but not Tools_DataWarehouseUpdate: that
         // sub-menu stays disabled, since nothing here supplies an update list.
         c.favoritesShown = c.favoriteSelected = true;
         c.logActive = true;
         c.isModel = true;
         c.dataWarehouseExists = true;
       },
       {{"Favorites", 1},
        {"Display_Favorites", 1, -1, 1},
        {"Tools_WorkingLog", 1},
        {"Tools_Models_Delete", -1, 1},
        {"Data_Save_DataWarehouse", 1, 1},
        {"Tools_DataWarehouseUpdate", -1, 0}}},
      {"about item carries the program's title",
       [](MenuContext&) {},
       {{"Help_About", 1, 1, -1, "A &propos de Lumidesk..."}}},
  };
  for (const Row& row : rows) {
    MenuContext c = Preview();
    row.change(c);
    // This row sets the rights to 0; the block adds the other way to have no menus, a window that
    // has not started but has full rights. The row is found by its text, so changing its name
    // means changing it here too, or the check silently stops running.
    if (row.what == std::string("batch (rights 0) and before the start timer: no menu at all")) {
      MenuContext early = Preview();
      early.started = false;
      EXPECT_FALSE(ComputeMenuStates(early).at("File").visible);
    }
    const MenuStates states = ComputeMenuStates(c);
    for (const Expect& e : row.expects) {
      // The checks below run from the same lines for each row and item, so this trace is what
      // tells which one failed.
      SCOPED_TRACE(std::string(row.what) + " / " + e.item);
      // Guards the at() below, which throws for an unknown name. A failure here ends the test, and
      // the rows after it are not run.
      ASSERT_TRUE(states.contains(e.item));
      const MenuState& s = states.at(e.item);
      if (e.visible >= 0) {
        EXPECT_EQ(s.visible, e.visible == 1);
      }
      if (e.enabled >= 0) {
        EXPECT_EQ(s.enabled, e.enabled == 1);
      }
      if (e.checked >= 0) {
        EXPECT_EQ(s.checked, e.checked == 1);
      }
      if (e.caption) {
        EXPECT_EQ(s.caption, e.caption);
      }
    }
  }
}

// Follows one context through the change of view, where the table looks at single states, and sets
// both names, so redo is checked with a name as well.
TEST_F(MenuTable, DocumentToDesignTurnsTheDesignBarCaptionAndShowsUndo) {
  MenuContext c = Preview();
  const MenuStates before = ComputeMenuStates(c);
  EXPECT_EQ(before.at("Display_DesignBar").caption, LangStr(Msg::RetouchBarMenu));
  EXPECT_FALSE(before.at("Edit_Undo").visible);
  c.kind = kViewDesign;
  c.undoName = "Taille";
  c.redoName = "Couleur";
  const MenuStates after = ComputeMenuStates(c);
  EXPECT_EQ(after.at("Display_DesignBar").caption, LangStr(Msg::PropertyEditorMenu));
  EXPECT_TRUE(after.at("Edit_Undo").visible);
  EXPECT_EQ(after.at("Edit_Undo").caption, LangStr(Msg::UndoMenu) + " Taille");
  EXPECT_EQ(after.at("Edit_Redo").caption, LangStr(Msg::RedoMenu) + " Couleur");
}

// Frozen needs both conditions: the favourites shown and none selected. The default context has no
// favourites panel and is not frozen; selecting one thaws the menus.
TEST_F(MenuTable, FrozenWhileTheFavouritesShowWithoutSelection) {
  MenuContext c;
  EXPECT_FALSE(MenusFrozen(c));
  c.favoritesShown = true;
  EXPECT_TRUE(MenusFrozen(c));
  c.favoriteSelected = true;
  EXPECT_FALSE(MenusFrozen(c));
}

// The panel is judged from the computed states, not from the context: it shows for a preview,
// where File_Close is enabled, and not without a child, where it is disabled.
TEST_F(MenuTable, ToolBarPanelFollowsClose) {
  EXPECT_TRUE(ToolBarPanelVisible(ComputeMenuStates(Preview())));
  EXPECT_FALSE(ToolBarPanelVisible(ComputeMenuStates(MenuContext{})));
}

// In the second case the item between two separators is hidden, so the first separator stays and
// the second goes. Separators before the first visible item or after the last one go as well: in
// the third case both do. Hidden entries stay hidden; the function never brings one back.
TEST(MenuSeparators, NoTwoInARowNoneAtAnEnd) {
  // (separator, visible) → shown
  const std::pair<std::vector<std::pair<bool, bool>>, std::vector<bool>> cases[] = {
      {{{false, true}, {true, true}, {false, true}}, {true, true, true}},
      {{{false, true}, {true, true}, {false, false}, {true, true}, {false, true}},
       {true, true, false, false, true}},
      {{{true, true}, {false, true}, {true, true}}, {false, true, false}},
      {{{false, true}, {true, true}, {false, false}}, {true, false, false}},
      {{{false, false}, {true, true}, {false, true}}, {false, false, true}},
      {{}, {}},
  };
  // The result has one value for each entry, in the same order, so the caller can apply it by
  // index; no entries give an empty result.
  for (const auto& [entries, shown] : cases) EXPECT_EQ(SeparatorsRethought(entries), shown);
}

// French has a page of its own; English and German share the other one.
TEST(MenuHelp, WhatDoesItMeanByLanguage) {
  EXPECT_EQ(WhatDoesItMeanPage("fr"), "$LiveReport");
  EXPECT_EQ(WhatDoesItMeanPage("en"), "$Key");
  EXPECT_EQ(WhatDoesItMeanPage("de"), "$Key");
}

// The menus can be built in one pass over the table, since a parent is listed before its children.
// An empty parent marks a top-level entry. Names have to be unique because states and actions are
// looked up by name.
TEST(MenuItems, NamesAreUniqueAndParentsComeFirst) {
  std::set<std::string> seen;
  for (const MenuItemDef& def : MenuItems()) {
    EXPECT_TRUE(*def.parent == '\0' || seen.contains(def.parent)) << def.name;
    // insert reports false in second when the name is already there, so a duplicate fails under
    // its own name.
    EXPECT_TRUE(seen.insert(def.name).second) << def.name;
  }
}

}  // namespace
}  // namespace qy::menus
