/*
 * Writes small report scripts and paged archives into the test folder, then reads their titles,
 * parameters and versions back or patches their default language in place. Scripts and archives go
 * through the same ExtractReportTitle call but fail differently: a missing script raises an error,
 * while an unusable archive falls back to its file name. The patch tests compare whole files, so a
 * byte changed outside the value would show.
 */
#include "lib/report_header.h"

#include <sys/stat.h>
#include <unistd.h>

#include "lib/files.h"
#include "lib/tests/test_support.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

class ReportHeaderTest : public testing::FoundationTest {
 protected:
  // Creates missing parent folders and replaces an existing file. Binary mode keeps line ends as
  // given, and the temporary stream closes at the end of the statement, so the bytes are on file
  // before the next read.
  void Make(const std::string& rel, const std::string& bytes) const {
    fs::create_directories(fs::path(P(rel)).parent_path());
    std::ofstream(P(rel), std::ios::binary) << bytes;
  }
  // A paged archive header of a format version with the title text at its place.
  static std::string Archive(unsigned char version, const std::string& titleText) {
    // Indexed by version, so only 0 to 5 may be passed; the title text moves with the format.
    static const std::size_t offsets[] = {28, 95, 34, 55, 55, 55};
    // The zero fill leaves a NUL after the title text, and byte 20 between signature and version.
    std::string bytes(400, '\0');
    bytes.replace(0, 20, "Corvalen Leafcabinet");
    bytes[21] = static_cast<char>(version);
    bytes.replace(offsets[version], titleText.size(), titleText);
    return bytes;
  }
};

TEST_F(ReportHeaderTest, TitlesAndParametersOfAScript) {
  // Covers a described parameter, one without a description that keeps its name, malformed lines,
  // and one after REPORT that must not be listed. The byte E9 is a one-byte é that comes back as
  // two UTF-8 bytes; the literal is split after it because the next "e" would be read as another
  // hex digit.
  Make("Sales.v2.qnd",
       "DOCUMENT\r\nVersion=4.1\r\n"
       "\tTitle=EN, \"Sales 2024\"\r\n"
       "\tTitle=FR, \"Ventes 2024||Nord\"\r\n"
       "\tSubTitle=FR, \"Trimestre\"\r\n"
       "\tParameter=Year, 1, \"\"\r\n"
       "\t\tDescription=EN, \"Year\"\r\n"
       "\t\tDescription=FR, \"Ann\xe9"
       "e\"\r\n"
       "\t\tDescription=FR, \"ignored: no parameter pending\"\r\n"
       "\tParameter=Zone, 0\n"
       "\tParameter\r\n"
       "\tParameter=NoComma\r\n"
       "\tDescription=FR, \"described\"\r\n"
       "REPORT\r\n"
       "\tParameter=Hidden, 1\r\n");
  std::string title, subTitle;
  std::vector<std::string> params;
  // The lower-case "fr" matches the FR lines, and "||" in a title becomes a line break.
  ExtractReportTitle(P("Sales.v2.qnd"), "fr", title, subTitle, params);
  EXPECT_EQ(title, "Ventes 2024\r\nNord");
  EXPECT_EQ(subTitle, "Trimestre");
  EXPECT_EQ(params, (std::vector<std::string>{"Ann\xc3\xa9"
                                              "e",
                                              "Zone", "described"}));
  ExtractReportTitle(P("Sales.v2.qnd"), "DE", title, subTitle, params);
  EXPECT_EQ(title, "Sales");  // no title in that language: the file name up to its first "."
  EXPECT_EQ(ErrorOf([&] { ExtractReportTitle(P("none.qnd"), "FR", title, subTitle, params); }), 4);

  EXPECT_EQ(ExtractReportVersion(P("Sales.v2.qnd")), "4.1");
  Make("bad.qnd", "DOCUMENT\nVers=4\n");
  EXPECT_EQ(ErrorOf([&] { ExtractReportVersion(P("bad.qnd")); }), 1024);
  Make("short.qnd", "DOCUMENT\n");
  EXPECT_EQ(ErrorOf([&] { ExtractReportVersion(P("short.qnd")); }), 1024);
  EXPECT_EQ(ErrorOf([&] { ExtractReportVersion(P("none.qnd")); }), 4);
}

