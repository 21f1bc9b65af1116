// The processing page's rules over the demo's sales: cell clicks, ordering,
// calculated columns and their deletion, the column editor's choices, the
// checks when the page is left, the framework sort and the schematic.
#include "datatools/process_page_rules.h"

#include <gtest/gtest.h>

#include "datatools/selection_page_rules.h"
#include "datatools/tests/wizard_fixture.h"
#include "lib/msg_names.h"

namespace qy {
namespace {

// Each test starts from the sales design that LoadSales puts into the engine, before any test
// clicks a key or a sort. The tests act on it through the rule functions and read the result back
// from the engine's own lists.
class ProcessPageRules : public testing::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    LoadSales();
  }
  // Gives the number of the ECorvalenError that `f` throws, or -1 when it throws nothing. The two
  // must stay apart because 0 is a real result: a refusal without a message carries it. Other
  // exception types pass through and fail the test, and `detail` is written only when an error was
  // caught.
  static int ErrorOf(const std::function<void()>& f, std::string* detail = nullptr) {
    try {
      f();
    } catch (const ECorvalenError& e) {
      if (detail) *detail = e.Detail();
      return e.Number();
    }
    return -1;
  }
  std::vector<std::string> Names(const std::vector<TGField*>& list) const {
    std::vector<std::string> names;
    for (const TGField* g : list) names.push_back(g->Name);
    return names;
  }
  TGField* Region() const { return Column("customers", "Region"); }
  TGField* Montant() const { return Column("orders", "Montant"); }
  TGField* Jour() const { return Column("orders", "Jour"); }
  // The text names other columns, so they must have their current names before this is called.
  // Callers that rely on the link assert RefersTo first.
  TGField* Formula(const std::string& text) {
    TGField* g = AddCalculatedColumn(Engine());
    g->Formula->SetText(text);
    return g;
  }
};

// Answers the page's questions from a script.
class ScriptedAsker : public TProcessAsker {
 public:
  bool MainTableLarge() const override { return large; }
  bool ConfirmLargeExtract() override { return largeAnswer; }
  void WarnCrosstabType(const std::string& column) override { warned.push_back(column); }
  // Keeps only the last question, whereas `warned` grows over all calls on the same asker.
  bool ConfirmUnselect(const std::vector<std::string>& lines) override {
    question = lines;
    return unselect;
  }
  // The defaults let a validation pass without side effects: the table is not large, and a
  // proposal to unselect columns is declined. A test changes only the answer it is about.
  bool large = false, largeAnswer = true, unselect = false;
  std::vector<std::string> warned, question;
};

// The lowest and highest x of a cell are tried where the cell changes: 132 is still cell 0 and 133
// is cell 1, 452 is cell 3 and 453 is cell 4. A negative x falls into cell 0, and a large one
// stays in cell 4.
TEST(ProcessGrid, CellsAndMoves) {
  const std::pair<int, int> cells[] = {{-10, 0}, {0, 0},   {132, 0}, {133, 1}, {200, 2},
                                       {403, 3}, {452, 3}, {453, 4}, {900, 4}};
  for (auto [x, cell] : cells) EXPECT_EQ(ProcessCellAt(x), cell) << x;
  struct Case {
    TMoveButton button;
    // Row `s` of `n` rows, the first `k` of them keys; -1 means no move. Only rows k to n - 1
    // move, and only among themselves: with k = 2 and n = 5, mbFirst takes row 4 to row 2, while
    // row 1, a key, does not move down.
    int s, k, n, target;
  };
  const Case moves[] = {
      // With two keys nothing moves above the second key.
      {mbUp, 2, 2, 5, -1},   {mbFirst, 2, 2, 5, -1}, {mbDown, 2, 2, 5, 3},
      {mbLast, 2, 2, 5, 4},  {mbUp, 3, 2, 5, 2},     {mbFirst, 4, 2, 5, 2},
      {mbDown, 4, 2, 5, -1}, {mbDown, 1, 2, 5, -1},  {mbLast, 0, 0, 1, -1},
  };
  for (const Case& c : moves) EXPECT_EQ(MoveTarget(c.button, c.s, c.k, c.n), c.target) << c.s;
}

