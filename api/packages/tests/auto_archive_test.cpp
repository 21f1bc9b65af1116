// The self-extracting and self-installing programs built from Python-made
// zips with the suite's ELF stubs (and a foreign stub taking the unzip
// library): Python's struct reads the header behind the marker, zipfile
// opens the appended archive, and the programs run.
#include "api/packages/auto_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "lib/messages.h"
#include "lib/tests/test_support.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// make: writes a zip of the (name, text) pairs given as arguments.
// check: prints the header numbers behind the marker, the texts (as repr)
// and the names zipfile reads from the program file.
constexpr const char* kScript = R"(import struct, sys, zipfile
if sys.argv[1] == "make":
    with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_STORED) as z:
        for name, text in zip(sys.argv[3::2], sys.argv[4::2]):
            z.writestr(name, text)
    sys.exit(0)
data = open(sys.argv[2], "rb").read()
at = data.index(b"#NELAVROC#") + 10
if sys.argv[1] == "extract":
    unzip, start = struct.unpack("<II", data[at:at + 8])
    print("offsets", unzip, start)
    texts = [data[at + 8 + o:at + 8 + o + n] for o, n in ((0, 49), (49, 49), (98, 49), (147, 49), (196, 41))]
    print("texts", [t.decode() for t in texts])
else:
    print("offsets", *struct.unpack("<III", data[at:at + 12]))
print("names", sorted(zipfile.ZipFile(sys.argv[2]).namelist()))
)";

// The fixture gives each test its own copy of the stubs and a small Python script. A test builds a
// zip through Python(), turns it into a program with MakeAutoExtract or MakeAutoInstallator, reads
// that program back through Python() and starts it through Run(). Python thus checks the header
// and the archive independently of the code that wrote them.
class AutoArchiveTest : public testing::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    std::ofstream(P("archive.py")) << kScript;
    // The stubs lie beside the running program (the fixture's folder_).
    const fs::path bin = fs::path(LUMI_SUITE_DIR) / "bin";
    // The stubs are copied rather than used in place because some tests overwrite or remove them.
    // copy_file throws when a source is missing, so an incomplete suite folder already fails here.
    for (const char* file : {"AutoExtractor.dat", "AutoInstallator.dat", "AutoInstallator.ini"})
      fs::copy_file(bin / file, folder_ / file);
  }
  // Each argument goes between single quotes, so the shell leaves spaces, newlines, double quotes
  // and $ alone, which the install script passed further down relies on. An argument must not hold
  // a single quote itself, since that would end the quoting.
  std::string Python(const std::vector<std::string>& args, int* rc = nullptr) {
    std::string command = "/usr/bin/python3 '" + P("archive.py") + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    return Run(command, rc);
  }
  // Runs the command through the shell and returns what it printed, with its error output mixed in
  // so that a failing expectation can show it. The exit code is known only after pclose has waited
  // for the command.
  static std::string Run(const std::string& command, int* rc = nullptr) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = ::pclose(pipe);
    if (rc) *rc = WEXITSTATUS(status);
    return output;
  }
  // Returns 0 when `f` raises nothing, and `detail` then keeps its old value. Exceptions of other
  // types pass through and fail the test.
  static int ErrorOf(const std::function<void()>& f, std::string* detail) {
    try {
      f();
    } catch (const ECorvalenError& e) {
      *detail = e.Detail();
      return e.Number();
    }
    return 0;
  }
  // Every file below the folder as "path=content;", by path.
  std::string Files(const fs::path& folder) {
    // Directory iteration has no fixed order, so the set sorts the entries before they are joined
    // and the result can be compared with one literal string.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file())
        files.insert(fs::relative(entry.path(), folder).string() + "=" + ReadFile(entry.path()));
    std::string list;
    for (const std::string& f : files) list += f + ";";
    return list;
  }
};

