/*
 * Checks the file and folder helpers against real files in the temporary folder of the fixture,
 * where P turns a relative name into a full path. Failures are compared by number through ErrorOf.
 * Copy progress, stopping and the site rules are steered by the shared state of CurrentRun and
 * ProcessSetup, which a test must set before the call that reads it.
 */
#include "lib/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "lib/tests/test_support.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// Make also creates the folders above the file. Its default content is one byte, so sizes in these
// tests equal file counts.
class FilesTest : public testing::FoundationTest {
 protected:
  void Make(const std::string& rel, const std::string& text = "x") const {
    fs::create_directories(fs::path(P(rel)).parent_path());
    std::ofstream(P(rel), std::ios::binary) << text;
  }
};

TEST_F(FilesTest, PathForms) {
  // Each row is a function, its input and the expected result. Note the inputs left alone: "/"
  // keeps its only slash at the end, and a leading "//" is not stripped.
  struct Case {
    std::string (*f)(const std::string&);
    const char *in, *out;
  } cases[] = {
      {WithEndSlash, "", ""},
      {WithEndSlash, "/a", "/a/"},
      {WithEndSlash, "/a/", "/a/"},
      {WithoutEndSlash, "/a/", "/a"},
      {WithoutEndSlash, "/", "/"},
      {WithBeginSlash, "a", "/a"},
      {WithBeginSlash, "", ""},
      {WithoutBeginSlash, "/a", "a"},
      {WithoutBeginSlash, "//srv/x", "//srv/x"},
      {WithoutBeginSlash, "/", ""},
      {ParentDir, "/A/B", "/A"},
      {ParentDir, "/A/B/", "/A"},
      {ParentDir, "/A", "/"},
      {ParentDir, "/", ""},
      {ParentDir, "a", ""},
      {RootDir, "/A/B", "/"},
      {RootDir, "a/b", "a"},
      {ExtractFilePrefix, "/a/report.v2.qnd", "report"},
  };
  // The message on failure shows the input but not the function, and several rows share an input.
  for (const auto& c : cases) EXPECT_EQ(c.f(c.in), c.out) << c.in;
  EXPECT_EQ(CheckExtension("", ".qnd"), "");
  // An extension already there is kept, even a different one. In the next case the dot belongs to
  // the folder, so the name still counts as having none, and the dot missing from "qnd" is
  // supplied.
  EXPECT_EQ(CheckExtension("/a/r.txt", ".qnd"), "/a/r.txt");
  EXPECT_EQ(CheckExtension("/a.b/r", "qnd"), "/a.b/r.qnd");
  EXPECT_EQ(CheckExtension("r", ""), "r.");
  std::string program, params;
  ExtractCommandParams("/opt/x.bin -a b", program, params);
  EXPECT_EQ(program, "/opt/x.bin");
  EXPECT_EQ(params, "-a b");
  // Without an extension nothing marks the end of the program name, so the whole text is taken as
  // the program.
  ExtractCommandParams("/opt/x -a", program, params);
  EXPECT_EQ(program, "/opt/x -a");
  EXPECT_EQ(params, "");
}

