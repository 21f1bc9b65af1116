// The environment's barcode and image routines over the suite's own barcode
// library: pictures read back by zbarimg, the messages of refused barcodes,
// and the JPEG and bitmap conversions.
#include "env/barcode_image.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "env/environment.h"
#include "lib/tests/test_support.h"
#include "platform/picture/bmp_file.h"

namespace fs = std::filesystem;

namespace qy::testing {
namespace {

// Runs zbarimg in a child process with its standard output on a pipe and returns all it printed.
// The result is empty when the pipe cannot be made, the program is not installed or no code is
// found, so a caller's comparison fails instead of the run stopping.
std::string Zbarimg(const std::string& file) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execlp("zbarimg", "zbarimg", "--raw", "-q", file.c_str(), static_cast<char*>(nullptr));
    // Reached only when execlp fails. _exit leaves without the exit handlers and buffered output
    // that the child copied from the test program.
    _exit(127);
  }
  // The parent's write end has to go before the loop: while it is open, read never meets the end
  // of the data and would wait for ever.
  close(fds[1]);
  std::string out;
  char buffer[512];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return out;
}

class BarcodeImageTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    env_.SetPath(LUMI_SUITE_DIR);
    // The routines under test take no environment argument, so the one to use is put in force for
    // the whole process.
    ProcessSetup().Env = &env_;
  }
  void TearDown() override {
    // Cleared while env_ still exists, so the process never points to a destroyed environment.
    ProcessSetup().Env = nullptr;
    FoundationTest::TearDown();
  }
  static TBarcodeParams Params(int symbology) {
    TBarcodeParams p{};
    p.Symbology = symbology;
    p.ShowText = 1;
    p.BackColor = 0xFFFFFF;
    p.TextOffset = -20;
    p.Margin = 20;
    return p;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& a : ui_->asked) out.push_back(a.text);
    return out;
  }
  TEnvironment env_;
};

TEST_F(BarcodeImageTest, BarcodePictureScansAsItsText) {
  for (const std::string text : {"AB12345", "12345", "Lumidesk 2026"}) {
    TBarcodeParams p = Params(9);
    p.Options = QYBAR_EXTRA2;  // the engine's own Code 128
    TMetafilePicture picture;
    MakeBarcodeImage(picture, p, 8000, 4000, {}, text, true);
    ASSERT_EQ(p.ErrorCode, 0);
    ASSERT_FALSE(picture.Empty());
    EXPECT_EQ(picture.Width, 8000);
    EXPECT_EQ(picture.Height, 4000);
    // The picture goes through a bitmap file because zbarimg reads files; it ends each result with
    // a line feed, hence the "\n" below.
    SaveMetafileAsBitmap(picture, P("code.bmp"), 300);
    EXPECT_EQ(Zbarimg(P("code.bmp")), text + "\n");
  }
  EXPECT_TRUE(ui_->asked.empty());
  TBarcodeParams info{};
  EXPECT_EQ(GetBarcodeInfo(38, info), 38);
  EXPECT_STREQ(info.SymbologyName, "ISBN");
}

TEST_F(BarcodeImageTest, RefusedBarcodesKeepThePictureAndShowTheirMessage) {
  TMetafilePicture picture;
  // Marker bytes: a refused barcode must leave them as they are.
  picture.Bits = {1, 2, 3};
  // One refusal a row. An empty text gives 9 and shows nothing, a width of 0 gives 6 with only the
  // number to show, and the others show the refused text itself.
  struct {
    int symbology;
    std::string text;
    int width, error;
    std::vector<std::string> shown;  // details of the messages shown
  } cases[] = {
      {8, "abc", 6000, 4, {"abc"}},
      {8, std::string(48, 'A'), 6000, 1, {std::string(48, 'A')}},  // longer than its field
      {8, "ABC\xE2\x82\xAC\xE6\x97\xA5", 6000, 4, {"ABC\xE2\x82\xAC\xE6\x97\xA5"}},
      {8, "", 6000, 9, {}},
      {8, "ABC", 0, 6, {"Error 6"}},
  };
  for (const auto& c : cases) {
    ui_->asked.clear();
    TBarcodeParams p = Params(c.symbology);
    MakeBarcodeImage(picture, p, c.width, 2000, {}, c.text, true);
    EXPECT_EQ(p.ErrorCode, c.error) << c.text;
    EXPECT_EQ(picture.Bits, (std::vector<std::uint8_t>{1, 2, 3}));
    ASSERT_EQ(ui_->asked.size(), c.shown.size()) << c.text;
    for (std::size_t i = 0; i < c.shown.size(); ++i)
      EXPECT_NE(ui_->asked[i].text.find(c.shown[i]), std::string::npos) << ui_->asked[i].text;
  }
  ui_->asked.clear();
  TBarcodeParams p = Params(8);
  // The last argument switches messages off: the same refusal as in the first row still sets
  // ErrorCode to 4, but the user sees nothing.
  MakeBarcodeImage(picture, p, 6000, 2000, {}, "abc", false);
  EXPECT_EQ(p.ErrorCode, 4);
  EXPECT_TRUE(ui_->asked.empty());
}

