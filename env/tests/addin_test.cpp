/*
 * Loads, lists and calls add-in libraries found under ADDIN_DIR and in the suite's bin. The main
 * list is filled from a configured text or name by name; a report's list is built over a main one,
 * and what it loads is listed in both. Failures are compared by error number and detail text. Each
 * test builds its own lists, so indexes start at 0.
 */
#include "env/addin_libraries.h"
#include "env/tests/data_test_support.h"

namespace qy {
namespace {

class AddinTest : public testing::DataTest {
 protected:
  const std::string custom_ = std::string(ADDIN_DIR) + "/custom/";
};

TEST_F(AddinTest, ConfiguredLibrariesLoadOneByOne) {
  TMainLibraries main;
  // Entries are split at semicolons. The missing first one raises nothing and takes no place, so
  // PlainLib gets index 0.
  main.AddConfiguredLibraries(custom_ + "Missing.so;" + custom_ + "PlainLib.so");
  ASSERT_EQ(main.Count(), 1);
  EXPECT_EQ(main.NameAt(0), "PlainLib.so");
  EXPECT_EQ(main.AddLibrary("plainlib", {}), 0);  // listed once
  EXPECT_EQ(main.Count(), 1);
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { main.LibraryAt(0).CallFunction(1, {}); }, &detail), 1275);
  EXPECT_EQ(detail, "PlainLib: #7");
  // A library refused while it is added must leave the list as it was: the count stays 1.
  EXPECT_EQ(ErrorOf([&] { main.AddLibrary(custom_ + "CountLib.so", {}); }, &detail), 30);
  EXPECT_EQ(detail, "GetExternalFunctionDef");
  EXPECT_EQ(main.Count(), 1);
}

TEST_F(AddinTest, ReportLibrariesAreCalledByFunctionIndex) {
  TMainLibraries main;
  TSecondaryLibraries report(main);
  const int i = report.AddLibrary("pluslib", "/somewhere/the/report/is");
  TLibrary& lib = report.LibraryAt(i);
  EXPECT_EQ(lib.FileName, std::string(TEST_SUITE) + "/bin/PlusLib.so");
  EXPECT_EQ(lib.GetFunctionCount(), 2);
  EXPECT_EQ(lib.GetFunctionDef(0), "Join(S,S):S");
  EXPECT_EQ(lib.CallFunction(0, {"left", "right"}), "left+right");
  std::string detail;
  // 0 is the number of a raised error here, not success; the message is all in the detail.
  EXPECT_EQ(ErrorOf([&] { lib.CallFunction(1, {}); }, &detail), 0);
  EXPECT_EQ(detail, "Bad arguments");
  EXPECT_EQ(main.Count(), 1);
  EXPECT_EQ(main.GetAppTitle(), "Plus");
}

TEST_F(AddinTest, AReportCannotChooseTheFolder) {
  TMainLibraries main;
  TSecondaryLibraries report(main);
  const std::string stray = std::string(ADDIN_DIR) + "/stray/StrayLib.so";
  EXPECT_EQ(ErrorOf([&] { report.AddLibrary(stray, std::string(ADDIN_DIR) + "/stray"); }), 4);
  EXPECT_EQ(main.Count(), 0);
  // Pointing a report's library to another file also stays in the folders.
  report.AddLibrary("?", {});
  EXPECT_EQ(ErrorOf([&] { report.ChangeLibraryFileName("?", stray); }), 4);
  // Only the file name of the new path counts: PlusLib.so is taken from the permitted folders, and
  // the entry keeps index 0.
  TLibrary& lib = report.ChangeLibraryFileName("?", "/elsewhere/PlusLib.so");
  EXPECT_TRUE(lib.Loaded());
  EXPECT_EQ(report.IndexOf("PlusLib.so"), 0);
  EXPECT_EQ(main.IndexOf("PlusLib.so"), 0);
}

// A report's library outside the folders loads only once the user agrees to
// its full path; one in the folders loads without a question.
TEST_F(AddinTest, AReportLibraryOutsideTheFoldersNeedsApproval) {
  TMainLibraries main;
  TSecondaryLibraries report(main);
  const std::string folder = std::string(ADDIN_DIR) + "/stray";
  std::vector<std::string> asked;
  const auto answer = [&](bool yes) {
    return [&asked, yes](const std::string& path) {
      asked.push_back(path);
      return yes;
    };
  };
  EXPECT_EQ(report.AddReportLibrary("pluslib", folder, answer(false)), 0);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(report.AddReportLibrary("StrayLib", folder, answer(false)), -1);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], folder + "/StrayLib.so");
  EXPECT_EQ(main.Count(), 1);
  // A file that does not exist raises 4 before any question: at the end only the two StrayLib
  // questions have been recorded.
  EXPECT_EQ(ErrorOf([&] { report.AddReportLibrary("Nowhere", folder, answer(true)); }), 4);
  // The ".." is folded away before the question, so the user agrees to the path that is really
  // loaded.
  const int i =
      report.AddReportLibrary(folder + "/../stray/StrayLib.so", "/elsewhere", answer(true));
  ASSERT_GE(i, 0);
  EXPECT_EQ(asked.back(), folder + "/StrayLib.so");
  EXPECT_TRUE(report.LibraryAt(i).Loaded());
  // Listed now: not asked again.
  EXPECT_EQ(report.AddReportLibrary("StrayLib", folder, answer(false)), i);
  EXPECT_EQ(asked.size(), 2u);
}

}  // namespace
}  // namespace qy
