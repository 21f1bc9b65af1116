/*
 * Tests the file-backed registry through its public calls, with each hive pointed at a file in a
 * folder of the test's own. The fixture sets the hive files before a test and unsets them
 * afterwards; the tests then open keys, write values and often read them back through a second
 * Registry object, which shows that the data passes through the hive and not just through one
 * object. The last test does the same from two processes at once.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace qy {
namespace {

namespace fs = std::filesystem;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name goes into the folder name, so tests do not see each other's hives.
    folder_ = fs::path(LUMI_TEST_BINARY_DIR) / "work" / (std::string("reg_") + info->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // The "settings" and "config" folders are not created here, so the first write has to make
    // them.
    SetRegistryHiveFile(RegistryHive::LocalMachine,
                        (folder_ / "settings" / "machine.ini").string());
    SetRegistryHiveFile(RegistryHive::CurrentUser, (folder_ / "config" / "user.ini").string());
  }
  void TearDown() override {
    // The hive paths are kept outside the fixture object and would otherwise still point at this
    // test's folder.
    SetRegistryHiveFile(RegistryHive::LocalMachine, {});
    SetRegistryHiveFile(RegistryHive::CurrentUser, {});
  }
  fs::path folder_;
};

TEST_F(RegistryTest, KeysAndValues) {
  Registry reg(RegistryHive::LocalMachine);
  // Without the create flag a key that does not exist fails to open; the next line creates it, and
  // its closing backslash is dropped from CurrentPath.
  EXPECT_FALSE(reg.OpenKey("\\Software\\Corvalen\\Lumidesk", false));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Corvalen\\Lumidesk\\", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Corvalen\\Lumidesk");
  EXPECT_TRUE(reg.WriteString("Path", "/opt/suite"));
  EXPECT_TRUE(reg.WriteString("", "default value"));
  ASSERT_TRUE(reg.OpenKey("Quillory", true));  // relative to the open key
  EXPECT_TRUE(reg.WriteString("Color", "Red"));
  reg.CloseKey();

  // A second object finds what the first one wrote, and both key and value names match in another
  // case.
  Registry again(RegistryHive::LocalMachine);
  ASSERT_TRUE(again.OpenKey("software\\CORVALEN\\lumidesk", false));
  EXPECT_EQ(again.ReadString("PATH"), "/opt/suite");
  EXPECT_EQ(again.ReadString(""), "default value");
  EXPECT_FALSE(again.ReadString("Missing").has_value());
  EXPECT_EQ(again.GetKeyNames(), std::vector<std::string>{"Quillory"});
  EXPECT_TRUE(again.KeyExists("QUILLORY"));
  EXPECT_TRUE(again.DeleteValue("path"));
  EXPECT_FALSE(again.ValueExists("Path"));

  // Deleting a key takes its sub-keys and leaves its parent.
  ASSERT_TRUE(again.OpenKey("Quillory\\Deep\\Deeper", true));
  again.CloseKey();
  ASSERT_TRUE(again.DeleteKey("\\Software\\Corvalen\\Lumidesk\\Quillory"));
  EXPECT_FALSE(again.KeyExists("\\Software\\Corvalen\\Lumidesk\\Quillory\\Deep"));
  EXPECT_TRUE(again.KeyExists("\\Software\\Corvalen\\Lumidesk"));

  // The hives are separate files.
  Registry user(RegistryHive::CurrentUser);
  EXPECT_FALSE(user.KeyExists("\\Software\\Corvalen"));
  EXPECT_TRUE(fs::exists(folder_ / "settings" / "machine.ini"));
}

TEST_F(RegistryTest, ValueNamedAtStaysApartFromTheDefaultValue) {
  Registry reg(RegistryHive::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("\\Software\\At", true));
  // The empty name is the default value. "@" and names that begin with it must not collide with it
  // or with each other.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"", "default"}, {"@", "at"}, {"@@", "two"}, {"@x", "prefixed"}};
  for (const auto& [name, value] : values) EXPECT_TRUE(reg.WriteString(name, value)) << name;
  for (const auto& [name, value] : values) EXPECT_EQ(reg.ReadString(name), value) << name;
  auto names = reg.GetValueNames();
  // Sorting frees the check from the order in which names are returned; in byte order the empty
  // name comes first and "@@" precedes "@x".
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"", "@", "@@", "@x"}));
  EXPECT_TRUE(reg.DeleteValue("@"));
  EXPECT_EQ(reg.ReadString(""), "default");
  EXPECT_FALSE(reg.ValueExists("@"));
}

TEST_F(RegistryTest, ReadOnlyAndUnwritable) {
  Registry reg(RegistryHive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey("Software\\A", true));
  ASSERT_TRUE(reg.WriteString("X", "1"));
  // The same object is reopened read-only, so the refusals that follow come from the way the key
  // was opened, not from a missing key.
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\A"));
  EXPECT_FALSE(reg.WriteString("X", "2"));
  EXPECT_FALSE(reg.DeleteValue("X"));
  EXPECT_EQ(reg.ReadString("X"), "1");
  EXPECT_FALSE(reg.WriteString("Y", "two\r\nlines"));
  EXPECT_FALSE(reg.OpenKey("\\Software\\Bad]Key", true));
  EXPECT_FALSE(reg.OpenKey("\\Software\\Two\nLines", true));
  // The refused name must not leave behind a key cut off at the bracket.
  EXPECT_FALSE(reg.KeyExists("\\Software\\Bad"));

  // A hive whose folder is a plain file can be neither created nor written.
  std::ofstream(folder_ / "blocked") << "x";
  SetRegistryHiveFile(RegistryHive::CurrentUser, (folder_ / "blocked" / "user.ini").string());
  Registry blocked(RegistryHive::CurrentUser);
  EXPECT_FALSE(blocked.OpenKey("Software\\B", true));
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  constexpr int kWrites = 300;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  {
    Registry reg(RegistryHive::LocalMachine);
    reg.OpenKey("\\Software\\Shared", true);
    for (int i = 0; i < kWrites; ++i) {
      // The prefixes keep the names apart, c0 to c299 and p0 to p299, so neither process
      // overwrites the other's values.
      std::string name(child == 0 ? "c" : "p");
      name += std::to_string(i);
      reg.WriteString(name, std::to_string(i));
    }
  }
  // The child must leave here, or it would go on to run the checks and the remaining tests a
  // second time.
  if (child == 0) _exit(0);
  int status = 0;
  // Counting has to wait until the child has finished writing.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  Registry reg(RegistryHive::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Shared", false));
  // 2 * 300 = 600 names; a writer that saved over the other's update would leave fewer.
  EXPECT_EQ(reg.GetValueNames().size(), 2u * kWrites);
}

}  // namespace
}  // namespace qy
