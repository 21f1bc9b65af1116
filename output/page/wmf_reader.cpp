/*
 * Plays the records of a 16-bit metafile on a gdi::PageBuilder, which holds the drawing state, the
 * objects and the page. Read checks the headers, settles the mapping with MapOnto and then hands
 * Play one record at a time, as a view cut to that record's length. MapOnto has to run before the
 * first Play, because mapped_ decides which mapping records still count. A broken record chain
 * gives up the whole page, a bad count inside a record at most that record's drawing.
 */
#include "output/page/wmf_reader.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "output/page/gdi_page_builder.h"
#include "platform/utf8.h"
#include "platform/wmf/wmf_format.h"

namespace qy::page {
namespace {

using gdi::Clamp;
using gdi::RecordView;

using namespace wmf;

// Sizes in bytes. A record starts with a 32-bit length in words and a 16-bit function, so its
// parameters begin at byte 6.
constexpr std::size_t kPlaceableSize = 22, kHeaderSize = 18, kParams = 6;
constexpr std::uint32_t kMaxObjects = 0x10000;

class WmfPageReader {
 public:
  WmfPageReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::optional<PageDisplayList> Read() {
    std::size_t off = 0;
    const RecordView file(data_, size_);
    std::optional<TRect> frame;
    double unitsPerInch = 96;
    if (file.U32(0) == kPlaceableKey) {
      frame = TRect{file.I16(6), file.I16(8), file.I16(10), file.I16(12)};
      if (file.U16(14) != 0) unitsPerInch = file.U16(14);
      off = kPlaceableSize;
    }
    if (!file.Has(off, kHeaderSize)) return std::nullopt;
    const std::uint16_t type = file.U16(off), headerWords = file.U16(off + 2);
    if ((type != 1 && type != 2) || headerWords != kHeaderSize / 2) return std::nullopt;
    off += kHeaderSize;
    if (!frame) frame = WindowOf(off);
    MapOnto(frame, unitsPerInch);
    while (off < size_) {
      if (size_ - off < kParams) return std::nullopt;
      const RecordView head(data_ + off, size_ - off);
      // Doubled in 64 bits, since 0x80000001 words would wrap to 2 bytes in 32.
      const std::uint64_t len = std::uint64_t(head.U32(0)) * 2;
      const std::uint16_t function = head.U16(4);
      if (function == META_EOF) break;
      // Lengths under 6 bytes are refused also because a zero would leave off where it is and the
      // loop would not end.
      if (len < kParams || len > size_ - off) return std::nullopt;
      Play(function, RecordView(data_ + off, std::size_t(len)));
      off += std::size_t(len);
    }
    return std::move(b_.Page());
  }

 private:
  // Without a placeable header the first window the records set is the
  // picture's frame.
  std::optional<TRect> WindowOf(std::size_t off) const {
    std::optional<std::pair<int, int>> org, ext;
    while (off + kParams <= size_ && !(org && ext)) {
      const RecordView r(data_ + off, size_ - off);
      const std::uint64_t len = std::uint64_t(r.U32(0)) * 2;
      const std::uint16_t function = r.U16(4);
      if (function == META_EOF || len < kParams || len > size_ - off) break;
      if (function == META_SETWINDOWORG && !org) org = {r.I16(8), r.I16(6)};
      if (function == META_SETWINDOWEXT && !ext) ext = {r.I16(8), r.I16(6)};
      off += std::size_t(len);
    }
    // Origin 100,50 with extent 2000,1000 gives the frame 100,50 to 2100,1050; a negative extent
    // keeps its sign for MapOnto.
    if (!ext || ext->first == 0 || ext->second == 0) return std::nullopt;
    const auto [x, y] = org.value_or(std::pair{0, 0});
    return TRect{x, y, x + ext->first, y + ext->second};
  }

  // The window maps onto the whole page; with no frame at all, logical
  // units are page pixels on an A4 page at 96 pixels an inch.
  void MapOnto(const std::optional<TRect>& frame, double unitsPerInch) {
    PageDisplayList& page = b_.Page();
    gdi::DcState& dc = b_.Dc();
    // A frame without width or height would give a zero window extent, so it counts as none.
    // mapped_ stays false and the records set the mapping themselves.
    if (!frame || frame->Right == frame->Left || frame->Bottom == frame->Top) {
      page.PixelsPerInchX = page.PixelsPerInchY = 96;
      page.Width = 794, page.Height = 1123;
      dc.mapMode = kMmText;
      return;
    }
    const std::int32_t dpi = std::int32_t(std::clamp(unitsPerInch, 1.0, 100000.0));
    page.PixelsPerInchX = page.PixelsPerInchY = dpi;
    // One frame unit becomes one pixel: 2880 by 1440 units at 1440 an inch make a page of 2 by 1
    // inches.
    page.Width = std::abs(frame->Right - frame->Left);
    page.Height = std::abs(frame->Bottom - frame->Top);
    dc.mapMode = kMmAnisotropic;
    dc.winOrgX = frame->Left, dc.winOrgY = frame->Top;
    // The window extent keeps the frame's sign while the viewport's is positive. With Left 100 and
    // Right 0, x = 100 lands on pixel 0 and x = 0 on pixel 100, so a mirrored frame still fills
    // the page.
    dc.winExtX = frame->Right - frame->Left, dc.winExtY = frame->Bottom - frame->Top;
    dc.vpExtX = page.Width, dc.vpExtY = page.Height;
    mapped_ = true;
  }

