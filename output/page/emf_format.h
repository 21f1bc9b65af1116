// Record types and constants of the enhanced metafile format that our
// writer and reader share (the public EMF format, little-endian).
#pragma once

#include <cstdint>

namespace qy::page::emf {

// Numbers that tag metafile records, followed by the values found inside them. The reader switches
// on the type in the first four bytes of a record and skips types it has no case for. The values
// are fixed by the file format, so they must not be renumbered.
enum RecordType : std::uint32_t {
  EMR_HEADER = 1,
  EMR_POLYBEZIER = 2,
  EMR_POLYGON = 3,
  EMR_POLYLINE = 4,
  EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7,
  EMR_POLYPOLYGON = 8,
  EMR_SETWINDOWEXTEX = 9,
  EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11,
  EMR_SETVIEWPORTORGEX = 12,
  EMR_EOF = 14,
  EMR_SETMAPMODE = 17,
  EMR_SETBKMODE = 18,
  EMR_SETTEXTALIGN = 22,
  EMR_SETTEXTCOLOR = 24,
  EMR_SETBKCOLOR = 25,
  EMR_MOVETOEX = 27,
  EMR_INTERSECTCLIPRECT = 30,
  EMR_SAVEDC = 33,
  EMR_RESTOREDC = 34,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_ELLIPSE = 42,
  EMR_RECTANGLE = 43,
  EMR_ROUNDRECT = 44,
  EMR_LINETO = 54,
  EMR_EXTSELECTCLIPRGN = 75,
  EMR_BITBLT = 76,
  EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTA = 83,
  EMR_EXTTEXTOUTW = 84,
  EMR_POLYGON16 = 86,
  EMR_POLYLINE16 = 87,
  EMR_POLYLINETO16 = 89,
  EMR_POLYPOLYLINE16 = 90,
  EMR_POLYPOLYGON16 = 91,
  EMR_EXTCREATEPEN = 95,
};

inline constexpr std::uint32_t kSignature = 0x464D4520;  // " EMF"
// The high bit tells a stock object from a slot the file filled itself; the low byte is the stock
// number, so 0x80000005 is stock object 5.
inline constexpr std::uint32_t kStockObject = 0x80000000;
inline constexpr std::uint32_t kStockNullBrush = kStockObject | 5;
inline constexpr std::uint32_t kStockBlackPen = kStockObject | 7;
inline constexpr std::uint32_t kStockNullPen = kStockObject | 8;
inline constexpr std::uint32_t kStockSystemFont = kStockObject | 13;
inline constexpr std::uint32_t kTransparent = 1;
inline constexpr std::uint32_t kEtoClipped = 4;
inline constexpr std::uint32_t kRgnCopy = 5;
// The header is four 32-bit fields followed by the 16-byte bounding rectangle.
inline constexpr std::uint32_t kRegionHeaderSize = 32, kRdhRectangles = 1;
inline constexpr std::uint32_t kSrcCopy = 0x00CC0020;
inline constexpr std::uint32_t kBsSolid = 0, kBsNull = 1, kBsHatched = 2;
inline constexpr std::uint32_t kPsNull = 5;
// Five 32-bit numbers, eight single bytes and 32 UTF-16 units of face name: 20 + 8 + 64.
inline constexpr std::uint32_t kLogFontSize = 92;

}  // namespace qy::page::emf
