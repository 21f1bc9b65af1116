/*
 * Records canvas calls as entries appended to a page that the canvas refers to but does not own.
 * Lines, shapes and polygons take a copy of the current pen, and filled ones of the brush, so
 * changing these later leaves recorded entries alone. Text is measured when it is recorded and
 * keeps whole-pixel advances. DrawPage passes another page's records in order through PageStretch,
 * which scales copies and leaves the source page as it was.
 */
#include "output/page/display_list.h"

#include <algorithm>
#include <cmath>

namespace qy::page {

bool PictureRecord::operator==(const PictureRecord& other) const {
  // The negations compare presence only: one null image makes the records unequal, two nulls with
  // the same Dest make them equal.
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
  rec.Font = SpecOf(Font(), PixelsPerInch());
  // Measured from rec.Font, so the advances fit the em height stored beside them. Measured widths
  // 5.4, 5.4, 5.4 have running sums 5.4, 10.8, 16.2, which round to 5, 11, 16 and give advances 5,
  // 6, 5.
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

namespace {

// Page pixels of one page into another's, each axis by its own factor.
struct PageStretch {
  double sx, sy;
  std::int32_t dx, dy;
  std::int32_t X(std::int32_t x) const { return dx + std::int32_t(std::lround(x * sx)); }
  std::int32_t Y(std::int32_t y) const { return dy + std::int32_t(std::lround(y * sy)); }
  TPoint P(TPoint p) const { return {X(p.X), Y(p.Y)}; }
  // Edges are scaled, not widths, so rectangles that touch still touch: at sx 0.5, spans 0 to 3
  // and 3 to 6 become 0 to 2 and 2 to 3.
  TRect R(const TRect& r) const { return {X(r.Left), Y(r.Top), X(r.Right), Y(r.Bottom)}; }
  TPen Pen(TPen pen) const {
    // A pen has one width, so only sx counts. The lower bound keeps thin lines visible: width 1 at
    // sx 0.25 rounds to 0 and becomes 1.
    pen.Width = std::max<std::int32_t>(1, std::int32_t(std::lround(pen.Width * sx)));
    return pen;
  }
  PageRecord operator()(LineRecord r) const { return LineRecord{P(r.From), P(r.To), Pen(r.Pen)}; }
  PageRecord operator()(ShapeRecord r) const {
    r.Rect = R(r.Rect);
    r.CornerWidth = std::int32_t(std::lround(r.CornerWidth * sx));
    r.CornerHeight = std::int32_t(std::lround(r.CornerHeight * sy));
    r.Pen = Pen(r.Pen);
    return r;
  }
  PageRecord operator()(PolygonRecord r) const {
    for (TPoint& p : r.Points) p = P(p);
    r.Pen = Pen(r.Pen);
    return r;
  }
  PageRecord operator()(TextRecord r) const {
    r.Origin = P(r.Origin);
    r.Font.EmHeight *= sy;
    for (std::int32_t& a : r.Advances) a = std::int32_t(std::lround(a * sx));
    if (r.Clip) r.Clip = R(*r.Clip);
    return r;
  }
  PageRecord operator()(PictureRecord r) const {
    r.Dest = R(r.Dest);
    return r;
  }
  PageRecord operator()(ClipRecord r) const {
    if (r.Clip) r.Clip = R(*r.Clip);
    return r;
  }
};

}  // namespace

void DisplayListCanvas::DrawPage(const PageDisplayList& page, const TRect& r) {
  // The factors below divide by the page size, so a page without area records nothing.
  if (page.Width <= 0 || page.Height <= 0) return;
  const PageStretch stretch{double(r.Width()) / page.Width, double(r.Height()) / page.Height,
                            r.Left, r.Top};
  for (const PageRecord& record : page.Records)
    page_.Records.push_back(std::visit(stretch, record));
  // Ends the clip that the copied records may have left set. A clip set on this canvas before the
  // call ends too, and has to be set again if still wanted.
  page_.Records.emplace_back(ClipRecord{});
}

}  // namespace qy::page
