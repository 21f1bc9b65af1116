#include "output/page/emf_reader.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "output/page/emf_format.h"
#include "platform/utf8.h"

namespace qy::page {
namespace {

using namespace emf;

constexpr std::uint64_t kMaxPicturePixels = 1ull << 26;
constexpr std::int64_t kMaxCoordinate = 1 << 24;

// Bounds-checked little-endian reads inside one record.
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
  const std::uint8_t* At(std::size_t off) const { return p_ + off; }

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

// Coordinates of damaged files are kept within a range every later sum fits.
std::int32_t Clamp(double v) {
  if (std::isnan(v)) return 0;
  return std::int32_t(std::llround(std::clamp(v, -double(kMaxCoordinate), double(kMaxCoordinate))));
}

class EmfPageReader {
 public:
  EmfPageReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::optional<PageDisplayList> Read() {
    std::size_t off = 0;
    bool first = true;
    while (off < size_) {
      if (size_ - off < 8) return std::nullopt;
      RecordView head(data_ + off, size_ - off);
      const std::uint32_t type = head.U32(0), len = head.U32(4);
      if (len < 8 || len % 4 || len > size_ - off) return std::nullopt;
      RecordView rec(data_ + off, len);
      if (first) {
        if (type != EMR_HEADER || !ReadHeader(rec)) return std::nullopt;
        first = false;
      } else if (type == EMR_EOF) {
        break;
      } else {
        Play(type, rec);
      }
      off += len;
    }
    if (first) return std::nullopt;
    return std::move(page_);
  }

 private:
  bool ReadHeader(const RecordView& h) {
    if (h.Size() < 88 || h.U32(40) != kSignature) return false;
    const std::int32_t devX = h.I32(72), devY = h.I32(76);
    const std::int32_t mmX = h.I32(80), mmY = h.I32(84);
    double dpiX = 96, dpiY = 96;
    if (h.Size() >= 108 && h.I32(100) > 0 && h.I32(104) > 0 && devX > 0 && devY > 0) {
      dpiX = devX * 25400.0 / h.I32(100), dpiY = devY * 25400.0 / h.I32(104);
    } else if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0) {
      dpiX = devX * 25.4 / mmX, dpiY = devY * 25.4 / mmY;
    }
    dpiX = std::clamp(dpiX, 1.0, 100000.0), dpiY = std::clamp(dpiY, 1.0, 100000.0);
    page_.PixelsPerInchX = std::int32_t(std::lround(dpiX));
    page_.PixelsPerInchY = std::int32_t(std::lround(dpiY));
    const double frameL = h.I32(24), frameT = h.I32(28), frameR = h.I32(32), frameB = h.I32(36);
    originX_ = frameL * dpiX / 2540.0, originY_ = frameT * dpiY / 2540.0;
    page_.Width = std::max(0, Clamp((frameR - frameL) * dpiX / 2540.0));
    page_.Height = std::max(0, Clamp((frameB - frameT) * dpiY / 2540.0));
    return true;
  }

  // Logical to page pixels.
  bool Scaled() const { return dc_.mapMode != 1; }
  double ScaleX() const { return Scaled() ? dc_.vpExtX / dc_.winExtX : 1; }
  double ScaleY() const { return Scaled() ? dc_.vpExtY / dc_.winExtY : 1; }
  double DevX(double x) const { return (x - dc_.winOrgX) * ScaleX() + dc_.vpOrgX - originX_; }
  double DevY(double y) const { return (y - dc_.winOrgY) * ScaleY() + dc_.vpOrgY - originY_; }
  TPoint Point(double x, double y) const { return {Clamp(DevX(x)), Clamp(DevY(y))}; }
  TRect RectAt(const RecordView& r, std::size_t off) const {
    const TPoint a = Point(r.I32(off), r.I32(off + 4)), b = Point(r.I32(off + 8), r.I32(off + 12));
    return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
  }
  std::int32_t LengthX(double v) const { return Clamp(std::fabs(v * ScaleX())); }
  std::int32_t LengthY(double v) const { return Clamp(std::fabs(v * ScaleY())); }

