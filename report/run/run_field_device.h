// The report fields' device interface as the run engine's device offers it.
// The device already has members named like some of the interface's
// functions (the page number, the run start, the pass's drawing switch), so
// those functions are answered here through hooks of other names; the rest
// of the interface the device implements directly.
#pragma once

#include "report/model/field_device.h"

namespace qy {

class TRunFieldDevice : public TFieldDevice {
 public:
  bool PrintEnabled() const final { return FieldPrintEnabled(); }
  std::int32_t MaxCurrentPy() const final { return FieldMaxCurrentPy(); }
  double RunStart() const final { return FieldRunStart(); }
  std::int32_t PageNumber() const final { return FieldPageNumber(); }
  std::int32_t NumberOfPages() const final { return FieldNumberOfPages(); }
  TValue PrecalcValue(const TReportField& field) final { return FieldPrecalcValue(field); }

 protected:
  virtual bool FieldPrintEnabled() const = 0;
  virtual std::int32_t FieldMaxCurrentPy() const = 0;
  virtual double FieldRunStart() const = 0;
  virtual std::int32_t FieldPageNumber() const = 0;
  virtual std::int32_t FieldNumberOfPages() const = 0;
  virtual TValue FieldPrecalcValue(const TReportField& field) const = 0;
};

}  // namespace qy
