// The engine's field bookkeeping: keys and their system GFields, the order
// of the final list, names, selection, dependents and sorts.
#include "dataengine/tests/engine_fixture.h"
#include "lib/language.h"

namespace qy::testing {
namespace {

// Checks how keys, selections, names and sorts change the engine's lists of fields. SetUp selects
// six fields in a fixed order, and tests then compare the final list and the keys with that
// starting point. F finds a field by name in the current engine, which matters because one test
// replaces the engine for each case. System fields, such as the month of a date key, stand in the
// final list in place of the field they are computed from, which the statement still reads.
class EngineStructureTest : public EngineTest {
 public:
  void SetUp() override {
    // Customers must come before Orders, which joins to it. The order of the picks below is the
    // order of the final list that the cases start from.
    c_ = Customers();
    o_ = Orders();
    for (const char* name : {"Name", "Country", "City"}) Pick(c_, name);
    for (const char* name : {"Amount", "Qty", "OrderDate"}) Pick(o_, name);
  }
  TGField* F(const std::string& name) { return E().FindGField(name); }
  std::vector<int> KeyIndexes() {
    std::vector<int> indexes;
    // Collects each key's own Index, so a test can see that the keys were renumbered without a gap
    // after a removal.
    for (int i = 0; i < E().KeyCount; ++i) indexes.push_back(E().Key(i).Index);
    return indexes;
  }
  std::string KeyPrimaries() {
    std::string text;
    for (int i = 0; i < E().KeyCount; ++i) text += (i ? "," : "") + E().Key(i).PrimaryGField->Name;
    return text;
  }
  // Both pointers belong to the current engine_ and are stale once it is replaced, until SetUp
  // sets them again.
  TGDataset* c_ = nullptr;
  TGDataset* o_ = nullptr;
};

// Each case starts from Name, Country, City, Amount, Qty, OrderDate selected
// in that order, runs its steps and states the final list, the keys and
// what else it checks.
TEST_F(EngineStructureTest, KeysAndOrderingCases) {
  struct Case {
    const char* what;
    // The steps receive the fixture as an argument and look fields up through it, since the engine
    // they work on is created only when the case runs.
    std::function<void(EngineStructureTest&)> steps;
    std::vector<std::string> finals;
    std::string keys;
  } cases[] = {
      {"a plain key keeps its place and becomes ksBoth",
       [](EngineStructureTest& t) {
         t.E().Key(0).SetPrimaryGField(t.F("Country"));
         // A plain key is read by the statement and groups in memory as well, hence ksBoth. With a
         // period the two roles split: the date is ksPrimary and its month ksMemory.
         EXPECT_EQ(t.F("Country")->KeyStatus, ksBoth);
       },
       {"Name", "Country", "City", "Amount", "Qty", "OrderDate"},
       "Country"},
      {"a monthly key gives one system GField and takes its date out of the final list",
       [](EngineStructureTest& t) {
         TGField* date = t.F("OrderDate");
         t.E().Key(0).SetPrimaryGField(date);
         t.E().Key(0).SetPeriodicity(prMonth);
         ASSERT_EQ(t.E().Key(0).SystemGFields.size(), 1u);
         const TGField* month = t.E().Key(0).SystemGFields[0];
         EXPECT_EQ(month->MetaField, t.host_.PeriodModel(prMonth));
         EXPECT_EQ(month->KeyStatus, ksMemory);
         EXPECT_EQ(date->KeyStatus, ksPrimary);
         // The date leaves the final list but stays in the primary one, because the month is
         // computed from it.
         EXPECT_FALSE(date->Selected);
         EXPECT_TRUE(date->PrimarySelected);
         EXPECT_EQ(t.E().NonDataGFieldCount(), 1);
       },
       {"Name", "Country", "City", "Amount", "Qty", "_Month"},
       "OrderDate"},
      {"a monthly key set back to no period gives its date back",
       [](EngineStructureTest& t) {
         t.E().Key(0).SetPrimaryGField(t.F("OrderDate"));
         t.E().Key(0).SetPeriodicity(prMonth);
         // Dropping the period deletes the month and brings the date back to the final list, now
         // at the front, with both roles again.
         t.E().Key(0).SetPeriodicity(prNone);
         EXPECT_TRUE(t.E().Key(0).SystemGFields.empty());
         EXPECT_EQ(t.E().NonDataGFieldCount(), 0);
         EXPECT_EQ(t.E().Key(0).PrimaryGField->KeyStatus, ksBoth);
       },
       {"OrderDate", "Name", "Country", "City", "Amount", "Qty"},
       "OrderDate"},
      {"a framework key gets its five system GFields in order",
       [](EngineStructureTest& t) {
         t.E().Key(0).SetPrimaryGField(t.F("City"));
         // The five fields take the place of City, third in the list, so Name and Country stay
         // before them and Amount follows them.
         t.E().Key(0).SetFrameworkName("Plan");
       },
       {"Name", "Country", "_Chapter", "_Paragraph", "_ChapterTitle", "_ParagraphTitle",
        "_RowTitle", "Amount", "Qty", "OrderDate"},
       "City"},
      {"removing the first of three keys moves the others down and parks it at 98",
       [](EngineStructureTest& t) {
         for (int i = 0; i < 3; ++i)
           t.E().Key(i).SetPrimaryGField(t.F(i == 0 ? "Name" : i == 1 ? "Country" : "City"));
         // The pointer is taken before the removal, to show that the same key object is kept for
         // later use and not destroyed.
         TKeyInfo* first = &t.E().Key(0);
         first->SetPrimaryGField(nullptr);
         EXPECT_EQ(t.KeyIndexes(), (std::vector<int>{0, 1}));
         EXPECT_EQ(first->Index, 98);
         // Key(98) finds the parked key although KeyCount is now 2, so its argument is the key's
         // Index and not a position below KeyCount.
         EXPECT_EQ(&t.E().Key(98), first);
         EXPECT_EQ(t.F("Name")->KeyStatus, ksNone);
       },
       {"Name", "Country", "City", "Amount", "Qty", "OrderDate"},
       "Country,City"},
      {"removing the second of three keys leaves two, numbered 0 and 1",
       [](EngineStructureTest& t) {
         for (int i = 0; i < 3; ++i)
           t.E().Key(i).SetPrimaryGField(t.F(i == 0 ? "Name" : i == 1 ? "Country" : "City"));
         // Removing key 1 moves City from 2 to 1, while Name keeps 0.
         t.E().Key(1).SetPrimaryGField(nullptr);
         EXPECT_EQ(t.KeyIndexes(), (std::vector<int>{0, 1}));
       },
       {"Name", "Country", "City", "Amount", "Qty", "OrderDate"},
       "Name,City"},
      {"removing a monthly key puts the date where the month stood",
       [](EngineStructureTest& t) {
         t.E().Key(0).SetPrimaryGField(t.F("OrderDate"));
         t.E().Key(0).SetPeriodicity(prMonth);
         // The reordering brings the month to the front, so the date must come back at position 0
         // and not at its first place, the last.
         t.E().CheckGFieldOrder();
         t.E().Key(0).SetPrimaryGField(nullptr);
         EXPECT_EQ(t.E().NonDataGFieldCount(), 0);
       },
       {"OrderDate", "Name", "Country", "City", "Amount", "Qty"},
       ""},
      {"a rank inserted at 0 with two keys lands after them; a growth at 0 stays at 0",
       [](EngineStructureTest& t) {
         t.E().Key(0).SetPrimaryGField(t.F("Country"));
         t.E().Key(1).SetPrimaryGField(t.F("City"));
         t.E().CheckGFieldOrder();
         // The list is now Country, City, Name and the rest. The rank asked for at 0 is moved
         // behind the two keys to 2, and the growth then inserted at 0 pushes everything down by
         // one.
         t.E().AddRankGField(0);
         t.E().AddGrowthGField(t.F("Amount"), 0);
       },
       {"AmountGrowth", "Country", "City", "Rank", "Name", "Amount", "Qty", "OrderDate"},
       "Country,City"},
      {"key order: monthly key 0, plain key 1, then the rest in their order",
       [](EngineStructureTest& t) {
         t.E().Key(0).SetPrimaryGField(t.F("OrderDate"));
         t.E().Key(0).SetPeriodicity(prMonth);
         t.E().Key(1).SetPrimaryGField(t.F("Qty"));
         t.E().CheckGFieldOrder();
       },
       {"_Month", "Qty", "Name", "Country", "City", "Amount"},
       "OrderDate,Qty"},
      {"unselecting a key field's key status revalidates; a deleted key field removes its key",
       [](EngineStructureTest& t) {
         t.E().Key(0).SetPrimaryGField(t.F("Name"));
         t.E().Key(1).SetPrimaryGField(t.F("City"));
         TGField* name = t.F("Name");
         name->MarkForDeletion();
         // Marking alone removes nothing; this call deletes the field, also from its dataset, and
         // with it the key. The pointer name must not be used after it, so the check searches by
         // name.
         t.E().DeleteMarkedGFields();
         EXPECT_EQ(t.c_->FindGField("Name"), nullptr);
       },
       {"Country", "City", "Amount", "Qty", "OrderDate"},
       "City"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine_ = std::make_unique<TDataEngine>(host_);
    // The test framework runs SetUp once per test, so each case calls it again to fill its new
    // engine.
    SetUp();
    c.steps(*this);
    EXPECT_EQ(FinalNames(), c.finals);
    EXPECT_EQ(KeyPrimaries(), c.keys);
  }
}

TEST_F(EngineStructureTest, SelectionLeavesTheListsConsistent) {
  TGField* name = F("Name");
  const auto finals = FinalNames();
  name->Select();  // already selected: nothing moves
  EXPECT_EQ(FinalNames(), finals);
  TGField* id = c_->FindGField("Id");
  id->Unselect(true);  // not selected: nothing happens
  EXPECT_EQ(FinalNames(), finals);
  // The index applies to the final and the primary list alike, as the next two checks show.
  id->SelectAndSetIndex(1);
  EXPECT_EQ(E().GetFinalGFields(1), id);
  EXPECT_EQ(E().GetPrimaryGFields(1), id);
  // A data GField dropped from the result stays in its dataset.
  id->Unselect(true);
  // An index of -1 means that the field is not in that list.
  EXPECT_EQ(id->GetFinalIndex(), -1);
  EXPECT_EQ(id->GetPrimaryIndex(), -1);
  EXPECT_EQ(c_->FindGField("Id"), id);
}

TEST_F(EngineStructureTest, DependentsBlockOrFollowAnUnselection) {
  TGField* amount = F("Amount");
  TGField* formula = E().AddFormulaGField(nullptr, kAppend, dtFloat);
  // The dependency comes from the text alone: naming Amount is enough to block its unselection.
  formula->Formula->SetText("Amount*2");
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { amount->CheckBeforeUnselection(); }, &detail), Msg::UnselectFormulaField);
  EXPECT_EQ(detail, formula->Description());
  // Unselecting deletes the formula that used it.
  amount->Unselect(true);
  EXPECT_EQ(E().NonDataGFieldCount(), 0);

