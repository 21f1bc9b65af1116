// The formula's accessors, states, colouring, renaming, parameters and the
// functions whose results depend on the clock, files or the configuration.
#include <chrono>
#include <random>

#include "env/formula/native_function.h"
#include "env/formula/tests/formula_test_support.h"
#include "lib/process_state.h"

namespace qy {
namespace {

// Feeds one formula object a text or a stored script, runs it through Analyse, Evaluate or a typed
// accessor, and compares the value, the error number or the marks left on the object. ErrorOf
// turns a raised error into its number: 0 stands for an error deferred out of a function call, -1
// for no error at all. Tests often reuse formula_ for several texts in a row, so they also check
// that a failed evaluation leaves it ready for the next. A process setting changed by a test is
// put back before that test ends.
class FormulaBehaviour : public testing::FormulaTest {};

TEST_F(FormulaBehaviour, EmptyAndConstantFormulasNeedNoAnalysis) {
  formula_.SetText("");
  EXPECT_EQ(formula_.AsString(), "");
  // An empty formula has a value for each accessor tried here, the text "", the number 0 and
  // false, instead of raising a type error.
  EXPECT_EQ(formula_.AsFloat(), 0);
  EXPECT_FALSE(formula_.AsBoolean());
  EXPECT_TRUE(formula_.Constant);
  // A stored constant is read as it stands, in the internal or user format.
  formula_.SetScript("12.5");
  EXPECT_EQ(formula_.AsFloat(), 12.5L);
  EXPECT_EQ(formula_.GetScript(), "12.5");
  formula_.SetScript("1");
  EXPECT_TRUE(formula_.AsBoolean());
  formula_.SetScript("15/03/2005");
  EXPECT_EQ(formula_.AsDateTime(), D(2005, 3, 15));
  // None of the reads above, empty text included, made the formula analyse itself: the accessors
  // converted the stored constant directly.
  EXPECT_FALSE(formula_.Analysed());
  // A formula is stored between parentheses.
  formula_.SetScript("(Qty * 2)");
  EXPECT_FALSE(formula_.Constant);
  EXPECT_EQ(formula_.GetScript(), "(Qty * 2)");
  // Qty is 3 in the fixture, so the stored formula gives 3 * 2 = 6.
  EXPECT_EQ(formula_.AsInteger(), 6);
  // One quoted text becomes a constant without its quotes.
  formula_.SetText("\"abc\"");
  EXPECT_EQ(formula_.AsString(), "abc");
  EXPECT_TRUE(formula_.Constant);
  // Text itself loses the quotes, so what is stored afterwards is the bare constant and not a
  // quoted formula.
  EXPECT_EQ(formula_.Text, "abc");
  EXPECT_EQ(formula_.GetScript(), "abc");
}

// Reads each formula through all four accessors and expects either a value or that accessor's own
// error number. A date also reads as a number, which is why Born has 0 under asFloat, while a
// number does not read as a date.
TEST_F(FormulaBehaviour, AccessorsCheckTheResultType) {
  struct Case {
    const char* text;
    int asString, asFloat, asDate, asBool;  // the error number, 0 when it reads
  } cases[] = {
      {"Name", 0, 1056, 1057, 1058},
      {"Qty", 1055, 0, 1057, 1058},
      {"Born", 1055, 0, 0, 1058},
      {"Paid", 1055, 1056, 1057, 0},
      {"\"15/03/2005\" + 0", 1055, 0, 0, 1058},
  };
  for (const auto& c : cases) {
    // The text is set once for four reads, so an accessor that raised must leave the formula fit
    // for the next accessor.
    formula_.SetText(c.text);
    // The table's 0 becomes -1 here because ErrorOf already uses 0 for a deferred error; without
    // the change a deferred error would pass as a successful read.
    EXPECT_EQ(ErrorOf([&] { formula_.AsString(); }), c.asString ? c.asString : -1) << c.text;
    EXPECT_EQ(ErrorOf([&] { formula_.AsFloat(); }), c.asFloat ? c.asFloat : -1) << c.text;
    EXPECT_EQ(ErrorOf([&] { formula_.AsDateTime(); }), c.asDate ? c.asDate : -1) << c.text;
    EXPECT_EQ(ErrorOf([&] { formula_.AsBoolean(); }), c.asBool ? c.asBool : -1) << c.text;
    EXPECT_FALSE(formula_.Evaluating) << c.text;
  }
  // The errors of the result type name no segment: the whole text is marked.
  formula_.SetText("Qty + 1");
  EXPECT_EQ(ErrorOf([&] { formula_.AsString(); }), 1055);
  EXPECT_EQ(formula_.ErrorStart, 0);
  // "Qty + 1" has 7 characters, hence the mark from 0 over 7.
  EXPECT_EQ(formula_.ErrorLength, 7);
  EXPECT_FALSE(formula_.Analysed());
  // A quoted date reads as a text.
  formula_.SetText("\"15/03/2005\"");
  EXPECT_EQ(formula_.AsString(), "15/03/2005");
  formula_.SetText("2.5 * 3");
  EXPECT_EQ(formula_.AsInteger(), 8);  // 7.5, halves to even
  formula_.SetText("Qty");
  EXPECT_EQ(ErrorOf([&] { formula_.Exec(); }), -1);  // reported, not raised
}

TEST_F(FormulaBehaviour, SyntaxErrorsMarkTheFaultySegmentInCharacters) {
  struct Case {
    const char* text;
    // Positions count characters from 0, not bytes. In the first case the quoted word takes 0 to 4
    // and the plus sign stands at 6, so Inconnu starts at 8; counted in UTF-8 bytes it would start
    // at 10, each é taking two.
    int number, start, length;
  } cases[] = {
      {"\"été\" + Inconnu", 1060, 8, 7}, {"Qty * -1", 1051, 6, 1},
      {"Length(\"é\", 2", 1051, 12, 1},  {"\"abc", 1050, 0, 4},
      {"Qty & \"x\"", 1054, 0, 3},
  };
  for (const auto& c : cases) {
    formula_.SetText(c.text);
    EXPECT_EQ(ErrorOf([&] { formula_.AsString(); }), c.number) << c.text;
    EXPECT_EQ(formula_.ErrorStart, c.start) << c.text;
    EXPECT_EQ(formula_.ErrorLength, c.length) << c.text;
    // The failed analysis leaves the typed text untouched, so the marked segment still points at
    // the right characters.
    EXPECT_EQ(formula_.Text, c.text);
    EXPECT_FALSE(formula_.Analysed()) << c.text;
  }
}

// A field whose value is another formula's result.
class TFormulaField : public TDataObject {
 public:
  explicit TFormulaField(TCustomFormula& formula) : formula_(formula) {}
  // The type is fixed, so asking for it does not evaluate the formula; only Value does.
  TDataType DataType() const override { return dtFloat; }
  // Reading the field evaluates the formula it refers to. When that formula is the one asking for
  // the field, the evaluation enters itself, which is the loop under test.
  TValue Value() const override { return TValue::Float(formula_.AsFloat()); }
  std::string Name() const override { return "Loop"; }

