// The retouching program's start: the mount holding the program (a fixture
// mountinfo: nested, overmounted, escaped and look-alike mount points) and
// the registry's machine key decide whether it offers the workstation
// installation.
#include "programs/pagemender/start_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/registry.h"

namespace qy::pagemender {
namespace {

// The stream is not checked here; a missing file gives an empty string, which the caller's
// ASSERT_FALSE on empty() catches before the table runs.
std::string Fixture() {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first two rows differ only in machineKey: the mount stays nfs4 and fromNetwork stays true,
// but an existing key turns notInstalledHere off. The suitecase row expects tmpfs, so a mount at
// /srv/suite must not match a path that merely begins with the same letters.
TEST(PagemenderStart, TheProgramsMountAndTheMachineKeyDecide) {
  const struct {
    const char* program;
    bool machineKey;
    const char* type;
    bool fromNetwork, notInstalledHere;
  } rows[] = {
      {"/srv/suite/bin/pagemender", false, "nfs4", true, true},
      {"/srv/suite/bin/pagemender", true, "nfs4", true, false},
      {"/srv/suite/local/bin/pagemender", false, "ext4", false, false},
      {"/srv/suitecase/bin/pagemender", false, "tmpfs", false, false},
      {"/mnt/office share/bin/pagemender", false, "cifs", true, true},
      {"/home/ann/remote/bin/pagemender", false, "fuse.sshfs", true, true},
      {"/mnt/old/bin/pagemender", false, "ext4", false, false},
      {"/usr/bin/pagemender", false, "ext4", false, false},
  };
  const std::string mountinfo = Fixture();
  ASSERT_FALSE(mountinfo.empty());
  for (const auto& row : rows) {
    EXPECT_EQ(MountFileSystemType(mountinfo, row.program), row.type) << row.program;
    const TStartDecision decision = DecideStart(mountinfo, row.program, row.machineKey);
    EXPECT_EQ(decision.fromNetwork, row.fromNetwork) << row.program;
    EXPECT_EQ(decision.notInstalledHere, row.notInstalledHere) << row.program;
  }
  // Lines with too few fields are passed over, and a program under no known mount yields an empty
  // type.
  EXPECT_EQ(MountFileSystemType("garbage\n1 2\n", "/x"), "");
}

TEST(PagemenderStart, TheMachineKeyIsReadFromTheRegistryLayer) {
  const std::filesystem::path hive =
      std::filesystem::temp_directory_path() / ("pagemender_hive_" + std::to_string(getpid()));
  std::filesystem::remove(hive);
  const std::string saved = RegistryHiveFile(RegistryHive::LocalMachine);
  // The machine hive is pointed at a file of this process alone, so the real one is neither read
  // nor changed; the saved name goes back at the end.
  SetRegistryHiveFile(RegistryHive::LocalMachine, hive.string());
  EXPECT_FALSE(MachineKeyExists());
  {
    // The inner block ends the Registry object's life before the key is looked up again.
    Registry machine(RegistryHive::LocalMachine);
    ASSERT_TRUE(machine.OpenKey("\\Software\\Corvalen\\Lumidesk", true));
    ASSERT_TRUE(machine.WriteString("Path", "/opt/lumidesk/"));
  }
  EXPECT_TRUE(MachineKeyExists());
  SetRegistryHiveFile(RegistryHive::LocalMachine, saved);
  std::filesystem::remove(hive);
}

}  // namespace
}  // namespace qy::pagemender
