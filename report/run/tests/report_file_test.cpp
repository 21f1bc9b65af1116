/*
 * Tests loading report files into a TDeviceReport and saving them back, including passwords,
 * version-2 files, archives and interrupted saves. Each test writes raw bytes into a temporary
 * folder, calls LoadReportFile, and then checks the holder, the error number or the bytes
 * SaveReportFile wrote. The holder, the device and the report share one state, so a second load in
 * a test acts on what the first one left. Saves that must fail or be killed run in a forked child,
 * which leaves the parent's report and process limits untouched.
 */
#include "report/run/files/report_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "lib/messages.h"
#include "lib/run_context.h"
#include "lib/strings/libraries.h"
#include "platform/scripted_ui_service.h"
#include "report/run/quillory.h"
#include "report/run/tests/run_test_devices.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF and Windows-1252 bytes as they are. A missing file reads as an empty
// string, the same as an empty one.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
  // The stream is a temporary, so the file is flushed and closed before the next statement loads
  // it.
  std::ofstream(p, std::ios::binary) << bytes;
}

class ReportFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp puts the real name over the X's.
    char pattern[] = "/tmp/report_files_XXXXXX";
    folder_ = ::mkdtemp(pattern);
    CurrentRun().qyMuteMode = false;
    auto service = std::make_unique<ScriptedUIService>();
    // The raw pointer is taken before ownership moves away; it is valid until TearDown replaces
    // the service.
    ui_ = service.get();
    SetUIService(std::move(service));
    device_.PixelsPerInchX = device_.PixelsPerInchY = 600;
  }
  void TearDown() override {
    SetUIService(nullptr);
    fs::remove_all(folder_);
  }
  // Gives the error's number, or 0 when the load goes through. An exception of another type is not
  // caught and fails the test.
  int LoadError(const fs::path& file) {
    try {
      LoadReportFile(holder_, file.string());
    } catch (const ECorvalenError& e) {
      return e.Number();
    }
    return 0;
  }

  fs::path folder_;
  ScriptedUIService* ui_ = nullptr;
  // The order of these three matters: the device refers to the report and the holder to both, so
  // they are built in this order and destroyed in reverse.
  TQuillory report_{nullptr};
  testing::PageTestDevice device_{report_};
  TDeviceReport holder_{device_, report_};
};

// A report as an older program wrote it: Windows-1252 text, CR LF lines.
const std::string kWindowsReport =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tRetouches=3\r\n\tDefaultLanguage=FR\r\n\tTitle=FR, \"Ventes \xE0 "
    "Paris\"\r\n\tPaperSize=A4\r\n"
    "\tLeftMargin=1\r\n\tRightMargin=1\r\n\tTopMargin=1\r\n\tBottomMargin=1\r\n"
    "\tDefaultFieldMargins=0, 0\r\n\tFont=Arial, 10, Black\r\n\tPen=Black, Solid\r\n"
    "\tBrush=White, Clear\r\nREPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n";

TEST_F(ReportFiles, AWindowsReportLoadsAndSavesBackAsItWasRead) {
  const fs::path file = folder_ / "sales.qnd";
  WriteBytes(file, kWindowsReport);
  LoadReportFile(holder_, file.string());
  // The title is stored per language, so the language is chosen before the title is read.
  report_.Languages.SetCurrentLanguage("FR");
  EXPECT_EQ(holder_.Document().GetTitle(), "Ventes \xC3\xA0 Paris");
  EXPECT_EQ(report_.ReportVersion, "4.11");
  EXPECT_FALSE(device_.Modified);
  // Set by hand, so that the save can be seen clearing it.
  device_.Modified = true;
  ASSERT_TRUE(SaveReportFile(holder_, file.string()));
  EXPECT_FALSE(device_.Modified);
  // Written back in UTF-8, with the statements of this version.
  std::string expected = kWindowsReport;
  // The one byte E0 becomes the two bytes C3 A0, the same letter in UTF-8.
  expected.replace(expected.find("\xE0"), 1, "\xC3\xA0");
  // Replacing zero characters inserts: the Brush line goes in front of the Width line and nothing
  // is lost.
  expected.replace(expected.find("\t\tWidth=19"), 0, "\t\tBrush=Black, Clear\r\n");
  EXPECT_EQ(ReadBytes(file), expected);
  // The backup's extension is a tilde and the first two letters of the old one. It holds the bytes
  // as they were, not yet converted to UTF-8.
  EXPECT_EQ(ReadBytes(folder_ / "sales.~qn"), kWindowsReport);  // the previous file
  // A second round must change nothing more: the file is now UTF-8 and already has the added
  // statement.
  LoadReportFile(holder_, file.string());
  ASSERT_TRUE(SaveReportFile(holder_, file.string()));
  EXPECT_EQ(ReadBytes(file), expected);
}

