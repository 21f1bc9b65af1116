// The archive reader over archives of every header version written by
// make_archives.py (its folder in ARCHIVE_FIXTURES), faulty variants of them
// made here, and the print range.
#include "viewer/archive_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lib/messages.h"
#include "lib/msg_names.h"
#include "platform/spawn.h"
#include "viewer/tests/archive_fuzz_body.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

// The archives, written once per test program.
std::string Fixture(const std::string& name) {
  // A static local runs the script on the first call and keeps the outcome, so after a failed run
  // the expectation below fails on later calls too, while a path is still returned.
  static const bool written =
      RunProgram({"/usr/bin/python3", ARCHIVE_SCRIPT, ARCHIVE_FIXTURES}) == 0;
  EXPECT_TRUE(written) << "make_archives.py failed";
  return std::string(ARCHIVE_FIXTURES) + "/" + name;
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the bytes as stored; a file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string PageText(const page::PageDisplayList& page) {
  // Text records are joined in list order with nothing between them; other kinds of record are
  // skipped.
  std::string text;
  for (const page::PageRecord& record : page.Records)
    if (const auto* t = std::get_if<page::TextRecord>(&record)) text += t->Text;
  return text;
}

// The message number an action raises; 0 when it raises nothing.
template <class F>
int RaisedNumber(F&& action) {
  // Other exception types are not caught here, so they fail the calling test instead of passing
  // for a number.
  try {
    action();
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return 0;
}

// The group index as "value/value@page" lines in key order.
std::vector<std::string> Groups(TArchiveReader& reader) {
  std::vector<std::string> lines;
  TDataIndex* index = reader.GroupIndex();
  if (!index) return lines;
  TFormatSettings fs;
  // The expected lines hold reals such as 2.25, so the decimal separator is fixed here.
  fs.DecimalSeparator = ".";
  for (index->First(); !index->Eof(); index->Next()) {
    const TDataRecord& keys = *index->CurrentKeys();
    std::string line;
    // A slash goes before every value but the first: Est and 2018 with RecNo 1 give "Est/2018@1".
    for (int i = 0; i < keys.Count(); ++i) line += (i ? "/" : "") + keys.GetValueAsString(i, fs);
    lines.push_back(line + "@" + std::to_string(keys.RecNo));
  }
  return lines;
}

// What one fixture must give when read. Empty groups mean the index is not compared, while empty
// keywords on a .rsl file mean that it must have none.
struct VersionCase {
  const char* file;
  int version, pages;
  const char *title, *subTitle, *params;
  std::vector<int> orientations;  // of each page
  std::vector<std::string> groups;
  std::vector<std::string> keywords;
};

TEST(ArchiveReader, ReadsEveryVersionAndBothPrograms) {
  const VersionCase cases[] = {
      {"v0.rsl", 0, 3, "Ventes 2019", "", "", {0, 0, 0}, {}, {}},
      {"v1.rsl", 1, 2, "Titre", "Sous-titre", "", {1, 1}, {"Nord@1", "Sud@2"}, {}},
      {"v2.rsl",
       2,
       4,
       "Ventes",
       "Par r\u00e9gion",
       "Ann\u00e9e = 2019",
       {0, 0, 0, 0},
       {"Est/2018@1", "Est/2019@2", "Ouest/2018@3", "Ouest/2019@4"},
       {}},
      {"v3.rsl",
       3,
       3,
       "Mesures",
       "",
       "",
       {1, 1, 1},
       {"1.5@1", "2.25@2", "1000@3"},
       {"alpha", "beta", "betamax", "elan"}},
      {"v4.rsl",
       4,
       5,
       "Journal",
       "",
       "Du = 01/01/2020",
       {0, 1, 0, 1, 0},
       {"01/01/2020/0@1", "01/01/2020/1@2", "02/01/2020/0@4"},
       {"janvier", "lundi", "mardi"}},
      {"straddle.exe", 4, 5, "Journal", "", "Du = 01/01/2020", {0, 1, 0, 1, 0}, {}, {}},
      {"late.exe", 2, 4, "Ventes", "Par r\u00e9gion", "Ann\u00e9e = 2019", {0, 0, 0, 0}, {}, {}},
  };
  // One reader opened on each file in turn: nothing of a file's header is
  // taken for the next one's.
  TArchiveReader reader;
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.file);
    reader.Open(Fixture(c.file));
    EXPECT_EQ(reader.Version(), c.version);
    EXPECT_EQ(reader.NumberOfPages(), c.pages);
    EXPECT_EQ(reader.Title(), c.title);
    EXPECT_EQ(reader.SubTitle(), c.subTitle);
    EXPECT_EQ(reader.ParamText(), c.params);
    // In the two .exe fixtures the archive follows a program, so its data must start past byte
    // 400,000; in a .rsl file they must not.
    EXPECT_EQ(reader.DataStart() > 400000, fs::path(c.file).extension() == ".exe");
    for (int n = 1; n <= c.pages; ++n) {
      reader.ReadPage(n);
      EXPECT_EQ(reader.PageOrientation(), c.orientations[std::size_t(n - 1)]) << "page " << n;
      // The text names the header version, not the file: late.exe has version 2, so its first page
      // reads "Page 1 of v2".
      EXPECT_EQ(PageText(reader.PageMetafile()),
                "Page " + std::to_string(n) + " of v" + std::to_string(c.version));
    }
    if (!c.groups.empty()) {
      EXPECT_EQ(Groups(reader), c.groups);
    }
    std::vector<std::string> words;
    for (const auto& [word, pages] : reader.Keywords()) words.push_back(word);
    // The .exe rows list no keywords, so the comparison is kept to the .rsl files.
    if (fs::path(c.file).extension() == ".rsl") {
      EXPECT_EQ(words, c.keywords);
    }
  }
}

