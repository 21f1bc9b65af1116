#include "output/page/display_list.h"

#include <algorithm>

namespace qy::page {

bool PictureRecord::operator==(const PictureRecord& other) const {
  if (Dest != other.Dest || !Image != !other.Image) return false;
  if (!Image || Image == other.Image) return true;
  if (Image->Width() != other.Image->Width() || Image->Height() != other.Image->Height())
    return false;
  for (int y = 0; y < Image->Height(); ++y)
    if (!std::equal(Image->Row(y), Image->Row(y) + 3 * Image->Width(), other.Image->Row(y)))
      return false;
  return true;
}

void DisplayListCanvas::DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                 std::int32_t y2) {
  page_.Records.emplace_back(LineRecord{{x1, y1}, {x2, y2}, Pen});
}

void DisplayListCanvas::Shape(ShapeRecord::Kind kind, const TRect& r, std::int32_t cw,
                              std::int32_t ch) {
  page_.Records.emplace_back(ShapeRecord{kind, r, cw, ch, Pen, Brush});
}

void DisplayListCanvas::Rectangle(const TRect& r) { Shape(ShapeRecord::Rectangle, r, 0, 0); }

void DisplayListCanvas::RoundRect(const TRect& r, std::int32_t cw, std::int32_t ch) {
  Shape(ShapeRecord::RoundRect, r, cw, ch);
}

void DisplayListCanvas::Ellipse(const TRect& r) { Shape(ShapeRecord::Ellipse, r, 0, 0); }

void DisplayListCanvas::Polygon(const std::vector<TPoint>& points) {
  page_.Records.emplace_back(PolygonRecord{points, Pen, Brush});
}

void DisplayListCanvas::TextOut(std::int32_t x, std::int32_t y, std::string_view text,
                                const std::optional<TRect>& clip) {
  if (text.empty()) return;
  TextRecord rec;
  rec.Origin = {x, y};
  rec.Text = std::string(text);
  rec.Font = SpecOf(Font, PixelsPerInch());
  rec.Advances = PixelAdvances(MeasureText(rec.Font, text).Advances);
  rec.Clip = clip;
  page_.Records.emplace_back(std::move(rec));
}

void DisplayListCanvas::StretchDraw(const TRect& r, std::shared_ptr<const Picture> picture) {
  if (!picture || picture->Empty()) return;
  page_.Records.emplace_back(PictureRecord{r, std::move(picture)});
}

void DisplayListCanvas::SetClipRect(const std::optional<TRect>& clip) {
  page_.Records.emplace_back(ClipRecord{clip});
}

}  // namespace qy::page
