// The shell, file and folder routines on the test's own folder: tables of
// names, sizes beyond 32 bits, report parameters, dates, texts replaced in
// the configuration, the scrambler,
// shared memory between two processes, zip lists read back by unzip, the
// version note read back by readelf.
#include "lib/shell/shell_routines.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "lib/config.h"
#include "lib/shell/version_note.h"
#include "lib/tests/test_support.h"
#include "platform/app_info.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "platform/special_folders.h"

// This test program's own version, for GetFileBusinessVersion.
LUMI_VERSION_NOTE(4, 1, 0, 2);

namespace fs = std::filesystem;

namespace qy::testing {
namespace {

class ShellRoutines : public FoundationTest {
 protected:
  // Creates the folders on the way and replaces a file already there, so a test can call it again
  // for the same name.
  void Write(const std::string& rel, const std::string& content) {
    fs::create_directories(fs::path(P(rel)).parent_path());
    std::ofstream(P(rel), std::ios::binary) << content;
  }
  // Gives what the command prints on standard output, or an empty text when it can't be started.
  // The exit status is not looked at, so callers judge by the text alone.
  static std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[512];
      while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
      ::pclose(pipe);
    }
    return out;
  }
};

// A bare "sales" has no folder part and so gives an empty name. In the second table a backslash
// after the bracket is kept as an ordinary character, and the base may end in a slash or not.
TEST_F(ShellRoutines, FolderNamesAndRelativePaths) {
  const struct {
    const char* path;
    const char* name;
  } names[] = {{"/", ""}, {"/data/sales/", "sales"}, {"/data/sales", "sales"}, {"sales", ""}};
  for (const auto& c : names) EXPECT_EQ(DirName(c.path), c.name) << c.path;

  // The settings folder is set for the whole process, so the "[windows]" rows don't depend on the
  // machine; the last line of the test resets it.
  special::SetSuiteSettingsDir("/opt/suite/settings");
  const struct {
    const char* name;
    const char* base;
    const char* full;
  } paths[] = {{"", "/base", ""},
               {"[windows]\\x.ini", "/base", "/opt/suite/settings/\\x.ini"},
               {"[windows]/x.ini", "/base", "/opt/suite/settings/x.ini"},
               {"[/srv/data]/a.csv", "/base", "/srv/data/a.csv"},
               {"sub/a.qnd", "/base/", "/base/sub/a.qnd"},
               {"sub/a.qnd", "/base", "/base/sub/a.qnd"},
               {"/abs/a.qnd", "/base", "/abs/a.qnd"}};
  for (const auto& c : paths) EXPECT_EQ(ExpandRelativePath(c.name, c.base), c.full) << c.name;
  std::string detail;
  // The opening bracket is never closed, which must raise an error and not be taken for a plain
  // file name.
  EXPECT_EQ(ErrorOf([] { ExpandRelativePath("[windows/x.ini", "/base"); }, &detail),
            Msg::InternalError);
  EXPECT_EQ(detail, "ExpandRelativePath");
  special::SetSuiteSettingsDir({});
}

// Sizes add up past 4 GiB (a sparse file takes no room); a folder whose
// name sorts below "0" is not entered.
TEST_F(ShellRoutines, FolderSizesCountSixtyFourBits) {
  Write("tree/a.txt", "12345");
  Write("tree/sub/b.txt", "123");
  Write("tree/-skipped/c.txt", "1234567");
  // 5 GiB and one byte, 5368709121: a total kept in 32 bits would come out wrong.
  const std::int64_t big = (std::int64_t(5) << 30) + 1;
  // The comma expression creates the empty file first and then hands its path to truncate, which
  // extends it.
  ASSERT_EQ(::truncate((Write("tree/sub/big.bin", ""), P("tree/sub/big.bin")).c_str(), big), 0);
  // The 7 bytes below "-skipped" are missing from the sum, since "-" sorts before "0".
  EXPECT_EQ(DirSize(P("tree")), 5 + 3 + big);
  EXPECT_EQ(DirSize(P("missing")), 0);
}

// Of the five parameters before DATA, Notes is dropped for its type and Alone for having none.
// Late has a valid type but comes after DATA. Blanks around names and types are trimmed, and
// "string" in lower case is accepted.
TEST_F(ShellRoutines, ReportParametersStopAtTheDataPart) {
  Write("r.qnd",
        "Corvalen Report\r\nVersion=4.11\r\n\tParameter=Du, DateTime, 01/01/2024\r\n"
        "\tParameter= Region , string\r\n\tParameter=Notes, Memo\r\n\tParameter=Alone\r\n"
        "\tParameter=Count,Integer,3\r\nDATA\r\n\tParameter=Late, String\r\n");
  const auto params = ExtractReportParameters(P("r.qnd"));
  const std::vector<std::pair<std::string, TDataType>> expected = {
      {"Du", dtDateTime}, {"Region", dtString}, {"Count", dtInteger}};
  EXPECT_EQ(params, expected);
  EXPECT_EQ(ErrorOf([&] { ExtractReportParameters(P("none.qnd")); }), Msg::FileNotFound);
}

