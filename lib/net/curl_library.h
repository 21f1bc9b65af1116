// libcurl, loaded the first time the suite posts to a web site or sends mail:
// a run that does neither never maps it, nor the TLS, Kerberos, LDAP and SSH
// libraries it brings along. The entry points keep libcurl's own types.
#pragma once

// CURL is then libcurl's incomplete struct Curl_easy, not void: a handle is
// typed wherever it is kept (internet.h declares the struct alone). This is
// the one file that includes curl.h, so every file sees the same CURL.
#define CURL_STRICTER
#include <curl/curl.h>

#include <string>

#include "platform/dynlib.h"

namespace qy {

#define QY_CURL_ENTRIES(X) \
  X(easy_init)             \
  X(easy_cleanup)          \
  X(easy_reset)            \
  X(easy_setopt)           \
  X(easy_perform)          \
  X(easy_getinfo)          \
  X(easy_strerror)         \
  X(slist_append)          \
  X(slist_free_all)

// libcurl's functions under their names without "curl_".
struct TCurlApi {
#define QY_CURL_ENTRY(name) decltype(&::curl_##name) name = nullptr;
  QY_CURL_ENTRIES(QY_CURL_ENTRY)
#undef QY_CURL_ENTRY
};

// The library file: the soname of the headers' ABI.
inline constexpr const char* kCurlLibrary = "libcurl.so.4";

// One loading of libcurl: `library` is opened and every entry point bound;
// 11920 (the loader's reason as detail) when it does not load or lacks one.
// libcurl stays mapped until the process ends: its TLS layer keeps state that
// does not survive being unloaded.
class TCurlLibrary {
 public:
  explicit TCurlLibrary(const std::string& library = kCurlLibrary);
  const TCurlApi& Api() const { return api_; }

 private:
  DynLib library_;
  TCurlApi api_;
};

// libcurl of the process, loaded at the first call (again at the next call
// when loading failed).
const TCurlApi& Curl();

}  // namespace qy
