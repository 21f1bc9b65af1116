// Reads one ".dic" text into a repository, as the global dictionary and as
// the dictionary of a database, and checks that the load either succeeds or
// is refused with a numbered error. Shared by the fuzz target and the test
// that replays its corpus.
#pragma once

#include <string>

namespace qy::testing {

// The folder the kit works in (its suite folder, its dictionary files).
void DicFuzzSetUp(const std::string& folder);
// 0: read whole; otherwise the number of the error that refused it.
int LoadDicText(const std::string& text);

}  // namespace qy::testing
