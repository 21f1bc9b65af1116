// What the device reads of its report's document: the length unit, margins,
// the colour table and the title. The report document implements it; until a
// report is loaded the device holds a plain one (centimetres, no margins, the
// 16 basic colours).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/conversions.h"
#include "report/model/report_object.h"

namespace qy {

class TDeviceDocument {
 public:
  virtual ~TDeviceDocument() = default;
  // Inches per length unit: 1 for inches, 1/2.54 for centimetres, 0 while
  // the document has no unit yet.
  virtual long double InchesPerUnit() const = 0;
  virtual bool CheckMargins() const = 0;
  virtual std::int32_t LeftMarginPx() const = 0;
  virtual std::int32_t TopMarginPx() const = 0;
  virtual std::int32_t DefaultTopFieldMarginPx() const = 0;
  virtual std::optional<TColor> ColorByName(const std::string& name) const = 0;
  virtual std::optional<std::string> ColorName(TColor color) const = 0;
  virtual std::string Title() const = 0;
  // The page in device pixels, and whether it lies in landscape.
  virtual std::int32_t PageWidthPx() const { return 0; }
  virtual std::int32_t PageHeightPx() const { return 0; }
  virtual bool Landscape() const { return false; }
  // Takes the pending page setup (a report may change its paper mid-run).
  virtual void ApplyNewDimensions() {}
};

class TPlainDocument : public TDeviceDocument {
 public:
  TPlainDocument();

  long double Unit = 1 / 2.54L;
  bool CheckMarginsOn = false;
  std::int32_t LeftMargin = 0, TopMargin = 0, DefaultTopFieldMargin = 0;
  TNamedColors Colors;  // the 16 basic colours first
  std::string DocumentTitle;
  std::int32_t PageWidth = 0, PageHeight = 0;
  bool IsLandscape = false;

  long double InchesPerUnit() const override { return Unit; }
  bool CheckMargins() const override { return CheckMarginsOn; }
  std::int32_t LeftMarginPx() const override { return LeftMargin; }
  std::int32_t TopMarginPx() const override { return TopMargin; }
  std::int32_t DefaultTopFieldMarginPx() const override { return DefaultTopFieldMargin; }
  std::optional<TColor> ColorByName(const std::string& name) const override;
  std::optional<std::string> ColorName(TColor color) const override;
  std::string Title() const override { return DocumentTitle; }
  std::int32_t PageWidthPx() const override { return PageWidth; }
  std::int32_t PageHeightPx() const override { return PageHeight; }
  bool Landscape() const override { return IsLandscape; }
};

}  // namespace qy
