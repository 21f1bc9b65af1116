/*
 * Plays an enhanced metafile held in memory into a page display list. Read walks the records by
 * their stated lengths; the first must be the header, which sets the page's resolution, size and
 * origin before anything is drawn. Play then decodes the fields of a record and hands them to the
 * page builder, which holds the device state, the object table and the page. Broken framing or a
 * bad header gives no page at all, while an unknown record type is passed over.
 */
#include "output/page/emf_reader.h"

#include <algorithm>
#include <cmath>

#include "output/page/emf_format.h"
#include "output/page/gdi_page_builder.h"
#include "platform/utf8.h"

namespace qy::page {
namespace {

using namespace emf;
using gdi::Clamp;
using gdi::RecordView;

class EmfPageReader {
 public:
  // The bytes are not copied and must stay valid until Read returns. Read moves the page out of
  // the builder, so a reader serves for one call.
  EmfPageReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::optional<PageDisplayList> Read() {
    std::size_t off = 0;
    bool first = true;
    // A file that ends exactly after a record is accepted without EMR_EOF; with one, bytes after
    // it are ignored.
    while (off < size_) {
      if (size_ - off < 8) return std::nullopt;
      RecordView head(data_ + off, size_ - off);
      const std::uint32_t type = head.U32(0), len = head.U32(4);
      // The length must cover the type and length fields, which also ensures that `off` moves
      // forward: a length of 0 would loop forever. It must also be a multiple of 4 and stay within
      // the data.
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
    // Still set only when there was no data at all.
    if (first) return std::nullopt;
    return std::move(b_.Page());
  }

 private:
  bool ReadHeader(const RecordView& h) {
    if (h.Size() < 88 || h.U32(40) != kSignature) return false;
    const std::int32_t devX = h.I32(72), devY = h.I32(76);
    const std::int32_t mmX = h.I32(80), mmY = h.I32(84);
    double dpiX = 96, dpiY = 96;
    // Longer headers give the device size in micrometres, which is finer than the millimetres used
    // as the fallback: 1920 pixels over 508000 micrometres are 1920 * 25400 / 508000 = 96 per
    // inch. With neither usable, 96 stands.
    if (h.Size() >= 108 && h.I32(100) > 0 && h.I32(104) > 0 && devX > 0 && devY > 0) {
      dpiX = devX * 25400.0 / h.I32(100), dpiY = devY * 25400.0 / h.I32(104);
    } else if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0) {
      dpiX = devX * 25.4 / mmX, dpiY = devY * 25.4 / mmY;
    }
    dpiX = std::clamp(dpiX, 1.0, 100000.0), dpiY = std::clamp(dpiY, 1.0, 100000.0);
    PageDisplayList& page = b_.Page();
    page.PixelsPerInchX = std::int32_t(std::lround(dpiX));
    page.PixelsPerInchY = std::int32_t(std::lround(dpiY));
    const double frameL = h.I32(24), frameT = h.I32(28), frameR = h.I32(32), frameB = h.I32(36);
    // The frame is in hundredths of a millimetre, 2540 to the inch: a width of 21000 at 96 per
    // inch is about 793.7 pixels. The unrounded resolution is used here, although the page stores
    // a rounded one.
    originX_ = frameL * dpiX / 2540.0, originY_ = frameT * dpiY / 2540.0;
    b_.SetOrigin(originX_, originY_);
    page.Width = std::max(0, Clamp((frameR - frameL) * dpiX / 2540.0));
    page.Height = std::max(0, Clamp((frameB - frameT) * dpiY / 2540.0));
    return true;
  }

  TPoint PointAt(const RecordView& r, std::size_t off) const {
    return b_.Point(r.I32(off), r.I32(off + 4));
  }
  TRect RectAt(const RecordView& r, std::size_t off) const {
    return b_.RectOf(r.I32(off), r.I32(off + 4), r.I32(off + 8), r.I32(off + 12));
  }

