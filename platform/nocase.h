// Letter-case-insensitive comparisons of names (sections, keys, file names).
// ASCII letters are folded; other bytes compare as they are.
#pragma once

#include <string>
#include <string_view>

namespace qy::nocase {

std::string Upper(std::string_view s);
bool Equal(std::string_view a, std::string_view b);
bool StartsWith(std::string_view s, std::string_view prefix);

}  // namespace qy::nocase