// A report made in memory is written in this release's syntax, not the
// version-3 one of files older than 4.
TEST_F(ReportFiles, ANewReportIsSavedInTheCurrentSyntax) {
  TQuillory fresh{nullptr};
  testing::PageTestDevice device{fresh};
  TDeviceReport holder{device, fresh};
  holder.InitEmptyReport(false);
  const fs::path file = folder_ / "new.qnd";
  ASSERT_TRUE(SaveReportFile(holder, file.string()));
  std::istringstream lines(ReadBytes(file));
  std::string header, version;
  std::getline(lines, header);
  std::getline(lines, version);
  // getline drops the LF only, so the CR stays at the end of the line.
  EXPECT_EQ(version, "Version=4.11\r");
  LoadReportFile(holder_, file.string());
  EXPECT_EQ(report_.ReportVersion, "4.11");
}

TEST_F(ReportFiles, NotAReportScriptIsRefused) {
  const fs::path file = folder_ / "notes.qnd";
  WriteBytes(file, "Some notes\r\nVersion=4\r\n");
  EXPECT_EQ(LoadError(file), Msg::UnexpectedFileType);
  EXPECT_EQ(LoadError(folder_ / "missing.qnd"), Msg::FileNotFound);
  // Failed loads must also put the mode back, or the device would still seem to be loading.
  EXPECT_EQ(device_.IoMode, dvNone);
  // A header and nothing else is no report either (qydata says the same).
  for (const char* bytes : {"Corvalen Report\r\n", "Corvalen Report\r\nVersion=4.11\r\n"}) {
    WriteBytes(file, bytes);
    EXPECT_EQ(LoadError(file), Msg::FileCorrupted) << bytes;
  }
}

TEST_F(ReportFiles, AReportWithoutDetailBlockIsRefusedWhenItsRowsAreReadDirectly) {
  const std::string form =
      "Corvalen "
      "Report\r\nVersion=4.11\r\nDOCUMENT\r\n\tPaperSize=A4\r\nREPORT\r\n\tBlock=PageHeader\r\n"
      "\t\tHeight=1\r\n";
  const fs::path file = folder_ / "form.qnd";
  auto data = std::make_unique<testing::RecordedData>();
  // Kept because the holder owns the data from the next statement on, while the loop still changes
  // its access mode.
  testing::RecordedData& recorded = *data;
  holder_.AdoptData(std::move(data));
  struct Case {
    int accessMode;
    TDeviceIoMode mode;
    bool detail;
    int error;
  };
  // Only one combination is refused: access mode 0, a plain dvLoad and no Detail block. Each of
  // the other rows changes at least one of the three and loads.
  const Case cases[] = {
      {0, dvLoad, false, Msg::FileCorrupted},
      {0, dvLoadDocument, false, 0},
      {0, dvLoadDocumentAndData, false, 0},
      {1, dvLoad, false, 0},
      {2, dvLoad, false, 0},
      {0, dvLoad, true, 0},
  };
  for (const Case& c : cases) {
    // The form ends inside its REPORT section, so a Detail block can simply be appended.
    WriteBytes(file, c.detail ? form + "\tBlock=Detail\r\n\t\tHeight=0.5\r\n" : form);
    recorded.accessMode = c.accessMode;
    int error = 0;
    try {
      LoadReportFile(holder_, file.string(), c.mode);
    } catch (const ECorvalenError& e) {
      error = e.Number();
      // The message has to name the file, not just give the error.
      EXPECT_NE(std::string(e.what()).find("form.qnd"), std::string::npos) << e.what();
    }
    EXPECT_EQ(error, c.error) << c.accessMode << " " << c.mode << " " << c.detail;
    EXPECT_EQ(device_.IoMode, dvNone);
  }
}

