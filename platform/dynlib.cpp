#include "platform/dynlib.h"

#include <dlfcn.h>

#include <utility>

#include "platform/paths.h"

namespace qy {

DynLib::~DynLib() { Unload(); }

DynLib::DynLib(DynLib&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)) {}

DynLib& DynLib::operator=(DynLib&& other) noexcept {
  if (this != &other) {
    Unload();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
  }
  return *this;
}

bool DynLib::LoadFrom(const std::string& folder, const std::string& file) {
  // The name often comes from a report or the configuration: it may only
  // name a file inside `folder`, never reach another folder.
  if (file.empty() || file == "." || file == ".." || file.find('/') != std::string::npos) {
    Unload();
    path_ = paths::Join(folder, file);
    error_ = "file not found";
    return false;
  }
  const std::string found = paths::FindInFolderNoCase(paths::ResolveNoCase(folder), file);
  if (found.empty()) {
    Unload();
    path_ = paths::Join(folder, file);
    error_ = "file not found";
    return false;
  }
  return Load(found);
}

namespace {
#ifdef LUMI_SANITIZED_BUILD
// Under the leak checker a library stays mapped after its last handle goes:
// the one-time allocations of the system libraries it pulled in (XML, fonts)
// stay reachable instead of being reported as leaks of an unknown module.
constexpr int kDynLibKeepMapped = RTLD_NODELETE;
#else
constexpr int kDynLibKeepMapped = 0;
#endif
}  // namespace

bool DynLib::Load(const std::string& path) {
  // RTLD_LOCAL keeps each library's own copy of the foundation's globals apart.
  return Open(path, RTLD_NOW | RTLD_LOCAL | kDynLibKeepMapped);
}

bool DynLib::LoadForProcess(const std::string& name) {
  return Open(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

bool DynLib::Open(const std::string& path, int flags) {
  Unload();
  path_ = path;
  handle_ = dlopen(path.c_str(), flags);
  if (!handle_) {
    const char* e = dlerror();
    error_ = e ? e : "dlopen failed";
    return false;
  }
  error_.clear();
  return true;
}

void DynLib::Unload() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
}

void* DynLib::Symbol(const char* name) const {
  if (!handle_) return nullptr;
  return dlsym(handle_, name);
}

}  // namespace qy
