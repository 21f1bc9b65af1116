/*
 * Holds what sets the three programs apart: a settings record for each, the way from a file name
 * to a product, and the tables of menu items. ProductAllows picks a table, looks the item up and
 * lets Holds judge its rule against the MenuContext. The tables are built on first use and stay
 * constant afterwards.
 */
#include "app/product_rules.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "app/menu_table.h"

namespace qy {

// The records are filled by position, so a new field of TProductSettings needs its value at the
// same place in all three. The fourth value also picks the About image: 36 + 3 = 39 for the
// designer. The references stay valid until the program ends.
const TProductSettings& ProductSettings(TProduct product) {
  static const TProductSettings designer{"Quillory", "quillory",          4,   3, 7, true,
                                         true,       "TQuilloryMainForm", true};
  static const TProductSettings browser{"Tidewell", "tidewell",          5,   2, 5, true,
                                        false,      "TTidewellMainForm", true};
  static const TProductSettings retoucher{"Pagemender", "pagemender",          12,   1, 2, false,
                                          false,        "TPagemenderMainForm", false};
  switch (product) {
    case TProduct::Browser: return browser;
    case TProduct::Retoucher: return retoucher;
    // Leaves the switch for the return below, which also serves a value outside the enumeration.
    case TProduct::Designer: break;
  }
  return designer;
}

TProduct ProductOfProgram(const std::string& fileName) {
  // Without a separator find_last_of returns npos, and adding 1 wraps to 0, so the whole name is
  // kept.
  std::string name = fileName.substr(fileName.find_last_of("/\\") + 1);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char ch) { return char(std::tolower(ch)); });
  // Lower-casing has to come first, so that "TIDEWELL.EXE" loses its ending too. Another extension
  // stays, and "tidewell.bin" therefore counts as the designer.
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  if (name == "tidewell") return TProduct::Browser;
  if (name == "pagemender") return TProduct::Retoucher;
  return TProduct::Designer;
}

