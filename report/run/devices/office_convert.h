// LibreOffice started headless, with an argument vector and a profile
// folder of its own, turns the office files the devices write into the
// older formats (".xls", ".doc") and into PDF.
#pragma once

#include <string>
#include <vector>

namespace qy {

// The LibreOffice program found in PATH ("soffice", else "libreoffice");
// empty when it is not installed.
std::string OfficeProgram();

// Converts the files to `format` ("xls", "doc", "pdf"...) into `outDir`,
// each keeping its name with the new extension, in one run of `program`;
// its profile lives in a temporary folder removed afterwards. False when
// the program cannot run or fails.
bool ConvertWithOffice(const std::string& program, const std::vector<std::string>& files,
                       const std::string& format, const std::string& outDir);

}  // namespace qy