// Clicks on one column run through ascending, descending and unsorted. Leaving the sort must also
// clear SortDescending, or the next click would bring the column back in descending order.
TEST_F(ProcessPageRules, SortCellCyclesAndAppends) {
  TDataEngine& e = Engine();
  EXPECT_TRUE(SortCellClick(e, *Jour()).done);
  EXPECT_TRUE(SortCellClick(e, *Montant()).done);
  EXPECT_EQ(Names(e.SortGFields), (std::vector<std::string>{"Jour", "Montant"}));
  EXPECT_FALSE(Jour()->SortDescending);
  SortCellClick(e, *Jour());
  EXPECT_TRUE(Jour()->SortDescending);
  SortCellClick(e, *Jour());
  EXPECT_EQ(Names(e.SortGFields), (std::vector<std::string>{"Montant"}));
  EXPECT_FALSE(Jour()->SortDescending);
  SortCellClick(e, *Jour());  // a newly sorted column goes to the end
  EXPECT_EQ(Names(e.SortGFields), (std::vector<std::string>{"Montant", "Jour"}));
}

TEST_F(ProcessPageRules, KeyCellMakesAndRemovesKeys) {
  TDataEngine& e = Engine();
  EXPECT_FALSE(TotalCellClick(*Region()).done);  // a text cannot be totalled: a beep
  TProcessChange c = KeyCellClick(e, *Jour());
  EXPECT_TRUE(c.done && c.breaks && c.chart);
  EXPECT_TRUE(c.openEditor);  // a date key by month, its editor open
  EXPECT_EQ(e.Key(0).Periodicity, prMonth);
  c = KeyCellClick(e, *Region());
  EXPECT_FALSE(c.openEditor);
  EXPECT_EQ(e.KeyCount, 2);
  EXPECT_EQ(e.Key(1).PrimaryGField, Region());
  EXPECT_EQ(EditorPageFor(e, Region()), epStdKey);
  KeyCellClick(e, *Jour());  // removed; Region becomes the first key
  EXPECT_EQ(e.KeyCount, 1);
  EXPECT_EQ(e.Key(0).PrimaryGField, Region());
  // Key columns stand at the front of the final columns in key order, so once Jour is no longer a
  // key Region takes place 0.
  EXPECT_EQ(e.GetFinalGFields(0), Region());
  // The name alone is enough for the refusal; this test saves no such report.
  e.JoinedReportName = "Other.qnd";
  EXPECT_EQ(ErrorOf([&] { KeyCellClick(e, *Column("customers", "Nom")); }),
            Msg::KeysImposedByJoinedReport);
}

// DeleteColumn has to look for formulas using the column before it touches anything. If it dropped
// the key or the sort first, a refusal would leave the column selected but the design changed.
TEST_F(ProcessPageRules, RefusedDeletionKeepsKeyAndSort) {
  TDataEngine& e = Engine();
  KeyCellClick(e, *Region());
  SortCellClick(e, *Region());
  TGField* f = Formula("Region + \"!\"");
  ASSERT_TRUE(f->Formula->RefersTo(*Region()));
  EXPECT_EQ(ErrorOf([&] { DeleteColumn(e, *Region()); }), Msg::UnselectFormulaField);
  EXPECT_EQ(e.KeyCount, 1);
  EXPECT_EQ(e.Key(0).PrimaryGField, Region());
  EXPECT_EQ(Names(e.SortGFields), (std::vector<std::string>{"Region"}));
  // With the formula gone nothing refers to Region any more, and its deletion now takes the key
  // and the sort along.
  DeleteColumn(e, *f);
  DeleteColumn(e, *Region());
  EXPECT_EQ(e.KeyCount, 0);
  EXPECT_EQ(e.SortCount(), 0);
  EXPECT_FALSE(Region()->Selected);
}