  // Fields start at offset 8, after the type and length. Coordinates go through PointAt and
  // RectAt, so they are mapped with the state that earlier records set; playing records out of
  // order would misplace them.
  void Play(std::uint32_t type, const RecordView& r) {
    gdi::DcState& dc = b_.Dc();
    switch (type) {
      case EMR_SETMAPMODE: dc.mapMode = r.U32(8); break;
      case EMR_SETWINDOWORGEX: dc.winOrgX = r.I32(8), dc.winOrgY = r.I32(12); break;
      case EMR_SETVIEWPORTORGEX: dc.vpOrgX = r.I32(8), dc.vpOrgY = r.I32(12); break;
      case EMR_SETWINDOWEXTEX: b_.SetExtent(dc.winExtX, dc.winExtY, r.I32(8), r.I32(12)); break;
      case EMR_SETVIEWPORTEXTEX: b_.SetExtent(dc.vpExtX, dc.vpExtY, r.I32(8), r.I32(12)); break;
      case EMR_SETTEXTCOLOR: dc.textColor = r.U32(8) & 0xFFFFFF; break;
      case EMR_SETTEXTALIGN: dc.textAlign = r.U32(8); break;
      case EMR_SAVEDC: b_.SaveDc(); break;
      case EMR_RESTOREDC: b_.RestoreDc(r.I32(8)); break;
      case EMR_CREATEPEN: Store(r.U32(8), b_.PenObject(r.U32(12), r.I32(16), r.U32(24))); break;
      case EMR_EXTCREATEPEN: CreateExtPen(r); break;
      case EMR_CREATEBRUSHINDIRECT:
        Store(r.U32(8), b_.BrushObject(r.U32(12), r.U32(16), r.U32(20)));
        break;
      case EMR_EXTCREATEFONTINDIRECTW: CreateFont(r); break;
      case EMR_SELECTOBJECT: SelectObject(r.U32(8)); break;
      case EMR_DELETEOBJECT: b_.Delete(r.U32(8)); break;
      case EMR_MOVETOEX: b_.MoveTo(PointAt(r, 8)); break;
      case EMR_LINETO: b_.LineTo(PointAt(r, 8)); break;
      case EMR_RECTANGLE: b_.Shape(ShapeRecord::Rectangle, RectAt(r, 8), 0, 0); break;
      case EMR_ELLIPSE: b_.Shape(ShapeRecord::Ellipse, RectAt(r, 8), 0, 0); break;
      case EMR_ROUNDRECT:
        b_.Shape(ShapeRecord::RoundRect, RectAt(r, 8), b_.LengthX(r.I32(24)),
                 b_.LengthY(r.I32(28)));
        break;
      case EMR_POLYGON:
      case EMR_POLYGON16:
      case EMR_POLYLINE:
      case EMR_POLYLINE16:
      case EMR_POLYLINETO16: Poly(type, r); break;
      case EMR_INTERSECTCLIPRECT: b_.IntersectClip(RectAt(r, 8)); break;
      case EMR_EXTSELECTCLIPRGN: SelectClipRegion(r); break;
      case EMR_EXTTEXTOUTW:
      case EMR_EXTTEXTOUTA: TextOut(r, type == EMR_EXTTEXTOUTW); break;
      case EMR_STRETCHDIBITS: StretchDibits(r); break;
      case EMR_BITBLT: BitBlt(r); break;
      default: break;
    }
  }

  void Store(std::uint32_t slot, const gdi::GdiObject& o) {
    // Slots 1 to 65535 are kept; an object for another slot is dropped.
    if (slot == 0 || slot >= 0x10000) return;  // 0 is the metafile itself
    b_.Store(slot, o);
  }

  void CreateExtPen(const RecordView& r) {
    // The low four bits hold the line style; the bits above them describe caps, joins and pen
    // type. A style of 0x00010201 is thus read as 1.
    gdi::GdiObject o = b_.PenObject(r.U32(28) & 0xF, r.I32(32), r.U32(40));
    // A pen with a null brush leaves no mark, whatever its line style says.
    if (r.U32(36) == kBsNull) o.pen.Style = TPenStyle::psClear;
    Store(r.U32(8), o);
  }

  void CreateFont(const RecordView& r) {
    if (!r.Has(12, kLogFontSize)) return;
    gdi::LogFont lf;
    lf.height = r.I32(12);
    lf.escapement = r.I32(20);
    lf.weight = r.I32(28);
    lf.italic = r.U8(32), lf.underline = r.U8(33), lf.strikeOut = r.U8(34);
    lf.pitchAndFamily = r.U8(39);
    // The name ends at a zero unit or after 32 units, since a full field has no terminator. Units
    // are converted singly, so both halves of a surrogate pair become question marks.
    for (std::size_t i = 0; i < 32; ++i) {
      const char16_t c = r.U16(40 + 2 * i);
      if (!c) break;
      utf8::Append(lf.face, c >= 0xD800 && c < 0xE000 ? U'?' : char32_t(c));
    }
    Store(r.U32(8), b_.FontObject(lf));
  }

  void SelectObject(std::uint32_t handle) {
    // The high bit would otherwise make this a huge slot number; only the stock number in the low
    // byte is passed on.
    if (handle & kStockObject) return b_.SelectStock(handle & 0xFF);
    b_.Select(handle);
  }

  void Poly(std::uint32_t type, const RecordView& r) {
    const bool small = type == EMR_POLYGON16 || type == EMR_POLYLINE16 || type == EMR_POLYLINETO16;
    const std::uint32_t count = r.U32(24);
    const std::size_t each = small ? 4 : 8;
    // Widening before the multiplication keeps a large count from wrapping in 32 bits. The check
    // comes before the reserve, so memory is taken only for points the record really holds.
    if (count == 0 || !r.Has(28, std::size_t(count) * each)) return;
    std::vector<TPoint> pts;
    pts.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t at = 28 + i * each;
      pts.push_back(small ? b_.Point(r.I16(at), r.I16(at + 2)) : PointAt(r, at));
    }
    if (type == EMR_POLYGON || type == EMR_POLYGON16) return b_.Polygon(std::move(pts));
    b_.Polyline(pts, type == EMR_POLYLINETO16);
  }

