// Small text routines the script persistence classes need: internal-format
// numbers, the one-line encoding of multi-line text and ASCII case folding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qy::script_routines {

// Compares ignoring the case of a to z only.
bool SameTextAscii(std::string_view a, std::string_view b);

// Blanks and control characters (<= ' ') taken off both ends.
std::string TrimControl(std::string_view s);

// A 32-bit decimal integer (sign allowed, blanks around it ignored); nothing
// when the text is not one or does not fit.
std::optional<std::int32_t> ParseInt32(std::string_view s);

// A number in the internal format ("." as decimal point, no grouping);
// nothing when the text is not one.
std::optional<long double> ParseInternalFloat(std::string_view s);

// The internal format of a number: "." and at most eight decimals, no
// trailing zeros ("0.########").
std::string InternalFloatToStr(long double x);

// x rounded to `decimals` decimals, halves away from zero.
long double RoundTo(long double x, int decimals);

// Every CR LF pair (and a lone LF) becomes "||", and back to CR LF.
std::string EncodeMultiLine(std::string_view text);
std::string DecodeMultiLine(std::string_view text);

}  // namespace qy::script_routines
