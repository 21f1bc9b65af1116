// Shared objects loaded at run time (language, connector and add-in libraries).
#pragma once

#include <string>

namespace qy {

// Owns one dlopen handle; the library is unloaded when the object goes.
class DynLib {
 public:
  DynLib() = default;
  ~DynLib();
  DynLib(const DynLib&) = delete;
  DynLib& operator=(const DynLib&) = delete;
  DynLib(DynLib&& other) noexcept;
  DynLib& operator=(DynLib&& other) noexcept;

  // Loads `file` inside `folder`, the file name looked up ignoring case. A
  // name holding a folder separator is refused like a missing file.
  // Returns false (with LastError() set) when it is missing or does not load.
  bool LoadFrom(const std::string& folder, const std::string& file);
  // Loads a library by full path.
  bool Load(const std::string& path);
  // Loads a system library by its file name (found on the loader's path)
  // that stays mapped until the process ends, also after this object goes:
  // libraries holding process-wide state (TLS, D-Bus, exit handlers) do not
  // survive being unloaded. Loaded only when first needed, it keeps a run
  // that never needs it from paying for it and its dependencies.
  bool LoadForProcess(const std::string& name);
  void Unload();

  bool Loaded() const { return handle_ != nullptr; }
  const std::string& Path() const { return path_; }
  const std::string& LastError() const { return error_; }

  // Address of an export, or nullptr when the library has none of that name.
  void* Symbol(const char* name) const;

  template <typename F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }
  // Points `entry` at the export `name` (typed as the pointer it is); false
  // when the library has none of that name.
  template <typename F>
  bool Bind(F& entry, const char* name) const {
    entry = Function<F>(name);
    return entry != nullptr;
  }

 private:
  bool Open(const std::string& path, int flags);

  void* handle_ = nullptr;
  std::string path_;
  std::string error_;
};

}  // namespace qy
