// Values that database engines hand over as text: ISO dates and times, and
// boolean words or numbers.
#pragma once

#include <optional>
#include <string_view>

#include "lib/dates.h"

namespace qy {

// "yyyy-mm-dd", "yyyy-mm-dd hh:nn:ss[.fff]" (a "T" also separates them) or
// "hh:nn[:ss[.fff]]"; nullopt when the text is none of them.
std::optional<TDateTime> IsoTextToDateTime(std::string_view text);

// "1"/"0", "t"/"f", "true"/"false", "y"/"n", "yes"/"no" in any case, else
// an integer that is not 0.
bool TextToBoolean(std::string_view text);

}  // namespace qy
