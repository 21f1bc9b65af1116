/*
 * Drives a character-grid printer through whole jobs and compares the bytes it sends with expected
 * ones. The fixture gives each test a fresh folder with its own driver file, and the printer reads
 * that driver when it is constructed, so drivers, parameters and port mappings must be in place
 * before Make. A job then runs in the order SetDimensions, Open, writes and lines, Close, where
 * Close(true) commits and Close(false) abandons. One shared test page goes to a file, a
 * pseudo-terminal and a CUPS queue and is checked against the same golden bytes, so every port has
 * to send the same stream.
 */
#include "output/printer/brisk_printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "lib/language.h"
#include "lib/messages.h"
#include "lib/run_context.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

const fs::path kGolden = fs::path(LUMI_TEST_SOURCE_DIR) / "brisk";

// Bold ESC E / ESC F, font 1 at 17 CPI (SI / DC2), font 2 at 12 CPI
// (ESC M / ESC P), job begin ESC @, job end BEL, page end FF.
constexpr char kTestDriver[] =
    "[General]\nDescription=Essai\nPort=FILE\nCPI=10\nLPI=6\nBegin=27,64\nEnd=7\n"
    "NewLine=13,10\nNewPage=12\nBaudRate=9600\nByteSize=8\nParity=0\nStopBits=0\n"
    "[Bold]\nBegin=27, 69\nEnd=27,70\n[Font 1]\nCPI=17\nBegin=15\nEnd=18\n"
    "[Font 2]\nCPI=12\nBegin=27,77\nEnd=27,80\n[Font 3]\nCPI=0\nBegin=1\n"
    "[Special Characters]\n~=35\n";

// Opened in binary so that CR, LF and control bytes arrive unchanged. A file that cannot be opened
// reads as an empty string, the same as an empty file.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Gives 0 when nothing is thrown, which is why tables of cases can use 0 for "succeeds". The
// detail is left untouched in that case, so callers declare a fresh string for each check.
// Exceptions of other types pass through and fail the test.
int ErrorOf(const std::function<void()>& f, std::string* detail = nullptr) {
  try {
    f();
  } catch (const ECorvalenError& e) {
    if (detail) *detail = e.Detail();
    return e.Number();
  }
  return 0;
}

// Tests change setup_ and the driver files first and build printers afterwards; a printer made
// earlier has already read its driver.
class BriskPrinterTest : public ::testing::Test {
 protected:
  // The expected printer names, such as "Aaa sur LPT2", are the French ones.
  static void SetUpTestSuite() { BindLanguageLibrary(LUMI_SUITE_DIR, "fr"); }
  void SetUp() override {
    // A folder named after the running test keeps tests from sharing files. Leftovers of an
    // earlier run must go, because some tests check that the output file does not exist.
    folder_ = fs::path(LUMI_TEST_BINARY_DIR) / "brisk" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "drivers");
    setup_.DriverFolder = (folder_ / "drivers").string() + "/";
    // The test driver draws lines with the default driver's junctions.
    const std::string defaults = ReadAll(kGolden / "File.bpr");
    // Copies everything from the [Semi-Graphic] heading to the end of the golden driver. If that
    // heading were missing, find would give npos and substr would throw, so every test of the
    // fixture would fail here.
    Driver("Test.bpr", kTestDriver + defaults.substr(defaults.find("[Semi-Graphic]")));
  }
  void TearDown() override { SetUIService(nullptr); }

  // Replaces a driver of the same name. The temporary stream is closed at the end of the
  // statement, so the text is on disk before a printer reads it.
  void Driver(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / "drivers" / name, std::ios::binary) << text;
  }
  // Takes the parameters by value to append the output file after the test's own. The printer gets
  // a pointer to this local vector, which is valid only until Make returns.
  std::unique_ptr<TBriskPrinter> Make(std::vector<std::string> params,
                                      const std::string& name = "Test.bpr") {
    params.push_back("FileName=" + Out().string());
    return std::make_unique<TBriskPrinter>(name, &params, setup_);
  }
  fs::path Out() const { return folder_ / "out.txt"; }

  // The test page: bold and a 12-CPI font on one cell then plain text, a
  // 17-CPI text of 10 characters, a cross of lines, a row ending in spaces.
  static void DrawTestPage(TBriskPrinter& p) {
    p.SetDimensions(kUserPaperSize, 20, 5, 1, poPortrait);
    p.Open("test");
    // The style argument combines flags with a font number. Six characters at 12 CPI fill 5 cells
    // of the 10 CPI grid, so the "x" at column 5 comes right after the cells of this text. The
    // last argument, 0, sets no width limit.
    p.Write("A", 0, 0, TBriskPrinter::kBold | 2, 0);
    p.Write("x", 5, 0, 0, 0);
    // Padded to 17 characters, this text fills exactly 10 cells, so the bar at column 10 on the
    // same row follows it directly.
    p.Write("0123456789", 0, 1, 1, 0);
    p.Write("|", 10, 1, 0, 0);
    // The two lines meet at column 2, row 3, where a junction character is needed instead of
    // either line's own.
    p.DrawLine(2, 2, 2, 4, 1);
    p.DrawLine(0, 3, 4, 3, 1);
    p.Write("end   ", 10, 4, 0, 0);
  }

  fs::path folder_;
  TBriskSetup setup_;
};

