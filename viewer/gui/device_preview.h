// The preview device seen through the window's PreviewSource, and the
// window the device asks for: TPreviewDeviceWindow shows a TPreviewForm on
// the device's pages (a top-level window, a document window of the program,
// or a window of another program named by its X11 id).
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "viewer/gui/preview_form.h"
#include "viewer/preview_device.h"
#include "viewer/preview_window.h"

namespace qy {

class TDevicePreviewSource : public PreviewSource {
 public:
  explicit TDevicePreviewSource(TPreviewDevice& device) : device_(device) {}
  TPreviewDevice& Device() const { return device_; }
  std::int32_t PageShown() const override { return device_.GetPreviewPageNumber(); }
  bool CanPrintPreviousPage() const override { return device_.CanPrintPreviousPage(); }
  bool CanPrintNextPage() const override { return device_.CanPrintNextPage(); }
  void ShowPage(std::int32_t n) override;
  const page::PageDisplayList* CurrentPage() const override { return device_.GetPreviewMetaFile(); }
  double Scale() const override { return double(device_.Scale()); }
  void SetScale(double scale) override { device_.SetScale(ClampScale(scale)); }
  std::string Title() const override;
  void ClearBuffer() override { device_.ClearBuffer(); }
  void SetSecondPaneShown(bool shown) override { device_.SecondPaneShown = shown; }
  AreaSet* Areas() override { return &device_.Areas(); }
  TAreaServices* Services() override { return &device_.Services(); }
  std::vector<PreviewLinkText> LinkTexts() const override;
  int RetouchLevel() const override;
  std::string ReportName() const override;
  void SetModes(bool retouch, bool inspection) override {
    device_.RetouchMode = retouch;
    device_.InspectionMode = inspection;
  }
  TPreviewDevice* PreviewDevice() override { return &device_; }

 private:
  TPreviewDevice& device_;
};

// The window of a preview device. Where it shows: `place` puts the form in a
// document window of the program; without it the form is a window of its
// own, and a report whose preview window is an X11 id shows inside that
// window (an id that names no window: error 153). A window of its own is
// modal while the component's ModalPreview is on. The run lasts until the
// user closes the window, which then closes its device.
class TPreviewDeviceWindow : public TPreviewWindow {
 public:
  TPreviewDeviceWindow(TPreviewDevice& device, std::function<void(TPreviewForm&)> place,
                       std::uint8_t rights);
  ~TPreviewDeviceWindow() override;

  TPreviewForm* Form() const { return form_; }

  TPreviewDevice* Device() const override;
  void SetDevice(TPreviewDevice* device) override;
  TPreviewBox ViewBox() const override;
  void ShowPreview() override;
  void DisplayFirstPage() override;
  void Redisplay() override;
  void ResetWindow() override;
  void ClosePreview() override;
  bool IsOpen() const override { return !form_.isNull() && !closed_; }

 private:
  QPointer<TPreviewForm> form_;
  std::unique_ptr<TDevicePreviewSource> source_;
  MemoryPreviewSource empty_{{}, {}};
  bool closed_ = false;
};

// The factory the program gives its preview devices: one window per root
// report, placed by `place` (none: a window of its own).
TPreviewWindowFactory PreviewWindowFactory(std::function<void(TPreviewForm&)> place,
                                           std::uint8_t rights);

}  // namespace qy
