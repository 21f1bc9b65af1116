// The questions loading a report may ask when something it names is
// missing: a file it refers to, a database this computer does not know.
// Both go through the UI service; the mute service cancels them (after the
// questions' default answers), so the load fails with the usual error.
#pragma once

#include <string>

namespace qy {

class TReportDevice;

// `name` (a portable file name, ".qnd" or ".exe" with its parameters)
// exists, or the user may look for it when the report allows changes to
// its content: true when another file was chosen (then `name` is its
// portable form). A file neither found nor chosen raises 4.
bool CheckOrBrowsePortableFileName(TReportDevice& device, std::string& name,
                                   const std::string& extension);

// Offers the databases of the connector in place of `database`: true (and
// the database chosen) when the user took one. A mute run, or a connector
// that lists none, offers nothing.
bool ChooseDesignDatabase(const std::string& connector, std::string& database);

}  // namespace qy