// A protected report: its run password is "secret", its design password
// (the scramble factor's) "design".
std::string ProtectedReport() {
  // The file holds a number computed from the password, so the test computes it with the same
  // functions instead of fixing a literal.
  const std::int32_t run = ERPW("secret", ERPWGuard(6));
  return "Corvalen Report\r\nVersion=4.11\r\nDOCUMENT\r\n\tRetouches=3\r\n\tRunPassword=" +
         std::to_string(run) +
         "\r\n\tPaperSize=A4\r\nREPORT\r\n\tBlock=Detail\r\n\t\tHeight=0.5\r\n";
}

TEST_F(ReportFiles, AProtectedReportAcceptsItsPasswordAndRefusesAfterThreeWrongAnswers) {
  const fs::path file = folder_ / "protected.qnd";
  WriteBytes(file, ProtectedReport());
  // Answers are used up in order: the first is wrong, the second right, and two questions in all
  // are asked.
  ui_->values = {std::string("guess"), std::string("secret")};
  EXPECT_EQ(LoadError(file), 0);
  EXPECT_EQ(ui_->asked.size(), 2u);
  EXPECT_EQ(ui_->asked[0].kind, "EnterValue");

  // The right answer stands fourth, behind three wrong ones, so the load can only fail if it stops
  // asking after the third.
  ui_->values = {std::string("a"), std::string("b"), std::string("c"), std::string("secret")};
  EXPECT_EQ(LoadError(file), Msg::WrongPassword);
  EXPECT_EQ(ui_->values.size(), 1u);  // the fourth answer was never asked for

  ui_->values = {std::string("")};
  EXPECT_EQ(LoadError(file), Msg::ProcessAborted);
}

