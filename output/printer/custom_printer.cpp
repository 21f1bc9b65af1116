#include "output/printer/custom_printer.h"

#include "platform/nocase.h"

namespace qy {

TCustomPrinter::TCustomPrinter(const std::string&, const std::vector<std::string>* params)
    : TPainter(params) {}

void TCustomPrinter::SelectPrinter(const std::string& name) {
  if (name.empty()) return SetPrinterIndex(-1);
  const auto& printers = GetPrinters();
  for (std::size_t i = 0; i < printers.size(); ++i)
    if (nocase::StartsWith(printers[i], name)) return SetPrinterIndex(std::int32_t(i));
}

}  // namespace qy