TEST_F(ProcessPageRules, CalculatedColumnDependents) {
  TDataEngine& e = Engine();
  // Appended after the three sales columns, so it stands at place 3, where the end of the test
  // looks for its replacement.
  TGField* base = e.AddFormulaGField(nullptr, kAppend, dtFloat);
  base->Formula->SetText("Montant * 2");
  base->SetTotalizable(true);
  // Brings the names up to date before base->Name is written into the second formula; the
  // assertion then proves that the name was resolved to `base`.
  e.UpdateFieldNames();
  TGField* user = Formula(base->Name + " + 1");
  ASSERT_TRUE(user->Formula->RefersTo(*base)) << base->Name;
  // A formula used by another refuses a change of kind and stays a formula.
  EXPECT_EQ(ErrorOf([&] { ChangeCalcMode(e, *base, caRank); }), Msg::DeleteFormulaField);
  EXPECT_EQ(base->CalcMode, caFormula);
  // Removes the first dependent, so that the next refusal can come only from the cumulative sum.
  DeleteCalculatedColumn(*user);
  // A cumulative sum based on it blocks its deletion too.
  TGField* sum = e.AddCumulativeSumGField(base, kAppend);
  EXPECT_EQ(ErrorOf([&] { DeleteColumn(e, *base); }), Msg::DeleteCumulativeBase);
  // One click sorts by `base`. The refusal then names the sort, although the cumulative sum still
  // depends on the column.
  SortCellClick(e, *base);
  EXPECT_EQ(ErrorOf([&] { ChangeCalcMode(e, *base, caRank); }), Msg::DeleteSortField);
  // The second click makes the sort descending and the third removes it.
  SortCellClick(e, *base);
  SortCellClick(e, *base);
  DeleteColumn(e, *sum);
  // The change of kind hands back the column to use from here on; `base` is not to be used after
  // it.
  TGField* rank = ChangeCalcMode(e, *base, caRank);
  EXPECT_EQ(rank->CalcMode, caRank);
  EXPECT_EQ(e.GetFinalGFields(3), rank);  // made again in its place
}

TEST_F(ProcessPageRules, ColumnEditorChoices) {
  TDataEngine& e = Engine();
  TGField* m = Montant();
  EXPECT_EQ(EditorPageFor(e, m), epData);
  EXPECT_EQ(EditorPageFor(e, Region()), epNone);
  EXPECT_EQ(EditorPageFor(e, AddCalculatedColumn(e)), epCalc);
  struct Case {
    std::string text;
    long double factor;
    bool multiply, refused;
  };
  // A comma and a point both serve as decimal sign. "1" needs no multiplying, so the flag is off.
  // "abc" and "0" both give factor 0 and are refused on commit, but only "0" sets the flag; an
  // empty text also gives 0 and is accepted. The cases share one column and run in order, so "abc"
  // also shows that the flag set by "0.5" is cleared.
  const Case cases[] = {{"1", 1, false, false},     {"2,5", 2.5L, true, false},
                        {"0.5", 0.5L, true, false}, {"abc", 0, false, true},
                        {"0", 0, true, true},       {"", 0, false, false}};
  for (const Case& c : cases) {
    SetFactorText(*m, c.text);
    EXPECT_EQ(m->MultiplyFactor, c.factor) << c.text;
    EXPECT_EQ(m->Has(tfMultiply), c.multiply) << c.text;
    std::string detail;
    EXPECT_EQ(ErrorOf([&] { CommitColumnEditor(m, c.text); }, &detail),
              c.refused ? int(Msg::WrongMultiplyFactor) : -1)
        << c.text;
    if (c.refused) {
      EXPECT_EQ(detail, c.text);
    }
  }
  SetRounding(*m, 7);  // "Millier"
  EXPECT_TRUE(m->Has(tfRound));
  // Negative digits count to the left of the decimal point: -3 rounds to thousands.
  EXPECT_EQ(m->RoundDigits, -3);
  SetRounding(*m, 0);  // "[Néant]"
  EXPECT_FALSE(m->Has(tfRound));
  KeyCellClick(e, *Region());
  TKeyInfo& key = e.Key(0);
  // The order matters, because a refused text keeps the length before it: "300" and "-1" leave the
  // 3, and "x" leaves the 255. Empty and "0" both mean length 0.
  const std::pair<std::string, int> prefixes[] = {{"3", 3},   {"300", 3}, {"-1", 3}, {"255", 255},
                                                  {"x", 255}, {"", 0},    {"0", 0}};
  for (const auto& [text, length] : prefixes) {
    SetPrefixText(key, text);
    EXPECT_EQ(key.PrefixLength, length) << text;
  }
  // One above the largest length accepted, 255.
  EXPECT_FALSE(SetPrefixText(key, "256"));
}

