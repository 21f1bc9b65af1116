// The editing program's arguments, one per item, and its start; the
// conversion's refusals.
#include "api/packages/component_edit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "lib/tests/test_support.h"
#include "report/run/quillory.h"

namespace fs = std::filesystem;

namespace qy::testing {
namespace {

class EditReportTest : public FoundationTest {
 protected:
  // A stand-in editing program in the program folder: it writes its
  // arguments one a line into <program>.args.
  std::string Program(const std::string& name) {
    // The arguments are written to a .tmp file and then renamed. The rename is atomic within a
    // folder, so a test waiting for .args to appear never reads a half-written list.
    std::ofstream(P(name))
        << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\n"
           "mv \"$0.tmp\" \"$0.args\"\n";
    fs::permissions(P(name), fs::perms::owner_all);
    return P(name);
  }
};

TEST_F(EditReportTest, EveryItemIsOneArgument) {
  TQuillory component(nullptr);
  component.ReportDir = Folder();
  // Spaces, double quotes and accents in the name would split or alter it if the arguments were
  // joined into one command line.
  component.SetReportName("Ventes \"été\" 2024.qnd");
  const std::string report = P("Ventes \"été\" 2024.qnd");
  // Neither program exists in the folder yet, so there is nothing to fall back on.
  EXPECT_EQ(ErrorOf([&] { EditReportArguments(component, "quillory", {}); }), Msg::NoReportEditor);
  const std::string quillory = Program("quillory");
  const std::string tidewell = Program("Tidewell");
  // The folder, letter case and .exe of the requested editor do not count: /opt/autre/TIDEWELL.exe
  // selects Tidewell in the program folder. Unknown and empty names fall back to quillory.
  const struct {
    std::string editor, program;
  } cases[] = {{"/opt/autre/TIDEWELL.exe", tidewell},
               {"Inconnu.exe", quillory},
               {"../quillory", quillory},
               {"", quillory}};
  for (const auto& c : cases) {
    const auto argv = EditReportArguments(component, c.editor, {"Command=Design"});
    EXPECT_EQ(argv, (std::vector<std::string>{c.program, report, "Command=Design"})) << c.editor;
  }
  // Another database than the design one, and connection lines: the lines
  // go to a private file, never to the command line.
  component.ConnectorName = "TextFile";
  component.DatabaseName = "Demo 2";
  component.ConnectionLines = {"Demo_Password=s3cret", "__QyConnect_Host=a b"};
  const auto argv = EditReportArguments(component, "", {});
  ASSERT_EQ(argv.size(), 4u);
  EXPECT_EQ(argv[2], "Switch==TextFile:Demo 2");
  ASSERT_EQ(argv[3].rfind("ConnectionParamsFile=", 0), 0u);
  // 21 is the length of "ConnectionParamsFile=", so the rest is the path.
  const std::string file = argv[3].substr(21);
  EXPECT_EQ(ReadFile(file), "Demo_Password=s3cret\n__QyConnect_Host=a b\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const std::string& arg : argv) EXPECT_EQ(arg.find("s3cret"), std::string::npos) << arg;
  fs::remove(file);

  // Started, the program gets the same items.
  component.ConnectionLines.clear();
  // With the connection lines cleared no parameter file is made, so the program should get the
  // report and the Switch item alone.
  EditReport(component, "tidewell");
  // The program runs on its own, so the test polls for its output: 500 rounds of 20 ms, at most
  // about ten seconds.
  for (int i = 0; i < 500 && !fs::exists(tidewell + ".args"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ReadFile(tidewell + ".args"), report + "\nSwitch==TextFile:Demo 2\n");
}

TEST_F(EditReportTest, OnlyAVersionTwoReportConverts) {
  TQuillory component(nullptr);
  component.ReportDir = Folder();
  component.SetReportName("Absent.qnd");
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { ConvertFromQy2(component); }, &detail), Msg::FileNotFound);
  EXPECT_EQ(detail, P("Absent.qnd"));
  // The version line says 4.11, so the file is a valid target for the refusal, which must leave
  // its bytes unchanged and create no .qy2 file beside it.
  const std::string current = "Corvalen Report\r\nVersion=4.11\r\nREPORT\r\n";
  std::ofstream(P("Actuel.qnd"), std::ios::binary) << current;
  component.SetReportName("Actuel.qnd");
  EXPECT_EQ(ErrorOf([&] { ConvertFromQy2(component); }), Msg::UnexpectedFileType);
  EXPECT_EQ(ReadFile(P("Actuel.qnd")), current);
  EXPECT_FALSE(fs::exists(P("Actuel.qy2")));
}

}  // namespace
}  // namespace qy::testing
