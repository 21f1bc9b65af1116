// Report formulas call the report functions: they read the run (pages, rows,
// blocks, the document's page and margins) and define values while it runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "env/data_params.h"
#include "lib/formats.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "platform/fd.h"
#include "report/model/document.h"
#include "report/model/report_field_kinds.h"
#include "report/run/report_formula.h"
#include "report/run/tests/export_test_report.h"
#include "report/run/tests/queue_test_kit.h"

namespace qy {
namespace {

using testing::QueueRun;

// The value as "type value", or "error <number>" (a function's own failure
// arrives as its deferred error, number 0, its text naming the function).
std::string Outcome(TQyFormula& f) {
  try {
    f.Evaluate();
    TSegment& s = f.GetSegments(0);
    std::string out;
    switch (s.Type) {
      case dtString: out = "text " + s.GetAsString(); break;
      case dtBoolean: out = s.GetAsBoolean() ? "bool true" : "bool false"; break;
      case dtInteger:
      case dtFloat:
      case dtDateTime: out = "number " + FloatToStrGeneral(s.GetAsFloat(), InternalFormat()); break;
      default: out = "done";
    }
    f.DisableCircRef();
    return out;
  } catch (const ECorvalenError& e) {
    f.DisableCircRef();
    return "error " + std::to_string(e.Number());
  }
}

class ReportFunctions : public ::testing::Test {
 protected:
  ReportFunctions() {
    run_.report.SetReportName("sales.qnd");
    run_.report.ReportDir = dir_.Path().string();
  }
  std::string Eval(const std::string& text, const char* block = "Detail") {
    TQyFormula f(run_.holder->FindBlock(block), run_.device);
    f.SetText(text);
    return Outcome(f);
  }
  TReportField& Field(const char* block, const char* name) {
    return dynamic_cast<TReportField&>(run_.holder->FindBlock(block)->FieldByName(name));
  }

