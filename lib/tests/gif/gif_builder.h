// Small GIFs built byte by byte for the picture reader's tests and its fuzz
// corpus: a 4-colour global table and images whose LZW data holds only
// literal codes (a clear code every two pixels keeps the code size at 3).
#pragma once

#include <cstdint>
#include <vector>

namespace qy::testing {

struct GifTestImage {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // colour indexes, rows from the top
  bool control = false;              // a graphic control extension before it
  int disposal = 0, delay = 0, transparent = -1;
};

inline std::vector<std::uint8_t> LiteralLzw(const std::vector<std::uint8_t>& pixels) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t bits = 0;
  int count = 0;
  auto pushCode = [&](int code) {
    bits |= static_cast<std::uint32_t>(code) << count;
    count += 3;
    while (count >= 8) {
      bytes.push_back(static_cast<std::uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (i % 2 == 0) pushCode(4);  // clear
    pushCode(pixels[i]);
  }
  pushCode(5);  // end
  if (count) bytes.push_back(static_cast<std::uint8_t>(bits));
  return bytes;
}

inline std::vector<std::uint8_t> MakeGif(int width, int height,
                                         const std::vector<GifTestImage>& images,
                                         bool trailer = true) {
  std::vector<std::uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
  auto word = [&](int v) {
    g.push_back(static_cast<std::uint8_t>(v));
    g.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  word(width);
  word(height);
  g.push_back(0x81);  // global table of 4 colours
  g.push_back(0);     // background: black
  g.push_back(0);
  for (std::uint8_t c : {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}) g.push_back(c);
  for (const GifTestImage& image : images) {
    if (image.control) {
      g.insert(g.end(), {0x21, 0xF9, 4});
      g.push_back(
          static_cast<std::uint8_t>((image.disposal << 2) | (image.transparent >= 0 ? 1 : 0)));
      word(image.delay);
      g.push_back(static_cast<std::uint8_t>(image.transparent >= 0 ? image.transparent : 0));
      g.push_back(0);
    }
    g.push_back(0x2C);
    word(image.left);
    word(image.top);
    word(image.width);
    word(image.height);
    g.push_back(0);
    g.push_back(2);  // LZW minimum code size
    const std::vector<std::uint8_t> data = LiteralLzw(image.pixels);
    for (std::size_t i = 0; i < data.size(); i += 255) {
      const std::size_t n = std::min<std::size_t>(255, data.size() - i);
      g.push_back(static_cast<std::uint8_t>(n));
      g.insert(g.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
               data.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    g.push_back(0);
  }
  if (trailer) g.push_back(0x3B);
  return g;
}

}  // namespace qy::testing
