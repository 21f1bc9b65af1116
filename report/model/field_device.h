// What report fields need of their output device while a run lays them out
// and prints them, beyond the drawing state of TModelDevice: text measuring
// and the field drawing operations, the room left on the page, the print
// status of the current queue entry, the run's values, and the services a
// typed field calls (data values, formulas, picture files, barcodes, rich
// text, custom displayers). The run engine's device implements it beside
// TModelDevice; a field finds it on its device (FieldDeviceOf).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/value.h"
#include "output/page/canvas.h"
#include "report/model/model_device.h"
#include "report/model/rich_text.h"
#include "report/model/rich_text_control.h"

namespace qy {

class TReportBlock;
class TReportElement;
class TReportField;
enum TBlockPrintStatus : std::uint8_t;

// How a block lets its fields grow: only float blocks continue a field on
// the next page.
struct TFieldBlockFlow {
  bool Floating = false;  // a float block
  bool Upstream = false;  // it floats upward
  bool FitFieldsToBlock = false;
  bool Chart = false;                                  // a chart block
  std::int32_t BottomSpacing = 0, FreeSpaceAfter = 0;  // pixels
  // The block's colour gradient, which its fields' gradients continue.
  std::int32_t GradientTop = 0, GradientStepHeight = 0, GradientSteps = 0;
};

// The barcode a field asks its device to draw: the numbers of its "Format"
// and its colours, value and size (thousandths of a centimetre).
struct TFieldBarcode {
  std::int32_t Symbology = 8, Orientation = 0;
  bool PrintValue = true, CheckDigit = false, PrintCheckDigit = false, NominalSize = false;
  std::uint32_t Options = 0;  // 1 print margins, 2 print bearer bars, 32 Code 128 set optimiser
  TColor Foreground = 0, Background = 0xFFFFFF;
  std::string Value;
  std::int32_t Width = 0, Height = 0;
  page::TFont Font;
  bool ReportErrors = true;  // the library's refusals shown as messages (1074 to 1076)
};

// Where picture and memo files named by a field's value may come from.
// Interactive programs read any file the value names; a web server or the
// flat library confines them to the report folder and the configured
// folders.
struct TFieldFileRules {
  bool Confined = false;
  std::vector<std::string> Folders;  // the report folder first
};

class TFieldDevice {
 public:
  virtual ~TFieldDevice() = default;

  // ----- Drawing: the canvas takes the field's font before measuring.
  virtual bool PrintEnabled() const = 0;
  virtual std::int32_t TextWidth(const std::string& text) const = 0;
  // A width TextWidth(text) does not exceed, when the device knows one more
  // cheaply than the width itself; -1 when it does not.
  virtual std::int32_t TextWidthBound(const std::string&) const { return -1; }
  virtual std::int32_t TextHeight() const = 0;  // of one line in the canvas font
  virtual void PrintBorder(TReportElement& element, std::int32_t left, std::int32_t top,
                           std::int32_t right, std::int32_t bottom) = 0;
  virtual void PrintLine(TReportElement& field, std::int32_t x, std::int32_t y,
                         const std::string& text) = 0;
  virtual void ExportElement(TReportElement&) {}
  virtual void FillColorGradientRect(const page::TRect& r, TColor color, std::int32_t bandHeight,
                                     std::int32_t steps, std::int32_t firstStep,
                                     bool fromWhite) = 0;
  virtual bool SupportsRichText() const { return true; }
  virtual bool IsHtmlDevice() const { return false; }

