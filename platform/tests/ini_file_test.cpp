#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/fd.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::path(LUMI_TEST_BINARY_DIR) / "work" / (std::string("ini_") + info->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  std::string File(const std::string& name) const { return (folder_ / name).string(); }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const std::string& path) { return ReadWholeFile(path).value_or(""); }
  fs::path folder_;
};

TEST_F(IniFileTest, ReadsWithPrivateProfileRules) {
  Write(File("a.ini"),
        "; comment=not a value\r\n"
        "[General]\r\n"
        "  Name  =  spaced value  \r\n"
        "Quoted=\"  kept  \"\r\n"
        "Single='x'\r\n"
        "Half=\"open\r\n"
        "name=second of a duplicate name\r\n"
        "NoEquals\r\n"
        "[general]\r\n"
        "Name=second section of the same name\r\n"
        "[Accents]\r\n"
        "Word=caf\xe9\r\n");
  IniFile ini(File("a.ini"));
  struct Case {
    const char *section, *name, *expected;
  } cases[] = {
      {"GENERAL", "name", "spaced value"}, {"General", "Quoted", "  kept  "},
      {"General", "Single", "x"},          {"General", "Half", "\"open"},
      {"accents", "WORD", "caf\xc3\xa9"},  {"General", "Missing", "default"},
      {"Nowhere", "Name", "default"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.name, "default"), c.expected)
        << c.section << "/" << c.name;
  EXPECT_EQ(ini.ReadSection("general"),
            (std::vector<std::string>{"Name", "Quoted", "Single", "Half", "name"}));
  // Values read at once: the first of duplicate names, values as read one by one.
  EXPECT_EQ(
      ini.ReadSectionValues("GENERAL"),
      (std::vector<std::pair<std::string, std::string>>{
          {"Name", "spaced value"}, {"Quoted", "  kept  "}, {"Single", "x"}, {"Half", "\"open"}}));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"General", "general", "Accents"}));
  EXPECT_TRUE(ini.ValueExists("GENERAL", "half"));
  EXPECT_FALSE(ini.ValueExists("General", "NoEquals"));
  EXPECT_FALSE(ini.ValueExists("General", "; comment"));
}

TEST_F(IniFileTest, ChangesKeepTheRestOfTheFile) {
  Write(File("b.ini"), "; keep me\n[One]\nA=1\n\n[Two]\nB=2\n");
  IniFile ini(File("b.ini"));
  ini.WriteString("one", "a", "10");       // replaced in place, name kept as written
  ini.WriteString("One", "C", "3");        // added after the section's last value
  ini.WriteString("Three", "D", " pad ");  // new section; the spaces survive a read
  ini.DeleteKey("TWO", "b");
  EXPECT_EQ(Read(File("b.ini")), "; keep me\n[One]\nA=10\nC=3\n\n[Two]\n\n[Three]\nD=\" pad \"\n");
  EXPECT_EQ(ini.ReadString("Three", "D"), " pad ");
  ini.EraseSection("two");
  EXPECT_FALSE(ini.SectionExists("Two"));

  // A file written on Windows keeps its CR LF line ends.
  Write(File("crlf.ini"), "[S]\r\nX=1\r\n");
  IniFile crlf(File("crlf.ini"));
  crlf.WriteString("S", "Y", "2");
  EXPECT_EQ(Read(File("crlf.ini")), "[S]\r\nX=1\r\nY=2\r\n");
}

TEST_F(IniFileTest, RefusesWhatItCannotStore) {
  IniFile ini(File("c.ini"));
  EXPECT_THROW(ini.WriteString("S", "Name", "two\nlines"), IniFileError);
  EXPECT_THROW(ini.WriteString("S", "a=b", "x"), IniFileError);
  // A section name that would not read back as itself: a line break would
  // put lines of its own into the file, "]" ends the name early.
  EXPECT_THROW(ini.WriteString("S\n[T]\nInjected=1", "Name", "x"), IniFileError);
  EXPECT_THROW(ini.WriteString("a]b", "Name", "x"), IniFileError);
  EXPECT_THROW(ini.AddSection(" padded "), IniFileError);
  EXPECT_FALSE(ini.SectionExists("T"));
  EXPECT_TRUE(ini.ReadSections().empty());
  // A file whose folder is a plain file cannot be written.
  Write(File("plain"), "x");
  IniFile blocked(File("plain") + "/d.ini");
  EXPECT_THROW(blocked.WriteString("S", "Name", "x"), IniFileError);
  EXPECT_EQ(blocked.ReadString("S", "Name", "none"), "none");
}

TEST_F(IniFileTest, SeesChangesMadeByAnotherObject) {
  IniFile first(File("d.ini")), second(File("d.ini"));
  first.WriteString("S", "A", "1");
  EXPECT_EQ(second.ReadString("S", "A"), "1");
  second.WriteString("S", "A", "2");
  EXPECT_EQ(first.ReadString("S", "A"), "2");
}

