// Picture and memo files named by field values: the folders a confined run
// allows, and the picture formats read by extension.
#include "report/model/field_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/messages.h"
#include "output/page/emf_writer.h"
#include "platform/fd.h"
#include "platform/picture/bmp_file.h"
#include "platform/wmf/wmf_writer.h"
#include "report/model/report_field_kinds.h"
#include "report/model/tests/field_test_device.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// Exercises the two ways a field's value reaches a file: the folder check in ConfineFieldFile and
// the loading by LoadPictureFile, LoadPictureData and the image and memo fields. The fixture gives
// each test its own tree on disk, with "reports" as the allowed folder and "outside" as the
// forbidden one, and removes it afterwards. Tests first write the files they need, then load them
// directly or by placing a field on a host whose fileFolder and rules point into that tree.
// Refusals are compared by message number, so a wrong reason fails as well as a missing error.
class FieldFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's files. Tests of
    // one process reuse the path, which is why TearDown must empty it.
    root_ = fs::temp_directory_path() / ("field_files_" + std::to_string(::getpid()));
    fs::create_directories(root_ / "reports" / "img");
    fs::create_directories(root_ / "outside");
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string At(const std::string& relative) const { return (root_ / relative).string(); }
  fs::path root_;
};

TEST_F(FieldFiles, AConfinedRunReadsOnlyUnderTheAllowedFolders) {
  const TFieldFileRules open;
  TFieldFileRules confined{true, {At("reports")}};
  Picture(2, 2).SaveToPng(At("reports/img/logo.png"));
  Picture(2, 2).SaveToPng(At("outside/secret.png"));
  // The link's own path lies under the allowed folder and only its target does not, so comparing
  // path text would let it through.
  fs::create_symlink(At("outside/secret.png"), At("reports/img/link.png"));

  EXPECT_EQ(ConfineFieldFile("/etc/passwd", "/etc/passwd", open), "/etc/passwd");
  EXPECT_EQ(ConfineFieldFile(At("reports/img/logo.png"), "img/logo.png", confined),
            At("reports/img/logo.png"));
  // Each row pairs the path to open with the value it came from. In the second row the backslashes
  // must count as separators: img, then two steps up, ends in "outside", while to a POSIX file
  // system they are ordinary characters of a name.
  const struct {
    std::string path, value;
  } refused[] = {
      {At("reports/../outside/secret.png"), "../outside/secret.png"},
      {At("reports/img/..\\..\\outside/secret.png"), "img\\..\\..\\outside\\secret.png"},
      {"/etc/passwd", "/etc/passwd"},
      {At("outside/secret.png"), At("outside/secret.png")},
      {At("reports/img/link.png"), "img/link.png"},  // a link out of the folder
      {At("reports"), "."},                          // the folder itself is no file in it
  };
  for (const auto& r : refused)
    EXPECT_EQ(testing::RaisedNumber([&] { ConfineFieldFile(r.path, r.value, confined); }),
              Msg::FileOutsideAllowedFolders)
        << r.value;
}

