/*
 * Applies one arbitrary byte string as a format text to fixed numbers and dates, under both the
 * French and the internal settings. The results are dropped, so a failure shows only as a crash, a
 * sanitizer report or an escaping exception.
 */
#include "lib/tests/format_fuzz_body.h"

#include <limits>
#include <string_view>

#include "lib/formats.h"

namespace qy::testing {

void FuzzFormatTexts(const std::uint8_t* data, std::size_t size) {
  // The view has no terminator and may hold zero bytes; it borrows data for this call only.
  const std::string_view format(reinterpret_cast<const char*>(data), size);
  // Static, so the settings are built once and not on each of a fuzzer's many calls.
  static const TFormatSettings french = TFormatSettings::French();
  static const TFormatSettings internal = TFormatSettings::Internal();
  const long double numbers[] = {0.0L,
                                 -0.0L,
                                 1.0L,
                                 -1.5L,
                                 0.05L,
                                 9.995L,
                                 1234567.891L,
                                 -987654321.125L,
                                 1e-300L,
                                 -1e300L,
                                 std::numeric_limits<long double>::max(),
                                 std::numeric_limits<long double>::denorm_min()};
  // 1 Jan 100, 30 Dec 1899, an afternoon of 2023, 31 Dec 9999 just before midnight.
  const TDateTime dates[] = {-657434.0, 0.0, 45000.75, 2958465.99999};
  for (const TFormatSettings* fs : {&french, &internal}) {
    for (long double x : numbers) (void)FormatFloat(format, x, *fs);
    for (TDateTime d : dates) (void)FormatDateTime(format, d, *fs);
  }
}

}  // namespace qy::testing
