// Lists of lines as they cross the connector interface: lines separated by
// CR LF, name=value lines looked up without regard to case (IndexOfName and
// ValueOf in platform/text.h).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/strings.h"
#include "platform/text.h"

namespace qy {

using TNameValues = std::vector<std::pair<std::string, std::string>>;

// Lines joined and each ended by CR LF.
std::string JoinLines(const TLines& lines);

// Replaces or adds "name=value"; an empty value removes the line.
void SetValue(TLines& lines, std::string_view name, std::string_view value);
// Name and value parts of one line.
std::string NameOfLine(std::string_view line);
std::string ValueOfLine(std::string_view line);

// At most `n` bytes, never cutting a UTF-8 character.
std::string CutUtf8(std::string_view text, std::size_t n);

}  // namespace qy