TEST(ArchiveReader, ReadsLinkAreasAndFindsGroupPages) {
  TArchiveReader reader;
  reader.Open(Fixture("v4.rsl"));
  // Set before ReadPage, because the status of the areas is checked right after the page is read:
  // the second area must come out visited, the first normal.
  reader.VisitedLinks = {"mailto:someone@example.org"};
  reader.ReadPage(1);
  ASSERT_EQ(reader.Areas().size(), 3u);
  const TArchiveActiveArea& site = reader.Areas()[0];
  EXPECT_EQ(site.Text, "site");
  EXPECT_EQ(site.Link, "https://example.org/");
  EXPECT_EQ(site.FontStyle, 4);
  // The left edge belongs to the area: x = 100 is inside and x = 99 is outside.
  EXPECT_TRUE(site.Contains(100, 230));
  EXPECT_FALSE(site.Contains(99, 230));
  EXPECT_EQ(site.Status, faNormal);
  EXPECT_EQ(reader.Areas()[1].Status, faVisited);
  // Links go out only as web and mail addresses; each is then visited.
  std::vector<std::string> opened;
  // This callback takes the place of a real browser or mail program: it records the address and
  // reports success.
  reader.OpenLink = [&](const std::string& address) {
    opened.push_back(address);
    return true;
  };
  for (TArchiveActiveArea& area : reader.Areas()) reader.RunLink(area);
  // Three areas are run but two addresses are expected, so the third link must not reach OpenLink.
  EXPECT_EQ(opened,
            (std::vector<std::string>{"https://example.org/", "mailto:someone@example.org"}));
  EXPECT_EQ(reader.VisitedLinks.size(), 3u);
  // Page 2 has no links, which shows that the areas of page 1 are dropped when another page is
  // read.
  reader.ReadPage(2);
  EXPECT_TRUE(reader.Areas().empty());

  // A plain metafile is a one-page archive without links.
  TArchiveReader single;
  single.Open(Fixture("single.emf"));
  EXPECT_EQ(single.NumberOfPages(), 1);
  EXPECT_EQ(single.GetTitle(), "single");
  single.ReadPage(1);
  EXPECT_EQ(PageText(single.PageMetafile()), "Single page");
  EXPECT_TRUE(single.Areas().empty());
  // A Windows metafile too, its frame the page: 8 by 11 inches.
  single.Open(Fixture("single.wmf"));
  EXPECT_EQ(single.NumberOfPages(), 1);
  single.ReadPage(1);
  EXPECT_EQ(PageText(single.PageMetafile()), "Single WMF page");
  // Page sizes count 1440 units to the inch, so this frame must give 11520 by 15840.
  EXPECT_EQ(single.PageMetafile().Width, 8 * 1440);
  EXPECT_EQ(single.PageMetafile().Height, 11 * 1440);

  // The best match of a key: the group itself, or the next one in key order.
  TArchiveReader v2;
  v2.Open(Fixture("v2.rsl"));
  auto keys = v2.GroupIndex()->NewKeyRecord();
  // The index holds Est/2018, Est/2019, Ouest/2018 and Ouest/2019 on pages 1 to 4. Nord sorts
  // between Est and Ouest, so it lands on Ouest/2018, page 3; Zzz is past the last key and gives
  // the last group, page 4.
  const struct {
    const char* region;
    int year, page;
  } finds[] = {{"Est", 2019, 2}, {"Ouest", 2018, 3}, {"Nord", 2000, 3}, {"Zzz", 1, 4}};
  for (const auto& f : finds) {
    keys->SetValueAsLongString(0, f.region);
    keys->SetValueAsInteger(1, f.year);
    EXPECT_EQ(v2.FindPageAtKey(*keys), f.page) << f.region << " " << f.year;
  }
}

