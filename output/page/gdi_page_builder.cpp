/*
 * Turns a reader's calls into display-list records under a simulated device context. Points and
 * lengths are scaled by the mapping in force at the call, so a reader must set the mapping before
 * it makes pens and fonts. Objects are stored by slot and copied into the context by Select;
 * drawing calls copy them on into their records, so later changes leave earlier drawing alone. A
 * clip change instead adds a record of its own, also when RestoreDc causes it.
 */
#include "output/page/gdi_page_builder.h"

#include <algorithm>
#include <cmath>

namespace qy::page::gdi {

std::int32_t Clamp(double v) {
  // Not-a-number would pass through std::clamp unchanged and cannot be rounded, so it becomes 0.
  // Infinities stop at the limit, 16777216 either way; a hundred such values still add up within
  // 32 bits.
  if (std::isnan(v)) return 0;
  return std::int32_t(std::llround(std::clamp(v, -double(kMaxCoordinate), double(kMaxCoordinate))));
}

void PageBuilder::SetExtent(double& x, double& y, double newX, double newY) {
  // Both or neither: the window extents are divisors in ScaleX and ScaleY, so a 0 must not get in.
  if (newX != 0 && newY != 0) x = newX, y = newY;
}

TRect PageBuilder::RectOf(double left, double top, double right, double bottom) const {
  return Normalized(Point(left, top), Point(right, bottom));
}

TRect PageBuilder::Normalized(TPoint a, TPoint b) {
  return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

std::int32_t PageBuilder::LengthX(double v) const { return Clamp(std::fabs(v * ScaleX())); }
std::int32_t PageBuilder::LengthY(double v) const { return Clamp(std::fabs(v * ScaleY())); }

void PageBuilder::SaveDc() {
  if (saved_.size() < 1024) saved_.push_back(dc_);
}

void PageBuilder::RestoreDc(std::int32_t which) {
  // The count must be negative and reach no further than the saved states; otherwise nothing
  // happens. Widening before the negation keeps the lowest 32-bit value from overflowing.
  if (which >= 0 || std::size_t(-std::int64_t(which)) > saved_.size()) return;
  // With 3 states saved, -1 restores the third and leaves 2; -2 restores the second and leaves 1.
  const std::size_t keep = saved_.size() + which;
  const std::optional<TRect> clip = dc_.clip;
  dc_ = saved_[keep];
  saved_.resize(keep);
  // The display list has no saved states of its own, so a clip that changes here must be written
  // out.
  if (dc_.clip != clip) page_.Records.emplace_back(ClipRecord{dc_.clip});
}

namespace {
TPenStyle PenStyleOf(std::uint32_t style) {
  return style <= 6 ? TPenStyle(style) : TPenStyle::psSolid;
}
}  // namespace

GdiObject PageBuilder::PenObject(std::uint32_t style, double width, std::uint32_t color) const {
  GdiObject o;
  o.kind = GdiObject::Pen;
  o.pen.Style = PenStyleOf(style);
  o.pen.Width = LengthX(width);  // 0 is drawn one pixel wide
  o.pen.Color = color & 0xFFFFFF;
  return o;
}

GdiObject PageBuilder::BrushObject(std::uint32_t style, std::uint32_t color,
                                   std::uint32_t hatch) const {
  constexpr std::uint32_t kBsNull = 1, kBsHatched = 2;
  GdiObject o;
  o.kind = GdiObject::Brush;
  o.brush.Color = color & 0xFFFFFF;
  o.brush.Style = style == kBsNull                    ? TBrushStyle::bsClear
                  : style == kBsHatched && hatch <= 5 ? TBrushStyle(hatch + 2)
                                                      : TBrushStyle::bsSolid;
  return o;
}

GdiObject PageBuilder::FontObject(const LogFont& lf) const {
  GdiObject o;
  o.kind = GdiObject::Font;
  FontSpec& f = o.font;
  f.Escapement = lf.escapement % 3600;
  f.Weight = std::clamp(lf.weight, 0, 1000);
  f.Italic = lf.italic, f.Underline = lf.underline, f.StrikeOut = lf.strikeOut;
  f.FixedPitch = (lf.pitchAndFamily & 3) == 1;
  f.Face = lf.face.empty() ? "Arial" : lf.face;
  // Negative: the em height; positive: the cell height; 0: a default.
  const double px = lf.height == 0 ? 16.0 : std::fabs(lf.height * ScaleY());
  // EmPerCell measures the font, so the face, weight and pitch must be set by now. If the cell is
  // 125 pixels at an em of 100, the factor is 0.8 and a cell height of 20 gives an em of 16.
  f.EmHeight = std::clamp(lf.height < 0 ? px : px * EmPerCell(f), 1.0, 4096.0);
  return o;
}

double PageBuilder::EmPerCell(const FontSpec& f) {
  FontSpec probe = f;
  probe.EmHeight = 100;
  const double cell = MeasureText(probe, "").Height;
  return cell > 0 ? 100 / cell : 1;
}

void PageBuilder::Store(std::uint32_t slot, const GdiObject& o) { objects_[slot] = o; }

void PageBuilder::Select(std::uint32_t slot) {
  const auto it = objects_.find(slot);
  if (it == objects_.end()) return;
  switch (it->second.kind) {
    case GdiObject::Pen: dc_.pen = it->second.pen; break;
    case GdiObject::Brush: dc_.brush = it->second.brush; break;
    case GdiObject::Font: dc_.font = it->second.font; break;
    default: break;
  }
}

void PageBuilder::SelectStock(std::uint32_t index) {
  static constexpr std::uint8_t kGreys[] = {255, 192, 128, 64, 0};
  // Indexes 0 to 4 run from a white brush to a black one. 5 and 8 only hide the brush or pen and
  // keep its colour; above 8 nothing changes, the font included.
  if (index <= 4)
    dc_.brush = {RGB(kGreys[index], kGreys[index], kGreys[index]), TBrushStyle::bsSolid};
  if (index == 5) dc_.brush.Style = TBrushStyle::bsClear;
  if (index == 6) dc_.pen = {RGB(255, 255, 255), 1, TPenStyle::psSolid};
  if (index == 7) dc_.pen = {0, 1, TPenStyle::psSolid};
  if (index == 8) dc_.pen.Style = TPenStyle::psClear;
}

void PageBuilder::LineTo(TPoint to) {
  page_.Records.emplace_back(LineRecord{dc_.current, to, dc_.pen});
  dc_.current = to;
}

void PageBuilder::Shape(ShapeRecord::Kind kind, const TRect& r, std::int32_t cw, std::int32_t ch) {
  page_.Records.emplace_back(ShapeRecord{kind, r, cw, ch, dc_.pen, dc_.brush});
}

void PageBuilder::Polygon(std::vector<TPoint> points) {
  if (points.empty()) return;
  page_.Records.emplace_back(PolygonRecord{std::move(points), dc_.pen, dc_.brush});
}

void PageBuilder::Polyline(const std::vector<TPoint>& points, bool fromCurrent) {
  if (points.empty()) return;
  std::size_t i = 0;
  // The first point only moves, so 3 points give 2 lines; from the current point they give 3.
  if (!fromCurrent) dc_.current = points[i++];
  for (; i < points.size(); ++i) LineTo(points[i]);
}

void PageBuilder::FillWithBrush(const TRect& r) {
  page_.Records.emplace_back(
      ShapeRecord{ShapeRecord::Rectangle, r, 0, 0, {0, 1, TPenStyle::psClear}, dc_.brush});
}

void PageBuilder::DrawPicture(const TRect& dest, Picture picture) {
  if (picture.Empty()) return;
  page_.Records.emplace_back(
      PictureRecord{dest, std::make_shared<const Picture>(std::move(picture))});
}

void PageBuilder::SetClip(const std::optional<TRect>& clip) {
  if (clip == dc_.clip) return;
  dc_.clip = clip;
  page_.Records.emplace_back(ClipRecord{clip});
}

void PageBuilder::IntersectClip(const TRect& r) {
  TRect c = r;
  if (dc_.clip) {
    c.Left = std::max(c.Left, dc_.clip->Left), c.Top = std::max(c.Top, dc_.clip->Top);
    c.Right = std::min(c.Right, dc_.clip->Right), c.Bottom = std::min(c.Bottom, dc_.clip->Bottom);
    // Rectangles that do not meet would come out inverted: 0 to 10 with 20 to 30 gives left 20,
    // right 10. Raising right to 20 makes an empty clip, which must stay set because no clip means
    // the whole page.
    c.Right = std::max(c.Right, c.Left), c.Bottom = std::max(c.Bottom, c.Top);
  }
  SetClip(c);
}

void PageBuilder::Text(double x, double y, std::string text, const std::vector<double>& advances,
                       std::optional<TRect> clip) {
  TextRecord t;
  t.Font = dc_.font;
  if (t.Font.Face.empty()) t.Font.Face = "Arial", t.Font.EmHeight = 16;
  t.Font.Color = dc_.textColor;
  t.Text = std::move(text);
  const TextMeasure m = MeasureText(t.Font, t.Text);
  if (advances.empty()) {
    t.Advances = PixelAdvances(m.Advances);
  } else {
    for (double a : advances) t.Advances.push_back(Clamp(a * ScaleX()));
  }
  double width = 0;
  for (auto a : t.Advances) width += a;
  const TPoint ref = (dc_.textAlign & 1) ? dc_.current : Point(x, y);
  // From the alignment's reference point to the top-left of the cell,
  // along the text's own axes.
  double along = 0, down = 0;
  // Centre is 6 and includes the bit for right, 2, so it is tested first; baseline, 24, includes
  // bottom, 8, in the same way.
  if ((dc_.textAlign & 6) == 6) along = -width / 2;
  else if (dc_.textAlign & 2) along = -width;
  if ((dc_.textAlign & 24) == 24) down = -m.Ascent;
  else if (dc_.textAlign & 8) down = -m.Height;
  // Escapement is in tenths of a degree, counter-clockwise, while y grows downwards. Right-aligned
  // text 100 wide at 900 has along = -100, so its origin lies 100 below the reference point and
  // the text climbs to it.
  const double a = t.Font.Escapement * M_PI / 1800.0;
  t.Origin = {Clamp(ref.X + along * std::cos(a) + down * std::sin(a)),
              Clamp(ref.Y - along * std::sin(a) + down * std::cos(a))};
  if (dc_.textAlign & 1) dc_.current.X = Clamp(ref.X + width);
  t.Clip = clip;
  page_.Records.emplace_back(std::move(t));
}

Picture PageBuilder::Dib(const RecordView& r, std::uint32_t offBmi, std::uint32_t cbBmi,
                         std::uint32_t offBits, std::uint32_t cbBits, std::uint32_t usage) {
  if (cbBmi < 40 || !r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits) || usage != 0) return {};
  const std::int32_t w = r.I32(offBmi + 4), rawH = r.I32(offBmi + 8);
  const std::uint16_t bits = r.U16(offBmi + 14);
  const std::uint32_t compression = r.U32(offBmi + 16), used = r.U32(offBmi + 32);
  if (w <= 0 || rawH == 0 || rawH == INT32_MIN || compression != 0) return {};
  const std::int64_t h = std::abs(std::int64_t(rawH));
  if (std::uint64_t(w) * std::uint64_t(h) > kMaxPicturePixels) return {};
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return {};
  // Rows are padded to 4 bytes: 10 pixels take 4 bytes at 1 bit and 32 at 24 bits.
  const std::uint64_t rowBytes = (std::uint64_t(w) * bits + 31) / 32 * 4;
  if (rowBytes * std::uint64_t(h) > cbBits) return {};
  const std::uint32_t headerSize = r.U32(offBmi);
  const std::uint32_t colours =
      bits <= 8 ? (used ? std::min<std::uint32_t>(used, 1u << bits) : 1u << bits) : 0;
  const std::size_t palette = std::size_t(offBmi) + std::max<std::uint32_t>(headerSize, 40);
  if (colours && !r.Has(palette, std::size_t(colours) * 4)) return {};
  Picture pic(w, int(h));
  for (std::int64_t y = 0; y < h; ++y) {
    // A positive height stores the bottom row first: with 3 rows, y = 0 reads row 2. A negative
    // height is stored top down.
    const std::size_t row = offBits + std::size_t((rawH > 0 ? h - 1 - y : y) * rowBytes);
    std::uint8_t* out = pic.Row(int(y));
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint8_t b, g, red;
      if (bits >= 24) {
        const std::size_t p = row + std::size_t(x) * (bits / 8);
        b = r.U8(p), g = r.U8(p + 1), red = r.U8(p + 2);
      } else {
        const std::size_t bit = std::size_t(x) * bits;
        const unsigned byte = r.U8(row + bit / 8);
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // A palette may hold fewer colours than the depth allows; indexes past its end take the
        // first colour.
        if (index >= colours) index = 0;
        const std::size_t p = palette + std::size_t(index) * 4;
        b = r.U8(p), g = r.U8(p + 1), red = r.U8(p + 2);
      }
      out[3 * x] = red, out[3 * x + 1] = g, out[3 * x + 2] = b;
    }
  }
  return pic;
}

void PageBuilder::Crop(Picture& pic, std::int32_t x, std::int32_t y, std::int32_t w,
                       std::int32_t h) {
  if (x == 0 && y == 0 && w == pic.Width() && h == pic.Height()) return;
  // The origin is clamped first, so the room left beyond it cannot be negative: in a picture 100
  // wide, x = 80 with w = 50 keeps 20 columns.
  x = std::clamp(x, 0, pic.Width()), y = std::clamp(y, 0, pic.Height());
  w = std::clamp(w, 0, pic.Width() - x), h = std::clamp(h, 0, pic.Height() - y);
  if (w == 0 || h == 0) {
    pic = Picture();
    return;
  }
  Picture part(w, h);
  for (std::int32_t row = 0; row < h; ++row)
    std::copy_n(pic.Row(y + row) + 3 * x, 3 * w, part.Row(row));
  pic = std::move(part);
}

}  // namespace qy::page::gdi
