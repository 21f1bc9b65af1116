/*
 * Creates the random values that identify and protect a client, compares them, and builds the
 * cookie headers that carry the id to the browser. NewRandomId fixes the text form that
 * IsRandomIdText later recognises, and SecretsEqual does the comparing for form tokens in
 * RequireTokenPost. The functions keep no state between calls, so callers hold the ids and tokens
 * themselves.
 */
#include "server/users/sessions.h"

#include <arpa/inet.h>
#include <sodium.h>
#include <sys/random.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "lib/messages.h"
#include "lib/strings/characters.h"
#include "lib/strings/text_routines.h"

namespace qy {

namespace {

constexpr std::size_t kIdBytes = 32;

// Every byte of `length` from the kernel's generator (it blocks only before
// the generator is first seeded, at boot).
void KernelRandom(unsigned char* out, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    // getrandom may deliver fewer bytes than asked for, so each turn asks for the rest behind
    // those already written.
    const ssize_t got = ::getrandom(out + done, length - done, 0);
    if (got < 0) {
      // A signal interrupted the call before it delivered anything, so it is simply repeated; any
      // other error raises instead of leaving the buffer partly filled.
      if (errno == EINTR) continue;
      RaiseError(Msg::InternalError, std::string("getrandom: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(got);
  }
}

// Cookie values and paths: letters, digits and "-._~" stay, the rest is "%XX".
std::string CookieEncoded(std::string_view text) { return PercentEncoded(text); }

// A path holding anything but plain URL path characters (";", CR LF...)
// could add attributes or headers: the site's root instead.
std::string CookiePath(const std::string& path) {
  // "/app" is kept, while "app", "/a;b" and an empty path all become "/". "%" is accepted so that
  // a path already percent-encoded passes unchanged.
  const bool plain = path.starts_with('/') && std::all_of(path.begin(), path.end(), [](char c) {
                       return std::isalnum(static_cast<unsigned char>(c)) ||
                              std::string_view("/-._~%").find(c) != std::string_view::npos;
                     });
  return plain ? path : std::string("/");
}

std::string HttpDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

}  // namespace

std::string NewRandomId() {
  unsigned char bytes[kIdBytes];
  KernelRandom(bytes, sizeof bytes);
  // Two digits for each byte, plus the terminating null that sodium_bin2hex writes.
  char hex[2 * kIdBytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

bool IsRandomIdText(std::string_view text) {
  if (text.size() != 2 * kIdBytes) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool SecretsEqual(std::string_view expected, std::string_view given) {
  // Two empty values must not count as equal, or a secret that was never set would match a missing
  // one. Equal sizes are also what sodium_memcmp requires.
  if (expected.empty() || expected.size() != given.size()) return false;
  return sodium_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

void RequireTokenPost(std::string_view method, std::string_view clientToken,
                      std::string_view givenToken) {
  if (!SameTextAscii(method, "POST") || !SecretsEqual(clientToken, givenToken))
    RaiseError(Msg::BadHttpRequest, "Token");
}

std::vector<std::string> ClientCookieHeaders(const std::string& clientId,
                                             const std::string& defaultUser,
                                             const TCookieOptions& options) {
  std::string attributes = "; Path=" + CookiePath(options.Path);
  if (options.DurationDays > 0) {
    // A setting of 45 becomes 30 days, giving Max-Age=2592000; Expires is worked out from the same
    // shortened count.
    const int days = std::min(options.DurationDays, 30);
    const std::time_t now = options.Now ? options.Now : std::time(nullptr);
    attributes += "; Expires=" + HttpDate(now + std::time_t{days} * 86400) +
                  "; Max-Age=" + std::to_string(days * 86400);
  }
  attributes += "; HttpOnly; SameSite=Lax";
  if (options.Https) attributes += "; Secure";
  return {"ClientId=" + CookieEncoded(clientId) + attributes,
          "DefaultUserId=" + CookieEncoded(defaultUser) + attributes};
}

bool IsLoopbackAddress(std::string_view address) {
  // inet_pton needs a null-terminated string, which a string_view does not promise.
  const std::string text(address);
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

bool IsSecretField(std::string_view name) {
  return SameTextAscii(name, "Password") || SameTextAscii(name, "NewPassword1") ||
         SameTextAscii(name, "NewPassword2") || SameTextAscii(name, kTokenField);
}

}  // namespace qy
