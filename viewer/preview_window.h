// What the preview device asks of the window that shows its pages (the
// GUI's TPreviewForm implements it). A device without a window (tests, a
// program without display) shows page 1 itself at the end of Print.
//
// The window's side of the bargain: when the user closes it, it calls its
// device's CloseDevice(true) (the report's OnEnd runs) and then reports
// IsOpen() false, so the component's finish timer ends the run and frees
// the device; a window destroyed while a device still points at it first
// calls that device's SetWindow(nullptr).
#pragma once

#include <functional>

#include "viewer/preview_geometry.h"

namespace qy {

class TPreviewDevice;

class TPreviewWindow {
 public:
  virtual ~TPreviewWindow() = default;
  // The device whose pages the window shows now (a linked report's device
  // takes the window over; the root's takes it back on return).
  virtual TPreviewDevice* Device() const = 0;
  virtual void SetDevice(TPreviewDevice* device) = 0;
  // The view the page is fitted into (the main pane).
  virtual TPreviewBox ViewBox() const = 0;
  // Shows the window; its start timer then shows page 1.
  virtual void ShowPreview() = 0;
  // A linked report: shows page 1 in place and redisplays.
  virtual void DisplayFirstPage() = 0;
  // Paints the current page again (status of links, new page).
  virtual void Redisplay() = 0;
  // A linked report takes the window: its display starts afresh.
  virtual void ResetWindow() = 0;
  virtual void ClosePreview() = 0;
  virtual bool IsOpen() const = 0;
};

// Makes the window of a device that has none (the program's, set once at
// start); nullptr: no window (headless).
using TPreviewWindowFactory = std::function<TPreviewWindow*(TPreviewDevice& device)>;

}  // namespace qy
