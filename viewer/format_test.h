// The format-test window's rules without widgets: where the window goes
// beside its control, the sample value of each data type, and the sample
// formatted by the format being typed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lib/conversions.h"
#include "lib/datatypes.h"
#include "lib/formats.h"

namespace qy::formattest {

struct TPlace {
  int X, Y;
  bool operator==(const TPlace&) const = default;
};
// The window's top left for a control whose bottom left corner lies at
// (`x`, `y`) on the screen: under it, kept inside the screen's width, or
// above it when it would pass the screen's bottom.
TPlace PlaceWindow(int x, int y, int controlHeight, int windowWidth, int windowHeight,
                   int screenWidth, int screenHeight);

// The sample value of a data type as the value box shows it: a text, a
// number (for integers, today's period number when the format is a period
// format), "" for date-times and Booleans (the period edit and the check
// box hold those).
std::string SampleValue(TDataType type, const std::string& format, TDateTime today);

// The result shown: the sample formatted (`checked`: the Boolean sample);
// none when the value or the format does not convert. `color` gets the
// colour the format gives a number, if any.
std::optional<std::string> Evaluate(TDataType type, const std::string& format,
                                    const std::string& value, bool checked,
                                    const TFormatSettings& fs,
                                    std::optional<TColor>* color = nullptr);

}  // namespace qy::formattest