  // Parameter word i of the record, as a logical coordinate.
  static double W(const RecordView& r, std::size_t i) { return r.I16(kParams + 2 * i); }
  TPoint PointYX(const RecordView& r, std::size_t i) const {
    return b_.Point(W(r, i + 1), W(r, i));
  }
  // Bottom, right, top, left from word i.
  TRect RectBRTL(const RecordView& r, std::size_t i) const {
    return b_.RectOf(W(r, i + 3), W(r, i + 2), W(r, i + 1), W(r, i));
  }

  // W(r, i) counts parameter words, while r.I16(n) counts bytes from the record's start, so W(r,
  // 1) and r.I16(8) read the same word. Coordinates in fixed fields mostly come y before x.
  void Play(std::uint16_t function, const RecordView& r) {
    gdi::DcState& dc = b_.Dc();
    switch (function) {
      case META_SETMAPMODE:
        // Once the frame is tied to the page, the file's own map mode and viewport must not move
        // it; window records still count.
        if (!mapped_) dc.mapMode = r.U16(kParams);
        break;
      case META_SETWINDOWORG: dc.winOrgX = W(r, 1), dc.winOrgY = W(r, 0); break;
      case META_OFFSETWINDOWORG: dc.winOrgX += W(r, 1), dc.winOrgY += W(r, 0); break;
      case META_SETWINDOWEXT: b_.SetExtent(dc.winExtX, dc.winExtY, W(r, 1), W(r, 0)); break;
      case META_SETVIEWPORTORG:
        if (!mapped_) dc.vpOrgX = W(r, 1), dc.vpOrgY = W(r, 0);
        break;
      case META_SETVIEWPORTEXT:
        if (!mapped_) b_.SetExtent(dc.vpExtX, dc.vpExtY, W(r, 1), W(r, 0));
        break;
      case META_SAVEDC: b_.SaveDc(); break;
      case META_RESTOREDC: b_.RestoreDc(r.I16(kParams)); break;
      case META_SETTEXTCOLOR: dc.textColor = r.U32(kParams) & 0xFFFFFF; break;
      case META_SETTEXTALIGN: dc.textAlign = r.U16(kParams); break;
      case META_CREATEPENINDIRECT: Create(b_.PenObject(r.U16(6), r.I16(8), r.U32(12))); break;
      case META_CREATEBRUSHINDIRECT: Create(b_.BrushObject(r.U16(6), r.U32(8), r.U16(12))); break;
      case META_CREATEFONTINDIRECT: CreateFont(r); break;
      // Skipping these would number later objects one too low, and selections would pick the wrong
      // one.
      case META_CREATEPALETTE:
      case META_CREATEPATTERNBRUSH:
      case META_DIBCREATEPATTERNBRUSH:
      case META_CREATEREGION: Create({}); break;  // they take a slot all the same
      case META_SELECTOBJECT: b_.Select(r.U16(kParams)); break;
      case META_DELETEOBJECT: Delete(r.U16(kParams)); break;
      case META_MOVETO: b_.MoveTo(PointYX(r, 0)); break;
      case META_LINETO: b_.LineTo(PointYX(r, 0)); break;
      case META_RECTANGLE: b_.Shape(ShapeRecord::Rectangle, RectBRTL(r, 0), 0, 0); break;
      case META_ELLIPSE: b_.Shape(ShapeRecord::Ellipse, RectBRTL(r, 0), 0, 0); break;
      case META_ROUNDRECT:
        // Words 0 and 1 are the height and width of the corner ellipse, so the rectangle starts at
        // word 2.
        b_.Shape(ShapeRecord::RoundRect, RectBRTL(r, 2), b_.LengthX(W(r, 1)), b_.LengthY(W(r, 0)));
        break;
      case META_POLYGON: b_.Polygon(Points(r, kParams + 2, r.I16(kParams))); break;
      case META_POLYLINE: b_.Polyline(Points(r, kParams + 2, r.I16(kParams)), false); break;
      case META_POLYPOLYGON: PolyPolygon(r); break;
      case META_INTERSECTCLIPRECT: b_.IntersectClip(RectBRTL(r, 0)); break;
      case META_TEXTOUT: TextOut(r); break;
      case META_EXTTEXTOUT: ExtTextOut(r); break;
      case META_PATBLT:
        b_.FillWithBrush(b_.RectOf(W(r, 5), W(r, 4), W(r, 5) + W(r, 3), W(r, 4) + W(r, 2)));
        break;
      case META_DIBBITBLT: Blt(r, false); break;
      case META_DIBSTRETCHBLT: Blt(r, true); break;
      case META_STRETCHDIB: StretchDib(r); break;
      default: break;
    }
  }

