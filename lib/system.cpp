/*
 * Converts between 96-per-inch design units and screen pixels, opens and copies registry keys,
 * reports facts about this computer and exchanges lines with other programs. Registry work goes
 * through QyOpenKey, which walks a path one component at a time and leaves the registry on the
 * last key, so later reads and writes act there. QyKeyExists and CopyRegistryKey absorb the errors
 * it raises. The screen resolution, resource limits and link openers are process-wide state.
 */
#include "lib/system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "lib/files.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "platform/app_info.h"
#include "platform/paths.h"
#include "platform/special_folders.h"
#include "platform/text.h"
#include "platform/ui_service.h"

namespace qy {

namespace {

// The product is formed in 64 bits before dividing: 7 units at 120 pixels per inch give 840, and
// 840 / 96 = 8.75 rounds to 9. The limit applies to the product, so with num 96 an x above
// 22369621 throws.
std::int32_t Scaled(std::int32_t x, int num, int den) {
  if (num == den) return x;
  const std::int64_t product = static_cast<std::int64_t>(x) * num;
  if (product > std::numeric_limits<std::int32_t>::max() ||
      product < std::numeric_limits<std::int32_t>::min())
    throw std::overflow_error("Integer overflow");
  // Nearest integer, halves to even (the default rounding mode).
  return static_cast<std::int32_t>(std::nearbyint(static_cast<double>(product) / den));
}

// crNewUser shares the local-machine hive with crMachine.
RegistryHive HiveOf(TConfigRoot root) {
  return root == crUser ? RegistryHive::CurrentUser : RegistryHive::LocalMachine;
}

// Root name, then the open key's path between backslashes, then the key.
std::string FullKeyName(const Registry& registry, const std::string& key) {
  std::string path = registry.CurrentPath();
  if (!path.empty()) path = "\\" + path + "\\";
  return QyRootName(registry) + path + key;
}

// Empty means unknown and stays empty, since a lone slash would name the root folder.
std::string Slashed(const std::string& folder) {
  return folder.empty() ? folder : WithEndSlash(folder);
}

}  // namespace

// A resolution that is not positive is unknown: the layout's own 96 stands.
static int ScreenPixelsPerInch() {
  const int ppi = Process().qyScreenPixelsPerInch;
  return ppi > 0 ? ppi : 96;
}

std::int32_t RealPixels(std::int32_t x) { return Scaled(x, ScreenPixelsPerInch(), 96); }
std::int32_t VirtualPixels(std::int32_t x) { return Scaled(x, 96, ScreenPixelsPerInch()); }

// --- Registry ---

std::unique_ptr<Registry> CreateRegistry(TConfigRoot root) {
  return std::make_unique<Registry>(HiveOf(root));
}

void QyOpenKey(Registry& registry, const std::string& key, bool mustExist) {
  std::string last = key;
  const auto slash = key.find_last_of('\\');
  // A slash at position 0 is no separator: "\Software\X" splits into "\Software" and "X", and
  // "\Software" ends the recursion.
  if (slash != std::string::npos && slash > 0) {
    QyOpenKey(registry, key.substr(0, slash), mustExist);
    last = key.substr(slash + 1);
  } else if (!registry.HasCurrentKey() && !last.empty() && last[0] == '\\') {
    last.erase(0, 1);
  }
  // Built before opening, while the registry still stands on the parent key that the message must
  // show.
  const std::string fullName = FullKeyName(registry, last);
  if (registry.OpenKey(last, false)) return;
  // The key was missing a moment ago, but another program may be making it
  // right now: opening it read-only then would refuse every later write.
  if (!mustExist) {
    if (!registry.OpenKey(last, true)) RaiseError(Msg::CantCreateConfigKey, fullName);
    return;
  }
  // Read-only access is accepted only when the key must already exist, so a key opened here may
  // refuse writes; QyCanEditKey finds that out.
  if (registry.OpenKey(last, false) || registry.OpenKeyReadOnly(last)) return;
  RaiseError(Msg::ConfigKeyNotFound, fullName);
}

// Moves the registry: on true it stands on the key found, on false it may remain partway down the
// path.
bool QyKeyExists(Registry& registry, const std::string& key) {
  try {
    QyOpenKey(registry, key, true);
    return true;
  } catch (const ECorvalenError&) {
    return false;
  }
}

// Needs an open key. Permission is found by trying: a probe value is written and then deleted, so
// success leaves no trace.
bool QyCanEditKey(Registry& registry) {
  const std::string name = "__Corvalen__Test__";
  return registry.WriteString(name, "Test") && registry.DeleteValue(name);
}

std::string QyRootName(const Registry& registry) {
  return registry.Hive() == RegistryHive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// Each level opens its own two registries and walks both paths from the root. Errors are caught at
// the level where they occur, so a subkey that fails ends only its own branch and the caller goes
// on with the next one.
void CopyRegistryKey(TConfigRoot sourceRoot, const std::string& sourceKey, TConfigRoot destRoot,
                     const std::string& destKey) {
  auto source = CreateRegistry(sourceRoot);
  auto dest = CreateRegistry(destRoot);
  try {
    QyOpenKey(*source, sourceKey, true);
    QyOpenKey(*dest, destKey, false);
    for (const auto& name : source->GetValueNames()) {
      const auto value = source->ReadString(name);
      if (!value || !dest->WriteString(name, *value)) return;
    }
    for (const auto& sub : source->GetKeyNames())
      CopyRegistryKey(sourceRoot, sourceKey + "\\" + sub, destRoot, destKey + "\\" + sub);
  } catch (const ECorvalenError&) {
    // The copy ends silently where it failed.
  }
}

// --- Folders, names and facts ---

std::string GetSpecialDir(const std::string& name) {
  return Slashed(special::FolderOfWindowsName(name));
}

std::string GetProgramFilesDir() { return GetSpecialDir("ProgramFilesDir"); }

std::string GetCorvalenCommonFilesDir() {
  const std::string dir = GetSpecialDir("CommonFilesDir") + "Corvalen/";
  MakeDir(dir);
  return dir;
}

std::string GetShellFolderDir(const std::string& name) {
  const std::string dir = special::FolderOfWindowsName(name);
  if (dir.empty()) RaiseError(Msg::InternalError, "GetShellFolderDir " + name);
  return WithEndSlash(dir);
}

std::string ComputerName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) RaiseWindowsError("GetComputerName");
  return buf;
}

