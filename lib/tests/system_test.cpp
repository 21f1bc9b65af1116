/*
 * Checks the system layer: pixel scaling, registry keys, program and folder names, the resource
 * guard and messages between processes. The fixture puts both registry hives into files of the
 * test's own folder, so keys written here stay with the test. Several tests change settings
 * through ProcessSetup and then watch the result change within the same test, so the order of
 * their lines matters. The message test forks a child that sends while the parent receives.
 */
#include "lib/system.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "lib/tests/test_support.h"
#include "platform/registry.h"

namespace qy {
namespace {

class SystemTest : public testing::FoundationTest {
 protected:
  void SetUp() override {
    // The base class comes first, because it sets folder_, which the hive paths are built from.
    FoundationTest::SetUp();
    SetRegistryHiveFile(RegistryHive::LocalMachine, (folder_ / "machine.ini").string());
    SetRegistryHiveFile(RegistryHive::CurrentUser, (folder_ / "user.ini").string());
  }
  void TearDown() override {
    // Both hives get an empty path, so that none keeps pointing into this test's folder.
    SetRegistryHiveFile(RegistryHive::LocalMachine, {});
    SetRegistryHiveFile(RegistryHive::CurrentUser, {});
    FoundationTest::TearDown();
  }
};

TEST_F(SystemTest, DesignUnits) {
  EXPECT_EQ(RealPixels(100), 100);
  ProcessSetup().qyScreenPixelsPerInch = 120;
  // Scaled by the resolution over 96: 100 * 120 / 96 = 125, and 125 * 96 / 120 = 100 on the way
  // back.
  EXPECT_EQ(RealPixels(100), 125);
  EXPECT_EQ(VirtualPixels(125), 100);
  EXPECT_EQ(RealPixels(2), 2);  // 2.5 rounds to even
  EXPECT_EQ(RealPixels(-2), -2);
  // The result, 25,000,000, would fit, but the product 20,000,000 * 120 = 2,400,000,000 goes past
  // 32 signed bits.
  EXPECT_THROW(RealPixels(20000000), std::overflow_error);
  ProcessSetup().qyScreenPixelsPerInch = 0;  // unknown resolution: the layout's own 96
  EXPECT_EQ(RealPixels(100), 100);
  EXPECT_EQ(VirtualPixels(100), 100);
}

TEST_F(SystemTest, RegistryKeys) {
  auto reg = CreateRegistry(crMachine);
  try {
    // With true the key must exist already; with false, as further down, the missing keys are
    // created.
    QyOpenKey(*reg, "\\Software\\A\\B", true);
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 28);
    EXPECT_EQ(e.Detail(), "HKEY_LOCAL_MACHINESoftware");
  }
  reg->CloseKey();
  QyOpenKey(*reg, "\\Software\\A\\B", false);
  EXPECT_EQ(reg->CurrentPath(), "Software\\A\\B");
  EXPECT_TRUE(QyCanEditKey(*reg));
  // Asking whether the key can be edited must leave no value of this name behind.
  EXPECT_FALSE(reg->ValueExists("__Corvalen__Test__"));
  reg->WriteString("Text", "1");
  // Without a leading backslash the path goes on from the current key, so this opens
  // Software\A\B\C; the trailing backslash is ignored.
  QyOpenKey(*reg, "C\\", false);
  reg->WriteString("Deep", "2");
  reg->CloseKey();
  try {
    QyOpenKey(*reg, "\\Software\\A\\Missing", true);
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Detail(), "HKEY_LOCAL_MACHINE\\Software\\A\\Missing");
  }
  reg->CloseKey();
  EXPECT_TRUE(QyKeyExists(*reg, "Software\\A\\B\\C"));

  CopyRegistryKey(crMachine, "\\Software\\A", crUser, "\\Software\\Copy");
  auto user = CreateRegistry(crUser);
  EXPECT_EQ(QyRootName(*user), "HKEY_CURRENT_USER");
  // Two levels below the copied key, so the copy must have taken the subkeys with their values.
  QyOpenKey(*user, "\\Software\\Copy\\B\\C", true);
  EXPECT_EQ(user->ReadString("Deep"), "2");
  CopyRegistryKey(crMachine, "\\Software\\Nothing", crUser, "\\Software\\Copy2");  // silent
}

