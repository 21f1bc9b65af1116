// The menu items each program built on the main window lets exist: the
// design right taken away, the items no view of the program ever shows, the
// companion programs by what is installed, and the command-line mode.
#include "app/product_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/menu_table.h"
#include "lib/language.h"

namespace qy::menus {
namespace {

class ProductMenus : public ::testing::Test {
 protected:
  // Bound once before the first test, since no test here changes the language.
  static void SetUpTestSuite() { BindLanguageLibrary(LUMI_SUITE_DIR, "fr"); }
};

// The rights are a bit mask and 31 sets its five low bits. Taking the design right away leaves 31
// - 4 = 27, taking the retouch right away 31 - 2 = 29.
constexpr std::uint8_t kAllRights = 31, kDesignRight = 4, kRetouchRight = 2;

// Everything installed, favourites shown, all rights.
MenuContext Full(TProduct product, int kind) {
  MenuContext c;
  c.product = product;
  c.kind = kind;
  // A report and a document exist in every kind of view except kViewNone, so a test changes both
  // by choosing the kind.
  c.hasReport = c.hasDocument = kind != kViewNone;
  c.favoritesShown = c.favoriteSelected = true;
  c.tidewellInstalled = c.pagemenderInstalled = c.quilloryInstalled = true;
  c.sampleFolderExists = c.logActive = true;
  c.baseTitle = ProductSettings(product).title;
  return c;
}

std::set<std::string> Visible(const MenuContext& c) {
  std::set<std::string> shown;
  // Only the visible flag counts here, so the sets say nothing about the other parts of a state.
  for (const auto& [name, state] : ComputeMenuStates(c))
    if (state.visible) shown.insert(name);
  return shown;
}

// What is in a but not in b. The order matters: the tests put the larger, earlier set first to
// find what disappeared.
std::set<std::string> Minus(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::set<std::string> rest;
  for (const std::string& item : a)
    if (!b.contains(item)) rest.insert(item);
  return rest;
}

// A configuration "Check" of 4 takes the design right away: the items that
// go, in a preview, are the program's design items and only those.
TEST_F(ProductMenus, CheckFourHidesEachProgramsDesignItems) {
  // Data_Query and the two Tools_Build items stand only in the Designer's row. The Browser never
  // shows them, as the next test lists, so losing the right cannot remove them there. The
  // Retoucher loses nothing at all.
  const struct {
    TProduct product;
    std::set<std::string> hidden;
  } rows[] = {
      {TProduct::Browser,
       {"File_New", "File_Protect", "Data_Wizard", "Data_Framework", "Data_SaveView",
        "Data_Save_DataWarehouse", "Favorites_Dictionary", "Tools_GlobalDictionary",
        "Tools_Models"}},
      {TProduct::Retoucher, {}},
      {TProduct::Designer,
       {"File_New", "File_Protect", "Data_Wizard", "Data_Query", "Data_Framework", "Data_SaveView",
        "Data_Save_DataWarehouse", "Favorites_Dictionary", "Tools_GlobalDictionary", "Tools_Models",
        "Tools_BuildUserSite", "Tools_BuildWebSite"}},
  };
  for (const auto& row : rows) {
    MenuContext c = Full(row.product, kViewPreview);
    const std::set<std::string> all = Visible(c);
    // Only the rights differ between the two sets, so the difference is due to the design right
    // alone.
    c.rights = kAllRights & ~kDesignRight;
    EXPECT_EQ(Minus(all, Visible(c)), row.hidden) << ProductSettings(row.product).title;
  }
}

// Over every view kind the program has, retouching or not, with all rights
// and everything installed: the items that never show.
TEST_F(ProductMenus, ItemsNoViewOfTheProgramShows) {
  // The lists are compared for equality. A new menu item that a program never shows must be added
  // to its list, and an item that starts to show in one view must be taken out.
  const struct {
    TProduct product;
    std::set<std::string> never;
  } rows[] = {
      {TProduct::Browser,
       {"File_OpenSample",
        "File_HtmlPreview",
        "Edit_Undo",
        "Edit_Redo",
        "Display_ToolBox",
        "Display_TranslationMode",
        "Display_ConstantValues",
        "Display_HideBlockViewers",
        "Display_ArrangeBlockViewers",
        "RMInsert",
        "Props_Nest",
        "Props_Align",
        "Props_Equalize",
        "Props_Adjust",
        "Props_OptimizeFields",
        "Props_BringToFront",
        "Props_SendToBack",
        "Data_Query",
        "Tools_Tidewell",
        "Tools_BuildUserSite",
        "Tools_BuildWebSite",
        "Help_Separ1",
        "Help_VCL",
        "Help_ActiveX",
        "Help_DLL",
        "Help_TechSupport"}},
      {TProduct::Retoucher,
       {"File_New",
        "File_Protect",
        "File_HtmlPreview",
        "File_Archive",
        "Edit_Undo",
        "Edit_Redo",
        "Edit_CopyRow",
        "Display_Favorites",
        "Display_ToolBox",
        "Display_TranslationMode",
        "Display_ConstantValues",
        "Display_HideBlockViewers",
        "Display_ArrangeBlockViewers",
        "RMInsert",
        "Props_Nest",
        "Props_Align",
        "Props_Equalize",
        "Props_Adjust",
        "Props_OptimizeFields",
        "Props_BringToFront",
        "Props_SendToBack",
        "Data_Wizard",
        "Data_Query",
        "Data_Framework",
        "Data_NewParams",
        "Data_Save_DataWarehouse",
        "Data_SaveView",
        "Favorites",
        "Tools_Pagemender",
        "Tools_GlobalDictionary",
        "Tools_Models",
        "Tools_DataWarehouseAdministration",
        "Tools_DataWarehouseUpdate",
        "Tools_BuildUserSite",
        "Tools_BuildWebSite",
        "Help_Training",
        "Help_VCL",
        "Help_ActiveX",
        "Help_DLL",
        "Help_TechSupport"}},
  };
  for (const auto& row : rows) {
    std::set<std::string> never;
    // Starts with every item of the menu table as a candidate. Each combination of view kind and
    // retouching then strikes out the items it shows, so what remains was visible in none of them.
    for (const MenuItemDef& def : MenuItems()) never.insert(def.name);
    // The view kinds are consecutive numbers and the program's highest one is included. Each is
    // tried twice, with the retouch button up and down, because an item that shows in only one of
    // these states is enough to leave the list.
    for (int kind = kViewNone; kind <= ProductSettings(row.product).highestViewKind; ++kind)
      for (bool retouching : {false, true}) {
        MenuContext c = Full(row.product, kind);
        c.retouchDown = retouching;
        never = Minus(never, Visible(c));
      }
    EXPECT_EQ(never, row.never) << ProductSettings(row.product).title;
  }
}

TEST_F(ProductMenus, CompanionProgramsFollowWhatIsInstalled) {
  // A program never offers itself: the Browser is Tidewell and the Retoucher is Pagemender. In the
  // second and fourth rows only the program itself is installed, so no companion shows. The others
  // follow their installed flag.
  const struct {
    TProduct product;
    bool tidewell, pagemender, quillory;  // installed
    bool showTidewell, showPagemender, showQuillory;
  } rows[] = {
      {TProduct::Browser, true, true, true, false, true, true},
      {TProduct::Browser, true, false, false, false, false, false},
      {TProduct::Retoucher, true, true, true, true, false, true},
      {TProduct::Retoucher, false, true, false, false, false, false},
  };
  for (const auto& row : rows) {
    MenuContext c = Full(row.product, kViewNone);
    // Full() marks all three as installed, so each flag has to be set again from the row.
    c.tidewellInstalled = row.tidewell;
    c.pagemenderInstalled = row.pagemender;
    c.quilloryInstalled = row.quillory;
    const std::set<std::string> shown = Visible(c);
    const std::string title = ProductSettings(row.product).title;
    EXPECT_EQ(shown.contains("Tools_Tidewell"), row.showTidewell) << title;
    EXPECT_EQ(shown.contains("Tools_Pagemender"), row.showPagemender) << title;
    EXPECT_EQ(shown.contains("Tools_Quillory"), row.showQuillory) << title;
  }
}

TEST_F(ProductMenus, OpeningItemsOutsideCommandLineAndSavingWithTheRetouchRight) {
  // The command line takes away the ways to open something else but leaves saving. Without the
  // retouch right it is the reverse: the two save items go and opening stays. A missing sample
  // folder removes File_OpenSample alone. The Browser does not show that item even when the folder
  // exists, and has Display_Favorites instead.
  const struct {
    TProduct product;
    bool commandLine, sampleFolder;
    std::uint8_t rights;
    std::set<std::string> expected;  // which of the items below show
  } rows[] = {
      {TProduct::Retoucher,
       false,
       true,
       kAllRights,
       {"File_Open", "File_Reopen", "File_OpenSample", "File_Save", "File_SaveAs"}},
      {TProduct::Retoucher,
       false,
       false,
       kAllRights,
       {"File_Open", "File_Reopen", "File_Save", "File_SaveAs"}},
      {TProduct::Retoucher, true, true, kAllRights, {"File_Save", "File_SaveAs"}},
      {TProduct::Retoucher,
       false,
       true,
       kAllRights & ~kRetouchRight,
       {"File_Open", "File_Reopen", "File_OpenSample"}},
      {TProduct::Browser,
       false,
       true,
       kAllRights,
       {"File_Open", "File_Reopen", "Display_Favorites", "File_Save", "File_SaveAs"}},
      {TProduct::Browser, true, true, kAllRights, {"File_Save", "File_SaveAs"}},
  };
  for (const auto& row : rows) {
    MenuContext c = Full(row.product, kViewPreview);
    c.commandLine = row.commandLine;
    c.sampleFolderExists = row.sampleFolder;
    c.rights = row.rights;
    std::set<std::string> shown;
    // Only these six items are compared, so the rows need not list the rest of the menus.
    for (const char* item : {"File_Open", "File_Reopen", "File_OpenSample", "Display_Favorites",
                             "File_Save", "File_SaveAs"})
      if (Visible(c).contains(item)) shown.insert(item);
    // The rights are an eight-bit number, which a stream would print as a character without the
    // conversion to int.
    EXPECT_EQ(shown, row.expected) << ProductSettings(row.product).title << " command line "
                                   << row.commandLine << " rights " << int(row.rights);
  }
}

TEST(ProductSettings, ProgramFilesAndSettings) {
  // The program is recognised by its file name alone: the folder, the .exe ending and the case of
  // the letters make no difference.
  EXPECT_EQ(ProductOfProgram("/opt/suite/bin/tidewell"), TProduct::Browser);
  EXPECT_EQ(ProductOfProgram("Pagemender.exe"), TProduct::Retoucher);
  EXPECT_EQ(ProductOfProgram("quillory"), TProduct::Designer);
  // A name that belongs to none of the programs counts as the Designer, so a test program runs
  // with the Designer's settings unless it chooses others.
  EXPECT_EQ(ProductOfProgram("qyapp_gui_tests"), TProduct::Designer);
  EXPECT_EQ(ProductSettings(TProduct::Browser).moduleType, 5);
  EXPECT_EQ(ProductSettings(TProduct::Retoucher).moduleType, 12);
  EXPECT_EQ(AboutImageIndex(TProduct::Browser), 38);
  EXPECT_EQ(AboutImageIndex(TProduct::Retoucher), 37);
  EXPECT_EQ(AboutImageIndex(TProduct::Designer), 39);
}

}  // namespace
}  // namespace qy::menus
