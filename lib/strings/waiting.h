// Waiting a number of seconds while the user interface goes on.
#pragma once

namespace qy {

// Processes pending messages until the clock has advanced by `seconds` (less
// than 60, else EConvertError).
void WaitSeconds(long double seconds);

}  // namespace qy
