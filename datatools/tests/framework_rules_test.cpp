// The framework editor's rules: the operator lists, the reading of typed
// values, the blank last row, the totals of a recomputation over the demo's
// sales against sqlite3's SUM(CASE ...), and the name of a new framework's
// file.
#include "datatools/framework_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "datatools/process_page_rules.h"
#include "datatools/tests/wizard_fixture.h"
#include "env/real_dataset.h"
#include "lib/msg_names.h"

namespace qy {
namespace {

// Checks the framework rules from the smallest pieces up: operator lists, typed values, the blank
// row, the file name dialogue, then whole recomputations. The last test fills a framework row by
// row, recomputes it over the demo's sales and compares totals and counts with the same conditions
// written in SQL. Expected failures go through the helper below, which returns the error number,
// or -1 when nothing was thrown.
int FwkErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return -1;
}

TEST(FrameworkRules, OperatorLists) {
  const std::vector<TOperatorEntry> all = FrameworkOperators(false);
  ASSERT_EQ(all.size(), 22u);
  // Code 18 is shared by the first entry and the three separators, so the separator flag is what
  // tells them apart.
  const std::vector<int> codes{18, 18, 0,  1,  3,  2, 5, 4,  18, 7,  8,
                               10, 12, 14, 16, 18, 6, 9, 11, 13, 15, 17};
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(int(all[i].code), codes[i]) << i;
  EXPECT_FALSE(all[0].separator);
  EXPECT_TRUE(all[1].separator && all[8].separator && all[15].separator);
  // The range test relies on the enum order from sqStartingWith to sqNotLike. The short list has
  // six entries fewer, 22 down to 16.
  for (const TOperatorEntry& e : FrameworkOperators(true))
    EXPECT_FALSE(e.code >= sqStartingWith && e.code <= sqNotLike) << int(e.code);
  EXPECT_EQ(FrameworkOperators(true).size(), 16u);
}

TEST(FrameworkRules, TypedValues) {
  // Strict reading refuses a sqBetween with one value, while loose reading fills the second with
  // an empty string. For sqIn, strict reading drops the trailing blank but keeps the inner one, so
  // a, blank, b, blank gives three values. 1e999 is refused because it is past the range of a
  // double.
  struct Case {
    std::vector<std::string> cells;
    TSQLOperator op;
    TDataType type;
    bool strict;
    std::vector<std::string> values;
    int error;
  } cases[] = {
      {{"12,5"}, sqEqual, dtFloat, true, {"12.5"}, -1},
      {{"1 200"}, sqGreater, dtFloat, true, {"1200"}, -1},
      {{"15%"}, sqSmaller, dtFloat, true, {"0.15"}, -1},
      {{"abc"}, sqEqual, dtInteger, true, {}, Msg::BadIntegerValue},
      {{"1e999"}, sqEqual, dtFloat, true, {}, Msg::BadNumericValue},
      {{"7"}, sqBetween, dtInteger, true, {}, Msg::NoValueGiven},
      {{"7"}, sqBetween, dtInteger, false, {"7", ""}, -1},
      {{"a", "", "b", ""}, sqIn, dtString, true, {"a", "", "b"}, -1},
      {{""}, sqEqual, dtString, true, {}, -1},
      {{"-3"}, sqNotIn, dtInteger, false, {"-3", ""}, -1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    EXPECT_EQ(FwkErrorOf([&] { got = ReadConditionValues(c.cells, c.op, c.type, c.strict); }),
              c.error)
        << c.cells[0];
    // A refused reading throws before got is assigned, so values are compared only for the cases
    // that succeed.
    if (c.error < 0) {
      EXPECT_EQ(got, c.values) << c.cells[0];
    }
  }
  TFrameworkFilter remainder;
  remainder.Values = {"old"};
  // The kRemainder index decides alone: the operator and value passed with it are not kept, and
  // the old value is cleared.
  ApplyToFilter(remainder, TFrameworkFilter::kRemainder, sqEqual, {"x"}, dtString, true);
  EXPECT_TRUE(remainder.IsRemainder());
  EXPECT_TRUE(remainder.Values.empty());
}

TEST(FrameworkRules, BlankLastRow) {
  TFramework f;
  // The first call adds a row to the empty framework and the second finds it still blank.
  // Describing that row makes it count as filled, so the third call adds another, giving two.
  EXPECT_TRUE(EnsureBlankRow(f));
  EXPECT_FALSE(EnsureBlankRow(f));
  f.Items.back()->SetDescription("FR", "Nord");
  EXPECT_TRUE(EnsureBlankRow(f));
  EXPECT_EQ(f.Items.size(), 2u);
}

// Answers the name question from a list.
class ScriptedNames : public TFrameworkSaveAsker {
 public:
  std::string AskName(const std::string& proposed) override {
    asked.push_back(proposed);
    // An exhausted list answers with an empty name, which the chooser takes as a cancel.
    if (answers.empty()) return {};
    std::string a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  bool ConfirmReplace(const std::string& name) override {
    replaceAsked.push_back(name);
    return replace;
  }
  void ShowError(int number, const std::string&) override { errors.push_back(number); }
  std::vector<std::string> answers, asked, replaceAsked;
  std::vector<int> errors;
  bool replace = false;
};

TEST(FrameworkRules, NewFileNameAskedAgain) {
  const auto dir = std::filesystem::temp_directory_path() / "wizdoc_fwk";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "Old.fwk") << "x";
  ScriptedNames asker;
  // The first two answers hold a forbidden character and each shows an error. Old exists and
  // replacing it is refused, which asks again without an error, so Plan is the fourth answer and
  // the one kept.
  asker.answers = {"../x", "a/b", "Old", "Plan"};
  std::string name;
  const auto file = ChooseFrameworkFile(dir.string(), asker, name);
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, (dir / "Plan.fwk").string());
  EXPECT_EQ(name, "Plan");
  EXPECT_EQ(asker.errors, (std::vector<int>{Msg::ForbiddenCharacter, Msg::ForbiddenCharacter}));
  EXPECT_EQ(asker.replaceAsked, std::vector<std::string>{"Old"});
  EXPECT_EQ(asker.asked[1], "../x");  // the previous answer is proposed again
  ScriptedNames cancel;
  EXPECT_FALSE(ChooseFrameworkFile(dir.string(), cancel, name));
  std::filesystem::remove_all(dir);
}

// Returns the command's whole standard output, reading blocks until fread gives 0.
std::string FwkCapture(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

// sqlite3 over the demo's CSV files: one number.
double SqliteNumber(const std::string& sql) {
  const std::string data = std::string(LUMI_SOURCE_DIR) + "/demo/data/";
  // The separator must be set before the imports that follow, since sqlite3 runs its -cmd options
  // in order.
  std::string command = "sqlite3 :memory: -cmd '.separator ;'";
  for (const char* t : {"customers", "orders"})
    command += " -cmd '.import " + data + t + ".csv " + t + "'";
  // The query sits between double quotes in the shell command, so it may hold single quotes but no
  // double ones. std::stod throws when sqlite3 prints nothing, as for a SUM over no rows.
  return std::stod(FwkCapture(command + " \"" + sql + "\""));
}

class FrameworkTotals : public testing::WizardFixture {};

TEST_F(FrameworkTotals, RowsAndRemainderEqualSqlite) {
  LoadSales();
  TDataEngine& e = Engine();
  KeyCellClick(e, *Column("customers", "Region"));
  e.OpenPrimaryData(false);
  TRealDataset* rows = e.PrimaryDataset().Real();
  ASSERT_NE(rows, nullptr);
  // Filters name fields by their position here: 0 is the key, Region, and 1 the amount, Montant.
  std::vector<TDbField*> fields{&rows->GetFields(Column("customers", "Region")->GetPrimaryIndex()),
                                &rows->GetFields(Column("orders", "Montant")->GetPrimaryIndex())};

  TFramework f;
  auto row = [&](const std::string& title, int field, TSQLOperator op,
                 const std::vector<std::string>& values, bool toggle = false) {
    TFrameworkItem* item = f.InsertItem(-1);
    item->SetDescription("FR", title);
    item->ToggleSign = toggle;
    item->IncludeFilters.emplace_back();
    // The value type follows the field, so only the amount is read as a number; the remainder
    // index falls to text, where no value is read anyway.
    ApplyToFilter(item->IncludeFilters.back(), field, op, values, field == 1 ? dtFloat : dtString,
                  true);
  };
  row("Bretagne", 0, sqEqual, {"Bretagne"});
  row("Gros", 1, sqGreater, {"50"}, true);
  f.InsertItem(-1)->Level = 2;  // a heading takes nothing
  // No remainder row exists yet, so the records no row took come back in partial.remainder.
  const TFrameworkTotals partial = RecomputeFramework(f, *rows, fields, dtString, "FR");
  // The cast matters: compared as text, '100' would sort below '50'.
  const char* taken = "(c.Region = 'Bretagne' OR CAST(o.Montant AS REAL) > 50)";
  const std::string from = " FROM customers c JOIN orders o ON c.Id = o.Client";
  EXPECT_NEAR(double(partial.rows[0][0]),
              SqliteNumber("SELECT SUM(CASE WHEN c.Region = 'Bretagne' THEN o.Montant END)" + from),
              0.005);
  // This row has ToggleSign set, so its total is the negated SQL sum. Records from Bretagne above
  // 50 count here and in the first row too.
  EXPECT_NEAR(
      double(partial.rows[1][0]),
      -SqliteNumber("SELECT SUM(CASE WHEN CAST(o.Montant AS REAL) > 50 THEN o.Montant END)" + from),
      0.005);
  // The heading keeps its place in the totals, so the indexes still match the framework's items.
  EXPECT_EQ(partial.rows[2][0], 0);
  EXPECT_EQ(double(partial.remainder.size()),
            SqliteNumber(std::string("SELECT COUNT(*)") + from + " WHERE NOT " + taken));

  // Becomes row 3 and takes what the conditions left over, which empties the remainder list.
  row("Reste", TFrameworkFilter::kRemainder, sqNone, {});
  const TFrameworkTotals full = RecomputeFramework(f, *rows, fields, dtString, "FR");
  EXPECT_TRUE(full.remainder.empty());
  EXPECT_NEAR(double(full.rows[3][0]),
              SqliteNumber(std::string("SELECT SUM(CASE WHEN NOT ") + taken +
                           " THEN o.Montant END)" + from),
              0.005);

  // Under the unicity rule the rows taken twice are logged.
  f.Unicity = true;
  // Each record meeting both conditions gives one log entry; the remainder row cannot add any, as
  // it takes only records no other row took.
  RecomputeFramework(f, *rows, fields, dtString, "FR");
  EXPECT_EQ(double(f.ErrorLog.size()),
            SqliteNumber("SELECT COUNT(*)" + from +
                         " WHERE c.Region = 'Bretagne' AND CAST(o.Montant AS REAL) > 50"));
  // A number key no longer fits the framework made for a text key.
  EXPECT_EQ(FwkErrorOf([&] { RecomputeFramework(f, *rows, fields, dtInteger, "FR"); }),
            Msg::FrameworkIncompatibleWithKey);
}

}  // namespace
}  // namespace qy
