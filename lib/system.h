// System routines: screen sizes in design units, the registry as the suite
// opens and copies it, special folders, names and facts of this computer,
// the free-resources guard, the programs that open internet links and the
// copy-data messages by which the suite's programs hand each other lines.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/copydata.h"
#include "platform/registry.h"

namespace qy {

// TConfigRoot: which registry tree a store works in.
enum TConfigRoot { crMachine = 0, crUser = 1, crNewUser = 2 };

// --- Screen units ---
// Pixels per inch of the screen: Process().qyScreenPixelsPerInch.
std::int32_t RealPixels(std::int32_t x);     // design units → screen pixels
std::int32_t VirtualPixels(std::int32_t x);  // screen pixels → design units

// --- Registry ---
std::unique_ptr<Registry> CreateRegistry(TConfigRoot root);
// Opens a key path one component at a time below the key the registry has
// open (message 28 when missing with mustExist, 59 when it cannot be created).
void QyOpenKey(Registry& registry, const std::string& key, bool mustExist);
bool QyKeyExists(Registry& registry, const std::string& key);
bool QyCanEditKey(Registry& registry);
std::string QyRootName(const Registry& registry);
void CopyRegistryKey(TConfigRoot sourceRoot, const std::string& sourceKey, TConfigRoot destRoot,
                     const std::string& destKey);

// --- Folders, names and system facts ---
std::string GetSpecialDir(const std::string& name);  // with a trailing '/', empty when unknown
std::string GetProgramFilesDir();
std::string GetCorvalenCommonFilesDir();  // created when missing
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

// --- Internet links ---
enum TInternetProtocol { ipNone, ipHttp, ipHttps, ipFtp, ipMailto, ipIts };
inline const std::array<std::string, 6> qyInternetProtocols = {"", "http", "https", "ftp", "mailto", "its"};
// Every kind of link opens with the desktop's opener.
void FindInternetTools();

// --- Copy-data messages ---
// Sends `code` and the lines (each followed by CR LF, then a NUL) to the
// program that owns a window of class `windowClass`, and waits for its
// result. 0 when no such program runs. `lines` null: no list is sent.
std::int64_t SendCopyDataMsg(const std::string& windowClass, std::uint32_t code,
                             const std::vector<std::string>* lines);
// Reads a received message: its code; `lines` gets its text split at CR LF,
// CR or LF (cleared when no list came); `result` (the answer the sender
// gets) becomes 1.
std::uint32_t ReceiveCopyDataMsg(const CopyDataMessage& message, std::vector<std::string>& lines,
                                 std::int64_t& result);

// Lets the user interface handle what is waiting.
void ProcessMessages();

}  // namespace qy