  void Play(std::uint32_t type, const RecordView& r) {
    switch (type) {
      case EMR_SETMAPMODE: dc_.mapMode = r.U32(8); break;
      case EMR_SETWINDOWORGEX: dc_.winOrgX = r.I32(8), dc_.winOrgY = r.I32(12); break;
      case EMR_SETVIEWPORTORGEX: dc_.vpOrgX = r.I32(8), dc_.vpOrgY = r.I32(12); break;
      case EMR_SETWINDOWEXTEX: SetExtent(dc_.winExtX, dc_.winExtY, r); break;
      case EMR_SETVIEWPORTEXTEX: SetExtent(dc_.vpExtX, dc_.vpExtY, r); break;
      case EMR_SETTEXTCOLOR: dc_.textColor = r.U32(8) & 0xFFFFFF; break;
      case EMR_SETTEXTALIGN: dc_.textAlign = r.U32(8); break;
      case EMR_SAVEDC:
        if (saved_.size() < 1024) saved_.push_back(dc_);
        break;
      case EMR_RESTOREDC: RestoreDc(r.I32(8)); break;
      case EMR_CREATEPEN: CreatePen(r); break;
      case EMR_EXTCREATEPEN: CreateExtPen(r); break;
      case EMR_CREATEBRUSHINDIRECT: CreateBrush(r); break;
      case EMR_EXTCREATEFONTINDIRECTW: CreateFont(r); break;
      case EMR_SELECTOBJECT: SelectObject(r.U32(8)); break;
      case EMR_DELETEOBJECT: objects_.erase(r.U32(8)); break;
      case EMR_MOVETOEX: dc_.current = Point(r.I32(8), r.I32(12)); break;
      case EMR_LINETO: LineTo(Point(r.I32(8), r.I32(12))); break;
      case EMR_RECTANGLE: Shape(ShapeRecord::Rectangle, RectAt(r, 8), 0, 0); break;
      case EMR_ELLIPSE: Shape(ShapeRecord::Ellipse, RectAt(r, 8), 0, 0); break;
      case EMR_ROUNDRECT:
        Shape(ShapeRecord::RoundRect, RectAt(r, 8), LengthX(r.I32(24)), LengthY(r.I32(28)));
        break;
      case EMR_POLYGON:
      case EMR_POLYGON16:
      case EMR_POLYLINE:
      case EMR_POLYLINE16:
      case EMR_POLYLINETO16: Poly(type, r); break;
      case EMR_INTERSECTCLIPRECT: IntersectClip(RectAt(r, 8)); break;
      case EMR_EXTSELECTCLIPRGN: SelectClipRegion(r); break;
      case EMR_EXTTEXTOUTW:
      case EMR_EXTTEXTOUTA: TextOut(r, type == EMR_EXTTEXTOUTW); break;
      case EMR_STRETCHDIBITS: StretchDibits(r); break;
      case EMR_BITBLT: BitBlt(r); break;
      default: break;
    }
  }

  void SetExtent(double& x, double& y, const RecordView& r) {
    if (r.I32(8) != 0 && r.I32(12) != 0) x = r.I32(8), y = r.I32(12);
  }

  void RestoreDc(std::int32_t which) {
    // A negative index counts back from the last saved state.
    if (which >= 0 || std::size_t(-std::int64_t(which)) > saved_.size()) return;
    const std::size_t keep = saved_.size() + which;
    const std::optional<TRect> clip = dc_.clip;
    dc_ = saved_[keep];
    saved_.resize(keep);
    if (dc_.clip != clip) page_.Records.emplace_back(ClipRecord{dc_.clip});
  }

  void CreatePen(const RecordView& r) {
    GdiObject o;
    o.kind = GdiObject::Pen;
    o.pen.Style = PenStyleOf(r.U32(12));
    o.pen.Width = LengthX(r.I32(16));  // 0 is drawn one pixel wide
    o.pen.Color = r.U32(24) & 0xFFFFFF;
    Store(r.U32(8), o);
  }

  void CreateExtPen(const RecordView& r) {
    GdiObject o;
    o.kind = GdiObject::Pen;
    o.pen.Style = PenStyleOf(r.U32(28) & 0xF);
    o.pen.Width = LengthX(r.I32(32));
    o.pen.Color = r.U32(40) & 0xFFFFFF;
    if (r.U32(36) == kBsNull) o.pen.Style = TPenStyle::psClear;
    Store(r.U32(8), o);
  }

  static TPenStyle PenStyleOf(std::uint32_t style) {
    return style <= 6 ? TPenStyle(style) : TPenStyle::psSolid;
  }

