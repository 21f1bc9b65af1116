/*
 * Computes colours, resampled pictures and caption lines without touching a window. The colour
 * functions take a packed colour apart into fractions and rebuild it, range checking each rebuilt
 * component. Resampling first works out which source samples feed each destination column or row,
 * then applies those weights in a horizontal and a vertical pass. Caption wrapping measures text
 * through a function passed by the caller, so it depends on no font itself.
 */
#include "lib/drawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "platform/utf8.h"

namespace qy {
namespace {

// Keeps a component from spilling into the neighbouring bytes when RGB shifts and combines them.
void CheckComponent(long v) {
  if (v < 0 || v > 255) throw std::out_of_range("Range check error");
}

// Gives one channel from its lower bound m1, upper bound m2 and a hue in turns: rising, flat at
// m2, falling, then flat at m1. A single turn of correction is enough, as HSLtoColor shifts a hue
// of 0..1 by only a third.
double HslValue(double m1, double m2, double h) {
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
  if (6 * h < 1) return m1 + (m2 - m1) * 6 * h;
  if (2 * h < 1) return m2;
  if (3 * h < 2) return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
  return m1;
}

long HslComponent(double v) {
  const long c = std::lrint(v * 255);
  CheckComponent(c);
  return c;
}

float Sinc(float x) {
  // The limit at zero, where the quotient would be 0 / 0.
  if (x == 0) return 1;
  const float px = static_cast<float>(std::numbers::pi) * x;
  return std::sin(px) / px;
}

float Lanczos3(float x) { return std::fabs(x) < 3 ? Sinc(x) * Sinc(x / 3) : 0; }

// The Lanczos filter has negative lobes, so a weighted sum near a sharp edge can leave 0..255.
std::uint8_t ClampByte(float sum) {
  if (sum > 255) return 255;
  if (sum < 0) return 0;
  return static_cast<std::uint8_t>(std::nearbyint(sum));
}

// Maps the first and last destination samples onto the first and last source samples: 3 samples to
// 5 give 4 / 2 = 2, so index 4 reads around 4 / 2 = 2. A source of length 1 would divide by zero
// and takes the plain ratio.
float ResampleScale(int destLength, int sourceLength) {
  return sourceLength == 1
             ? static_cast<float>(destLength) / sourceLength
             : static_cast<float>(destLength - 1) / static_cast<float>(sourceLength - 1);
}

// Characters after which a too-wide caption may be cut.
bool IsCaptionBreak(char c) {
  static constexpr std::string_view kBreaks = " -_(,;:./\\=*";
  return kBreaks.find(c) != std::string_view::npos;
}

}  // namespace

TColor InverseColor(std::int32_t color) {
  if (color < 0) return 0;
  const auto c = static_cast<TColor>(color);
  return RGB(255 - (c & 0xFF), 255 - ((c >> 8) & 0xFF), 255 - ((c >> 16) & 0xFF));
}

void ColortoHSL(std::int32_t color, double& h, double& s, double& l) {
  if (color < 0) throw std::out_of_range("Range check error");
  const auto c = static_cast<TColor>(color);
  const double r = (c & 0xFF) / 255.0, g = ((c >> 8) & 0xFF) / 255.0,
               b = ((c >> 16) & 0xFF) / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  l = (mx + mn) / 2;
  // Greys have no hue, and d would be a zero divisor below.
  if (mx == mn) {
    h = s = 0;
    return;
  }
  const double d = mx - mn;
  s = l >= 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  // The hue is counted in sixths of a turn from the largest channel: pure blue gives 0 + 4, hence
  // 4 / 6. Reds leaning to blue come out negative and are moved up one turn.
  double hh = mx == r ? (g - b) / d : mx == g ? (b - r) / d + 2 : (r - g) / d + 4;
  h = hh / 6;
  if (h < 0) h += 1;
}

TColor HSLtoColor(double h, double s, double l) {
  if (s == 0) {
    const long v = HslComponent(l);
    return RGB(v, v, v);
  }
  const double m2 = l > 0.5 ? l + s - l * s : l * (1 + s);
  const double m1 = 2 * l - m2;
  return RGB(HslComponent(HslValue(m1, m2, h + 1.0 / 3)), HslComponent(HslValue(m1, m2, h)),
             HslComponent(HslValue(m1, m2, h - 1.0 / 3)));
}

std::vector<TContributor> ResampleContributors(int i, float scale, int sourceLength) {
  constexpr float kRadius = 3;
  // When shrinking, the filter is stretched so that every source sample still counts: scale 0.5
  // gives a width of 6 and f = 2, and dividing the weights by f keeps their total near 1.
  const float width = scale >= 1 ? kRadius : kRadius / scale;
  const float f = scale >= 1 ? 1 : 1 / scale;
  const float centre = static_cast<float>(i) / scale;
  std::vector<TContributor> list;
  list.reserve(static_cast<std::size_t>(2 * width + 1));
  for (int j = static_cast<int>(std::floor(centre - width));
       j <= static_cast<int>(std::ceil(centre + width)); ++j) {
    const float weight = scale >= 1 ? Lanczos3(centre - static_cast<float>(j))
                                    : Lanczos3((centre - static_cast<float>(j)) / f) / f;
    if (weight == 0) continue;
    // Positions outside the source are mirrored back inside: with 10 samples, -2 reads 2 and 11
    // reads 8. An index may therefore occur twice in the list, and its weights simply add up.
    int k = j < 0 ? -j : j >= sourceLength ? 2 * sourceLength - j - 1 : j;
    k = std::clamp(k, 0, sourceLength - 1);  // a source narrower than the filter
    list.push_back({k, weight});
  }
  return list;
}

void ResampleBitmap(const TBitmap24& source, TBitmap24& dest) {
  if (source.Width < 1 || source.Height < 1) throw std::runtime_error("Source bitmap too small");
  const float xs = ResampleScale(dest.Width, source.Width);
  const float ys = ResampleScale(dest.Height, source.Height);
  // Holds the result of the horizontal pass: already the destination width, still the source
  // height. The vertical pass must read from it, not from the source.
  TBitmap24 work(dest.Width, source.Height);
  std::vector<std::vector<TContributor>> columns(static_cast<std::size_t>(dest.Width));
  for (int x = 0; x < dest.Width; ++x)
    columns[static_cast<std::size_t>(x)] = ResampleContributors(x, xs, source.Width);
  for (int y = 0; y < source.Height; ++y)
    for (int x = 0; x < dest.Width; ++x)
      for (int c = 0; c < 3; ++c) {
        float sum = 0;
        for (const TContributor& k : columns[static_cast<std::size_t>(x)])
          sum += source.At(k.Index, y)[c] * k.Weight;
        work.At(x, y)[c] = ClampByte(sum);
      }
  std::vector<std::vector<TContributor>> rows(static_cast<std::size_t>(dest.Height));
  for (int y = 0; y < dest.Height; ++y)
    rows[static_cast<std::size_t>(y)] = ResampleContributors(y, ys, source.Height);
  for (int x = 0; x < dest.Width; ++x)
    for (int y = 0; y < dest.Height; ++y)
      for (int c = 0; c < 3; ++c) {
        float sum = 0;
        for (const TContributor& k : rows[static_cast<std::size_t>(y)])
          sum += work.At(x, k.Index)[c] * k.Weight;
        dest.At(x, y)[c] = ClampByte(sum);
      }
}

std::vector<std::string> WrapCaptionLines(const std::string& text, const std::string& separator,
                                          bool wrap, int available,
                                          const std::function<int(const std::string&)>& width) {
  std::vector<std::string> lines;
  const auto add = [&](const std::string& line) {
    if (!line.empty()) lines.push_back(line);
  };
  if (!wrap) {
    add(text);
    return lines;
  }
  const std::string sep = separator.empty() ? "\r\n" : separator;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(sep, start);
    const std::string piece =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Character boundaries of the piece (UTF-8), so that cuts never split one.
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < piece.size(); utf8::Next(piece, i)) at.push_back(i);
    at.push_back(piece.size());
    const auto prefix = [&](std::size_t n) { return piece.substr(0, at[n]); };
    const std::size_t count = at.size() - 1;
    if (width(piece) <= available) {
      add(piece);
    } else if (count > 1) {
      // Ends as the number of characters in the shortest prefix found too wide, counting from 2,
      // or as count when only the whole piece is too wide.
      std::size_t i = 2;
      while (i < count && width(prefix(i)) <= available) ++i;
      std::size_t k = 0;  // 1-based break position, 0: none
      // Searches backwards from the overflow through at most 11 characters, so that a distant
      // break does not leave a very short first line.
      for (std::size_t p = i; p >= std::max<std::size_t>(i >= 10 ? i - 10 : 0, 2) && p >= 1; --p) {
        const std::string_view ch(piece.data() + at[p - 1], at[p] - at[p - 1]);
        if (ch.size() == 1 && IsCaptionBreak(ch[0])) {
          k = p;
          break;
        }
        if (p == 2) break;
      }
      if (k != 0) {
        // The break character never ends the first line. A space is dropped, while another one
        // opens the second line: "Net sales" gives "Net" and "sales", "Net-sales" gives "Net" and
        // "-sales".
        add(prefix(k - 1));
        add(piece.substr(at[piece[at[k - 1]] == ' ' ? k : k - 1]));
      } else {
        // Steps back two characters, one for the overflow and one to make room for the hyphen:
        // with i = 6, "Quantity" becomes "Quan-" and "tity". The remainder is not measured again.
        add(prefix(i - 2) + "-");
        add(piece.substr(at[i - 2]));
      }
    }
    if (end == std::string::npos) break;
    start = end + sep.size();
  }
  return lines;
}

}  // namespace qy
