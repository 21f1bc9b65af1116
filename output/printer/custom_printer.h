// The painters of real printers: a painter with the list of printers the
// user can choose from and the operations to choose one, configure it and
// list its fonts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/painter/painter.h"

namespace qy {

// The installed font families, sorted, once each.
std::vector<std::string> FontFamilyNames();

class TCustomPrinter : public TPainter {
 public:
  TCustomPrinter(const std::string& printerName, const std::vector<std::string>* params);

  // The printer selected when the object was made: SetPrinterIndex (-1).
  std::int32_t DefaultPrinterIndex = -1;
  std::vector<std::string> Printers;

  virtual std::int32_t GetPrinterIndex() const = 0;
  virtual const std::vector<std::string>& GetPrinters() const { return Printers; }
  // A negative index selects DefaultPrinterIndex.
  virtual void SetPrinterIndex(std::int32_t index) = 0;
  // Shows the printer's options; true when the user confirmed them.
  // Without `allowPageChanges` a new orientation or paper is refused.
  virtual bool Configure(bool allowPageChanges) = 0;
  // The printer's font names, sorted, once each.
  virtual void DisplayFonts(std::vector<std::string>& names) = 0;
  // Empty: the default printer. Else the first printer whose name begins
  // with `name` in any case; none: nothing changes.
  virtual void SelectPrinter(const std::string& name);
};

}  // namespace qy