TEST_F(ProcessPageRules, ValidationSumsTotalsAndSortsByKeys) {
  TDataEngine& e = Engine();
  ScriptedAsker asker;
  KeyCellClick(e, *Region());
  // The test never marks Montant itself: with a key present, validation makes it summarized and
  // totalized, gives it its new name and puts the key into the sort.
  ValidateProcess(e, {}, asker);
  EXPECT_TRUE(Montant()->Summarized);
  EXPECT_TRUE(Montant()->Totalized);
  EXPECT_EQ(Names(e.SortGFields), (std::vector<std::string>{"Region"}));
  EXPECT_EQ(Montant()->NewName, "Sum_Montant");
  // Keys and nothing to summarize.
  Montant()->SetSummarized(false);
  // Clearing the mark is not enough, since validation would sum a Montant that is still selected,
  // as it did above.
  UnselectWizardField(*Montant());
  EXPECT_EQ(ErrorOf([&] { ValidateProcess(e, {}, asker); }), Msg::KeysWithoutSummary);
}

// Each step removes the cause of the last refusal before it sets up the next, so every number has
// a single cause.
TEST_F(ProcessPageRules, ValidationRefusals) {
  TDataEngine& e = Engine();
  ScriptedAsker asker;
  TGField* f = AddCalculatedColumn(e);
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { ValidateProcess(e, {}, asker); }, &detail), Msg::FormulaMissing);
  EXPECT_EQ(detail, f->Description());
  DeleteColumn(e, *f);
  e.AddCountGField(kAppend);
  EXPECT_EQ(ErrorOf([&] { ValidateProcess(e, {}, asker); }), Msg::CountWithoutKey);
  // The count was appended, so it is the last final column.
  DeleteColumn(e, *e.FinalGFields.back());
  asker.large = true;
  asker.largeAnswer = false;  // Cancel refuses without a message
  // 0 and not -1: an error was thrown, but with no message number.
  EXPECT_EQ(ErrorOf([&] { ValidateProcess(e, {}, asker); }), 0);
  // largeAnswer is still false, so the validation below would throw if the question were asked.
  ApplyRestriction(*Region(), rkFixed, sqEqual, {"Nord"});
  ValidateProcess(e, {}, asker);  // a filtered large table is not questioned
}

TEST_F(ProcessPageRules, NewReportProposesNonPertinentColumns) {
  TDataEngine& e = Engine();
  Column("customers", "Region")->GDataset->SelectFields(2);
  KeyCellClick(e, *Region());
  ScriptedAsker asker;
  asker.unselect = true;
  ValidateProcess(e, {true, false}, asker);
  ASSERT_GE(asker.question.size(), 5u);
  EXPECT_EQ(asker.question.front(), "Les colonnes suivantes ne semblent pas pertinentes :");
  // The columns start at the third line, one to a line, indented and with their dataset in
  // brackets.
  EXPECT_EQ(asker.question[2], "    [customers] Nom");
  EXPECT_EQ(asker.question.back(), "Voulez-vous les désélectionner ?");
  // The yes unselects the columns listed; Region, being the key, is kept.
  EXPECT_FALSE(Column("customers", "Nom")->Selected);
  EXPECT_TRUE(Region()->Selected);
  // More than 15 entries: one line joined by ", " and cut at 255.
  std::vector<std::string> many(40, "Colonne longue");
  // Forty names of 14 characters with 39 separators of 2 make 638 characters, cut to 255. The
  // other four lines of the question stay whole.
  const std::vector<std::string> lines = UnselectQuestion(many);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2].size(), 255u);
  EXPECT_EQ(lines[2].substr(0, 30), "Colonne longue, Colonne longue");
}

