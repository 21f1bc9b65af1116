#include "lib/float_digits.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace qy {

namespace {

using Uint128 = unsigned __int128;

static_assert(std::numeric_limits<long double>::digits == 64, "an x87 extended float");

// 5^k below 2^63 for k up to 27; 10^k for k up to 27 exact in an extended
// float (5^k fits its 64-bit mantissa).
constexpr int kMaxPow5 = 27;

template <typename T, int N>
struct Powers {
  T at[N + 1] = {};
  constexpr explicit Powers(T base) {
    at[0] = 1;
    for (int i = 1; i <= N; ++i) at[i] = at[i - 1] * base;
  }
};

constexpr Powers<std::uint64_t, kMaxPow5> kPow5(5);
constexpr Powers<Uint128, kMaxPow5> kPow10(10);

std::uint64_t Pow5(int k) { return kPow5.at[k]; }
Uint128 Pow10(int k) { return kPow10.at[k]; }

// "00" to "99": digits are written two at a time.
struct DigitPairs {
  char at[200] = {};
  constexpr DigitPairs() {
    for (int i = 0; i < 100; ++i) {
      at[2 * i] = char('0' + i / 10);
      at[2 * i + 1] = char('0' + i % 10);
    }
  }
};

constexpr DigitPairs kDigitPairs;

// The `count` decimal digits of n, leading zeros included.
void WriteDigits(Uint128 n, int count, char* out) {
  int i = count - 1;
  for (; i >= 0 && (n >> 64) != 0; --i, n /= 10) out[i] = char('0' + int(n % 10));
  auto low = std::uint64_t(n);
  for (; i >= 1; i -= 2, low /= 100) {
    const auto pair = std::size_t(low % 100) * 2;
    out[i - 1] = kDigitPairs.at[pair];
    out[i] = kDigitPairs.at[pair + 1];
  }
  if (i == 0) out[0] = char('0' + int(low % 10));
}

// |x| = m x 2^e with the 64 mantissa bits of a normal extended float read
// as they are stored; false for a subnormal (far outside the exact range).
bool MantissaAndExponent(long double x, std::uint64_t& m, int& e) {
  unsigned char raw[sizeof(long double)];
  std::memcpy(raw, &x, sizeof raw);
  std::uint16_t signAndExponent = 0;
  std::memcpy(&m, raw, sizeof m);
  std::memcpy(&signAndExponent, raw + sizeof m, sizeof signAndExponent);
  const int biased = signAndExponent & 0x7FFF;
  if (biased == 0 || (m >> 63) == 0) return false;
  e = biased - 16383 - 63;
  return true;
}

int BitLength(Uint128 v) {
  const auto high = std::uint64_t(v >> 64);
  if (high) return 128 - __builtin_clzll(high);
  const auto low = std::uint64_t(v);
  return low ? 64 - __builtin_clzll(low) : 0;
}

// floor(m x 2^e x 10^s) and how the dropped part compares with one half
// (-1 below, 0 exactly, 1 above; 0 with nothing dropped counts as below).
struct Scaled {
  Uint128 floor = 0;
  int half = -1;
};

int CompareHalf(Uint128 remainder, Uint128 divisor) {
  if (remainder == 0) return -1;
  const Uint128 twice = remainder << 1;  // divisor stays below 2^127
  return twice < divisor ? -1 : twice == divisor ? 0 : 1;
}

std::optional<Scaled> Scale(std::uint64_t m, int e, int s) {
  Scaled r;
  if (s >= 0) {
    // m x 5^s x 2^(e + s)
    const Uint128 num = Uint128(m) * Pow5(s);
    const int t = e + s;
    if (t >= 0) {
      if (BitLength(num) + t > 127) return std::nullopt;
      r.floor = num << t;
      return r;
    }
    if (-t >= 127) return std::nullopt;
    const Uint128 divisor = Uint128(1) << -t;
    r.floor = num >> -t;
    r.half = CompareHalf(num & (divisor - 1), divisor);
    return r;
  }
  // m x 2^(e - k) / 5^k, k = -s
  const int k = -s;
  const std::uint64_t five = Pow5(k);
  const int t = e - k;
  if (t >= 0) {
    if (64 + t > 127) return std::nullopt;
    const Uint128 num = Uint128(m) << t;
    r.floor = num / five;
    r.half = CompareHalf(num % five, five);
    return r;
  }
  if (BitLength(five) - t > 126) return std::nullopt;
  const Uint128 divisor = Uint128(five) << -t;
  r.floor = m / divisor;
  r.half = CompareHalf(m % divisor, divisor);
  return r;
}

}  // namespace