// Faulty archives made from a good one: each raises its number, never more.
TEST(ArchiveReader, RefusesFaultyFilesWithTheirNumbers) {
  const std::string good = ReadFile(Fixture("v4.rsl"));
  // The string is taken by value, so each call patches a copy and the good archive stays intact
  // for the next case.
  auto put32 = [](std::string bytes, std::size_t at, std::int32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
  };
  auto put16 = [](std::string bytes, std::size_t at, std::uint16_t value) {
    std::memcpy(bytes.data() + at, &value, 2);
    return bytes;
  };
  std::int32_t pageTable, firstPage;
  // Byte 24 of the header holds the offset of the page table, whose first entry is the offset of
  // page 1. The cases below patch the file through these two offsets.
  std::memcpy(&pageTable, good.data() + 24, 4);
  std::memcpy(&firstPage, good.data() + pageTable, 4);
  std::string version5 = good;
  // Version 4 is read elsewhere in these tests, so 5 is the first version to be refused.
  version5[21] = 5;
  std::string badType = good;
  // Overwrites the byte just before the level name Day, so the fixture must contain that name.
  badType[good.find("Day") - 1] = 9;
  // An openError of 0 means that Open must succeed; ReadPage(1) must then raise pageError.
  struct Case {
    const char* what;
    std::string bytes;
    int openError, pageError;
  } cases[] = {
      {"short file", good.substr(0, 49), Msg::NotAnArchive, 0},
      {"no magic", "X" + good.substr(1), Msg::NotAnArchive, 0},
      {"version 5", version5, Msg::ArchiveTooNew, 0},
      {"header cut", good.substr(0, 60), Msg::NotAnArchive, 0},
      {"declared header shorter than its fields", put16(good, 22, 52), Msg::NotAnArchive, 0},
      {"page table negative", put32(good, 24, -4), Msg::NotAnArchive, 0},
      {"page table past the end", put32(good, 24, 1 << 30), Msg::NotAnArchive, 0},
      {"keywords past the end", put32(good, 32, std::int32_t(good.size()) + 1), Msg::NotAnArchive,
       0},
      {"page inside the header", put32(good, std::size_t(pageTable), 3), Msg::NotAnArchive, 0},
      {"pages out of order", put32(good, std::size_t(pageTable) + 4, firstPage - 1),
       Msg::NotAnArchive, 0},
      {"keyword page out of range", put32(good, good.size() - 4, 0), Msg::NotAnArchive, 0},
      {"level type unknown", badType, Msg::NotAnArchive, 0},
      {"page not a zlib stream", put32(good, std::size_t(firstPage) + 4, 0x12345678), 0,
       Msg::FileCorrupted},
      {"file cut in the pages", good.substr(0, std::size_t(firstPage) + 10), Msg::NotAnArchive, 0},
  };
  const std::string path = (fs::temp_directory_path() / "archive_fault.rsl").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Open. Each case overwrites the previous one.
    std::ofstream(path, std::ios::binary) << c.bytes;
    TArchiveReader reader;
    EXPECT_EQ(RaisedNumber([&] { reader.Open(path); }), c.openError);
    // Reached by the zlib case alone: Open accepts the damaged page data, and the error comes when
    // the page is read.
    if (c.openError == 0) {
      EXPECT_EQ(RaisedNumber([&] { reader.ReadPage(1); }), c.pageError);
    }
  }
  TArchiveReader reader;
  EXPECT_EQ(RaisedNumber([&] { reader.Open(path + ".missing"); }), Msg::FileNotFound);
  // A program without the marker after byte 400,000.
  const std::string program = (fs::temp_directory_path() / "archive_fault.exe").string();
  // 420,000 bytes leave 20,000 past the 400,000 mark to search, none of them a marker.
  std::ofstream(program, std::ios::binary) << std::string(420000, 'x');
  EXPECT_EQ(RaisedNumber([&] { reader.Open(program); }), Msg::NotAnArchive);
  fs::remove(path);
  fs::remove(program);
}