TEST_F(ReportFiles, AFailedSaveKeepsTheOldFileAndTheReportModified) {
  const fs::path file = folder_ / "sales.qnd";
  WriteBytes(file, kWindowsReport);
  LoadReportFile(holder_, file.string());
  // The block names alone come to 16890 characters, about four times the 4096 bytes the child may
  // write.
  for (int i = 0; i < 2000; ++i) holder_.CreateStandardBlock("Block" + std::to_string(i));
  device_.Modified = true;
  // The saving process may write no more than 4 KB: the new file cannot be
  // completed (root writes into read-only folders, so the size limit stands
  // for any write failure).
  const pid_t child = ::fork();
  if (child == 0) {
    // By default this signal would kill the child at the limit; ignored, the write fails with an
    // error that SaveReportFile has to handle.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The exit status carries both results to the parent: 0 only if the save failed and the report
    // still counts as modified. _exit skips the destructors and the test framework's own ending in
    // the child.
    const bool saved = SaveReportFile(holder_, file.string());
    ::_exit(!saved && device_.Modified ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The exit status means something only after a normal exit, so this is checked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success or cleared the modified flag";
  EXPECT_EQ(ReadBytes(file), kWindowsReport);
  // No partial file and no backup may be left either: the folder holds the report alone.
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_TRUE(entry.path() == file) << "left behind: " << entry.path();
}

// True when the (stopped) process has a file of `folder` open: it is
// writing the new report file, named or not yet.
bool WritesInto(pid_t pid, const fs::path& folder) {
  std::error_code error;
  // The closing slash keeps a folder whose name merely begins the same from matching.
  const std::string prefix = folder.string() + "/";
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    // On Linux each entry here is a link to the open file's path. One that cannot be read sets the
    // error and is passed over.
    const std::string target = fs::read_symlink(fd.path(), error).string();
    if (!error && target.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

TEST_F(ReportFiles, ASavingProcessKilledAtAnyPointLeavesTheOldOrTheNewFile) {
  // The links under /proc show resolved paths, so the folder must be resolved too, or no prefix
  // would match where /tmp is itself a link.
  const fs::path folder = fs::canonical(folder_);
  const fs::path file = folder / "sales.qnd";
  WriteBytes(file, kWindowsReport);
  LoadReportFile(holder_, file.string());
  for (int i = 0; i < 3000; ++i) holder_.CreateStandardBlock("Block" + std::to_string(i));
  // The kills fall anywhere within about the time of one save.
  const auto start = std::chrono::steady_clock::now();
  // This one save gives both the reference bytes and the time the kills are spread over.
  ASSERT_TRUE(SaveReportFile(holder_, (folder / "expected.qnd").string()));
  const auto saveTime = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  const std::string newBytes = ReadBytes(folder / "expected.qnd");
  std::mt19937 random(26);
  // From 0 to one and a half times the save, plus 1000 microseconds: a save of 20000 gives delays
  // up to 31000, so some kills fall early, some during the writing and some after it.
  std::uniform_int_distribution<int> delay(0, int(saveTime.count() * 3 / 2) + 1000);
  // Rounds go on until some kills fell while the new file was being written:
  // a kill before or after the save alone would prove nothing.
  int killedWriting = 0;
  for (int round = 0; round < 300 && killedWriting < 5; ++round) {
    // The old file is put back, as the child of the round before may have finished its save.
    WriteBytes(file, kWindowsReport);
    const pid_t child = ::fork();
    if (child == 0) {
      SaveReportFile(holder_, file.string());
      ::_exit(0);
    }
    ::usleep(delay(random));
    // Stopped first, to see what it was doing when killed.
    ::kill(child, SIGSTOP);
    // WUNTRACED makes the wait return for a stopped child as well. A child that had already exited
    // is collected here, and the branch below is skipped.
    int status = 0;
    ::waitpid(child, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
      if (WritesInto(child, folder)) ++killedWriting;
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    // Read once the child is gone. The file must be one version or the other in full, never empty,
    // cut short or mixed.
    const std::string bytes = ReadBytes(file);
    EXPECT_TRUE(bytes == kWindowsReport || bytes == newBytes) << "round " << round;
  }
  EXPECT_GT(killedWriting, 0) << "no kill fell while the file was being written";
  // The next save removes what the killed ones left beside the file.
  ASSERT_TRUE(SaveReportFile(holder_, file.string()));
  // rfind from position 0 tests for a prefix, so this looks for leftovers named .sales.qnd. and
  // something; the backup and expected.qnd do not match.
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_NE(entry.path().filename().string().rfind(".sales.qnd.", 0), 0u) << entry.path();
}

// The query of a version-2 report: one text column.
class Qy2Query : public TQy2DataSource {
 public:
  // Remembers that Open was called, which the test reads afterwards as proof that the load used
  // the query.
  bool open = false;
  void Open(const std::string&, const std::string&, const std::vector<std::string>&) override {
    open = true;
  }
  bool IsOpen() const override { return open; }
  std::string ColumnType(const std::string&) override { return "String"; }
  void DefineParameter(const std::string&, const std::string&, bool) override {}
};

TEST_F(ReportFiles, AVersion2FileIsConvertedWhenLoaded) {
  const std::string qy2 =
      "Version=2.5\r\nUnit=Cm\r\nLanguages=English\r\nDefaultLanguage=English\r\nPaperSize=A4\r\n"
      "DesignAlias=Shop\r\nDesignQuery=\"select * from sales\"\r\nBlock=Detail\r\n\tHeight=0.5\r\n"
      "\tField=Customer, Data, CUSTOMER\r\n\t\tWidth=4\r\n";
  const fs::path file = folder_ / "old.qy2";
  WriteBytes(file, qy2);
  Qy2Query query;
  testing::RecordedData data;
  holder_.Data = &data;
  ui_->values = {std::string("Odbc")};
  LoadReportFile(holder_, file.string(), dvLoad, &query);
  EXPECT_EQ(report_.ReportVersion, "2.5");
  ASSERT_NE(holder_.FindBlock("Detail"), nullptr);
  EXPECT_NE(holder_.FindBlock("Detail")->FindField("Customer"), nullptr);
  EXPECT_TRUE(query.open);

  // The .qy2 extension is not enough: the content decides, even when a query is supplied.
  WriteBytes(file, "Some notes\r\n");
  // Needed beside the try below, which would pass silently if nothing were thrown.
  EXPECT_THROW(LoadReportFile(holder_, file.string(), dvLoad, &query), ECorvalenError);
  try {
    LoadReportFile(holder_, file.string(), dvLoad, &query);
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::UnexpectedFileType);
  }
}

// An archive reader that knows files starting with "ARCHIVE"; "DAMAGED"
// ones are damaged archives.
class TestArchive : public TArchiveReport {
 public:
  void Open(const std::string& fileName) override {
    std::ifstream in(fileName, std::ios::binary);
    // As long as either marker. A shorter file leaves zero bytes at the end and so matches
    // neither.
    std::string head(7, '\0');
    in.read(head.data(), 7);
    if (head == "DAMAGED") RaiseError(Msg::DamagedArchive, fileName);
    // The loader takes this error as "no archive" and reports its own UnexpectedFileType, while
    // DamagedArchive above reaches the caller unchanged.
    if (head != "ARCHIVE") RaiseError(Msg::FileCorrupted, "not an archive");
    title_ = "Archived sales";
  }
  std::string GetTitle() const override { return title_; }
  void Preview() override {}
  void Print() override {}

 private:
  std::string title_;
};

TEST_F(ReportFiles, AFileThatIsNoReportScriptOpensAsAnArchive) {
  // The loader gets its archive reader from this factory, so the test can put in its own.
  holder_.MakeArchiveReport = [] { return std::make_unique<TestArchive>(); };
  const struct {
    std::string bytes;
    int error;
  } cases[] = {
      {"ARCHIVE pages", 0},
      {"DAMAGED pages", Msg::DamagedArchive},
      {"Some notes\r\n", Msg::UnexpectedFileType},  // no archive either: the report's error
  };
  for (const auto& c : cases) {
    const fs::path file = folder_ / "pages.rsl";
    WriteBytes(file, c.bytes);
    EXPECT_EQ(LoadError(file), c.error) << c.bytes;
    // The order of the cases counts: the first leaves an archive in the holder, and the failed
    // load after it must remove that one.
    EXPECT_EQ(holder_.Archive() != nullptr, c.error == 0) << c.bytes;
    EXPECT_EQ(device_.IoMode, dvNone);
  }
  // Loaded again because the last case failed and left no archive.
  WriteBytes(folder_ / "pages.rsl", "ARCHIVE pages");
  LoadReportFile(holder_, (folder_ / "pages.rsl").string());
  EXPECT_TRUE(holder_.IsArchive());
  EXPECT_EQ(holder_.Archive()->GetTitle(), "Archived sales");
  // A report loaded afterwards is no archive.
  WriteBytes(folder_ / "sales.qnd", kWindowsReport);
  LoadReportFile(holder_, (folder_ / "sales.qnd").string());
  EXPECT_EQ(holder_.Archive(), nullptr);
}

}  // namespace
}  // namespace qy