  testing::ScratchDir dir_;
  testing::MemoryCursor rows_{{"AMOUNT"}, {{"5"}}};
  QueueRun run_{{"\tBlock=Detail", "\t\tHeight=0.5", "\t\tField=Amount, Float, Const",
                 "\t\tField=Name, String, Const", "\t\tField=Shown, Float, Data, Amount",
                 "\tBlock=Totals", "\t\tWidth=5", "\t\tHeight=1.5"},
                &rows_};
};

TEST_F(ReportFunctions, ReadTheRunTheBlocksAndThePage) {
  run_.device.PageNumber = 3;
  run_.device.PagesStarted = 5;
  run_.device.RowIndex = 7;
  run_.device.GroupRowCount = 2;
  auto& amount = dynamic_cast<TReportNumField&>(Field("Detail", "Amount"));
  amount.LastPrintedValue = 12.5;
  dynamic_cast<TReportStringField&>(Field("Detail", "Name")).SetLastPrintedValue("Lille");
  const struct {
    const char* formula;
    const char* outcome;
  } cases[] = {
      // Blocks: an unknown one measures 0.
      {"BlockHeight(\"Totals\")", "number 1.5"},
      {"BlockWidth(\"totals\")", "number 5"},
      {"BlockHeight(\"Missing\") + BlockX(\"Missing\")", "number 0"},
      {"BlockExists(\"detail\")", "bool true"},
      {"BlockExists(\"Missing\")", "bool false"},
      {"BlockRepeated", "bool false"},
      // The page (A5, margins of 1 cm) in the document's unit.
      {"Width", "number 14.8"},
      {"Height", "number 21"},
      {"LeftMargin + RightMargin + TopMargin + BottomMargin", "number 4"},
      {"UpperMargin + LowerMargin", "number 2"},
      {"Cm(2.5)", "number 2.5"},
      {"Inch(1)", "number 2.54"},
      // The run.
      {"PageNumber", "number 3"},
      {"RealPageNumber", "number 5"},
      {"RowIndex", "number 7"},
      {"RowIndexInGroup", "number 2"},
      {"ReportName", "text sales.qnd"},
      {"InWebSite", "bool false"},
      {"WantBackground", "bool true"},
      {"SubTitle", "text "},
      {"CopyIndex", "number 1"},
      // Nobody to ask outside a preview.
      {"Question(\"Continue?\")", "bool true"},
      {"Message(\"Done\")", "done"},
      // The values fields printed last, typed like the fields.
      {"LastPrintedValue(\"Detail\", \"Amount\") * 2", "number 25"},
      {"LastPrintedValue(\"Detail\", \"Name\")", "text Lille"},
      {"LastPrintedValue(\"Detail\", \"Missing\")", "error 0"},
      {"LastPrintedValue(\"Missing\", \"Amount\")", "error 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.formula), c.outcome) << c.formula;
  // The key of the crosstab column printing.
  run_.device.GivenCrosstabValues = {"2023", "2024"};
  run_.device.CrosstabColumn = 1;
  EXPECT_EQ(Eval("CrosstabKeyValue"), "text 2024");
  EXPECT_EQ(Eval("ReportPath"), "text " + dir_.Path().string());
  EXPECT_EQ(Eval("Channel"), "number " + std::to_string(int(run_.report.Channel())));
}

TEST_F(ReportFunctions, DefineValuesWhileTheReportRuns) {
  // A common parameter defined by one formula is read by the next.
  EXPECT_EQ(Eval("DefineNumParam(\"Seuil\", 12)"), "done");
  EXPECT_EQ(Eval(":Seuil * 2"), "number 24");
  EXPECT_EQ(Eval("DefineStrParam(\"Ville\", \"Lille\")"), "done");
  EXPECT_EQ(Eval("StrParam(\"ville\")"), "text Lille");
  EXPECT_EQ(run_.report.CommonParams().FindParam("Seuil")->Status, dpTemp);

  // Colours: levels rounded and kept between 0 and 255.
  EXPECT_EQ(Eval("DefineColor(\"Sky\", -5, 300, 12.6)"), "done");
  EXPECT_EQ(run_.holder->Document().FindColor("Sky"), std::optional<TColor>(RGB(0, 255, 13)));

  // Only a constant or program-fed field takes a value.
  EXPECT_EQ(Eval("DefineValue(\"Detail\", \"Amount\", 42)"), "done");
  EXPECT_EQ(Field("Detail", "Amount").GetAsFloat(), 42);
  EXPECT_EQ(Eval("DefineValue(\"Detail\", \"Shown\", 42)"), "done");
  EXPECT_EQ(Field("Detail", "Shown").GetAsFloat(), 5);  // its data's
  EXPECT_EQ(Eval("DefineValue(\"Detail\", \"Name\", 42)"), "error 0");

  EXPECT_EQ(Eval("DefinePage(9)"), "done");
  EXPECT_EQ(run_.device.PageNumber, 9);
  EXPECT_EQ(Eval("DefineReportLanguage(\"EN\")"), "done");
  EXPECT_EQ(run_.report.ReportLanguage(), "EN");

  // A file name alone is the report folder's; every line ends with CR LF.
  EXPECT_EQ(Eval("WriteTextFile(\"a\" + CRLF + \"b\", \"notes.txt\")"), "done");
  EXPECT_EQ(ReadWholeFile(dir_.File("notes.txt")), "a\r\nb\r\n");
  // A file it cannot write is its error with that error's own number.
  const std::string missing = dir_.File("missing/notes.txt");
  for (const std::string& formula : {"WriteTextFile(\"a\", \"" + missing + "\")",
                                     "Length(WriteTextFile(\"a\", \"" + missing + "\")) + 1"})
    EXPECT_EQ(Eval(formula), "error " + std::to_string(Msg::CantCreateFile)) << formula;

  // Shown at design time, the report changes nothing but its parameters.
  run_.report.DesignMode = true;
  EXPECT_EQ(Eval("DefinePage(2)"), "done");
  EXPECT_EQ(Eval("DefineValue(\"Detail\", \"Amount\", 1)"), "done");
  EXPECT_EQ(Eval("WriteTextFile(\"x\", \"other.txt\")"), "done");
  EXPECT_EQ(Eval("PublishReport(\"PDF\", \"Ventes\", \"a@b.fr\", \"\")"), "done");
  EXPECT_EQ(run_.device.PageNumber, 9);
  EXPECT_EQ(Field("Detail", "Amount").GetAsFloat(), 42);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("other.txt")));
  EXPECT_EQ(Eval("DefineNumParam(\"Seuil\", 5)"), "done");
  EXPECT_EQ(Eval(":Seuil"), "number 5");
}

// A link another user planted in the report folder does not turn the
// function's write into a write of the file it points to.
// The formula editor evaluates in a dry run: the functions that write, ask,
// publish or run SQL are left out, their results empty; the others run.
TEST_F(ReportFunctions, ADryRunLeavesOutTheFunctionsWithSideEffects) {
  const std::pair<const char*, const char*> cases[] = {
      {"WriteTextFile(\"a\", \"dry.txt\")", "done"},
      {"DefinePage(9)", "done"},
      {"Length(\"abc\") + 1", "number 4"},
  };
  run_.device.PageNumber = 1;
  for (const auto& [text, outcome] : cases) {
    TQyFormula f(run_.holder->FindBlock("Detail"), run_.device);
    f.DryRun = true;
    f.SetText(text);
    EXPECT_EQ(Outcome(f), outcome) << text;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("dry.txt")));
  EXPECT_EQ(run_.device.PageNumber, 1);
}

TEST_F(ReportFunctions, WriteTextFileDoesNotFollowAPlantedLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a link of another user needs root";
  const std::string target = dir_.File("precious.txt");
  std::ofstream(target) << "keep";
  const std::string link = dir_.File("planted.txt");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  EXPECT_EQ(Eval("WriteTextFile(\"x\", \"planted.txt\")"),
            "error " + std::to_string(Msg::CantCreateFile));
  EXPECT_EQ(ReadWholeFile(target), "keep");
  // A link of this user is followed, as every writer of the tree does.
  ASSERT_EQ(::symlink(target.c_str(), dir_.File("mine.txt").c_str()), 0);
  EXPECT_EQ(Eval("WriteTextFile(\"x\", \"mine.txt\")"), "done");
  EXPECT_EQ(ReadWholeFile(target), "x\r\n");

  // The same rule holds for a link to a folder, anywhere in the path, and
  // through the links followed: one of another user in a folder of ours is
  // refused, one of the folder's owner or of this user is followed.
  testing::ScratchDir outside;
  const std::string victim = outside.File("victim.txt");
  std::ofstream(victim) << "keep";
  const std::string shared = dir_.File("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
  const auto plant = [](const std::string& to, const std::string& at, uid_t owner) {
    ASSERT_EQ(::symlink(to.c_str(), at.c_str()), 0) << at;
    ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0) << at;
  };
  plant(outside.Path().string(), dir_.File("linkdir"), 65534);
  plant(outside.Path().string(), shared + "/ownersdir", 65534);
  plant(outside.Path().string(), dir_.File("minedir"), 0);
  plant(dir_.File("linkdir"), dir_.File("chain"), 0);
  plant("../linkdir", shared + "/up", 65534);
  const struct {
    std::string name;
    bool followed;
  } cases[] = {
      {dir_.File("linkdir/victim.txt"), false}, {dir_.File("chain/victim.txt"), false},
      {shared + "/up/victim.txt", false},       {shared + "/ownersdir/victim.txt", true},
      {dir_.File("minedir/victim.txt"), true},
  };
  for (const auto& c : cases) {
    std::ofstream(victim) << "keep";
    EXPECT_EQ(Eval("WriteTextFile(\"y\", \"" + c.name + "\")"),
              c.followed ? "done" : "error " + std::to_string(Msg::CantCreateFile))
        << c.name;
    EXPECT_EQ(ReadWholeFile(victim), std::string(c.followed ? "y\r\n" : "keep")) << c.name;
  }
}

// A run confined to its report's folders (inside a web site) reads no file
// outside them: ReadTextFile's and WriteTextFile's refusal is their error,
// message 9301 with the name.
TEST_F(ReportFunctions, AConfinedRunReadsAndWritesOnlyInItsReportsFolder) {
  testing::ScratchDir sibling;
  std::ofstream(dir_.File("notes.txt")) << "inside";
  std::ofstream(sibling.File("secret.txt")) << "outside";
  const std::string climbing =
      dir_.File("../" + sibling.Path().filename().string() + "/secret.txt");
  ProcessSetup().qyWebsiteRootPath = dir_.Path().parent_path().string();
  const auto failure = [&](const std::string& text) {
    TQyFormula f(run_.holder->FindBlock("Detail"), run_.device);
    f.SetText(text);
    try {
      f.Evaluate();
    } catch (const ECorvalenError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // Without a language library the text is "Error <number> : <detail>".
  const std::string refused = std::to_string(Msg::FileOutsideAllowedFolders);
  for (const std::string& name :
       {std::string("/etc/hostname"), sibling.File("secret.txt"), climbing}) {
    EXPECT_NE(failure("ReadTextFile(\"" + name + "\")").find(refused), std::string::npos) << name;
    EXPECT_EQ(Eval("WriteTextFile(\"x\", \"" + name + "\")"), "error " + refused) << name;
    EXPECT_NE(failure("WriteTextFile(\"x\", \"" + name + "\")").find(name), std::string::npos)
        << name;
  }
  EXPECT_EQ(Eval("ReadTextFile(\"" + dir_.File("notes.txt") + "\")"), "text inside\r\n");
  ProcessSetup().qyWebsiteRootPath.clear();
  EXPECT_EQ(ReadWholeFile(sibling.File("secret.txt")), "outside");
}

}  // namespace
}  // namespace qy