TEST_F(ProcessPageRules, PercentCrosstabDropsNonFloatColumns) {
  TDataEngine& e = Engine();
  SelectWizardField(*Column("orders", "Quantite"));
  KeyCellClick(e, *Region());
  KeyCellClick(e, *Column("customers", "Ville"));
  for (TGField* g : {Montant(), Column("orders", "Quantite")}) g->SetSummarized(true);
  // Key 1, Ville, runs across. In percent mode a summarized column that is not a float loses its
  // summary and is reported by name, while Montant keeps its own.
  e.Key(1).SetCrosstabMode(crPercent);
  ScriptedAsker asker;
  ValidateProcess(e, {}, asker);
  EXPECT_EQ(asker.warned, std::vector<std::string>{"Quantite"});
  EXPECT_FALSE(Column("orders", "Quantite")->Summarized);
  EXPECT_TRUE(Montant()->Summarized);
}

TEST_F(ProcessPageRules, FrameworkSortAlignment) {
  TDataEngine& e = Engine();
  KeyCellClick(e, *Region());
  e.Key(0).SetFrameworkName("Plan");
  ASSERT_TRUE(e.BuiltOnFramework());
  const TKeyInfo& key = e.Key(0);
  ASSERT_GE(key.SystemGFields.size(), 5u);
  // Places in the key's SystemGFields for levels 0, 1 and 2. Each level puts one more column in
  // front, and column 4 stays last.
  const std::vector<std::vector<int>> expected = {{4}, {1, 4}, {0, 1, 4}};
  for (int level = 0; level <= 2; ++level) {
    e.ClearSort();
    EXPECT_TRUE(AlignSortWithFramework(e, level));
    std::vector<TGField*> want;
    for (int i : expected[std::size_t(level)]) want.push_back(key.GetSystemGFields(i));
    EXPECT_EQ(e.SortGFields, want) << level;
    // The result tells whether the sort was changed, so a repeated call must return false.
    EXPECT_FALSE(AlignSortWithFramework(e, level)) << level;  // a second time changes nothing
    EXPECT_EQ(e.SortGFields, want) << level;
  }
  // A longer sort list is cut before the framework's columns take it.
  e.ClearSort();
  // SortCount() is the next free place, so each call appends. Level 1 needs two columns, so the
  // third entry has to go.
  for (TGField* g : {Montant(), Jour(), Column("orders", "Id")}) e.SetSortGFields(e.SortCount(), g);
  EXPECT_TRUE(AlignSortWithFramework(e, 1));
  EXPECT_EQ(e.SortGFields,
            (std::vector<TGField*>{key.GetSystemGFields(1), key.GetSystemGFields(4)}));
}

TEST_F(ProcessPageRules, Toolbar) {
  TDataEngine& e = Engine();
  // The row, the number of rows and the column selected. Row 0 of 3 with no keys can only move
  // down.
  TProcessToolbar t = ProcessToolbar(e, 0, 3, Region());
  EXPECT_FALSE(t.moveUp);
  EXPECT_TRUE(t.moveDown);
  EXPECT_TRUE(t.deleteField);
  EXPECT_FALSE(t.framework);
  EXPECT_FALSE(t.crosstab);
  EXPECT_TRUE(t.reportJoin);
  KeyCellClick(e, *Region());
  KeyCellClick(e, *Column("customers", "Ville"));
  // Row 1 is now the second key, so it moves neither way, and without a column there is nothing to
  // delete. Two keys make the crosstab available.
  t = ProcessToolbar(e, 1, 4, nullptr);
  EXPECT_FALSE(t.moveUp);
  EXPECT_FALSE(t.moveDown);
  EXPECT_FALSE(t.deleteField);
  EXPECT_TRUE(t.crosstab);
  EXPECT_EQ(t.crosstabImage, 63);
  e.Key(1).SetCrosstabMode(crStandard);
  t = ProcessToolbar(e, 2, 4, nullptr);
  EXPECT_EQ(t.crosstabImage, 64);
  // A crosstab rules out joining a report. Row 2 is the first one after the keys, so it can move
  // down but not up.
  EXPECT_FALSE(t.reportJoin);
  EXPECT_TRUE(t.moveDown);
}

