// The designer's report without any window: its undo and redo history over
// in-memory report scripts, the builder's section as reports save and read
// it, the wizard pages and the envelope defaults.
#include "report/run/design/design_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/messages.h"
#include "report/run/design/report_builder.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

class DesignReportTest : public testing::DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    // New reports take the user's defaults and the suite's visual model.
    env_->UserPrefs = {"DefaultPaperSize=A4, Portrait", "DefaultUnit=Cm"};
    fs::create_directories(suite_ / "Models");
    std::ofstream(suite_ / "Models" / "Plain.qnd", std::ios::binary)
        << "Corvalen Report\r\nVersion=4.11\r\nDOCUMENT\r\n\tUnit=Cm\r\n\tPaperSize=A4\r\n"
           "REPORT\r\n\tBlock=PageHeader\r\n\t\tHeight=1\r\n";
    // The report is made only once the preferences and the model file are in place, so a new
    // design can find both.
    report_ = std::make_unique<TDesignReport>(nullptr);
    report_->ReportDir = folder_.string();
  }
  void TearDown() override {
    // The report is released before the base fixture takes down what it was set up with.
    report_.reset();
    DictionaryTest::TearDown();
  }
  // The held report as a script, to compare states.
  std::vector<std::string> Snapshot() {
    TMemScript script(smCreate);
    report_->Design().SaveToScript(script);
    return script.Lines;
  }
  // One design command: a user block more, then its undo state.
  void Command(int n) {
    report_->Design().CreateBlock("Part" + std::to_string(n), bkUser);
    report_->SaveUndo("Command " + std::to_string(n));
  }
  // Runs the work and returns a copy of the error it raises. When nothing is raised the test fails
  // and the number is 0, so the caller can still go on with its comparisons.
  template <typename Work>
  static ECorvalenError Raised(Work&& work) {
    try {
      work();
    } catch (const ECorvalenError& e) {
      return e;
    }
    ADD_FAILURE() << "no error";
    return ECorvalenError(0, "");
  }
  std::unique_ptr<TDesignReport> report_;
};

TEST_F(DesignReportTest, TheHistoryKeepsTwentyOneStatesAndANewStateEndsRedo) {
  report_->InitUndo();
  for (int n = 1; n <= 25; ++n) Command(n);
  // The first state and 25 commands make 26 states, of which the 21 newest stay: Command 5 to
  // Command 25. Index 0 is the newest, so index 20 is the oldest one kept.
  EXPECT_EQ(report_->UndoCount(), TDesignReport::kMaxUndoStates);
  EXPECT_EQ(report_->UndoDescription(0), "Command 25");
  EXPECT_EQ(report_->UndoDescription(20), "Command 5");
  int undone = 0;
  // The oldest state has nothing before it to return to, so 21 states allow 20 steps back. The
  // report then stands at Command 5, with Part5 but without Part6.
  while (report_->CanUndo()) {
    report_->Undo();
    ++undone;
  }
  EXPECT_EQ(undone, 20);
  EXPECT_EQ(report_->RedoCount(), 20);
  EXPECT_TRUE(report_->Design().FindBlock("Part5"));
  EXPECT_FALSE(report_->Design().FindBlock("Part6"));
  report_->Redo();
  // The redo above brought back Command 6. A new command now drops the 19 states still ahead and
  // comes directly after it, which makes Command 6 the entry at index 1.
  Command(99);
  EXPECT_FALSE(report_->CanRedo());
  EXPECT_EQ(report_->UndoDescription(1), "Command 6");
}

TEST_F(DesignReportTest, UndoTwoThenRedoTwoGivesTheReportBack) {
  report_->InitUndo();
  for (int n = 1; n <= 3; ++n) Command(n);
  // A new document writes fewer defaults than one read back: compare
  // reports that were both read from a state.
  report_->Undo(0);
  report_->Redo(0);
  const auto before = Snapshot();
  // The argument is an index into the history, not a number of steps: 1 undoes two commands, from
  // Command 3 back to Command 1. Command 2 is then the nearest state to redo.
  report_->Undo(1);
  EXPECT_TRUE(report_->Design().FindBlock("Part1"));
  EXPECT_FALSE(report_->Design().FindBlock("Part2"));
  EXPECT_EQ(report_->RedoCount(), 2);
  EXPECT_EQ(report_->RedoDescription(0), "Command 2");
  // Index 1 redoes both commands in one call, so all four states, the first one included, are on
  // the undo side again.
  report_->Redo(1);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(report_->CanRedo());
  EXPECT_EQ(report_->UndoCount(), 4);
}