TEST(ArchiveReader, SplitsTheTitleField) {
  // A bar followed by byte A7 parts the title, the subtitle and the parameters. Only the first two
  // separators split: in the last row the subtitle is empty and the third separator stays in the
  // parameters, its A7 byte turned into UTF-8 as C2 A7.
  const struct {
    const char *field, *title, *subTitle, *params;
  } cases[] = {
      {"T", "T", "", ""},
      {"T|\xA7S", "T", "S", ""},
      {"T|\xA7S|\xA7P=1", "T", "S", "P=1"},
      {"T|\xA7|\xA7P|\xA7Q", "T", "", "P|\xC2\xA7Q"},
  };
  for (const auto& c : cases) {
    const TArchiveTitle t = SplitArchiveTitle(c.field);
    EXPECT_EQ(t.Title, c.title);
    EXPECT_EQ(t.SubTitle, c.subTitle);
    EXPECT_EQ(t.Params, c.params);
  }
  // A title of 300 characters is cut to 255.
  EXPECT_EQ(SplitArchiveTitle(std::string(300, 'a')).Title.size(), 255u);
}

TEST(ArchiveReader, KeywordPrefixListsTheMatchingRun) {
  const std::vector<std::pair<std::string, std::vector<std::int32_t>>> words = {
      {"alpha", {1}}, {"beta", {2}}, {"betamax", {2, 3}}, {"elan", {3}}};
  // The indexes point into the sorted words above. An empty prefix matches all four; "bet" matches
  // beta and betamax. An accent in the prefix is ignored, so "él" finds elan, but case counts, so
  // "Beta" finds nothing.
  const struct {
    const char* prefix;
    std::vector<int> indexes;
  } cases[] = {{"", {0, 1, 2, 3}}, {"bet", {1, 2}}, {"betam", {2}},
               {"\u00e9l", {3}},   {"Beta", {}},    {"zz", {}}};
  for (const auto& c : cases)
    EXPECT_EQ(ArchiveKeywordMatches(words, c.prefix), c.indexes) << c.prefix;
}

