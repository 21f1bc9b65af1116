// The platform's colour identifiers ("clRed", "clBtnFace"...), as stored in
// configuration values and report texts. A colour is 32 bits: red in the
// lowest byte, then green, then blue; system colours have the top bit set and
// their system colour index in the low byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qy {

// The colour of an identifier, ignoring case; nothing for an unknown one.
std::optional<std::uint32_t> ColorOfIdent(const std::string& ident);
// The identifier of a colour, or nothing when the colour has no name.
std::optional<std::string> IdentOfColor(std::uint32_t color);

}  // namespace qy
