/*
 * Places a page in a preview window by one linear mapping, position times scale plus margin,
 * together with its inverse for the mouse. The scale comes from ZoomScale and is then handed to
 * the other functions, so nothing is remembered between calls. Callers have to pass the same scale
 * and box in both directions, or a point will not map back to where it was.
 */
#include "viewer/preview_geometry.h"

#include <algorithm>
#include <cmath>

namespace qy {

long double ClampScale(long double scale) { return std::clamp(scale, kMinScale, kMaxScale); }

long double ZoomScale(TZoom zoom, const TPreviewBox& box, std::int32_t pageWidth,
                      std::int32_t pageHeight) {
  // A page without a size also gets 1, which keeps the divisions below away from zero.
  if (zoom == zoNormal || pageWidth <= 0 || pageHeight <= 0) return 1.0L;
  const long double width =
      (box.Width - 2 * box.LeftMargin - 16) / static_cast<long double>(pageWidth);
  // For example, a box 800 wide with margins of 16 and a page of 1000 gives (800 - 32 - 16) / 1000
  // = 0.752.
  if (zoom == zoFitWidth) return ClampScale(width);
  const long double height =
      (box.Height - 2 * box.TopMargin - 16) / static_cast<long double>(pageHeight);
  return ClampScale(std::min(width, height));
}

std::int32_t ClientPx(std::int32_t x, long double scale, const TPreviewBox& box) {
  return std::int32_t(std::lround(x * scale + box.LeftMargin));
}

std::int32_t ClientPy(std::int32_t y, long double scale, const TPreviewBox& box) {
  return std::int32_t(std::lround(y * scale + box.TopMargin));
}

std::int32_t PageX(std::int32_t px, long double scale, const TPreviewBox& box) {
  return std::int32_t(std::lround((px - box.LeftMargin) / scale));
}

std::int32_t PageY(std::int32_t py, long double scale, const TPreviewBox& box) {
  return std::int32_t(std::lround((py - box.TopMargin) / scale));
}

page::TRect PageRect(std::int32_t pageWidth, std::int32_t pageHeight, long double scale,
                     const TPreviewBox& box) {
  return {box.LeftMargin, box.TopMargin, ClientPx(pageWidth, scale, box),
          ClientPy(pageHeight, scale, box)};
}

TPageShadow PageShadow(const page::TRect& r) {
  return {{r.Right + 2, r.Top + 8}, {r.Right + 2, r.Bottom + 2}, {r.Left + 8, r.Bottom + 2}};
}

std::int32_t RequiredClientWidth(std::int32_t pageWidth, long double scale,
                                 const TPreviewBox& box) {
  return std::int32_t(std::lround(pageWidth * scale)) + 2 * box.LeftMargin;
}

std::int32_t RequiredClientHeight(std::int32_t pageHeight, long double scale,
                                  const TPreviewBox& box) {
  return std::int32_t(std::lround(pageHeight * scale)) + 2 * box.TopMargin;
}

}  // namespace qy
