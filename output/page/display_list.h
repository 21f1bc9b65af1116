// A page held in memory: the drawing records in the order drawn. Each record
// carries the pen, brush or font it is drawn with, and text carries its glyph
// advances as measured when it was laid out, so every replay (cairo pixels,
// PDF, an EMF file) puts each glyph at the same place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "output/page/canvas.h"

namespace qy::page {

struct LineRecord {
  TPoint From, To;  // the last pixel is not drawn
  TPen Pen;
  bool operator==(const LineRecord&) const = default;
};

struct ShapeRecord {
  enum Kind : std::uint8_t { Rectangle, RoundRect, Ellipse };
  Kind Shape = Rectangle;
  TRect Rect;
  std::int32_t CornerWidth = 0, CornerHeight = 0;  // round rectangles only
  TPen Pen;
  TBrush Brush;
  bool operator==(const ShapeRecord&) const = default;
};

struct PolygonRecord {
  std::vector<TPoint> Points;
  TPen Pen;
  TBrush Brush;
  bool operator==(const PolygonRecord&) const = default;
};

struct TextRecord {
  TPoint Origin;     // top-left corner of the first character's cell
  std::string Text;  // UTF-8
  FontSpec Font;
  std::vector<std::int32_t> Advances;  // pixels, one per code point
  std::optional<TRect> Clip;
  bool operator==(const TextRecord&) const = default;
};

struct PictureRecord {
  TRect Dest;
  std::shared_ptr<const Picture> Image;
  // The same place and the same pixels.
  bool operator==(const PictureRecord& other) const;
};

// Sets the page's clip rectangle for the records that follow.
struct ClipRecord {
  std::optional<TRect> Clip;
  bool operator==(const ClipRecord&) const = default;
};

using PageRecord =
    std::variant<LineRecord, ShapeRecord, PolygonRecord, TextRecord, PictureRecord, ClipRecord>;

struct PageDisplayList {
  std::int32_t Width = 0, Height = 0;  // pixels
  std::int32_t PixelsPerInchX = 96, PixelsPerInchY = 96;
  std::vector<PageRecord> Records;
};

// A canvas that records into a display list.
class DisplayListCanvas : public TCanvas {
 public:
  explicit DisplayListCanvas(PageDisplayList& page) : page_(page) {}

  int PixelsPerInch() const override { return page_.PixelsPerInchY; }
  void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
  void Rectangle(const TRect& r) override;
  void RoundRect(const TRect& r, std::int32_t cornerWidth, std::int32_t cornerHeight) override;
  void Ellipse(const TRect& r) override;
  void Polygon(const std::vector<TPoint>& points) override;
  void TextOut(std::int32_t x, std::int32_t y, std::string_view text,
               const std::optional<TRect>& clip = std::nullopt) override;
  void StretchDraw(const TRect& r, std::shared_ptr<const Picture> picture) override;
  void SetClipRect(const std::optional<TRect>& clip) override;
  // Records every drawing of `page` stretched into `r` (a metafile drawn
  // over a sheet): text stays text, at its measured advances scaled.
  void DrawPage(const PageDisplayList& page, const TRect& r);

 private:
  void Shape(ShapeRecord::Kind kind, const TRect& r, std::int32_t cw, std::int32_t ch);

  PageDisplayList& page_;
};

}  // namespace qy::page
