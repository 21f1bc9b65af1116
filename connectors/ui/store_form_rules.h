// The rules of the HyperFile and Jet connectors' configuration form, without
// widgets: the per-table folders its grid gives, the check of a specific
// data folder, and the grid's row edits.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace qy {

using TLocationRows = std::vector<std::pair<std::string, std::string>>;

// The "table=folder" lines of the rows whose two cells are filled and whose
// folder exists (a later row of the same table replaces an earlier one);
// the folders that do not exist go to `missing`.
TLines CustomLocationLines(const TLocationRows& rows, TLines& missing);

// A specific data folder must exist (DirectoryNotFound) and hold a file of
// the extension, in any case (NoFileWithExtension with it in capitals).
void CheckDataPath(const std::string& folder, const std::string& extension);

// Ctrl+Delete: a row above the last goes, the last (empty) one stays.
void RemoveLocationRow(TLocationRows& rows, std::size_t row);
// A click on the last row that is not empty adds an empty row after it.
void GrowLocationRows(TLocationRows& rows, std::size_t row);

}  // namespace qy
