#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/paths.h"

namespace qy::paths {
namespace {

namespace fs = std::filesystem;

TEST(Paths, CaseInsensitiveLookup) {
  const fs::path root = fs::path(LUMI_TEST_BINARY_DIR) / "work" / "paths";
  fs::remove_all(root);
  fs::create_directories(root / "Lang" / "FR");
  std::ofstream(root / "Lang" / "FR" / "QyLang.so") << "x";
  EXPECT_EQ(FindInFolderNoCase((root / "Lang" / "FR").string(), "qylang.so"),
            (root / "Lang" / "FR" / "QyLang.so").string());
  EXPECT_EQ(FindInFolderNoCase(root.string(), "missing"), "");
  EXPECT_EQ(ResolveNoCase((root / "lang" / "fr" / "QYLANG.SO").string()),
            (root / "Lang" / "FR" / "QyLang.so").string());
  EXPECT_EQ(ResolveNoCase((root / "lang" / "xx").string()), (root / "lang" / "xx").string());
}

TEST(Paths, Parts) {
  EXPECT_EQ(FolderOf("/a/b/c.txt"), "/a/b");
  EXPECT_EQ(FolderOf("/c.txt"), "/");
  EXPECT_EQ(NameOf("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(WithoutExtension("/a.b/c"), "/a.b/c");
  EXPECT_EQ(WithoutExtension("/a/prog.exe"), "/a/prog");
  EXPECT_EQ(Join("/a/", "b"), "/a/b");
  EXPECT_EQ(Join("/a", "b"), "/a/b");
}

}  // namespace
}  // namespace qy::paths
