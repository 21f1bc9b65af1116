#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qy {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(LUMI_TEST_BINARY_DIR) / "work" /
              ("atomic_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static bool Append(const fs::path& file, const std::string& more) {
    return UpdateFileAtomically(file.string(), [&](std::string& text) {
      text += more;
      return true;
    });
  }

  fs::path folder_;
};

TEST_F(AtomicFileTest, AChangeNotNeededLeavesNoFileBehind) {
  const fs::path file = folder_ / "settings.ini";
  EXPECT_TRUE(UpdateFileAtomically(file.string(), [](std::string&) { return false; }));
  EXPECT_FALSE(fs::exists(file));
  ASSERT_TRUE(Append(file, "a=1\n"));
  ::chmod(file.c_str(), 0600);
  EXPECT_TRUE(UpdateFileAtomically(file.string(), [](std::string&) { return false; }));
  ASSERT_TRUE(Append(file, "b=2\n"));
  EXPECT_EQ(ReadWholeFile(file.string()), "a=1\nb=2\n");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// A settings file that is a symbolic link stays one: its target is updated.
TEST_F(AtomicFileTest, SymbolicLinksAreFollowed) {
  fs::create_directories(folder_ / "dotfiles");
  fs::create_directories(folder_ / "home");
  const fs::path target = folder_ / "dotfiles" / "real.ini";
  std::ofstream(target) << "a=1\n";
  const fs::path link = folder_ / "home" / "link.ini";
  fs::create_symlink("../dotfiles/real.ini", link);
  const fs::path chained = folder_ / "chained.ini";
  fs::create_symlink(link, chained);

  ASSERT_TRUE(Append(link, "b=2\n"));
  ASSERT_TRUE(Append(chained, "c=3\n"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_symlink(chained));
  EXPECT_EQ(ReadWholeFile(target.string()), "a=1\nb=2\nc=3\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "home"), fs::directory_iterator()), 1);

  // A link whose target does not exist yet: the target is made.
  const fs::path dangling = folder_ / "home" / "new.ini";
  fs::create_symlink("../dotfiles/new.ini", dangling);
  ASSERT_TRUE(Append(dangling, "x=1\n"));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(ReadWholeFile((folder_ / "dotfiles" / "new.ini").string()), "x=1\n");
}

// A writer killed between naming its new file and renaming it leaves the
// hidden temporary; the next replacement of the file removes it, but not the
// one a live writer is still writing (named, for a writer that opens it by
// its name).
TEST_F(AtomicFileTest, TheNextWriterRemovesWhatAKilledOneLeft) {
  const fs::path file = folder_ / "report.qnd";
  const fs::path killed = folder_ / ".report.qnd.Kd9x2Q";
  std::ofstream(killed) << "half";
  ReplacementFile live(file.string(), true);
  ASSERT_FALSE(live.TempName().empty());
  ASSERT_TRUE(fs::exists(live.TempName()));

  ReplacementFile next(file.string());
  ASSERT_TRUE(WriteAll(next.Fd(), "whole"));
  ASSERT_TRUE(next.Place());
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(live.TempName()));
  EXPECT_EQ(ReadWholeFile(file.string()), "whole");
  ASSERT_TRUE(WriteAll(live.Fd(), "later"));
  ASSERT_TRUE(live.Place());
  EXPECT_EQ(ReadWholeFile(file.string()), "later");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// Before a program writes in a folder it removes what killed writers of any
// file left there: files and folders named as ours that no live writer
// holds locked. A live writer's file or folder, another user's, a link and
// names that are not ours (another program's ".name.XXXXXX") stay.
TEST_F(AtomicFileTest, AFolderIsRidOfEveryTemporaryKilledWritersLeft) {
  const auto make = [&](const std::string& name) {
    std::ofstream(folder_ / name) << "half";
    return folder_ / name;
  };
  const fs::path killedFile = make(".Sales.pdf.qy-Kd9x2Q");
  const fs::path killedFolder = folder_ / ".Sales_Fichiers.qy-a1B2c3";
  fs::create_directories(killedFolder / "inner");
  std::ofstream(killedFolder / "inner" / "Logo.png") << "half";
  // A link named as ours leads elsewhere: neither it nor what it leads to goes.
  fs::create_directories(folder_ / "elsewhere");
  std::ofstream(folder_ / "elsewhere" / "kept.txt") << "kept";
  fs::create_directory_symlink(folder_ / "elsewhere", folder_ / ".link.qy-Zz9Zz9");
  std::vector<fs::path> kept = {make(".notes.txt.Ab12Cd"),   make(".x.qy-abc"),
                                make("Sales.pdf.qy-Kd9x2Q"), make(".Sales.pdf.qy-Kd9x2"),
                                folder_ / ".link.qy-Zz9Zz9", folder_ / "elsewhere" / "kept.txt"};
  if (::geteuid() == 0) {
    kept.push_back(make(".theirs.pdf.qy-Tt5Tt5"));
    ASSERT_EQ(::chown(kept.back().c_str(), 65534, 65534), 0);
  }
  ReplacementFile live((folder_ / "Other.htm").string(), true);
  HiddenFolder liveFolder((folder_ / "Other_Fichiers").string());
  ASSERT_FALSE(live.TempName().empty());
  ASSERT_FALSE(liveFolder.Path().empty());
  EXPECT_EQ(fs::path(liveFolder.Path()).filename().string().rfind(".Other_Fichiers.qy-", 0), 0u);
  kept.push_back(live.TempName());
  kept.push_back(liveFolder.Path());

  RemoveStaleTemporariesIn(folder_.string());
  EXPECT_FALSE(fs::exists(killedFile));
  EXPECT_FALSE(fs::exists(killedFolder));
  for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
  ASSERT_TRUE(WriteAll(live.Fd(), "whole"));
  ASSERT_TRUE(live.Place());
  EXPECT_EQ(ReadWholeFile((folder_ / "Other.htm").string()), "whole");
}

}  // namespace
}  // namespace qy