  // The region's bounding rectangle (device units) stands for the region.
  void SelectClipRegion(const RecordView& r) {
    const std::uint32_t bytes = r.U32(8), mode = r.U32(12);
    // Copy mode without region data removes the clip; other modes without data change nothing.
    if (bytes == 0 || !r.Has(16, 32)) {
      if (mode == kRgnCopy) b_.SetClip(std::nullopt);
      return;
    }
    // The bounds are already in device units, so they skip the window and viewport mapping of
    // PointAt and only have the frame origin taken off.
    const TRect bound{Clamp(r.I32(32) - originX_), Clamp(r.I32(36) - originY_),
                      Clamp(r.I32(40) - originX_), Clamp(r.I32(44) - originY_)};
    if (mode == kRgnCopy) b_.SetClip(bound);
    else if (mode == 1 /*RGN_AND*/) b_.IntersectClip(bound);
  }

  void TextOut(const RecordView& r, bool wide) {
    const std::uint32_t count = r.U32(44), offString = r.U32(48), options = r.U32(52);
    const std::uint32_t offDx = r.U32(72);
    if (count == 0 || count > 1u << 20 || !r.Has(offString, std::size_t(count) * (wide ? 2 : 1)))
      return;
    std::string text;
    std::vector<std::size_t> unitOfCp;  // UTF-16 unit (or byte) where each code point starts
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!wide) {
        unitOfCp.push_back(i);
        text += utf8::FromWindows1252(std::string(1, char(r.U8(offString + i))));
        continue;
      }
      char32_t c = r.U16(offString + 2 * i);
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
        const char16_t low = r.U16(offString + 2 * (i + 1));
        if (low >= 0xDC00 && low < 0xE000) {
          // Stores the index of the high half, then steps onto the low half, which the loop
          // passes. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
          unitOfCp.push_back(i++);
          utf8::Append(text, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
          continue;
        }
      }
      // A half without its partner becomes the replacement character, so it still counts as one
      // code point with its own advance.
      if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
      unitOfCp.push_back(i);
      utf8::Append(text, c);
    }
    const std::size_t step = (options & 0x2000) ? 8 : 4;  // ETO_PDY: x and y pairs
    std::vector<double> advances;
    // The file gives one advance per unit, but the page wants one per code point, so the units of
    // a pair are summed. With code points starting at units 0, 1 and 3 of 4, advances 7, 12, 0, 8
    // become 7, 12, 8. Without a complete table the list stays empty.
    if (offDx != 0 && r.Has(offDx, std::size_t(count) * step)) {
      for (std::size_t k = 0; k < unitOfCp.size(); ++k) {
        const std::size_t end = k + 1 < unitOfCp.size() ? unitOfCp[k + 1] : count;
        double sum = 0;
        for (std::size_t u = unitOfCp[k]; u < end; ++u) sum += r.I32(offDx + u * step);
        advances.push_back(sum);
      }
    }
    std::optional<TRect> clip;
    if (options & kEtoClipped) clip = RectAt(r, 56);
    b_.Text(r.I32(36), r.I32(40), std::move(text), advances, clip);
  }

  void StretchDibits(const RecordView& r) {
    // The far corner is added up in double, where two 32-bit values cannot overflow, and both
    // corners are mapped before being put in order.
    const TRect dest = gdi::PageBuilder::Normalized(
        PointAt(r, 24), b_.Point(double(r.I32(24)) + r.I32(72), double(r.I32(28)) + r.I32(76)));
    Picture pic = gdi::PageBuilder::Dib(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), r.U32(64));
    if (pic.Empty()) return;
    gdi::PageBuilder::Crop(pic, r.I32(32), r.I32(36), r.I32(40), r.I32(44));
    b_.DrawPicture(dest, std::move(pic));
  }

  void BitBlt(const RecordView& r) {
    const TRect dest = gdi::PageBuilder::Normalized(
        PointAt(r, 24), b_.Point(double(r.I32(24)) + r.I32(32), double(r.I32(28)) + r.I32(36)));
    if (r.U32(88) == 0) return b_.FillWithBrush(dest);  // no bitmap: a fill with the brush
    Picture pic = gdi::PageBuilder::Dib(r, r.U32(84), r.U32(88), r.U32(92), r.U32(96), r.U32(80));
    if (pic.Empty()) return;
    // The source area has the size of the destination, as this record does not stretch; hence the
    // extents at 32 and 36 are used again.
    gdi::PageBuilder::Crop(pic, r.I32(44), r.I32(48), r.I32(32), r.I32(36));
    b_.DrawPicture(dest, std::move(pic));
  }

  const std::uint8_t* data_;
  std::size_t size_;
  gdi::PageBuilder b_;
  // Frame corner in device pixels, kept unrounded so that clip bounds are rounded only after the
  // subtraction.
  double originX_ = 0, originY_ = 0;
};

}  // namespace

std::optional<PageDisplayList> ReadEmf(const std::uint8_t* data, std::size_t size) {
  return EmfPageReader(data, size).Read();
}

std::optional<PageDisplayList> ReadEmf(const std::vector<std::uint8_t>& bytes) {
  return ReadEmf(bytes.data(), bytes.size());
}

}  // namespace qy::page