  void CreateBrush(const RecordView& r) {
    GdiObject o;
    o.kind = GdiObject::Brush;
    const std::uint32_t style = r.U32(12), hatch = r.U32(20);
    o.brush.Color = r.U32(16) & 0xFFFFFF;
    o.brush.Style = style == kBsNull                    ? TBrushStyle::bsClear
                    : style == kBsHatched && hatch <= 5 ? TBrushStyle(hatch + 2)
                                                        : TBrushStyle::bsSolid;
    Store(r.U32(8), o);
  }

  void CreateFont(const RecordView& r) {
    if (!r.Has(12, kLogFontSize)) return;
    GdiObject o;
    o.kind = GdiObject::Font;
    FontSpec& f = o.font;
    const std::int32_t height = r.I32(12);
    f.Escapement = r.I32(20) % 3600;
    f.Weight = std::clamp(r.I32(28), 0, 1000);
    f.Italic = r.U8(32), f.Underline = r.U8(33), f.StrikeOut = r.U8(34);
    f.FixedPitch = (r.U8(39) & 3) == 1;
    for (std::size_t i = 0; i < 32; ++i) {
      const char16_t c = r.U16(40 + 2 * i);
      if (!c) break;
      utf8::Append(f.Face, c >= 0xD800 && c < 0xE000 ? U'?' : char32_t(c));
    }
    if (f.Face.empty()) f.Face = "Arial";
    // Negative: the em height; positive: the cell height; 0: a default.
    const double px = height == 0 ? 16.0 : std::fabs(height * ScaleY());
    f.EmHeight = std::clamp(height < 0 ? px : px * EmPerCell(f), 1.0, 4096.0);
    Store(r.U32(8), o);
  }

  static double EmPerCell(const FontSpec& f) {
    FontSpec probe = f;
    probe.EmHeight = 100;
    const double cell = MeasureText(probe, "").Height;
    return cell > 0 ? 100 / cell : 1;
  }

  void Store(std::uint32_t slot, const GdiObject& o) {
    if (slot == 0 || slot >= 0x10000) return;
    objects_[slot] = o;
  }

  void SelectObject(std::uint32_t handle) {
    if (handle & kStockObject) return SelectStock(handle & 0xFF);
    const auto it = objects_.find(handle);
    if (it == objects_.end()) return;
    switch (it->second.kind) {
      case GdiObject::Pen: dc_.pen = it->second.pen; break;
      case GdiObject::Brush: dc_.brush = it->second.brush; break;
      case GdiObject::Font: dc_.font = it->second.font; break;
      default: break;
    }
  }

  void SelectStock(std::uint32_t index) {
    static constexpr std::uint8_t kGreys[] = {255, 192, 128, 64, 0};
    if (index <= 4)
      dc_.brush = {RGB(kGreys[index], kGreys[index], kGreys[index]), TBrushStyle::bsSolid};
    if (index == 5) dc_.brush.Style = TBrushStyle::bsClear;
    if (index == 6) dc_.pen = {RGB(255, 255, 255), 1, TPenStyle::psSolid};
    if (index == 7) dc_.pen = {0, 1, TPenStyle::psSolid};
    if (index == 8) dc_.pen.Style = TPenStyle::psClear;
  }

  void LineTo(TPoint to) {
    page_.Records.emplace_back(LineRecord{dc_.current, to, dc_.pen});
    dc_.current = to;
  }

  void Shape(ShapeRecord::Kind kind, const TRect& r, std::int32_t cw, std::int32_t ch) {
    page_.Records.emplace_back(ShapeRecord{kind, r, cw, ch, dc_.pen, dc_.brush});
  }

  void Poly(std::uint32_t type, const RecordView& r) {
    const bool small = type == EMR_POLYGON16 || type == EMR_POLYLINE16 || type == EMR_POLYLINETO16;
    const std::uint32_t count = r.U32(24);
    const std::size_t each = small ? 4 : 8;
    if (count == 0 || !r.Has(28, std::size_t(count) * each)) return;
    std::vector<TPoint> pts;
    pts.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t at = 28 + i * each;
      pts.push_back(small ? Point(r.I16(at), r.I16(at + 2)) : Point(r.I32(at), r.I32(at + 4)));
    }
    if (type == EMR_POLYGON || type == EMR_POLYGON16) {
      page_.Records.emplace_back(PolygonRecord{std::move(pts), dc_.pen, dc_.brush});
      return;
    }
    std::size_t i = 0;
    if (type != EMR_POLYLINETO16) dc_.current = pts[i++];
    for (; i < pts.size(); ++i) LineTo(pts[i]);
  }

