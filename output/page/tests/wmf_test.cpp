#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "output/page/wmf_reader.h"
#include "output/pdf/tests/tool_runner.h"

namespace qy::page {
namespace {

// Builds 16-bit metafiles record by record, as other programs write them.
class WmfBuilder {
 public:
  explicit WmfBuilder(bool placeable, int width = 2000, int height = 1000, int inch = 1000) {
    if (placeable) {
      Put32(0x9AC6CDD7);
      for (int w : {0, 0, 0, width, height, inch, 0, 0}) Put16(w);
      int checksum = 0;  // the first ten words XOR-ed
      for (std::size_t i = 0; i < 20; i += 2) checksum ^= bytes_[i] | bytes_[i + 1] << 8;
      Put16(checksum);
    }
    header_ = bytes_.size();
    for (int w : {1, 9, 0x300, 0, 0, 8, 0, 0, 0}) Put16(w);
  }
  // One record of 16-bit words.
  WmfBuilder& Add(std::uint16_t function, std::vector<int> words) {
    maxRecord_ = std::max<std::uint32_t>(maxRecord_, std::uint32_t(3 + words.size()));
    Put32(std::uint32_t(3 + words.size()));
    Put16(function);
    for (int w : words) Put16(w);
    return *this;
  }
  // A record whose parameters are raw bytes (padded to a whole word).
  WmfBuilder& AddBytes(std::uint16_t function, std::vector<std::uint8_t> body) {
    if (body.size() % 2) body.push_back(0);
    maxRecord_ = std::max<std::uint32_t>(maxRecord_, std::uint32_t(3 + body.size() / 2));
    Put32(std::uint32_t(3 + body.size() / 2));
    Put16(function);
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
  }
  // The end record, and the file and largest record sizes in the header.
  std::vector<std::uint8_t> Finish() {
    Add(0, {});
    std::vector<std::uint8_t> sizes;
    Append32(sizes, std::uint32_t((bytes_.size() - header_) / 2));
    sizes.insert(sizes.end(), 2, 0);  // the object count stays
    Append32(sizes, maxRecord_);
    std::copy(sizes.begin(), sizes.begin() + 4, bytes_.begin() + header_ + 6);
    std::copy(sizes.begin() + 6, sizes.end(), bytes_.begin() + header_ + 12);
    return bytes_;
  }

  static void Append16(std::vector<std::uint8_t>& b, int w) {
    b.push_back(std::uint8_t(w & 0xFF)), b.push_back(std::uint8_t((w >> 8) & 0xFF));
  }
  static void Append32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    Append16(b, int(v & 0xFFFF)), Append16(b, int(v >> 16));
  }

