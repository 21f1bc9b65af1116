// Letter case of texts and texts compared without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace qy {

// Upper case of the letters of Latin, Greek and Cyrillic scripts.
std::string LocaleUpperCase(std::string_view text);
std::string LocaleLowerCase(std::string_view text);
// a-z only.
std::string AsciiUpperCase(std::string_view text);
bool SameTextAscii(std::string_view a, std::string_view b);
bool SameTextLocale(std::string_view a, std::string_view b);

}  // namespace qy