bool ScientificDigits(long double x, int significant, char* digits, int& exp10) {
  if (significant < 1 || significant > kMaxScientificDigits || !std::isfinite(x) || x == 0)
    return false;
  std::uint64_t m = 0;
  int e = 0;
  if (!MantissaAndExponent(x, m, e)) return false;
  const int e2 = e + 64;  // |x| = 0.f x 2^e2, 0.f in [0.5, 1)
  // |x| lies in [2^(e2-1), 2^e2): its decimal exponent is this or one more.
  int exponent = int(std::floor((e2 - 1) * 0.30102999566398119521));
  const Uint128 low = Pow10(significant - 1), high = Pow10(significant);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int s = significant - 1 - exponent;
    if (s == kMaxPow5 + 1 && attempt == 0) {  // the estimate may be one low
      ++exponent;
      continue;
    }
    if (s > kMaxPow5 || s < -kMaxPow5) return false;
    const std::optional<Scaled> scaled = Scale(m, e, s);
    if (!scaled) return false;
    if (scaled->floor < low) {
      --exponent;
      continue;
    }
    if (scaled->floor >= high) {
      ++exponent;
      continue;
    }
    Uint128 n = scaled->floor;
    if (scaled->half > 0 || (scaled->half == 0 && (n & 1))) ++n;
    if (n == high) {  // 9.99... rounded up to 10.0...
      n = low;
      ++exponent;
    }
    WriteDigits(n, significant, digits);
    exp10 = exponent;
    return true;
  }
  return false;
}

std::optional<std::uint64_t> ShortDecimal(long double x, int significant) {
  if (significant < 1 || significant > 15) return std::nullopt;
  std::uint64_t m = 0;
  int e = 0;
  // NaN and infinities have the top exponent: their e is far above -4.
  if (!MantissaAndExponent(x, m, e)) return std::nullopt;
  // |x| x 10^4 = m x 5^4 x 2^(e + 4), below 2^74 x 2^(e + 4).
  const int shift = -(e + kShortDecimalPlaces);
  // |x| >= 2^59 has more than 15 digits; a shift of 75 or more leaves
  // below one half: N would be 0.
  if (shift <= 0 || shift > 74) return std::nullopt;
  const Uint128 scaled = Uint128(m) * Pow5(kShortDecimalPlaces);
  const Uint128 one = Uint128(1) << shift;
  const Uint128 fraction = scaled & (one - 1);
  const bool up = (fraction << 1) >= one;
  const Uint128 whole = (scaled >> shift) + (up ? 1 : 0);
  if (whole == 0 || whole >= Pow10(significant)) return std::nullopt;
  const auto n = std::uint64_t(whole);
  const Uint128 distance = up ? one - fraction : fraction;
  // N has d digits; |x| x 10^4 has at least d - 1 integer digits, so its
  // rounding to `significant` digits steps by 10^(d - 1 - significant) or
  // more, a multiple of which N is. Closer to N than half that step, it
  // rounds to N: distance / 2^shift < 10^(d - 1 - significant) / 2, that is
  // distance x 2 x 10^(significant + 1 - d) < 2^shift (below 2^124: distance
  // at most 2^73, the rest below 2^51).
  const int log2 = 63 - __builtin_clzll(n);
  int d = ((log2 + 1) * 1233 >> 12) + 1;  // log10(2) ~ 1233 / 4096
  if (n < std::uint64_t(Pow10(d - 1))) --d;
  if (distance * (2 * std::uint64_t(Pow10(significant + 1 - d))) >= one) return std::nullopt;
  return n;
}

std::optional<long double> DecimalToFloat(std::uint64_t mantissa, int exp10) {
  constexpr std::uint64_t kMaxExactMantissa = 10000000000000000000ULL;  // 10^19
  if (mantissa >= kMaxExactMantissa || exp10 > kMaxPow5 || exp10 < -kMaxPow5) return std::nullopt;
  if (mantissa == 0) return 0.0L;
  // Both operands are exact: one correctly rounded operation.
  const long double power = static_cast<long double>(Pow10(exp10 < 0 ? -exp10 : exp10));
  const long double m = static_cast<long double>(mantissa);
  return exp10 < 0 ? m / power : m * power;
}

}  // namespace qy