TEST_F(AutoArchiveTest, SelfExtractorHeaderArchiveAndRun) {
  Python({"make", P("Data.zip"), "a.txt", "alpha", "sub/b.txt", "beta"});
  // Sixty characters do not fit the 49-byte text field, so the header and the program's output are
  // both expected to hold the first 49.
  const std::string longText(60, 'x');
  // The empty second argument leaves the program's name to be derived from the zip: Data.zip gives
  // Data.exe in the same folder. The final false keeps the zip.
  MakeAutoExtract(P("Data.zip"), "", "Title", "", longText, "", "End", false);
  const std::string exe = P("Data.exe");
  ASSERT_TRUE(fs::exists(exe));
  EXPECT_TRUE(fs::exists(P("Data.zip"))) << "kept when not asked to delete";
  const auto stubSize = fs::file_size(P("AutoExtractor.dat"));
  // The sum is exact because the header is filled in inside the stub, over the bytes behind its
  // marker, and does not lengthen the file.
  EXPECT_EQ(fs::file_size(exe), stubSize + fs::file_size(P("Data.zip")));
  const std::string pad49(49, ' ');
  // Both offsets equal the stub size, as no unzip library lies between stub and archive here. The
  // texts are padded with spaces to their field widths: "Title" plus 44 for a field of 49, "End"
  // plus 38 for the last field of 41.
  EXPECT_EQ(Python({"extract", exe}),
            "offsets " + std::to_string(stubSize) + " " + std::to_string(stubSize) + "\n" +
                "texts ['Title" + pad49.substr(5) + "', '" + pad49 + "', '" +
                longText.substr(0, 49) + "', '" + pad49 + "', 'End" + std::string(38, ' ') +
                "']\nnames ['a.txt', 'sub/b.txt']\n");
  int rc = -1;
  const std::string out = Run("'" + exe + "' '" + P("out") + "'", &rc);
  EXPECT_EQ(rc, 0) << out;
  // The padding is gone from the printed lines, and the two blank texts print no line at all.
  EXPECT_EQ(out, "Title\n" + longText.substr(0, 49) + "\nEnd\n");
  EXPECT_EQ(Files(P("out")), "a.txt=alpha;sub/b.txt=beta;");
}

TEST_F(AutoArchiveTest, SelfExtractorRefusesUnsafeOrDamagedArchives) {
  // The climbing entry comes with a harmless one, so that the test can tell a refusal of the whole
  // archive from the skipping of a single entry.
  Python({"make", P("evil.zip"), "../x", "escaped", "ok.txt", "fine"});
  MakeAutoExtract(P("evil.zip"), P("evil.exe"), "", "", "", "", "", true);
  EXPECT_FALSE(fs::exists(P("evil.zip")));
  int rc = 0;
  // The destination lies one level down so that "../x" would land in dest/x, still inside the
  // test's folder, where its absence can be checked.
  fs::create_directories(P("dest/inner"));
  const std::string out = Run("'" + P("evil.exe") + "' '" + P("dest/inner") + "'", &rc);
  EXPECT_NE(rc, 0) << out;
  EXPECT_FALSE(fs::exists(P("dest/x")));
  EXPECT_TRUE(fs::is_empty(P("dest/inner")));

  // A byte of a stored entry changed: its CRC no longer matches.
  Python({"make", P("bad.zip"), "c.txt", "checksum me"});
  MakeAutoExtract(P("bad.zip"), P("bad.exe"), "", "", "", "", "", false);
  std::string image = ReadFile(P("bad.exe"));
  // The script stores entries uncompressed, so the text can be found as it is in the program file.
  // Replacing one letter keeps every length and offset valid and leaves the CRC as the sole
  // mismatch.
  image[image.find("checksum me")] = 'C';
  std::ofstream(P("bad.exe"), std::ios::binary) << image;
  fs::permissions(P("bad.exe"), fs::perms::owner_exec, fs::perm_options::add);
  const std::string bad = Run("'" + P("bad.exe") + "' '" + P("crc") + "'", &rc);
  EXPECT_NE(rc, 0) << bad;
  // is_empty throws on a missing path, so the folder must exist although extraction failed. Unpack
  // creates it first and removes its staging folder at the end.
  EXPECT_TRUE(fs::is_empty(P("crc")));
}

