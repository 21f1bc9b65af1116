// The text work of a printed field that needs no field: parameter names
// replaced by their values, a text cut into lines that fit a width, and the
// start point of a rotated line.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "output/page/canvas.h"

namespace qy {

// Halves to the nearest even integer, as placement and printed values round.
inline std::int32_t FieldRound(double v) { return std::int32_t(std::nearbyint(v)); }

// Every "{name}" of the text becomes its value, entry by entry in list
// order, until none is left (a value may bring in another name). A value
// holding its own braced name is replaced once per occurrence, not forever.
std::string SubstituteParams(std::string text,
                             const std::vector<std::pair<std::string, std::string>>& params);

// Cuts a text into lines: each ends at a line feed or at a carriage return
// (with the character after it); a line wider than `width` is cut after the
// last break character that keeps it within the width, else after the longest
// prefix that fits (at least one character). `oneLine` keeps the whole text
// as one line (rotated text). Widths come from `measure`.
std::vector<std::string> WrapText(const std::string& text, std::int32_t width, bool oneLine,
                                  const std::function<std::int32_t(const std::string&)>& measure);
// The same into `lines`, replacing what they held (their buffers serve again).
void WrapTextInto(const std::string& text, std::int32_t width, bool oneLine,
                  const std::function<std::int32_t(const std::string&)>& measure,
                  std::vector<std::string>& lines);

enum TFieldAlignment : std::uint8_t;
enum TVertAlignment : std::uint8_t;

// Where a line rotated by `angle` degrees starts in the rectangle, from the
// height h of "0" and the width w of the line.
page::TPoint RotatedTextStart(const page::TRect& r, std::int32_t angle, std::int32_t h,
                              std::int32_t w, TFieldAlignment alignment, TVertAlignment vert);

}  // namespace qy