TEST_F(BriskPrinterTest, DefaultDriverIsWrittenWhenTheFolderIsMissing) {
  setup_.DriverFolder = (folder_ / "new").string();
  // An empty driver name and null parameters are accepted. Constructing the printer is enough to
  // create the folder and write the default driver into it.
  TBriskPrinter printer("", nullptr, setup_);
  const fs::path written = folder_ / "new" / "File.bpr";
  EXPECT_EQ(ReadAll(written), ReadAll(kGolden / "File.bpr"));
  // A second comparison from outside the process. Unlike two calls of ReadAll, cmp also fails when
  // one of the files is missing.
  EXPECT_EQ(
      std::system(
          ("cmp -s '" + written.string() + "' '" + (kGolden / "File.bpr").string() + "'").c_str()),
      0);
  // Reads the written driver with an independent INI parser, so its syntax is checked apart from
  // the printer's own reader. A failed assert makes Python exit with a non-zero status.
  const std::string python =
      "/usr/bin/python3 -c \"import configparser,sys; c=configparser.ConfigParser(); "
      "c.read(sys.argv[1]); assert c['General']['Port']=='FILE'; "
      "assert c['Semi-Graphic']['1111']=='43'; assert len(c['Semi-Graphic'])==40\" '" +
      written.string() + "'";
  EXPECT_EQ(std::system(python.c_str()), 0);
  EXPECT_EQ(printer.DriverName(), "File.bpr");
  EXPECT_EQ(printer.Port, "FILE");
  EXPECT_EQ(printer.GetPrinters(), std::vector<std::string>{"Sortie fichier sur FILE"});
}

