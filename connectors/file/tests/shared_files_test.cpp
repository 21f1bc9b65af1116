// Files of a file database that several programs change at once: table
// files appended to, the definition file, and appends on a full disk.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <sstream>

#include "connectors/file/definition_file.h"
#include "connectors/file/tests/file_test_support.h"
#include "connectors/file/text_reader.h"
#include "lib/messages.h"

namespace qy {
namespace {

class SharedFilesTest : public testing::FileConnectorTest {
 protected:
  // A database "Log" in `folder` with one table "Items" (Who;N), a header line.
  static void WriteLog(const std::string& folder) {
    std::ofstream(folder + "/Log.cvn", std::ios::binary)
        << "[*Database]\r\nFileExtension=csv\r\nFieldSeparator=;\r\nHasHeader=1\r\n"
           "[Items]\r\nWho=String,20\r\nN=Integer\r\n";
  }
  TGenericReader& OpenLog(const std::string& folder) {
    TGenericReader& r = NewReader();
    r.RegisterDatabase("Log", folder, "", "");
    r.SetDatabaseName("Log");
    r.SelectTable("Items");
    r.Open();
    return r;
  }
  static void Append(TGenericReader& r, const std::string& who, int n) {
    r.AppendRecord();
    r.WriteNativeStringField(0, who);
    r.SetField(1, std::to_string(n));
    r.PostRecord();
  }
};

TEST_F(SharedFilesTest, ProgramsAppendingAtOnceLoseNoRecordAndTearNoLine) {
  constexpr int kPrograms = 4;
  constexpr int kRecords = 2000;
  WriteFile("Items.csv", "Who;N\r\n");
  WriteLog(Folder());
  std::vector<pid_t> children;
  for (int p = 0; p < kPrograms; ++p) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int code = 0;
      try {
        TGenericReader& r = OpenLog(Folder());
        for (int i = 0; i < kRecords; ++i) Append(r, "p" + std::to_string(p), i);
        r.Close();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "program %d: %s\n", p, e.what());
        code = 1;
      }
      _exit(code);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream in(ReadFile(folder_ / "Items.csv"));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "Who;N\r");
  std::map<std::string, std::vector<int>> seen;
  int torn = 0;
  while (std::getline(in, line)) {
    const auto semi = line.find(';');
    if (line.size() < 4 || line[0] != 'p' || semi == std::string::npos || line.back() != '\r') {
      ++torn;
      continue;
    }
    seen[line.substr(0, semi)].push_back(std::stoi(line.substr(semi + 1)));
  }
  EXPECT_EQ(torn, 0);
  ASSERT_EQ(seen.size(), std::size_t(kPrograms));
  for (const auto& [who, numbers] : seen) {
    // Each program's records in its own order, every one of them once.
    ASSERT_EQ(numbers.size(), std::size_t(kRecords)) << who;
    for (int i = 0; i < kRecords; ++i) ASSERT_EQ(numbers[std::size_t(i)], i) << who;
  }
}

