// The location browse of readers whose database is one file (a workbook, an
// analysis file): the file chooser of the UI service, which is the host's
// when a GUI host loaded the library.
#pragma once

#include <cstdint>
#include <string>

#include "connectors/framework/data_reader.h"

namespace qy {

// Asks for a file titled and filtered by the texts numbered `caption` and
// `filter`, proposing the reader's location; the file chosen, cut to
// `maxLength` characters, becomes the reader's location and `location`.
// False when the user cancelled, and without asking in mute mode.
bool BrowseDatabaseFile(TDataReader& reader, std::string& location, int maxLength,
                        std::int32_t caption, std::int32_t filter);

}  // namespace qy