// Spaces are dropped even inside a number, so " 2 7 ,6 9" is 27 and 69. An empty text is a valid
// sequence of no bytes, but an empty item between commas is an error, as are letters, a sign and
// values above 255.
TEST(BriskSequenceTest, DecodesCommaSeparatedBytes) {
  // The literals are split after \x1b because E is a hex digit and would otherwise become part of
  // the escape. The zero byte needs the counted constructor, since a plain literal would end at
  // it.
  const struct {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {{"27, 69",
                "\x1b"
                "E"},
               {"27,69",
                "\x1b"
                "E"},
               {" 2 7 ,6 9",
                "\x1b"
                "E"},
               {"", ""},
               {"0", std::string(1, '\0')},
               {"27,x", std::nullopt},
               {"256", std::nullopt},
               {"27,,69", std::nullopt},
               {"-1", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(TBriskPrinter::DecodeSequence(c.text), c.bytes) << c.text;
}

TEST_F(BriskPrinterTest, ReadsTheDriverAndItsFonts) {
  auto p = Make({});
  EXPECT_EQ(p->DriverName(), "Test.bpr");
  EXPECT_EQ(p->LPI, 6);
  EXPECT_EQ(p->BeginSequences[TBriskPrinter::sqBold],
            "\x1b"
            "E");
  // Font 3 has no CPI: the list ends at font 2.
  ASSERT_EQ(p->FontCPIs.size(), 3u);
  // The base length is the shortest run of characters that ends on a cell edge of the 10 CPI grid:
  // 17 characters at 17 CPI take 10 cells, and 6 at 12 CPI take 5.
  EXPECT_EQ(p->GetFontBaseLength(1), 17);
  EXPECT_EQ(p->GetFontBaseLength(2), 6);
  // The width of one font 2 character measured in grid cells, 10 / 12 or about 0.83.
  EXPECT_DOUBLE_EQ(p->FontRatio[2], 10.0 / 12);
  // The driver defines no junctions: the line characters stay as they were.
  EXPECT_EQ(p->SingleHorizontal(), '-');
  EXPECT_EQ(p->DoubleVertical(), '|');
}

TEST_F(BriskPrinterTest, PrintsThePageToAFileAsTheGoldenBytes) {
  auto p = Make({});
  DrawTestPage(*p);
  p->Close(true);
  EXPECT_EQ(ReadAll(Out()), ReadAll(kGolden / "grid_page.txt"));
}

TEST_F(BriskPrinterTest, WritesFittedAndReplacedTexts) {
  // Replaces the driver written by SetUp with one that has a short junction table. The key 101
  // stands for 0101, its leading zero left out.
  Driver("Test.bpr", std::string(kTestDriver) + "[Semi-Graphic]\n1111=43\n1010=45\n101=124\n");
  auto p = Make({});
  p->SetDimensions(kUserPaperSize, 40, 3, 1, poPortrait);
  p->Open("fit");
  // 10 characters at 17 CPI: padded to 17, taking 10 cells; cut back to
  // none under a limit of 6 cells.
  p->Write("0123456789", 0, 0, 1, 6);
  EXPECT_EQ(p->Cell(0, 0), ' ');
  // A text cut back to nothing must not mark the page as used.
  EXPECT_TRUE(p->PageEmpty);
  p->Write("0123456789", 0, 0, 1, 10);
  // A text in another font is not stored as characters in the grid. Its first cell holds 1, the
  // nine other cells it covers hold 0, and the cell after it stays blank.
  EXPECT_EQ(p->Cell(0, 0), 1);
  for (int c = 1; c < 10; ++c) EXPECT_EQ(p->Cell(c, 0), 0) << c;
  EXPECT_EQ(p->Cell(10, 0), ' ');
  // A special character is printed as its driver byte.
  p->Write("a~b", 0, 1, 0, 0);
  // 35, the value the driver gives for the tilde, is the code of '#'. The replacement is already
  // made in the grid, not at output.
  EXPECT_EQ(p->Cell(1, 1), '#');
  // Past column 255 nothing is written.
  p->Write("abc", 254, 2, 0, 0);
  // Closing without commit must leave no output file behind, even though text was written to the
  // page.
  p->Close(false);
  EXPECT_FALSE(fs::exists(Out()));
}

TEST_F(BriskPrinterTest, LineCharactersBelongToEachPrinter) {
  Driver("Box.bpr",
         "[General]\nPort=FILE\n[Semi-Graphic]\n1010=196\n2020=205\n101=179\n0202=186\n");
  // Both printers are alive at once and the plain one is built last, so line characters kept in
  // shared state would show up as a wrong value in one of them.
  auto box = Make({}, "Box.bpr");
  auto plain = Make({});
  // The cast matters: where char is signed, the byte 196 is a negative value and would not equal
  // the int 196.
  EXPECT_EQ(box->SingleHorizontal(), char(196));
  EXPECT_EQ(box->DoubleVertical(), char(186));
  EXPECT_EQ(plain->SingleHorizontal(), '-');
  EXPECT_EQ(plain->DoubleHorizontal(), '=');
}

TEST_F(BriskPrinterTest, LineLongerThanTheOldBufferIsSentWhole) {
  auto p = Make({});
  p->SetDimensions(kUserPaperSize, 256, 1, 1, poPortrait);
  p->Open("long");
  // Far more characters than the 256 columns can show. A text in font 1 is kept whole, while one
  // in font 0 is clipped at the last column.
  const std::string text(3000, 'z');
  p->Write(text, 0, 0, 1, 0);
  p->Close(true);
  const std::string out = ReadAll(Out());
  // The row's trailing blanks go; the font's end follows with the page end.
  EXPECT_NE(out.find("\x0f" + text + "\r\n\x12\x0c\x07"), std::string::npos);
}

TEST_F(BriskPrinterTest, SpoolModeFramesTheJobAndPages) {
  // Leaves File.bpr as the one driver in the folder.
  fs::remove(folder_ / "drivers" / "Test.bpr");
  std::ofstream(folder_ / "drivers" / "File.bpr") << ReadAll(kGolden / "File.bpr");
  // Make is not used here because it would add a FileName parameter; the output goes to the file
  // named by SpoolFileName instead.
  const std::vector<std::string> params{"Direct=0", "SpoolFileName=" + Out().string()};
  TBriskPrinter p("File.bpr", &params, setup_);
  p.SetDimensions(9, 80, 66, 1, poPortrait);
  p.Open("spool");
  p.Write("Page 1", 0, 0, 0, 0);
  // A second page makes the golden file cover the separator between pages as well as the start and
  // end of the job.
  p.NewPage();
  p.Write("Page 2", 0, 0, 0, 0);
  p.Close(true);
  EXPECT_EQ(ReadAll(Out()), ReadAll(kGolden / "spool.txt"));
}

TEST_F(BriskPrinterTest, BadDriversAndParametersAreRefused) {
  const std::string path = (folder_ / "drivers" / "Bad.bpr").string();
  // A junction or special character must be a single byte, so "196,197" and "1,2" are refused
  // although both are well-formed sequences. The last two cases use an empty driver, which is
  // accepted, so the error comes from the parameter.
  const struct {
    const char* driver;
    std::vector<std::string> params;
    std::int32_t message;
    const char* detail;  // the end of the detail, when it matters
  } cases[] = {
      {"[General]\nBegin=27,x\n", {}, Msg::BadPrinterConfigFile, ", [General]"},
      {"[Semi-Graphic]\n1010=196,197\n", {}, Msg::BadPrinterConfigFile, ", [Semi-Graphic]"},
      {"[Semi-Graphic]\nabc=45\n", {}, Msg::BadPrinterConfigFile, ", [Semi-Graphic]"},
      {"[Special Characters]\n~=1,2\n", {}, Msg::BadPrinterConfigFile, ", [Special Characters]"},
      {"", {"PrinterIndex=abc"}, Msg::BadIntegerValue, "abc"},
      {"", {"PrinterIndex=99"}, Msg::BadPrinterConfigNumber, "99"},
  };
  for (const auto& c : cases) {
    Driver("Bad.bpr", c.driver);
    std::string detail;
    EXPECT_EQ(ErrorOf([&] { TBriskPrinter("Bad.bpr", &c.params, setup_); }, &detail), c.message)
        << c.driver;
    EXPECT_TRUE(detail.ends_with(c.detail)) << detail;
    if (c.message == Msg::BadPrinterConfigFile) {
      // For a driver error the detail is the full path followed by the section at fault, so both
      // ends are checked.
      EXPECT_TRUE(detail.starts_with(path)) << detail;
    }
  }
  auto p = Make({});
  // Other tests use a width of 256 successfully; 300 is beyond the grid.
  EXPECT_EQ(ErrorOf([&] { p->SetDimensions(kUserPaperSize, 300, 66, 1, poPortrait); }),
            Msg::BadPaperSize);
  std::string detail;
  // This printer refuses a page of two slices, and the detail names the property instead of its
  // value.
  EXPECT_EQ(ErrorOf([&] { p->SetDimensions(kUserPaperSize, 80, 66, 2, poPortrait); }, &detail),
            Msg::BadPropertyValue);
  EXPECT_EQ(detail, "SliceCount");
}

TEST_F(BriskPrinterTest, EmptyNewLineStillEndsLinesWithCrLf) {
  // The driver defines neither begin, end nor page sequences, so the output shows the line ends
  // alone: one CR LF for each of the two rows, the blank one included.
  Driver("Test.bpr", "[General]\nPort=FILE\nNewLine=\n");
  auto p = Make({});
  p->SetDimensions(kUserPaperSize, 10, 2, 1, poPortrait);
  p->Open("crlf");
  p->Write("a", 0, 0, 0, 0);
  p->Close(true);
  EXPECT_EQ(ReadAll(Out()), "a\r\n\r\n");
}

TEST_F(BriskPrinterTest, DriverNamesOnlyReachTheDriverFolder) {
  Driver("Zed.bpr", "[General]\nDescription=Aaa\nPort=lpt2\n");
  // A real driver file one level above the driver folder, so the refusal below cannot be explained
  // by a missing file.
  std::ofstream(folder_ / "Outside.bpr") << "[General]\nDescription=Outside\n";
  auto p = Make({});
  // Drivers are listed by description and not by file name: "Aaa" in Zed.bpr comes before "Essai"
  // in Test.bpr.
  EXPECT_EQ(p->DriverFiles, (std::vector<std::string>{"Zed.bpr", "Test.bpr"}));
  EXPECT_EQ(p->GetPrinters()[0], "Aaa sur LPT2");
  EXPECT_EQ(p->DriverName(), "Test.bpr");
  // A name that is not in the list leaves the current driver selected and raises no error. The
  // call after it shows that a listed name matches in any case.
  p->SelectPrinter("../Outside.bpr");
  EXPECT_EQ(p->DriverName(), "Test.bpr");
  p->SelectPrinter("zed.BPR");
  EXPECT_EQ(p->DriverName(), "Zed.bpr");
}

TEST_F(BriskPrinterTest, PortFailuresNameThePort) {
  // A port mapped to a path that does not exist must fail at Open; the path is not created as a
  // FILE output would be.
  setup_.PortDevices["LPT1"] = (folder_ / "missing").string();
  std::ofstream(folder_ / "readonly") << "";
  fs::permissions(folder_ / "readonly", fs::perms::owner_read);
  setup_.PortDevices["LPT2"] = (folder_ / "readonly").string();
  // Root may write to a read-only file, so the LPT2 case expects success when the tests run as
  // root.
  const bool root = ::geteuid() == 0;
  // A FILE locked by another writer.
  std::ofstream(Out()) << "old";
  // A flock belongs to the open file description, so this separate open conflicts with the
  // printer's even within one process. A read-only descriptor is enough to take the exclusive
  // lock.
  const int other = ::open(Out().c_str(), O_RDONLY);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  const struct {
    const char* port;
    std::int32_t message;
    std::string detail;
  } cases[] = {
      {"LPT1", Msg::CantOpenPort, "LPT1"},
      {"LPT2", root ? 0 : Msg::CantOpenPort, "LPT2"},
      {"FILE", Msg::FileLockedByOtherUser, Out().string()},
      {"SERIAL", Msg::BadPortSpec, "SERIAL"},
  };
  for (const auto& c : cases) {
    auto p = Make({std::string("Port=") + c.port});
    p->SetDimensions(kUserPaperSize, 10, 2, 1, poPortrait);
    std::string detail;
    EXPECT_EQ(ErrorOf([&] { p->Open("port"); }, &detail), c.message) << c.port;
    if (c.message) {
      EXPECT_EQ(detail, c.detail);
    }
    // A failed Open leaves the printer inactive, and the Close(false) after it must be harmless in
    // both outcomes.
    EXPECT_EQ(p->Active(), c.message == 0);
    p->Close(false);
  }
  ::close(other);
  // The refused job neither truncated nor removed the locked file.
  EXPECT_EQ(ReadAll(Out()), "old");
  // Closing without commit leaves a device file it did not create.
  std::ofstream(folder_ / "device") << "";
  setup_.PortDevices["LPT1"] = (folder_ / "device").string();
  auto p = Make({"Port=LPT1"});
  p->SetDimensions(kUserPaperSize, 10, 2, 1, poPortrait);
  p->Open("keep");
  p->Close(false);
  EXPECT_TRUE(fs::exists(folder_ / "device"));
}

TEST_F(BriskPrinterTest, AFailedWriteStopsWhenTheUserSaysNo) {
  // This device opens normally but fails each write for lack of space, so the error comes while
  // sending and not in Open.
  setup_.PortDevices["LPT1"] = "/dev/full";
  auto p = Make({"Port=LPT1"});
  p->SetDimensions(kUserPaperSize, 10, 2, 1, poPortrait);
  p->Open("full");
  p->Write("a", 0, 0, 0, 0);
  // The mute service answers the retry question with no.
  EXPECT_EQ(ErrorOf([&] { p->Close(true); }), Msg::ProcessAborted);
  // The job is over even though Close threw; the printer does not stay half open.
  EXPECT_FALSE(p->Active());
}

TEST_F(BriskPrinterTest, SerialPortGetsTheDriverSettingsAndTheSameBytes) {
  int master = -1, slave = -1;
  char name[256] = {};
  // The test keeps the master end and plays the printer, while the port opens the slave end by its
  // name.
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  setup_.PortDevices["COM1"] = name;
  auto p = Make({"Port=COM1"});
  DrawTestPage(*p);
  termios line{};
  // Read after DrawTestPage, because the line settings are applied when the job is opened. The
  // master end reports the settings of the shared terminal.
  ASSERT_EQ(::tcgetattr(master, &line), 0);
  EXPECT_EQ(::cfgetospeed(&line), speed_t(B9600));
  EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB), 0u);
  // With output processing on, the terminal could turn each LF into CR LF and the received bytes
  // would differ from the golden file.
  EXPECT_EQ(line.c_oflag & OPOST, 0u);
  p->Close(true);
  std::string received;
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[512];
  // The descriptor is non-blocking, so read returns -1 once the buffer is drained and the loop
  // ends instead of waiting.
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  EXPECT_EQ(received, ReadAll(kGolden / "grid_page.txt"));
  // One and a half stop bits: no such setting here.
  auto odd = Make({"Port=COM1", "StopBits=1"});
  // The parameter overrides the driver's StopBits=0. The constructor accepts it; the refusal comes
  // at Open.
  odd->SetDimensions(kUserPaperSize, 10, 2, 1, poPortrait);
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { odd->Open("odd"); }, &detail), Msg::BadPortSettings);
  EXPECT_EQ(detail, "COM1");
  ::close(slave);
  ::close(master);
}

