// Special folders, names and facts of this computer, the free-resources guard and system errors.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qy {

std::string GetSpecialDir(const std::string& name);  // with a trailing '/', empty when unknown
std::string GetProgramFilesDir();
std::string GetCorvalenCommonFilesDir();                 // created when missing
std::string GetShellFolderDir(const std::string& name);  // message 2 when unknown
std::string ComputerName();
std::string ModuleName();  // "quillory" → "Quillory"
std::string FindUNCName(const std::string& dir);
std::uint64_t GetFileLocation(const std::string& fileName);  // identity of the file's volume
bool IsCurrentUserAdministrator();

// The free-resource probe (GetSystemResources) and the required percentages
// are process state.
void CheckWindowsResources(int minSystem, int minGdi, int minUser);

// "[System: <text of the last error>]".
std::string GetWindowsLastError();
[[noreturn]] void RaiseWindowsError(const std::string& context);

}  // namespace qy
