// Special folders, names and facts of this computer, the free-resources guard and system errors.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qy {

std::string GetSpecialDir(const std::string& name);  // with a trailing '/', empty when unknown
std::string GetProgramFilesDir();
std::string GetCorvalenCommonFilesDir();  // created when missing
std::string GetShellFolderDir(const std::string& name);  // message 2 when unknown
std::string ComputerName();
std::string ModuleName();  // "quillory" → "Quillory"
std::string FindUNCName(const std::string& dir);
std::uint64_t GetFileLocation(const std::string& fileName);  // identity of the file's volume
bool IsCurrentUserAdministrator();

// Free-resource percentage of kind 0 (system), 1 (graphics), 2 (user
// interface); unset on this system unless a program binds one.
inline std::function<int(int)> GetSystemResources;
inline std::uint8_t ReqSystemResources = 15, ReqGdiResources = 20, ReqUserResources = 15;
void CheckWindowsResources(int minSystem, int minGdi, int minUser);

// "[System: <text of the last error>]".
std::string GetWindowsLastError();
[[noreturn]] void RaiseWindowsError(const std::string& context);

}  // namespace qy
