// What the design view draws itself rather than through the report model:
// the horizontal ruler, the page sample of the layout page, the border
// sample of the box pages (with the border its clicks make) and the items
// of the border and fill style lists. Pure geometry here; the painters in
// designer/gui draw it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "designer/design_selection.h"
#include "designer/edit_cycle.h"

namespace qy::design {

// ----- Ruler: every whole unit of the page width, its number and ticks.
struct TRulerTick {
  std::int32_t X, Length;
};
struct TRulerNumber {
  std::int32_t N;
  std::int32_t X;  // the number is centred on it
};
struct TRulerMarks {
  std::vector<TRulerNumber> Numbers;
  std::vector<TRulerTick> Ticks;
};
// `toPx` turns document units into design pixels; the marks sit right of
// the 50-pixel band side bar. At a zoom of 0.5 or less only even numbers
// are written.
TRulerMarks RulerMarks(long double pageWidth, long double zoom,
                       const std::function<std::int32_t(long double)>& toPx);

// ----- Page sample of the layout page
struct TPageSampleInput {
  std::int32_t BoxWidth = 0, BoxHeight = 0;
  long double PageWidth = 1;                 // document units
  std::array<long double, 4> Margins{};      // left, top, right, bottom
  std::array<long double, 4> Unprintable{};  // the printer's, same order
  std::int32_t PaperSize = 0;
};
struct TPageSample {
  std::int32_t W, H;
  page::TRect Printable;  // left, top, right, bottom
  std::int32_t MarginLeft, MarginTop, MarginRight, MarginBottom;
  bool RedPrintable;  // the printer keeps a margin it cannot print
  bool ShowName;      // not for a custom size
};
inline constexpr std::int32_t kCustomPaperSize = 256;
TPageSample PageSample(const TPageSampleInput& in);

// ----- Nest lists: the picture of a nest mode in a box of w x h pixels, the
// nested element a third of the box each way (the whole box for the block's
// surface), placed as the model places it; an element that stays free
// along one axis is drawn across its middle with that axis marked.
enum TNestFreeAxis : std::uint8_t { nfNone, nfVertical, nfHorizontal };
struct TNestSample {
  page::TRect Element;
  TNestFreeAxis Free = nfNone;
  bool operator==(const TNestSample&) const = default;
};
TNestSample NestSample(TNestMode mode, std::int32_t w, std::int32_t h);
// The text of nest mode k in the lists: 15537 + k; a block's lists say
// "Centre de la feuille" and "Pleine page" for the centre and the surface.
std::uint16_t NestText(TNestMode mode, bool blockList);
// The modes a fixed block may take, in its list's order.
inline constexpr std::array<TNestMode, 10> kFixedBlockNests{
    nsLeftTop,   nsRightTop,    nsRightBottom,  nsLeftBottom, nsLeftMiddle,
    nsMiddleTop, nsRightMiddle, nsMiddleBottom, nsCenter,     nsClient};

// ----- Border sample: the zone a press picks, and the border it makes.
enum TBorderZone : std::uint8_t { bzCentre, bzCorner, bzLeft, bzTop, bzRight, bzBottom };
// `b` is the zone size in both directions.
TBorderZone BorderZone(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                       std::int32_t b);
// Every selected element's border after a press on the zone; the widths of
// the shown element give the width of a new side. Commits "Bordure".
void ApplyBorderZone(const TDesignSelection& selection, TEditCycle& cycle, TBorderZone zone);

// ----- Style list items
// A colour of the window's palette or a fixed one.
enum TSampleColor : std::uint8_t {
  scHighlight,
  scHighlightText,
  scWindow,
  scBlack,
  scWhite,
  scSilver,
  scGray
};

// Border style item (pen styles 0 to 6): a line across the middle, or the
// word "Transparent" for the clear pen.
struct TBorderStyleItem {
  TSampleColor Back, Fore;
  bool Text;  // item 5
  std::int32_t LineY, LineX1, LineX2;
  std::int32_t TextTop;
};
TBorderStyleItem BorderStyleItem(int index, const page::TRect& rect, bool selected);
// The left edge of a text of that width centred in the item.
std::int32_t CentredTextLeft(const page::TRect& rect, std::int32_t textWidth);

// Fill style item i with g gradient entries (2 for a block, 3 for a field):
// 0 plain, 1 to g gradients, g + 1 transparent, then the hatches.
struct TFillStyleItem {
  TSampleColor Back, Brush;
  int Style;                // the brush style: 0 solid, else i - g (clear, then the hatches)
  int Gradient;             // 0 none, 1 descending, 2 ascending, 3 alternate
  std::int32_t TextNumber;  // 0: no text
  bool Bold;
  TSampleColor TextColor;
};
TFillStyleItem FillStyleItem(int index, int gradients, bool selected);

}  // namespace qy::design
