// The device of the fast printer channel: runs the report like the printer
// device on a fast text printer, each device pixel a character cell (the
// driver's characters per inch across, lines per inch down). Before the run
// it adapts the report to the grid: fields at least one line high, room for
// border characters, no texts over one another. Texts go to the grid with
// an attribute holding the driver font nearest to the field's font and its
// styles; borders become lines of line characters; pictures, free lines and
// rich text are not printed.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "output/printer/brisk_printer.h"
#include "report/run/devices/printer_device.h"

namespace qy {

class TReportBlock;
class TReportField;

// The drivers' folder, the default driver and the ports' devices as the
// suite's configuration gives them: a main parameter "PortLPT1" (and so
// on for LPT2, COM1 to COM4) names the port's device file, or
// "cups:QUEUE" for a raw CUPS job.
TBriskSetup BriskSetupFromEnvironment();

class TBriskPrinterDevice : public TPrinterDevice {
 public:
  explicit TBriskPrinterDevice(TQuillory& report, TBriskSetup setup = BriskSetupFromEnvironment());

  TBriskPrinter& BriskPrinter() const { return *printer_; }

  std::uint8_t CurrentAttr = 0;
  std::uint8_t CurrentFont = 0;
  bool Borders = true, Fonts = true, Styles = true;
  std::int32_t ThickLine = 3;

  bool IsCharDevice() const override { return true; }
  bool SupportsRichText() const override { return false; }
  std::int32_t TextHeight() const override { return 1; }
  std::int32_t TextWidth(const std::string& text) const override;
  // The device's own number format: a no-break thousand separator prints
  // as a space.
  const TFormatSettings& UserFormat() const override;
  void AssignCanvasProps(const TReportObject& object) override;
  void SetFont(const std::string& name, std::int32_t size, TColor color,
               page::TFontStyles style) override;
  void Write(const std::string& text, std::int32_t x, std::int32_t y) override;
  void PrintLine(TReportElement& field, std::int32_t x, std::int32_t y,
                 const std::string& text) override;
  void PrintBorder(TReportElement& element, std::int32_t left, std::int32_t top, std::int32_t right,
                   std::int32_t bottom) override;
  void DrawLine(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void DrawRectangle(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void PrintElementImage(TReportElement&) override {}
  void ChangePaperBin(std::int32_t) override {}
  void OpenDevice() override;
  void Print() override;

  void AnalyseDataContext();
  void AnalyseBlock(TReportBlock& block);
  void AnalyseField(TReportField& field);
  void CheckFieldBounds(TReportField& field);
  // 1 (single line) below ThickLine tenths of a millimetre, else 2.
  std::int32_t CharLineWidth(std::int32_t width) const { return width < ThickLine ? 1 : 2; }
  // The driver font nearest to the font's characters per inch (0: normal).
  std::uint8_t RegisterFont(const std::string& name, std::int32_t size);

 private:
  TBriskPrinter* printer_ = nullptr;
  std::string fontCPIs_;
  std::map<std::string, std::uint8_t> fontCache_;
  std::set<const TReportField*> analysed_;
  mutable std::optional<TFormatSettings> format_;
};

}  // namespace qy
