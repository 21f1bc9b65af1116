// The one narrow drawing surface the engine draws pages on: font, pen and
// brush state; lines, rectangles, rounded rectangles, ellipses, polygons;
// text (clipped, rotated by its font); stretched pictures; a clip rectangle.
// Coordinates are pixels of the canvas's resolution; text is UTF-8.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/conversions.h"
#include "platform/picture/picture.h"

namespace qy::page {

// Pen and brush styles in the order report scripts and metafiles number them.
enum class TPenStyle : std::uint8_t {
  psSolid,
  psDash,
  psDot,
  psDashDot,
  psDashDotDot,
  psClear,
  psInsideFrame
};
enum class TBrushStyle : std::uint8_t {
  bsSolid,
  bsClear,
  bsHorizontal,
  bsVertical,
  bsFDiagonal,
  bsBDiagonal,
  bsCross,
  bsDiagCross
};

// Font styles as a set of bits.
enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = std::uint8_t;
enum class TFontPitch : std::uint8_t { fpDefault, fpVariable, fpFixed };

// Whether the first and last sizeof(W) bytes of two texts of `n` bytes
// (n >= sizeof(W)) are the same: two overlapping words each.
template <class W>
inline bool SameEnds(const char* p, const char* q, std::size_t n) {
  W p0, q0, p1, q1;
  std::memcpy(&p0, p, sizeof(W));
  std::memcpy(&q0, q, sizeof(W));
  std::memcpy(&p1, p + n - sizeof(W), sizeof(W));
  std::memcpy(&q1, q + n - sizeof(W), sizeof(W));
  return ((p0 ^ q0) | (p1 ^ q1)) == 0;
}

// Whether two texts hold the same bytes. Font names are short: up to 16
// bytes they are read in two overlapping words each, with no library call.
inline bool SameShortText(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (n > 16) return std::memcmp(p, q, n) == 0;
  if (n >= 8) return SameEnds<std::uint64_t>(p, q, n);
  if (n >= 4) return SameEnds<std::uint32_t>(p, q, n);
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != q[i]) return false;
  return true;
}

struct TFont {
  std::string Name = "Arial";
  std::int32_t Size = 10;  // points
  TColor Color = 0;
  TFontStyles Style = 0;
  TFontPitch Pitch = TFontPitch::fpDefault;
  std::int32_t Orientation = 0;  // tenths of a degree, counter-clockwise
  // Every member equal. A drawn field compares its font with the canvas's
  // several times a row and mostly finds them equal: the numbers first,
  // then the name.
  friend bool operator==(const TFont& a, const TFont& b) {
    return a.Size == b.Size && a.Color == b.Color && a.Style == b.Style && a.Pitch == b.Pitch &&
           a.Orientation == b.Orientation && SameShortText(a.Name, b.Name);
  }
};
static_assert(sizeof(TFont) == sizeof(std::string) + 16, "a new member is compared in ==");

struct TPen {
  TColor Color = 0;
  std::int32_t Width = 1;  // pixels
  TPenStyle Style = TPenStyle::psSolid;
  bool operator==(const TPen&) const = default;
};

struct TBrush {
  TColor Color = RGB(255, 255, 255);
  TBrushStyle Style = TBrushStyle::bsSolid;
  bool operator==(const TBrush&) const = default;
};

struct TPoint {
  std::int32_t X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};

// Right and bottom are excluded, as on a Windows canvas.
struct TRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::int32_t Width() const { return Right - Left; }
  std::int32_t Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

// A font as drawn: its size turned into the em height in pixels of the page.
struct FontSpec {
  std::string Face;
  double EmHeight = 0;  // pixels
  std::int32_t Weight = 400;
  bool Italic = false, Underline = false, StrikeOut = false, FixedPitch = false;
  std::int32_t Escapement = 0;  // tenths of a degree, counter-clockwise
  TColor Color = 0;
  bool operator==(const FontSpec&) const = default;
};

// The font at `pixelsPerInch`.
FontSpec SpecOf(const TFont& font, int pixelsPerInch);

// Widths and heights of text, from the font service, in pixels at the font's
// em height: glyph advances are fixed here once and drawn as measured.
struct TextMeasure {
  double Ascent = 0, Height = 0;  // the cell: ascent + descent
  std::vector<double> Advances;   // one per character (code point)
  double Width() const;
};
TextMeasure MeasureText(const FontSpec& font, std::string_view text);
// Advances rounded so that their running sum stays on the nearest pixel.
std::vector<std::int32_t> PixelAdvances(const std::vector<double>& advances);

class TCanvas {
 public:
  virtual ~TCanvas() = default;

  // The font texts are drawn and measured in. It changes through the setters
  // only, and each change gives it a new stamp, unique in the process: two
  // equal stamps mean the same font, whichever canvas they were read from, so
  // a measure kept with the stamp of its font needs no comparison of fonts.
  const TFont& Font() const { return font_; }
  std::uint64_t FontStamp() const { return fontStamp_; }
  void SetFont(const TFont& font) {
    if (!(font_ == font)) Stamped().font_ = font;
  }
  void SetFontName(std::string_view name) {
    if (font_.Name != name) Stamped().font_.Name = name;
  }
  void SetFontSize(std::int32_t size) {
    if (font_.Size != size) Stamped().font_.Size = size;
  }
  void SetFontColor(TColor color) {
    if (font_.Color != color) Stamped().font_.Color = color;
  }
  void SetFontStyle(TFontStyles style) {
    if (font_.Style != style) Stamped().font_.Style = style;
  }
  void SetFontOrientation(std::int32_t tenths) {
    if (font_.Orientation != tenths) Stamped().font_.Orientation = tenths;
  }

  TPen Pen;
  TBrush Brush;

  virtual int PixelsPerInch() const = 0;

  virtual void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) = 0;
  virtual void Rectangle(const TRect& r) = 0;
  // Corners are quarter ellipses of the given full width and height.
  virtual void RoundRect(const TRect& r, std::int32_t cornerWidth, std::int32_t cornerHeight) = 0;
  virtual void Ellipse(const TRect& r) = 0;
  virtual void Polygon(const std::vector<TPoint>& points) = 0;
  // Text whose cell's top-left corner is (x, y), turned about that point by
  // the font's orientation, cut to `clip` when given.
  virtual void TextOut(std::int32_t x, std::int32_t y, std::string_view text,
                       const std::optional<TRect>& clip = std::nullopt) = 0;
  virtual void StretchDraw(const TRect& r, std::shared_ptr<const Picture> picture) = 0;
  // Later drawing is cut to the rectangle; none: the whole page again.
  virtual void SetClipRect(const std::optional<TRect>& clip) = 0;

  std::int32_t TextWidth(std::string_view text) const;
  std::int32_t TextHeight(std::string_view text) const;

 private:
  TCanvas& Stamped();

  TFont font_;
  std::uint64_t fontStamp_ = 0;  // 0: the default font, as constructed
};

}  // namespace qy::page
