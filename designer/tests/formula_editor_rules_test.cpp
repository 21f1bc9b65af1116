// The formula editor's rules: the LED while typing, the keypad and list
// insertions, the start and the Cancel of an edit, and Evaluate, whose
// runs never execute a function with side effects.
#include "designer/formula_editor_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "designer/tests/design_fixture.h"
#include "env/formula/custom_formula.h"
#include "env/formula/function.h"
#include "env/formula/function_list.h"
#include "env/formula/segment.h"
#include "lib/messages.h"
#include "lib/msg_names.h"

namespace qy::design {
namespace {

// An action function that writes a file when it runs.
class TTouchFunction : public TFunction {
 public:
  explicit TTouchFunction(std::string path) : path_(std::move(path)) {
    Name = "Touch";
    UpperName = "TOUCH";
    Category = fcAction;
    SetSignature("00");
  }
  // The argument is read from segment pos + 1 and the result goes back into segment pos. The
  // temporary stream closes at the end of its statement, so the file is already closed when a test
  // looks for it.
  void Compute(TCustomFormula& formula, int pos) const override {
    std::ofstream(path_) << formula.GetSegments(pos + 1).GetAsString();
    formula.GetSegments(pos).SetAsString("written");
  }

 private:
  std::string path_;
};

class FormulaEditorRules : public testing::DesignFixture {
 protected:
  // Gives 0 when run throws nothing, so matching a message number also proves that the call threw.
  // Any other exception type passes through and fails the test.
  int ErrorNumber(const std::function<void()>& run) {
    try {
      run();
    } catch (const ECorvalenError& e) {
      return e.Number();
    }
    return 0;
  }
  TCustomFormula formula_;
};

TEST_F(FormulaEditorRules, LedFollowsTheText) {
  struct Case {
    const char* text;
    TDataType expected;
    TLedState led;
  };
  // The text 1 + 1 stands here twice: green where a float is expected, yellow where a boolean is,
  // so the colour depends on the expected type as well as on the text.
  const Case cases[] = {
      {"", dtBoolean, ledOff},
      {"1 + 1", dtFloat, ledGreen},
      {"1 + 1", dtBoolean, ledYellow},
      {"1 +", dtFloat, ledRed},
      {"\"a\" = \"a\"", dtBoolean, ledGreen},
      {"Length(\"abc\")", dtUnknown, ledGreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CheckFormula(formula_, c.text, c.expected).Led, c.led);
  }
  EXPECT_FALSE(OkEnabled(ledYellow));
  EXPECT_TRUE(LedBlinks(ledRed));
  EXPECT_TRUE(OkEnabled(ledOff));
  // Nested thousands deep: a numbered error or a result, never a crash.
  const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
  EXPECT_NE(CheckFormula(formula_, deep, dtFloat).Led, ledOff);
}

TEST_F(FormulaEditorRules, InsertionsFromKeypadAndLists) {
  EXPECT_EQ(KeypadInsertion("x"), (TInsertion{"*", 0}));
  EXPECT_EQ(KeypadInsertion("AND"), (TInsertion{" AND ", 0}));
  // The number moves the caret back from the end of the inserted text: 4 characters less 2 lands
  // between the two spaces, and for IF 9 less 5 lands just before the first comma.
  EXPECT_EQ(KeypadInsertion("(  )"), (TInsertion{"(  )", -2}));
  EXPECT_EQ(KeypadInsertion("IF"), (TInsertion{"IF( , , )", -5}));
  EXPECT_EQ(KeypadInsertion("<="), (TInsertion{"<=", 0}));
  EXPECT_EQ(KeypadInsertion("?"), std::nullopt);
  EXPECT_EQ(ParameterInsertion("Year", dtUnknown), "StrParam(\"Year\")");
  EXPECT_EQ(ParameterInsertion("Year", dtInteger), ":Year");
  // Line breaks go without a space in their place, so the 2 ends up right against the plus sign.
  EXPECT_EQ(JoinEditorLines("1 +\r\n2\n"), "1 +2");

  const TFunction* repeat = formula_.FunctionList->Find("REPEAT");
  ASSERT_NE(repeat, nullptr);
  const TFunctionInsertion insertion = FunctionInsertion(*repeat);
  EXPECT_EQ(
      insertion.Runs,
      (std::vector<TRun>{
          {"Repeat(", false}, {"Texte", true}, {", ", false}, {"Nombre", true}, {")", false}}));
  // Seven is the length of "Repeat(", which puts the caret at the start of the first placeholder.
  EXPECT_EQ(insertion.Caret, 7);
  // Evaluate refuses while a placeholder is left, then gives the value.
  EXPECT_EQ(
      ErrorNumber([&] { EvaluateForDisplay(formula_, "Repeat(Texte, Nombre)", dtString, true); }),
      Msg::ArgumentNamesLeft);
  EXPECT_EQ(EvaluateForDisplay(formula_, "Repeat(\"ab\", 2)", dtString, false), "abab");
  // The pair of text and type that only turns the LED yellow while typing is a numbered error
  // here.
  EXPECT_EQ(ErrorNumber([&] { EvaluateForDisplay(formula_, "1 + 1", dtBoolean, false); }),
            Msg::BooleanFormulaExpected);
}

TEST_F(FormulaEditorRules, TypingAndEvaluatingRunNoSideEffect) {
  const std::string file = (folder_ / "touched.txt").string();
  // The formula gets a raw pointer to the extended list, so this local owner must live until the
  // last evaluation of the test.
  auto list =
      TFunctionList::Extend(*formula_.FunctionList, {std::make_shared<TTouchFunction>(file)});
  formula_.FunctionList = list.get();
  const std::string text = "Touch(\"x\")";
  for (std::size_t n = 1; n <= text.size(); ++n)
    CheckFormula(formula_, text.substr(0, n), dtString);
  EXPECT_EQ(CheckFormula(formula_, text, dtString).Led, ledGreen);
  EXPECT_EQ(EvaluateForDisplay(formula_, text, dtString, false), "");
  // This has to come before the AsString call below, which creates the file.
  EXPECT_FALSE(std::filesystem::exists(file));
  // Outside the editor the function does run.
  formula_.SetText(text);
  EXPECT_EQ(formula_.AsString(), "written");
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(FormulaEditorRules, StartAndCancel) {
  formula_.SetScript("Total");  // a constant
  TEditStart start = StartEditing(formula_, dtString);
  EXPECT_EQ(start.EditorText, "\"Total\"");
  formula_.SetScript("1");
  start = StartEditing(formula_, dtBoolean);
  EXPECT_EQ(start.EditorText, "TRUE");
  CheckFormula(formula_, "1 + 1", dtBoolean);
  // Cancel brings back the text the edit started with, which is the converted TRUE and not the
  // script "1" set before it, and the formula counts as a constant again.
  CancelEditing(formula_, start);
  EXPECT_EQ(formula_.Text, "TRUE");
  EXPECT_TRUE(formula_.Constant);
}

}  // namespace
}  // namespace qy::design