TEST_F(BriskPrinterTest, ConfigureKeepsTheDriverSavedUnderItsNewName) {
  Driver("Aaa.bpr", "[General]\nDescription=Aaa\nPort=FILE\n");
  auto p = Make({});
  ASSERT_EQ(p->DriverName(), "Test.bpr");
  // Stands in for the driver editor and does what saving under another name does: the old file
  // disappears and a new one takes its place. The flag given to Configure must arrive here
  // unchanged.
  p->Editor = [this](TBriskPrinter&, bool allowRename) {
    EXPECT_TRUE(allowRename);
    fs::remove(folder_ / "drivers" / "Test.bpr");
    Driver("Receipt.bpr", "[General]\nDescription=0 first\nPort=FILE\nLPI=3\n");
    return TBriskPrinter::TEditResult{true, true, true, "Receipt.bpr"};
  };
  EXPECT_TRUE(p->Configure(true));
  // The old name no longer exists, so the printer must follow the name the editor returned, read
  // that file again (LPI is now 3) and rebuild its list, where "0 first" sorts before "Aaa".
  EXPECT_EQ(p->DriverName(), "Receipt.bpr");
  EXPECT_EQ(p->LPI, 3);
  EXPECT_EQ(p->GetPrinters()[0], "0 first sur FILE");
}

