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

// The places ShortDecimal keeps after the point.
constexpr int kShortDecimalPlaces = 4;

// N, a whole number from 1 to 10^significant - 1, when |x| rounded to
// `significant` digits (1 to 15) is N / 10^kShortDecimalPlaces: plain
// integers and amounts with a few decimals, the numbers reports print most,
// whose general text is then N's digits with a point put in. The exact
// binary value is compared with N in integer arithmetic. nullopt for
// anything else (zero, tiny or huge values, more decimals, NaN,
// infinities), which takes the general way.
std::optional<std::uint64_t> ShortDecimal(long double x, int significant);

// mantissa x 10^exp10 as the nearest extended float, when one rounding
// gives it exactly (mantissa below 10^19, |exp10| at most 27); nullopt
// otherwise.
std::optional<long double> DecimalToFloat(std::uint64_t mantissa, int exp10);

}  // namespace qy