TEST_F(SystemTest, NamesAndFolders) {
  for (auto [program, expected] :
       {std::pair{"/x/quillory", "Quillory"}, {"/x/my.app.exe", "My.exe"}}) {
    // The folder is dropped and the first letter raised. Of "my.app.exe" only the part before the
    // first dot and the last extension remain.
    SetProgramFileName(program);
    EXPECT_EQ(ModuleName(), expected);
  }
  setenv("XDG_CONFIG_HOME", Folder().c_str(), 1);
  EXPECT_EQ(GetShellFolderDir("AppData"), Folder() + "/");
  unsetenv("XDG_CONFIG_HOME");
  try {
    GetShellFolderDir("NoSuchFolder");
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 2);
  }
  EXPECT_FALSE(ComputerName().empty());
  EXPECT_EQ(FindUNCName(Folder()), Folder());
  EXPECT_EQ(FindUNCName(Folder() + "/none"), "");
  FindInternetTools();
  EXPECT_EQ(Process().qyInternetTools[ipIts], Process().qyInternetTools[ipHttp]);
  EXPECT_FALSE(Process().qyInternetTools[ipMailto].empty());
}

TEST_F(SystemTest, ResourceGuard) {
  CheckWindowsResources(0, 0, 0);  // nothing bound: nothing checked
  std::vector<int> asked;
  int free = 30;
  // The callback holds asked and free by reference: changing free below changes its answers, and
  // it must not be called once this test has returned.
  ProcessSetup().GetSystemResources = [&](int kind) {
    asked.push_back(kind);
    return free;
  };
  CheckWindowsResources(-1, 0, 0);  // a negative minimum is never asked about
  EXPECT_EQ(asked, (std::vector<int>{1, 2}));
  asked.clear();
  free = 18;
  EXPECT_THROW(CheckWindowsResources(-1, 0, 0), ECorvalenError);
  // The first kind that is too low raises the error, so kind 2 is no longer asked about.
  EXPECT_EQ(asked, (std::vector<int>{1}));  // graphics: 18 below 20
}

TEST_F(SystemTest, CopyDataBetweenProcesses) {
  // The process number keeps test runs going on at the same time from reaching each other's
  // receiver.
  const std::string cls = "TQyTestForm" + std::to_string(getpid());
  EXPECT_EQ(SendCopyDataMsg("", 1, nullptr), 0);
  EXPECT_EQ(SendCopyDataMsg(cls, 1, nullptr), 0);  // nobody listens
  // Created before the fork, so that the child finds a listener from its first message on.
  CopyDataReceiver receiver(cls);
  ASSERT_TRUE(receiver.Ok());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::vector<std::string> lines = {"A", "B"}, none;
    const bool ok = SendCopyDataMsg(cls, 4711, &lines) == 1 &&
                    SendCopyDataMsg(cls, 2, &none) == 1 && SendCopyDataMsg(cls, 3, nullptr) == 1;
    // Leaves at once, without running the test framework's end in the child. The exit status is
    // how the parent learns whether each send was answered with 1.
    _exit(ok ? 0 : 1);
  }
  std::vector<std::string> got;
  std::vector<std::string> raw;
  std::vector<std::uint32_t> codes;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(receiver.HandleOne(
        [&](const CopyDataMessage& m) {
          std::int64_t result = 0;
          codes.push_back(ReceiveCopyDataMsg(m, got, result));
          raw.push_back(m.hasData ? m.data : "<none>");
          return result;
        },
        10000));
    if (i == 0) {
      // Checked in the first round only, since the later messages carry no lines and leave got
      // empty.
      EXPECT_EQ(got, (std::vector<std::string>{"A", "B"}));
    }
  }
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(codes, (std::vector<std::uint32_t>{4711, 2, 3}));
  // Each line ends in "\r\n" and one zero byte closes the text: 3 + 3 + 1 = 7 bytes. An empty list
  // sends just the zero, a null list no data at all.
  EXPECT_EQ(raw, (std::vector<std::string>{std::string("A\r\nB\r\n\0", 7), std::string(1, '\0'),
                                           "<none>"}));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace qy