  // A new object goes to the lowest free slot.
  void Create(const gdi::GdiObject& o) {
    // Creation records carry no slot number, so the numbering has to match what the recording
    // program counted on. With slots 0 to 2 filled, deleting 1 makes the next object take 1 and
    // the one after it 3.
    std::uint32_t slot = nextFresh_;
    if (!released_.empty() && *released_.begin() < slot) {
      slot = *released_.begin();
      released_.erase(released_.begin());
    } else if (nextFresh_ < kMaxObjects) {
      ++nextFresh_;
    } else {
      return;  // a full table keeps what it has
    }
    b_.Store(slot, o);
  }

  void Delete(std::uint32_t slot) {
    // Only a slot in use may be released. Were 7 released before its first use, it would stay in
    // released_, and once slot 7 was filled the next creation would overwrite it.
    if (!b_.Holds(slot)) return;
    b_.Delete(slot);
    released_.insert(slot);
  }

  void CreateFont(const RecordView& r) {
    gdi::LogFont lf;
    lf.height = r.I16(6);
    lf.escapement = r.I16(10);
    lf.weight = r.I16(14);
    lf.italic = r.U8(16), lf.underline = r.U8(17), lf.strikeOut = r.U8(18);
    lf.pitchAndFamily = r.U8(23);
    std::string face;
    for (std::size_t i = 24; i < 24 + 32 && r.U8(i); ++i) face += char(r.U8(i));
    lf.face = utf8::FromWindows1252(face);
    Create(b_.FontObject(lf));
  }

  std::vector<TPoint> Points(const RecordView& r, std::size_t at, std::int64_t count) const {
    std::vector<TPoint> pts;
    // All points or none: a count that is not positive or runs past the record gives an empty
    // list.
    if (count <= 0 || !r.Has(at, std::size_t(count) * 4)) return pts;
    pts.reserve(std::size_t(count));
    for (std::int64_t i = 0; i < count; ++i)
      pts.push_back(b_.Point(r.I16(at + 4 * std::size_t(i)), r.I16(at + 4 * std::size_t(i) + 2)));
    return pts;
  }

  void PolyPolygon(const RecordView& r) {
    const std::size_t polygons = r.U16(kParams);
    // The polygon count is followed by one count per polygon, then by all the points. For polygons
    // of 3 and 4 points, the counts are at bytes 8 and 10, the points at 12 and 24.
    std::size_t at = kParams + 2 + 2 * polygons;
    if (!r.Has(kParams + 2, 2 * polygons)) return;
    for (std::size_t i = 0; i < polygons; ++i) {
      const std::int64_t count = r.I16(kParams + 2 + 2 * i);
      // Past a bad count the next polygon's start is unknown, so the rest is dropped; polygons
      // already drawn stay.
      if (count <= 0 || !r.Has(at, std::size_t(count) * 4)) return;
      b_.Polygon(Points(r, at, count));
      at += std::size_t(count) * 4;
    }
  }

  // ANSI bytes in the font's code page, taken as Windows-1252, one code
  // point each, so an advance per byte is an advance per code point.
  static std::string AnsiText(const RecordView& r, std::size_t at, std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes += char(r.U8(at + i));
    return utf8::FromWindows1252(bytes);
  }

  void TextOut(const RecordView& r) {
    const std::int16_t count = r.I16(kParams);
    // The text is padded to a whole word, with y and x behind it: 5 characters take 6 bytes, so y
    // is at 14 and x at 16.
    const std::size_t text = kParams + 2, padded = (std::size_t(std::max<int>(count, 0)) + 1) & ~1u;
    if (count <= 0 || !r.Has(text, padded + 4)) return;
    const std::size_t after = text + padded;
    b_.Text(r.I16(after + 2), r.I16(after), AnsiText(r, text, std::size_t(count)), {}, {});
  }

