// The check the DATA section fuzz target and its corpus replay run: a text
// read as a DATA section either loads or is refused with a numbered error;
// the engine's lists then hold together, its section and statement can be
// written, and what it writes reads back to the same text.
#pragma once

#include <string>

namespace qy::testing {

// Aborts on a broken engine; returns true when the text loaded.
bool LoadDataSectionAndCheck(const std::string& text);

}  // namespace qy::testing
