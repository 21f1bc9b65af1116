/*
 * Encodes a display list as a run of little-endian records. WriteEmf hands the page to a writer
 * whose Write visits its records in order; the drawing overloads bring the pen, brush or font they
 * need up to date, then append through Add. The last pen, brush, font and text colour are
 * remembered, so repeating one costs no record. Finished records wait in memory, because the
 * header that leads the output carries the byte and record totals and is therefore built last.
 * SaveEmf puts the result in a file.
 */
#include "output/page/emf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "output/page/emf_format.h"
#include "platform/atomic_file.h"
#include "platform/fd.h"
#include "platform/utf8.h"

namespace qy::page {
namespace {

using namespace emf;

// One record being assembled: type, size (patched at the end), then fields.
class EmfRecord {
 public:
  // The size at offset 4 starts as 0 and is filled in by Finish, when the length is known.
  explicit EmfRecord(std::uint32_t type) { U32(type), U32(0); }
  EmfRecord& U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(std::uint8_t(v >> (8 * i)));
    return *this;
  }
  EmfRecord& I32(std::int32_t v) { return U32(std::uint32_t(v)); }
  EmfRecord& U16(std::uint16_t v) {
    bytes_.push_back(std::uint8_t(v)), bytes_.push_back(std::uint8_t(v >> 8));
    return *this;
  }
  EmfRecord& U8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  EmfRecord& Rect(const TRect& r) { return I32(r.Left).I32(r.Top).I32(r.Right).I32(r.Bottom); }
  EmfRecord& Bytes(const std::uint8_t* p, std::size_t n) {
    bytes_.insert(bytes_.end(), p, p + n);
    return *this;
  }
  std::size_t Size() const { return bytes_.size(); }
  void Pad() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  void PatchU32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = std::uint8_t(v >> (8 * i));
  }
  // Pads before patching, as a record's size must be a multiple of 4 and include the padding. The
  // bytes are moved out, so a record can be finished only once.
  std::vector<std::uint8_t> Finish() {
    Pad();
    PatchU32(4, std::uint32_t(bytes_.size()));
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The inclusive bounds of points, as record headers give them.
TRect BoundsOf(const std::vector<TPoint>& pts) {
  TRect b{pts[0].X, pts[0].Y, pts[0].X, pts[0].Y};
  for (const auto& p : pts) {
    b.Left = std::min(b.Left, p.X), b.Top = std::min(b.Top, p.Y);
    b.Right = std::max(b.Right, p.X), b.Bottom = std::max(b.Bottom, p.Y);
  }
  return b;
}

std::u16string Utf16Of(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = utf8::Next(text, i);
    if (cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten,
      // 0x200, give 0xDE00.
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

// Writes the records of one page, creating each pen, brush and font when
// it changes (one object slot each) and selecting it.
class EmfPageWriter {
 public:
  explicit EmfPageWriter(const PageDisplayList& page) : page_(page) {}

  std::vector<std::uint8_t> Write() {
    Add(EmfRecord(EMR_SETBKMODE).U32(kTransparent));
    Add(EmfRecord(EMR_SETTEXTALIGN).U32(0));  // top left, no current position
    // Each kind of record in the list needs a Draw overload here, or the visit does not compile.
    for (const auto& rec : page_.Records) std::visit([this](const auto& r) { Draw(r); }, rec);
    // No palette entries; the last field repeats the record's own size, 8 bytes of type and size
    // plus these 12.
    Add(EmfRecord(EMR_EOF).U32(0).U32(16).U32(20));
    std::vector<std::uint8_t> out = Header();
    for (auto& r : records_) out.insert(out.end(), r.begin(), r.end());
    return out;
  }

 private:
  // Slot 0 is reserved by the format for the metafile itself, so ours start at 1 and the header's
  // handle count of 4 includes it.
  enum Slot : std::uint32_t { kPenSlot = 1, kBrushSlot = 2, kFontSlot = 3, kSlotCount = 4 };

  void Add(EmfRecord rec) {
    records_.push_back(rec.Finish());
    bytes_ += records_.back().size();
  }

  std::vector<std::uint8_t> Header() const {
    const double dpiX = page_.PixelsPerInchX, dpiY = page_.PixelsPerInchY;
    // The frame is in hundredths of a millimetre: 816 pixels at 96 per inch are 8.5 inches, or
    // 21590. The same width goes out further down as 216 millimetres and 215900 micrometres.
    const auto frameW = std::int32_t(std::lround(page_.Width * 2540.0 / dpiX));
    const auto frameH = std::int32_t(std::lround(page_.Height * 2540.0 / dpiY));
    EmfRecord h(EMR_HEADER);
    h.Rect({0, 0, std::max(0, page_.Width - 1), std::max(0, page_.Height - 1)});
    h.Rect({0, 0, frameW, frameH});
    h.U32(kSignature).U32(0x10000);
    // The header is 108 bytes long and is not in records_, so both totals add it in. The 108 must
    // change with any field added or removed here.
    h.U32(std::uint32_t(bytes_ + 108)).U32(std::uint32_t(records_.size() + 1));
    h.U16(kSlotCount).U16(0);
    h.U32(0).U32(0).U32(0);  // no description, no palette
    h.I32(page_.Width).I32(page_.Height);
    h.I32(std::int32_t(std::lround(page_.Width * 25.4 / dpiX)));
    h.I32(std::int32_t(std::lround(page_.Height * 25.4 / dpiY)));
    h.U32(0).U32(0).U32(0);  // no pixel format, no OpenGL
    h.I32(std::int32_t(std::lround(page_.Width * 25400.0 / dpiX)));
    h.I32(std::int32_t(std::lround(page_.Height * 25400.0 / dpiY)));
    return h.Finish();
  }

  void Select(std::uint32_t handle) { Add(EmfRecord(EMR_SELECTOBJECT).U32(handle)); }

  // Replaces the object of a slot: the stock object is selected while the
  // old one is deleted.
  void Replace(Slot slot, std::uint32_t stock, EmfRecord create, bool& created) {
    if (created) {
      Select(stock);
      Add(EmfRecord(EMR_DELETEOBJECT).U32(slot));
    }
    Add(std::move(create));
    Select(slot);
    created = true;
  }

  void UsePen(const TPen& pen) {
    // pen_ means nothing until penSet_ is true, so a first pen that equals the default one still
    // gets its create record.
    if (penSet_ && pen == pen_) return;
    EmfRecord r(EMR_CREATEPEN);
    r.U32(kPenSlot).U32(std::uint32_t(pen.Style)).I32(pen.Width).I32(0).U32(pen.Color);
    Replace(kPenSlot, kStockBlackPen, std::move(r), penSet_);
    pen_ = pen;
  }

  void UseBrush(const TBrush& brush) {
    if (brushSet_ && brush == brush_) return;
    std::uint32_t style = kBsSolid, hatch = 0;
    if (brush.Style == TBrushStyle::bsClear) style = kBsNull;
    // Hatch numbers are the style values less 2, the reverse of the hatch + 2 in
    // PageBuilder::BrushObject: style 4 is written as hatch 2 and read back as 4.
    if (brush.Style > TBrushStyle::bsClear) style = kBsHatched, hatch = unsigned(brush.Style) - 2;
    EmfRecord r(EMR_CREATEBRUSHINDIRECT);
    r.U32(kBrushSlot).U32(style).U32(brush.Color).U32(hatch);
    Replace(kBrushSlot, kStockNullBrush, std::move(r), brushSet_);
    brush_ = brush;
  }

  void UseFont(const FontSpec& font) {
    if (textColorSet_ == false || font.Color != textColor_) {
      Add(EmfRecord(EMR_SETTEXTCOLOR).U32(font.Color));
      textColor_ = font.Color, textColorSet_ = true;
    }
    FontSpec shape = font;
    // The colour has its own record above, so it is blanked before comparing; text that changes
    // only in colour then creates no new font.
    shape.Color = 0;
    if (fontSet_ && shape == font_) return;
    EmfRecord r(EMR_EXTCREATEFONTINDIRECTW);
    r.U32(kFontSlot);
    // A negative height asks for the em height; a positive one would be taken as the cell height.
    r.I32(-std::int32_t(std::lround(font.EmHeight))).I32(0);
    r.I32(font.Escapement).I32(font.Escapement).I32(font.Weight);
    r.U8(font.Italic).U8(font.Underline).U8(font.StrikeOut).U8(1 /*DEFAULT_CHARSET*/);
    r.U8(0).U8(0).U8(0).U8(font.FixedPitch ? 1 : 0);
    std::u16string face = Utf16Of(font.Face);
    // The face field has a fixed 32 units: shorter names are filled with zeros, longer ones cut at
    // 31 to leave room for the ending zero.
    face.resize(31);
    face.push_back(0);
    for (char16_t c : face) r.U16(c);
    Replace(kFontSlot, kStockSystemFont, std::move(r), fontSet_);
    font_ = shape;
  }

  void Draw(const LineRecord& l) {
    UsePen(l.Pen);
    Add(EmfRecord(EMR_MOVETOEX).I32(l.From.X).I32(l.From.Y));
    Add(EmfRecord(EMR_LINETO).I32(l.To.X).I32(l.To.Y));
  }

  void Draw(const ShapeRecord& s) {
    UsePen(s.Pen);
    UseBrush(s.Brush);
    // Indexed by the shape's kind, so the order must match ShapeRecord's enumeration.
    static constexpr std::uint32_t kTypes[] = {EMR_RECTANGLE, EMR_ROUNDRECT, EMR_ELLIPSE};
    EmfRecord r(kTypes[s.Shape]);
    r.Rect(s.Rect);
    if (s.Shape == ShapeRecord::RoundRect) r.I32(s.CornerWidth).I32(s.CornerHeight);
    Add(std::move(r));
  }

  void Draw(const PolygonRecord& p) {
    if (p.Points.empty()) return;
    UsePen(p.Pen);
    UseBrush(p.Brush);
    EmfRecord r(EMR_POLYGON);
    r.Rect(BoundsOf(p.Points)).U32(std::uint32_t(p.Points.size()));
    for (const auto& pt : p.Points) r.I32(pt.X).I32(pt.Y);
    Add(std::move(r));
  }

  void Draw(const TextRecord& t) {
    UseFont(t.Font);
    const std::u16string text = Utf16Of(t.Text);
    // Advances are per code point; a character outside the basic plane
    // takes two UTF-16 units, the second with no advance of its own.
    std::vector<std::int32_t> dx;
    // With advances 10, 20, 12 and a middle character outside the basic plane, dx becomes 10, 20,
    // 0, 12. Characters past the end of the advances get 0.
    std::size_t cp = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool low = text[i] >= 0xDC00 && text[i] < 0xE000;
      dx.push_back(low || cp >= t.Advances.size() ? 0 : t.Advances[cp]);
      if (!low) ++cp;
    }
    // Summed in 64 bits and clamped, so long text or large advances cannot wrap the bounds round.
    std::int64_t width = 0;
    for (auto a : dx) width += a;
    auto bound = [](std::int64_t v) {
      return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    EmfRecord r(EMR_EXTTEXTOUTW);
    r.Rect({t.Origin.X, t.Origin.Y, bound(t.Origin.X + width),
            bound(t.Origin.Y + std::int64_t(t.Font.EmHeight))});
    r.U32(1 /*GM_COMPATIBLE*/);
    const float one = 1.0f;
    std::uint32_t oneBits;
    std::memcpy(&oneBits, &one, 4);
    r.U32(oneBits).U32(oneBits);
    // The record's fixed fields take 76 bytes, so the string starts there. Its length is rounded
    // up to 4 to align the advances behind it: 3 units are 6 bytes, take 8, and put the advances
    // at 84.
    const std::uint32_t offString = 76;
    const std::uint32_t stringBytes = std::uint32_t((text.size() * 2 + 3) / 4 * 4);
    r.I32(t.Origin.X).I32(t.Origin.Y).U32(std::uint32_t(text.size())).U32(offString);
    r.U32(t.Clip ? kEtoClipped : 0).Rect(t.Clip.value_or(TRect{}));
    r.U32(offString + stringBytes);
    for (char16_t c : text) r.U16(c);
    r.Pad();
    for (auto a : dx) r.I32(a);
    Add(std::move(r));
  }

  void Draw(const PictureRecord& p) {
    const Picture& pic = *p.Image;
    const std::int32_t w = pic.Width(), h = pic.Height();
    // Bitmap rows fill whole 4-byte units: a width of 3 needs 9 bytes and takes 12.
    const std::uint32_t rowBytes = std::uint32_t((w * 3 + 3) / 4 * 4);
    EmfRecord r(EMR_STRETCHDIBITS);
    r.Rect({p.Dest.Left, p.Dest.Top, p.Dest.Right - 1, p.Dest.Bottom - 1});
    r.I32(p.Dest.Left).I32(p.Dest.Top).I32(0).I32(0).I32(w).I32(h);
    // The fixed fields take 80 bytes; the 40-byte bitmap header follows, then the pixels at 120.
    const std::uint32_t offBmi = 80, bmiSize = 40;
    r.U32(offBmi).U32(bmiSize).U32(offBmi + bmiSize).U32(rowBytes * std::uint32_t(h));
    r.U32(0 /*DIB_RGB_COLORS*/).U32(kSrcCopy).I32(p.Dest.Width()).I32(p.Dest.Height());
    r.U32(40).I32(w).I32(h).U16(1).U16(24).U32(0 /*BI_RGB*/).U32(rowBytes * std::uint32_t(h));
    r.I32(0).I32(0).U32(0).U32(0);
    for (std::int32_t y = h - 1; y >= 0; --y) {  // bottom-up rows of blue, green, red
      const std::uint8_t* row = pic.Row(y);
      const std::size_t start = r.Size();
      for (std::int32_t x = 0; x < w; ++x) r.U8(row[3 * x + 2]).U8(row[3 * x + 1]).U8(row[3 * x]);
      while (r.Size() - start < rowBytes) r.U8(0);
    }
    Add(std::move(r));
  }

  // One record either way, so that a clip read back is one clip record: no
  // region for the whole page, else a region of one rectangle (device units
  // are our logical units). Resetting and then intersecting would be read as
  // two clips whenever one rectangle follows another.
  void Draw(const ClipRecord& c) {
    EmfRecord r(EMR_EXTSELECTCLIPRGN);
    if (c.Clip) {
      r.U32(kRegionHeaderSize + 16).U32(kRgnCopy);
      r.U32(kRegionHeaderSize).U32(kRdhRectangles).U32(1).U32(16).Rect(*c.Clip);  // header, bounds
      r.Rect(*c.Clip);  // the one rectangle
    } else {
      // Copy mode with no region data removes the clip.
      r.U32(0).U32(kRgnCopy);
    }
    Add(std::move(r));
  }

  const PageDisplayList& page_;
  std::vector<std::vector<std::uint8_t>> records_;
  std::size_t bytes_ = 0;
  TPen pen_;
  TBrush brush_;
  FontSpec font_;
  TColor textColor_ = 0;
  bool penSet_ = false, brushSet_ = false, fontSet_ = false, textColorSet_ = false;
};

}  // namespace

std::vector<std::uint8_t> WriteEmf(const PageDisplayList& page) {
  return EmfPageWriter(page).Write();
}

void SaveEmf(const PageDisplayList& page, const std::string& path) {
  // The metafile is built in full before the output is opened, and Place is reached only once all
  // bytes were written; a failure at any of the three steps throws.
  const std::vector<std::uint8_t> bytes = WriteEmf(page);
  ReplacementFile file(path);
  if (file.Fd() < 0 || !WriteAll(file.Fd(), bytes.data(), bytes.size()) || !file.Place())
    throw std::runtime_error("cannot write " + path);
}

}  // namespace qy::page
