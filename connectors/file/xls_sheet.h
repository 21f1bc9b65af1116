// ".xls" workbooks, the older binary form, read through libfreexl. The
// library reads a workbook whole when it opens it; it gives values but no
// fonts, so no row of such a workbook counts as styled.
#pragma once

#include <memory>
#include <string>

#include "connectors/file/workbook.h"

namespace qy {

// Null when the file is no readable ".xls" workbook (or a protected one).
std::unique_ptr<TWorkbook> OpenXlsWorkbook(const std::string& path);

}  // namespace qy
