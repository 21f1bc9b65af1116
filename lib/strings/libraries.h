// Libraries, languages and drivers: loading, the language library's long texts, connector support,
// report-password hashes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qy {

class DynLib;

// Raises (and logs) 4 when a name with a folder does not exist, 12 when the
// library does not load. A name without folder uses the system's search.
void OpenLibrary(const std::string& fileName, DynLib& library);
void* LoadFunctionIfExists(const char* name, const DynLib& library);
// Raises (and logs) 30 when absent.
void* LoadFunction(const char* name, const DynLib& library);
// The long text of a number from the language library; empty when none is bound.
std::string LangLongStr(std::uint16_t number, bool multiLine);
// Whether the outside software a connector needs is installed.
bool ConnectorSupported(std::string_view connectorName);
// The report-password hash stored in report files. `guard` must be
// ERPWGuard(length of the password in characters), else message 2.
std::int32_t ERPW(std::string_view password, std::int64_t guard);
std::int64_t ERPWGuard(std::size_t length);

}  // namespace qy