TEST_F(AutoArchiveTest, SelfInstallerRunsTheArchivesInstall) {
  // The archive's install script records what it was given: it copies the file named by its first
  // argument and writes its second argument to "ran". OUT_DIR reaches it through the environment.
  Python({"make", P("Setup.zip"), "install",
          "#!/bin/sh\ncp \"$1\" \"$OUT_DIR/settings.ini\"\necho \"$2\" > \"$OUT_DIR/ran\"\n",
          "payload.txt", "data"});
  MakeAutoInstallator(P("Setup.zip"), P("Setup.run"));
  EXPECT_FALSE(fs::exists(P("Setup.zip"))) << "always deleted";
  const auto s = fs::file_size(P("AutoInstallator.dat"));
  const auto i = fs::file_size(P("AutoInstallator.ini"));
  // The settings file follows the stub directly, so with stub size s and settings size i the
  // numbers are s, s + i and s + i. zipfile accepts the data in front of the archive because it
  // looks for the directory from the end of the file.
  EXPECT_EQ(Python({"install", P("Setup.run")}),
            "offsets " + std::to_string(s) + " " + std::to_string(s + i) + " " +
                std::to_string(s + i) + "\nnames ['install', 'payload.txt']\n");
  fs::create_directories(P("result"));
  int rc = -1;
  const std::string out =
      Run("OUT_DIR='" + P("result") + "' '" + P("Setup.run") + "' quietly", &rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(ReadFile(P("result/settings.ini")), ReadFile(P("AutoInstallator.ini")));
  // The user's own argument arrives after the settings path, and echo adds the newline.
  EXPECT_EQ(ReadFile(P("result/ran")), "quietly\n");

  // Without its own install program the archive starts nothing.
  Python({"make", P("NoInstall.zip"), "readme.txt", "x"});
  MakeAutoInstallator(P("NoInstall.zip"), P("NoInstall.run"));
  // `rc` is still 0 from the run above, so a nonzero value can come from this run alone.
  Run("'" + P("NoInstall.run") + "'", &rc);
  EXPECT_NE(rc, 0);
}

TEST_F(AutoArchiveTest, ForeignStubTakesTheUnzipLibrary) {
  // Not an ELF program: the unzip library is appended and counted.
  std::ofstream(P("AutoExtractor.dat"), std::ios::binary)
      << "MZ stub " << std::string("#NELAVROC#") << std::string(245, '\0') << "tail";
  // The size is a round number so that the library's share shows in the offsets. The stub is 8 +
  // 10 + 245 + 4 = 267 bytes, which makes them 267 and 1267. The 245 bytes are the whole header:
  // two 4-byte offsets, four texts of 49 and one of 41.
  std::ofstream(P("Dunzip.dll"), std::ios::binary) << std::string(1000, 'D');
  Python({"make", P("w.zip"), "w.txt", "win"});
  MakeAutoExtract(P("w.zip"), P("w.exe"), "", "", "", "", "", false);
  const auto s = fs::file_size(P("AutoExtractor.dat"));
  const std::string header = Python({"extract", P("w.exe")});
  EXPECT_TRUE(
      header.starts_with("offsets " + std::to_string(s) + " " + std::to_string(s + 1000) + "\n"))
      << header;
  EXPECT_NE(header.find("names ['w.txt']"), std::string::npos) << header;
}

TEST_F(AutoArchiveTest, FailedBuildsLeaveNothingBehind) {
  Python({"make", P("z.zip"), "z.txt", "z"});
  // The cases run in order in one folder and each `prepare` changes it for good, so a later case
  // starts from what the earlier ones left. The third writes the stub that the second removed, and
  // the fourth replaces it again.
  const struct {
    const char* what;
    std::function<void()> prepare;
    std::function<void()> build;
    int error;
    std::string detail;
  } cases[] = {
      {"zip missing", [] {},
       [&] { MakeAutoExtract(P("none.zip"), P("t.exe"), "", "", "", "", "", false); },
       Msg::FileNotFound, P("none.zip")},
      {"stub missing", [&] { fs::remove(P("AutoExtractor.dat")); },
       [&] { MakeAutoExtract(P("z.zip"), P("t.exe"), "", "", "", "", "", false); },
       Msg::FileNotFound, P("AutoExtractor.dat")},
      {"foreign stub without its unzip library",
       [&] { std::ofstream(P("AutoExtractor.dat")) << "MZ #NELAVROC#" << std::string(300, ' '); },
       [&] { MakeAutoExtract(P("z.zip"), P("t.exe"), "", "", "", "", "", false); },
       Msg::FileNotFound, P("Dunzip.dll")},
      {"stub without marker",
       [&] {
         // The literal is split after \x7f because a hex escape takes every hex digit that
         // follows: joined to "ELF", it would swallow the E.
         std::ofstream(P("AutoExtractor.dat")) << "\x7f"
                                                  "ELF but no header";
       },
       [&] { MakeAutoExtract(P("z.zip"), P("t.exe"), "", "", "", "", "", true); },
       Msg::FileCorrupted, P("t.exe")},
      {"settings missing", [&] { fs::remove(P("AutoInstallator.ini")); },
       [&] { MakeAutoInstallator(P("z.zip"), P("t.exe")); }, Msg::FileNotFound,
       P("AutoInstallator.ini")},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    k.prepare();
    std::string detail;
    EXPECT_EQ(ErrorOf(k.build, &detail), k.error);
    EXPECT_EQ(detail, k.detail);
    EXPECT_FALSE(fs::exists(P("t.exe")));
    // This holds even for the builds that delete the zip on success: the case without marker
    // passes true, and the installer needs no flag to delete it.
    EXPECT_TRUE(fs::exists(P("z.zip"))) << "the zip stays";
    // A .part file here would be a half-written program left by the failed build.
    for (const auto& entry : fs::directory_iterator(folder_))
      EXPECT_NE(entry.path().extension(), ".part") << entry.path();
  }
}

}  // namespace
}  // namespace qy
