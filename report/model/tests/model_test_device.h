// A device for the model's tests: centimetres at a chosen resolution, the 16
// basic colour names, and a canvas that records what is drawn.
#pragma once

#include <cmath>
#include <string>

#include "lib/conversions.h"
#include "output/page/display_list.h"
#include "platform/nocase.h"
#include "report/model/model_device.h"
#include "report/model/report_element.h"

namespace qy::testing {

// Stands in for a real report device so that model code can run without a window or printer.
// Lengths in centimetres become pixels at the resolution given to the constructor, and drawing
// calls go through the current canvas pointer, which starts at a built-in recorder writing to the
// public page. Settings are plain public fields that a test sets directly and the model reads
// through the virtual getters. The element and root classes fill in the abstract operations with
// fixed answers or empty bodies, so what a test sees comes from the base classes.
class ModelTestDevice : public TModelDevice {
 public:
  explicit ModelTestDevice(std::int32_t dpiX = 96, std::int32_t dpiY = 96)
      : dpiX_(dpiX), dpiY_(dpiY), canvas_(page_) {
    page_.PixelsPerInchX = dpiX, page_.PixelsPerInchY = dpiY;
  }

  std::string Version = "4.11";
  bool CharDevice = false;
  bool Gradients = true;
  TDeviceIoMode IoMode = dvNone;
  TDesignOptions Options = 0;
  bool Modified = false;
  // Must stay declared before canvas_, which is constructed over it: members are built in
  // declaration order and destroyed in reverse.
  page::PageDisplayList page_;

  // Rounds to a whole pixel, so the way back is not exact: at 96 dpi, 3 cm is 113.39 and gives
  // 113, which PXToX turns into 2.99 cm.
  std::int32_t XToPx(long double x) const override {
    return std::int32_t(std::nearbyint(x / 2.54L * dpiX_));
  }
  std::int32_t YToPy(long double y) const override {
    return std::int32_t(std::nearbyint(y / 2.54L * dpiY_));
  }
  // Rounds to a thousandth of a centimetre, much finer than a pixel at 96 dpi (about 0.026 cm), so
  // converting the result again gives the same pixel there: 2.99 cm is 113 once more.
  long double PXToX(std::int32_t px) const override {
    return std::round(px * 2.54L / dpiX_ * 1000) / 1000;
  }
  long double PYToY(std::int32_t py) const override {
    return std::round(py * 2.54L / dpiY_ * 1000) / 1000;
  }
  bool IsCharDevice() const override { return CharDevice; }
  std::int32_t GetPixelsPerInchX() const override { return dpiX_; }
  std::int32_t GetPixelsPerInchY() const override { return dpiY_; }
  TDesignOptions GetDesignOptions() const override { return Options; }
  void SetDesignOptions(TDesignOptions o) override { Options = o; }
  TDeviceIoMode GetIoMode() const override { return IoMode; }
  page::TCanvas* GetCanvas() const override { return canvas; }
  // Keeps only the pointer: the caller still owns the canvas, which must outlive its use here. The
  // drawing methods use it without a null check.
  void SetCanvas(page::TCanvas* c) override { canvas = c; }
  void AssignCanvasProps(const TReportObject& o) override {
    canvas->SetFont(o.Font), canvas->Pen = o.Pen, canvas->Brush = o.Brush;
  }
  void SetPen(TColor color, std::int32_t width, page::TPenStyle style) override {
    canvas->Pen = {color, width, style};
  }
  void SetBrush(TColor color, page::TBrushStyle style) override { canvas->Brush = {color, style}; }
  void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override {
    canvas->DrawLine(x1, y1, x2, y2);
  }
  void DrawRectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override {
    canvas->Rectangle({x1, y1, x2, y2});
  }
  void DrawRoundRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                     std::int32_t x3, std::int32_t y3) override {
    canvas->RoundRect({x1, y1, x2, y2}, x3, y3);
  }
  void PrintElementImage(TReportElement&) override {}
  void SetModified(bool m) override { Modified = m; }
  // Ignores case and gives nullopt for a name outside the basic colours.
  std::optional<TColor> ColorByName(const std::string& name) const override {
    for (const auto& c : BasicColors())
      if (nocase::Equal(c.name, name)) return c.color;
    return std::nullopt;
  }
  // Needs an exact colour match; the first entry wins if several names share a colour.
  std::optional<std::string> ColorName(TColor color) const override {
    for (const auto& c : BasicColors())
      if (c.color == color) return std::string(c.name);
    return std::nullopt;
  }
  std::int32_t DefaultTopFieldMarginPx() const override { return 2; }
  std::string ReportVersion() const override { return Version; }
  bool WantColorGradient() const override { return Gradients; }
  void SetWantColorGradient(bool want) override { Gradients = want; }

  // Gives the built-in recorder even after SetCanvas has directed drawing elsewhere.
  page::DisplayListCanvas* Recorder() { return &canvas_; }
  page::TCanvas* canvas = &canvas_;

 private:
  std::int32_t dpiX_, dpiY_;
  page::DisplayListCanvas canvas_;
};

// A plain element: the abstract operations answer the simplest way.
class TestElement : public TReportElement {
 public:
  using TReportElement::TReportElement;
  std::string GetDescription() const override { return {}; }
  // Stays true whatever SetVisible is given, as that setter is empty.
  bool GetVisible() const override { return true; }
  void Print() override {}
  void PrintBackgroundColorGradient(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                    std::int32_t y2) override {
    // Keeps the rectangle instead of painting, so a test can check how often, in what order and
    // with which corners the gradient was asked for.
    gradientCalls.push_back({x1, y1, x2, y2});
  }
  void SetCompactable(bool) override {}
  void SetDescription(const std::string&) override {}
  void SetName(const std::string& name) override { SetNameValue(name); }
  void SetVisible(bool) override {}
  void UpdateForMaxWidth() override {}
  void AdjustHeight() override {}
  void AdjustWidth() override {}
  bool BelongsToModel() const override { return false; }
  // Canvas and sheet positions are both the element's own position, with no parent offset added.
  std::int32_t CanvasPX() const override { return PX; }
  std::int32_t CanvasPY() const override { return PY(); }
  void Delete() override {}
  std::int32_t SheetPX() const override { return PX; }
  std::int32_t SheetPY() const override { return PY(); }
  // Drops the request, so the device's Modified flag does not change through this call.
  void SetModified(bool) override {}
  void CheckMinimumWidth() override {}

  std::vector<page::TRect> gradientCalls;
};

// The root object elements are created in (a document stands there later).
class TestRoot : public TReportObject {
 public:
  using TReportObject::TReportObject;
  void CheckMinimumWidth() override {}
};

}  // namespace qy::testing
