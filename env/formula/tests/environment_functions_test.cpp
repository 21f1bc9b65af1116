// The program's function list: built once after start-up from the add-in
// libraries the configuration names, kept on the environment and taken by
// every formula created while that environment is in force.
#include "env/formula/environment_functions.h"

#include <filesystem>
#include <fstream>

#include "env/formula/custom_formula.h"
#include "env/formula/function_list.h"
#include "env/formula/native_function.h"
#include "env/startup.h"
#include "lib/tests/test_support.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

// A suite folder with the memory connector and the French language, whose
// configuration names the tests' formula library.
class EnvironmentFunctionsTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    ProcessSetup().qyFatalErrorsEnabled = false;
    CurrentRun().qyMuteMode = true;
    setenv("XDG_CONFIG_HOME", P("xdg").c_str(), 1);
    const std::string suite = P("suite") + "/";
    fs::create_directories(suite + "bin");
    fs::create_directories(suite + "lang/fr");
    fs::copy_file(std::string(LUMI_SUITE_DIR) + "/bin/MemoryFeed.so", suite + "bin/MemoryFeed.so");
    fs::copy_file(std::string(LUMI_SUITE_DIR) + "/lang/fr/qylang.so", suite + "lang/fr/qylang.so");
    SetProgramFileName(suite + "bin/quillory");
    std::ofstream(suite + "bin/Lumidesk.ini")
        << "[General]\nPath=" << suite << "\nLibraries=" << FORMULA_ADDIN_DIR << "/FormulaLib.so\n";
  }
  static long double Twice(int x) {
    TCustomFormula formula;
    formula.SetText("Twice(" + std::to_string(x) + ")");
    return formula.AsFloat();
  }
};

TEST_F(EnvironmentFunctionsTest, BuiltOnceAfterStartUpAndTakenByNewFormulas) {
  {
    TProgramEnvironment env;
    ASSERT_EQ(env->MainLibraries.Count(), 1);
    // Until the list is built, formulas know the built-in functions only.
    EXPECT_EQ(&EnvironmentFunctions(), &TFunctionList::Basic());
    EXPECT_EQ(ErrorOf([] { Twice(1); }), 1060);

    LoadEnvironmentFunctions(*env);
    const TFunctionList* list = env->FunctionList.get();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ExternalFunctionCount(), 8);
    EXPECT_EQ(list->Count(), kNativeFunctionCount + 8);
    TCustomFormula formula;
    EXPECT_EQ(formula.FunctionList, list);
    EXPECT_EQ(Twice(3), 6);
    // Built once: formulas may hold it.
    LoadEnvironmentFunctions(*env);
    EXPECT_EQ(env->FunctionList.get(), list);
  }
  // The environment gone, with its list before its libraries.
  EXPECT_EQ(Process().Env, nullptr);
  EXPECT_EQ(&EnvironmentFunctions(), &TFunctionList::Basic());
}

// The configuration dialog's changed library list: both lists loaded again,
// new formulas take the new functions, a formula compiled before still calls
// the library it was compiled over.
TEST_F(EnvironmentFunctionsTest, AChangedLibraryListIsLoadedAgain) {
  TProgramEnvironment env;
  LoadEnvironmentFunctions(*env);
  TCustomFormula before;
  before.SetText("Twice(4)");
  ASSERT_EQ(before.AsFloat(), 8);

  ReloadEnvironmentLibraries(*env, "");
  EXPECT_EQ(env->MainLibraries.Count(), 0);
  EXPECT_EQ(env->SecondaryLibraries.Count(), 0);
  EXPECT_EQ(env->FunctionList->ExternalFunctionCount(), 0);
  EXPECT_EQ(ErrorOf([] { Twice(1); }), 1060);
  EXPECT_EQ(before.AsFloat(), 8);

  ReloadEnvironmentLibraries(*env, std::string(FORMULA_ADDIN_DIR) + "/FormulaLib.so");
  EXPECT_EQ(env->MainLibraries.Count(), 1);
  EXPECT_EQ(env->SecondaryLibraries.Count(), 1);
  EXPECT_EQ(Twice(5), 10);
  EXPECT_EQ(before.AsFloat(), 8);
}

}  // namespace
}  // namespace qy::testing
