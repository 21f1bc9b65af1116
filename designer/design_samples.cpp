/*
 * Works out positions, colours and message numbers for the pictures the design view draws itself,
 * leaving the drawing to its callers. The geometry functions depend on their arguments alone and
 * keep nothing between calls. The border sample is the part that changes the report: the zone
 * BorderZone finds for a press is what ApplyBorderZone takes, and it applies that zone to each
 * selected element through ApplyZone as one command of the edit cycle.
 */
#include "designer/design_samples.h"

#include <algorithm>
#include <cmath>

#include "designer/band_layout.h"
#include "designer/layout_commands.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "report/model/document.h"
#include "report/model/report_field.h"

namespace qy::design {

TRulerMarks RulerMarks(long double pageWidth, long double zoom,
                       const std::function<std::int32_t(long double)>& toPx) {
  TRulerMarks marks;
  // The zoom scales the distance alone; the side bar's width is added afterwards, so it stays the
  // same at every zoom.
  const auto x = [&](long double v) { return RoundHalfEven(zoom * toPx(v)) + kBandLeft; };
  const int units = int(std::floor(pageWidth));
  for (int n = 0; n <= units; ++n) {
    if (zoom > 0.5L || n % 2 == 0) marks.Numbers.push_back({n, x(n)});
    marks.Ticks.push_back({x(n), 10});
    // The last whole unit gets its tenths too, so a width of 21 has ticks up to 21.9, past the
    // page edge.
    for (int tenth = 1; tenth <= 9; ++tenth)
      marks.Ticks.push_back({x(n + tenth / 10.0L), tenth == 5 ? 8 : 6});
  }
  return marks;
}

TPageSample PageSample(const TPageSampleInput& in) {
  TPageSample s{};
  s.W = in.BoxWidth - 4;
  s.H = in.BoxHeight - 4;
  // The width alone sets the scale, for heights as well, so the box must have the page's
  // proportions. A page width of zero gives scale 0 instead of a division by zero.
  const long double scale = in.PageWidth > 0 ? s.W / in.PageWidth : 0;
  const auto px = [&](long double v) { return RoundHalfEven(v * scale); };
  const auto& u = in.Unprintable;
  s.Printable = {px(u[0]) + 1, px(u[1]) + 1, s.W - px(u[2]) + 1, std::max(0, s.H - px(u[3]) + 1)};
  const auto& m = in.Margins;
  s.MarginLeft = std::min(px(m[0]) + 1, s.W);
  // Margins too wide for the page collapse to one line instead of crossing: with W 210 and 10
  // pixels a unit, margins of 12 give left 121 and right 91, which is raised to 121.
  s.MarginRight = std::max(s.MarginLeft, s.W - px(m[2]) + 1);
  s.MarginTop = std::min(px(m[1]) + 1, s.H);
  s.MarginBottom = std::max(s.MarginTop, s.H - px(m[3]) + 1);
  const page::TRect& p = s.Printable;
  // Without unprintable margins the edges are 1, 1, W + 1 and H + 1, so the sums are exactly 2 and
  // W + H + 2; a margin that rounds to zero pixels does not count.
  s.RedPrintable = p.Left + p.Top > 2 || p.Right + p.Bottom < s.W + s.H + 2;
  s.ShowName = in.PaperSize != kCustomPaperSize;
  return s;
}

TBorderZone BorderZone(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                       std::int32_t b) {
  const bool left = x<b, right = x> width - b, top = y<b, bottom = y> height - b;
  // Corners come first, since a point there also lies in two side zones. The comparisons are
  // strict: with width 100 and b 10, x from 10 to 90 is in neither side.
  if ((left || right) && (top || bottom)) return bzCorner;
  if (left) return bzLeft;
  if (top) return bzTop;
  if (right) return bzRight;
  if (bottom) return bzBottom;
  return bzCentre;
}

namespace {

void ApplyZone(TReportElement& element, TBorderZone zone, int m) {
  TReportBorder& border = element.Border();
  std::array<int, 4> w = {border.GetWidths(1), border.GetWidths(2), border.GetWidths(3),
                          border.GetWidths(4)};
  // Stays 0 unless a corner press sets it, so pressing a side or the centre also removes rounded
  // corners.
  long double radius = 0;
  switch (zone) {
    case bzCentre: w.fill(border.Exists() ? 0 : 1); break;
    case bzCorner:
      if (border.GetRadius() != 0) break;  // the corner goes, the sides stay
      w.fill(m);
      radius = 0.5L;
      break;
    default: {
      // The side zones must follow the order of the widths, left first: bzTop gives index 1, which
      // is width 2.
      int& side = w[std::size_t(zone - bzLeft)];
      side = side ? 0 : m;
      break;
    }
  }
  // The radius is 0.5 cm, converted to the units of the document that owns the field or block.
  if (radius != 0) {
    const TReportField* field = element.AsField();
    const TDocument* document = field ? &field->Block().Document() : nullptr;
    if (!document && element.IsBlock()) document = &static_cast<TReportBlock&>(element).Document();
    if (document) radius = document->CmToUnit(radius);
  }
  border.SetValues(w[0], w[1], w[2], w[3], radius);
  element.ExcludeModelDrivenProperty(mdBorder);
}

}  // namespace

void ApplyBorderZone(const TDesignSelection& selection, TEditCycle& cycle, TBorderZone zone) {
  const TReportElement* shown = selection.Shown();
  if (!shown) return;
  TCommandGuard command(cycle);
  if (!command.Taken()) return;
  // Taken before the loop, which may change the shown element itself. Widths 0, 3, 0, 2 give 3;
  // with no border the new side is 1 wide.
  int m = 1;
  for (int side = 1; side <= 4; ++side) m = std::max<int>(m, shown->Border().GetWidths(side));
  // Each element toggles from its own state, so one press can add a side to one and remove it from
  // another.
  for (TReportElement* e : selection.Elements()) ApplyZone(*e, zone, m);
  command.Commit(LangStr(Msg::BorderCaption));
}

std::int32_t CentredTextLeft(const page::TRect& rect, std::int32_t textWidth) {
  return RoundHalfEven((rect.Left + rect.Right - textWidth) / 2.0L);
}

TBorderStyleItem BorderStyleItem(int index, const page::TRect& rect, bool selected) {
  TBorderStyleItem item{};
  item.Back = selected ? scHighlight : scWhite;
  item.Fore = selected ? scHighlightText : scBlack;
  item.Text = index == 5;
  item.TextTop = rect.Top + 6;
  item.LineY = RoundHalfEven((rect.Top + rect.Bottom) / 2.0L);
  item.LineX1 = rect.Left + 1;
  item.LineX2 = rect.Right - 1;
  return item;
}

TFillStyleItem FillStyleItem(int i, int g, bool selected) {
  TFillStyleItem item{};
  item.Back = selected ? scHighlight : scWhite;
  // With g = 2, items 0 to 2 have style 0, item 3 is the clear style 1 and the hatches start at
  // item 4 with style 2.
  item.Style = i > g ? i - g : 0;
  if (selected) item.Brush = i > g + 1 ? scHighlightText : scHighlight;
  else if (i > g + 1) item.Brush = scBlack;
  else if (i == g + 1) item.Brush = scWhite;
  else item.Brush = i == 0 ? scSilver : scGray;
  item.Gradient = i >= 1 && i <= g ? i : 0;
  if (i == g + 1) item.TextNumber = Msg::TransparentText;
  else if (i <= g) item.TextNumber = Msg::FillStyleFirstText + i;
  item.Bold = selected;
  item.TextColor = selected ? scWhite : scBlack;
  return item;
}

// ----- Nest lists ---------------------------------------------------------------------

TNestSample NestSample(TNestMode mode, std::int32_t w, std::int32_t h) {
  TNestSample sample;
  if (mode == nsClient) {
    sample.Element = {0, 0, w, h};
    return sample;
  }
  const std::int32_t ew = w / 3, eh = h / 3;
  // Subtracting the element's size keeps it flush with the far edge when the division leaves a
  // remainder: w = 100 gives ew 33, right 67 and an end at 100.
  const std::int32_t right = w - ew, bottom = h - eh, midX = (w - ew) / 2, midY = (h - eh) / 2;
  // The place the model gives (see the nested fields' placement); a free
  // coordinate is drawn in the middle.
  std::int32_t x = midX, y = midY;
  switch (mode) {
    case nsLeftTop: x = 0, y = 0; break;
    case nsRightTop: x = right, y = 0; break;
    case nsRightBottom: x = right, y = bottom; break;
    case nsLeftBottom: x = 0, y = bottom; break;
    case nsLeftMiddle: x = 0; break;
    case nsMiddleTop: y = 0; break;
    case nsRightMiddle: x = right; break;
    case nsMiddleBottom: y = bottom; break;
    case nsLeft: x = 0, sample.Free = nfVertical; break;
    case nsHorzMiddle: sample.Free = nfVertical; break;
    case nsRight: x = right, sample.Free = nfVertical; break;
    case nsTop: y = 0, sample.Free = nfHorizontal; break;
    case nsVertMiddle: sample.Free = nfHorizontal; break;
    case nsBottom: y = bottom, sample.Free = nfHorizontal; break;
    default: break;  // the centre
  }
  sample.Element = {x, y, x + ew, y + eh};
  return sample;
}

std::uint16_t NestText(TNestMode mode, bool blockList) {
  if (blockList && mode == nsCenter) return Msg::SheetCentreText;
  if (blockList && mode == nsClient) return Msg::FullPageText;
  return std::uint16_t(Msg::NestFirstText + mode);
}

}  // namespace qy::design
