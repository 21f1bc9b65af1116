// Pictures read from files keep their colours through the writer: a palette
// PNG of 2 bits, a 16-bit PNG without colour-space chunks and a CMYK JPEG,
// checked with pdfimages and with pixel reads of the page pdftoppm renders.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "lib/tests/test_support.h"
#include "output/pdf/QyExport.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/picture/picture.h"

namespace qy {
namespace {

using testing::RunTool;

void PutBigEndian(std::string& out, std::uint32_t v, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
}

std::string PngChunk(const std::string& type, const std::string& data) {
  std::string out;
  PutBigEndian(out, std::uint32_t(data.size()), 4);
  const std::string body = type + data;
  out += body;
  PutBigEndian(
      out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))),
      4);
  return out;
}

// A PNG file written chunk by chunk, so that it holds exactly what a test
// needs (libpng's own writer adds colour-space chunks). `rows` are the
// samples of each row, without the filter byte.
std::string RawPng(int width, int depth, int colourType, const std::string& palette,
                   const std::vector<std::string>& rows) {
  std::string header;
  PutBigEndian(header, std::uint32_t(width), 4);
  PutBigEndian(header, std::uint32_t(rows.size()), 4);
  header += {static_cast<char>(depth), static_cast<char>(colourType), 0, 0, 0};
  std::string raw;
  for (const std::string& row : rows) raw += '\0' + row;
  uLongf size = compressBound(uLong(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size,
           reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
  packed.resize(size);
  return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) +
         (palette.empty() ? std::string() : PngChunk("PLTE", palette)) + PngChunk("IDAT", packed) +
         PngChunk("IEND", "");
}

// A CMYK JPEG as image programs write it: an Adobe marker and the inks stored
// inverted (255 no ink). Left half cyan ink, right half yellow ink.
std::string CmykJpeg(int size) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  jpeg_mem_dest(&cinfo, &buffer, &length);
  cinfo.image_width = JDIMENSION(size);
  cinfo.image_height = JDIMENSION(size);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(std::size_t(size) * 4);
  for (int x = 0; x < size; ++x) {
    const bool cyan = x < size / 2;
    const JSAMPLE inks[4] = {JSAMPLE(cyan ? 0 : 255), 255, JSAMPLE(cyan ? 255 : 0), 255};
    std::copy(inks, inks + 4, row.begin() + x * 4);
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), length);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

class PdfPictureToolsTest : public testing::FoundationTest {
 protected:
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  Picture Load(const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Picture::LoadFromFile(Path(name));
  }
};

TEST_F(PdfPictureToolsTest, PicturesKeepTheirColours) {
  // 2-bit palette: four quadrants of four colours no 2-bit RGB can hold.
  const std::string palette =
      "\xC8\x64\x32"
      "\x1E\xA0\x5A"
      "\x46\x46\xDC"
      "\x80\x80\x80";
  const Picture indexed =
      Load("palette.png", RawPng(4, 2, 3, palette, {"\x05", "\x05", "\xAF", "\xAF"}));
  // 16 bits per sample, no gAMA, sRGB or iCCP chunk: the samples are sRGB.
  std::string deep;
  for (int x = 0; x < 4; ++x) deep += std::string("\x80\x80\x40\x40\xC0\xC0", 6);
  const Picture sixteen = Load("deep.png", RawPng(4, 16, 2, "", {deep, deep, deep, deep}));
  EXPECT_EQ(sixteen.Pixel(0, 0), 0x8040C0u);
  EXPECT_EQ(indexed.Pixel(0, 0), 0xC86432u);
  const Picture cmyk = Load("cmyk.jpg", CmykJpeg(16));
  EXPECT_FALSE(cmyk.CmykJpeg().empty());
  EXPECT_TRUE(cmyk.CmykInverted());

  const std::string pdf = Path("pictures.pdf");
  TPdfBox box;
  box.SetFileName(pdf);
  box.SetPaperSizeName("A4");
  box.BeginDoc();
  TPdfCanvas& c = box.Canvas();
  c.StretchDraw({100, 100, 900, 900}, &indexed);
  c.StretchDraw({1000, 100, 1800, 900}, &sixteen);
  c.StretchDraw({100, 1000, 900, 1800}, &cmyk);
  box.EndDoc();

  const auto check = RunTool({"qpdf", "--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const auto images = RunTool({"pdfimages", "-list", pdf});
  ASSERT_EQ(images.exitCode, 0) << images.output;
  EXPECT_NE(images.output.find("     4     4  index   1   2  image"), std::string::npos)
      << images.output;
  EXPECT_NE(images.output.find("    16    16  cmyk    4   8  jpeg"), std::string::npos)
      << images.output;

  ASSERT_EQ(
      RunTool({"pdftoppm", "-png", "-r", "72", "-singlefile", pdf, Path("pictures")}).exitCode, 0);
  const Picture page = Picture::LoadFromFile(Path("pictures.png"));
  // A pixel at a point given in tenths of a mm from the page's top left corner.
  auto at = [&](int tx, int ty) { return page.Pixel(tx * 72 / 254, ty * 72 / 254); };
  auto near = [](std::uint32_t got, std::uint32_t want, int tolerance) {
    for (int shift : {16, 8, 0})
      if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance)
        return false;
    return true;
  };
  auto hex = [](std::uint32_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", v);
    return std::string(text);
  };
  const std::pair<std::pair<int, int>, std::uint32_t> quadrants[] = {{{300, 300}, 0xC86432},
                                                                     {{700, 300}, 0x1EA05A},
                                                                     {{300, 700}, 0x4646DC},
                                                                     {{700, 700}, 0x808080}};
  for (const auto& [point, colour] : quadrants)
    EXPECT_TRUE(near(at(point.first, point.second), colour, 2))
        << hex(at(point.first, point.second)) << " " << hex(colour);
  EXPECT_TRUE(near(at(1400, 500), 0x8040C0, 2)) << hex(at(1400, 500));
  // On the screen the inks are their colours.
  EXPECT_TRUE(near(cmyk.Pixel(2, 8), 0x00FFFF, 8)) << hex(cmyk.Pixel(2, 8));
  EXPECT_TRUE(near(cmyk.Pixel(13, 8), 0xFFFF00, 8)) << hex(cmyk.Pixel(13, 8));
  // Cyan and yellow inks, whatever the viewer's conversion to RGB.
  const std::uint32_t cyan = at(300, 1400), yellow = at(700, 1400);
  EXPECT_TRUE((cyan >> 16) < 0x60 && ((cyan >> 8) & 0xFF) > 0x90 && (cyan & 0xFF) > 0xC0)
      << hex(cyan);
  EXPECT_TRUE((yellow >> 16) > 0xC0 && ((yellow >> 8) & 0xFF) > 0xC0 && (yellow & 0xFF) < 0x60)
      << hex(yellow);
}

}  // namespace
}  // namespace qy
