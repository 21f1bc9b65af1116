// The selection page's rules over the demo's sales: table windows, filter
// descriptions, selecting and unselecting fields, the cross-tab left behind
// and the check made when the page is left.
#include "datatools/selection_page_rules.h"

#include <gtest/gtest.h>

#include "datatools/tests/wizard_fixture.h"
#include "lib/msg_names.h"

namespace qy {
namespace {

// Each test starts from the sales loaded by LoadSales and works on the engine itself: columns are
// fetched with Column, changed through the rules under test, and the outcome is read back with
// Finals or ErrorOf.
class SelectionPageRules : public testing::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    LoadSales();
  }
  // Returns -1 when f ends normally, so a refusal that fails to happen shows up as an unequal
  // number. An exception of another type is not caught here and fails the test.
  static int ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const ECorvalenError& e) {
      return e.Number();
    }
    return -1;
  }
  // The names keep the order of FinalGFields, so a comparison checks the place of a field as well
  // as its presence.
  std::vector<std::string> Finals() const {
    std::vector<std::string> names;
    for (const TGField* g : Engine().FinalGFields) names.push_back(g->Name);
    return names;
  }
};

TEST(SelectionLayout, TablesArrangedLastOnTop) {
  // The expected heights are what is left below the lowest window: 400 - 10 - 17 = 373 for one
  // table, 300 - 94 - 17 = 189 for three. At a box height of 100 the same sum is negative, and the
  // floor of 180 applies.
  const TTableArrangement one = ArrangeTables(1, 400);
  EXPECT_EQ(one.places[0].left, 10);
  EXPECT_EQ(one.places[0].top, 10);
  EXPECT_EQ(one.height, 373);
  const TTableArrangement three = ArrangeTables(3, 300);
  ASSERT_EQ(three.places.size(), 3u);
  EXPECT_EQ(three.places[0].top, 94);
  EXPECT_EQ(three.places[2].top, 10);
  EXPECT_EQ(three.places[2].left, 150);
  EXPECT_EQ(three.height, 189);
  EXPECT_EQ(ArrangeTables(3, 100).height, 180);  // never below 180
  EXPECT_EQ(three.verticalRange, 94 + 189);
  EXPECT_EQ(three.horizontalRange, 150 + 317);
}

// A box wide enough for every window side by side shows each whole, none
// over another; a narrower one keeps them in cascade.
TEST(SelectionLayout, TablesSideBySideWhenTheyFit) {
  // The second window starts 310 further right, so two need 320 + 317 = 637 and fit in 700.
  const TTableArrangement two = ArrangeTables(2, 400, 700);
  ASSERT_EQ(two.places.size(), 2u);
  EXPECT_EQ(two.places[0].left, 10);
  EXPECT_EQ(two.places[1].left, 320);
  EXPECT_EQ(two.places[0].top, 10);
  EXPECT_EQ(two.places[1].top, 10);
  EXPECT_EQ(two.height, 373);
  EXPECT_EQ(two.horizontalRange, 320 + 317);
  EXPECT_EQ(two.verticalRange, 10 + 373);
  // Three windows side by side would need 10 + 2 * 310 + 317 = 947, more than 700, so the places
  // are those of the call without a width.
  const TTableArrangement cascade = ArrangeTables(3, 300, 700);
  EXPECT_EQ(cascade.places[2].left, 150);
  EXPECT_EQ(cascade.places[2].top, 10);
  EXPECT_EQ(cascade.places[0].top, 94);
}

// With no field left, each mode in the table ends as crNone. Interleaving needs two: with one left
// it falls back to crStandard.
TEST(SelectionLayout, CrosstabAfterUnselect) {
  struct Case {
    TCrosstabMode mode;
    int left;
    TCrosstabMode expected;
  };
  const Case cases[] = {
      {crStandard, 0, crNone},    {crStandard, 1, crStandard},    {crPercent, 0, crNone},
      {crInterleaved, 0, crNone}, {crInterleaved, 1, crStandard}, {crInterleaved, 2, crInterleaved},
      {crNone, 0, crNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CrosstabAfterUnselect(c.mode, c.left), c.expected) << int(c.mode) << " " << c.left;
}

TEST_F(SelectionPageRules, FilterDescriptions) {
  TGField* region = Column("customers", "Region");
  TGField* jour = Column("orders", "Jour");
  TGField* montant = Column("orders", "Montant");
  EXPECT_EQ(FilterDescription(*region), "");
  ApplyRestriction(*region, rkFixed, sqEqual, {"Paris"});
  EXPECT_EQ(FilterDescription(*region), "Egal à \"Paris\"");
  // Inner quotes and semicolons are copied as they are, neither escaped nor taken as separators
  // between values.
  ApplyRestriction(*region, rkFixed, sqIn, {"Nord", "Sud;\"Est\""});
  EXPECT_EQ(FilterDescription(*region), "Appartient à (\"Nord\", \"Sud;\"Est\"\")");
  // Under rkParam the values are parameter names, shown after a colon and without quotes, and
  // FilterFixed becomes false.
  ApplyRestriction(*jour, rkParam, sqBetween, {"Du", "Au"});
  EXPECT_EQ(FilterDescription(*jour), "Compris entre :Du et :Au");
  EXPECT_FALSE(jour->FilterFixed);
  // The description repeats the dates as given; it does not check that such a day exists.
  ApplyRestriction(*jour, rkFixed, sqBetween, {"01/01/2024", "31/02/2024"});
  EXPECT_EQ(FilterDescription(*jour), "Compris entre 01/01/2024 et 31/02/2024");
  // The value passed with sqIsNull leaves no trace in the text.
  ApplyRestriction(*montant, rkFixed, sqIsNull, {"5"});
  EXPECT_EQ(FilterDescription(*montant), "N'a pas de valeur");
  EXPECT_EQ(ErrorOf([&] { ApplyRestriction(*montant, 2, sqEqual, {}); }), Msg::InternalError);
  // Region still carries its sqIn filter, since the later restrictions went to other columns, so
  // its log line must end with the same text as its description.
  const std::vector<std::string> log = SelectionLogLines(Engine());
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "Region, Selected, Filter: Appartient à (\"Nord\", "
                      "\"Sud;\"Est\"\")"),
            log.end());
}