 private:
  void Put16(int w) { Append16(bytes_, w); }
  void Put32(std::uint32_t v) { Append32(bytes_, v); }
  std::vector<std::uint8_t> bytes_;
  std::size_t header_ = 0;
  std::uint32_t maxRecord_ = 0;
};

std::vector<std::uint8_t> FontRecord(int height, const std::string& face) {
  std::vector<std::uint8_t> b;
  for (int w : {height, 0, 0, 0, 700}) WmfBuilder::Append16(b, w);
  for (int c : {1, 0, 0, 0, 0, 0, 0, 0}) b.push_back(std::uint8_t(c));  // italic
  b.insert(b.end(), face.begin(), face.end());
  b.resize(b.size() + 32 - face.size(), 0);
  return b;
}

// A bitmap one row high at 24 bits (red, blue), after its record's fixed
// words; a wider one claims more pixels than it holds.
std::vector<std::uint8_t> WithDib(std::vector<int> words, std::uint32_t width = 2) {
  std::vector<std::uint8_t> b;
  for (int w : words) WmfBuilder::Append16(b, w);
  for (std::uint32_t v : {40u, width, 1u}) WmfBuilder::Append32(b, v);
  WmfBuilder::Append16(b, 1), WmfBuilder::Append16(b, 24);
  for (int i = 0; i < 6; ++i) WmfBuilder::Append32(b, 0);
  for (int c : {0, 0, 255, 255, 0, 0, 0, 0}) b.push_back(std::uint8_t(c));  // BGR BGR, row padding
  return b;
}

// What a drawing program records: a window twice the placeable frame, an
// object table whose freed slot is taken again, shapes, text and pictures.
std::vector<std::uint8_t> DrawingWithEveryRecord() {
  WmfBuilder w(true);
  w.Add(0x020B, {0, 0}).Add(0x020C, {2000, 4000});  // window org, ext: logical = 2 × frame
  w.Add(0x00F7, {0x300, 0});                        // palette: slot 0
  w.Add(0x02FA, {0, 20, 0, 0x00FF, 0});             // solid pen 20 wide, red: slot 1
  w.Add(0x02FC, {0, 0xFF00, 0, 0});                 // solid green brush: slot 2
  w.Add(0x01F0, {0});                               // the palette goes
  w.AddBytes(0x02FB, FontRecord(-200, "Liberation Serif"));  // font: slot 0 again
  w.Add(0x012D, {1}).Add(0x012D, {2}).Add(0x012D, {0});
  w.Add(0x041B, {400, 600, 200, 100});                                   // rectangle b, r, t, l
  w.Add(0x0418, {1000, 1000, 800, 800});                                 // ellipse
  w.Add(0x061C, {40, 60, 1400, 1400, 1200, 1200});                       // round rectangle
  w.Add(0x0324, {3, 0, 0, 200, 0, 100, 200});                            // polygon
  w.Add(0x0538, {2, 3, 3, 0, 0, 20, 0, 0, 20, 40, 40, 60, 40, 40, 60});  // two triangles
  w.Add(0x0214, {10, 20}).Add(0x0213, {30, 40});                         // move to, line to (y, x)
  w.Add(0x0209, {0x0080, 0});                                            // text colour
  w.AddBytes(0x0521, {2, 0, 'H', 0xE9, 100, 0, 200, 0});                 // "Hé" at x 200, y 100
  std::vector<std::uint8_t> ext;
  for (int v : {300, 400, 3, 4, 0, 0, 1000, 1000, int('a' | 'b' << 8), int('c'), 100, 120, 140})
    WmfBuilder::Append16(ext, v);  // clipped at (0,0)-(1000,1000), with advances
  w.AddBytes(0x0A32, ext);
  w.Add(0x001E, {}).Add(0x0416, {800, 800, 200, 200}).Add(0x0127, {-1});
  w.Add(0x061D, {0x0021, 0x00F0, 100, 100, 1800, 3800});  // pattern fill of the brush
  w.AddBytes(0x0F43, WithDib({0x0020, 0x00CC, 0, 1, 2, 0, 0, 200, 400, 1600, 2000}));
  w.Add(0x0940, {0x0042, 0x00FF, 0, 0, 0, 50, 50, 1600, 3000});  // no bitmap: a brush fill
  return w.Finish();
}

TEST(Wmf, ADrawingIsReadOntoItsFrame) {
  const auto page = ReadWmf(DrawingWithEveryRecord());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->Width, 2000);
  EXPECT_EQ(page->Height, 1000);
  EXPECT_EQ(page->PixelsPerInchX, 1000);
  const auto& r = page->Records;
  ASSERT_EQ(r.size(), 14u);
  const auto& rect = std::get<ShapeRecord>(r[0]);
  EXPECT_EQ(rect.Shape, ShapeRecord::Rectangle);
  EXPECT_EQ(rect.Rect, (TRect{50, 100, 300, 200}));
  EXPECT_EQ(rect.Pen.Color, RGB(255, 0, 0));
  EXPECT_EQ(rect.Pen.Width, 10);
  EXPECT_EQ(rect.Brush.Color, RGB(0, 255, 0));
  EXPECT_EQ(std::get<ShapeRecord>(r[1]).Shape, ShapeRecord::Ellipse);
  const auto& round = std::get<ShapeRecord>(r[2]);
  EXPECT_EQ(round.Rect, (TRect{600, 600, 700, 700}));
  EXPECT_EQ(round.CornerWidth, 30);
  EXPECT_EQ(round.CornerHeight, 20);
  EXPECT_EQ(std::get<PolygonRecord>(r[3]).Points,
            (std::vector<TPoint>{{0, 0}, {100, 0}, {50, 100}}));
  EXPECT_EQ(std::get<PolygonRecord>(r[5]).Points,
            (std::vector<TPoint>{{20, 20}, {30, 20}, {20, 30}}));
  const auto& line = std::get<LineRecord>(r[6]);
  EXPECT_EQ(line.From, (TPoint{10, 5}));
  EXPECT_EQ(line.To, (TPoint{20, 15}));
  // The font of the reused slot, its em height halved with the window.
  const auto& text = std::get<TextRecord>(r[7]);
  EXPECT_EQ(text.Text, "H\xC3\xA9");
  EXPECT_EQ(text.Font.Face, "Liberation Serif");
  EXPECT_EQ(text.Font.EmHeight, 100);
  EXPECT_TRUE(text.Font.Italic);
  EXPECT_EQ(text.Font.Color, 0x80u);
  EXPECT_EQ(text.Origin, (TPoint{100, 50}));
  const auto& abc = std::get<TextRecord>(r[8]);
  EXPECT_EQ(abc.Text, "abc");
  EXPECT_EQ(abc.Advances, (std::vector<std::int32_t>{50, 60, 70}));
  EXPECT_EQ(abc.Clip, (TRect{0, 0, 500, 500}));
  // A saved state's clip is undone when the state is restored.
  EXPECT_EQ(std::get<ClipRecord>(r[9]).Clip, (TRect{100, 100, 400, 400}));
  EXPECT_EQ(std::get<ClipRecord>(r[10]).Clip, std::nullopt);
  const auto& fill = std::get<ShapeRecord>(r[11]);
  EXPECT_EQ(fill.Rect, (TRect{1900, 900, 1950, 950}));
  EXPECT_EQ(fill.Pen.Style, TPenStyle::psClear);
  const auto& picture = std::get<PictureRecord>(r[12]);
  EXPECT_EQ(picture.Dest, (TRect{1000, 800, 1200, 900}));
  EXPECT_EQ(picture.Image->Pixel(0, 0), 0xFF0000u);
  EXPECT_EQ(picture.Image->Pixel(1, 0), 0x0000FFu);
  EXPECT_EQ(std::get<ShapeRecord>(r[13]).Rect, (TRect{1500, 800, 1525, 825}));
}

