// What the printer options dialog shows for the print system's option names
// and values (IPP keywords such as "sides" and "two-sided-long-edge"): the
// language's label of the common ones, the keyword itself for the others.
// No Qt.
#pragma once

#include <string>

namespace qy {

// "media" → "Format du papier"; an unknown option → its name.
std::string PrinterOptionLabel(const std::string& option);

// The label of a value of `option`: "two-sided-long-edge" → "Recto verso,
// reliure bord long", "iso_a4_210x297mm" → "A4 (210 × 297 mm)", "tray-2" →
// "Bac 2"; an unknown value → the value itself.
std::string PrinterValueLabel(const std::string& option, const std::string& value);

}  // namespace qy
