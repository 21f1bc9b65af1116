// The PDF device: the report is laid out on it exactly as on a printer page
// and every drawing operation becomes a call on the PDF writer's canvas; one
// report page is one PDF page. Device units are points (72 per inch), so
// positions, sizes and pen widths reach the writer unchanged. Options of the
// channel choose image compression, font embedding, the document
// information and the passwords.
#pragma once

#include <fstream>
#include <memory>

#include "output/pdf/pdf_box.h"
#include "report/run/devices/export_device.h"
#include "report/run/devices/pdf_page_canvas.h"

namespace qy {

class TPdfDevice : public TExportDevice {
 public:
  explicit TPdfDevice(TQuillory& report);
  ~TPdfDevice() override;

  TPdfBox& Box() { return box_; }

  // The export; a write the file refuses (a full disk) is message 77.
  void Print() override;
  void OpenDevice() override;
  void CloseDevice(bool print) override;
  void InitPrintOut(const std::string& returnContext, TSkipMode skipMode) override;
  bool MustChangeDimensions() const override;
  void NewPage() override;

  void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
  void DrawRectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
  void DrawRoundRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                     std::int32_t x3, std::int32_t y3) override;
  void FillColorGradientRect(const page::TRect& r, TColor color, std::int32_t bandHeight,
                             std::int32_t steps, std::int32_t firstStep, bool fromWhite) override;
  void PrintElementImage(TReportElement& element) override;
  void PrintLine(TReportElement& field, std::int32_t x, std::int32_t y,
                 const std::string& text) override;
  std::int32_t TextHeight() const override;
  std::int32_t TextWidth(const std::string& text) const override;
  std::int32_t TextWidthBound(const std::string& text) const override;

 private:
  void ReadOptions();
  void BeginDocument();
  // The canvas state (font, pen, brush) handed to the writer's canvas.
  TPdfCanvas& Sync() const { return pageCanvas_->Pdf(); }
  // The font alone handed over: all that measuring and writing a text need.
  // Every text and measure of every field goes through here.
  TPdfCanvas& SyncFont() const { return pageCanvas_->PdfFontOnly(); }
  void WriteLink(std::int32_t x, std::int32_t y, const std::string& link, const std::string& text);
  // TextHeight and TextWidth before the document opens, apart from the
  // measures of the run, which take no more than a look at the font.
  std::int32_t TextHeightUnopened() const;
  std::int32_t TextWidthUnopened(const std::string& text) const;
  // The document's page, A4 when it gives none.
  std::int32_t DocWidth() const;
  std::int32_t DocHeight() const;

  // The new file (see OpenOutputFile) the writer writes to.
  std::unique_ptr<std::ofstream> file_;
  mutable TPdfBox box_;
  std::unique_ptr<TPdfPageCanvas> pageCanvas_;
};

}  // namespace qy