 private:
  TCustomFormula& formula_;
};

// Knows the single name "Loop", in exactly this spelling, and hands out a field it does not own.
class TLoopSource : public TDataObjectSource {
 public:
  explicit TLoopSource(TDataObject& field) : field_(field) {}
  TDataObject* FindDataObject(const std::string& name, TDataType& type,
                              std::string& real) override {
    if (name != "Loop") return nullptr;
    type = dtFloat;
    real = name;
    return &field_;
  }

 private:
  TDataObject& field_;
};

TEST_F(FormulaBehaviour, AFormulaNamingItselfFailsWithACircularReference) {
  TFormulaField loop(formula_);
  TLoopSource source(loop);
  // source and loop live in this test's body while formula_ belongs to the fixture, so Fields is
  // pointed back at fields_ further down, before they go.
  formula_.Fields = &source;
  formula_.SetText("Loop + 1");
  EXPECT_EQ(ErrorOf([&] { formula_.AsFloat(); }), 1063);
  // The guard against circular references is released even though the evaluation failed; if it
  // stayed set, the next evaluation would look like another loop.
  EXPECT_FALSE(formula_.Evaluating);
  // Through FieldByName the failure becomes the call's deferred error.
  formula_.SetText("FieldByName(\"Loop\")");
  std::string detail;
  // The same loop reached from inside a function call has number 0, and the message of the
  // circular reference is found only in the detail.
  EXPECT_EQ(ErrorOf([&] { formula_.AsFloat(); }, &detail), 0);
  EXPECT_NE(detail.find("Références circulaires"), std::string::npos) << detail;
  // Evaluating again works once the loop is gone.
  formula_.Fields = &fields_;
  formula_.SetText("Qty + 1");
  EXPECT_EQ(formula_.AsFloat(), 4);
}

TEST_F(FormulaBehaviour, EditModeDropsTheFailuresOfOtherErrors) {
  formula_.SetText("IsNull(Qty)");
  EXPECT_EQ(ErrorOf([&] { formula_.AsBoolean(); }), 0);
  // The text is not set again: the same formula that has just failed is read once more, and only
  // the mode differs.
  formula_.EditMode = true;
  EXPECT_TRUE(formula_.AsBoolean());  // R is left as the number 1, without error
  formula_.SetText("Sqrt(-1)");
  EXPECT_EQ(ErrorOf([&] { formula_.AsFloat(); }), 0);  // its own checks still count
}

TEST_F(FormulaBehaviour, SyntaxColoursCoverEverySegment) {
  // The switch is set before the text is analysed, since the analysis is what records the colours.
  formula_.WantSyntaxColors = true;
  formula_.SetText("abs(qty) + (:year & \"x\") AND 1");
  // Analyse alone fills the list; no value is computed for it.
  formula_.Analyse();
  std::vector<std::string> got;
  for (const auto& c : formula_.SyntaxColors)
    got.push_back(std::to_string(c.Start) + "," + std::to_string(c.Length) + "," +
                  std::to_string(c.Kind) + "," + c.Text);
  // Each entry is start, length, kind and text, with starts counted from 0. Names and keyword
  // operators carry their proper spelling, so "abs" gives Abs and ":year" gives :Year, while
  // constants and parentheses have an empty text. The constant at 20 has length 3 because its
  // quotes are coloured with it.
  const std::vector<std::string> expected = {
      "0,3,0,Abs",  // function, spelt as the table spells it
      "3,1,6,",     // outermost pair: level 2
      "4,3,1,Qty",  // field, as the source spells it
      "7,1,6,",       "9,1,4,+", "11,1,6,",
      "12,5,2,:Year",  // parameter
      "18,1,4,&",
      "20,3,3,",  // constant
      "23,1,6,",
      "25,3,4,AND",  // keyword operator
      "29,1,3,",
  };
  EXPECT_EQ(got, expected);
  // Nested parentheses alternate their kind; a matching pair shares one.
  formula_.SetText("((1))");
  formula_.Analyse();
  std::vector<int> kinds;
  for (const auto& c : formula_.SyntaxColors) kinds.push_back(c.Kind);
  EXPECT_EQ(kinds,
            (std::vector<int>{sxParLevel2, sxParLevel1, sxConstant, sxParLevel1, sxParLevel2}));
  // Without the switch nothing is recorded.
  formula_.WantSyntaxColors = false;
  formula_.SetText("1 + 2");
  formula_.Analyse();
  // The list still held the five entries of "((1))" before this analysis, so finding it empty
  // shows that old entries are dropped too.
  EXPECT_TRUE(formula_.SyntaxColors.empty());
}

TEST_F(FormulaBehaviour, UpdateTextReplacesOnlyTheRenamedNames) {
  fields_.Find("Paid")->Rename("Settled");
  fields_.Find("Qty")->Rename("Quantity");
  // FindParam returns the base type, and Rename exists only on the test's own object, hence the
  // cast.
  static_cast<testing::TTestObject*>(report_.FindParam("Year"))->Rename("Fiscal");
  // Mixes what must change with what must stay: names in another letter case, a parameter behind
  // its colon, a double space, an operator without spaces around it, and a quoted text that merely
  // equals a field's name.
  formula_.SetText("Paid AND NOT  Paid OR qty>=:year - 1 & \"Paid\"");
  formula_.UpdateText();
  EXPECT_EQ(formula_.Text, "Settled AND NOT  Settled OR Quantity>=:Fiscal - 1 & \"Paid\"");
  EXPECT_FALSE(formula_.Constant);
  formula_.SetScript("Paid");  // a constant is no formula
  formula_.UpdateText();
  EXPECT_EQ(formula_.Text, "Paid");
}

TEST_F(FormulaBehaviour, UnknownParametersAreAddedWithAWarningOutsideLiveView) {
  // The fixture mutes messages; they are let through here so that the warning reaches ui_, where
  // it can be counted.
  CurrentRun().qyMuteMode = false;
  formula_.SetText("StrParam(\"Missing\")");
  EXPECT_EQ(formula_.AsString(), "");
  // The name arrives in added because the formula asked the report's ParamByName, which creates
  // the parameter when it is not found.
  EXPECT_EQ(report_.added, std::vector<std::string>{"Missing"});
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_NE(ui_->asked[0].text.find("Paramètre inconnu ou incorrect : Missing"), std::string::npos);
  report_.liveView = true;
  // Another name is needed here: "Missing" is a known parameter by now and could no longer cause a
  // warning.
  formula_.SetText("NumParam(\"Other\")");
  EXPECT_EQ(formula_.AsFloat(), 0);
  // The count is still the one from the first formula, so live view gave no second message.
  EXPECT_EQ(ui_->asked.size(), 1u);
  formula_.SetText("ParamDescription(\"Nothing\")");
  EXPECT_EQ(formula_.AsString(), "");
}

// Each line shows the parameter's description, or its name where there is none: Region has an
// empty description and appears under its own name. Values are written in the French user format,
// true as Oui and the date with the day first.
TEST_F(FormulaBehaviour, ParamValuesListsTheReportParametersButTheCommonOnes) {
  formula_.SetText("ParamValues");
  EXPECT_EQ(formula_.AsString(),
            "Année : 2024\r\nDrapeau : Oui\r\nRegion : Nord\r\nDébut : 01/01/2024");
  TFormulaList params, globals;
  formula_.DisplayParams(1, params, true);
  formula_.DisplayParams(2, globals, true);
  // Four parameters of the report and the common one, which comes last because the test report
  // appends its common list after its own.
  ASSERT_EQ(params.size(), 5u);
  EXPECT_EQ(params[0].Text, "Année");
  EXPECT_EQ(params[4].Name, "Common");
  ASSERT_EQ(globals.size(), 1u);
  // Text holds the description to display and Name the name to insert, here those of the fixture's
  // rate_.
  EXPECT_EQ(globals[0].Text, "Taux");
  EXPECT_EQ(globals[0].Name, "Rate");
}

TEST_F(FormulaBehaviour, ClockFunctionsReadTheLocalClock) {
  const TDateTime before = Now();
  formula_.SetText("Now");
  const TDateTime now = formula_.AsDateTime();
  formula_.SetText("Date");
  const TDateTime today = formula_.AsDateTime();
  formula_.SetText("Time");
  const TDateTime time = formula_.AsDateTime();
  const TDateTime after = Now();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  // If midnight passes between the two readings of the clock, either day is a right answer, and
  // the check then compares today with itself so as not to fail.
  EXPECT_EQ(today, DateSerial(before) == DateSerial(after) ? DateSerial(before) : today);
  // A time is the part of a day without its date, so it lies from 0 up to but not including 1.
  EXPECT_GE(time, 0);
  EXPECT_LT(time, 1);
}

TEST_F(FormulaBehaviour, ReadTextFileGivesEveryLineWithCrLf) {
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the formula opens it. The lines end differently on purpose: a bare LF, a CR LF, and no
  // line end at all.
  std::ofstream(P("lines.txt")) << "un\nété\r\ntrois";
  formula_.SetText("ReadTextFile(\"" + P("lines.txt") + "\")");
  EXPECT_EQ(formula_.AsString(), "un\r\nété\r\ntrois\r\n");
  std::ofstream(P("latin.txt")) << "caf\xE9";  // a file written on Windows
  formula_.SetText("ReadTextFile(\"" + P("latin.txt") + "\")");
  EXPECT_EQ(formula_.AsString(), "café\r\n");
}

// Inside a web site a formula reads only below the site's root: anything
// else is refused with 9301 in the formula's error.
TEST_F(FormulaBehaviour, ReadTextFileInsideAWebSiteStaysBelowItsRoot) {
  std::filesystem::create_directories(P("site"));
  std::ofstream(P("site/page.txt")) << "page";
  std::ofstream(P("secret.txt")) << "secret";
  ProcessSetup().qyWebsiteRootPath = P("site");
  std::string detail;
  // One name plainly outside the root, one that begins with the root's path but climbs out of it
  // through "..", and one elsewhere on the system. The second would pass a mere comparison of the
  // path's beginning.
  for (const std::string& name :
       {P("secret.txt"), P("site/../secret.txt"), std::string("/etc/hostname")}) {
    formula_.SetText("ReadTextFile(\"" + name + "\")");
    EXPECT_EQ(ErrorOf([&] { formula_.AsString(); }, &detail), 0) << name;
    // The detail is the whole message, with the name as the formula wrote it and not in a resolved
    // form.
    EXPECT_EQ(detail, MakeMsg(Msg::FileOutsideAllowedFolders, name, ".", false)) << name;
  }
  formula_.SetText("ReadTextFile(\"" + P("site/page.txt") + "\")");
  EXPECT_EQ(formula_.AsString(), "page\r\n");
  ProcessSetup().qyWebsiteRootPath.clear();
}

TEST_F(FormulaBehaviour, ConfigValueReadsANamedStore) {
  std::ofstream(P("custom.ini")) << "[Reports]\nFooter=Bas de page\n";
  // The arguments are the file, the section and the key, in this order.
  formula_.SetText("ConfigValue(\"" + P("custom.ini") + "\", \"Reports\", \"Footer\")");
  EXPECT_EQ(formula_.AsString(), "Bas de page");
}

TEST_F(FormulaBehaviour, RightGivesTheLastCharactersOfLongTexts) {
  const std::string text = std::string(100, 'a') + std::string(200, 'b');
  // The count equals the length, 100 + 200 = 300, so the whole text has to come back.
  formula_.SetText("Right(\"" + text + "\", 300)");
  EXPECT_EQ(formula_.AsString(), text);
  formula_.SetText("Length(Right(\"" + text + "\", 250))");
  EXPECT_EQ(formula_.AsFloat(), 250);
}

// A text a function or operator would build past the process's limit is
// refused with its number (1066) and the name of what built it, before any
// memory is asked for; up to the limit it is built.
TEST_F(FormulaBehaviour, TextsPastTheConfiguredLimitAreRefused) {
  std::string detail;
  // This runs under the limit already in force, before the test sets its own small one.
  formula_.SetText("Repeat(\"x\", 2000000000)");
  EXPECT_EQ(ErrorOf([&] { formula_.AsString(); }, &detail), Msg::FormulaTextTooLong);
  EXPECT_EQ(detail, "Repeat");
  const std::uint64_t limit = Process().qyMaxFormulaTextBytes;
  // With 1000 bytes the refused cases lie just past the edge: 501 times "ab" is 1002, 334 letters
  // each replaced by three are 1002, and 600 + 401 is 1001. The built ones below give 1000, 999
  // and 1000.
  ProcessSetup().qyMaxFormulaTextBytes = 1000;
  const std::pair<const char*, const char*> refused[] = {
      {"Repeat(\"ab\", 501)", "Repeat"},
      {"Replace(\"x\", \"yyy\", Repeat(\"x\", 334))", "Replace"},
      {"Repeat(\"x\", 600) & Repeat(\"x\", 401)", "&"},
      {"Repeat(\"x\", 600) + Repeat(\"x\", 401)", "+"},
  };
  for (const auto& [text, what] : refused) {
    formula_.SetText(text);
    EXPECT_EQ(ErrorOf([&] { formula_.AsString(); }, &detail), Msg::FormulaTextTooLong) << text;
    EXPECT_EQ(detail, what) << text;
  }
  const std::pair<const char*, std::size_t> built[] = {
      {"Repeat(\"ab\", 500)", 1000},
      {"Replace(\"x\", \"yyy\", Repeat(\"x\", 333))", 999},
      {"Repeat(\"x\", 600) & Repeat(\"x\", 400)", 1000},
  };
  for (const auto& [text, size] : built) {
    formula_.SetText(text);
    EXPECT_EQ(formula_.AsString().size(), size) << text;
  }
  // The limit belongs to the process, so the saved value goes back. A failed EXPECT above does not
  // leave the test, so this line is still reached.
  ProcessSetup().qyMaxFormulaTextBytes = limit;
}

// Parentheses nest up to the limit, in time linear in the depth; one level
// more is refused with its number (1069) before any evaluation.
TEST_F(FormulaBehaviour, DeepNestingEvaluatesUpToTheLimitAndIsRefusedPastIt) {
  // Adds one closing parenthesis for each repetition of open, so open must contain exactly one
  // unclosed "(".
  const auto nested = [](int depth, const std::string& open, const std::string& inner) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += inner;
    text += std::string(std::size_t(depth), ')');
    return text;
  };
  formula_.SetText(nested(5000, "(", "2"));
  EXPECT_EQ(formula_.AsFloat(), 2);
  // A minus sign is accepted right after an opening parenthesis, unlike after an operator, where
  // "Qty * -1" is a syntax error.
  formula_.SetText(nested(5000, "Abs(", "-3"));
  EXPECT_EQ(formula_.AsFloat(), 3);
  formula_.SetText(nested(5000, "1 + (", "1"));
  // Each of the 5000 levels adds 1 to the innermost 1, giving 5001; a level lost or evaluated
  // twice would show in the sum.
  EXPECT_EQ(formula_.AsFloat(), 5001);
  // Exactly the limit, still accepted; 10001 below is the first depth refused.
  formula_.SetText(nested(10000, "(", "2"));
  EXPECT_EQ(formula_.AsFloat(), 2);
  // The parentheses of a function call count towards the same limit as plain ones.
  for (const std::string& open : {std::string("("), std::string("Abs(")}) {
    formula_.SetText(nested(10001, open, "2"));
    EXPECT_EQ(ErrorOf([&] { formula_.AsFloat(); }), Msg::FormulaTooDeep) << open;
    EXPECT_FALSE(formula_.Evaluating);
  }
  formula_.SetText(nested(100000, "(", "2"));
  EXPECT_EQ(ErrorOf([&] { formula_.AsFloat(); }), Msg::FormulaTooDeep);
}

TEST_F(FormulaBehaviour, WeekFunctionsFollowTheFirstDayOfTheWeek) {
  TFormatSettings sunday = TFormatSettings::French();
  sunday.WeekStartsOnMonday = false;
  formula_.Settings = &sunday;
  formula_.SetText("BeginOfWeek(\"16/03/2005 08:00:00\")");  // a Wednesday
  // 13 March 2005 is the Sunday before; with weeks starting on Monday it would be the 14th. The
  // hour is kept, 8/24 of a day.
  EXPECT_EQ(formula_.AsDateTime(), D(2005, 3, 13) + 8.0 / 24);
  // A Sunday opens its week here, so the end is the Saturday six days later; with Monday first,
  // the 13th would itself be the last day.
  formula_.SetText("EndOfWeek(\"13/03/2005\")");
  EXPECT_EQ(formula_.AsDateTime(), D(2005, 3, 19));
}

}  // namespace
}  // namespace qy

