// The drawing state both metafile readers (enhanced and 16-bit Windows
// metafiles) play their records into: the device context (mapping, pen,
// brush, font, text colour and alignment, clip, current point), its saved
// states and object table, and the page display list the drawing calls
// append to. Readers decode their own record layouts and call in with
// logical coordinates; everything leaves in page pixels, clamped to a range
// every later sum fits, so damaged files never overflow.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "output/page/display_list.h"

namespace qy::page::gdi {

inline constexpr std::uint64_t kMaxPicturePixels = 1ull << 26;
inline constexpr std::int64_t kMaxCoordinate = 1 << 24;

std::int32_t Clamp(double v);

// Bounds-checked little-endian reads inside one record: a read past the end
// gives 0.
class RecordView {
 public:
  RecordView(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  std::size_t Size() const { return n_; }
  bool Has(std::size_t off, std::size_t len) const { return off <= n_ && len <= n_ - off; }
  std::uint32_t U32(std::size_t off) const {
    if (!Has(off, 4)) return 0;
    return p_[off] | (p_[off + 1] << 8) | (p_[off + 2] << 16) | (std::uint32_t(p_[off + 3]) << 24);
  }
  std::int32_t I32(std::size_t off) const { return std::int32_t(U32(off)); }
  std::uint16_t U16(std::size_t off) const {
    return Has(off, 2) ? std::uint16_t(p_[off] | (p_[off + 1] << 8)) : 0;
  }
  std::int16_t I16(std::size_t off) const { return std::int16_t(U16(off)); }
  std::uint8_t U8(std::size_t off) const { return Has(off, 1) ? p_[off] : 0; }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
};

struct GdiObject {
  enum Kind { None, Pen, Brush, Font } kind = None;
  TPen pen;
  TBrush brush;
  FontSpec font;
};

struct DcState {
  TPen pen;
  TBrush brush;
  FontSpec font;
  TColor textColor = 0;
  std::uint32_t textAlign = 0;
  std::uint32_t mapMode = 1;
  double winOrgX = 0, winOrgY = 0, winExtX = 1, winExtY = 1;
  double vpOrgX = 0, vpOrgY = 0, vpExtX = 1, vpExtY = 1;
  std::optional<TRect> clip;
  TPoint current;
};

// A LOGFONT's fields as both formats store them.
struct LogFont {
  std::int32_t height = 0, escapement = 0, weight = 0;
  bool italic = false, underline = false, strikeOut = false;
  std::uint8_t pitchAndFamily = 0;
  std::string face;  // UTF-8
};

class PageBuilder {
 public:
  PageDisplayList& Page() { return page_; }
  DcState& Dc() { return dc_; }

  // Page pixels are counted from this device point (the metafile's frame).
  void SetOrigin(double x, double y) { originX_ = x, originY_ = y; }
  // An extent of 0 in either direction is refused, as devices do.
  static void SetExtent(double& x, double& y, double newX, double newY);

  TPoint Point(double x, double y) const { return {Clamp(DevX(x)), Clamp(DevY(y))}; }
  TRect RectOf(double left, double top, double right, double bottom) const;
  std::int32_t LengthX(double v) const;
  std::int32_t LengthY(double v) const;
  double ScaleX() const { return Scaled() ? dc_.vpExtX / dc_.winExtX : 1; }

  void SaveDc();
  void RestoreDc(std::int32_t which);  // negative: counts back from the last saved state

  GdiObject PenObject(std::uint32_t style, double width, std::uint32_t color) const;
  GdiObject BrushObject(std::uint32_t style, std::uint32_t color, std::uint32_t hatch) const;
  GdiObject FontObject(const LogFont& font) const;
  void Store(std::uint32_t slot, const GdiObject& o);
  void Delete(std::uint32_t slot) { objects_.erase(slot); }
  bool Holds(std::uint32_t slot) const { return objects_.count(slot) != 0; }
  void Select(std::uint32_t slot);
  void SelectStock(std::uint32_t index);

  void MoveTo(TPoint to) { dc_.current = to; }
  void LineTo(TPoint to);
  void Shape(ShapeRecord::Kind kind, const TRect& r, std::int32_t cw, std::int32_t ch);
  void Polygon(std::vector<TPoint> points);
  // From the first point, or from the current point through all of them.
  void Polyline(const std::vector<TPoint>& points, bool fromCurrent);
  void FillWithBrush(const TRect& r);
  void DrawPicture(const TRect& dest, Picture picture);

  void SetClip(const std::optional<TRect>& clip);
  void IntersectClip(const TRect& r);

  // Text at a reference point (logical units) placed by the text alignment;
  // advances are logical, one per code point, or empty to measure the font.
  void Text(double x, double y, std::string text, const std::vector<double>& advances,
            std::optional<TRect> clip);

  // A device-independent bitmap (BITMAPINFOHEADER, uncompressed 1, 4, 8, 24
  // or 32 bits, palette colours); an empty picture for anything else.
  static Picture Dib(const RecordView& r, std::uint32_t offBmi, std::uint32_t cbBmi,
                     std::uint32_t offBits, std::uint32_t cbBits, std::uint32_t usage);
  // Keeps the source rectangle of the bitmap (counted from its top-left).
  static void Crop(Picture& pic, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
  static TRect Normalized(TPoint a, TPoint b);

 private:
  bool Scaled() const { return dc_.mapMode != 1; }
  double ScaleY() const { return Scaled() ? dc_.vpExtY / dc_.winExtY : 1; }
  double DevX(double x) const { return (x - dc_.winOrgX) * ScaleX() + dc_.vpOrgX - originX_; }
  double DevY(double y) const { return (y - dc_.winOrgY) * ScaleY() + dc_.vpOrgY - originY_; }
  static double EmPerCell(const FontSpec& f);

  PageDisplayList page_;
  double originX_ = 0, originY_ = 0;
  DcState dc_;
  std::vector<DcState> saved_;
  std::map<std::uint32_t, GdiObject> objects_;
};

}  // namespace qy::page::gdi
