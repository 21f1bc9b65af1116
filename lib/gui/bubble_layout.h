// The geometry of a balloon tip, in screen pixels: the body's size for its
// content, where it stands so that its tail points at a target, and the
// outline it paints. Plain C++ (no widget), so the rules are tested alone.
#pragma once

#include <cstdint>
#include <vector>

namespace qy {

struct TBubblePoint {
  int x = 0, y = 0;
  bool operator==(const TBubblePoint&) const = default;
};

class TBubbleLayout {
 public:
  // Metrics in screen pixels (design units through RealPixels).
  int Margin, LinkGap, Corner, Tail;

  TBubbleLayout();

  // The body for a width asked (at most half the screen) and a title panel
  // of `titleHeight` pixels (0: no title).
  void Init(int width, int titleHeight, int screenWidth);
  // A grid of name/value rows: `columns` visible columns (two more lie
  // beyond the visible width), limited to half the screen in height.
  void SetGrid(int columns, int rows, bool fixedRow, int screenHeight);
  // A panel of the caller's, or the help panel.
  void SetExtPanel(int panelHeight);
  void SetHelpPanel(bool moreLinkVisible);

  // Places the balloon for a target span from p1 to p2 on a screen of the
  // given size: below the target when it fits, else above; starting at the
  // target's left when it fits, else ending at its right; centred on a
  // target its tail would pass. A balloon that fits neither below nor above
  // stays on the screen.
  void SetPosition(TBubblePoint p1, TBubblePoint p2, int screenWidth, int screenHeight);

  // Results.
  int FormWidth = 0, FormHeight = 0;
  int BubbleLeft = 0, BubbleTop = 0, BubbleWidth = 0, BubbleHeight = 0;  // the content panel
  int ContentTop = 0;                                                    // in the content panel
  int GridHeight = 0, RowHeight = 0;
  std::vector<int> ColumnWidths;  // the visible columns
  int PanelHeight = 0;            // the help panel's
  int Left = 0, Top = 0;          // of the form, on the screen
  int TailX = 0, TailAbove = 0, TailBelow = 0;

  // The outline: the body's rectangle and the tail's three points (base,
  // tip, base), in form coordinates.
  struct Outline {
    int bodyTop, bodyBottom;
    TBubblePoint tail[3];
  };
  Outline Shape() const;

 private:
  int titleHeight_ = 0;
};

}  // namespace qy
