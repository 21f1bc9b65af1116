#include "lib/zip/zip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/tests/test_support.h"
#include "lib/zip/zip_library.h"
#include "platform/spawn.h"

namespace fs = std::filesystem;

namespace qy::testing {
namespace {

class ZipTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    // The folder an export leaves: pages, a sub-folder of pictures, a name
    // with an accent, and a link that must not be followed into the archive.
    Write("pages/Sample1.htm", "<html>1</html>");
    Write("pages/Sample2.htm", "<html>2</html>");
    Write("pages/images/logo.png", std::string("\x89PNG\r\n\x1a\n\0\1", 10));
    Write("pages/Relevé.txt", "relevé");
    fs::create_symlink("/etc/passwd", P("pages/passwd"));
    fs::create_directories(P("out"));
  }
  void Write(const std::string& name, const std::string& text) {
    fs::create_directories(fs::path(P(name)).parent_path());
    std::ofstream(P(name), std::ios::binary) << text;
  }
  static std::string Output(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[512];
      while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
      ::pclose(pipe);
    }
    return output;
  }
  static std::string PythonList(const std::string& archive) {
    return Output("/usr/bin/python3 '" LUMI_TEST_SOURCE_DIR "/zip_tool.py' list '" + archive + "'");
  }
  static std::string Md5(const std::string& text) {
    return Output("printf '%s' '" + text + "' | md5sum | cut -c1-32");
  }
  static std::vector<std::string> FilesBelow(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      names.push_back(e.path().lexically_relative(dir));
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ZipTest, ZipDirPassesUnzipAndPythonsZipfile) {
  const std::string archive = P("out/pages.zip");
  Write("out/pages.zip", "an older archive");
  ZipDir(P("pages"), archive);
  EXPECT_EQ(RunProgram({"unzip", "-tq", archive}), 0);
  const std::string listing = PythonList(archive);
  const std::string expected = "Relevé.txt\t" + Trim(Md5("relevé"), kBlanksAndControls) +
                               "\nSample1.htm\t" + Trim(Md5("<html>1</html>"), kBlanksAndControls) +
                               "\nSample2.htm\t" + Trim(Md5("<html>2</html>"), kBlanksAndControls) +
                               "\n";
  EXPECT_EQ(listing.substr(0, expected.size()), expected) << listing;
  EXPECT_NE(listing.find("images/logo.png\t"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("passwd"), std::string::npos) << listing;

  std::string detail;
  EXPECT_EQ(ErrorOf([&] { ZipDir(P("nowhere"), P("out/none.zip")); }, &detail), 9);
  EXPECT_EQ(detail, P("out/none.zip"));
  EXPECT_FALSE(fs::exists(P("out/none.zip")));
}

TEST_F(ZipTest, AStoppedZipLeavesNoArchive) {
  int calls = 0;
  TZipCallbacks callbacks;
  callbacks.Progress = [&](const std::string&, double) { ++calls; };
  callbacks.Abort = [&] { return calls >= 2; };
  EXPECT_EQ(ErrorOf([&] { ZipDir(P("pages"), P("out/pages.zip"), callbacks); }), 9);
  EXPECT_TRUE(FilesBelow(P("out")).empty());

  // Stopped while the archive is written.
  double last = 0;
  callbacks.Progress = [&](const std::string&, double done) { last = done; };
  callbacks.Abort = [&] { return last > 0.5; };
  EXPECT_FALSE(TZip(callbacks).ZipAddPath(P("pages"), P("out/pages.zip")));
  EXPECT_TRUE(FilesBelow(P("out")).empty());
}

TEST_F(ZipTest, UnzipExtractByMaskWithAndWithoutFolders) {
  ZipDir(P("pages"), P("out/pages.zip"));
  ASSERT_TRUE(UnzipExtract(P("out/pages.zip"), "Sample*.*", P("flat"), false));
  EXPECT_EQ(FilesBelow(P("flat")), (std::vector<std::string>{"Sample1.htm", "Sample2.htm"}));
  EXPECT_EQ(ReadFile(P("flat/Sample2.htm")), "<html>2</html>");

  UnzipFile(P("out/pages.zip"), P("whole"));
  EXPECT_EQ(FilesBelow(P("whole")),
            (std::vector<std::string>{"Relevé.txt", "Sample1.htm", "Sample2.htm", "images",
                                      "images/logo.png"}));
  EXPECT_EQ(ReadFile(P("whole/images/logo.png")), ReadFile(P("pages/images/logo.png")));

  EXPECT_FALSE(UnzipExtract(P("out/pages.zip"), "*.pdf", P("none"), false));
  Write("out/broken.zip", "PK not really");
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { UnzipFile(P("out/broken.zip"), P("broken")); }, &detail), 3);
  EXPECT_EQ(detail, P("out/broken.zip"));
}