TEST_F(SelectionPageRules, SelectAfterTheDatasetsLastAndUnselect) {
  ASSERT_EQ(Finals(), (std::vector<std::string>{"Region", "Montant", "Jour"}));
  // Nom goes right after Region, the last selected field of its own dataset, and not to the end of
  // the list.
  SelectWizardField(*Column("customers", "Nom"));
  EXPECT_EQ(Finals(), (std::vector<std::string>{"Region", "Nom", "Montant", "Jour"}));
  const TSelectButtons b =
      SelectButtons(Column("customers", "Nom")->GDataset, Column("customers", "Nom"));
  EXPECT_FALSE(b.select);
  EXPECT_TRUE(b.unselect);
  UnselectWizardField(*Column("customers", "Nom"));
  EXPECT_EQ(Finals(), (std::vector<std::string>{"Region", "Montant", "Jour"}));
  // A key refuses with 13245 and stays selected.
  Engine().Key(0).SetPrimaryGField(Column("customers", "Region"));
  EXPECT_EQ(ErrorOf([&] { UnselectWizardField(*Column("customers", "Region")); }),
            Msg::UnselectKeyField);
  EXPECT_TRUE(Column("customers", "Region")->Selected);
  // With a key, a new summarizable field is summarized and totalled.
  TGField* id = Column("orders", "Quantite");
  SelectWizardField(*id);
  EXPECT_TRUE(id->Summarized);
  EXPECT_TRUE(id->Totalized);
}

TEST_F(SelectionPageRules, UnselectAllKeepsKeysSortsAndUsedFields) {
  TGDataset& customers = *Column("customers", "Region")->GDataset;
  customers.SelectFields(2);
  Engine().Key(0).SetPrimaryGField(Column("customers", "Region"));
  // Nom is now held by a sort and Region by a key, which are the two reasons for surviving the
  // unselection below.
  Engine().SetSortGFields(0, Column("customers", "Nom"));
  UnselectDatasetFields(customers);
  // The names are collected in the order of the dataset's GFields, where Nom precedes Region,
  // unlike the order of selection that Finals gives.
  std::vector<std::string> left;
  for (const auto& g : customers.GFields)
    if (g->Selected) left.push_back(g->Name);
  EXPECT_EQ(left, (std::vector<std::string>{"Nom", "Region"}));
}

TEST_F(SelectionPageRules, UnselectingSummarizableFieldsEndsTheCrosstab) {
  TDataEngine& e = Engine();
  SelectWizardField(*Column("orders", "Quantite"));
  e.Key(0).SetPrimaryGField(Column("customers", "Region"));
  e.Key(1).SetPrimaryGField(Column("orders", "Jour"));
  for (TGField* g : {Column("orders", "Montant"), Column("orders", "Quantite")})
    g->SetSummarized(true);
  // Two summarized fields are in place, the number interleaving needs. Taking them away one by one
  // walks the mode from crInterleaved to crStandard to crNone, the steps CrosstabAfterUnselect
  // gives for 1 and 0 fields left.
  e.Key(1).SetCrosstabMode(crInterleaved);
  UnselectWizardField(*Column("orders", "Quantite"));
  EXPECT_EQ(e.CrosstabMode(), crStandard);
  UnselectWizardField(*Column("orders", "Montant"));
  EXPECT_EQ(e.Key(1).CrosstabMode, crNone);
}

TEST_F(SelectionPageRules, NoFieldSelectedIsRefused) {
  // The loaded selection must pass: an exception here would fail the test. No key is set, so
  // Region can be unselected below without the key field refusal.
  CheckSelection(Engine());
  for (const char* name : {"Montant", "Jour"}) UnselectWizardField(*Column("orders", name));
  UnselectWizardField(*Column("customers", "Region"));
  EXPECT_EQ(ErrorOf([&] { CheckSelection(Engine()); }), Msg::WizardNoColumnSelected);
}

}  // namespace
}  // namespace qy
