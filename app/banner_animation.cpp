/*
 * Draws the banner's frames with Qt and encodes them by hand as one GIF89a byte vector.
 * BannerAnimationGif writes the header and the shared palette, then a delay, an image descriptor
 * and the pixel data for each frame. FrameIndexes paints a frame and turns its pixels into palette
 * indexes; CompressIndexes turns these into LZW codes, which TCodeWriter packs into bytes. The
 * palette's size, kMinCodeSize and the size bits in the header have to change together.
 */
#include "app/banner_animation.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <array>
#include <unordered_map>

namespace qy {

namespace {

constexpr int kFrames = 12;
constexpr int kDelay = 8;  // hundredths of a second
// Four colours: the banner's background, the band, the name, its shadow.
constexpr std::array<QRgb, 4> kPalette = {qRgb(236, 233, 216), qRgb(255, 255, 240), qRgb(0, 0, 128),
                                          qRgb(160, 160, 190)};
// Two bits hold the indexes 0 to 3, so this must grow with the palette.
constexpr int kMinCodeSize = 2;

// GIF stores its 16-bit numbers low byte first: 240 goes out as F0 00. The value must lie in 0 to
// 65535.
void Put16(std::vector<std::uint8_t>& out, int value) {
  out.push_back(std::uint8_t(value & 0xFF));
  out.push_back(std::uint8_t(value >> 8));
}

// Codes packed from the low bit up, cut into sub-blocks of 255 bytes.
class TCodeWriter {
 public:
  // At most 7 bits are left from the call before and a code has at most 12, so 32 bits are enough.
  void Write(int code, int size) {
    bits_ |= std::uint32_t(code) << count_;
    count_ += size;
    while (count_ >= 8) {
      bytes_.push_back(std::uint8_t(bits_ & 0xFF));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  // The last partial byte is padded with zero bits. Each sub-block starts with its length and a
  // length of 0 ends the data: 600 bytes go out as blocks of 255, 255 and 90, then 0.
  void Flush(std::vector<std::uint8_t>& out) {
    if (count_ > 0) bytes_.push_back(std::uint8_t(bits_ & 0xFF));
    for (std::size_t at = 0; at < bytes_.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, bytes_.size() - at);
      out.push_back(std::uint8_t(n));
      out.insert(out.end(), bytes_.begin() + std::ptrdiff_t(at),
                 bytes_.begin() + std::ptrdiff_t(at + n));
    }
    out.push_back(0);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint32_t bits_ = 0;
  int count_ = 0;
};

// GIF's variable-length LZW of the colour indexes.
void CompressIndexes(const std::vector<std::uint8_t>& pixels, std::vector<std::uint8_t>& out) {
  const int clear = 1 << kMinCodeSize, end = clear + 1;
  int codeSize = kMinCodeSize + 1, last = end;
  std::unordered_map<std::uint32_t, int> table;
  TCodeWriter writer;
  writer.Write(clear, codeSize);
  // The first pixel starts the prefix, so `pixels` must not be empty.
  int prefix = pixels.front();
  for (std::size_t i = 1; i < pixels.size(); ++i) {
    const std::uint32_t key = (std::uint32_t(prefix) << 8) | pixels[i];
    if (const auto found = table.find(key); found != table.end()) {
      prefix = found->second;
      continue;
    }
    writer.Write(prefix, codeSize);
    table[key] = ++last;
    // The width grows as soon as the newest code no longer fits: code 8 moves 3 bits to 4. A
    // decoder widens at the same point, so a shift of one step here would garble the rest of the
    // frame.
    if (last >= (1 << codeSize)) ++codeSize;
    // GIF codes stop at 12 bits, so the table starts over at 4095, and the clear code makes the
    // decoder do the same.
    if (last == 4095) {
      writer.Write(clear, codeSize);
      table.clear();
      codeSize = kMinCodeSize + 1;
      last = end;
    }
    prefix = pixels[i];
  }
  writer.Write(prefix, codeSize);
  writer.Write(end, codeSize);
  writer.Flush(out);
}

// Frame `n`: the name, with the band further right in each frame. Drawn
// without smoothing so that every pixel is a palette colour.
std::vector<std::uint8_t> FrameIndexes(int n) {
  QImage image(kBannerAnimationWidth, kBannerAnimationHeight, QImage::Format_RGB32);
  image.fill(kPalette[0]);
  QPainter painter(&image);
  // The band begins and ends out of sight: frame 0 puts it at -40, frame 6 at 120 and frame 11 at
  // 253, past the width of 240.
  const int band = -40 + n * (kBannerAnimationWidth + 80) / kFrames;
  painter.fillRect(band, 0, 40, kBannerAnimationHeight, QColor(kPalette[1]));
  QFont font("DejaVu Sans", 30, QFont::Bold);
  font.setStyleStrategy(QFont::NoAntialias);
  painter.setFont(font);
  painter.setPen(QColor(kPalette[3]));
  painter.drawText(image.rect().translated(3, 3), Qt::AlignCenter, "Lumidesk");
  painter.setPen(QColor(kPalette[2]));
  painter.drawText(image.rect(), Qt::AlignCenter, "Lumidesk");
  painter.end();
  std::vector<std::uint8_t> indexes;
  indexes.reserve(std::size_t(kBannerAnimationWidth) * kBannerAnimationHeight);
  for (int y = 0; y < kBannerAnimationHeight; ++y)
    for (int x = 0; x < kBannerAnimationWidth; ++x) {
      const QRgb pixel = image.pixel(x, y) | 0xFF000000u;
      // A pixel that matches no palette colour becomes background.
      std::uint8_t index = 0;
      for (std::size_t c = 0; c < kPalette.size(); ++c)
        if (kPalette[c] == pixel) index = std::uint8_t(c);
      indexes.push_back(index);
    }
  return indexes;
}

}  // namespace

std::vector<std::uint8_t> BannerAnimationGif() {
  std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(gif, kBannerAnimationWidth);
  Put16(gif, kBannerAnimationHeight);
  // The low bits hold the table's size as a power less one: 1 stands for 2 to the power 2.
  gif.push_back(0x80 | 0x10 | (kMinCodeSize - 1));  // a global table of 4 colours
  gif.push_back(0);
  gif.push_back(0);
  for (QRgb colour : kPalette) {
    gif.push_back(std::uint8_t(qRed(colour)));
    gif.push_back(std::uint8_t(qGreen(colour)));
    gif.push_back(std::uint8_t(qBlue(colour)));
  }
  for (int n = 0; n < kFrames; ++n) {
    gif.insert(gif.end(), {0x21, 0xF9, 0x04, 0x00});  // graphic control: the delay
    Put16(gif, kDelay);
    gif.insert(gif.end(), {0x00, 0x00});
    gif.push_back(0x2C);  // the image: the whole screen
    Put16(gif, 0);
    Put16(gif, 0);
    Put16(gif, kBannerAnimationWidth);
    Put16(gif, kBannerAnimationHeight);
    gif.push_back(0);
    gif.push_back(kMinCodeSize);
    CompressIndexes(FrameIndexes(n), gif);
  }
  gif.push_back(0x3B);
  return gif;
}

}  // namespace qy
