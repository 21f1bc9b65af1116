/*
 * Computes how the main menus look from a MenuContext, without touching a widget. MenuItems holds
 * the fixed table of menus, items and separators, and ComputeMenuStates gives each row a state.
 * The group functions first set visibility, enabling, checks and captions from the active view and
 * its report; a last pass over the table then narrows them by rights or product, by the start
 * timer and by the overall enabled flag. That order counts, because the last pass combines with or
 * overwrites what the groups set. The remaining functions answer separate questions about
 * separators, the toolbar panel, frozen menus and a help page.
 */
#include "app/menu_table.h"

#include <functional>

#include "lib/msg_names.h"
#include "lib/run_context.h"

namespace qy::menus {

namespace {

using Def = MenuItemDef;
constexpr auto kMenu = Def::kMenu;
constexpr auto kSep = Def::kSeparator;
constexpr auto kItem = Def::kItem;

bool In(int kind, std::initializer_list<int> kinds) {
  for (int k : kinds)
    if (k == kind) return true;
  return false;
}

bool Has(std::uint8_t rights, int flag) { return (rights & flag) != 0; }

// The rights pass: whether the user and the command line let the item
// exist at all. Items it does not name always exist.
bool RightsAllow(const std::string& name, const MenuContext& c) {
  // The map is built once, on the first call, and shared by later ones. A rule must therefore read
  // what it needs from the context it is handed; a value captured from the first call's context
  // would stay fixed for the whole run.
  static const std::map<std::string, std::function<bool(const MenuContext&)>> rules = [] {
    std::map<std::string, std::function<bool(const MenuContext&)>> r;
    // `r` is captured by reference because this helper is used only while the map is built. The
    // stored rules outlive it, so they copy `flag`.
    auto rights = [&r](int flag, std::initializer_list<const char*> names) {
      for (const char* n : names)
        r[n] = [flag](const MenuContext& c) { return Has(c.rights, flag); };
    };
    // The flags are separate bits and none implies another: with rights 4 alone File_New exists
    // but File_Save, which needs 2, does not. An item that needs a right must be named here, or it
    // is shown to everybody.
    rights(4,
           {"File_New", "File_Protect", "Data_Wizard", "Data_Query", "Data_Framework",
            "Data_Save_DataWarehouse", "Data_SaveView", "Favorites_Dictionary",
            "Tools_GlobalDictionary", "Tools_Models", "Tools_BuildUserSite", "Tools_BuildWebSite"});
    rights(2, {"File_Save", "File_SaveAs", "Display_DesignBar"});
    // "Favorites" is a top-level menu, so this bit hides the whole menu. Favorites_Dictionary
    // needs bit 4 as well, having its own rule above.
    rights(8,
           {"File_Archive", "Favorites", "Tools_DataWarehouseAdministration", "Tools_Preferences"});
    rights(16, {"Tools_Configuration"});
    for (const char* n : {"File_Open", "File_Reopen", "File_Separ1", "Display_Favorites"})
      r[n] = [](const MenuContext& c) { return !c.commandLine; };
    // These rules ignore the context, so under RightsAllow the three items stay hidden whatever
    // the rights are.
    for (const char* n : {"File_OpenSample", "Tools_Quillory", "Help_TechSupport"})
      r[n] = [](const MenuContext&) { return false; };
    r["Tools_Pagemender"] = [](const MenuContext& c) { return c.pagemenderInstalled; };
    r["Tools_Tidewell"] = [](const MenuContext& c) { return c.tidewellInstalled; };
    return r;
  }();
  const auto rule = rules.find(name);
  return rule == rules.end() || rule->second(c);
}

// A preview counts as editing only while its retouch mode is down; a design view always does.
// Items meant for the preview alone must test the kind too.
bool Editing(const MenuContext& c) {
  return (c.kind == kViewPreview && c.retouchDown) || c.kind == kViewDesign;
}

// A document is needed as well as a script without errors; a single script error turns off the
// commands that depend on this.
bool Runnable(const MenuContext& c) { return c.hasDocument && c.scriptErrors == 0; }

bool Assembled(const MenuContext& c) {
  return c.sourceKind == kSourceAssembly || c.hasSubReportName;
}

// Data_SaveView builds on this test too, so a condition added here also limits saving a view.
bool DataWizardEnabled(const MenuContext& c) {
  return c.hasReport && c.hasBuilder && !c.documentProtected && !c.isModel && !c.favoriteVirtual;
}

std::string Text(int number) { return LangStr(number); }

// An item whose enabled state mirrors the active view's.
void Mirror(MenuStates& s, const MenuContext& c, const std::string& name, bool visible) {
  // Visibility comes from the caller, the enabled state from the view. A name the view leaves out
  // of `viewEnabled` reads as disabled, so a view has to list each mirrored item it wants usable.
  s[name].visible = visible;
  s[name].enabled = c.viewEnabled.contains(name);
}

void FileStates(MenuStates& s, const MenuContext& c) {
  const bool runnable = Runnable(c);
  s["File_Save"].enabled = c.unsavedChanges;
  // This relies on the numeric order of the view kinds: kViewPreview and the kinds above it can be
  // saved under another name. A new kind's number decides on which side it falls.
  s["File_SaveAs"].enabled = c.kind >= kViewPreview;
  s["File_Close"].enabled = c.kind != kViewNone;
  s["File_Protect"].enabled = runnable;
  // One item serves both directions, and its caption names the action the next click performs.
  s["File_Protect"].caption =
      Text(c.documentProtected ? Msg::UnprotectReportMenu : Msg::ProtectReportMenu);
  // An archive view can print without a runnable document, unlike the commands below.
  s["File_Print"].enabled = c.kind == kViewArchive || runnable;
  for (const char* n : {"File_HtmlPreview", "File_Archive", "File_Send"}) s[n].enabled = runnable;
  // A runnable document is not enough here: design and script views, for example, leave printing
  // to a file disabled.
  s["File_PrintToFile"].enabled = runnable && In(c.kind, {kViewPreview, kViewData, kViewChart});
}

// `newest` is the name of the latest step, and an empty one means there is none. With the text
// "Undo" and the step "Move" the caption is "Undo Move"; without a step it is just "Undo",
// disabled.
void UndoState(MenuState& item, int text, const std::string& newest) {
  item.enabled = !newest.empty();
  item.caption = Text(text) + (newest.empty() ? "" : " " + newest);
}

void EditStates(MenuStates& s, const MenuContext& c) {
  const bool editing = Editing(c);
  s["Edit"].visible = c.kind != kViewNone;
  for (const char* n : {"Edit_Undo", "Edit_Redo"}) s[n].visible = c.kind == kViewDesign;
  UndoState(s["Edit_Undo"], Msg::UndoMenu, c.undoName);
  UndoState(s["Edit_Redo"], Msg::RedoMenu, c.redoName);
  s["Edit_CopyRow"].visible = c.kind == kViewData;
  // These follow the editing state, so they appear in a design view or a retouched preview, while
  // undo and redo above are for the design view alone.
  for (const char* n : {"Edit_Delete", "Edit_SelectParentBlock", "Edit_SelectAllFieldsOfBlock"})
    Mirror(s, c, n, editing);
  // The chart view is not in this list, so both search items are hidden there.
  const bool search = In(c.kind, {kViewArchive, kViewPreview, kViewData, kViewScript, kViewDesign});
  s["Edit_Search"].visible = search;
  Mirror(s, c, "Edit_SearchNext", search);
}

void DisplayStates(MenuStates& s, const MenuContext& c) {
  const bool editing = Editing(c);
  s["Display_Favorites"].checked = c.favoritesShown;
  MenuState& bar = s["Display_DesignBar"];
  bar.visible = In(c.kind, {kViewPreview, kViewChart, kViewDesign});
  bar.checked = c.viewChecked.contains("Display_DesignBar");
  // The same item opens a different bar in each kind of view, so its caption changes with the
  // kind. The last branch also catches the kinds for which the item is hidden, where the text does
  // not matter.
  bar.caption = Text(c.kind == kViewDesign  ? Msg::PropertyEditorMenu
                     : c.kind == kViewChart ? Msg::DesignBarMenu
                                            : Msg::RetouchBarMenu);
  s["Display_ToolBox"].visible = c.kind == kViewDesign;
  s["Display_ToolBox"].checked = c.viewChecked.contains("Display_ToolBox");
  s["Display_Hints"].checked = c.hints;
  s["Display_WelcomePage"].checked = c.welcomeOpen;
  // Editing alone would also let a design view in, hence the extra test on the kind. The margins
  // item thus shows only in a preview with retouch down, as does Display_ImmediateRefresh below.
  Mirror(s, c, "Display_DocumentMargins", c.kind == kViewPreview && editing);
  Mirror(s, c, "Display_TranslationMode", c.kind == kViewDesign);
  s["Display_TranslationMode"].checked = c.viewChecked.contains("Display_TranslationMode");
  s["Display_ConstantValues"].visible = c.kind == kViewDesign;
  s["Display_ConstantValues"].checked = c.viewChecked.contains("Display_ConstantValues");
  s["Display_ImmediateRefresh"].visible = c.kind == kViewPreview && editing;
  s["Display_ImmediateRefresh"].checked = c.viewChecked.contains("Display_ImmediateRefresh");
  for (const char* n : {"Display_HideBlockViewers", "Display_ArrangeBlockViewers"})
    s[n].visible = c.kind == kViewDesign;
}

void InsertAndPropsStates(MenuStates& s, const MenuContext& c) {
  const bool editing = Editing(c);
  // Two top-level menus carry the same Insertion caption. Their conditions exclude each other, a
  // design view against a retouched preview, so at most one of them is shown.
  s["RMInsert"].visible = c.kind == kViewDesign;
  s["RRInsert"].visible = c.kind == kViewPreview && editing;
  // Passing true leaves the hiding to the RMInsert menu above them; the view decides only whether
  // they are enabled.
  for (const char* n : {"RMInsert_CustomField", "RMInsert_CustomField_Data", "RMInsert_HorzArray",
                        "RMInsert_VertArray", "RMInsert_Totals"})
    Mirror(s, c, n, true);
  Mirror(s, c, "RRInsert_Data", true);
  s["Props"].visible = editing;
  // Props is shown in both editing views, but these two items belong to the preview and the layout
  // items below to the design view. The menu therefore has different contents in each.
  for (const char* n : {"Props_Hide", "Props_Unmask"}) s[n].visible = c.kind == kViewPreview;
  s["Props_Hide"].enabled = c.viewEnabled.contains("Props_Hide");
  for (const char* n : {"Props_Nest", "Props_Align", "Props_Equalize", "Props_Adjust",
                        "Props_OptimizeFields", "Props_BringToFront", "Props_SendToBack"})
    Mirror(s, c, n, c.kind == kViewDesign);
}

void DataStates(MenuStates& s, const MenuContext& c) {
  const bool report = c.hasReport;
  const int source = c.sourceKind;
  const bool wizard = DataWizardEnabled(c);
  s["Data"].visible = report;
  s["Data_Wizard"].enabled = wizard;
  // Unlike the wizard, the query needs no builder and accepts a model, but the source must be
  // tables, a view or SQL.
  s["Data_Query"].enabled = report && In(source, {kSourceTables, kSourceView, kSourceSql}) &&
                            !c.documentProtected && !c.favoriteVirtual;
  s["Data_Framework"].enabled = report && c.builtOnFramework && !c.favoriteVirtual;
  // An assembled report, or one with a sub-report name, cannot ask its parameters again here, even
  // when its main dataset has some.
  s["Data_NewParams"].enabled = report && !Assembled(c) && c.mainDatasetHasParams;
  s["Data_Save"].enabled = report && c.hasData;
  // Narrower than Data_Query: a report whose source is already a view is left out, and the
  // wizard's conditions must hold too.
  s["Data_SaveView"].enabled = wizard && In(source, {kSourceTables, kSourceSql});
  s["Data_Save_DataWarehouse"].enabled = c.dataWarehouseExists;
}

void ToolsAndHelpStates(MenuStates& s, const MenuContext& c) {
  s["Favorites"].visible = c.favoritesShown;
  // Another test on the order of the kinds: the active view must rank above the archive, and the
  // open report must itself be a model.
  s["Tools_Models_Delete"].enabled = c.kind > kViewArchive && c.isModel;
  s["Tools_WorkingLog"].visible = c.logActive;
  // Both parts are needed: a warehouse without update lists would open an empty submenu.
  s["Tools_DataWarehouseUpdate"].enabled = c.dataWarehouseExists && c.dataWarehouseUpdateLists;
  // The title is joined at run time: "About" and the base title "Sales" give "About Sales...".
  s["Help_About"].caption = Text(Msg::AboutMenu) + " " + c.baseTitle + "...";
}

}  // namespace

// The list is built once, so the returned reference stays valid for the program's run. A row holds
// its name, its parent's name (empty for a top-level menu), the caption, a message number, the
// kind and a flag set on items that carry a check mark. Parents stand before their children. The
// rows with a message number are those whose captions the state functions also set. Names must be
// unique and match the ones used in those functions, because states are looked up by name.
const std::vector<MenuItemDef>& MenuItems() {
  static const std::vector<Def> items = {
      {"File", "", "&Fichier", 0, kMenu},
      {"File_New", "File", "&Nouveau..."},
      {"File_Open", "File", "&Ouvrir..."},
      {"File_OpenSample", "File", "Ouvrir un &exemple..."},
      {"File_Reopen", "File", "&Rouvrir", 0, kMenu},
      {"File_Separ1", "File", "", 0, kSep},
      {"File_Save", "File", "&Enregistrer"},
      {"File_SaveAs", "File", "Enregistrer &sous..."},
      {"File_Close", "File", "&Fermer"},
      {"File_Separ2", "File", "", 0, kSep},
      {"File_Protect", "File", "&Protéger le rapport...", Msg::ProtectReportMenu},
      {"File_Archive", "File", "&Archiver..."},
      {"File_Separ3", "File", "", 0, kSep},
      {"File_Print", "File", "&Imprimer..."},
      {"File_PrintToFile", "File", "Imprimer dans un fic&hier..."},
      {"File_HtmlPreview", "File", "Aperçu &HTML"},
      {"File_Send", "File", "En&voyer..."},
      {"File_Separ4", "File", "", 0, kSep},
      {"File_Exit", "File", "&Quitter"},
      {"Edit", "", "&Edition", 0, kMenu},
      {"Edit_Undo", "Edit", "&Annuler", Msg::UndoMenu},
      {"Edit_Redo", "Edit", "&Rétablir", Msg::RedoMenu},
      {"Edit_Separ1", "Edit", "", 0, kSep},
      {"Edit_Cut", "Edit", "&Couper"},
      {"Edit_Copy", "Edit", "Co&pier"},
      {"Edit_CopyRow", "Edit", "Copier la &ligne"},
      {"Edit_Paste", "Edit", "C&oller"},
      {"Edit_Delete", "Edit", "&Supprimer"},
      {"Edit_Separ2", "Edit", "", 0, kSep},
      {"Edit_SelectParentBlock", "Edit", "Sélectionner le bloc sous-jacent"},
      {"Edit_SelectAllFieldsOfBlock", "Edit", "Sélectionner tous les champs du bloc"},
      {"Edit_Separ3", "Edit", "", 0, kSep},
      {"Edit_Search", "Edit", "&Rechercher..."},
      {"Edit_SearchNext", "Edit", "Rechercher le &suivant"},
      {"Display", "", "&Affichage", 0, kMenu},
      {"Display_Favorites", "Display", "&Favoris", 0, kItem, true},
      {"Display_DesignBar", "Display", "Barre de &retouche", Msg::RetouchBarMenu, kItem, true},
      {"Display_ToolBox", "Display", "&Boîte à outils", 0, kItem, true},
      {"Display_Separ1", "Display", "", 0, kSep},
      {"Display_Hints", "Display", "&Bulles d'aide", 0, kItem, true},
      {"Display_WelcomePage", "Display", "Page d'&accueil", 0, kItem, true},
      {"Display_Separ2", "Display", "", 0, kSep},
      {"Display_DocumentMargins", "Display", "&Marges du document", 0, kItem, true},
      {"Display_TranslationMode", "Display", "Mode &traduction", 0, kItem, true},
      {"Display_ConstantValues", "Display", "Valeurs &constantes", 0, kItem, true},
      {"Display_ImmediateRefresh", "Display", "Rafraîchissement &immédiat", 0, kItem, true},
      {"Display_Separ3", "Display", "", 0, kSep},
      {"Display_HideBlockViewers", "Display", "&Réduire les blocs"},
      {"Display_ArrangeBlockViewers", "Display", "&Ordonner les blocs"},
      {"RMInsert", "", "&Insertion", 0, kMenu},
      {"RMInsert_Block", "RMInsert", "&Bloc"},
      {"RMInsert_Field", "RMInsert", "&Champ"},
      {"RMInsert_CustomField", "RMInsert", "Champ &spécial", 0, kMenu},
      {"RMInsert_CustomField_Data", "RMInsert_CustomField", "&Donnée"},
      {"RMInsert_CustomField_Label", "RMInsert_CustomField", "&Libellé"},
      {"RMInsert_CustomField_Image", "RMInsert_CustomField", "&Image"},
      {"RMInsert_CustomField_Memo", "RMInsert_CustomField", "&Mémo"},
      {"RMInsert_CustomField_Date", "RMInsert_CustomField", "Da&te"},
      {"RMInsert_CustomField_DateTime", "RMInsert_CustomField", "Date et &heure"},
      {"RMInsert_CustomField_PageNumber", "RMInsert_CustomField", "&Numéro de page"},
      {"RMInsert_CustomField_NumberOfPages", "RMInsert_CustomField", "Nom&bre de pages"},
      {"RMInsert_CustomField_Title", "RMInsert_CustomField", "Tit&re"},
      {"RMInsert_CustomField_SubTitle", "RMInsert_CustomField", "&Sous-titre"},
      {"RMInsert_CustomField_Frame", "RMInsert_CustomField", "&Cadre"},
      {"RMInsert_HorzArray", "RMInsert", "Tableau &horizontal"},
      {"RMInsert_VertArray", "RMInsert", "Tableau &vertical"},
      {"RMInsert_ColHeaderFields", "RMInsert", "&En-têtes de colonnes"},
      {"RMInsert_Totals", "RMInsert", "&Totaux"},
      {"RMInsert_ImportBlocks", "RMInsert", "&Importer des blocs..."},
      {"RRInsert", "", "&Insertion", 0, kMenu},
      {"RRInsert_Data", "RRInsert", "Champ &donnée"},
      {"Props", "", "&Propriétés", 0, kMenu},
      {"Props_Hide", "Props", "&Masquer"},
      {"Props_Unmask", "Props", "&Champs masqués..."},
      {"Props_Nest", "Props", "&Imbriquer", 0, kMenu},
      {"Props_Nest_Left", "Props_Nest", "À &gauche"},
      {"Props_Nest_Middle", "Props_Nest", "Au &milieu"},
      {"Props_Nest_Right", "Props_Nest", "À &droite"},
      {"Props_Align", "Props", "&Aligner", 0, kMenu},
      {"Props_Align_Left", "Props_Align", "À &gauche"},
      {"Props_Align_Center", "Props_Align", "Au &centre"},
      {"Props_Align_Right", "Props_Align", "À &droite"},
      {"Props_Align_Top", "Props_Align", "En &haut"},
      {"Props_Align_Middle", "Props_Align", "Au &milieu"},
      {"Props_Align_Bottom", "Props_Align", "En &bas"},
      {"Props_Equalize", "Props", "É&galiser", 0, kMenu},
      {"Props_Equalize_Widths", "Props_Equalize", "&Largeurs"},
      {"Props_Equalize_Heights", "Props_Equalize", "&Hauteurs"},
      {"Props_Equalize_Bounds", "Props_Equalize", "&Dimensions"},
      {"Props_Adjust", "Props", "A&juster", 0, kMenu},
      {"Props_Adjust_Widths", "Props_Adjust", "&Largeurs"},
      {"Props_Adjust_Heights", "Props_Adjust", "&Hauteurs"},
      {"Props_Adjust_Bounds", "Props_Adjust", "&Dimensions"},
      {"Props_OptimizeFields", "Props", "&Optimiser les champs"},
      {"Props_BringToFront", "Props", "Mettre au &premier plan"},
      {"Props_SendToBack", "Props", "Mettre à l'a&rrière-plan"},
      {"Data", "", "&Données", 0, kMenu},
      {"Data_Wizard", "Data", "&Assistant..."},
      {"Data_Query", "Data", "&Requête..."},
      {"Data_Framework", "Data", "&Structure..."},
      {"Data_NewParams", "Data", "&Nouveaux paramètres..."},
      {"Data_Separ1", "Data", "", 0, kSep},
      {"Data_Save", "Data", "&Enregistrer les données..."},
      {"Data_Save_DataWarehouse", "Data", "Enregistrer dans l'&entrepôt de données..."},
      {"Data_SaveView", "Data", "Enregistrer la &vue..."},
      {"Favorites", "", "Fa&voris", 0, kMenu},
      {"Favorites_Dictionary", "Favorites", "&Dictionnaire..."},
      {"Tools", "", "&Outils", 0, kMenu},
      {"Tools_Tidewell", "Tools", "&Tidewell"},
      {"Tools_Pagemender", "Tools", "&Pagemender"},
      {"Tools_Quillory", "Tools", "&Quillory"},
      {"Tools_Separ1", "Tools", "", 0, kSep},
      {"Tools_GlobalDictionary", "Tools", "&Dictionnaire global..."},
      {"Tools_Models", "Tools", "&Modèles", 0, kMenu},
      {"Tools_Models_New", "Tools_Models", "&Nouveau modèle..."},
      {"Tools_Models_Edit", "Tools_Models", "&Modifier un modèle..."},
      {"Tools_Models_Delete", "Tools_Models", "&Supprimer le modèle"},
      {"Tools_DataWarehouseAdministration", "Tools", "&Administration de l'entrepôt..."},
      {"Tools_DataWarehouseUpdate", "Tools", "Mise à jour de l'&entrepôt", 0, kMenu},
      {"Tools_BuildUserSite", "Tools", "Construire un site &utilisateur..."},
      {"Tools_BuildWebSite", "Tools", "Construire un site &web..."},
      {"Tools_Separ2", "Tools", "", 0, kSep},
      {"Tools_WorkingLog", "Tools", "&Journal de travail..."},
      {"Tools_Preferences", "Tools", "&Préférences..."},
      {"Tools_Configuration", "Tools", "&Configuration..."},
      {"Window", "", "Fe&nêtre", 0, kMenu},
      {"Window_Arrange_Cascade", "Window", "&Cascade"},
      {"Window_Arrange_Horz", "Window", "Mosaïque &horizontale"},
      {"Window_Arrange_Vert", "Window", "Mosaïque &verticale"},
      {"Help", "", "&?", 0, kMenu},
      {"Help_Contents", "Help", "&Sommaire"},
      {"Help_HowDoI", "Help", "&Comment faire..."},
      {"Help_TellMeAbout", "Help", "&Index"},
      {"Help_WhatDoesItMean", "Help", "&Que signifie..."},
      {"Help_Separ1", "Help", "", 0, kSep},
      {"Help_VCL", "Help", "Programmation &VCL"},
      {"Help_ActiveX", "Help", "Programmation &ActiveX"},
      {"Help_DLL", "Help", "Programmation &DLL"},
      {"Help_Separ2", "Help", "", 0, kSep},
      {"Help_Training", "Help", "&Formation"},
      {"Help_TechSupport", "Help", "Support &technique..."},
      {"Help_MyOpinion", "Help", "&Mon avis..."},
      {"Help_About", "Help", "A &propos de...", Msg::AboutMenu},
  };
  return items;
}

// ComputeMenuStates does not apply this; a caller that wants the menus frozen has to ask for it.
bool MenusFrozen(const MenuContext& c) { return c.favoritesShown && !c.favoriteSelected; }

MenuStates ComputeMenuStates(const MenuContext& in) {
  MenuContext c = in;
  // Working on a copy lets the kind be cleared here, so a disabled bar is computed as if no view
  // were open. Menus tied to a view, such as Edit, then vanish rather than turn grey.
  if (!c.enabled) c.kind = kViewNone;
  MenuStates s;
  // The bare lookup creates a default state for each row, so items that no group function mentions
  // still appear in the result.
  for (const Def& def : MenuItems()) s[def.name];
  FileStates(s, c);
  EditStates(s, c);
  DisplayStates(s, c);
  InsertAndPropsStates(s, c);
  DataStates(s, c);
  ToolsAndHelpStates(s, c);
  for (const Def& def : MenuItems()) {
    MenuState& state = s[def.name];
    // Rights and product can only take visibility away: Favorites needs `favoritesShown` from its
    // group function and, in the Designer, bit 8 as well. A child is judged by its own name;
    // hiding a menu does not clear the flags of its items.
    state.visible = state.visible && (c.product == TProduct::Designer ? RightsAllow(def.name, c)
                                                                      : ProductAllows(def.name, c));
    // An empty parent marks a top-level menu.
    if (*def.parent == '\0') {
      // Nothing shows before the start timer or in a batch run.
      state.visible = state.visible && c.started && c.rights != 0;
      // This replaces any earlier enabled value of a top-level menu. Script errors grey out the
      // whole Data menu while the other menus stay usable.
      state.enabled = c.enabled && (def.name != std::string("Data") || c.scriptErrors == 0);
    }
    // Disabled menus would still let their items' shortcuts through.
    if (!c.enabled) state.enabled = false;
  }
  return s;
}

// An enabled File_Close stands for an open view, so the panel follows the active child. It also
// goes away when the menus are computed as disabled.
bool ToolBarPanelVisible(const MenuStates& states) {
  const auto close = states.find("File_Close");
  return close != states.end() && close->second.enabled;
}

// Each entry is a (separator, visible) pair, and the result has one flag per entry. A separator is
// shown only between two visible items, and of several in a row the first is kept. For item,
// separator, separator, hidden item, item the result is true, true, false, false, true. A
// separator's own visible flag is not looked at.
std::vector<bool> SeparatorsRethought(const std::vector<std::pair<bool, bool>>& entries) {
  std::vector<bool> shown(entries.size(), false);
  std::ptrdiff_t pending = -1;  // a separator waiting for a visible item
  bool itemBefore = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto [separator, visible] = entries[i];
    if (!separator) {
      shown[i] = visible;
      // A hidden item leaves the waiting separator waiting, so the next visible item can still
      // claim it.
      if (!visible) continue;
      if (pending >= 0) shown[pending] = true;
      pending = -1;
      // Until this is set separators are skipped, which keeps one from opening the menu.
      itemBefore = true;
    } else if (itemBefore && pending < 0) {
      pending = std::ptrdiff_t(i);
    }
  }
  // A separator still pending here has no visible item after it and stays hidden, so a menu does
  // not end in a line.
  return shown;
}

std::string WhatDoesItMeanPage(const std::string& userLanguage) {
  // Just these two spellings match; "Fr" or "fr-CA" gets the other page.
  return userLanguage == "fr" || userLanguage == "FR" ? "$LiveReport" : "$Key";
}

}  // namespace qy::menus
