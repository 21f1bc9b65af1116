/*
 * Picks the largest picture of a Windows icon or cursor file and decodes it. ReadIcoData has
 * LargestIcon choose a directory entry and check its range, cuts out its bytes, and gives them to
 * Picture when they are a PNG, else to ReadIconBitmap, which blends the bitmap onto white.
 * IcoByte, IcoU16 and IcoU32 do not check the range, so the size must be tested before they are
 * called.
 */
#include "platform/picture/ico_file.h"

#include <cstdint>
#include <stdexcept>

#include "platform/fd.h"
#include "platform/picture/bmp_file.h"

namespace qy {

namespace {

constexpr std::size_t kIconDirSize = 6, kIconEntrySize = 16;

unsigned IcoByte(const std::string& b, std::size_t at) { return static_cast<unsigned char>(b[at]); }
std::uint32_t IcoU16(const std::string& b, std::size_t at) {
  return IcoByte(b, at) | IcoByte(b, at + 1) << 8;
}
std::uint32_t IcoU32(const std::string& b, std::size_t at) {
  return IcoU16(b, at) | IcoU16(b, at + 2) << 16;
}

// One picture of the directory: its stated size (0 stands for 256), depth and bytes.
struct TIconEntry {
  std::uint32_t Width = 0, Height = 0, Bits = 0, Size = 0, Offset = 0;
  std::uint64_t Area() const {
    return std::uint64_t(Width ? Width : 256) * (Height ? Height : 256);
  }
};

TIconEntry LargestIcon(const std::string& b, const std::string& name) {
  if (b.size() < kIconDirSize || IcoU16(b, 0) != 0 || (IcoU16(b, 2) != 1 && IcoU16(b, 2) != 2))
    throw std::runtime_error("not an icon file " + name);
  const std::size_t count = IcoU16(b, 4);
  if (count == 0 || b.size() < kIconDirSize + count * kIconEntrySize)
    throw std::runtime_error("icon file without pictures " + name);
  TIconEntry best;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kIconDirSize + i * kIconEntrySize;
    const TIconEntry e{IcoByte(b, at), IcoByte(b, at + 1), IcoU16(b, at + 6), IcoU32(b, at + 8),
                       IcoU32(b, at + 12)};
    // On equal area and depth the earlier entry stays. A 32 by 32 entry of 32 bits beats one of 8
    // bits, and a width and height of 0, meaning 256, beat both.
    if (i == 0 || e.Area() > best.Area() || (e.Area() == best.Area() && e.Bits > best.Bits))
      best = e;
  }
  if (best.Offset > b.size() || best.Size > b.size() - best.Offset)
    throw std::runtime_error("icon file cut short " + name);
  return best;
}

// A bitmap entry: twice as high as the picture, the colours above the
// transparency mask (one bit a pixel, 1 transparent). A 32-bit picture
// whose fourth bytes are not all 0 takes them as its opacity instead.
Picture ReadIconBitmap(const std::string& dib, const std::string& name) {
  if (dib.size() < 40) throw std::runtime_error("icon file cut short " + name);
  // A 32 by 32 icon states 64 rows here, which gives 32.
  const std::int32_t rows = static_cast<std::int32_t>(IcoU32(dib, 8)) / 2;
  if (rows <= 0) throw std::runtime_error("bad icon picture " + name);
  const std::size_t pixelsAt = DibColorTableEnd(dib, 0);
  // Throws unless all the colour rows lie within `dib`, which the opacity reads below depend on.
  Picture picture = ReadDib(dib, 0, pixelsAt, rows);
  const int width = picture.Width(), bits = static_cast<int>(IcoU16(dib, 14));
  const std::size_t stride = (std::size_t(width) * bits + 31) / 32 * 4;
  const std::size_t maskAt = pixelsAt + stride * rows,
                    maskStride = (std::size_t(width) + 31) / 32 * 4;
  bool alpha = false;
  // Fourth bytes that are all 0 are taken as unused: as opacity they would turn the whole picture
  // white.
  for (std::int32_t y = 0; bits == 32 && y < rows && !alpha; ++y)
    for (int x = 0; x < width && !alpha; ++x)
      alpha = IcoByte(dib, pixelsAt + stride * y + 4 * x + 3) != 0;
  // A mask that is absent or cut short is passed over, and the picture stays opaque.
  const bool mask = !alpha && maskAt + maskStride * rows <= dib.size();
  for (std::int32_t y = 0; y < rows; ++y) {
    const std::size_t row = std::size_t(rows - 1 - y);  // bottom row first
    std::uint8_t* out = picture.Row(y);
    for (int x = 0; x < width; ++x) {
      unsigned opacity = 255;
      if (alpha) opacity = IcoByte(dib, pixelsAt + stride * row + 4 * x + 3);
      else if (mask && (IcoByte(dib, maskAt + maskStride * row + x / 8) >> (7 - x % 8) & 1))
        opacity = 0;
      // Mixes with white by opacity: a value of 100 at opacity 51 gives (5100 + 52020) / 255 =
      // 224. Opacity 255 keeps the value, 0 gives 255.
      for (int k = 0; k < 3; ++k)
        out[3 * x + k] = std::uint8_t((out[3 * x + k] * opacity + 255 * (255 - opacity)) / 255);
    }
  }
  return picture;
}

}  // namespace

Picture ReadIcoData(const std::string& data, const std::string& name) {
  const TIconEntry entry = LargestIcon(data, name);
  // LargestIcon has checked the range, so substr neither throws nor returns fewer bytes than
  // stated.
  const std::string image = data.substr(entry.Offset, entry.Size);
  if (image.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return Picture::FromFileData(image, name);
  return ReadIconBitmap(image, name);
}

Picture LoadIcoFile(const std::string& path) {
  const auto data = ReadWholeFile(path);
  if (!data) throw std::runtime_error("cannot open icon " + path);
  return ReadIcoData(*data, path);
}

}  // namespace qy
