// What several computation passes share: the checked rounding of a number
// into an integer field and the checked sum of two integers.
#pragma once

#include <cstdint>

namespace qy {

// `x` rounded to the nearest integer, halves to even; a result outside the
// 32-bit range is message 2 with `detail` (the pass's name).
std::int32_t RoundIntoInteger(long double x, const char* detail);
// The sum of two integer field values; outside the 32-bit range it is
// message 2 with `detail`.
std::int32_t CheckedIntegerSum(std::int32_t a, std::int32_t b, const char* detail);

}  // namespace qy
