// The abstract output device, which is also the run engine of one report:
// it owns the loaded report's document, converts document units to its
// pixels, and offers the page-drawing operations blocks and fields print
// with. Page-faithful devices draw through a painter; every subclass runs
// the whole output in Print.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/persistent.h"
#include "output/painter/painter.h"
#include "report/model/model_device.h"
#include "report/model/report_element.h"
#include "report/run/device_document.h"

namespace qy {

class TQuillory;

enum TZoom : std::uint8_t { zoNormal, zoFitWidth, zoFitToPage };
enum TSkipMode : std::uint8_t { skNone, skSimple, skReset };

class TReportDevice : public TQyPersistent, public TModelDevice {
 public:
  // Becomes the component's current device; pixels are the screen's.
  explicit TReportDevice(TQuillory& report);
  // Hands the component back to its default device (or to none).
  ~TReportDevice() override;
  TReportDevice(const TReportDevice&) = delete;
  TReportDevice& operator=(const TReportDevice&) = delete;

  TQuillory& Report() const { return report_; }
  TDeviceDocument& Document() const { return *document_; }
  void SetDocument(std::unique_ptr<TDeviceDocument> document) { document_ = std::move(document); }

  // The painter's canvas, a measuring canvas, or none.
  page::TCanvas* Canvas = nullptr;
  std::int32_t CurrentX = 0, CurrentY = 0, LastBlockHeight = 0;
  std::int32_t PixelsPerInchX, PixelsPerInchY;
  TDesignOptions DesignFlags = 0;
  TDeviceIoMode IoMode = dvNone;
  bool Modified = false, ModifiedAtLoadTime = false;
  bool PrintEnabled = true;     // pages of this pass are really drawn
  bool PrintingAllowed = true;  // off while OnStart and OnEnd run
  bool Opened = false;
  bool FirstPagePending = false;
  std::int32_t PageNumber = 0, PagesStarted = 0, RowIndex = 0, GroupRowCount = 0;
  std::int32_t NumberOfPages = 0;
  bool PagesRequired = false;
  double RunStart = 0;  // days since 30 Dec 1899
  std::vector<std::string> Queue;

  long double Scale() const { return scale_; }
  TPainter* Painter() const { return painter_.get(); }

  // Run life cycle.
  virtual long double CheckMargin(long double margin, long double minimum) const;
  virtual void SetScale(long double value);
  virtual void SetZoom(TZoom) {}
  virtual bool UpdatePrintEnabled(std::int32_t startPage);
  virtual void OpenDevice();
  virtual void NewPage();
  virtual void CloseDevice(bool print);
  // Every device runs its whole output here.
  virtual void Print() = 0;
  virtual bool SupportsRichText() const { return true; }
  virtual bool NumberOfPagesRequired() const { return PagesRequired; }

  // Steps of the page loop (the print queue fills them).
  virtual void InitPrintOut(const std::string& /*returnContext*/, TSkipMode /*skipMode*/) {}
  virtual void PrintQueue(std::int32_t /*startPage*/, std::int32_t /*endPage*/) {}
  virtual void OpenData() {}
  virtual void CloseTOCReport() {}
  // Hooks of the devices that write records or lay pages out themselves:
  // each printed field, then its block, reaches ExportElement; a block the
  // device does not write is refused by CheckPrintable (the queue drops it).
  virtual void ExportElement(TReportElement& /*element*/) {}
  virtual bool CheckPrintable(TReportElement& /*block*/) { return true; }
  // The document asks for another page size or orientation than the pages
  // the device makes.
  virtual bool MustChangeDimensions() const { return false; }

  // Drawing operations of blocks and fields.
  void AssignCanvasProps(const TReportObject& object) override;
  void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
  void DrawRectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
  void DrawRoundRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                     std::int32_t x3, std::int32_t y3) override;
  virtual void FillColorGradientRect(const page::TRect& r, TColor color, std::int32_t bandHeight,
                                     std::int32_t steps, std::int32_t firstStep, bool fromWhite);
  void PrintElementImage(TReportElement& element) override;
  // The element's border and background over the rectangle, or over the
  // element's own rectangle when all four are 0.
  virtual void PrintBorder(TReportElement& element, std::int32_t left, std::int32_t top,
                           std::int32_t right, std::int32_t bottom);
  // A text line of a field, cut to the field's inner rectangle.
  virtual void PrintLine(TReportElement& field, std::int32_t x, std::int32_t y, const std::string& text);
  void SetBrush(TColor color, page::TBrushStyle style) override;
  virtual void SetFont(const std::string& name, std::int32_t size, TColor color, page::TFontStyles style);
  void SetPen(TColor color, std::int32_t width, page::TPenStyle style) override;
  virtual std::int32_t TextHeight() const;
  virtual std::int32_t TextWidth(const std::string& text) const;
  virtual void Write(const std::string& text, std::int32_t x, std::int32_t y);
  // On: the component's measuring canvas (text measured without a page).
  void SetDummyCanvas(bool on);
  void SetCurrent(bool on);
  // The older keyword for report scripts below version "4".
  std::string V3V4(const std::string& oldWord, const std::string& newWord) const;

  // Units: a result outside 32 bits is a range error; before the document
  // has a unit, pixels cannot be turned back (1145).
  std::int32_t XToPx(long double x) const override;
  std::int32_t YToPy(long double y) const override;
  long double PXToX(std::int32_t px) const override;
  long double PYToY(std::int32_t py) const override;
  bool IsCharDevice() const override { return false; }
  std::int32_t GetPixelsPerInchX() const override { return PixelsPerInchX; }
  std::int32_t GetPixelsPerInchY() const override { return PixelsPerInchY; }
  TDesignOptions GetDesignOptions() const override { return DesignFlags; }
  void SetDesignOptions(TDesignOptions options) override { DesignFlags = options; }
  TDeviceIoMode GetIoMode() const override { return IoMode; }
  page::TCanvas* GetCanvas() const override { return Canvas; }
  void SetCanvas(page::TCanvas* canvas) override { Canvas = canvas; }
  void SetModified(bool modified) override { Modified = modified; }
  std::optional<TColor> ColorByName(const std::string& name) const override;
  std::optional<std::string> ColorName(TColor color) const override;
  std::int32_t DefaultTopFieldMarginPx() const override;
  std::string ReportVersion() const override;
  bool WantColorGradient() const override;
  void SetWantColorGradient(bool want) override;

 protected:
  // Subclasses that draw pages make their painter here.
  void SetPainter(std::unique_ptr<TPainter> painter) { painter_ = std::move(painter); }

 private:
  std::int32_t ToPixels(long double units, std::int32_t dpi) const;
  long double ToUnits(std::int32_t pixels, std::int32_t dpi) const;

  TQuillory& report_;
  std::unique_ptr<TDeviceDocument> document_;
  std::unique_ptr<TPainter> painter_;
  long double scale_ = 1.0L;
};

}  // namespace qy
