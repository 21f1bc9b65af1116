#include "lib/zip/zip_library.h"

#include "lib/messages.h"

namespace qy {

TZipLibrary::TZipLibrary(const std::string& library) {
  if (!library_.LoadForProcess(library))
    RaiseError(Msg::SystemLibraryNotLoaded, library_.LastError());
#define QY_ZIP_BIND(name)               \
  if (!library_.Bind(api_.name, #name)) \
    RaiseError(Msg::SystemLibraryNotLoaded, library + ": " #name);
  QY_ZIP_ENTRIES(QY_ZIP_BIND)
#undef QY_ZIP_BIND
}

const TZipApi& Zip() {
  // Built once by the first caller; a failed loading leaves it unbuilt.
  static const TZipLibrary library;
  return library.Api();
}

}  // namespace qy