  void ExtTextOut(const RecordView& r) {
    const std::int16_t count = r.I16(kParams + 4);
    const std::uint16_t options = r.U16(kParams + 6);
    std::size_t text = kParams + 8;
    std::optional<TRect> clip;
    // Either option puts 8 bytes of rectangle before the text, which then starts at byte 22 and
    // not 14.
    if (options & (kEtoOpaque | kEtoClipped)) {
      if (options & kEtoClipped)
        clip = b_.RectOf(r.I16(text), r.I16(text + 2), r.I16(text + 4), r.I16(text + 6));
      text += 8;
    }
    if (count <= 0 || !r.Has(text, std::size_t(count))) return;
    std::vector<double> advances;
    // Advances follow the text, padded to a whole word, and may be absent. For 3 characters at
    // byte 14 they start at 18 and are taken only if all 6 bytes are there.
    const std::size_t dx = text + ((std::size_t(count) + 1) & ~std::size_t(1));
    if (r.Has(dx, std::size_t(count) * 2))
      for (std::int16_t i = 0; i < count; ++i) advances.push_back(r.I16(dx + 2 * i));
    b_.Text(W(r, 1), W(r, 0), AnsiText(r, text, std::size_t(count)), advances, clip);
  }

  // The bitmap that starts at `at` and runs to the record's end.
  static Picture InlineDib(const RecordView& r, std::size_t at, std::uint32_t usage) {
    const std::uint32_t header = r.U32(at), used = r.U32(at + 32);
    const std::uint16_t bits = r.U16(at + 14);
    if (header < 40 || header > r.Size()) return {};
    // A used count of 0 stands for the full table: at 4 bits that is 16 entries of 4 bytes, so a
    // 40-byte header gives info = 104.
    const std::uint32_t colours =
        bits <= 8 ? (used ? std::min<std::uint32_t>(used, 1u << bits) : 1u << bits) : 0;
    const std::uint64_t info = std::uint64_t(header) + 4ull * colours;
    if (!r.Has(at, info)) return {};
    const std::size_t bitsAt = at + std::size_t(info);
    return gdi::PageBuilder::Dib(r, std::uint32_t(at), std::uint32_t(info), std::uint32_t(bitsAt),
                                 std::uint32_t(r.Size() - bitsAt), usage);
  }

  void Place(Picture pic, const TRect& dest, std::int32_t xSrc, std::int32_t ySrc,
             std::int32_t wSrc, std::int32_t hSrc) {
    if (pic.Empty()) return;
    gdi::PageBuilder::Crop(pic, xSrc, ySrc, wSrc, hSrc);
    b_.DrawPicture(dest, std::move(pic));
  }

  TRect DestRect(double x, double y, double w, double h) const {
    return b_.RectOf(x, y, x + w, y + h);
  }

  // Without a bitmap the record is one word shorter than its fixed part
  // says and fills its destination with the brush.
  void Blt(const RecordView& r, bool stretch) {
    const std::size_t fixedWords = stretch ? 10 : 8;
    // A plain blit has 8 fixed words and a reserved one, 6 + 18 = 24 bytes, and a stretched one
    // comes to 28. A bitmap's header alone would add 40.
    const bool noBitmap = r.Size() <= kParams + 2 * (fixedWords + 1);
    if (noBitmap) {
      const std::size_t d = stretch ? 7 : 5;  // after the reserved word
      return b_.FillWithBrush(DestRect(W(r, d + 3), W(r, d + 2), W(r, d + 1), W(r, d)));
    }
    if (stretch) {
      const TRect dest = DestRect(W(r, 9), W(r, 8), W(r, 7), W(r, 6));
      Place(InlineDib(r, kParams + 2 * fixedWords, 0), dest, r.I16(16), r.I16(14), r.I16(12),
            r.I16(10));
    } else {
      const TRect dest = DestRect(W(r, 7), W(r, 6), W(r, 5), W(r, 4));
      // The copy is one to one, so the source takes its width and height from words 5 and 4, as
      // the destination does.
      Place(InlineDib(r, kParams + 2 * fixedWords, 0), dest, r.I16(12), r.I16(10), r.I16(16),
            r.I16(14));
    }
  }

  void StretchDib(const RecordView& r) {
    // Word 2 is the colour usage, words 3 to 6 are the source, words 7 to 10 the destination, and
    // the bitmap starts at byte 28.
    const TRect dest = DestRect(W(r, 10), W(r, 9), W(r, 8), W(r, 7));
    Place(InlineDib(r, kParams + 22, r.U16(kParams + 4)), dest, r.I16(18), r.I16(16), r.I16(14),
          r.I16(12));
  }

  const std::uint8_t* data_;
  std::size_t size_;
  gdi::PageBuilder b_;
  bool mapped_ = false;
  // Slots below this were all given out at least once; those free again are in released_, sorted
  // so that begin() is the lowest.
  std::uint32_t nextFresh_ = 0;
  std::set<std::uint32_t> released_;
};

}  // namespace

std::optional<PageDisplayList> ReadWmf(const std::uint8_t* data, std::size_t size) {
  return WmfPageReader(data, size).Read();
}

std::optional<PageDisplayList> ReadWmf(const std::vector<std::uint8_t>& bytes) {
  return ReadWmf(bytes.data(), bytes.size());
}

}  // namespace qy::page
