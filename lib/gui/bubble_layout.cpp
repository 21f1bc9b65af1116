/*
 * Computes the balloon's sizes, place and outline as plain numbers, without touching a window.
 * Init fixes the widths, one content method the heights, SetPosition the place and the side of the
 * tail, and Shape turns these into an outline. Each step reads fields set by the earlier ones, so
 * the order matters.
 */
#include "lib/gui/bubble_layout.h"

#include <algorithm>
#include <cmath>

#include "lib/system/screen.h"

namespace qy {

namespace {

// Rounds half to even, as the layout's arithmetic always has.
int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

TBubbleLayout::TBubbleLayout()
    : Margin(RealPixels(4)), LinkGap(RealPixels(8)), Corner(RealPixels(16)), Tail(RealPixels(30)) {}

void TBubbleLayout::Init(int width, int titleHeight, int screenWidth) {
  // At most half the screen: on a width of 1024 a request for 600 becomes 512.
  FormWidth = std::min(width, RoundHalfEven(screenWidth / 2.0));
  BubbleLeft = Margin;
  BubbleWidth = FormWidth - 2 * Margin;
  titleHeight_ = titleHeight;
  ContentTop = titleHeight > 0 ? titleHeight + Margin : Margin;
}

void TBubbleLayout::SetGrid(int columns, int rows, bool fixedRow, int screenHeight) {
  RowHeight = RealPixels(15);
  ColumnWidths.clear();
  if (columns == 2 && !fixedRow) {
    // One third for names and two thirds for values: 292 splits into 97 and 195.
    ColumnWidths = {RoundHalfEven(BubbleWidth / 3.0), RoundHalfEven(BubbleWidth * 2 / 3.0)};
  } else if (columns > 0) {
    ColumnWidths.assign(static_cast<std::size_t>(columns),
                        RoundHalfEven(static_cast<double>(BubbleWidth) / columns));
  }
  // Past the limit the grid has to scroll. With rows of 15, a tail of 30, ContentTop 30 and a
  // screen height of 768, 10 rows take 164, but 30 rows are cut from 484 to 294.
  GridHeight = std::min(rows * (RowHeight + 1) + 4,
                        RoundHalfEven(screenHeight / 2.0) - 2 * Tail - ContentTop);
  BubbleHeight = ContentTop + GridHeight;
  FormHeight = BubbleHeight + Tail + 2 * Margin;
}

void TBubbleLayout::SetExtPanel(int panelHeight) {
  BubbleHeight = ContentTop + panelHeight;
  FormHeight = BubbleHeight + Tail + 2 * Margin;
}

void TBubbleLayout::SetHelpPanel(bool moreLinkVisible) {
  BubbleHeight = RealPixels(180);
  FormHeight = BubbleHeight + Tail + 3 * Margin;
  PanelHeight = BubbleHeight - ContentTop - (moreLinkVisible ? RealPixels(25) : 0);
}

void TBubbleLayout::SetPosition(TBubblePoint p1, TBubblePoint p2, int screenWidth,
                                int screenHeight) {
  p1 = {std::max(p1.x, 0), std::max(p1.y, 0)};
  p2 = {std::min(p2.x, screenWidth), std::min(p2.y, screenHeight)};
  const int middle = RoundHalfEven((p1.x + p2.x) / 2.0);
  if (p1.x + FormWidth <= screenWidth) {
    Left = p1.x;
    TailX = Tail;
    // A narrow target would be missed by the tail, so the form shifts to put the tip at its
    // middle. For a point at 500 and a tail of 30, Left becomes 470.
    if (Left + TailX > p2.x) Left = std::max(0, middle - TailX);
  } else {
    // Too little room on the right: the same placement mirrored, with the tail near the right
    // side.
    Left = p2.x - FormWidth;
    TailX = FormWidth - Tail;
    if (Left + TailX < p1.x) Left = std::min(screenWidth - FormWidth, middle - TailX);
  }
  if (p2.y + FormHeight <= screenHeight) {
    Top = p2.y;
    TailAbove = Tail;
    TailBelow = 0;
  } else if (p1.y - FormHeight < 0) {
    // Fits neither below nor above (a target as high as the screen): the
    // balloon hangs as low as the screen allows, its tail into the target,
    // rather than above the top of the screen where nobody sees it.
    Top = std::max(0, std::min(p2.y, screenHeight - FormHeight));
    TailAbove = Tail;
    TailBelow = 0;
  } else {
    Top = p1.y - FormHeight;
    TailAbove = 0;
    TailBelow = Tail;
  }
  BubbleTop = TailAbove + Margin;
}

TBubbleLayout::Outline TBubbleLayout::Shape() const {
  Outline outline;
  outline.bodyTop = TailAbove;
  outline.bodyBottom = FormHeight - TailBelow;
  // Below the body, the base is the body's last pixel row, so tail and body overlap when united.
  const int baseY = TailAbove > 0 ? TailAbove : FormHeight - TailBelow - 1;
  const int tipY = TailAbove > 0 ? 0 : FormHeight;
  outline.tail[0] = {TailX - Margin, baseY};
  outline.tail[1] = {TailX, tipY};
  outline.tail[2] = {TailX + Margin, baseY};
  return outline;
}

}  // namespace qy
