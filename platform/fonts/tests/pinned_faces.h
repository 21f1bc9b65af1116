// The faces the suite's font mapping pins, and the files that serve them.
#pragma once

namespace qy::fonts {

struct PinnedFace {
  const char* face;
  bool bold, italic;
  const char* family;
  const char* file;
};

inline constexpr PinnedFace kPinnedFaces[] = {
    {"Arial", false, false, "Liberation Sans", "LiberationSans-Regular.ttf"},
    {"arial", true, false, "Liberation Sans", "LiberationSans-Bold.ttf"},
    {"Times New Roman", false, true, "Liberation Serif", "LiberationSerif-Italic.ttf"},
    {"Courier New", true, true, "Liberation Mono", "LiberationMono-BoldItalic.ttf"},
    {"Symbol", false, false, "Standard Symbols PS", "StandardSymbolsPS.otf"},
    {"Symbol", true, false, "Standard Symbols PS", "StandardSymbolsPS.otf"},
};

}  // namespace qy::fonts