  // ----- Page and queue
  // Lowest pixel row a float block may reach on this page; 0 or less: none.
  virtual std::int32_t MaxCurrentPy() const = 0;
  virtual std::int32_t CurrentPy() const = 0;
  virtual std::int32_t PageTopMargin() const = 0;
  virtual void SetPrintStatus(TBlockPrintStatus status) = 0;
  virtual TFieldBlockFlow BlockFlow(const TReportBlock& block) const = 0;
  // BlockFlow(block).Chart alone: asked twice for every field of every row.
  virtual bool ChartBlock(const TReportBlock& block) const { return BlockFlow(block).Chart; }
  // Crosstab columns: whether the main detail block prints them, whether the
  // collective fields interleave (their summed widths are the group width),
  // whether a detail field is bound to a crosstab column, and the column the
  // fields print now (data values follow it).
  virtual bool CrosstabReport() const { return false; }
  virtual bool InterleavedCrosstab() const { return false; }
  virtual std::int32_t CrosstabGroupWidth() const { return 0; }
  virtual bool IsCrosstabColumn(const TReportField&) const { return false; }
  virtual void SetCrosstabColumn(std::int32_t) {}
  // The totals of a crosstab report's columns: the data engine's totals
  // record (none without it), the position of a data field among its
  // dataset's fields (-1 for none), the column the fields print now, and
  // the collective fields of the main detail block (interleaved, each
  // column holds one data field for each).
  virtual const std::vector<TValue>* CrosstabTotals() const { return nullptr; }
  virtual std::int32_t DataFieldIndex(const TReportField&) const { return -1; }
  virtual std::int32_t CurrentCrosstabColumn() const { return 0; }
  virtual std::int32_t CollectiveFieldsPerColumn() const { return 1; }
  // The preview's search: whether the field holds the searched value.
  virtual bool CheckSearch(TReportField&) { return false; }

  // ----- Run values
  virtual double RunStart() const = 0;  // days since 30 Dec 1899
  virtual std::int32_t PageNumber() const = 0;
  virtual std::int32_t NumberOfPages() const = 0;
  virtual bool Printing() const { return true; }  // the component runs a report
  virtual const TFormatSettings& UserFormat() const = 0;
  virtual std::string LanguageText(std::uint16_t number) const = 0;

  // ----- Services of typed fields
  // The bound data field's value; none without data field. It stays good
  // until the field asks again (the field keeps it: DataCache).
  virtual const TValue* DataValue(const TReportField& field) = 0;
  // The bound data field's picture; none without.
  virtual std::shared_ptr<const Picture> DataPicture(const TReportField&) { return nullptr; }
  // The pre-calculated value of the field's group (column SourceRef of the
  // pre-calculation pass's record).
  virtual TValue PrecalcValue(const TReportField& field) = 0;
  // A formula's value ("(" expression ")" or a constant) for the field.
  virtual TValue EvaluateFormula(TReportField& field, const std::string& script) = 0;
  // The component's portable-name rules: the value's file name, with the
  // default extension when it has none.
  virtual std::string ExpandPortableFileName(const std::string& name,
                                             const std::string& defaultExtension) const = 0;
  virtual TFieldFileRules FileRules() const = 0;
  // Lets the user find a missing file; empty when none is chosen.
  virtual std::string BrowseFile(const std::string&, const std::string&) { return {}; }
  // The nominal size of a symbology in thousandths of a centimetre (0 when
  // the library gives none); none when the library is not there.
  struct TBarcodeInfo {
    std::int32_t NominalWidth = 0, NominalHeight = 0;
  };
  virtual std::optional<TBarcodeInfo> BarcodeInfo(std::int32_t) { return std::nullopt; }
  // The barcode library's drawing, to fill the field's inner rectangle;
  // none when the library is not there.
  virtual std::optional<std::shared_ptr<const Picture>> MakeBarcode(const TFieldBarcode&) {
    return std::nullopt;
  }
  // A custom displayer's drawing; RaiseError(201) for an unknown name.
  virtual std::shared_ptr<const Picture> Display(const std::string& displayer, std::int32_t width,
                                                 std::int32_t height, const std::string& value,
                                                 const std::string& format, TDataType type) = 0;
  // A new rich-text control: the suite's own.
  virtual std::unique_ptr<TRichTextControl> CreateRichText() {
    return std::make_unique<TQyRichTextControl>();
  }
};

// The field services of a field's device; none for a device without them
// (then fields are placed but not printed).
inline TFieldDevice* FieldDeviceOf(TModelDevice* device) {
  return device ? device->FieldServices() : nullptr;
}

}  // namespace qy
