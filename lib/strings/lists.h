// Lists of texts, name=value lookups and small integer and rectangle helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qy {

using TStringList = std::vector<std::string>;

std::string ConcatList(const TStringList& list, std::string_view separator);
bool IsEmpty(const TStringList& list);
bool StringsEqual(const TStringList& a, const TStringList& b);
// The value of the first "name=value" line (name ignoring case).
std::int32_t ValueAsInteger(const TStringList& list, std::string_view name,
                            std::int32_t defaultValue);
bool ValueAsBoolean(const TStringList& list, std::string_view name, bool defaultValue);
inline std::int32_t GrantDefaultValue(std::int32_t value, std::int32_t defaultValue) {
  return value != 0 ? value : defaultValue;
}
inline std::int32_t Inf(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
inline std::int32_t Sup(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
// Raises std::overflow_error for the smallest 32-bit integer.
std::int32_t IntAbs(std::int32_t a);
struct TRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
inline bool IsInRect(std::int32_t x, std::int32_t y, const TRect& r) {
  return r.Left <= x && x <= r.Right && r.Top <= y && y <= r.Bottom;
}
// Compound interest at a yearly `rate` (0.05 for 5 %) over the days from
// `start` to `end` (whole days, on a 365-day year): the amount at `end` of an
// amount held at `start`, and the amount at `start` worth `amount` at `end`.
long double FutureValue(long double amount, double start, double end, long double rate);
long double PresentValue(long double amount, double start, double end, long double rate);

}  // namespace qy
