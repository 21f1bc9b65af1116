// The preview's arithmetic from page pixels to view pixels: the zoom
// factors, the page's place in the view, the view size a page needs.
#pragma once

#include <cstdint>

#include "output/page/canvas.h"
#include "report/run/report_device.h"  // TZoom

namespace qy {

// The view a page is fitted into, in pixels; the page sits at the margins.
struct TPreviewBox {
  std::int32_t Width = 0, Height = 0;
  std::int32_t LeftMargin = 16, TopMargin = 16;
};

inline constexpr long double kMinScale = 0.1L, kMaxScale = 3.0L;
long double ClampScale(long double scale);

// The scale of a zoom for a page of that size (page pixels at 100 %),
// within 0.1 and 3.0: zoNormal 1; zoFitWidth (box width - 2 left margins -
// 16) / page width; zoFitToPage the smaller of that and the same in height.
long double ZoomScale(TZoom zoom, const TPreviewBox& box, std::int32_t pageWidth,
                      std::int32_t pageHeight);

// Page pixels to view pixels: round(x * scale + margin).
std::int32_t ClientPx(std::int32_t x, long double scale, const TPreviewBox& box);
std::int32_t ClientPy(std::int32_t y, long double scale, const TPreviewBox& box);
// View pixels back to page pixels, rounded (the mouse position).
std::int32_t PageX(std::int32_t px, long double scale, const TPreviewBox& box);
std::int32_t PageY(std::int32_t py, long double scale, const TPreviewBox& box);
// Where the page goes in the view, and its shadow's two strokes (4 px pen).
page::TRect PageRect(std::int32_t pageWidth, std::int32_t pageHeight, long double scale,
                     const TPreviewBox& box);
struct TPageShadow {
  page::TPoint Top, Corner,
      Left;  // (right+2, top+8) down to (right+2, bottom+2), left to (left+8, bottom+2)
};
TPageShadow PageShadow(const page::TRect& pageRect);
// The view size a page needs at that scale, margins on both sides.
std::int32_t RequiredClientWidth(std::int32_t pageWidth, long double scale, const TPreviewBox& box);
std::int32_t RequiredClientHeight(std::int32_t pageHeight, long double scale,
                                  const TPreviewBox& box);

}  // namespace qy