TEST(Wmf, WithoutPlaceableHeaderTheFirstWindowIsTheFrame) {
  WmfBuilder w(false);
  w.Add(0x020C, {300, 400}).Add(0x020B, {-100, -50});
  w.Add(0x02FC, {0, 0xFF, 0, 0}).Add(0x012D, {0}).Add(0x041B, {0, 50, -100, -50});
  const auto page = ReadWmf(w.Finish());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->Width, 400);
  EXPECT_EQ(page->Height, 300);
  ASSERT_EQ(page->Records.size(), 1u);
  EXPECT_EQ(std::get<ShapeRecord>(page->Records[0]).Rect, (TRect{0, 0, 100, 100}));
}

// Damaged files are refused or drawn in part, never read outside their bytes.
TEST(Wmf, DamagedFilesAreRefusedOrDrawnInPart) {
  const std::vector<std::uint8_t> good = DrawingWithEveryRecord();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool read;
  };
  std::vector<std::uint8_t> pastEnd = good;
  pastEnd[22 + 18] = pastEnd[22 + 19] = 0xFF;  // the first record claims more words than are left
  std::vector<std::uint8_t> badType = good;
  badType[22] = 7;
  const std::vector<Case> cases = {
      {"empty", {}, false},
      {"placeable header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 22), false},
      {"record past the end", pastEnd, false},
      {"unknown header type", badType, false},
      {"cut in the middle of a record", std::vector<std::uint8_t>(good.begin(), good.end() - 9),
       false},
      {"huge counts and bitmap sizes",
       WmfBuilder(true)
           .Add(0x0324, {30000, 0, 0})
           .Add(0x0538, {30000, 3})
           .AddBytes(0x0F43, WithDib({0x20, 0xCC, 0, 1, 2, 0, 0, 1, 2, 0, 0}, 30000))
           .Add(0x0A32, {0, 0, 30000, 4, 0, 0, 1, 1})
           .Add(0x0521, {-5})
           .Finish(),
       true},
  };
  for (const Case& c : cases) {
    const auto page = ReadWmf(c.bytes);
    EXPECT_EQ(page.has_value(), c.read) << c.what;
    if (page) {
      EXPECT_EQ(page->Records.size(), 0u) << c.what;
    }
  }
}

// The same file converts with libwmf's wmf2svg, which draws the shapes,
// the picture and the text we read, with the text's colour, slant and
// advances: the letters of "abc" stand 100 and 120 units apart.
TEST(Wmf, OutsideConverterReadsTheSameDrawing) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("wmf_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::vector<std::uint8_t> bytes = DrawingWithEveryRecord();
  std::ofstream(dir / "drawing.wmf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const auto svg = testing::RunTool(
      {"wmf2svg", "-o", (dir / "drawing.svg").string(), (dir / "drawing.wmf").string()});
  EXPECT_EQ(svg.exitCode, 0) << svg.output;
  std::ifstream in(dir / "drawing.svg");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* part : {"<ellipse", "<polygon", "<image", "fill:maroon", "font-style:italic"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  // The x of the translation of the text element holding a letter.
  const auto letterX = [&](char letter) {
    const std::size_t at = text.find(std::string(">") + letter + "</text>");
    const std::size_t matrix = text.rfind("matrix(", at);
    if (at == std::string::npos || matrix == std::string::npos) return 0.0;
    double m[5] = {};
    std::istringstream(text.substr(matrix + 7)) >> m[0] >> m[1] >> m[2] >> m[3] >> m[4];
    return m[4];
  };
  const double a = letterX('a'), b = letterX('b'), c = letterX('c');
  ASSERT_GT(b, a);
  EXPECT_NEAR((c - b) / (b - a), 120.0 / 100.0, 0.02);
  const auto page = ReadWmf(bytes);
  ASSERT_TRUE(page);
  const auto& abc = std::get<TextRecord>(page->Records[8]);
  EXPECT_DOUBLE_EQ(double(abc.Advances[1]) / abc.Advances[0], 120.0 / 100.0);
  if (!HasFailure()) std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qy::page