TEST_F(FilesTest, ContainmentAndRelativePaths) {
  Make("Root/Sub/f.txt");
  const std::string root = P("Root");
  EXPECT_TRUE(DirContains(root, P("ROOT/sub/x")));
  EXPECT_TRUE(DirContains(root, root));
  // The names share their first letters, but a match must end at a slash.
  EXPECT_FALSE(DirContains(root, P("RootOther/x")));
  EXPECT_FALSE(DirContains("", root));
  EXPECT_TRUE(DirContains(root, root + "/Sub/../Sub/f.txt"));
  EXPECT_EQ(ExtractRelativePath(P("Root/Sub/f.txt"), root + "/", false), "Sub/f.txt");
  // Only f.txt was made. For a file that does not exist the result keeps its leading slash.
  EXPECT_EQ(ExtractRelativePath(P("Root/Sub/g.txt"), root + "/", false), "/Sub/g.txt");
  EXPECT_EQ(ExtractRelativePath(P("Root/Sub/f.txt"), root, false), "Sub/f.txt");
  EXPECT_EQ(ExtractRelativePath("rel/f.txt", root, false), "rel/f.txt");
  EXPECT_EQ(ErrorOf([&] { ExtractRelativePath(P("Else/f.txt"), root, false); }), 14);
  // With true, a file outside the root gives its folder in brackets instead of error 14.
  EXPECT_EQ(ExtractRelativePath(P("Else/f.txt"), root, true),
            std::string("[") + P("Else") + "/]f.txt");
  // The local folder has no such file, so the shared one is used. When neither has it, the local
  // name is returned.
  EXPECT_EQ(LocalOrSharedFileName("Sub/f.txt", P("Local"), root), root + "/Sub/f.txt");
  EXPECT_EQ(LocalOrSharedFileName("none", P("Local"), root), P("Local") + "/none");
}

TEST_F(FilesTest, ListingAndSearching) {
  for (const char* f :
       {"T/b.qnd", "T/A.QND", "T/c.txt", "T/.hidden.qnd", "T/0ld/d.qnd", "T/Zeta/e.qnd",
        "T/#old/skipped.qnd", "T/-x/skipped.qnd", "T/Zeta/Bin/x.exe", "T/x.exe"})
    Make(f);
  std::vector<std::string> dirs;
  GetDirNames(P("T"), P("T"), dirs, true);
  // The base passed has no slash at its end, so the names keep theirs. In the next call it has
  // one, and they do not. Folders starting with "#" or "-" are passed over.
  EXPECT_EQ(dirs, (std::vector<std::string>{"/0ld", "/Zeta", "/Zeta/Bin"}));
  std::vector<std::string> files;
  GetFileNames(P("T"), "*.qnd", P("T/"), files, true);
  // Sorted without regard to case, with the files of a folder before those of its subfolders.
  EXPECT_EQ(files, (std::vector<std::string>{"A.QND", "b.qnd", "0ld/d.qnd", "Zeta/e.qnd"}));
  files.clear();
  GetFileNames(P("T"), "", "", files, false);
  EXPECT_EQ(files.size(), 4u);  // every plain, visible file: *.* takes names without a dot too
  EXPECT_EQ(DirFileCount(P("T")), 8);  // hidden files count, passed-over folders do not
  // A.QND and b.qnd with one byte each; the hidden file is left out here.
  EXPECT_EQ(SizeOfFiles(P("T/*.qnd")), 2);
  files.clear();
  SearchFiles(P("T"), "bin", "*.EXE", files);
  // The folder name matches in any case and at any depth. T/x.exe is not found because it is not
  // in a folder "bin".
  EXPECT_EQ(files, std::vector<std::string>{P("T/Zeta/Bin/x.exe")});
  EXPECT_EQ(SearchFile(P("T"), "", "nothing"), "");
  EXPECT_EQ(RealCaseFileName(P("t/zeta/BIN/X.exe")), P("T/Zeta/Bin/x.exe"));
}