TEST_F(ShellRoutines, FileDatesAndIniCopies) {
  Write("dated/a.txt", "a");
  Write("dated/sub/b.txt", "b");
  // Date 0 stands for today and 0.5 is half a day, hence the hour 12 expected below. One file lies
  // in a sub-folder to show that the whole tree is dated.
  SetAllFilesDate(P("dated"), 0, 0.5);  // today at noon
  for (const char* rel : {"dated/a.txt", "dated/sub/b.txt"}) {
    struct stat info {};
    ASSERT_EQ(::stat(P(rel).c_str(), &info), 0);
    std::tm local{};
    localtime_r(&info.st_mtime, &local);
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    EXPECT_EQ(local.tm_hour, 12) << rel;
    EXPECT_EQ(local.tm_yday, today.tm_yday) << rel;
  }
  EXPECT_EQ(ErrorOf([&] { SetFileDate(P("nowhere.txt"), 0, 0); }), Msg::CantOpenFile);

  Write("from.ini", "[One]\nA=1\nB = two words\n[Two]\nC=3\n");
  // The destination starts with a section the source lacks and with a key of its own in a shared
  // section. Both must be gone after the copy, so a mere merge would fail the checks below.
  Write("to.ini", "[Old]\nX=9\n[One]\nZ=0\n");
  CopyIniFile(P("from.ini"), P("to.ini"));
  const IniDocument copy = IniFile(P("to.ini")).Document();
  EXPECT_EQ(copy.SectionNames(), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(copy.Value("One", "B").value_or(""), "two words");
  EXPECT_FALSE(copy.Value("One", "Z"));
}

// The release's digits follow the minor number without a separator: 5, 0, 10 and build 1 give
// "5.0", then "10", then "a".
TEST_F(ShellRoutines, BusinessVersionsFromTheVersionNote) {
  const struct {
    std::uint16_t n[4];
    const char* text;
  } versions[] = {{{4, 1, 0, 0}, "4.1"},
                  {{4, 1, 2, 0}, "4.12"},
                  {{4, 1, 0, 2}, "4.1b"},
                  {{5, 0, 10, 1}, "5.010a"}};
  for (const auto& v : versions)
    EXPECT_EQ(BusinessVersionText(v.n[0], v.n[1], v.n[2], v.n[3]), v.text);
  // The test reads its own executable, whose note at the top of the file holds 4, 1, 0, 2: release
  // 0 adds nothing and build 2 adds "b".
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(GetFileBusinessVersion(self), "4.1b");
  EXPECT_NE(Output("readelf -n '" + self + "'").find("Lumidesk"), std::string::npos);
  Write("plain.txt", "not an ELF file");
  EXPECT_EQ(GetFileBusinessVersion(P("plain.txt")), "");
  // An ELF file without the suite's note gives an empty text, just as a file of another format
  // does.
  EXPECT_EQ(GetFileBusinessVersion("/bin/sh"), "");
}

// The first three rows pair a paper file with a locale, and the file wins: "letter" holds under a
// French locale. Rows without a file point PAPERCONF at a missing name, so that the machine's own
// setting can't decide the result.
TEST_F(ShellRoutines, DefaultPaperSizeFromThePaperFile) {
  const struct {
    const char* file;
    const char* lang;
    int paper;
  } cases[] = {{"letter\n", "fr_FR.UTF-8", 1},
               {"# comment\nA4\n", "en_US.UTF-8", 9},
               {"a3\n", "C", 8},
               {nullptr, "en_US.UTF-8", 1},
               {nullptr, "fr_FR.UTF-8", 9},
               {nullptr, "en_CA.UTF-8", 1}};
  for (const auto& c : cases) {
    if (c.file) Write("papersize", c.file);
    ::setenv("PAPERCONF", c.file ? P("papersize").c_str() : P("none").c_str(), 1);
    ::setenv("LC_PAPER", c.lang, 1);
    EXPECT_EQ(GetDefaultPaperSize(), c.paper) << (c.file ? c.file : "none") << " " << c.lang;
  }
  ::unsetenv("PAPERCONF");
  ::unsetenv("LC_PAPER");
}

// The desktop's default program for a type, its field codes and quotes gone.
TEST_F(ShellRoutines, FileEditorsFromTheDesktopDefaults) {
  // The quoted field code stands in the middle of the command: the expected editor stops before
  // it, so "--x" is dropped as well.
  Write("data/applications/lumi-viewer.desktop",
        "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/bin/cat --number \"%f\" --x\n");
  Write("config/mimeapps.list", "[Default Applications]\napplication/pdf=lumi-viewer.desktop\n");
  ::setenv("XDG_DATA_HOME", P("data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", P("config").c_str(), 1);
  // The extension is matched in any case, but its dot is required: "pdf" alone finds nothing.
  EXPECT_EQ(GetFileEditor(".PDF"), "/bin/cat --number");
  EXPECT_EQ(GetFileEditor(".no-such-type"), "");
  EXPECT_EQ(GetFileEditor("pdf"), "");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(ShellRoutines, ConfigurationTextsAreReplacedOnceInEachValueAndInSubKeysWhenAsked) {
  // A suite of the test's own: the program in bin/, the registry's hives here.
  fs::create_directories(P("bin"));
  // The program name and both hive files are set before InitConfiguration, so that the
  // configuration opened from there on is the one in the test's folder.
  SetProgramFileName(P("bin/quillory"));
  SetProgramArguments({});
  SetRegistryHiveFile(RegistryHive::LocalMachine, P("settings/machine.ini"));
  SetRegistryHiveFile(RegistryHive::CurrentUser, P("home/user.ini"));
  Write("bin/lumidesk.INI", "[General]\nMainConfig=STANDARD\n");
  bool canEdit = false;
  InitConfiguration("", canEdit);
  // Each helper closes the key it opened, so that ConfigReplaceValues and the next helper call
  // start without an open one.
  const auto write = [](const std::string& key, const std::string& name, const std::string& value) {
    OpenConfig(crMachine, key, false);
    WriteStringConfig(name, value);
    CloseConfig();
  };
  const auto read = [](const std::string& key, const std::string& name) {
    OpenConfig(crMachine, key, true);
    const std::string value = ConfigAsString(name, false);
    CloseConfig();
    return value;
  };
  // Two occurrences in different case within one value: one call may change only the first,
  // whatever the case of the text searched for.
  write("DataConnectors", "Demo", "/SUITE/Data/a;/suite/Data/b");
  write("DataConnectors", "Other", "/elsewhere/");
  write("DataConnectors\\TextFile", "Path", "/Suite/Data/");
  // Without the sub-keys: the key's own values, the first occurrence only,
  // found in any case.
  ConfigReplaceValues(crMachine, "DataConnectors", "/suite/", "/opt/lumidesk/", false);
  EXPECT_EQ(read("DataConnectors", "Demo"), "/opt/lumidesk/Data/a;/suite/Data/b");
  EXPECT_EQ(read("DataConnectors", "Other"), "/elsewhere/");
  EXPECT_EQ(read("DataConnectors\\TextFile", "Path"), "/Suite/Data/");
  // With them, the sub-keys too; an empty text replaces nothing.
  ConfigReplaceValues(crMachine, "DataConnectors", "/SUITE/", "/srv/", true);
  // The earlier call already replaced the first "/SUITE/", so the remaining "/suite/" is now the
  // first match and becomes "/srv/".
  EXPECT_EQ(read("DataConnectors", "Demo"), "/opt/lumidesk/Data/a;/srv/Data/b");
  EXPECT_EQ(read("DataConnectors\\TextFile", "Path"), "/srv/Data/");
  ConfigReplaceValues(crMachine, "DataConnectors", "", "/x/", true);
  EXPECT_EQ(read("DataConnectors\\TextFile", "Path"), "/srv/Data/");
  // The hive files are process-wide settings, put back so that later tests don't use this folder.
  SetRegistryHiveFile(RegistryHive::LocalMachine, {});
  SetRegistryHiveFile(RegistryHive::CurrentUser, {});
}

// The two sizes take the two key schedules: 300 bytes stay under the threshold of 65536 and change
// key at every byte, while 100000 bytes change it every 16 and also span ten read blocks.
TEST_F(ShellRoutines, TheScramblerIsUndoneByTheOppositeDirection) {
  std::string small, large;
  // More than 256 bytes, so that every byte value occurs and the wrap-around is exercised.
  for (int i = 0; i < 300; ++i) small += char(i);
  for (int i = 0; i < 100000; ++i) large += char(i * 7);
  for (const auto& [name, content] : {std::pair{"s.bin", small}, std::pair{"l.bin", large}}) {
    Write(name, content);
    // A fixed date in the past makes it visible if scrambling leaves the time of its own writes on
    // the file.
    SetFileDate(P(name), 45000, 0.25);
    const auto before = fs::last_write_time(P(name));
    // Either sign may come first: a file scrambled with -1 is restored with 1.
    for (const int direction : {3, -1}) {
      EncryptFile(P(name), direction);
      EXPECT_NE(ReadFile(P(name)), content) << name;
      EncryptFile(P(name), -direction);
      EXPECT_EQ(ReadFile(P(name)), content) << name << " " << direction;
      EXPECT_EQ(fs::last_write_time(P(name)), before) << name;
    }
  }
  Write("tree/a.txt", "alpha");
  Write("tree/sub/b.txt", "beta");
  // The sub-folder's name sorts above "0", so it is entered. Its file is checked while scrambled,
  // since the final comparison alone would also pass if the tree had never been touched.
  EncryptTree(P("tree"), 5);
  EXPECT_NE(ReadFile(P("tree/sub/b.txt")), "beta");
  EncryptTree(P("tree"), -5);
  EXPECT_EQ(ReadFile(P("tree/a.txt")) + ReadFile(P("tree/sub/b.txt")), "alphabeta");
  EXPECT_EQ(ErrorOf([&] { EncryptFile(P("none.bin"), 1); }), Msg::CantOpenFile);
}

// A second process opens the block the first created and writes into it.
TEST_F(ShellRoutines, SharedMemoryBetweenProcesses) {
  // The process id keeps runs at the same time from sharing a block.
  const std::string name = "lumi-test-" + std::to_string(::getpid());
  TSharedMem first(name, 4096);
  EXPECT_TRUE(first.Created());
  // The child must open the block by name: writing through the mapping inherited from `first`
  // would not test that.
  const pid_t child = ::fork();
  if (child == 0) {
    // The name exists already, so the exclusive creation fails and the block is opened instead.
    // Created() is then false and the child writes "from open". It leaves through _exit, which
    // runs no destructors, so the inherited copy of `first` does not remove the name.
    TSharedMem second(name, 4096);
    std::snprintf(static_cast<char*>(second.View()), 64, "from %s",
                  second.Created() ? "new" : "open");
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Read only after waitpid, when the child has finished writing.
  EXPECT_STREQ(static_cast<const char*>(first.View()), "from open");
  struct stat info {};
  // On Linux, POSIX shared memory objects appear as files in /dev/shm, which lets the test read
  // the mode.
  ASSERT_EQ(::stat(("/dev/shm/" + name).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // An existing block is never enlarged: asking for 8192 bytes of one that has 4096 is an error.
  EXPECT_EQ(ErrorOf([&] { TSharedMem larger(name, 8192); }), Msg::InternalError);
}

// Lists far beyond 10,000 characters, names with blanks kept whole.
TEST_F(ShellRoutines, ZipListsKeepEveryName) {
  // An empty list must fail without leaving an archive behind.
  EXPECT_FALSE(ZipAddFileList({}, P("empty.zip")));
  EXPECT_FALSE(fs::exists(P("empty.zip")));
  std::vector<std::string> files;
  // Sixty names of more than 180 characters each come to over 10,800 characters, past the length
  // this test is about.
  for (int i = 0; i < 60; ++i) {
    const std::string name =
        "files/report " + std::to_string(i) + " " + std::string(180, 'x') + ".txt";
    Write(name, std::to_string(i));
    files.push_back(P(name));
  }
  ASSERT_TRUE(ZipAddFileList(files, P("list.zip")));
  const std::string listed = Output("unzip -Z1 '" + P("list.zip") + "'");
  for (int i = 0; i < 60; ++i)
    EXPECT_NE(listed.find("report " + std::to_string(i) + " xxx"), std::string::npos) << i;
  // Each file holds its own number, so printing entry 7 shows that the name leads to the right
  // content.
  EXPECT_EQ(Output("unzip -p '" + P("list.zip") + "' 'report 7 " + std::string(180, 'x') + ".txt'"),
            "7");

  Write("tree/a b.qnd", "a");
  Write("tree/sub/c.qnd", "c");
  Write("tree/sub/d.csv", "d");
  // The pattern is in upper case and the files in lower case, so matching ignores case. Entries
  // keep their folder below "tree" but not "tree" itself, and the listing is sorted because the
  // order in the archive is not part of the test.
  ASSERT_TRUE(ZipAddFiles(P("tree"), {"*.QND"}, P("tree.zip")));
  EXPECT_EQ(Output("unzip -Z1 '" + P("tree.zip") + "' | sort"), "a b.qnd\nsub/c.qnd\n");
  // Without patterns no file can match, and the call reports false.
  EXPECT_FALSE(ZipAddFiles(P("tree"), {}, P("none.zip")));
}

}  // namespace
}  // namespace qy::testing
