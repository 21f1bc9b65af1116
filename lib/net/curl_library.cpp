#include "lib/net/curl_library.h"

#include <type_traits>

#include "lib/messages.h"

namespace qy {

TCurlLibrary::TCurlLibrary(const std::string& library) {
  if (!library_.LoadForProcess(library)) RaiseError(Msg::NetworkLibraryNotLoaded, library_.LastError());
  auto bind = [&](auto& entry, const char* name) {
    entry = library_.Function<std::remove_reference_t<decltype(entry)>>(name);
    if (!entry) RaiseError(Msg::NetworkLibraryNotLoaded, library + ": " + name);
  };
#define QY_CURL_BIND(name) bind(api_.name, "curl_" #name);
  QY_CURL_ENTRIES(QY_CURL_BIND)
#undef QY_CURL_BIND
}

const TCurlApi& Curl() {
  // Built once by the first caller; a failed loading leaves it unbuilt.
  static const TCurlLibrary library;
  return library.Api();
}

}  // namespace qy
