// Decoding of the fields of a HyperFile record by their HyperFile type.
#pragma once

#include <string>
#include <string_view>

#include "connectors/file/hf_analysis.h"
#include "lib/records.h"

namespace qy {

// A text field: trailing spaces removed, ended at a zero byte; unless
// `ansi`, the code-page 850 letters of French are taken to their Windows
// characters; the result is UTF-8.
std::string HfCleanString(std::string_view bytes, bool ansi);
// The reverse: UTF-8 text as the file's bytes (a character without a
// Windows byte becomes "?").
std::string HfFileText(std::string_view utf8, bool ansi);
// A date of `size` digits (yymmdd or yyyymmdd); 0 when it is no date.
TDateTime HfDateValue(std::string_view digits);
// A time of digits (hhmm, hhmmss or hhmmsscc); 0 when it is no time.
TDateTime HfTimeValue(std::string_view digits);
// Decodes field `f` of `record` into value `i` of `rec`. A memo or image
// field takes the link `memoFile` + ";" + its address. 2 for a type
// without decoding.
void HfDecodeField(const THfField& f, std::string_view record, bool ansi,
                   const std::string& memoFile, TDataRecord& rec, int i);

}  // namespace qy
