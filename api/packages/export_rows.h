// The rows of a data engine's final table written to a delimited text file,
// and the user's default text-export options kept as the preference
// "DefaultExport". Offered to programs that use the report component.
#pragma once

#include <string>
#include <vector>

namespace qy {

class TDataEngine;

// Writes every row of the engine's final table to `fileName`, values between
// `separator`, after a line of field names when `header`; appended to an
// existing file when `append`. A value holding the separator, a double quote,
// CR or LF is put between double quotes with its quotes doubled; values are
// never cut. With CR as separator every value is a line of its own. Raises
// 25 for an empty name, 77 when a write fails, std::system_error when the
// file cannot be opened or closed.
void ExportData(TDataEngine& engine, const std::string& fileName, char separator, bool header,
                bool append);

// One value as the export writes it between separators.
std::string QuotedExportValue(const std::string& value, char separator);

// The text export's channel parameters ("Separator", "Header", the four
// flags) read from and written to the preference "DefaultExport".
void LoadUserPrefExportParams(std::vector<std::string>& params);
void SaveUserPrefExportParams(const std::vector<std::string>& params);

}  // namespace qy