// Boxes as "c1-c2/r1-r2 text[#n]" for a compact comparison.
std::vector<std::string> Boxes(const TSchematic& s) {
  std::vector<std::string> out;
  // A number of 0 marks a box without one and is left out of the text.
  for (const TSchematicBox& b : s.boxes)
    out.push_back(std::to_string(b.c1) + "-" + std::to_string(b.c2) + "/" + std::to_string(b.r1) +
                  "-" + std::to_string(b.r2) + " " + b.text +
                  (b.number ? "#" + std::to_string(b.number) : ""));
  return out;
}

TEST_F(ProcessPageRules, Schematic) {
  TDataEngine& e = Engine();
  TSchematic plain = BuildSchematic(e);
  EXPECT_EQ(Boxes(plain),
            (std::vector<std::string>{"0-0/0-0 Region", "1-1/0-0 Montant", "2-2/0-0 Jour"}));
  // 75 for each column plus 20 of margin: 245 here.
  EXPECT_EQ(plain.width, 3 * 75 + 20);
  SelectWizardField(*Column("orders", "Quantite"));
  SelectWizardField(*Column("customers", "Ville"));
  KeyCellClick(e, *Region());
  KeyCellClick(e, *Column("customers", "Ville"));
  for (TGField* g : {Montant(), Column("orders", "Quantite")}) g->SetSummarized(true);
  e.Key(1).SetCrosstabMode(crStandard);
  // Region, Ville, Jour plain (D = 3), two summarized: R = 2.
  TSchematic standard = BuildSchematic(e);
  // Ville runs across and loses its own column, leaving D - 1 = 2 plain ones that span both rows.
  // Each summarized column then takes four: two sample values, the dots and the total. That makes
  // 2 + 2 * 4 = 10.
  EXPECT_EQ(Boxes(standard),
            (std::vector<std::string>{"0-0/0-1 Region", "1-1/0-1 Jour", "2-5/0-0 Montant",
                                      "2-2/1-1 Ville#1", "3-3/1-1 Ville#2", "4-4/1-1 ...",
                                      "5-5/1-1 Total", "6-9/0-0 Quantite", "6-6/1-1 Ville#1",
                                      "7-7/1-1 Ville#2", "8-8/1-1 ...", "9-9/1-1 Total"}));
  EXPECT_EQ(standard.columns, 10);
  // Interleaved with three summarized columns: D - 1 + 12 columns, all boxes inside.
  SelectWizardField(*Column("orders", "Id"));
  Column("orders", "Id")->SetSummarized(true);
  e.Key(1).SetCrosstabMode(crInterleaved);
  TSchematic inter = BuildSchematic(e);
  // Six final columns less three summarized give d = 3, so 2 + 4 * 3 = 14 columns and a width of
  // 14 * 75 + 20 = 1070.
  const int d = e.FinalGFieldCount() - 3;
  EXPECT_EQ(inter.columns, d - 1 + 12);
  EXPECT_EQ(inter.width, inter.columns * 75 + 20);
  for (const TSchematicBox& b : inter.boxes) {
    // Element 2 is the right edge. The last column, 13, ends at 10 + 14 * 75 + 1 = 1061, which is
    // exactly the width less 9.
    EXPECT_LE(BoxRect(b)[2], inter.width - 9) << b.text;
    EXPECT_LE(b.c2, inter.columns - 1) << b.text;
  }
  // Interleaving swaps the two rows: a value of Ville now spans the three summarized columns,
  // which stand below it.
  EXPECT_EQ(Boxes(inter)[2], "2-4/0-0 Ville#1");
  EXPECT_EQ(Boxes(inter)[3], "2-2/1-1 Montant");
  // A numbered text is shortened until it fits with its number.
  TSchematicBox box{0, 0, 1, 1, "Abcdefghijkl", 2};
  // Seven units a character: "Abcdef #2" takes 63 and fits, while one more letter would take 70.
  // The number is never cut, only the text before it.
  auto measure = [](const std::string& t) { return int(t.size()) * 7; };
  EXPECT_EQ(BoxText(box, measure), "Abcdef #2");
  // Left, top, right and bottom of the box in column 0, row 1.
  EXPECT_EQ(BoxRect(box), (std::array<int, 4>{10, 28, 86, 49}));
}

}  // namespace
}  // namespace qy