TEST_F(ZipTest, EntriesThatWouldLandOutsideTheTargetAreRefused) {
  ASSERT_EQ(
      RunProgram({"/usr/bin/python3", LUMI_TEST_SOURCE_DIR "/zip_tool.py", "hostile", P("out")}),
      0);
  fs::create_directories(P("target/inner"));
  for (const char* archive :
       {"dotdot.zip", "deep.zip", "absolute.zip", "backslash.zip", "link.zip"}) {
    EXPECT_FALSE(UnzipExtract(P(std::string("out/") + archive), "*.*", P("target/inner"), true))
        << archive;
    EXPECT_FALSE(UnzipExtract(P(std::string("out/") + archive), "*.*", P("target/inner"), false))
        << archive;
    EXPECT_EQ(ErrorOf([&] { UnzipFile(P(std::string("out/") + archive), P("target/inner")); }), 3);
  }
  // Nothing was written, neither inside the target nor beside it.
  EXPECT_EQ(FilesBelow(P("target")), (std::vector<std::string>{"inner"}));

  // A link already in the target is not followed either.
  fs::create_symlink(P("pages"), P("target/inner/images"));
  ZipDir(P("pages"), P("out/pages.zip"));
  Write("pages/images/logo.png", "original");
  EXPECT_FALSE(UnzipExtract(P("out/pages.zip"), "*.*", P("target/inner"), true));
  EXPECT_EQ(ReadFile(P("pages/images/logo.png")), "original");
}

// An entry whose data turns out bad after part of it was written leaves no
// half-written file behind; the entries before it stay.
TEST_F(ZipTest, AnEntryFailingPartWayLeavesNoFile) {
  ASSERT_EQ(RunProgram({"/usr/bin/python3", LUMI_TEST_SOURCE_DIR "/zip_tool.py", "corrupt",
                        P("out/corrupt.zip")}),
            0);
  for (const bool withFolders : {false, true}) {
    fs::remove_all(P("target"));
    EXPECT_FALSE(UnzipExtract(P("out/corrupt.zip"), "*.*", P("target"), withFolders));
    EXPECT_EQ(FilesBelow(P("target")), (std::vector<std::string>{"ok.txt"})) << withFolders;
  }
}

// An entry whose data inflates past the size it declares (1 KB declared, 4
// MB of data) is a damaged archive: stopped at its declared size, far below
// the unpack cap, with no file left; read into memory it is refused too.
TEST_F(ZipTest, AnEntryInflatingPastItsDeclaredSizeIsDamaged) {
  ASSERT_EQ(RunProgram({"/usr/bin/python3", LUMI_TEST_SOURCE_DIR "/zip_tool.py", "liar",
                        P("out/liar.zip")}),
            0);
  const std::uint64_t cap = Process().qyMaxUnzipBytes;
  // Under a cap of 2 MB the entry would be refused as too large had it
  // been inflated past 1 KB.
  for (const std::uint64_t limit : {cap, std::uint64_t(2) << 20}) {
    ProcessSetup().qyMaxUnzipBytes = limit;
    fs::remove_all(P("target"));
    std::string detail;
    EXPECT_EQ(ErrorOf([&] { UnzipFile(P("out/liar.zip"), P("target")); }, &detail),
              Msg::FileCorrupted)
        << limit;
    EXPECT_EQ(detail, P("out/liar.zip"));
    EXPECT_FALSE(fs::exists(P("target/bomb.bin")));
  }
  ProcessSetup().qyMaxUnzipBytes = cap;
  EXPECT_FALSE(ZipReadEntries(P("out/liar.zip"), std::size_t(1) << 30));
}

// What one archive may unpack is capped: past the cap the archive is refused
// whole with 1239 and nothing is left in the target.
TEST_F(ZipTest, AnArchivePastTheUnpackCapIsRefusedWhole) {
  Write("big/small.txt", "small");
  Write("big/zeros.bin", std::string(3 << 20, '\0'));
  ZipDir(P("big"), P("out/big.zip"));
  const std::uint64_t cap = Process().qyMaxUnzipBytes;
  ProcessSetup().qyMaxUnzipBytes = 1 << 20;
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { UnzipFile(P("out/big.zip"), P("target")); }, &detail), Msg::DataTooLarge);
  EXPECT_EQ(detail, P("out/big.zip"));
  EXPECT_EQ(ErrorOf([&] { UnzipExtract(P("out/big.zip"), "*.bin", P("target"), false); }),
            Msg::DataTooLarge);
  EXPECT_TRUE(!fs::exists(P("target")) || FilesBelow(P("target")).empty());
  // Under the cap the same archive unpacks.
  ProcessSetup().qyMaxUnzipBytes = cap;
  UnzipFile(P("out/big.zip"), P("target"));
  EXPECT_EQ(fs::file_size(P("target/zeros.bin")), 3u << 20);
}

// libzip is loaded at the first archive: a library that is missing, or is
// not libzip, is told by its own number with the reason.
TEST_F(ZipTest, AZipLibraryThatDoesNotLoadIsToldByNumber) {
  std::string detail;
  EXPECT_EQ(ErrorOf([] { TZipLibrary("libabsent-lumidesk.so.4"); }, &detail), 11920);
  EXPECT_NE(detail.find("libabsent-lumidesk.so.4"), std::string::npos) << detail;
  EXPECT_EQ(ErrorOf([] { TZipLibrary("libz.so.1"); }, &detail), 11920);
  EXPECT_EQ(detail, "libz.so.1: zip_open");
}

}  // namespace
}  // namespace qy::testing
