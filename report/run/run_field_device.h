// The report fields' device interface as the run engine's device offers it.
// The device already has members named like some of the interface's
// functions (the page number, the run start, the pass's drawing switch), so
// those functions are answered here through hooks of other names; the
// barcodes come from the environment's barcode library; the rest of the
// interface the device implements directly.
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
  // None while the suite's bin folder holds no barcode library.
  std::optional<TBarcodeInfo> BarcodeInfo(std::int32_t symbology) override;
  // The library's drawing as a two-colour picture fine enough for print
  // (600 dots an inch), meant to fill the field's inner rectangle; a null
  // picture when the library refused the value (its message is shown when
  // the field asks for it).
  std::optional<std::shared_ptr<const Picture>> MakeBarcode(const TFieldBarcode& barcode) override;

 protected:
  virtual bool FieldPrintEnabled() const = 0;
  virtual std::int32_t FieldMaxCurrentPy() const = 0;
  virtual double FieldRunStart() const = 0;
  virtual std::int32_t FieldPageNumber() const = 0;
  virtual std::int32_t FieldNumberOfPages() const = 0;
  virtual TValue FieldPrecalcValue(const TReportField& field) const = 0;
};

}  // namespace qy