TEST(ArchiveReader, PrintRangeFollowsTheParameters) {
  // Each row is applied to a document of 6 pages. Pages 2 to 5 with odd parity leave 3 and 5; an
  // end of 0 or 99 runs to page 6; a start of -3 begins at page 1; unreadable values leave the
  // full range.
  const struct {
    std::vector<std::string> options;
    std::vector<std::int32_t> pages;
  } cases[] = {
      {{"StartPage=2", "EndPage=5", "PageParity=Odd"}, {3, 5}},
      {{"StartPage=2", "EndPage=5", "PageParity=Even"}, {2, 4}},
      {{"StartPage=4", "EndPage=0"}, {4, 5, 6}},
      {{"StartPage=x", "PageParity=Other"}, {1, 2, 3, 4, 5, 6}},
      {{"StartPage=-3", "EndPage=2"}, {1, 2}},
      {{"EndPage=99"}, {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadPrintRange(c.options).Pages(6), c.pages);
  // A count of 0 copies is raised to 1.
  EXPECT_EQ(ReadPrintRange({"Copies=0"}).Copies, 1);
  EXPECT_EQ(ReadPrintRange({"Copies=3", "Printer=Lab"}).Printer, "Lab");
}

TEST(ArchiveReader, ExtendedRealsDecodeExactly) {
  // The value is the mantissa over 2^63, times 2 to the power of the exponent less 16383, with the
  // top bit of the exponent word as the sign. For the last row, 0x4008 gives 2^9 = 512, and 512
  // times 1.953125 is 1000.
  const struct {
    std::uint64_t mantissa;
    std::uint16_t exponent;
    long double value;
  } cases[] = {{0, 0, 0.0L},
               {0xC000000000000000ull, 0x3FFF, 1.5L},
               {0x8000000000000000ull, 0xC000, -2.0L},
               {0xFA00000000000000ull, 0x4008, 1000.0L}};
  for (const auto& c : cases) {
    std::uint8_t bytes[10];
    // The ten bytes hold the mantissa first, then the sign and exponent word.
    std::memcpy(bytes, &c.mantissa, 8);
    std::memcpy(bytes + 8, &c.exponent, 2);
    EXPECT_EQ(DecodeExtended(bytes), c.value);
  }
}

// Printed to the private CUPS server's capture printer: pages 2 to 5, odd
// ones only, give pages 3 and 5, read back with pdfinfo and pdftotext.
TEST(ArchivePrint, OddPagesTwoToFiveGiveThreeAndFive) {
  const char* run = std::getenv("LUMI_CUPS_RUN");
  if (!run) GTEST_SKIP() << "needs the private CUPS server (viewer_archive_print_to_cups)";
  // Gives the first line of a file in the run folder, or an empty string when the file is missing.
  auto runFile = [&](const std::string& name) {
    std::ifstream in(fs::path(run) / name);
    std::string line;
    std::getline(in, line);
    return line;
  };
  if (const std::string why = runFile("unavailable"); !why.empty())
    GTEST_SKIP() << "no CUPS server can run here: " << why;
  setenv("CUPS_SERVER", runFile("cups.server").c_str(), 1);
  // CUPS takes a default printer from these two variables, so they are cleared to keep the user's
  // own choice out of the test.
  unsetenv("PRINTER");
  unsetenv("LPDEST");
  const fs::path jobs = fs::path(run) / "jobs";
  auto captured = [&] {
    std::set<std::string> files;
    // The jobs folder may not exist before the first job, and iterating a missing folder would
    // throw.
    if (fs::exists(jobs))
      for (const auto& entry : fs::directory_iterator(jobs))
        if (entry.path().extension() == ".pdf") files.insert(entry.path().string());
    return files;
  };
  // Taken before printing, so that a PDF left by an earlier job is not mistaken for the new one.
  const std::set<std::string> before = captured();
  TArchiveReader reader;
  reader.Open(Fixture("v4.rsl"));
  // A page outside the printed set is read first, so that a change of the current page by Print
  // would show below.
  reader.ReadPage(4);
  reader.Options = {"StartPage=2", "EndPage=5", "PageParity=Odd", "Copies=1"};
  reader.Print();
  // The window's reader keeps its file and page.
  EXPECT_TRUE(reader.IsOpen());
  EXPECT_EQ(reader.PageRead(), 4);
  auto newJob = [&](const std::set<std::string>& known) {
    std::string job;
    // Polls up to 600 times at 50 ms, about 30 seconds, and gives an empty string when no new file
    // appears.
    for (int wait = 0; wait < 600 && job.empty(); ++wait) {
      for (const std::string& file : captured())
        if (!known.contains(file)) job = file;
      if (job.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return job;
  };
  const std::string job = newJob(before);
  ASSERT_FALSE(job.empty()) << "no job reached " << jobs;
  const std::string info = (fs::temp_directory_path() / "archive_job_info.txt").string();
  ASSERT_EQ(RunProgram({"sh", "-c", "pdfinfo '" + job + "' > '" + info + "'"}), 0);
  // Two pages in the PDF are pages 3 and 5 of the archive.
  EXPECT_NE(ReadFile(info).find("Pages:           2"), std::string::npos) << ReadFile(info);
  for (int page : {1, 2}) {
    const std::string text = (fs::temp_directory_path() / "archive_job.txt").string();
    ASSERT_EQ(RunProgram(
                  {"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), job, text}),
              0);
    // PDF page 1 must hold archive page 3, and PDF page 2 archive page 5.
    EXPECT_NE(ReadFile(text).find("Page " + std::to_string(page * 2 + 1) + " of v4"),
              std::string::npos)
        << ReadFile(text);
  }
  // Version 4 turns the paper with each page: page 2 is landscape.
  const std::set<std::string> known = captured();
  reader.Options = {"StartPage=1", "EndPage=2"};
  reader.Print();
  const std::string turned = newJob(known);
  ASSERT_FALSE(turned.empty());
  ASSERT_EQ(RunProgram({"sh", "-c", "pdfinfo -f 1 -l 2 '" + turned + "' > '" + info + "'"}), 0);
  const std::string sizes = ReadFile(info);
  // Only the start of each width in points is matched, leaving the decimals open: about 594 for
  // the upright page 1, and 842 for page 2 on its side.
  EXPECT_NE(sizes.find("Page    1 size:  594"), std::string::npos) << sizes;
  EXPECT_NE(sizes.find("Page    2 size:  842"), std::string::npos) << sizes;
}

TEST(ArchiveReader, FuzzCorpusReplays) {
  int inputs = 0;
  for (const auto& entry : fs::directory_iterator(ARCHIVE_FUZZ_CORPUS)) {
    const std::string bytes = ReadFile(entry.path().string());
    // A broken rule aborts the whole test program, so there is no result to check here.
    FuzzArchiveReader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++inputs;
  }
  // An empty corpus folder would otherwise pass without testing anything.
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace qy::testing