  void SetClip(const std::optional<TRect>& clip) {
    if (clip == dc_.clip) return;
    dc_.clip = clip;
    page_.Records.emplace_back(ClipRecord{clip});
  }

  void IntersectClip(const TRect& r) {
    TRect c = r;
    if (dc_.clip) {
      c.Left = std::max(c.Left, dc_.clip->Left), c.Top = std::max(c.Top, dc_.clip->Top);
      c.Right = std::min(c.Right, dc_.clip->Right), c.Bottom = std::min(c.Bottom, dc_.clip->Bottom);
      c.Right = std::max(c.Right, c.Left), c.Bottom = std::max(c.Bottom, c.Top);
    }
    SetClip(c);
  }

  // The region's bounding rectangle (device units) stands for the region.
  void SelectClipRegion(const RecordView& r) {
    const std::uint32_t bytes = r.U32(8), mode = r.U32(12);
    if (bytes == 0 || !r.Has(16, 32)) {
      if (mode == kRgnCopy) SetClip(std::nullopt);
      return;
    }
    const TRect bound{Clamp(r.I32(32) - originX_), Clamp(r.I32(36) - originY_),
                      Clamp(r.I32(40) - originX_), Clamp(r.I32(44) - originY_)};
    if (mode == kRgnCopy) SetClip(bound);
    else if (mode == 1 /*RGN_AND*/) IntersectClip(bound);
  }

