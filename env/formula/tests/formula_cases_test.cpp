// The formula tables: each record is a formula and the line its evaluation
// gives (see formula_test_support.h). Options: "noreport" evaluates without
// a report component, "edit" in the formula editor's mode.
#include "env/formula/tests/formula_test_support.h"
#include "testkit/case_file.h"

namespace qy {
namespace {

class FormulaCases : public testing::FormulaTest {
 protected:
  void RunFile(const std::string& name) {
    const auto cases = testkit::ReadCaseFile(std::string(LUMI_TEST_SOURCE_DIR) + "/" + name);
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
      formula_.Report = c.Has("noreport") ? nullptr : &report_;
      formula_.EditMode = c.Has("edit");
      EXPECT_EQ(Eval(c.Body()), c.Expected("\n")) << c.Where() << ": " << c.Body();
    }
  }
};

TEST_F(FormulaCases, Language) { RunFile("language.cases"); }
TEST_F(FormulaCases, BuiltInFunctions) { RunFile("functions.cases"); }

}  // namespace
}  // namespace qy
