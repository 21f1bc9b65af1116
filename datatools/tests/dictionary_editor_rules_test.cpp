// The dictionary editor's rules over a small dictionary: which commands each
// kind of object allows and where it says it comes from, the commit of a
// rename, the search through descriptions in every language, joins edited
// from either table, hidden columns, and the parameter entry properties.
#include "datatools/dictionary_editor_rules.h"

#include <gtest/gtest.h>

#include "datatools/param_props_rules.h"
#include "datatools/tests/dictionary_editor_fixture.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/msg_names.h"

namespace qy {
namespace {

using namespace dicted;

class DictionaryEditorRules : public testing::DictionaryEditorFixture {};

TEST_F(DictionaryEditorRules, CommandsAndOriginPerKindOfObject) {
  TMetaTable& customers = Table("Customers");
  TMetaTable& orders = Table("Orders");
  TMetaTable* extra = orders.CreateExtraTable();
  auto* model =
      static_cast<TMetaField*>(TMetaField::New("Amount", repository_->GetModels().Fields));
  struct Case {
    const char* what;
    TMetaObject* object;
    bool insert, del;
    std::string origin, overridden;
  };
  const Case cases[] = {
      {"inherited table", &customers, false, false, "Objet hérité du dictionnaire Base", ""},
      {"native table", &orders, false, false, "Objet natif", ""},
      {"native field", orders.GetFields(0), false, false, "Objet natif", ""},
      {"field model", model, true, true, "Objet défini dans le dictionnaire courant", ""},
      {"extra table", extra, false, true, "Objet défini dans le dictionnaire courant", ""},
      {"view of the file", shop_->FindView("BigOrders"), false, true,
       "Objet défini dans le dictionnaire courant", ""},
      {"parameters group", shop_->Parameters, true, false, "", ""},
      {"tables group", shop_->Tables, false, false, "", ""},
      // The database's own dictionary inherits its first description.
      {"database", shop_, false, false, "Objet hérité du dictionnaire Base", "Surchargé"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(InsertEnabled(c.object, scope_), c.insert);
    EXPECT_EQ(DeleteEnabled(c.object, scope_), c.del);
    const auto panels = OriginTexts(c.object, scope_);
    EXPECT_EQ(panels[0], c.origin);
    EXPECT_EQ(panels[1], c.overridden);
  }
  // An inherited object changed here is overridden: bold blue, "Surchargé".
  EXPECT_EQ(NodeStyle(customers, scope_), (TNodeStyle{false, false}));
  CurrentRun().qyMuteMode = false;
  ui_->buttons.push_back(IDOK);  // 1323: the change stays in this dictionary
  customers.SetLarge(true);
  EXPECT_EQ(OriginTexts(&customers, scope_)[1], "Surchargé");
  EXPECT_EQ(OriginTexts(&customers, scope_)[2], "Modifié");
  EXPECT_EQ(NodeStyle(customers, scope_), (TNodeStyle{true, true}));
  EXPECT_EQ(NodeStyle(*extra, scope_), (TNodeStyle{true, false}));
  EXPECT_EQ(NodeStyle(*shop_, scope_), (TNodeStyle{true, true}));
}

TEST_F(DictionaryEditorRules, TheTreeShowsTheLoadedDatabaseBranchOnly) {
  TDictionaryNode* top = NodeOf(shop_);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->ParentNode, nullptr);
  EXPECT_EQ(top->Text, "Shop");
  EXPECT_EQ(NodeOf(repository_->Root.get()), nullptr);
  EXPECT_EQ(NodeOf(repository_->Root->ReportLanguages), nullptr);
  // Fields hang under their table; joins have no node.
  TMetaTable& orders = Table("Orders");
  EXPECT_EQ(NodeOf(orders.GetFields(1))->ParentNode, NodeOf(&orders));
  EXPECT_EQ(NodeOf(shop_->GetJoins(0)), nullptr);
  EXPECT_EQ(NodeOf(shop_->Tables)->Text, "Tables");
  // A deleted object takes its node with it.
  const int nodes = tree_->NodeCount();
  int released = 0;
  tree_->OnReleased = [&](TDictionaryNode&) { ++released; };
  shop_->FindView("SmallOrders")->DeleteAndNotify();
  EXPECT_EQ(tree_->NodeCount(), nodes - released);
  EXPECT_GE(released, 1);
}

TEST_F(DictionaryEditorRules, CommitRenamesOrRefusesAName) {
  TMetaView* big = shop_->FindView("BigOrders");
  struct Case {
    std::string typed;
    int error;
    std::string name;
  };
  const Case cases[] = {
      {"", Msg::ObjectNameMissing, ""},
      {"smallorders", Msg::NameAlreadyExists, ""},  // names compared without case
      {"deux\nlignes", Msg::ForbiddenCharacter, ""},
      {"tab\there", Msg::ForbiddenCharacter, ""},
      {"Grosses commandes", -1, "Grosses commandes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    big->SetModified();
    EXPECT_EQ(ErrorOf([&] { CommitPendingEdits(big, c.typed, {"note"}); }), c.error);
    if (c.error < 0) {
      EXPECT_EQ(big->Name, c.name);
      EXPECT_EQ(big->Comment, TStringList{"note"});
    }
  }
  // Nothing is written for an object not marked modified.
  TMetaTable& orders = Table("Orders");
  EXPECT_FALSE(CommitPendingEdits(&orders, "", {}));
}

TEST_F(DictionaryEditorRules, SearchFindsDescriptionsInAnyLanguageAndEnds) {
  TMetaLanguage* english =
      static_cast<TMetaLanguage*>(TMetaLanguage::New("en", repository_->Root->ReportLanguages));
  (void)english;
  repository_->SetReportLanguage("fr");
  Table("Orders").Description.SetTranslation("en", "Purchase orders");
  TSearchResults results;
  const struct {
    const char* text;
    std::size_t found;
  } cases[] = {{"purchase", 1}, {"ORDERS", 3}, {"%", 0}, {"(", 0}, {"*", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    results.Run(*repository_->Root, c.text);
    std::size_t n = 0;
    while (results.HasNext()) {
      ASSERT_NE(results.Next(), nullptr);
      ++n;
    }
    EXPECT_EQ(n, c.found);
    EXPECT_EQ(results.Next(), nullptr);  // the end clears the list
    EXPECT_TRUE(results.Empty());
  }
}

TEST_F(DictionaryEditorRules, JoinsEditedFromEitherTableKeepTheirOrientation) {
  TMetaTable& customers = Table("Customers");
  TMetaJoin* join = shop_->GetJoins(0);
  ASSERT_EQ(join->Table1, &Table("Orders"));
  const auto listed = TableJoins(customers);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].first, "Orders");
  TMetaTable* left = nullptr;
  EXPECT_TRUE(EditJoinFromTable(customers, *join, [&](TMetaJoin& copy) {
    left = copy.Table1;
    copy.SetKind(jkLeftOuter);  // every customer, with or without orders
    return true;
  }));
  EXPECT_EQ(left, &customers);
  EXPECT_EQ(join->Table1, &Table("Orders"));
  EXPECT_EQ(join->Table2, &customers);
  EXPECT_EQ(join->Kind, jkRightOuter);
  EXPECT_EQ(join->Name, "OrderCustomer");
  EXPECT_EQ(shop_->JoinCount(), 1);
  // A new join kept only with a field pair, named after both tables.
  EXPECT_EQ(AddJoinFromTable(customers, [](TMetaJoin&) { return true; }), nullptr);
  TMetaJoin* added = AddJoinFromTable(customers, [&](TMetaJoin& j) {
    j.SetTable2(&Table("Orders"));
    j.AddItem(customers.GetFields(0), joEqual, Table("Orders").GetFields(1));
    return true;
  });
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Name, "Customers-Orders");
  EXPECT_EQ(shop_->JoinCount(), 2);
}

TEST_F(DictionaryEditorRules, AHiddenColumnComesBackFreshWhenUnmasked) {
  TMetaTable& customers = Table("Customers");
  TMetaField* city = customers.FindField("City");
  ASSERT_NE(city, nullptr);
  city->SetDescription("Ville");
  HideFields(customers, {city});
  EXPECT_EQ(customers.FindField("City"), nullptr);
  EXPECT_TRUE(customers.Fields->IsHidden("City"));
  UnmaskFields(customers, {"City"});
  ASSERT_NE(customers.FindField("City"), nullptr);
  EXPECT_NE(customers.FindField("City")->GetDescription(), "Ville");
  EXPECT_NE(NodeOf(customers.FindField("City")), nullptr);
}

TEST_F(DictionaryEditorRules, EntryKindsPerType) {
  using paramprops::AllowedKinds;
  TMetaParameter* town = shop_->FindParameter("Town");
  auto* model = static_cast<TMetaParameter*>(
      TMetaParameter::New("Flag", repository_->GetModels().Parameters));
  const struct {
    TMetaParameter* parameter;
    TDataType type;
    std::vector<TParamEntryKind> kinds;
  } cases[] = {
      {town, dtString, {peEdit, peMaskEdit, peRadio, peCombo, peSqlCombo}},
      {town, dtFloat, {peEdit, peSpinEdit, peRadio, peCombo, peSqlCombo}},
      {town, dtDateTime, {peEdit, pePeriodEdit, peRadio, peCombo, peSqlCombo}},
      {town, dtBoolean, {peCheck}},
      {model, dtString, {peEdit, peMaskEdit, peRadio, peCombo}},  // no database, no SQL list
  };
  for (const auto& c : cases) {
    c.parameter->SetDataType(c.type);
    EXPECT_EQ(AllowedKinds(*c.parameter), c.kinds) << int(c.type);
  }
}

TEST(ParamPropsRules, DeletingAValueRenumbersTheRest) {
  TStringList props{"Kind=ComboBox", "Count=3",        "Value1=a", "Description1=A",
                    "Value2=b",      "Description2=B", "Value3=c", "Description3=C"};
  auto rows = paramprops::LoadValueRows(props);
  ASSERT_EQ(rows.size(), 3u);
  rows.erase(rows.begin() + 1);
  rows.push_back({"", "left empty"});  // the grid's empty last row
  paramprops::StoreValueRows(props, rows);
  EXPECT_EQ(ValueOf(props, "Count"), "2");
  EXPECT_EQ(ValueOf(props, "Value2"), "c");
  EXPECT_EQ(ValueOf(props, "Description2"), "C");
  EXPECT_EQ(ValueOf(props, "Value3"), "c");  // stays, ignored beyond "Count"
  EXPECT_EQ(paramprops::LoadValueRows(props),
            (std::vector<paramprops::TValueRow>{{"a", "A"}, {"c", "C"}}));

  const TStringList stripped =
      paramprops::WithoutConnectionLines({"Kind=SqlComboBox", "connector=TextFile", "Database=Shop",
                                          "TABLE=Orders", "Sql=SELECT 1", "Dataset=BigOrders"});
  EXPECT_EQ(stripped, (TStringList{"Kind=SqlComboBox", "Dataset=BigOrders"}));
  EXPECT_EQ(paramprops::CalendarDefault(46000.0, 46000.6), "0");
  EXPECT_EQ(paramprops::CalendarDefault(46001.0, 46000.6), QyDateToStr(46001.0));
}

// The description area at the fixed 96 pixels per inch: the one-line form
// is the edit's height and the header ends 25 units below it; the grid form
// shows four rows of 20 plus 4 pixels plus 4 units and the header ends 24
// below it. The comment memo takes its room up to 150.
TEST(DictionaryHeaderLayout, DescriptionAreaHeights) {
  const int title = 16, edit = 22, label = 60;
  const THeaderPlacement line = PlaceHeader(500, title, edit, label, false);
  const THeaderPlacement grid = PlaceHeader(500, title, edit, label, true);
  EXPECT_EQ(line.Description.Height, edit);
  EXPECT_EQ(grid.Description.Height, 4 * 20 + 4 + 4);
  EXPECT_EQ(DescriptionRowHeight(), 20);
  EXPECT_EQ(line.Height, line.Description.Bottom() + 25);
  EXPECT_EQ(grid.Height, grid.Description.Bottom() + 24);
  // The description under the name, both beside their labels; the model on their right.
  for (const THeaderPlacement& p : {line, grid}) {
    EXPECT_EQ(p.Name.X, label);
    EXPECT_EQ(p.Description.X, label);
    EXPECT_GT(p.Description.Y, p.Name.Bottom() - 1);
    EXPECT_GE(p.Model.X, p.Name.X + p.Name.Width);
    EXPECT_EQ(p.Model.X + p.Model.Width, 500);
    EXPECT_LE(p.Model.Bottom(), line.Height);
  }
  for (const auto& [room, height] :
       std::vector<std::pair<int, int>>{{-5, 0}, {0, 0}, {90, 90}, {150, 150}, {400, 150}})
    EXPECT_EQ(CommentHeight(room), height) << room;
}

}  // namespace
}  // namespace qy