TEST_F(FieldFiles, PicturesAreReadByTheirExtension) {
  // Width and height differ so that exchanging them would show in the size checks below.
  Picture red(3, 2, Picture::PixelFormat::pf24bit, 0xFF0000);
  // The capitals check that the extension is matched whatever its case.
  SaveBmpFile(red, At("reports/a.BMP"));
  red.SaveToJpeg(At("reports/a.jpeg"), 90);
  red.SaveToPng(At("reports/a.png"));
  page::PageDisplayList emf;
  emf.Width = 40, emf.Height = 20;
  page::SaveEmf(emf, At("reports/a.emf"));
  wmf::WmfWriter wmf;
  wmf.SetWindow(0, 0, 100, 50);
  wmf.FillRect({0, 0, 100, 50}, 0x0000FF);
  // At 96 pixels per inch the size is 100 * 96 / 1440 = 6.67 by 50 * 96 / 1440 = 3.33, cut to the
  // 6 by 3 expected below.
  std::vector<std::uint8_t> bits = wmf::PlaceableHeader(100, 50, 1440);  // 100 twips: 6 pixels
  const std::vector<std::uint8_t> body = wmf.Finish();
  bits.insert(bits.end(), body.begin(), body.end());
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before anything reads it.
  std::ofstream(At("reports/a.wmf"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bits.data()), bits.size());
  std::ofstream(At("reports/a.gif")) << "GIF89a";
  // An icon holding the PNG file as its one 3 x 2 picture.
  const std::string png = *ReadWholeFile(At("reports/a.png"));
  // The length is given because the text holds zero bytes: built from the bare literal, the string
  // would end at the first one and be empty.
  std::string ico("\0\0\1\0\1\0\3\2\0\0\1\0\x20\0", 14);
  // Two 32-bit numbers follow, low byte first: the PNG's size and its offset. The offset is 14
  // bytes above plus these 8, so 22 must change if the header does.
  for (const std::uint32_t v : {std::uint32_t(png.size()), 22u})
    for (int i = 0; i < 4; ++i) ico += char(v >> 8 * i & 0xFF);
  std::ofstream(At("reports/a.ico"), std::ios::binary) << ico + png;
  std::ofstream(At("reports/bad.png")) << "not a picture";

  EXPECT_EQ(LoadPictureFile(At("reports/a.BMP"))->Pixel(0, 0), 0xFF0000u);
  EXPECT_EQ(LoadPictureFile(At("reports/a.jpeg"))->Width(), 3);
  EXPECT_EQ(LoadPictureFile(At("reports/a.png"))->Height(), 2);
  // The last pixel of the 3 x 2 picture, so the embedded PNG must have been decoded to its end.
  EXPECT_EQ(LoadPictureFile(At("reports/a.ico"))->Pixel(2, 1), 0xFF0000u);
  EXPECT_FALSE(LoadPictureFile(At("reports/a.emf"))->Empty());
  const auto w = LoadPictureFile(At("reports/a.wmf"));
  EXPECT_EQ(w->Width(), 6);
  EXPECT_EQ(w->Height(), 3);
  EXPECT_EQ(testing::RaisedNumber([&] { LoadPictureFile(At("reports/a.gif")); }),
            Msg::GifNotSupported);
  EXPECT_EQ(testing::RaisedNumber([&] { LoadPictureFile(At("reports/none.bmp")); }),
            Msg::FileNotFound);
  EXPECT_EQ(testing::RaisedNumber([&] { LoadPictureFile(At("reports/bad.png")); }),
            Msg::UnknownImageFormat);

  // The same bytes without a name to tell them: their signature does.
  for (const char* file : {"a.BMP", "a.jpeg", "a.png", "a.emf", "a.wmf"}) {
    SCOPED_TRACE(file);
    const auto byName = LoadPictureFile(At(std::string("reports/") + file));
    const auto byData = LoadPictureData(*ReadWholeFile(At(std::string("reports/") + file)), "#3");
    EXPECT_EQ(byData->Width(), byName->Width());
    EXPECT_EQ(byData->Height(), byName->Height());
  }
  // Empty data must be reported as an unknown format, just like unreadable text. The first element
  // spells out std::pair because it fixes the type of the braced ones after it.
  for (const auto& [bytes, number] : {std::pair{std::string("GIF89a"), Msg::GifNotSupported},
                                      {std::string("not a picture"), Msg::UnknownImageFormat},
                                      {std::string(), Msg::UnknownImageFormat}})
    EXPECT_EQ(testing::RaisedNumber([&] { LoadPictureData(bytes, "#3"); }), number) << bytes;
}