std::string ModuleName() {
  std::string name = paths::NameOf(ProgramFileName());
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
  const auto dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot, 4);
  return name;
}

std::string FindUNCName(const std::string& dir) {
  // This computer publishes no shares of its own to the suite: a folder is
  // reached by the same name from everywhere it is mounted.
  return DirExists(dir) ? dir : std::string();
}

std::uint64_t GetFileLocation(const std::string& fileName) {
  // A file not yet created is judged by its folder, and a bare name by the current directory, so a
  // destination's volume is known before writing.
  struct stat st {};
  const std::string target =
      FileExists(fileName) || DirExists(fileName) ? fileName : paths::FolderOf(fileName);
  if (::stat(target.empty() ? "." : target.c_str(), &st) != 0) RaiseWindowsError("GetFileLocation");
  return static_cast<std::uint64_t>(st.st_dev);
}

bool IsCurrentUserAdministrator() { return ::geteuid() == 0; }

void CheckWindowsResources(int minSystem, int minGdi, int minUser) {
  const TProcessState& process = Process();
  if (!process.GetSystemResources) return;
  // Zero takes the process's own requirement and a negative value switches that kind off. With a
  // requirement of 10, a probe result of 9 raises and 10 passes.
  const int minimum[3] = {minSystem ? minSystem : process.ReqSystemResources,
                          minGdi ? minGdi : process.ReqGdiResources,
                          minUser ? minUser : process.ReqUserResources};
  for (int kind = 0; kind < 3; ++kind)
    if (minimum[kind] >= 0 && process.GetSystemResources(kind) < minimum[kind])
      RaiseAndLogError(Msg::OutOfSystemResources, "");
}

std::string GetWindowsLastError() {
  // Reads errno, so this must run before another library call can change it.
  std::string text = "[System: " + std::string(std::strerror(errno)) + "]";
  for (auto pos = text.find("\r\n"); pos != std::string::npos; pos = text.find("\r\n"))
    text.erase(pos, 2);
  return text;
}

void RaiseWindowsError(const std::string& context) {
  RaiseError(Msg::InternalError, context + ": \r" + GetWindowsLastError());
}

void FindInternetTools() {
  auto& tools = ProcessSetup().qyInternetTools;
  // The http entry marks the table as filled; a value already set there keeps the other entries
  // untouched too.
  if (!tools[ipHttp].empty()) return;
  for (auto p : {ipHttp, ipHttps, ipFtp, ipMailto}) tools[p] = "xdg-open";
  tools[ipIts] = tools[ipHttp];
}

// --- Copy-data messages ---

std::int64_t SendCopyDataMsg(const std::string& windowClass, std::uint32_t code,
                             const std::vector<std::string>* lines) {
  if (windowClass.empty()) return 0;
  CopyDataMessage message;
  message.code = code;
  if (lines) {
    // {"a", "b"} becomes "a", CR LF, "b", CR LF, NUL. An empty list still sends the NUL and sets
    // hasData, unlike a null one.
    for (const auto& line : *lines) message.data += line + "\r\n";
    message.data.push_back('\0');
    message.hasData = true;
  }
  return SendCopyData(windowClass, message).value_or(0);
}

std::uint32_t ReceiveCopyDataMsg(const CopyDataMessage& message, std::vector<std::string>& lines,
                                 std::int64_t& result) {
  lines.clear();
  if (message.hasData) {
    lines = SplitLines(std::string_view(message.data).substr(0, message.data.find('\0')));
  }
  result = 1;
  return message.code;
}

void ProcessMessages() { UI().ProcessPendingMessages(); }

}  // namespace qy