namespace qy {
namespace {

// Formulas made of random tokens end with a value or a numbered error:
// no other exception, no endless reduction, nothing read out of bounds.
TEST_F(FormulaBehaviour, RandomTokenSequencesEndWithAValueOrAnError) {
  // The parentheses are listed twice, so they are drawn twice as often as other tokens and
  // balanced pairs come up more.
  const char* const tokens[] = {"1",           "2.5",         "-",
                                "+",           "*",           "/",
                                "&",           "=",           "<>",
                                "<",           ">=",          ",",
                                ";",           "(",           ")",
                                "(",           ")",           "NOT",
                                "AND",         "OR",          "Qty",
                                "Name",        "Born",        "Paid",
                                "Empty",       "\"a\"",       "\"15/03/2005\"",
                                ":Year",       ":Flag",       "Abs",
                                "If",          "Case",        "Max",
                                "Now",         "Length",      "SubStr",
                                "ParamValues", "FieldByName", "IsNull",
                                "Format",      "Div",         "Left",
                                "True",        "CRLF"};
  // The fixed seed repeats the same texts on each run of the same build, so a failing one can be
  // found again.
  std::mt19937 random(7);
  int values = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int length = std::uniform_int_distribution<int>(1, 9)(random);
    for (int t = 0; t < length; ++t) {
      text += tokens[std::uniform_int_distribution<std::size_t>(0, std::size(tokens) - 1)(random)];
      // About one token in three is followed by no space and runs into its neighbour, as "1" and
      // "2.5" into "12.5", which tries the splitting into tokens as well.
      text += random() % 3 ? " " : "";
    }
    formula_.SetText(text);
    // Only the two error types caught below are accepted outcomes; any other exception leaves the
    // loop and fails the test.
    try {
      formula_.Evaluate();
      if (formula_.GetSegmentCount() > 0) formula_.GetSegments(0).GetAsString();
      ++values;
    } catch (const ECorvalenError&) {
    } catch (const EConvertError&) {
    }
    // Evaluate is called here without an accessor around it, so the circular reference guard is
    // released by hand, after a value and after an error alike.
    formula_.DisableCircRef();
    ASSERT_FALSE(formula_.Evaluating) << text;
  }
  // Keeps the test from passing when nearly all texts stop at a syntax error and hardly anything
  // gets evaluated.
  EXPECT_GT(values, 100);
}

}  // namespace
}  // namespace qy