TEST_F(FilesTest, CopyFileKeepsTimeAndMakesFolders) {
  Make("a.txt", std::string(25000, 'a'));
  // Fifty hours back, so a kept time cannot be confused with the time of copying.
  const fs::file_time_type stamp = fs::file_time_type::clock::now() - std::chrono::hours(50);
  fs::last_write_time(P("a.txt"), stamp);
  std::vector<int> progress;
  CurrentRun().CopyCallBack = [&](std::int32_t pct) { progress.push_back(pct); };
  // CopyFile needs the total for its percentages and the caller has to supply it.
  CurrentRun().BytesToCopy = 25000;
  // The slash at the end marks the target as a folder, so the file keeps its name.
  CopyFile(P("a.txt"), P("Out/New/"));
  EXPECT_EQ(ReadFile(P("Out/New/a.txt")), std::string(25000, 'a'));
  EXPECT_EQ(fs::last_write_time(P("Out/New/a.txt")), stamp);
  // Reports come after every 10000 bytes and at the end: 10000, 20000 and 25000 of 25000.
  EXPECT_EQ(progress, (std::vector<int>{40, 80, 100}));

  // Missing BytesToCopy with a callback fails before anything is written.
  CurrentRun().BytesToCopy = 0;
  EXPECT_EQ(ErrorOf([&] { CopyFile(P("a.txt"), P("b.txt")); }), 2);
  EXPECT_FALSE(fs::exists(P("b.txt")));
  CurrentRun().CopyCallBack = nullptr;
  EXPECT_EQ(ErrorOf([&] { CopyFile(P("missing"), P("b.txt")); }), 4);
  Make("plain");
  // A plain file stands where the folder would have to be.
  EXPECT_EQ(ErrorOf([&] { CopyFile(P("a.txt"), P("plain/b.txt")); }), 9);
  // A program copied can still be started; a plain file does not become one.
  Make("run.sh", "#!/bin/sh\n");
  fs::permissions(P("run.sh"), fs::perms::owner_exec, fs::perm_options::add);
  CopyFile(P("run.sh"), P("Out/"));
  CopyFile(P("a.txt"), P("Out/"));
  EXPECT_EQ(::access(P("Out/run.sh").c_str(), X_OK), 0);
  EXPECT_NE(::access(P("Out/a.txt").c_str(), X_OK), 0);
}

TEST_F(FilesTest, CopyFileOntoItselfLeavesTheSource) {
  Make("Dir/same.txt", "precious");
  // A hard link has a different path but is the same file, so comparing names would not be enough.
  // Opening the target for writing would empty the source.
  fs::create_hard_link(P("Dir/same.txt"), P("Dir/link.txt"));
  // The working folder belongs to the whole process and is set back after the copies.
  const fs::path old = fs::current_path();
  fs::current_path(P("Dir"));
  CopyFile("same.txt", P("Dir/same.txt"));         // relative against absolute
  CopyFile("same.txt", P("Dir/./../Dir/"));        // into its own folder
  CopyFile(P("Dir/link.txt"), P("Dir/same.txt"));  // two names of one file
  fs::current_path(old);
  EXPECT_EQ(ReadFile(P("Dir/same.txt")), "precious");
}

TEST_F(FilesTest, StoppedCopyLeavesNoPartialFile) {
  Make("big.bin", std::string(50000, 'b'));
  // The first report is 20 percent and lets the copy go on; the second is 40 and stops it, when
  // part of the target has been written.
  CurrentRun().CopyCallBack = [](std::int32_t pct) { CurrentRun().StopCopy = pct >= 40; };
  CurrentRun().BytesToCopy = 50000;
  EXPECT_EQ(ErrorOf([&] { CopyFile(P("big.bin"), P("part.bin")); }), 21);
  EXPECT_FALSE(fs::exists(P("part.bin")));
}

TEST_F(FilesTest, CopyFilesAndTrees) {
  for (const char* f : {"S/a.txt", "S/b.dat", "S/.h", "S/Sub/c.txt", "S/#skip/d.txt"}) Make(f);
  CurrentRun().CopyCallBack = [](std::int32_t) {};
  CopyFiles(P("S/*.txt"), P("D1"));
  // Unlike CopyFile, CopyFiles works out the total itself: one matching file of one byte.
  EXPECT_EQ(CurrentRun().BytesToCopy, 1);
  EXPECT_TRUE(fs::exists(P("D1/a.txt")));
  EXPECT_FALSE(fs::exists(P("D1/b.dat")));
  CurrentRun().CopyCallBack = nullptr;
  CopyTree(P("S"), P("D2"));
  for (const char* f : {"D2/a.txt", "D2/b.dat", "D2/.h", "D2/Sub/c.txt"})
    EXPECT_TRUE(fs::exists(P(f))) << f;
  EXPECT_FALSE(fs::exists(P("D2/#skip")));
  RenameDir(P("D2"), P("D3"));
  EXPECT_FALSE(fs::exists(P("D2")));
  EXPECT_TRUE(fs::exists(P("D3/Sub/c.txt")));
}

