// What the report component asks of a preview device: whether it draws into
// a box of the program or in a window, its window, and its pages. The
// preview device implements it beside TReportDevice.
#pragma once

#include <cstdint>
#include <vector>

#include "output/page/display_list.h"

namespace qy {

class TPreviewControl {
 public:
  virtual ~TPreviewControl() = default;
  // The preview draws into a box the program supplies (no window of its own).
  virtual bool BoxMode() const = 0;
  virtual bool HasPreviewWindow() const = 0;
  // Closes the window; the preview ends the run from there.
  virtual void ClosePreviewWindow() = 0;
  virtual std::int32_t PreviewPage() const = 0;
  virtual const std::vector<page::PageDisplayList>& MetaFiles() const = 0;
  // The page the preview shows; none before the first page.
  virtual const page::PageDisplayList* PreviewedPage() const { return nullptr; }
  virtual void SetPreviewPage(std::int32_t page) = 0;
  // Shows the current page again in the preview window.
  virtual void RefreshPreviewWindow() = 0;
  // The report shown again after the linked report above it closed.
  virtual void ReturnFromHyperlink() {}
};

}  // namespace qy
