// Exact conversions between extended floats and decimal digits for the
// values reports print most: magnitudes from about 1e-13 to 1e40 with up to
// 21 significant digits. Both sides give what the C library's correctly
// rounded conversions give (halves to even), in integer arithmetic instead
// of the library's multi-precision printing and parsing, which cost more
// than the rest of a printed number. Outside that range they decline and
// the caller converts through the library.
#pragma once

#include <cstdint>
#include <optional>

namespace qy {

// The most significant digits ScientificDigits writes.
constexpr int kMaxScientificDigits = 21;

// |x| rounded to `significant` digits (1 to kMaxScientificDigits, halves to
// even), written to `digits` (exactly `significant` characters, no point,
// trailing zeros kept) with |x| ~ d.ddd x 10^exp10: what printf's "%.*Le"
// with `significant` - 1 decimals writes. False, nothing written, for zero,
// infinities, NaN and magnitudes outside the exact range.
bool ScientificDigits(long double x, int significant, char* digits, int& exp10);

// mantissa x 10^exp10 as the nearest extended float, when one rounding
// gives it exactly (mantissa below 10^19, |exp10| at most 27); nullopt
// otherwise.
std::optional<long double> DecimalToFloat(std::uint64_t mantissa, int exp10);

}  // namespace qy