TEST_F(ReportHeaderTest, TitlesOfPagedArchives) {
  std::string title, subTitle;
  std::vector<std::string> params;
  for (unsigned char version = 0; version <= 4; ++version) {
    // A bar followed by the byte A7 separates title, subtitle and parameters; line breaks separate
    // the parameters.
    Make("a.RSL", Archive(version, "Sales|\xA7Q1|\xA7Year=2024\r\nZone=N"));
    ExtractReportTitle(P("a.RSL"), "FR", title, subTitle, params);
    EXPECT_EQ(title, "Sales") << int(version);
    EXPECT_EQ(subTitle, "Q1");
    EXPECT_EQ(params, (std::vector<std::string>{"Year=2024", "Zone=N"}));
  }
  Make("u.rsl", Archive(3, "Caf\xc3\xa9|\xc2\xa7Sub"));  // written by this system, in UTF-8
  ExtractReportTitle(P("u.rsl"), "FR", title, subTitle, params);
  EXPECT_EQ(title, "Caf\xc3\xa9");
  EXPECT_EQ(subTitle, "Sub");
  // An unsupported version, a foreign text and an empty file all give the file name. subTitle
  // still holds "Sub" from the call before, so this also proves that old results are cleared.
  for (const auto& bytes : {Archive(5, "Sales"), std::string("Not an archive"), std::string()}) {
    Make("b.rsl", bytes);
    ExtractReportTitle(P("b.rsl"), "FR", title, subTitle, params);
    EXPECT_EQ(title, "b");
    EXPECT_TRUE(subTitle.empty() && params.empty());
  }
  ExtractReportTitle(P("missing.rsl"), "FR", title, subTitle, params);
  EXPECT_EQ(title, "missing");
}

TEST_F(ReportHeaderTest, WriteAtKeyPatchesInPlace) {
  // The key straddles the first block border; an earlier look-alike is cut short.
  std::string bytes(20000, '.');
  // Puts 14 characters in place of 15, so the text shrinks to 19999 bytes; it has to precede the
  // next line, whose key would otherwise shift by one.
  bytes.replace(100, 15, "DefaultLanguag");
  bytes.replace(9990, 18, "DefaultLanguage=FR");
  Make("big.qnd", bytes);
  // Five hours back, so a write that did not restore the file time would be noticed.
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(5);
  fs::last_write_time(P("big.qnd"), stamp);
  // The key takes bytes 9990 to 10005, so its value starts at 10006; the width of 2 cuts "ENGLISH"
  // to "EN".
  WriteAtKey(P("big.qnd"), "DefaultLanguage=", 0, 2, "ENGLISH");
  bytes.replace(10006, 2, "EN");
  EXPECT_EQ(ReadFile(P("big.qnd")), bytes);
  EXPECT_EQ(fs::last_write_time(P("big.qnd")), stamp);
  // Offset 1 skips the "E", and a text shorter than the width writes only its own length, turning
  // "EN" into "ED".
  WriteAtKey(P("big.qnd"), "DefaultLanguage=", 1, 2, "D");
  bytes[10007] = 'D';
  EXPECT_EQ(ReadFile(P("big.qnd")), bytes);
  EXPECT_EQ(ErrorOf([&] { WriteAtKey(P("big.qnd"), "Absent=", 0, 2, "EN"); }), 3);
  EXPECT_EQ(ErrorOf([&] { WriteAtKey(P("none.qnd"), "K", 0, 2, "EN"); }), 4);
}

TEST_F(ReportHeaderTest, PatchEveryReportOfAFolder) {
  const std::string script = "DOCUMENT\nVersion=4\n\tDefaultLanguage=FR\nREPORT\n";
  Make("R/a.qnd", script);
  Make("R/Sub/b.QND", script);
  Make("R/Sub/locked.qnd", script);
  // Has no key to patch, which must not stop the run over the other reports.
  Make("R/nokey.qnd", "DOCUMENT\n");
  Make("R/other.txt", script);
  ::chmod(P("R/a.qnd").c_str(), 0444);
  // Held during the patch, so this report must stay unchanged while its neighbours are patched.
  const int lock = OpenFileDenyWriters(P("R/Sub/locked.qnd"));
  ASSERT_GE(lock, 0);
  PatchReportDefaultLanguage(P("R"), "en");
  ::close(lock);
  const std::string patched = "DOCUMENT\nVersion=4\n\tDefaultLanguage=en\nREPORT\n";
  EXPECT_EQ(ReadFile(P("R/a.qnd")), patched);
  // The read-only report is patched as well and loses its read-only state.
  EXPECT_FALSE(IsFileReadOnly(P("R/a.qnd")));
  EXPECT_EQ(ReadFile(P("R/Sub/b.QND")), patched);
  EXPECT_EQ(ReadFile(P("R/Sub/locked.qnd")), script);
  EXPECT_EQ(ReadFile(P("R/other.txt")), script);
}

}  // namespace
}  // namespace qy
