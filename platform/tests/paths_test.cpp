/*
 * Exercises the path helpers in two ways: lookups that ignore case run on real folders built under
 * the test binary directory, while splitting, joining and Windows-to-local conversion are checked
 * on plain text. Drive and share mappings outlive the call that sets them, so the tests that add
 * some clear them at the end.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qy::paths {
namespace {

namespace fs = std::filesystem;

TEST(Paths, CaseInsensitiveLookup) {
  const fs::path root = fs::path(LUMI_TEST_BINARY_DIR) / "work" / "paths";
  // Leftovers of an earlier run would otherwise take part in the lookup.
  fs::remove_all(root);
  fs::create_directories(root / "Lang" / "FR");
  std::ofstream(root / "Lang" / "FR" / "QyLang.so") << "x";
  EXPECT_EQ(FindInFolderNoCase((root / "Lang" / "FR").string(), "qylang.so"),
            (root / "Lang" / "FR" / "QyLang.so").string());
  EXPECT_EQ(FindInFolderNoCase(root.string(), "missing"), "");
  EXPECT_EQ(ResolveNoCase((root / "lang" / "fr" / "QYLANG.SO").string()),
            (root / "Lang" / "FR" / "QyLang.so").string());
  // When a part cannot be found the path comes back as given: even "lang", which does match
  // "Lang", keeps its spelling.
  EXPECT_EQ(ResolveNoCase((root / "lang" / "xx").string()), (root / "lang" / "xx").string());
}

TEST(Paths, Parts) {
  EXPECT_EQ(FolderOf("/a/b/c.txt"), "/a/b");
  EXPECT_EQ(FolderOf("/c.txt"), "/");
  EXPECT_EQ(NameOf("/a/b/c.txt"), "c.txt");
  // A dot in a folder name does not start an extension.
  EXPECT_EQ(WithoutExtension("/a.b/c"), "/a.b/c");
  EXPECT_EQ(WithoutExtension("/a/prog.exe"), "/a/prog");
  EXPECT_EQ(Join("/a/", "b"), "/a/b");
  EXPECT_EQ(Join("/a", "b"), "/a/b");
}

}  // namespace
}  // namespace qy::paths

namespace qy::paths {
namespace {

TEST(Paths, WindowsFormsBecomeLocal) {
  // The cases for C: and \\other rely on having no mapping: C: then becomes the root and the share
  // goes under /net.
  ClearPathMappings();
  MapDrive('d', "/srv/data");
  MapShare("\\\\Server\\Share\\", "/mnt/share");
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"C:\\Reports\\a.qnd", "/Reports/a.qnd"},
      {"c:\\", "/"},
      {"D:\\Sales\\x.txt", "/srv/data/Sales/x.txt"},
      {"d:", "/srv/data"},
      {"\\\\SERVER\\share\\dir\\f.txt", "/mnt/share/dir/f.txt"},
      {"\\\\other\\pub\\f.txt", "/net/other/pub/f.txt"},
      {"Sub\\f.txt", "Sub/f.txt"},
      {"/already/local", "/already/local"},
      {"plain.txt", "plain.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToLocalForm(c.in), c.out) << c.in;
  ClearPathMappings();
}

TEST(Paths, WindowsFormResolvedIgnoringCase) {
  const fs::path root = fs::path(LUMI_TEST_BINARY_DIR) / "work" / "paths_win";
  fs::remove_all(root);
  fs::create_directories(root / "Data" / "Sales");
  std::ofstream(root / "Data" / "Sales" / "Q1.txt") << "x";
  // Mapped as 'E' and looked up as "e:", so the drive letter ignores case as the folders do.
  MapDrive('E', root.string());
  EXPECT_EQ(FromWindows("e:\\DATA\\sales\\q1.TXT"), (root / "Data" / "Sales" / "Q1.txt").string());
  ClearPathMappings();
}

}  // namespace
}  // namespace qy::paths
