// Functions of a formula add-in library built by the test: listed after the
// built-in ones and evaluated through the library's exports.
#include "env/addin_libraries.h"
#include "env/formula/external_function.h"
#include "env/formula/native_function.h"
#include "env/formula/tests/formula_test_support.h"

namespace qy {
namespace {

class AddinFunctions : public testing::FormulaTest {
 protected:
  // A failed ASSERT leaves only this helper, not the test that called it. The formula keeps a bare
  // pointer to the list, so list_ must stay alive while formulas are evaluated.
  void Load(const char* file) {
    libraries_.AddConfiguredLibraries(std::string(FORMULA_ADDIN_DIR) + "/" + file);
    ASSERT_EQ(libraries_.Count(), 1);
    list_ = TFunctionList::Load(libraries_);
    formula_.FunctionList = list_.get();
  }
  TMainLibraries libraries_;
  std::unique_ptr<const TFunctionList> list_;
};

TEST_F(AddinFunctions, AreListedAfterTheBuiltInOnesAndEvaluated) {
  Load("FormulaLib.so");
  ASSERT_EQ(list_->Count(), kNativeFunctionCount + 8);
  EXPECT_EQ(list_->ExternalFunctionCount(), 8);
  // Add-in functions follow the built-in ones, so this is the library's second function, whose own
  // Index counts from 0.
  const TFunction& greet = (*list_)[kNativeFunctionCount + 1];
  EXPECT_EQ(greet.Name, "Greet");
  EXPECT_EQ(greet.Category, fcExternal);
  EXPECT_EQ(greet.GetDescription(), "Greet");
  EXPECT_EQ(greet.ArgNames(), "Nom,Titre");
  EXPECT_EQ(greet.HelpContext(), 0);
  EXPECT_EQ(static_cast<const TExternalFunction&>(greet).Index, 1);
  EXPECT_EQ(list_->Listed(fcExternal).size(), 8u);

  // Results read as type then value, or as error number then detail. The quoted date passed to
  // Echo is analysed as a date and arrives as a day number, with noon as .5. Length(Fails) shows
  // that the inner function's error survives the outer call.
  const std::pair<const char*, const char*> cases[] = {
      {"Twice(Price) + 1", "float 6"},
      {"greet(Name, \"M.\")", "text M. Dupont"},
      {"IsLeap(\"29/02/2004\")", "bool true"},
      {"IsLeap(Born)", "bool false"},
      {"NextDay(Born)", "date 16/03/2005 00:00:00"},
      {"Echo(2.5)", "text 2.5"},
      {"Echo(\"15/03/2005 12:00:00\")", "text 38426.5"},
      {"EchoBool(Paid)", "text 1"},
      {"Twice(\"x\")", "error 1054 \"x\""},
      {"Broken", "error 1052 Broken"},
      {"Fails", "error 0 La bibliothèque refuse"},
      {"Length(Fails)", "error 0 La bibliothèque refuse"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Eval(text), expected) << text;
  // The built-in list itself is left as it was.
  EXPECT_EQ(TFunctionList::Basic().Count(), kNativeFunctionCount);
  // With the basic list back in place, the same formula object no longer knows the add-in's names.
  formula_.FunctionList = &TFunctionList::Basic();
  EXPECT_EQ(Eval("Twice(1)"), "error 1060 Twice");
}

TEST_F(AddinFunctions, AMalformedDefinitionStopsTheLoading) {
  // The library is added here without the Load helper, so that the list is built inside ErrorOf,
  // which captures the error's number and detail.
  libraries_.AddConfiguredLibraries(std::string(FORMULA_ADDIN_DIR) + "/BadLib.so");
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { TFunctionList::Load(libraries_); }, &detail), 1065);
  EXPECT_EQ(detail, "NoSignature");
}

}  // namespace
}  // namespace qy
