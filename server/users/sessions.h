// Client ids, form tokens and the scheduler's secret: 256-bit random values
// from the kernel (getrandom), written as 64 lower-case hexadecimal digits.
// A ClientId cookie the server did not issue is never adopted: an unknown
// cookie gets a new client with a new id, and a login gives the client a new
// id again (TClientLogin in login.h). Each client carries its own form token:
// a request that changes state or sends a result away must be a POST holding
// it (compared in constant time).
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace qy {

// 64 hexadecimal digits of 32 random bytes; raises 2 when the kernel gives none.
std::string NewRandomId();
// Whether a text has the form of such an id (a cookie of any other form is
// not even looked up).
bool IsRandomIdText(std::string_view text);
// Constant-time comparison of two secrets; an empty expected value matches nothing.
bool SecretsEqual(std::string_view expected, std::string_view given);

// The form field that carries the client's token.
inline constexpr std::string_view kTokenField = "Token";
// Raises 1272 unless the request is a POST whose token field matches the
// client's token.
void RequireTokenPost(std::string_view method, std::string_view clientToken,
                      std::string_view givenToken);

struct TCookieOptions {
  int DurationDays = 0;  // "CookieDuration": 0 (or less) a session cookie; at most 30
  bool Https = false;    // the browser reached the site over HTTPS: cookies are Secure
  std::string Path = "/";
  std::time_t Now = 0;  // 0: the current time
};
// The values of the two Set-Cookie headers of a client ("ClientId" and
// "DefaultUserId", URL-encoded), HttpOnly and SameSite=Lax.
std::vector<std::string> ClientCookieHeaders(const std::string& clientId,
                                             const std::string& defaultUser,
                                             const TCookieOptions& options);

// Whether an address (IPv4, IPv6 or IPv4-mapped IPv6) is the machine's own.
// Behind the reverse proxy it must be the browser's address, not the proxy's.
bool IsLoopbackAddress(std::string_view address);
// Request fields that hold secrets ("Password", "NewPassword1",
// "NewPassword2" and the form token, any case): never stored in a context,
// logged or passed on (a context's params may end up in a redirect's URL).
bool IsSecretField(std::string_view name);

}  // namespace qy