// The walk passes over "#old" and linked folders; a rename must still keep
// what they hold rather than delete it with the old folder.
TEST_F(FilesTest, RenameDirLosesNothingTheWalkPassesOver) {
  for (const char* f : {"R/a.txt", "R/#old/keep.txt", "R/-x/keep.txt", "Target/t.txt"}) Make(f);
  // The link points outside R. After the rename it must still be a link, not a copied folder.
  fs::create_directory_symlink(P("Target"), P("R/link"));
  RenameDir(P("R"), P("R2"));
  EXPECT_FALSE(fs::exists(P("R")));
  for (const char* f : {"R2/a.txt", "R2/#old/keep.txt", "R2/-x/keep.txt", "R2/link/t.txt"})
    EXPECT_TRUE(fs::exists(P(f))) << f;
  EXPECT_TRUE(fs::is_symlink(P("R2/link")));

  // Into a folder that already holds files the tree is copied; what the copy
  // passes over keeps the old folder in place.
  Make("R3/other.txt");
  // R3 has a file of its own, so the tree is copied and not moved as a whole. "#old", "-x" and the
  // link stay in R2, which cannot be removed, and error 51 reports it. The files already copied
  // remain in R3.
  EXPECT_EQ(ErrorOf([&] { RenameDir(P("R2"), P("R3")); }), 51);
  EXPECT_TRUE(fs::exists(P("R3/a.txt")));
  EXPECT_TRUE(fs::exists(P("R2/#old/keep.txt")));
}

TEST_F(FilesTest, DeletingRespectsLocks) {
  Make("L/locked.txt");
  Make("L/Thumbs.db");
  Make("L/Sub/free.txt");
  const int lock1 = OpenFileDenyWriters(P("L/locked.txt"));
  const int lock2 = OpenFileDenyWriters(P("L/Thumbs.db"));
  ASSERT_GE(lock1, 0);
  EXPECT_TRUE(IsFileLocked(P("L/locked.txt")));
  EXPECT_EQ(ErrorOf([&] { DelFile(P("L/locked.txt")); }), 11);
  EXPECT_EQ(ErrorOf([&] { DelFile(P("L/THUMBS.DB")); }), -1);
  DelFile(P("L/missing"));
  // The flag decides what a leftover means: with false the locked file simply stays, with true the
  // same situation raises 51.
  EXPECT_EQ(ErrorOf([&] { DelTree(P("L"), false); }), -1);
  EXPECT_TRUE(fs::exists(P("L/locked.txt")));
  EXPECT_EQ(ErrorOf([&] { DelTree(P("L"), true); }), 51);
  // A waiting time of 0 gives up at once while the lock is held.
  EXPECT_EQ(ErrorOf([&] { WaitForUnlock(P("L/locked.txt"), 0); }), 11);
  // Drops the lock after 50 ms, while the main thread is already waiting with the default time. It
  // uses lock1 by reference, so it is joined before the test ends.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::close(lock1);
  });
  WaitForUnlock(P("L/locked.txt"));
  release.join();
  ::close(lock2);
  DelTree(P("L"), true);
  EXPECT_FALSE(fs::exists(P("L")));
}

