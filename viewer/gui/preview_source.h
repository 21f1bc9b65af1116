// What the preview window asks of the device it shows: the page shown and
// its picture, turning pages, the scale, the title. The preview device
// answers through an adapter; MemoryPreviewSource holds ready pages (pages
// read back from an archive, and the window's tests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/page/display_list.h"

namespace qy {

class AreaSet;
struct TAreaServices;
class TPreviewDevice;

// A link's text painted over the page (view pixels; the font scaled).
struct PreviewLinkText {
  std::string Text;
  page::TPoint Origin;
  page::TRect Clip;
  page::TFont Font;  // its colour is the link's status colour
  bool DottedUnderline = false;
};

class PreviewSource {
 public:
  virtual ~PreviewSource() = default;
  // The page shown (1-based); 0 while none is.
  virtual std::int32_t PageShown() const = 0;
  virtual bool CanPrintPreviousPage() const = 0;
  virtual bool CanPrintNextPage() const = 0;
  // Shows page n (0: the last page). A page past the end shows the last one.
  virtual void ShowPage(std::int32_t n) = 0;
  // The picture of the page shown; none while no page is.
  virtual const page::PageDisplayList* CurrentPage() const = 0;
  virtual double Scale() const = 0;
  // Kept within 0.1 and 3.0.
  virtual void SetScale(double scale) = 0;
  virtual std::string Title() const = 0;
  // Drops the pages held: the next page shown is drawn again.
  virtual void ClearBuffer() {}
  // Whether the second pane shows (the device draws for both).
  virtual void SetSecondPaneShown(bool) {}
  // The areas of the page shown and what their clicks reach; none: the
  // pages have no areas.
  virtual AreaSet* Areas() { return nullptr; }
  virtual TAreaServices* Services() { return nullptr; }
  // The document's retouch level: 0 forbids retouching.
  virtual int RetouchLevel() const { return 3; }
  // The report's name, as errors name it.
  virtual std::string ReportName() const { return Title(); }
  // The link texts of the page shown.
  virtual std::vector<PreviewLinkText> LinkTexts() const { return {}; }
  // The window's modes that decide which areas the pages get.
  virtual void SetModes(bool /*retouch*/, bool /*inspection*/) {}
  // The preview device whose report the window's commands run again
  // (search, languages, linked reports, printing); none for ready pages.
  virtual TPreviewDevice* PreviewDevice() { return nullptr; }
};

// Pages held in memory, all of them known.
class MemoryPreviewSource : public PreviewSource {
 public:
  MemoryPreviewSource(std::vector<page::PageDisplayList> pages, std::string title)
      : pages_(std::move(pages)), title_(std::move(title)) {}
  std::int32_t PageShown() const override { return page_; }
  bool CanPrintPreviousPage() const override { return page_ > 1; }
  bool CanPrintNextPage() const override { return page_ < PageCount(); }
  void ShowPage(std::int32_t n) override;
  const page::PageDisplayList* CurrentPage() const override;
  double Scale() const override { return scale_; }
  void SetScale(double scale) override;
  std::string Title() const override { return title_; }
  std::int32_t PageCount() const { return std::int32_t(pages_.size()); }
  // Pages shown so far, in order (what the window asked for).
  std::vector<std::int32_t> shown;

 private:
  std::vector<page::PageDisplayList> pages_;
  std::string title_;
  std::int32_t page_ = 0;
  double scale_ = 1.0;
};

}  // namespace qy