TEST_F(DesignReportTest, BeyondTheHistoryOrAStateThatCannotBeReadChangesNothing) {
  report_->InitUndo();
  Command(1);
  // A state whose script no longer reads (loads that do not record errors
  // stop at the first one).
  report_->CurrentScript()->Lines = {"BOGUS=1"};
  Command(2);
  const auto before = Snapshot();
  struct Case {
    std::function<void()> call;
    std::int32_t number;
    std::string detail;
  };
  // Three states allow indexes 0 and 1, so Undo(2) reaches past the oldest. Nothing has been
  // undone, so Redo(0) has no state to go to. Undo(0) is within the history but lands on the
  // broken script.
  const std::vector<Case> cases{
      {[&] { report_->Undo(2); }, Msg::InternalError, "TDesignReport.Undo"},
      {[&] { report_->Redo(0); }, Msg::InternalError, "TDesignReport.Redo"},
      {[&] { report_->Undo(0); }, Msg::CantUndo, ""},
  };
  for (const Case& c : cases) {
    const ECorvalenError e = Raised(c.call);
    EXPECT_EQ(e.Number(), c.number) << c.detail;
    if (!c.detail.empty()) {
      EXPECT_EQ(e.Detail(), c.detail);
    }
    // A refused call leaves the report and both counts as they were, even when the failure comes
    // from loading the state. The cases can therefore share one report.
    EXPECT_EQ(Snapshot(), before) << c.detail;
    EXPECT_EQ(report_->UndoCount(), 3) << c.detail;
    EXPECT_EQ(report_->RedoCount(), 0) << c.detail;
  }
  EXPECT_TRUE(report_->Design().FindBlock("Part2"));
}

TEST_F(DesignReportTest, TheBuilderSectionReadsAndWritesItsOptions) {
  struct Case {
    std::string version, statements;
    TDocumentStyle style;
    std::string written;  // the section written back, "" when none
    bool error = false;
  };
  // Reading and writing are not symmetric. The first case comes back with its Layout values in
  // another order and with a Data=1 it never had. Style=Records gives dsForms, while two styles in
  // one statement give one recorded error and dsList. Under version 3.03b neither the style nor
  // the chart option is taken over.
  const std::vector<Case> cases{
      {"4.11",
       "\tStyle=Invoices\r\n\tLayout=Chapter, Paragraph\r\n\tChart=1\r\n"
       "\tBodyFields=Item, Qty\r\n\tAddressFields=Name\r\n",
       dsInvoices,
       "BUILDER=Quillory|\tStyle=Invoices|\tLayout=Paragraph, Chapter|\tData=1|\tChart=1|"
       "\tBodyFields=Item, Qty|\tAddressFields=Name"},
      {"4.11", "\tStyle=Records\r\n", dsForms, ""},
      {"4.11", "\tStyle=None\r\n", dsBlank, ""},
      {"4.11", "\tStyle=NoDocument\r\n", dsNoDocument, "BUILDER=Quillory|\tStyle=NoDocument"},
      {"4.11", "\tStyle=Records, None\r\n", dsList, "", true},
      {"3.03b", "\tStyle=Forms\r\n\tChart=1\r\n", dsBlank, ""},
  };
  for (const Case& c : cases) {
    std::ofstream(folder_ / "built.qnd", std::ios::binary)
        << "Corvalen Report\r\nVersion=" << c.version
        << "\r\nDOCUMENT\r\n\tPaperSize=A4\r\nBUILDER=Quillory\r\n"
        << c.statements << "REPORT\r\n\tBlock=Detail\r\n\t\tHeight=1\r\n";
    // All cases load into the same report, so the errors of the case before are cleared to keep
    // the count below to this one.
    report_->ResetScriptErrors();
    report_->SetReportName("built.qnd");
    report_->LoadDesign();
    TReportBuilder* builder = report_->GetBuilder();
    ASSERT_TRUE(builder) << c.statements;
    EXPECT_EQ(builder->Style, c.style) << c.statements;
    EXPECT_TRUE(builder->Built) << c.statements;
    EXPECT_EQ(report_->ScriptErrorCount(), c.error ? 1 : 0) << c.statements;
    if (c.error) {
      // Counted from 0, the file's lines are the title, Version, DOCUMENT, PaperSize and BUILDER,
      // which puts the faulty Style statement at 5.
      EXPECT_EQ(report_->ScriptErrors->front().lineNumber, 5);
    }
    // This compares text, not numbers: "3.03b" sorts before "4" and "4.11" after it.
    if (c.version < "4") {
      EXPECT_FALSE(builder->Chart);
    }
    if (c.written.empty()) continue;
    std::string section;
    bool in = false;
    for (const std::string& line : Snapshot()) {
      // The section runs from its BUILDER line to the next line that does not start with a tab.
      // Its lines are joined with a bar to compare them as one string.
      if (line.rfind("BUILDER", 0) == 0) in = true;
      else if (!line.empty() && line[0] != '\t') in = false;
      if (in) section += (section.empty() ? "" : "|") + line;
    }
    EXPECT_EQ(section, c.written);
  }
}