// An object keeps the text it read and wrote; a change made meanwhile by
// another object, or by a program rewriting the file in place, is read before
// its next change, which keeps it.
TEST_F(IniFileTest, ChangeAfterAnotherWriterKeepsItsChange) {
  const std::string file = File("e.ini");
  IniFile first(file), second(file);
  first.WriteString("S", "A", "1");
  second.WriteString("S", "B", "2");
  first.WriteString("S", "C", "3");
  EXPECT_EQ(Read(file), "[S]\nA=1\nB=2\nC=3\n");
  Write(file, Read(file) + "D=4\n");  // in place: same file, longer
  first.WriteString("S", "E", "5");
  EXPECT_EQ(Read(file), "[S]\nA=1\nB=2\nC=3\nD=4\nE=5\n");
  EXPECT_EQ(second.ReadString("S", "E"), "5");
}

// A value written again as it stands leaves the file alone (the same inode:
// no replacement made); a value written again in another spelling of its
// line, or a new value, replaces the file; another writer's change made
// meanwhile is still read.
TEST_F(IniFileTest, SameTextIsNotWrittenAgain) {
  const std::string file = File("f.ini");
  Write(file, "[S]\nA=1\nB = 2\n");
  IniFile ini(file), other(file);
  const auto inode = [&] { return StampOf(file).inode; };
  const auto before = inode();
  ini.WriteString("S", "A", "1");
  ini.WriteString("s", "a", "1");  // the name as the file writes it is kept
  ini.AddSection("S");
  ini.DeleteKey("S", "Missing");
  EXPECT_EQ(inode(), before);
  EXPECT_EQ(Read(file), "[S]\nA=1\nB = 2\n");
  other.WriteString("S", "C", "3");
  EXPECT_EQ(ini.ReadString("S", "C"), "3");
  ini.WriteString("S", "A", "1");
  EXPECT_EQ(Read(file), "[S]\nA=1\nB = 2\nC=3\n");
  const auto afterOther = inode();
  ini.WriteString("S", "B", "2");  // "B = 2" becomes "B=2": written
  EXPECT_NE(inode(), afterOther);
  EXPECT_EQ(Read(file), "[S]\nA=1\nB=2\nC=3\n");
  // A new file is written, and read back after a write that changed nothing.
  IniFile fresh(File("g.ini"));
  fresh.WriteString("T", "X", "1");
  EXPECT_EQ(Read(File("g.ini")), "[T]\nX=1\n");
  fresh.WriteString("T", "X", "1");
  EXPECT_EQ(fresh.ReadString("T", "X"), "1");
}

// Two processes writing the same file at once lose nothing.
TEST_F(IniFileTest, ConcurrentWritersLoseNothing) {
  constexpr int kWrites = 1000;
  const std::string file = File("shared.ini");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  const char* who = child == 0 ? "child" : "parent";
  {
    IniFile ini(file);
    for (int i = 0; i < kWrites; ++i) {
      std::string name(who);
      name += std::to_string(i);
      ini.WriteString(i % 2 ? "Odd" : "Even", name, std::to_string(i));
    }
  }
  if (child == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  IniFile ini(file);
  EXPECT_EQ(ini.ReadSection("Odd").size() + ini.ReadSection("Even").size(), 2u * kWrites);
  for (const char* name : {"child", "parent"})
    for (int i = 0; i < kWrites; ++i)
      ASSERT_EQ(ini.ReadString(i % 2 ? "Odd" : "Even", std::string(name) + std::to_string(i)),
                std::to_string(i));
}

// Writers killed at any point leave the file whole, and their temporaries go
// at the next change.
TEST_F(IniFileTest, KilledWritersLeaveAWholeFileAndNoTemporaries) {
  constexpr int kValues = 400;
  const std::string file = File("killed.ini");
  {
    IniFile ini(file);
    ini.Update([&](IniDocument& doc) {
      for (int i = 0; i < kValues; ++i)
        doc.SetValue("Values", "v" + std::to_string(i), std::string(60, 'x'));
      return true;
    });
  }
  std::mt19937 random(6);
  for (int round = 0; round < 100; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      IniFile ini(file);
      for (int i = 0;; ++i) ini.WriteString("Counter", "n", std::to_string(i));
    }
    ::usleep(useconds_t(random() % 3000));
    ::kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    ASSERT_EQ(IniFile(file).ReadSection("Values").size(), std::size_t(kValues))
        << "round " << round;
  }
  IniFile(file).WriteString("Counter", "n", "last");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder_))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"killed.ini"});
}

}  // namespace
}  // namespace qy