// A three-page spool file made by Python, its second page marker across the
// printer's 2,049-byte reading chunks; pages `first`..`last` of it printed
// through the test driver (with a special sequence) to `printer`.
void WriteSpool(const fs::path& file, const std::string& header) {
  // Counted from the end of the header, the first marker takes bytes 2045 to 2054. A first chunk
  // of 2,049 bytes therefore ends after four bytes of it and the next chunk begins with the other
  // six. The script also adds the ">" that closes the header.
  const std::string script =
      "import sys\n"
      "m = b'\\x1b<NewPage>'\n"
      "data = sys.argv[2].encode() + b'>' + b'A' * 2045 + m + b'Page two\\r\\n' + m"
      " + b'Page three\\r\\n' + m\n"
      "open(sys.argv[1], 'wb').write(data)\n";
  std::ofstream(file.string() + ".py") << script;
  const std::string command =
      "/usr/bin/python3 '" + file.string() + ".py' '" + file.string() + "' '" + header + "'";
  // An ASSERT leaves only this helper, not the calling test, and needs a function that returns
  // void.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Five values: the driver, the paper size, the width, the height and one more number. The closing
// ">" is left out on purpose, since WriteSpool adds it and the truncated-header check needs it
// absent.
constexpr char kSpoolHeader[] = "\x1b<BriskPrinter=Test.bpr,256,80,66,0";

TEST_F(BriskPrinterTest, PrintsASpoolFilesPageRange) {
  WriteSpool(folder_ / "job.spl", kSpoolHeader);
  // Header, page one, marker, page two, marker, page three, marker: 2133 bytes. A different size
  // would mean that the marker no longer falls across two chunks.
  ASSERT_EQ(fs::file_size(folder_ / "job.spl"), 36 + 2045 + 10 + 10 + 10 + 12 + 10);
  const std::string page1(2045, 'A');
  // A first page of 0 starts at the beginning and a last page of 0 runs to the end. A range past
  // the last page gives no bytes, not even the job's begin and end sequences.
  const struct {
    int first, last;
    std::string bytes;  // begin ESC @, page end FF, end BEL
  } ranges[] = {
      {2, 2, "\x1b@Page two\r\n\x0c\x07"},
      {0, 0, "\x1b@" + page1 + "\x0cPage two\r\n\x0cPage three\r\n\x0c\x07"},
      {3, 0, "\x1b@Page three\r\n\x0c\x07"},
      {1, 1, "\x1b@" + page1 + "\x0c\x07"},
      {5, 0, ""},
  };
  for (const auto& r : ranges) {
    SCOPED_TRACE(std::to_string(r.first) + ".." + std::to_string(r.last));
    auto p = Make({});
    p->PrintSpool((folder_ / "job.spl").string(), r.first, r.last);
    EXPECT_FALSE(p->Active());
    EXPECT_EQ(ReadAll(Out()), r.bytes);
  }
}

TEST_F(BriskPrinterTest, BadSpoolFilesAreRefused) {
  const struct {
    const char* what;
    std::string header;  // none: no file
    int error;
  } cases[] = {
      {"no file", "", Msg::FileNotFound},
      {"four values", "\x1b<BriskPrinter=Test.bpr,256,80,66", Msg::FileCorrupted},
      {"six values", "\x1b<BriskPrinter=Test.bpr,256,80,66,0,1", Msg::FileCorrupted},
      {"a word for a number", "\x1b<BriskPrinter=Test.bpr,256,wide,66,0", Msg::FileCorrupted},
      {"another tag", "\x1b<SlowPrinter=Test.bpr,256,80,66,0", Msg::FileCorrupted},
      {"width 300", "\x1b<BriskPrinter=Test.bpr,256,300,66,0", Msg::BadPaperSize},
      {"paper size 99", "\x1b<BriskPrinter=Test.bpr,99,80,66,0", Msg::BadPaperSize},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const fs::path file = folder_ / "bad.spl";
    // Removes the file of the previous case, so that an empty header really means no file.
    fs::remove(file);
    if (!k.header.empty()) WriteSpool(file, k.header);
    auto p = Make({});
    std::string detail;
    EXPECT_EQ(ErrorOf([&] { p->PrintSpool(file.string(), 1, 0); }, &detail), k.error);
    EXPECT_FALSE(p->Active());
    // Errors about the file itself carry its path as detail; a bad paper size is not checked for
    // one.
    if (k.error != Msg::BadPaperSize) {
      EXPECT_EQ(detail, file.string());
    }
  }
  // A truncated header: no ">" within its first 256 bytes.
  std::ofstream(folder_ / "cut.spl") << kSpoolHeader << std::string(300, '0');
  auto p = Make({});
  EXPECT_EQ(ErrorOf([&] { p->PrintSpool((folder_ / "cut.spl").string(), 1, 0); }),
            Msg::FileCorrupted);
}

TEST_F(BriskPrinterTest, SpecialSequencesAndWritesOffTheGrid) {
  const std::string defaults = ReadAll(kGolden / "File.bpr");
  Driver("Test.bpr", kTestDriver + std::string("[Special]\nCut=27,105\nFeed=10,10\n") +
                         defaults.substr(defaults.find("[Semi-Graphic]")));
  auto p = Make({});
  p->SetDimensions(kUserPaperSize, 256, 256, 1, poPortrait);
  p->Open("special");
  // The sequence is named "Cut" in the driver, so names match in any case. An unknown name is
  // ignored without an error.
  p->WriteSpecialSequence("CUT");
  p->WriteSpecialSequence("none");
  // Texts reaching past the grid are clipped; those outside it are dropped.
  p->Write("edge", 254, 0, 0, 0);
  p->Write("away", 256, 1, 0, 0);
  p->Write("away", -1, 2, 0, 0);
  p->Write("away", 0, 256, 0, 0);
  EXPECT_EQ(p->Cell(254, 0), 'e');
  EXPECT_EQ(p->Cell(255, 0), 'd');
  // A text that starts left of the grid is dropped whole; its visible part, "way", is not written
  // from column 0.
  EXPECT_EQ(p->Cell(0, 2), ' ');
  p->Close(true);
  // The sequence goes out at once, before the job's beginning still held.
  EXPECT_TRUE(ReadAll(Out()).starts_with("\x1bi\x1b@"));
  EXPECT_EQ(ReadAll(Out()).find("away"), std::string::npos);
}

// A port mapped to "cups:QUEUE" sends the job's bytes as one raw job to the
// private CUPS server's capture printer (the test brisk_printer_to_cups
// starts it); skipped elsewhere.
// The private CUPS server's run folder; empty (with the reason) when the
// server is not there.
std::string CupsRun(std::string& why) {
  const char* run = std::getenv("LUMI_CUPS_RUN");
  if (!run) {
    why = "needs the private CUPS server (brisk_printer_to_cups)";
    return {};
  }
  // Gives the first line of a file in the run folder, or an empty string when the file does not
  // exist. So a missing "unavailable" file means that the server is running.
  const auto runFile = [&](const std::string& name) {
    std::ifstream in(fs::path(run) / name);
    std::string line;
    std::getline(in, line);
    return line;
  };
  if (const std::string unavailable = runFile("unavailable"); !unavailable.empty()) {
    why = "no CUPS server can run here: " + unavailable;
    return {};
  }
  ::setenv("CUPS_SERVER", runFile("cups.server").c_str(), 1);
  // CUPS_SERVER stays set after the return, so later CUPS calls of this process are directed to
  // the private server too.
  return run;
}

// The bytes of the job `print` sends to the capture printer; empty when
// none arrives.
std::string CapturedJob(const std::string& run, const std::function<void()>& print) {
  const fs::path jobs = fs::path(run) / "jobs";
  const auto captured = [&] {
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(jobs))
      if (entry.path().extension() == ".pdf") files.insert(entry.path().string());
    return files;
  };
  // Taken before printing, so that jobs left by earlier tests are not mistaken for this one.
  const std::set<std::string> before = captured();
  print();
  std::string job;
  // Waits up to 600 times 50 ms, about 30 seconds, because the job reaches the folder some time
  // after print returns.
  for (int wait = 0; wait < 600 && job.empty(); ++wait) {
    for (const std::string& file : captured())
      if (!before.contains(file)) job = file;
    if (job.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return job.empty() ? std::string() : ReadAll(job);
}

TEST_F(BriskPrinterTest, RawCupsJobEqualsTheFileOutput) {
  std::string why;
  const std::string run = CupsRun(why);
  if (run.empty()) GTEST_SKIP() << why;
  setup_.PortDevices["LPT1"] = "cups:LumiDraft";
  const std::string job = CapturedJob(run, [&] {
    // The printer lives inside the lambda, so it is closed and destroyed before the wait for the
    // job begins.
    auto p = Make({"Port=LPT1"});
    DrawTestPage(*p);
    p->Close(true);
  });
  ASSERT_FALSE(job.empty()) << "no job reached " << run;
  EXPECT_EQ(job, ReadAll(kGolden / "grid_page.txt"));
}

// A spool file's page range reprinted to the capture printer gives the bytes
// it gives at a file port.
TEST_F(BriskPrinterTest, RawCupsJobOfASpoolPageRange) {
  std::string why;
  const std::string run = CupsRun(why);
  if (run.empty()) GTEST_SKIP() << why;
  WriteSpool(folder_ / "job.spl", kSpoolHeader);
  setup_.PortDevices["LPT1"] = "cups:LumiDraft";
  const std::string job = CapturedJob(run, [&] {
    auto p = Make({"Port=LPT1"});
    // The same range as the first case of the file test, so the expected bytes are the same too.
    p->PrintSpool((folder_ / "job.spl").string(), 2, 2);
  });
  ASSERT_FALSE(job.empty()) << "no job reached " << run;
  EXPECT_EQ(job, "\x1b@Page two\r\n\x0c\x07");
}

}  // namespace
}  // namespace qy
