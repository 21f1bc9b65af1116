// The arithmetic of TQyScrollBar: the caller works in its own units (the
// whole content FullRange long, VisibleRange of it shown), the scroll bar in
// units `factor` times smaller, so that its thumb matches the visible share
// and its range stays within 32767. Plain C++, driven by tests directly.
#pragma once

#include <cstdint>

namespace qy {

class TQyScrollRules {
 public:
  TQyScrollRules();

  // What the underlying scroll bar must show after an update.
  struct TBar {
    int Maximum = 100;
    int Page = 1;
    int SmallChange = 100;
    int LargeChange = 100;
  };

  int FullRange() const { return fullRange_; }
  int VisibleRange() const { return visibleRange_; }
  void SetFullRange(int v);
  void SetVisibleRange(int v);
  bool HideWhenFullyVisible = true;
  // Whether the bar is shown (all the content does not fit).
  bool Visible() const { return visible_; }

  int Factor() const { return factor_; }
  int EndPosition() const { return endPosition_; }
  const TBar& Bar() const { return bar_; }

  // Positions and steps in caller units, held in scroll-bar units.
  int GetPosition() const;
  void SetPosition(int v) { basePosition_ = v * factor_; }
  int BasePosition() const { return basePosition_; }
  // The scroll bar moved; a position past the end is brought back to it
  // (true when it was).
  bool SetBasePosition(int position);
  int GetSmallChange() const;
  // Raises a range error when v × factor is outside 1 to 32767.
  void SetSmallChange(int v);
  // The content is scrolled to its end.
  bool AtFullStroke() const { return basePosition_ >= endPosition_; }

 private:
  void UpdateRanges();

  int fullRange_ = 100;
  int visibleRange_ = 1;
  bool visible_ = true;
  int factor_ = 100;
  int endPosition_ = 0;
  int basePosition_ = 0;
  TBar bar_;
};

}  // namespace qy
