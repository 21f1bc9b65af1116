/*
 * Keeps the paper settings and works out page and printable sizes from them in pixels.
 * SetDimensions has to come before Open, which refuses a paper size of 0; drawing and closing are
 * left to derived painters.
 */
#include "output/painter/painter.h"

#include "lib/messages.h"

namespace qy {

TPainter::TPainter(const std::vector<std::string>* params) {
  if (params) Params = *params;
}

void TPainter::ChangeSettings(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                              TPrinterOrientation, std::int32_t, bool, bool) {}

void TPainter::Close(bool) {}

void TPainter::Open(const std::string&) {
  if (PaperSize == 0) RaiseError(Msg::BadPaperSize);
}

std::int32_t TPainter::PHeight() const {
  return Orientation == poPortrait ? PaperHeight : PaperWidth;
}

std::int32_t TPainter::PWidth() const {
  // Two landscape sheets of 800 by 1100 paper make 2200, while PHeight stays 800.
  return (Orientation == poPortrait ? PaperWidth : PaperHeight) * PaperSliceCount;
}

void TPainter::SetDimensions(std::int32_t paperSize, std::int32_t paperWidth,
                             std::int32_t paperHeight, std::int32_t paperSliceCount,
                             TPrinterOrientation orientation) {
  // Checked before any field is set, so a refused call leaves the old paper in place.
  if (paperSize != kUserPaperSize && (paperSize < 1 || paperSize > 41))
    RaiseError(Msg::BadPaperSize, std::to_string(paperSize));
  PaperSize = paperSize;
  PaperWidth = paperWidth;
  PaperHeight = paperHeight;
  PaperSliceCount = paperSliceCount;
  Orientation = orientation;
}

void TPainter::SetOptions(std::int32_t, std::int32_t, TColorMode) {
  if (Active()) RaiseError(Msg::PaperCantBeResized);
}

std::int32_t TPainter::PPrintableHeight() const {
  return PHeight() - TopNonPrintableMargin - BottomNonPrintableMargin;
}

std::int32_t TPainter::PPrintableWidth() const {
  // Every sheet loses its own side margins: 3 portrait sheets of 800 with margins of 20 and 20
  // leave 2400 - 120 = 2280.
  return PWidth() - (LeftNonPrintableMargin + RightNonPrintableMargin) * PaperSliceCount;
}

}  // namespace qy