TEST_F(FieldFiles, PictureAndMemoFieldsLoadTheFilesTheirValuesName) {
  testing::FieldHost host;
  host.fileFolder = At("reports");
  host.rules = {true, {At("reports")}};
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=P, Image, Const",
                    "\t\tField=M, Memo, Calc, Formula"});
  TReportBlock& detail = host.Block("Detail", 0, 0, 400, 100);
  auto& p = testing::Place<TReportImageField>(detail.FieldByName("P"), 0, 0, 40, 40);
  auto& m = testing::Place<TReportMemoField>(detail.FieldByName("M"), 50, 0, 200, 40);
  Picture(4, 4).SaveToPng(At("reports/logo.png"));
  // Mixed line ends: neither the carriage return nor an empty third line after the final newline
  // may reach the memo's Lines.
  std::ofstream(At("reports/notes.txt")) << "first\r\nsecond\n";
  p.SetAsString("logo.png");
  m.Formula = "(Notes)";
  host.formulas["(Notes)"] = TValue::Text("notes");  // ".txt" is added
  // Nothing is printed in this test: placing the fields is enough to load both files.
  p.SetPrintBounds(true);
  m.SetPrintBounds(true);
  ASSERT_TRUE(p.Image());
  EXPECT_EQ(p.Image()->Width(), 4);
  EXPECT_EQ(m.Lines, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(m.PrintedLines, m.Lines);
}

TEST_F(FieldFiles, AMissingFileIsAskedForOnceAndTheChosenOneKept) {
  testing::FieldHost host;
  host.fileFolder = At("reports");
  host.rules = {true, {At("reports")}};
  LoadReport(
      host, {"REPORT", "\tBlock=Detail", "\t\tField=P, Image, Const", "\t\tField=Q, Image, Const"});
  TReportBlock& detail = host.Block("Detail", 0, 0, 400, 100);
  auto& p = testing::Place<TReportImageField>(detail.FieldByName("P"), 0, 0, 40, 40);
  auto& q = testing::Place<TReportImageField>(detail.FieldByName("Q"), 50, 0, 40, 40);
  p.SetAsString("gone");
  for (int row = 0; row < 3; ++row) p.SetPrintBounds(true);
  // The failed search is remembered for the value, otherwise three rows would ask three times.
  EXPECT_EQ(host.browsed, 1);
  EXPECT_FALSE(p.Image());  // printed as an empty frame
  Picture(5, 5).SaveToPng(At("reports/found.png"));
  host.browseAnswer = "found.png", host.browsed = 0;
  q.SetAsString("lost");
  q.SetPrintBounds(true);
  EXPECT_EQ(host.browsed, 1);
  ASSERT_TRUE(q.Image());
  // The chosen name replaces the field's value and marks the report as modified.
  EXPECT_EQ(q.GetAsString(), "found.png");
  EXPECT_TRUE(host.Modified);
  // A chosen file outside the allowed folders is refused like a named one.
  host.browseAnswer = "../outside.png", host.browsed = 0;
  // A new value is needed, since "gone" has been asked for already and would not be asked for
  // again.
  p.SetAsString("gone2");
  p.SetPrintBounds(true);
  EXPECT_FALSE(p.Image());
}

TEST(FieldPictures, ScaleModesAndDisplayModes) {
  testing::FieldHost host;
  const std::vector<std::string> lines = LoadReport(
      host, {"REPORT", "\tBlock=Detail", "\t\tField=P, Image, Const", "\t\t\tScaleMode=AutoSize",
             "\t\tField=Q, Image, Const", "\t\t\tImageDisplayMode=Mosaic"});
  auto& p = dynamic_cast<TReportImageField&>(host.list.FindBlock("Detail")->FieldByName("P"));
  auto& q = dynamic_cast<TReportImageField&>(host.list.FindBlock("Detail")->FieldByName("Q"));
  EXPECT_EQ(p.GetScaleMode(), smAutoSize);
  EXPECT_EQ(p.ImageDisplayMode, dsDirect);
  EXPECT_TRUE(p.Compactable);
  // Mosaic has no counterpart among the scale modes, so the older property reads as none.
  EXPECT_EQ(q.GetScaleMode(), smNone);
  p.SetScaleMode(smStretch);
  EXPECT_EQ(p.ImageDisplayMode, dsSmartStretch);
  EXPECT_FALSE(p.Compactable);
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  // The report was loaded with ScaleMode=AutoSize, yet the lines returned carry the display mode
  // it stands for.
  EXPECT_TRUE(has("\t\t\tImageDisplayMode=Direct")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(has("\t\t\tImageDisplayMode=Mosaic"));
}

}  // namespace
}  // namespace qy