  TGField* qty = F("Qty");
  // A share, a key and a sort each block with a message of their own, so the user learns which use
  // to remove first.
  E().AddShareGField(qty, kAppend);
  EXPECT_EQ(ErrorOf([&] { qty->CheckBeforeUnselection(); }), Msg::UnselectShareField);
  TGField* name = F("Name");
  E().Key(0).SetPrimaryGField(name);
  EXPECT_EQ(ErrorOf([&] { name->CheckBeforeUnselection(); }), Msg::UnselectKeyField);
  TGField* city = F("City");
  E().SetSortGFields(0, city);
  EXPECT_EQ(ErrorOf([&] { city->CheckBeforeUnselection(); }), Msg::UnselectSortField);
}

TEST_F(EngineStructureTest, NamesStayUniqueAndFollowSummaries) {
  TGField* qty = F("Qty");
  E().Key(0).SetPrimaryGField(F("Country"));
  qty->SetSummarized(true);
  qty->SummaryMode = smAvg;
  TGField* total = E().AddCumulativeSumGField(qty, kAppend);
  TGField* formula = E().AddFormulaGField(nullptr, kAppend, dtFloat);
  formula->Formula->SetText("Qty+1");
  formula->TempMetaField()->SetDescription("Marge été");
  // True means that some name changed. The average renames Qty to Avg_Qty, the running total takes
  // its name from that, and the formula's text is rewritten to follow; the accented description
  // gives the formula its plain name. A second call finds nothing to do and returns false.
  EXPECT_TRUE(E().UpdateFieldNames());
  EXPECT_EQ(qty->Name, "Avg_Qty");
  EXPECT_EQ(total->Name, "Avg_Qty_Total");
  EXPECT_EQ(formula->Name, "Marge_ete");
  EXPECT_EQ(formula->Formula->Text(), "Avg_Qty+1");
  EXPECT_FALSE(E().UpdateFieldNames());

  TGField* rank1 = E().AddRankGField(kAppend);
  TGField* rank2 = E().AddRankGField(kAppend);
  TGField* rank3 = E().AddRankGField(kAppend);
  EXPECT_EQ(rank1->Name, "Rank");
  EXPECT_EQ(rank2->Name, "Rank1");
  EXPECT_EQ(rank3->Name, "Rank2");
}

TEST_F(EngineStructureTest, DefaultParameterNamesTakeTheFirstFreeNumber) {
  TGField* qty = F("Qty");
  // Param1 is already taken on the primary dataset, so the first free number is 2.
  host_.primary->params["Param1"] = {dtInteger, ""};
  qty->FilterOperator = sqIn;
  qty->FilterValues = {{"12", 0}, {"Region", 0}, {"", 0}};
  // The number 12 and the empty text are replaced by default names, Param2 and Param3, while
  // Region is kept as a name. Going back to a fixed filter empties the default name but keeps
  // Region.
  qty->SetFilterFixed(false);
  EXPECT_EQ(qty->FilterValues[0].Text, "Param2");
  EXPECT_EQ(qty->FilterValues[1].Text, "Region");
  EXPECT_EQ(qty->FilterValues[2].Text, "Param3");
  qty->SetFilterFixed(true);
  EXPECT_EQ(qty->FilterValues[0].Text, "");
  EXPECT_EQ(qty->FilterValues[1].Text, "Region");
}

TEST_F(EngineStructureTest, SortListEditsAndTheirFaults) {
  TGField* name = F("Name");
  TGField* city = F("City");
  E().TruncateMode = trCount;
  E().SetSortGFields(0, name);
  E().SetSortGFields(1, city);
  EXPECT_EQ(E().SortCount(), 2);
  // With two sorts, position 2 would be the next to fill; position 3 would leave a gap and is
  // refused.
  EXPECT_EQ(ErrorOf([&] { E().SetSortGFields(3, name); }), Msg::InternalError);
  // A null field removes the entry, so City moves up to 0. The limit by count goes too.
  E().SetSortGFields(0, nullptr);
  EXPECT_EQ(E().GetSortGFields(0), city);
  EXPECT_EQ(E().TruncateMode, trNone);
  E().AssignPrimarySortGFields({{"D", city}});
  // The primary sort is descending on City while the engine's own is still ascending; the two must
  // agree in field and direction.
  EXPECT_FALSE(E().IsPrimarySorted());
  city->SortDescending = true;
  EXPECT_TRUE(E().IsPrimarySorted());
  EXPECT_EQ(ErrorOf([&] { E().AddGDataset(Meta("Orders"), nullptr); }), Msg::TableAlreadyIncluded);
}

TEST_F(EngineStructureTest, CalcDefinitionsDescribeTheCalculation) {
  TGField* qty = F("Qty");
  qty->SetSummarized(true);
  // Without qualified names and with no alias on the dataset, the definition starts with the bare
  // column name.
  E().QualifiedNames = false;
  o_->SqlAlias.clear();
  EXPECT_EQ(qty->MakeCalcDef(), "Qty;1;0;10;;;;;0;;");
  // No key has been given a field here, and such a key is written as a lone mark.
  EXPECT_EQ(E().Key(0).MakeCalcDef(), "!");
}

// A report joined in parallel mode gives each summarized GField its
// reference, difference and percentage columns, and takes them back.
TEST_F(EngineStructureTest, ParallelJoinAddsAndRemovesReferenceColumns) {
  // There is no joined engine yet, so a parallel column has nothing to refer to.
  EXPECT_EQ(ErrorOf([&] { E().AddParallelGField("X", dtFloat); }), Msg::InternalError);
  TDataEngine joined(host_);
  joined.Database = &host_.database;
  joined.SetDataSourceType(dsTables);
  TGDataset* c = joined.AddGDataset(Meta("Customers"), nullptr);
  c->Select();
  TGDataset* o = joined.AddGDataset(Meta("Orders"), Meta("Customers"));
  o->Join = host_.database.Join(0);
  o->Select();
  TGField* theirs = o->FindGField("Amount");
  theirs->Select();
  // The other engine's field gets a name of its own, so its column can stand beside Amount without
  // a clash.
  theirs->AssignNewName("Ref");
  theirs->Name = "Ref";
  E().JoinedDataEngine = &joined;
  E().ReportJoinMode = rjParallel;
  TGField* amount = F("Amount");
  amount->SetMappedGField(theirs);
  amount->SetSummarized(true);
  amount->SummaryMode = smMax;
  // The update reads the mapping and the summary set above. It adds three columns right after
  // Amount: the reference, which takes over the maximum, then the difference and the percentage.
  E().UpdateParallelGFields();
  EXPECT_EQ(FinalNames(),
            (std::vector<std::string>{"Name", "Country", "City", "Amount", "Ref", "CalcField",
                                      "CalcField1", "Qty", "OrderDate"}));
  const TGField* p = F("Ref");
  EXPECT_EQ(p->BaseGField, amount);
  EXPECT_EQ(p->SummaryMode, smMax);
  EXPECT_TRUE(p->Totalized);
  EXPECT_EQ(F("CalcField")->Formula->Text(), "Amount-Ref");
  // With Amount 120 and Ref 100 the percentage is 20. A reference of 0 gives 0, which avoids a
  // division by zero.
  EXPECT_EQ(F("CalcField1")->Formula->Text(), "If(Ref=0,0,Round(100*(Amount-Ref)/Ref,2))");
  // Not summarized any more: the reference column goes (and the formulas on it).
  amount->Summarized = false;
  E().UpdateParallelGFields();
  EXPECT_EQ(FinalNames(),
            (std::vector<std::string>{"Name", "Country", "City", "Amount", "Qty", "OrderDate"}));
  // The joined engine is a local and ends before engine_, so the mapping to its field is cleared
  // first.
  amount->SetMappedGField(nullptr);
}

TEST_F(EngineStructureTest, CalcTextsDescribeTheCalculationInFrench) {
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  TGField* date = F("OrderDate");
  E().Key(0).SetPrimaryGField(date);
  E().Key(0).SetPeriodicity(prQuarter);
  TGField* name = F("Name");
  E().Key(1).SetPrimaryGField(name);
  E().Key(1).SetPrefixLength(3);
  TGField* amount = F("Amount");
  amount->SetSummarized(true);
  amount->SummaryMode = smAvg;
  // The transformations are bits of one mask, and the text lists multiplying before rounding. With
  // the settings below, an average of 1234 becomes 1851 and then 1900, since -2 digits round to
  // the hundred.
  amount->Transformations = TransformationBit(tfMultiply) | TransformationBit(tfRound);
  amount->MultiplyFactor = 1.5;
  amount->RoundDigits = -2;
  TGField* share = E().AddShareGField(amount, kAppend);
  share->Transformations = TransformationBit(tfSmooth) | TransformationBit(tfRound);
  share->RoundDigits = 2;
  struct Case {
    const TGField* field;
    const char* text;
  } cases[] = {
      {date, "Position du trimestre"},
      {name, "Clé partielle (3 caractères)"},
      {amount, "Résumer (moyenne des valeurs), Multiplier par 1.5, Arrondir à la centaine"},
      {share, "% de contribution de : Amount, Lisser, Arrondir à 2 décimales"},
      {F("City"), ""},
  };
  // EXPECT_EQ goes on after a failure, so the language library is still unbound below and later
  // tests do not run in French.
  for (const Case& c : cases) EXPECT_EQ(c.field->CalcText(), c.text) << c.field->Name;
  UnbindLanguageLibrary();
}

}  // namespace
}  // namespace qy::testing
