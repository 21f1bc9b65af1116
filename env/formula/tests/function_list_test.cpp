// Function descriptors: the built-in table, signatures and the lists the
// formula editor shows.
#include "env/formula/native_function.h"
#include "env/formula/tests/formula_test_support.h"

namespace qy {
namespace {

// Checks function descriptors without going through the editor: the built-in table is looked up by
// identifier, by upper-case name and by category, and small descriptors are built from signature
// strings alone. The fixture supplies the run, its language library and a formula object, so the
// expected descriptions are French until a test takes that library away.
class FunctionList : public testing::FormulaTest {};

// A descriptor built from a signature alone.
class TPlainFunction : public TFunction {
 public:
  // UpperName is not set here, yet a test below expects "PLAIN", so it has to follow from the name
  // and signature given here.
  explicit TPlainFunction(std::string_view signature) {
    Name = "Plain";
    SetSignature(signature);
  }
  // The tests read only the descriptor, so there is nothing to compute.
  void Compute(TCustomFormula&, int) const override {}
};

TEST_F(FunctionList, BuiltInDescriptorsComeFromTheTablesAndTheLanguageLibrary) {
  const TFunctionList& basic = TFunctionList::Basic();
  ASSERT_EQ(basic.Count(), kNativeFunctionCount);
  EXPECT_EQ(&basic, &TFunctionList::Basic());  // built once
  // The cast is unchecked and relies on the basic list holding native functions; Description and
  // HelpContext are read through that type.
  const auto& amount = static_cast<const TNativeFunction&>(basic[fnAmountInWords]);
  EXPECT_EQ(amount.Name, "AmountInWords");
  EXPECT_EQ(amount.UpperName, "AMOUNTINWORDS");
  EXPECT_EQ(amount.Category, fcFinance);
  EXPECT_EQ(amount.ResultType, dtString);
  EXPECT_EQ(amount.ArgCount, 4);
  EXPECT_EQ(amount.ArgTypes[0], dtFloat);
  EXPECT_EQ(amount.ArgTypes[3], dtInteger);
  EXPECT_EQ(amount.Description(), "Montant en lettres");
  EXPECT_EQ(amount.ArgNames(), "Valeur numérique,Nom devise,Nom centimes,Nb décimales");
  EXPECT_EQ(amount.HelpContext(), 743);
  // PresentValue takes the same four arguments as FutureValue.
  const TFunction& present = basic[fnPresentValue];
  EXPECT_EQ(present.ArgCount, 4);
  EXPECT_EQ(present.ArgTypes[1], dtDateTime);
  EXPECT_EQ(present.ArgTypes[3], dtFloat);
  // Variable arguments, descriptions without argument names.
  EXPECT_EQ(basic[fnCase].ArgCount, -1);
  EXPECT_EQ(basic[fnParamValues].ArgCount, -1);
  EXPECT_EQ(basic[fnNow].GetDescription(), "Maintenant");
  EXPECT_EQ(basic[fnNow].ArgNames(), "");
  EXPECT_EQ(basic[fnNow].Identifier(false), "Now");
  // Every identifier finds its own name.
  for (int id = 0; id < kNativeFunctionCount; ++id)
    EXPECT_EQ(basic.Find(basic[id].UpperName), &basic[id]) << basic[id].Name;
  EXPECT_EQ(basic.Find("NOWHERE"), nullptr);
  // Without a language library the description is the name.
  UnbindLanguageLibrary();
  // This comes last because the expectations above need the French texts.
  run_->Language = {};
  EXPECT_EQ(basic[fnNow].GetDescription(), "Now");
}

TEST_F(FunctionList, TheEditorListsByCategoryAndNeverTheHiddenOnes) {
  const TFunctionList& basic = TFunctionList::Basic();
  const auto all = basic.Listed(fcAll);
  EXPECT_EQ(all.size(), 80u);  // the two currency conversions are hidden
  for (const TFunction* f : all) EXPECT_NE(f->Category, fcHidden) << f->Name;
  std::vector<std::string> finance;
  for (const TFunction* f : basic.Listed(fcFinance)) finance.push_back(f->Name);
  // Comparing whole vectors checks the order of the list as well as its content.
  EXPECT_EQ(finance, (std::vector<std::string>{"AmountInWords", "FutureValue", "PresentValue"}));
  EXPECT_TRUE(basic.Listed(fcExternal).empty());
  // Hidden functions are still found in formulas.
  formula_.SetText("EuroToFranc(1)");
  // The tolerance is tight enough to tell 6.5596 from 6.55957.
  EXPECT_NEAR(static_cast<double>(formula_.AsFloat()), 6.5596, 1e-12);
}

TEST_F(FunctionList, SignaturesGiveTypesAndArgumentNames) {
  // The first digit is the result type and each further digit one argument, so "0022" below reads
  // as a string result with a string and two float arguments. Names follow the semicolon and may
  // be left out.
  TPlainFunction none("1");
  EXPECT_EQ(none.ResultType, dtInteger);
  EXPECT_EQ(none.ArgCount, 0);
  TPlainFunction named("1;");
  EXPECT_EQ(named.ArgCount, 0);
  EXPECT_EQ(named.ArgNames(), "");
  TPlainFunction text("0022;Texte,Début,Longueur");
  EXPECT_EQ(text.ResultType, dtString);
  EXPECT_EQ(text.ArgCount, 3);
  EXPECT_EQ(text.ArgTypes[2], dtFloat);
  EXPECT_EQ(text.ArgNames(), "Texte,Début,Longueur");
  EXPECT_EQ(text.UpperName, "PLAIN");
  // Eleven digits: one for the result and ten for the arguments.
  TPlainFunction ten("07777777777");
  EXPECT_EQ(ten.ArgCount, 10);
  std::string detail;
  for (const char* bad : {"", "012345678901", "0x", "08", "a;b"}) {
    // The error detail has to quote the whole signature, not just the character that was refused.
    EXPECT_EQ(ErrorOf([&] { TPlainFunction f(bad); }, &detail), 1065) << bad;
    EXPECT_EQ(detail, bad);
  }
}

}  // namespace
}  // namespace qy