TEST_F(DesignReportTest, OnlyTheProgramsThatGenerateReportsGetTheBuilder) {
  struct Case {
    std::uint8_t program;
    std::string name;
    bool builds;
  };
  // TidewellReader gets a builder in each of the three programs, Quillory and Tidewell only get
  // one in the designer, and an unknown name gets none.
  const std::vector<Case> cases{
      {kDesignerProgram, "Quillory", true},
      {kDesignerProgram, "Tidewell", true},
      {kDesignerProgram, "TidewellReader", true},
      {kBrowserProgram, "Quillory", false},
      {kBrowserProgram, "TidewellReader", true},
      {kReducedBrowserProgram, "Tidewell", false},
      {kReducedBrowserProgram, "TidewellReader", true},
      {kDesignerProgram, "Other", false},
  };
  for (const Case& c : cases) {
    TDesignReport report(nullptr, {}, c.program);
    // The builder lives only until the end of this statement; just the outcome of the cast is
    // kept.
    const bool builds = dynamic_cast<TReportBuilder*>(report.CreateBuilder(c.name).get());
    EXPECT_EQ(builds, c.builds) << int(c.program) << " " << c.name;
  }
}

TEST_F(DesignReportTest, EnvelopeDefaultsAndWizardPages) {
  struct Case {
    std::string preference;
    TEnvelopeDefaults expected;
  };
  // The preference counts only when it is complete. The second case lacks its last number, and the
  // result is the built-in DL set as a whole, not a mix of both.
  const std::vector<Case> cases{
      {"DefaultEnvelope=C5, 2, 16.2, 4, 8, 9.5", {"C5", 2, 16.2L, 4, 8, 9.5L}},
      {"DefaultEnvelope=C5, 2, 16.2, 4, 8", {"DL", 1, 9.5L, 3, 11, 5.5L}},
      {"", {"DL", 1, 9.5L, 3, 11, 5.5L}},
  };
  report_->Design();  // a new report, in centimetres
  for (const Case& c : cases) {
    // The preferences change while the report stays the same, so the defaults have to be read anew
    // at each call.
    env_->UserPrefs = {"DefaultUnit=Cm", c.preference};
    const TEnvelopeDefaults d = report_->EnvelopeDefaults();
    EXPECT_EQ(d.Paper, c.expected.Paper) << c.preference;
    EXPECT_EQ(d.Setting, c.expected.Setting) << c.preference;
    EXPECT_DOUBLE_EQ(double(d.Width), double(c.expected.Width)) << c.preference;
    EXPECT_DOUBLE_EQ(double(d.Height), double(c.expected.Height)) << c.preference;
    EXPECT_DOUBLE_EQ(double(d.X), double(c.expected.X)) << c.preference;
    EXPECT_DOUBLE_EQ(double(d.Y), double(c.expected.Y)) << c.preference;
  }
  // A report without data: only the folder page; a protected one: none.
  EXPECT_TRUE(report_->WizardPageAllowed(pgFolder));
  for (TWizardPage page : {pgDatasource, pgSelect, pgProcess, pgDocument, pgAssembly})
    EXPECT_FALSE(report_->WizardPageAllowed(page)) << int(page);
  // A scramble factor other than 0 marks the report as protected, which takes away even the folder
  // page that was allowed a moment ago.
  report_->Design().Document().ScrambleFactor = 7;
  EXPECT_FALSE(report_->WizardPageAllowed(pgFolder));
}

TEST(DetailWidthFactor, ShrinksTheStringFieldsToFitAndStretchesOnRequest) {
  struct Case {
    std::vector<std::int32_t> widths;
    std::vector<bool> strings;
    std::int32_t available;
    bool stretch;
    long double factor;
  };
  // In the first case the number field keeps its 100, which leaves 400 for strings 500 wide: 400 /
  // 500 = 0.8. Without string fields nothing can shrink and the factor is 0. Fields that already
  // fit keep 1 unless stretching is asked for; then the total counts, 400 / 200 = 2.
  const std::vector<Case> cases{
      {{300, 200, 100}, {true, true, false}, 500, false, 0.8L},
      {{300, 200, 100}, {false, false, false}, 500, false, 0},
      {{100, 100}, {true, false}, 400, false, 1},
      {{100, 100}, {true, false}, 400, true, 2},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(double(DetailWidthFactor(c.widths, c.strings, c.available, c.stretch)),
                     double(c.factor));
}

}  // namespace
}  // namespace qy