namespace menus {

namespace {

// When an item exists: never, with a right, outside command-line mode, ...
enum class When : std::uint8_t {
  Never,
  Right,
  OutsideCommandLine,
  SampleOutsideCommandLine,  // and the suite's favourites folder exists
  TidewellInstalled,
  PagemenderInstalled,
  QuilloryInstalled,
};

// The mask in `right` is read only for When::Right, where a mask of 0 would never hold.
struct ItemRule {
  When when;
  std::uint8_t right = 0;
};

using Rules = std::map<std::string, ItemRule>;

// An item named again later in the same table takes the later rule, as the assignment replaces the
// earlier one.
void Add(Rules& rules, When when, std::initializer_list<const char*> items,
         std::uint8_t right = 0) {
  for (const char* item : items) rules[item] = {when, right};
}

// The data browsing program: no designer, script or site builder; the
// favourites and the data tools follow the rights.
const Rules& BrowserRules() {
  static const Rules rules = [] {
    Rules r;
    // The number after each list is the mask for all its items. A user with rights 6 (2 + 4) gets
    // File_New and File_Save, but not Favorites, which needs 8.
    Add(r, When::Right,
        {"File_New", "File_Protect", "Data_Wizard", "Data_Framework", "Data_SaveView",
         "Data_Save_DataWarehouse", "Favorites_Dictionary", "Tools_GlobalDictionary",
         "Tools_Models"},
        4);
    Add(r, When::Right, {"File_Save", "File_SaveAs", "Display_DesignBar"}, 2);
    Add(r, When::Right,
        {"File_Archive", "Favorites", "Tools_DataWarehouseAdministration", "Tools_Preferences"}, 8);
    Add(r, When::Right, {"Tools_Configuration"}, 16);
    Add(r, When::OutsideCommandLine,
        {"File_Open", "File_Reopen", "File_Separ1", "Display_Favorites"});
    // The HTML preview would do nothing here: it is not offered.
    Add(r, When::Never,
        {"File_OpenSample",
         "File_HtmlPreview",
         "Edit_Undo",
         "Edit_Redo",
         "Display_ToolBox",
         "Display_TranslationMode",
         "Display_ArrangeBlockViewers",
         "Display_HideBlockViewers",
         "Display_ConstantValues",
         "Props_Nest",
         "Props_Align",
         "Props_Equalize",
         "Props_Adjust",
         "Props_BringToFront",
         "Props_SendToBack",
         "Data_Query",
         "Tools_BuildUserSite",
         "Tools_BuildWebSite",
         "Tools_Tidewell",
         "Help_Separ1",
         "Help_VCL",
         "Help_ActiveX",
         "Help_DLL",
         "Help_TechSupport"});
    // The program's own item, Tools_Tidewell, is among the refused ones above; the items of the
    // two others depend on their installation.
    Add(r, When::PagemenderInstalled, {"Tools_Pagemender"});
    Add(r, When::QuilloryInstalled, {"Tools_Quillory"});
    return r;
  }();
  return rules;
}

// The retouching program: reports and archives, their preview and retouch.
const Rules& RetoucherRules() {
  // This table stands alone and inherits nothing from the browser's. Help_Training is refused here
  // but has no rule there, and Help_Separ1 is the reverse, so a new menu item has to be considered
  // for both.
  static const Rules rules = [] {
    Rules r;
    Add(r, When::OutsideCommandLine, {"File_Open", "File_Reopen", "File_Separ1"});
    Add(r, When::SampleOutsideCommandLine, {"File_OpenSample"});
    Add(r, When::Right, {"File_Save", "File_SaveAs", "Display_DesignBar"}, 2);
    Add(r, When::Right, {"Tools_Preferences"}, 8);
    Add(r, When::Right, {"Tools_Configuration"}, 16);
    Add(r, When::TidewellInstalled, {"Tools_Tidewell"});
    Add(r, When::QuilloryInstalled, {"Tools_Quillory"});
    Add(r, When::Never,
        {"File_New",
         "File_Protect",
         "File_HtmlPreview",
         "File_Archive",
         "Edit_Undo",
         "Edit_Redo",
         "Display_Favorites",
         "Display_ToolBox",
         "Display_TranslationMode",
         "Display_ArrangeBlockViewers",
         "Display_HideBlockViewers",
         "Display_ConstantValues",
         "Props_Nest",
         "Props_Align",
         "Props_Equalize",
         "Props_Adjust",
         "Props_BringToFront",
         "Props_SendToBack",
         "Data_Wizard",
         "Data_Query",
         "Data_Framework",
         "Data_NewParams",
         "Data_Save_DataWarehouse",
         "Data_SaveView",
         "Favorites",
         "Tools_DataWarehouseUpdate",
         "Tools_DataWarehouseAdministration",
         "Tools_GlobalDictionary",
         "Tools_Models",
         "Tools_BuildUserSite",
         "Tools_BuildWebSite",
         "Tools_Pagemender",
         "Help_Training",
         "Help_VCL",
         "Help_ActiveX",
         "Help_DLL",
         "Help_TechSupport"});
    return r;
  }();
  return rules;
}

bool Holds(const ItemRule& rule, const MenuContext& c) {
  switch (rule.when) {
    case When::Never: return false;
    // One common bit is enough: rights 10 against mask 2 leave 2 and allow the item, against mask
    // 4 they leave 0 and refuse it.
    case When::Right: return (c.rights & rule.right) != 0;
    case When::OutsideCommandLine: return !c.commandLine;
    case When::SampleOutsideCommandLine: return !c.commandLine && c.sampleFolderExists;
    case When::TidewellInstalled: return c.tidewellInstalled;
    case When::PagemenderInstalled: return c.pagemenderInstalled;
    case When::QuilloryInstalled: return c.quilloryInstalled;
  }
  // Reached only by a value outside the enumeration; the item then exists, like one without a
  // rule.
  return true;
}

}  // namespace

// Only the retoucher is singled out; any other value of c.product is judged by the browser's
// table.
bool ProductAllows(const std::string& item, const MenuContext& c) {
  const Rules& rules = c.product == TProduct::Retoucher ? RetoucherRules() : BrowserRules();
  const auto rule = rules.find(item);
  // The names must match the menu's exactly, case included: a misspelt entry in a table is never
  // found, and the real item then exists without any condition.
  return rule == rules.end() || Holds(rule->second, c);
}

}  // namespace menus

}  // namespace qy
