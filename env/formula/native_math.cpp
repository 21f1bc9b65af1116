// Built-in functions: mathematics and the two currency conversions.
#include <cmath>

#include "env/formula/native_call.h"
#include "lib/conversions.h"

namespace qy {

namespace {

// Both conversions use this one rate and round to 4 decimals: 100 euros give 655.957 francs, and
// 100 francs give 15.2449 euros.
constexpr long double kFrancsPerEuro = 6.55957L;

// x to an integer power, by repeated squaring.
long double IntegerPower(long double x, std::int64_t n) {
  long double result = 1;
  // The magnitude is taken in unsigned arithmetic, so the lowest 64-bit value negates without
  // overflow. For n = -3, m is 3 (binary 11): result becomes x, then x cubed, and the end returns
  // 1 / result.
  for (std::uint64_t m = n < 0 ? -static_cast<std::uint64_t>(n) : n; m; m >>= 1) {
    if (m & 1) result *= x;
    x *= x;
  }
  return n < 0 ? 1 / result : result;
}

long double PowerOf(TNativeCall& c, long double x, long double y) {
  if (y == 0) return 1;
  if (x == 0 && y > 0) return 0;
  // Whole exponents avoid the logarithm, so a negative base works: -2 to the power 3 is -8. A
  // negative base with a fractional exponent fails below.
  if (y == std::trunc(y) && std::fabs(y) <= 2147483647.0L)
    return IntegerPower(x, static_cast<std::int64_t>(y));
  if (x < 0) c.Fail();
  return std::exp(y * std::log(x));
}

// The precision argument of the rounding functions: 32-bit decimals.
std::int32_t RoundingDigits(TNativeCall& c) { return c.Int32(c.Trunc(2)); }

}  // namespace

void ComputeMathFunction(TNativeCall& c) {
  switch (c.Fn.ID) {
    case fnAbs: return c.Number(std::fabs(c.Num(1)));
    case fnDiv:
    case fnMod: {
      if (c.Num(2) == 0 && c.Fn.ID == fnDiv) c.Fail(Msg::BadFormulaFunctionCall, "Div");
      const std::int64_t a = c.Trunc(1), b = c.Trunc(2);
      // Also catches a divisor that is not zero itself but becomes 0 as an integer. The divisions
      // below rely on c.Fail not returning.
      if (b == 0) c.Fail();
      // The lowest 64-bit integer divided by -1 overflows, so the quotient is negated as a long
      // double; the remainder is 0.
      if (b == -1) return c.Number(c.Fn.ID == fnDiv ? -static_cast<long double>(a) : 0);
      // Integer division drops the fraction towards zero and the remainder keeps the dividend's
      // sign: -7 and 2 give -3 and -1.
      return c.Number(static_cast<long double>(c.Fn.ID == fnDiv ? a / b : a % b));
    }
    case fnExp: return c.Number(std::exp(c.Num(1)));
    case fnLog:
    case fnLog10: {
      const long double x = c.Num(1);
      if (x <= 0) c.Fail();
      return c.Number(c.Fn.ID == fnLog ? std::log(x) : std::log10(x));
    }
    case fnPower: {
      const long double x = c.Num(1), y = c.Num(2);
      return c.Number(PowerOf(c, x, y));
    }
    case fnRound: return c.Number(QyRound(c.Num(1), RoundingDigits(c)));
    case fnRoundInf: return c.Number(QyRoundInf(c.Num(1), RoundingDigits(c)));
    case fnRoundSup: return c.Number(QyRoundSup(c.Num(1), RoundingDigits(c)));
    case fnSign: {
      const long double x = c.Num(1);
      return c.Number(x > 0 ? 1 : x < 0 ? -1 : 0);
    }
    case fnSqrt: {
      const long double x = c.Num(1);
      if (x < 0) c.Fail();
      return c.Number(std::sqrt(x));
    }
    case fnEuroToFranc: return c.Number(QyRound(c.Num(1) * kFrancsPerEuro, 4));
    case fnFrancToEuro: return c.Number(QyRound(c.Num(1) / kFrancsPerEuro, 4));
    default: c.Fail();
  }
}

}  // namespace qy
