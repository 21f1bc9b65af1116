/*
 * Converts between Windows bitmap bytes and Picture. LoadBmpFile and ReadBmpData find the pixel
 * offset and the height in the file header and pass them to ReadDib, which checks the info header,
 * reads the colour table and copies the pixels; bitmaps without a file header, as in icons, can
 * enter at ReadDib directly. U32 and U16 throw past the end of the data, while the pixel loop
 * relies on one size check made before it.
 */
#include "platform/picture/bmp_file.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace qy {

namespace {

std::uint32_t U32(const std::string& b, std::size_t at) {
  if (at + 4 > b.size()) throw std::runtime_error("bitmap file cut short");
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8) |
         (static_cast<unsigned char>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}
std::uint16_t U16(const std::string& b, std::size_t at) {
  if (at + 2 > b.size()) throw std::runtime_error("bitmap file cut short");
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}

void Put(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

Picture LoadBmpFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open bitmap " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ReadBmpData(ss.str());
}

Picture ReadBmpData(const std::string& b) {
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') throw std::runtime_error("not a bitmap file");
  // The info header follows the 14 bytes of the file header. Offset 10 says where the pixels
  // start, and offset 22 holds the height, negative when the top row comes first.
  return ReadDib(b, 14, U32(b, 10), static_cast<std::int32_t>(U32(b, 22)));
}

std::size_t DibColorTableEnd(const std::string& b, std::size_t headerAt) {
  const int bits = U16(b, headerAt + 14);
  std::uint32_t colours = 0;
  if (bits <= 8) {
    colours = U32(b, headerAt + 32);
    // A count of 0 stands for a full table, and a larger one is cut to that. With 8 bits, a
    // 40-byte header at 14 and a count of 0, the table ends at 14 + 40 + 1024 = 1078.
    if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
  }
  return headerAt + U32(b, headerAt) + 4 * colours;
}

Picture ReadDib(const std::string& b, std::size_t headerAt, std::size_t pixelsAt,
                std::int32_t rows) {
  const std::uint32_t headerSize = U32(b, headerAt);
  const std::int32_t width = static_cast<std::int32_t>(U32(b, headerAt + 4));
  const int bits = U16(b, headerAt + 14);
  const std::uint32_t compression = U32(b, headerAt + 16);
  if (headerSize < 40 || width <= 0 || rows == 0 || (compression != 0 && compression != 3))
    throw std::runtime_error("unsupported bitmap");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    throw std::runtime_error("unsupported bitmap depth");
  const bool bottomUp = rows > 0;
  // Widened first, since the smallest 32-bit number has no positive counterpart in 32 bits.
  const std::int64_t height = std::llabs(rows);
  // The stride is at most 4 bytes for each pixel of width, so this limit keeps stride * height
  // below within 2^30.
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > (1ull << 28))
    throw std::runtime_error("bitmap too large");
  std::vector<std::uint32_t> palette;
  for (std::size_t at = headerAt + headerSize; at < DibColorTableEnd(b, headerAt); at += 4) {
    const std::uint32_t bgr = U32(b, at);
    // The bytes are blue, green, red and a spare one. Read low byte first they already form
    // 0xRRGGBB, so only the spare byte is cleared.
    palette.push_back(((bgr >> 16) & 0xFF) << 16 | ((bgr >> 8) & 0xFF) << 8 | (bgr & 0xFF));
  }
  // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, and 271 / 32 * 4 gives 32
  // bytes.
  const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  // Subtracts instead of adding, so a huge offset cannot wrap round.
  if (pixelsAt > b.size() || stride * height > b.size() - pixelsAt)
    throw std::runtime_error("bitmap file cut short");
  Picture picture(width, static_cast<int>(height));
  for (std::int64_t y = 0; y < height; ++y) {
    const std::size_t row = pixelsAt + stride * (bottomUp ? height - 1 - y : y);
    for (int x = 0; x < width; ++x) {
      std::uint32_t rgb;
      if (bits >= 24) {
        const std::size_t at = row + static_cast<std::size_t>(x) * (bits / 8);
        rgb = (static_cast<unsigned char>(b[at + 2]) << 16) |
              (static_cast<unsigned char>(b[at + 1]) << 8) | static_cast<unsigned char>(b[at]);
      } else {
        const std::size_t bit = static_cast<std::size_t>(x) * bits;
        const unsigned byte = static_cast<unsigned char>(b[row + bit / 8]);
        // The leftmost pixel sits in the highest bits: with 4 bits, x = 1 shifts by 8 - 4 - 4 = 0
        // and takes the low half of the byte.
        const unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // An index past a short colour table gives black.
        rgb = index < palette.size() ? palette[index] : 0;
      }
      picture.SetPixel(x, static_cast<int>(y), rgb);
    }
  }
  return picture;
}

void SaveBmpFile(const Picture& picture, const std::string& path) {
  const int width = picture.Width(), height = picture.Height();
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  std::string out = "BM";
  Put(out, static_cast<std::uint32_t>(54 + stride * height), 4);
  Put(out, 0, 4);
  Put(out, 54, 4);
  Put(out, 40, 4);
  Put(out, static_cast<std::uint32_t>(width), 4);
  // A positive height announces the bottom row first, the order in which the loop below writes.
  Put(out, static_cast<std::uint32_t>(height), 4);
  Put(out, 1, 2);
  Put(out, 24, 2);
  Put(out, 0, 4);
  Put(out, static_cast<std::uint32_t>(stride * height), 4);
  Put(out, 3780, 4);  // 96 pixels per inch
  Put(out, 3780, 4);
  Put(out, 0, 4);
  Put(out, 0, 4);
  for (int y = height - 1; y >= 0; --y) {
    const std::uint8_t* row = picture.Row(y);
    std::string line(stride, '\0');
    for (int x = 0; x < width; ++x) {
      line[3 * x] = static_cast<char>(row[3 * x + 2]);
      line[3 * x + 1] = static_cast<char>(row[3 * x + 1]);
      line[3 * x + 2] = static_cast<char>(row[3 * x]);
    }
    out += line;
  }
  std::ofstream file(path, std::ios::binary);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  // Flushing first brings out errors of the last buffered bytes, such as a full disk. A file that
  // could not be opened is caught here too, as writing to it fails.
  if (!file.flush()) throw std::runtime_error("cannot write bitmap " + path);
}

}  // namespace qy
