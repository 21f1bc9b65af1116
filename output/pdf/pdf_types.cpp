/*
 * Resolves a drawing colour to plain 0x00BBGGRR, looking system colours up in a fixed table.
 */
#include "output/pdf/pdf_types.h"

namespace qy {

TPdfColor ColorToRGB(TPdfColor color) {
  if ((color & kPdfSystemColor) == 0) return color & 0xFFFFFF;
  // Windows' default scheme, as RGB by system colour index.
  static const std::uint32_t kSystem[] = {
      0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
      0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
      0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
      0xFFFFE1, 0xB5B5B5, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};
  const unsigned index = static_cast<unsigned>(color) & 0xFF;
  // An index past the table gives black.
  const std::uint32_t rgb = index < sizeof kSystem / sizeof kSystem[0] ? kSystem[index] : 0;
  // The table holds red in the high byte and the result holds it in the low one: index 13,
  // 0x0078D7, comes out as 0xD77800.
  return PdfRGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace qy