TEST_F(SharedFilesTest, DefinitionFileChangedByTwoProgramsKeepsEveryKey) {
  // Each program keeps the file open from the start, as a reader does, and
  // writes its own keys into a section both change.
  constexpr int kKeys = 100;
  const std::string cvn = P("Log.cvn");
  WriteFile("Log.cvn", "[*Database]\r\nFileExtension=csv\r\n[Items]\r\nWho=String\r\n");
  std::vector<pid_t> children;
  for (const char* who : {"a", "b"}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int code = 0;
      try {
        TDefinitionFile file(cvn);
        for (int i = 0; i < kKeys; ++i) file.Write("Items", who + std::to_string(i), "Integer");
        file.DeleteKey("Items", who + std::to_string(0));
      } catch (...) {
        code = 1;
      }
      _exit(code);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const TDefinitionFile file(cvn);
  EXPECT_EQ(file.Read("*Database", "FileExtension", ""), "csv");
  const auto keys = file.Section("Items");
  EXPECT_EQ(keys.size(), std::size_t(1 + 2 * (kKeys - 1)));
  for (const char* who : {"a", "b"}) {
    EXPECT_FALSE(file.HasKey("Items", who + std::string("0")));
    for (int i = 1; i < kKeys; ++i)
      EXPECT_TRUE(file.HasKey("Items", who + std::to_string(i))) << who << i;
  }
}

TEST_F(SharedFilesTest, LinksPlantedByAnotherUserAreNotWrittenThrough) {
  // A database folder everybody may write to; another user put links there
  // named as its table and its definition file, to files of ours.
  if (::geteuid() != 0) GTEST_SKIP() << "making a link of another user needs root";
  const std::string open = P("open");
  std::filesystem::create_directories(open);
  ::chmod(open.c_str(), 0777);
  WriteLog(open);
  const std::string victim = P("victim.txt");
  WriteFile("victim.txt", "precious\r\n");
  const std::string table = open + "/Items.csv";
  ASSERT_EQ(::symlink(victim.c_str(), table.c_str()), 0);
  ASSERT_EQ(::lchown(table.c_str(), 65534, 65534), 0);
  TGenericReader& r = OpenLog(open);
  EXPECT_EQ(ErrorOf([&] { Append(r, "x", 1); }), 5);
  r.Empty();  // refused too: the file stays as it is
  r.Close();
  const std::string cvn = open + "/Log.cvn";
  const std::string victimIni = P("victim.ini");
  WriteFile("victim.ini", "[Keep]\r\nA=1\r\n");
  std::filesystem::remove(cvn);
  ASSERT_EQ(::symlink(victimIni.c_str(), cvn.c_str()), 0);
  ASSERT_EQ(::lchown(cvn.c_str(), 65534, 65534), 0);
  TDefinitionFile definitions(cvn);
  EXPECT_THROW(definitions.Write("Items", "Who", "String"), ECorvalenError);
  EXPECT_EQ(ReadFile(victim), "precious\r\n");
  EXPECT_EQ(ReadFile(victimIni), "[Keep]\r\nA=1\r\n");
  // A link of our own is still followed.
  std::filesystem::remove(table);
  ASSERT_EQ(::symlink(victim.c_str(), table.c_str()), 0);
  std::filesystem::remove(cvn);
  WriteLog(open);
  TGenericReader& own = OpenLog(open);
  Append(own, "mine", 2);
  own.Close();
  EXPECT_EQ(ReadFile(victim), "precious\r\nmine;2\r\n");
}

TEST_F(SharedFilesTest, DatabaseNamesThatArePathsAreRefused) {
  // The definition file is "<name>.cvn" in the database folder.
  const std::string db = P("a/b/db");
  std::filesystem::create_directories(db);
  for (const std::string name : {"../../x", "..", "sub/x", "..\\x"}) {
    SCOPED_TRACE(name);
    TGenericReader& r = NewReader();
    EXPECT_EQ(ErrorOf([&] { r.RegisterDatabase(name, db, "", ""); }), 39);
  }
  EXPECT_FALSE(std::filesystem::exists(P("a/x.cvn")));
  EXPECT_TRUE(std::filesystem::is_empty(db));
  NewReader().RegisterDatabase("Plain", db, "", "");
  EXPECT_TRUE(std::filesystem::exists(db + "/Plain.cvn"));
}

// A folder on a small file system that fills up: a tmpfs filled to its last
// page when this test may mount one, else the process's file-size limit (a
// write past it then fails with EFBIG instead of a signal). Either way a file
// of `kFileSize` bytes can grow by `kRoom` bytes and no more.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& folder) : folder_(folder) {
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~SmallDisk() {
    Free();
    std::signal(SIGXFSZ, oldHandler_);
    if (mounted_) ::umount(folder_.c_str());
  }
  static constexpr std::size_t kRoom = 10;
  static constexpr std::size_t kFileSize = 4096 - kRoom;  // tmpfs gives whole pages
  void FillUp() {
    if (!mounted_) {
      rlimit limit = saved_;
      limit.rlim_cur = kFileSize + kRoom;
      ::setrlimit(RLIMIT_FSIZE, &limit);
      return;
    }
    std::ofstream out(folder_ + "/filler", std::ios::binary);
    const std::string block(512, 'x');
    while (out.write(block.data(), std::streamsize(block.size())) && out.flush()) {
    }
  }
  void Free() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::error_code ec;
    std::filesystem::remove(folder_ + "/filler", ec);
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  rlimit saved_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

TEST_F(SharedFilesTest, AppendOnAFullDiskIsTakenBackAndReportedAsDiskFull) {
  const std::string disk = P("disk");
  std::filesystem::create_directories(disk);
  SmallDisk small(disk);
  const std::string table = disk + "/Items.csv";
  const std::string header = "Who;N\r\n";
  const std::string first = std::string(SmallDisk::kFileSize - header.size() - 4, 'f') + ";1\r\n";
  std::ofstream(table, std::ios::binary) << header + first;
  const std::string before = ReadFile(table);
  ASSERT_EQ(before.size(), SmallDisk::kFileSize);
  WriteLog(disk);
  TGenericReader& r = OpenLog(disk);
  // Room for a part of the next record only.
  small.FillUp();
  r.AppendRecord();
  r.WriteNativeStringField(0, std::string(20, 'c'));
  r.SetField(1, "2");
  EXPECT_EQ(ErrorOf([&] { r.PostRecord(); }), 77);
  // Nothing of the cut record is left: the file is as it was.
  EXPECT_EQ(ReadFile(table), before);
  // Room again: the next record is a whole line of its own.
  small.Free();
  Append(r, "next", 3);
  r.Close();
  EXPECT_EQ(ReadFile(table), before + "next;3\r\n");
}

}  // namespace
}  // namespace qy
