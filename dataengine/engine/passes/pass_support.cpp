/*
 * Fits pass results into 32-bit integer fields, raising an error for a value out of range instead
 * of wrapping it.
 */
#include "dataengine/engine/passes/pass_support.h"

#include <cmath>
#include <limits>

#include "lib/messages.h"

namespace qy {

std::int32_t RoundIntoInteger(long double x, const char* detail) {
  // nearbyint rounds halves to even in the default rounding mode.
  const long double r = std::nearbyint(x);
  // Negated so that a NaN, which fails both comparisons, is refused too.
  if (!(r >= std::numeric_limits<std::int32_t>::min() &&
        r <= std::numeric_limits<std::int32_t>::max()))
    RaiseError(Msg::InternalError, detail);
  return std::int32_t(r);
}

std::int32_t CheckedIntegerSum(std::int32_t a, std::int32_t b, const char* detail) {
  std::int32_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) RaiseError(Msg::InternalError, detail);
  return sum;
}

}  // namespace qy
