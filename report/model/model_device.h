// What report objects need of the output device that owns them, of its
// document and of the report component: unit conversions, the canvas and
// its drawing operations, the colour table and the switches that change how
// a border is drawn. The run engine's device (report/run) implements it.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "lib/conversions.h"
#include "output/page/canvas.h"

namespace qy {

class TFieldDevice;
class TReportElement;
class TReportObject;

// What a designer drawing pass shows; the device holds the current set.
enum TDesignOption : std::uint8_t {
  dsPosition,
  dsBorderOnly,
  dsLook,
  dsConstValues,
  dsTranslation
};
using TDesignOptions = std::uint8_t;  // bit n: member n
constexpr TDesignOptions DesignBit(TDesignOption o) { return TDesignOptions(1u << o); }

// Why the device is reading or writing a report script.
enum TDeviceIoMode : std::uint8_t {
  dvNone,
  dvLoad,
  dvLoadModel,
  dvLoadDocument,
  dvLoadDocumentAndData,
  dvLoadScript,
  dvImport,
  dvCopy,
  dvPaste,
  dvRestore,
  dvSave,
  dvSaveAsModel,
  dvSaveToTOC
};

class TModelDevice {
 public:
  virtual ~TModelDevice() = default;

  // Document units (centimetres or inches) to pixels and back.
  virtual std::int32_t XToPx(long double x) const = 0;
  virtual std::int32_t YToPy(long double y) const = 0;
  virtual long double PXToX(std::int32_t px) const = 0;
  virtual long double PYToY(std::int32_t py) const = 0;
  virtual bool IsCharDevice() const = 0;
  virtual std::int32_t GetPixelsPerInchX() const = 0;
  virtual std::int32_t GetPixelsPerInchY() const = 0;
  virtual TDesignOptions GetDesignOptions() const = 0;
  virtual void SetDesignOptions(TDesignOptions options) = 0;
  virtual TDeviceIoMode GetIoMode() const = 0;

  // The canvas pages are drawn on (none while not drawing) and the drawing
  // operations on it.
  virtual page::TCanvas* GetCanvas() const = 0;
  virtual void SetCanvas(page::TCanvas* canvas) = 0;
  virtual void AssignCanvasProps(const TReportObject& object) = 0;
  virtual void SetPen(TColor color, std::int32_t width, page::TPenStyle style) = 0;
  virtual void SetBrush(TColor color, page::TBrushStyle style) = 0;
  virtual void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) = 0;
  virtual void DrawRectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                             std::int32_t y2) = 0;
  virtual void DrawRoundRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                             std::int32_t x3, std::int32_t y3) = 0;
  virtual void PrintElementImage(TReportElement& element) = 0;
  virtual void SetModified(bool modified) = 0;

  // Of the document: its colour names, and its default top field margin.
  virtual std::optional<TColor> ColorByName(const std::string& name) const = 0;
  virtual std::optional<std::string> ColorName(TColor color) const = 0;
  virtual std::int32_t DefaultTopFieldMarginPx() const = 0;

  // Of the component: the version of the report script (compared as text)
  // and whether colour gradients are drawn.
  virtual std::string ReportVersion() const = 0;
  virtual bool WantColorGradient() const = 0;
  virtual void SetWantColorGradient(bool want) = 0;

  // Of the designer window, when the component has one: the element's place
  // in the selection (0 the active one, -1 not selected) and its handles.
  virtual bool HasDesignerWindow() const { return false; }
  virtual int DesignSelectionIndex(const TReportElement&) const { return -1; }
  virtual void DisplayActiveHandles(TReportElement&) {}

  // The device's field services (field_device.h), or none. Fields ask for
  // them at every value they compute: a device that offers them returns
  // itself rather than being found by a cast each time.
  virtual TFieldDevice* FieldServices();
};

// A length the model keeps in device pixels, beside the length in document
// units it was last given. Pixels are coarser than the hundredths a script
// holds (at the screen's 96 per inch one is 0.026 cm), so while the pixels
// are still those the units give, the units stand for them: a length read
// from a script or typed in is written back as it was given, and one moved
// or sized in pixels since is written from its pixels.
class TGivenLength {
 public:
  // Keeps the units and returns their pixels (horizontal, vertical).
  std::int32_t GiveX(const TModelDevice& device, long double units) {
    units_ = units;
    return device.XToPx(units);
  }
  std::int32_t GiveY(const TModelDevice& device, long double units) {
    units_ = units;
    return device.YToPy(units);
  }
  // The length of `pixels` in units: the units given when they give these
  // pixels, else the pixels converted.
  long double X(const TModelDevice& device, std::int32_t pixels) const {
    try {
      if (!std::isnan(units_) && device.XToPx(units_) == pixels) return units_;
    } catch (const std::range_error&) {
      // Units too long for the device's resolution: its pixels tell.
    }
    return Converted(device, &TModelDevice::PXToX, pixels);
  }
  long double Y(const TModelDevice& device, std::int32_t pixels) const {
    try {
      if (!std::isnan(units_) && device.YToPy(units_) == pixels) return units_;
    } catch (const std::range_error&) {
      // As above.
    }
    return Converted(device, &TModelDevice::PYToY, pixels);
  }

 private:
  // The device gives thousandths: converted from a thousand times the
  // pixels, the length is finer, so that a script's hundredths are rounded
  // from it once (539 pixels at 72 per inch are 19.0147 cm: 19.01, not
  // 19.015 and then 19.02).
  static long double Converted(const TModelDevice& device,
                               long double (TModelDevice::*toUnits)(std::int32_t) const,
                               std::int32_t pixels) {
    constexpr std::int32_t kFiner = 1000;
    if (pixels > INT32_MAX / kFiner || pixels < INT32_MIN / kFiner)
      return (device.*toUnits)(pixels);
    return (device.*toUnits)(pixels * kFiner) / kFiner;
  }

  long double units_ = std::numeric_limits<long double>::quiet_NaN();
};

}  // namespace qy