  void TextOut(const RecordView& r, bool wide) {
    const std::uint32_t count = r.U32(44), offString = r.U32(48), options = r.U32(52);
    const std::uint32_t offDx = r.U32(72);
    if (count == 0 || count > 1u << 20 || !r.Has(offString, std::size_t(count) * (wide ? 2 : 1)))
      return;
    TextRecord t;
    t.Font = dc_.font;
    if (t.Font.Face.empty()) t.Font.Face = "Arial", t.Font.EmHeight = 16;
    t.Font.Color = dc_.textColor;
    std::vector<std::size_t> unitOfCp;  // UTF-16 unit (or byte) where each code point starts
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!wide) {
        unitOfCp.push_back(i);
        t.Text += utf8::FromWindows1252(std::string(1, char(r.U8(offString + i))));
        continue;
      }
      char32_t c = r.U16(offString + 2 * i);
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
        const char16_t low = r.U16(offString + 2 * (i + 1));
        if (low >= 0xDC00 && low < 0xE000) {
          unitOfCp.push_back(i++);
          utf8::Append(t.Text, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
          continue;
        }
      }
      if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
      unitOfCp.push_back(i);
      utf8::Append(t.Text, c);
    }
    const std::size_t step = (options & 0x2000) ? 8 : 4;  // ETO_PDY: x and y pairs
    const bool hasDx = offDx != 0 && r.Has(offDx, std::size_t(count) * step);
    const TextMeasure m = MeasureText(t.Font, t.Text);
    if (hasDx) {
      for (std::size_t k = 0; k < unitOfCp.size(); ++k) {
        const std::size_t end = k + 1 < unitOfCp.size() ? unitOfCp[k + 1] : count;
        double sum = 0;
        for (std::size_t u = unitOfCp[k]; u < end; ++u) sum += r.I32(offDx + u * step);
        t.Advances.push_back(Clamp(sum * ScaleX()));
      }
    } else {
      t.Advances = PixelAdvances(m.Advances);
    }
    double width = 0;
    for (auto a : t.Advances) width += a;
    TPoint ref = (dc_.textAlign & 1) ? dc_.current : Point(r.I32(36), r.I32(40));
    // From the alignment's reference point to the top-left of the cell,
    // along the text's own axes.
    double along = 0, down = 0;
    if ((dc_.textAlign & 6) == 6) along = -width / 2;
    else if (dc_.textAlign & 2) along = -width;
    if ((dc_.textAlign & 24) == 24) down = -m.Ascent;
    else if (dc_.textAlign & 8) down = -m.Height;
    const double a = t.Font.Escapement * M_PI / 1800.0;
    t.Origin = {Clamp(ref.X + along * std::cos(a) + down * std::sin(a)),
                Clamp(ref.Y - along * std::sin(a) + down * std::cos(a))};
    if (dc_.textAlign & 1) dc_.current.X = Clamp(ref.X + width);
    if (options & kEtoClipped) t.Clip = RectAt(r, 56);
    page_.Records.emplace_back(std::move(t));
  }

  void StretchDibits(const RecordView& r) {
    const TRect dest =
        Normalized(Point(r.I32(24), r.I32(28)),
                   Point(double(r.I32(24)) + r.I32(72), double(r.I32(28)) + r.I32(76)));
    Picture pic = Dib(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), r.U32(64));
    if (pic.Empty()) return;
    Crop(pic, r.I32(32), r.I32(36), r.I32(40), r.I32(44));
    if (!pic.Empty())
      page_.Records.emplace_back(
          PictureRecord{dest, std::make_shared<const Picture>(std::move(pic))});
  }

  void BitBlt(const RecordView& r) {
    const TRect dest =
        Normalized(Point(r.I32(24), r.I32(28)),
                   Point(double(r.I32(24)) + r.I32(32), double(r.I32(28)) + r.I32(36)));
    if (r.U32(88) == 0) {  // no bitmap: a fill with the brush
      page_.Records.emplace_back(
          ShapeRecord{ShapeRecord::Rectangle, dest, 0, 0, {0, 1, TPenStyle::psClear}, dc_.brush});
      return;
    }
    Picture pic = Dib(r, r.U32(84), r.U32(88), r.U32(92), r.U32(96), r.U32(80));
    if (pic.Empty()) return;
    Crop(pic, r.I32(44), r.I32(48), r.I32(32), r.I32(36));
    if (!pic.Empty())
      page_.Records.emplace_back(
          PictureRecord{dest, std::make_shared<const Picture>(std::move(pic))});
  }

  static TRect Normalized(TPoint a, TPoint b) {
    return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
  }

  // A device-independent bitmap (BITMAPINFOHEADER, uncompressed 1, 4, 8, 24
  // or 32 bits, palette colours); an empty picture for anything else.
  static Picture Dib(const RecordView& r, std::uint32_t offBmi, std::uint32_t cbBmi,
                     std::uint32_t offBits, std::uint32_t cbBits, std::uint32_t usage) {
    if (cbBmi < 40 || !r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits) || usage != 0) return {};
    const std::int32_t w = r.I32(offBmi + 4), rawH = r.I32(offBmi + 8);
    const std::uint16_t bits = r.U16(offBmi + 14);
    const std::uint32_t compression = r.U32(offBmi + 16), used = r.U32(offBmi + 32);
    if (w <= 0 || rawH == 0 || rawH == INT32_MIN || compression != 0) return {};
    const std::int64_t h = std::abs(std::int64_t(rawH));
    if (std::uint64_t(w) * std::uint64_t(h) > kMaxPicturePixels) return {};
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return {};
    const std::uint64_t rowBytes = (std::uint64_t(w) * bits + 31) / 32 * 4;
    if (rowBytes * std::uint64_t(h) > cbBits) return {};
    const std::uint32_t headerSize = r.U32(offBmi);
    const std::uint32_t colours =
        bits <= 8 ? (used ? std::min<std::uint32_t>(used, 1u << bits) : 1u << bits) : 0;
    const std::size_t palette = std::size_t(offBmi) + std::max<std::uint32_t>(headerSize, 40);
    if (colours && !r.Has(palette, std::size_t(colours) * 4)) return {};
    Picture pic(w, int(h));
    for (std::int64_t y = 0; y < h; ++y) {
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
          unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
          if (index >= colours) index = 0;
          const std::size_t p = palette + std::size_t(index) * 4;
          b = r.U8(p), g = r.U8(p + 1), red = r.U8(p + 2);
        }
        out[3 * x] = red, out[3 * x + 1] = g, out[3 * x + 2] = b;
      }
    }
    return pic;
  }

  // Keeps the source rectangle of the bitmap (counted from its top-left).
  static void Crop(Picture& pic, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    if (x == 0 && y == 0 && w == pic.Width() && h == pic.Height()) return;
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

  const std::uint8_t* data_;
  std::size_t size_;
  PageDisplayList page_;
  double originX_ = 0, originY_ = 0;
  DcState dc_;
  std::vector<DcState> saved_;
  std::map<std::uint32_t, GdiObject> objects_;
};

}  // namespace

std::optional<PageDisplayList> ReadEmf(const std::uint8_t* data, std::size_t size) {
  return EmfPageReader(data, size).Read();
}

std::optional<PageDisplayList> ReadEmf(const std::vector<std::uint8_t>& bytes) {
  return ReadEmf(bytes.data(), bytes.size());
}

}  // namespace qy::page
