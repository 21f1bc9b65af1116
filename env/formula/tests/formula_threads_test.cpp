// Two runs evaluating formulas on two threads share the function lists (the
// built-in one and one with add-in functions) and nothing else.
#include <thread>

#include "env/addin_libraries.h"
#include "env/formula/tests/formula_test_support.h"

namespace qy {
namespace {

// Evaluates one set of formulas on the main thread, then 300 times over on each of two threads at
// once, and requires every threaded outcome to equal the single-threaded one at the same position.
// Each thread builds its own run context and formula object, and receives the fixture's fields and
// report by address.
class FormulaThreads : public testing::FormulaTest {};

const char* const kFormulas[] = {
    "Qty * Price + Round(2.3456, 2) - Abs(-1)",
    "Uppercase(Name) & \" \" & Format(Born, \"dd mmmm yyyy\")",
    "Case(Qty, 1, \"un\", 3, \"trois\", \"autre\")",
    "If(Paid AND Qty > 2, DayOfYear(Born), WeekOfYear(Born))",
    "1/0",
    "Sqrt(-1) + 1",
    "Twice(Price) + Length(Greet(Name, \"M.\"))",
    "StrParam(\"Region\") & NumToStr(:Rate)",
};

TEST_F(FormulaThreads, TwoRunsEvaluateAtOnce) {
  TMainLibraries libraries;
  libraries.AddConfiguredLibraries(std::string(FORMULA_ADDIN_DIR) + "/FormulaLib.so");
  const auto list = TFunctionList::Load(libraries);
  // What one thread alone gets.
  std::vector<std::string> expected;
  formula_.FunctionList = list.get();
  for (const char* text : kFormulas) expected.push_back(Eval(text));

  // The scope is declared before the formula, so the formula is destroyed first, while this
  // thread's context is still in place.
  auto run = [&](std::vector<std::string>& got) {
    TRunContext context;
    TRunScope scope(context);
    context.qyMuteMode = true;
    TCustomFormula formula;
    formula.FunctionList = list.get();
    formula.Fields = &fields_;
    formula.Report = &report_;
    for (int round = 0; round < 300; ++round)
      for (const char* text : kFormulas) {
        formula.SetText(text);
        got.push_back(testing::Outcome(formula));
      }
  };
  std::vector<std::string> first, second;
  std::thread a(run, std::ref(first)), b(run, std::ref(second));
  a.join();
  b.join();
  ASSERT_EQ(first.size(), 300 * std::size(kFormulas));
  // Each round appends the eight outcomes in order, so i % 8 names the formula: entry 10 is the
  // third formula of the second round.
  for (std::size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(first[i], expected[i % std::size(kFormulas)]) << i;
    ASSERT_EQ(second[i], expected[i % std::size(kFormulas)]) << i;
  }
}

}  // namespace
}  // namespace qy
