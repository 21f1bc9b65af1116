// The device of the preview channel: runs the report's print queue onto a
// metafile painter and keeps the last pages drawn in a bounded buffer, with
// the clickable areas of each page. A page that left the buffer is drawn
// again by a new run from page 1 (asking first when it lies far into the
// report). The window (TPreviewWindow) paints what this class exposes: the
// current page's picture, its link texts, frames and grips.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/painter/metafile_painter.h"
#include "report/run/preview_control.h"
#include "report/run/report_device.h"
#include "viewer/active_area.h"
#include "viewer/area_set.h"
#include "viewer/link_follower.h"
#include "viewer/page_buffer.h"
#include "viewer/preview_geometry.h"
#include "viewer/preview_window.h"

namespace qy {

// The run state of the device: counting pages, or drawing them.
enum TPreviewRunState : std::uint8_t { rsIdle, rsCountingPages, rsDrawingPages };

// A link text to paint over the page (view pixels, scaled font).
struct TLinkPaint {
  std::string Text;
  page::TPoint Origin;
  page::TRect Clip;
  page::TFont Font;              // size scaled, underlined unless an explanatory view
  TColor Color = 0;              // status colour, or white over a brush of that colour
  bool DottedUnderline = false;  // explanatory-view links
};

class TPreviewDevice : public TReportDevice, public TPreviewControl {
 public:
  explicit TPreviewDevice(TQuillory& report, TPreviewWindowFactory windowFactory = {});
  ~TPreviewDevice() override;

  // ----- TReportDevice
  void OpenDevice() override;
  void CloseDevice(bool print) override;
  void InitPrintOut(const std::string& returnContext, TSkipMode skipMode) override;
  void NewPage() override;
  bool NumberOfPagesRequired() const override;
  void Print() override;
  void PrintBorder(TReportElement& element, std::int32_t left, std::int32_t top, std::int32_t right,
                   std::int32_t bottom) override;
  void PrintLine(TReportElement& field, std::int32_t x, std::int32_t y,
                 const std::string& text) override;
  void SetZoom(TZoom zoom) override;
  // The report language changed: the buffer is cleared and page 1 shown.
  void DoOnReportLanguageChange();
  // The component comes back from a linked report.
  void ReturnFromHyperlink() override;
  // Bracket a run of the same component to another channel.
  void Suspend();
  void Reactivate();

  // ----- TPreviewControl
  bool BoxMode() const override { return previewBoxMode_; }
  bool HasPreviewWindow() const override { return window_ && window_->IsOpen(); }
  void ClosePreviewWindow() override;
  std::int32_t PreviewPage() const override { return GetPreviewPageNumber(); }
  const page::PageDisplayList* PreviewedPage() const override { return GetPreviewMetaFile(); }
  const std::vector<page::PageDisplayList>& MetaFiles() const override {
    return buffer_.MetaFiles();
  }
  void SetPreviewPage(std::int32_t page) override { SetPreviewPageNumber(page); }
  void RefreshPreviewWindow() override;

  // ----- Pages
  std::int32_t GetPreviewPageNumber() const;
  // The picture of the page shown; none when the buffer is empty.
  const page::PageDisplayList* GetPreviewMetaFile() const;
  TMetafilePainter& GetPainter() const { return *static_cast<TMetafilePainter*>(Painter()); }
  // Shows page n (0: the last page), drawing it when it is not buffered.
  void SetPreviewPageNumber(std::int32_t n);
  void ClearBuffer();
  PageBuffer& Buffer() { return buffer_; }
  const PageBuffer& Buffer() const { return buffer_; }
  std::int32_t CurrentPage() const { return currentPage_; }  // buffer index, -1 none
  const TDocument& BufferDocument(std::int32_t index) const;
  bool CanPrintNextPage() const;
  bool CanPrintPreviousPage() const { return GetPreviewPageNumber() > 1; }
  // The report's number of pages once known (counted first, or the run
  // reached its end); 0 while it is not.
  std::int32_t PageCount() const;
  // The progress window's abort: the queue stops at the next page break.
  void CancelLastPage();
  // The page-counting pass: NumberOfPages from a run to the end, undrawn.
  void RunPreliminaryAnalysis();
  TPreviewRunState RunState() const { return runState_; }
  const TPreviewSettings& Settings() const { return settings_; }
  // The buffer keeps its newest pages when it shrinks.
  void SetSettings(const TPreviewSettings& settings);

  // ----- Retouching
  bool CanCreateRetouchAreaFor(const TReportObject& element) const;
  bool CanRetouch(const TReportObject& object) const;
  bool CanRetouchFixedBlocks() const;
  bool RetouchMode = false, InspectionMode = false;

  // ----- The view
  void SetPreviewBox(std::int32_t width, std::int32_t top, std::int32_t left, std::int32_t height);
  // Draws into the program's box (no window of its own).
  void SetPreviewBoxMode(bool on) { previewBoxMode_ = on; }
  bool BoxCanvasGiven = false;  // box mode: the program gave its canvas
  const TPreviewBox& Box() const { return box_; }
  std::int32_t ClientPx(std::int32_t x) const { return qy::ClientPx(x, Scale(), box_); }
  std::int32_t ClientPy(std::int32_t y) const { return qy::ClientPy(y, Scale(), box_); }
  std::int32_t RequiredClientWidth() const;
  std::int32_t RequiredClientHeight() const;
  // Where the current page goes and what is painted over it.
  page::TRect CurrentPageRect() const;
  std::vector<TLinkPaint> LinkTexts() const;
  bool SecondPaneShown = false;
  bool ViewerActive = true;

  // ----- Areas
  AreaSet& Areas() { return areas_; }
  // Follows the links of the pages (the installation's policy); the window
  // gives it its hooks (repaint, the linked report's timer, the flash).
  LinkFollower& Links() { return *links_; }
  TAreaServices& Services() { return services_; }
  // Appends the area to the newest buffered page.
  void AddActiveArea(std::unique_ptr<TActiveArea> area);
  // Every link area of the page shown: visited or normal.
  void UpdateActiveFieldStatus();

  TPreviewWindow* Window() const { return window_; }
  void SetWindow(TPreviewWindow* window) { window_ = window; }

 private:
  void DrawTo(std::int32_t target, bool progress);
  void FinishDrawing();
  // The painter's page closed and, when it is a buffered page, its picture
  // moved into the newest buffer entry.
  void StoreDrawnPage();
  void StartPainterPage();
  void SetPainterPaper();
  void MakeBorderArea(TReportElement& element);
  void MakeFieldArea(TReportField& field, std::int32_t x, std::int32_t y, const std::string& text);
  // The field shows a link now: a hyperlink whose condition holds.
  bool FieldIsLink(TReportField& field);
  TAreaCreation CreationFor(TReportElement& element);
  std::string EditAreaName(const TReportElement& element) const;
  // An element's rectangle as printed on the page.
  static page::TRect ElementRect(const TReportElement& element);
  void AttachWindow();
  // The page shown is the newest buffered one.
  void ShowNewest();

  TPreviewWindowFactory windowFactory_;
  TPreviewWindow* window_ = nullptr;
  PageBuffer buffer_;
  std::int32_t currentPage_ = -1;
  page::PageDisplayList drawing_;  // the page the painter draws now
  bool pageOpen_ = false;          // drawing_ holds a page not yet buffered
  bool previewBoxMode_ = false;
  TPreviewBox box_;
  TPreviewRunState runState_ = rsIdle;
  TPreviewSettings settings_;
  TAreaServices services_;
  AreaSet areas_{buffer_, services_};
  std::unique_ptr<LinkFollower> links_;
};

}  // namespace qy
