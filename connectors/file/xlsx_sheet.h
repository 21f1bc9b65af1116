// ".xlsx" workbooks: a zip archive (libzip) of XML parts. The workbook part
// names the sheets and, through its relationships, their parts; the styles
// part tells which cells are dates and which fonts are bold or italic; the
// shared-strings part holds the texts. A sheet and the shared strings are
// unpacked into private scratch files and read element by element
// (xml_stream.h), so a large sheet costs memory by rows kept, not by bytes.
#pragma once

#include <memory>
#include <string>

#include "connectors/file/workbook.h"

namespace qy {

// Null when the file is no readable ".xlsx" workbook.
std::unique_ptr<TWorkbook> OpenXlsxWorkbook(const std::string& path);

// The largest part unpacked from a workbook (a bomb stops there).
constexpr std::int64_t kMaxXlsxPartBytes = std::int64_t(2) << 30;

// True when a number format code shows a date or a time.
bool IsDateFormatCode(const std::string& code);

}  // namespace qy