TEST_F(BarcodeImageTest, LibraryMissingFromTheSuite) {
  TEnvironment empty;
  // The bin folder exists but is empty, so error 4 comes from the library file and not from its
  // folder.
  fs::create_directories(P("suite/bin"));
  empty.SetPath(P("suite"));
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { empty.LoadBarcodeLibrary(); }, &detail), 4);
  EXPECT_FALSE(empty.BarcodeLibrary.Loaded());
}

TEST_F(BarcodeImageTest, JpegAndBitmapFiles) {
  Picture red(40, 20, Picture::PixelFormat::pf24bit, 0xFF0000);
  SaveBmpFile(red, P("red.bmp"));
  // With an empty target name the JPEG goes beside its source, as red.jpg.
  ConvertBmpToJpg(P("red.bmp"), "", 90);
  const Picture jpeg = Picture::LoadFromFile(P("red.jpg"));
  EXPECT_EQ(jpeg.Width(), 40);
  EXPECT_EQ(jpeg.Height(), 20);
  // JPEG is lossy, so the red byte of a middle pixel only has to come close to 0xFF.
  EXPECT_GT(jpeg.Pixel(20, 10) >> 16, 0xF0u);
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { ConvertBmpToJpg(P("none.bmp"), "", 0); }, &detail), 4);
  std::ofstream(P("text.bmp")) << "not a bitmap";
  EXPECT_EQ(ErrorOf([&] { ConvertBmpToJpg(P("text.bmp"), P("t.jpg"), 0); }, &detail), 1027);
  // A quality of 101 is out of range. It gives 1234 with the target file as detail, the same
  // number as a folder that does not exist.
  EXPECT_EQ(ErrorOf([&] { SaveBitmapAsJpg(red, P("q.jpg"), 101); }, &detail), 1234);
  EXPECT_EQ(detail, P("q.jpg"));
  EXPECT_EQ(ErrorOf([&] { SaveBitmapAsJpg(red, P("nofolder/q.jpg"), 0); }), 1234);

  // A resolution equal to the screen's gives the metafile's own size.
  TBarcodeParams p = Params(0);
  // Twelve digits go in and thirteen are scanned. With weights 1 and 3 in turn the sum is 17 + 3 *
  // 22 = 83, and the check digit 7 brings it to 90.
  p.AddCheckDigit = 1;
  TMetafilePicture picture;
  MakeBarcodeImage(picture, p, 3900, 2700, {}, "590123412345", true);
  ASSERT_FALSE(picture.Empty());
  SaveMetafileAsBitmap(picture, P("ean.bmp"), 96);
  const Picture bitmap = LoadBmpFile(P("ean.bmp"));
  EXPECT_EQ(bitmap.Width(), picture.PixelWidth());
  EXPECT_EQ(bitmap.Height(), picture.PixelHeight());
  SaveMetafileAsJpg(picture, P("ean.jpg"), 600, 95);
  EXPECT_EQ(Zbarimg(P("ean.jpg")), "5901234123457\n");
}

// The optional image-format library: told the custom language, the title
// and the message prefix, then asked for the picture.
TEST_F(BarcodeImageTest, PictureThroughTheImageFormatLibrary) {
  std::ofstream(P("photo.raw"), std::ios::binary) << "abcdef";
  Picture picture(3, 3);
  std::string detail;
  // Not in the suite's bin: 4.
  EXPECT_EQ(ErrorOf([&] { env_.LoadExtImageLibrary(); }, &detail), 4);
  EXPECT_EQ(ErrorOf([&] { LoadExtImage(picture, P("none.raw")); }, &detail), 4);
  EXPECT_EQ(detail, P("none.raw"));
  // The failed load above is not final: with a new path the library is looked for again.
  env_.SetPath(IMAGE_SUITE);
  env_.LoadExtImageLibrary();
  LoadExtImage(picture, P("photo.raw"));
  ASSERT_EQ(picture.Height(), 1);
  // The test library makes its picture as wide as the message prefix it was told, so the width
  // proves that the prefix arrived.
  EXPECT_EQ(static_cast<std::size_t>(picture.Width()), (MessageText(1027) + ": ").size());
  // Each pixel holds three bytes of the file: "abc" is 0x61, 0x62, 0x63.
  EXPECT_EQ(picture.Pixel(0, 0), 0x616263u);
  EXPECT_EQ(picture.Pixel(1, 0), 0x646566u);
}

// A database name may itself hold colons; without a colon the whole text is the connector and the
// database is empty.
TEST(ConnectorNames, SplitAtTheFirstColon) {
  EXPECT_EQ(ExtractConnectorName("OdbcFeed:Sales:2026"), "OdbcFeed");
  EXPECT_EQ(ExtractDatabaseName("OdbcFeed:Sales:2026"), "Sales:2026");
  EXPECT_EQ(ExtractConnectorName("TextFeed"), "TextFeed");
  EXPECT_EQ(ExtractDatabaseName("TextFeed"), "");
}

}  // namespace
}  // namespace qy::testing