TEST_F(FilesTest, ReadOnlyMark) {
  Make("ro.txt");
  ::chmod(P("ro.txt").c_str(), 0444);
  EXPECT_TRUE(IsFileReadOnly(P("ro.txt")));
  // The order matters: asking whether the file is locked also removes its read-only mark, as the
  // next line shows.
  EXPECT_FALSE(IsFileLocked(P("ro.txt")));
  EXPECT_FALSE(IsFileReadOnly(P("ro.txt")));
  EXPECT_FALSE(IsFileLocked(P("missing")));
  EXPECT_EQ(ErrorOf([&] { CheckFileExists(P("missing")); }), 4);
}

TEST_F(FilesTest, TemporaryNamesAreCreatedAtOnce) {
  // The file exists as soon as its name is returned, so the second call cannot choose the same
  // one.
  const std::string file = GetTempFileName(Folder(), ".tmp");
  const std::string other = GetTempFileName(Folder(), ".tmp");
  EXPECT_NE(file, other);
  EXPECT_EQ(fs::path(file).filename().string().rfind("__", 0), 0u);
  EXPECT_EQ(fs::path(file).extension(), ".tmp");
  EXPECT_TRUE(fs::is_regular_file(file));
  // An empty extension asks for a folder instead of a file.
  const std::string dir = GetTempFileName(Folder(), "");
  EXPECT_TRUE(fs::is_directory(dir));
  const std::string temp = MakeTempDir();
  EXPECT_TRUE(IsTempDir(temp));
  EXPECT_EQ(temp.back(), '/');
  // The test removes this folder itself, since it did not choose where MakeTempDir puts it.
  DelTree(temp, true);
  MakeDir(P("New/Deeper/"));
  EXPECT_TRUE(fs::is_directory(P("New/Deeper")));
  Make("plain");
  EXPECT_EQ(ErrorOf([&] { MakeDir(P("plain/x")); }), 15);
}

TEST_F(FilesTest, PhysicalLocationStaysInTheSite) {
  fs::create_directories(P("Site/Pages"));
  const std::string site = P("Site");
  // With neither mute mode nor a website root set, the path comes back unchanged.
  EXPECT_EQ(PhysicalLocation("../img/a.gif", site + "/Pages/"),
            "../img/a.gif");  // not inside a site
  CurrentRun().qyMuteMode = true;
  EXPECT_EQ(PhysicalLocation("../img/a.gif", site + "/Pages/"), site + "/img/a.gif");
  // A path from the root has nothing to start from while both the base and the website root are
  // empty.
  EXPECT_EQ(ErrorOf([&] { PhysicalLocation("/img/a.gif", ""); }), 29);
  ProcessSetup().qyWebsiteRootPath = site + "/";
  // Backslashes count as slashes, an empty base means the site root, a leading "//" also starts
  // there, and "." and ".." are resolved.
  struct Case {
    const char *path, *base, *expected;
  } cases[] = {
      {"..\\img\\a.gif", "/Pages/", "/img/a.gif"},
      {"img/a.gif", "", "/img/a.gif"},
      {"//img/a.gif", "/Pages/", "/img/a.gif"},
      {"/img/./x/../a.gif", "", "/img/a.gif"},
  };
  for (const auto& c : cases) {
    // An empty base must stay empty; prefixing the site would test a different case.
    const std::string base = *c.base ? site + c.base : "";
    EXPECT_EQ(PhysicalLocation(c.path, base), site + c.expected) << c.path;
  }
  EXPECT_EQ(PhysicalLocation(site + "/Pages/p.html", ""), site + "/Pages/p.html");
  // A path with a drive letter is returned untouched.
  EXPECT_EQ(PhysicalLocation("C:\\x.gif", ""), "C:\\x.gif");
  // From Pages, the first ".." reaches the site root and the second leaves it. In the last path
  // "img/.." cancels out, and the two that follow lead outside again.
  for (const char* escape : {"../../etc/passwd", "//../secret", "img/../../../etc/passwd"})
    EXPECT_EQ(ErrorOf([&] { PhysicalLocation(escape, site + "/Pages/"); }), 14) << escape;
}

}  // namespace
}  // namespace qy
