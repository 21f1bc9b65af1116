#include "platform/paths.h"

#include <strings.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace qy::paths {

std::string FindInFolderNoCase(const std::string& folder, const std::string& name) {
  std::error_code ec;
  const fs::path exact = fs::path(folder.empty() ? "." : folder) / name;
  if (fs::exists(exact, ec)) return exact.string();
  for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (strcasecmp(entry.c_str(), name.c_str()) == 0) return it->path().string();
  }
  return {};
}

std::string ResolveNoCase(const std::string& path) {
  std::error_code ec;
  if (path.empty() || fs::exists(path, ec)) return path;
  const fs::path p(path);
  fs::path current = p.has_root_path() ? p.root_path() : fs::path();
  for (const auto& part : p.relative_path()) {
    const fs::path next = current / part;
    if (fs::exists(next, ec)) {
      current = next;
      continue;
    }
    const std::string found =
        FindInFolderNoCase(current.empty() ? "." : current.string(), part.string());
    if (found.empty()) return path;
    current = current.empty() ? fs::path(found).filename() : current / fs::path(found).filename();
  }
  return current.string();
}

std::string FolderOf(const std::string& path) {
  const auto pos = path.find_last_of('/');
  if (pos == std::string::npos) return {};
  return pos == 0 ? "/" : path.substr(0, pos);
}

std::string NameOf(const std::string& path) {
  const auto pos = path.find_last_of('/');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string WithoutExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace qy::paths
