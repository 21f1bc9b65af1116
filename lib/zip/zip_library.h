// libzip, loaded the first time the suite packs or unpacks an archive: a run
// that does neither never maps it, nor the compression and crypto libraries
// it brings along. The entry points keep libzip's own names and types.
#pragma once

#include <zip.h>

#include <string>

#include "platform/dynlib.h"

namespace qy {

#define QY_ZIP_ENTRIES(X)                      \
  X(zip_open)                                  \
  X(zip_close)                                 \
  X(zip_discard)                               \
  X(zip_get_num_entries)                       \
  X(zip_get_name)                              \
  X(zip_file_get_external_attributes)          \
  X(zip_fopen_index)                           \
  X(zip_stat_index)                            \
  X(zip_fread)                                 \
  X(zip_fclose)                                \
  X(zip_source_file_create)                    \
  X(zip_source_free)                           \
  X(zip_source_buffer)                         \
  X(zip_file_add)                              \
  X(zip_register_progress_callback_with_state) \
  X(zip_register_cancel_callback_with_state)

struct TZipApi {
#define QY_ZIP_ENTRY(name) decltype(&::name) name = nullptr;
  QY_ZIP_ENTRIES(QY_ZIP_ENTRY)
#undef QY_ZIP_ENTRY
};

// The library file: the soname of the headers' ABI.
inline constexpr const char* kZipLibrary = "libzip.so.4";

// One loading of libzip: `library` is opened and every entry point bound;
// 11920 (the loader's reason as detail) when it does not load or lacks one.
class TZipLibrary {
 public:
  explicit TZipLibrary(const std::string& library = kZipLibrary);
  const TZipApi& Api() const { return api_; }

 private:
  DynLib library_;
  TZipApi api_;
};

// libzip of the process, loaded at the first call (again at the next call
// when loading failed) and kept until the process ends.
const TZipApi& Zip();

}  // namespace qy
