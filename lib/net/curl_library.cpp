#include "lib/net/curl_library.h"

#include "lib/messages.h"

namespace qy {

TCurlLibrary::TCurlLibrary(const std::string& library) {
  if (!library_.LoadForProcess(library))
    RaiseError(Msg::SystemLibraryNotLoaded, library_.LastError());
#define QY_CURL_BIND(name)                      \
  if (!library_.Bind(api_.name, "curl_" #name)) \
    RaiseError(Msg::SystemLibraryNotLoaded, library + ": curl_" #name);
  QY_CURL_ENTRIES(QY_CURL_BIND)
#undef QY_CURL_BIND
}

const TCurlApi& Curl() {
  // Built once by the first caller; a failed loading leaves it unbuilt.
  static const TCurlLibrary library;
  return library.Api();
}

}  // namespace qy
