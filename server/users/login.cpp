/*
 * Turns login attempts into client state and decides which rights a client holds. Login checks a
 * password against the scheduler's secret or through the checker, asks the throttle first, and
 * writes to the client only once the check has passed. Later questions go to HasRight, which looks
 * at the mode and otherwise leaves the answer to RightsAllow, a text match over the client's
 * rights lines. The scheduler's secret is shared state guarded by secretMutex_, while the throttle
 * does its own locking.
 */
#include "server/users/login.h"

#include <algorithm>
#include <charconv>

#include "lib/messages.h"
#include "lib/strings/characters.h"
#include "server/users/sessions.h"

namespace qy {

TUserManagement UserManagementFromSetting(std::string_view value) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  long n = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
  // Digits followed by anything else count as 0: for "2x" the end pointer stops before the "x". A
  // number too large for long gives an error and also ends as 0, whereas "7" parses and is clamped
  // to 2.
  if (error != std::errc() || end != value.data() + value.size()) n = 0;
  return static_cast<TUserManagement>(std::clamp(n, 0L, 2L));
}

TClientLogin TClientLogin::New(std::string_view remoteAddress, std::string defaultUser) {
  TClientLogin client;
  client.Id = NewRandomId();
  client.Token = NewRandomId();
  client.DefaultUser = std::move(defaultUser);
  client.Loopback = IsLoopbackAddress(remoteAddress);
  return client;
}

namespace {

bool HasLine(const TRightLines& rights, const std::string& line) {
  for (const std::string& r : rights)
    if (SameTextLocale(r, line)) return true;
  return false;
}

// A name climbing out of its folder is never covered by a folder's pattern.
bool ClimbsOut(std::string_view name) {
  if (name.find('\\') != std::string_view::npos) return true;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = name.find('/', start);
    // Only a whole segment counts: "a/../b" climbs out, "a..b/c" does not. In the last segment end
    // is npos, and substr cuts the oversized count to what is left.
    if (name.substr(start, end - start) == "..") return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

bool HasExtension(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  // The dot must follow the last slash: "a.b/c" has no extension, "a/b.c" has one.
  return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

constexpr char kScheduler[] = "Scheduler";

}  // namespace

bool RightsAllow(const TRightLines& rights, std::string_view type, std::string_view name) {
  std::string n(name);
  if (SameTextAscii(type, "Report") && !HasExtension(n)) n += ".qnd";
  const std::string t(type);
  // Exact lines and full wildcards are tried before ClimbsOut, so that check restricts folder
  // patterns only.
  if (HasLine(rights, t + "\t" + n) || HasLine(rights, "*\t*") || HasLine(rights, t + "\t*") ||
      HasLine(rights, "*\t" + n))
    return true;
  if (ClimbsOut(n)) return false;
  if (n.find('/') == std::string::npos) return HasLine(rights, t + "\t/*");
  for (std::string path = n;;) {
    const std::size_t cut = path.rfind('/');
    if (cut == std::string::npos) return false;
    path.resize(cut);
    if (HasLine(rights, t + "\t" + path + "/*")) return true;
  }
}

TLoginService::TLoginService(TUserManagement mode, TUserChecker checker,
                             TLoginThrottle::Clock clock)
    : mode_(mode), checker_(std::move(checker)), throttle_(std::move(clock)) {}

std::string TLoginService::IssueSchedulerSecret() {
  std::string secret = NewRandomId();
  std::lock_guard lock(secretMutex_);
  schedulerSecret_ = secret;
  return secret;
}

void TLoginService::TakeSchedulerSecret(TLoginService& earlier) {
  // Without this test the lock below would take the same mutex twice.
  if (&earlier == this) return;
  // Takes both mutexes with deadlock avoidance, so two services handing over in opposite
  // directions cannot block each other.
  std::scoped_lock lock(secretMutex_, earlier.secretMutex_);
  schedulerSecret_ = std::move(earlier.schedulerSecret_);
  // A moved-from string has an unspecified value; clearing it makes SecretsEqual refuse every
  // scheduler login at the earlier service.
  earlier.schedulerSecret_.clear();
}

void TLoginService::Login(TClientLogin& client, const std::string& userId,
                          const std::string& password, const std::string& newPassword) {
  TCheckedUser checked;
  std::string id;
  if (userId == kScheduler) {
    std::string secret;
    {
      std::lock_guard lock(secretMutex_);
      secret = schedulerSecret_;
    }
    // A try refused while it must wait is not counted: it checked nothing.
    if (!throttle_.MayTry(userId)) RaiseError(Msg::BadUserOrPassword);
    // A remote address and a wrong secret raise the same error and both count as failures. Until a
    // secret is issued the expected value is empty, which matches nothing.
    if (!client.Loopback || !SecretsEqual(secret, password)) {
      throttle_.Failed(userId);
      RaiseError(Msg::BadUserOrPassword);
    }
    id = kScheduler;
    checked.Rights = {"Command\tRun", "Dest\t*", "Report\t*"};
  } else {
    id = LocaleUpperCase(userId);
    // The checker is tested here because calling an empty std::function would throw
    // std::bad_function_call.
    if (mode_ == TUserManagement::Off || !checker_ || (!id.empty() && !throttle_.MayTry(id)))
      RaiseError(Msg::BadUserOrPassword);
    if (!checker_(id, password, newPassword, checked)) {
      if (!id.empty()) throttle_.Failed(id);
      RaiseError(Msg::BadUserOrPassword);
    }
  }
  // From here on nothing is refused. The client must not be changed above this point, or a failed
  // login would leave it half altered.
  throttle_.Succeeded(id);
  client.UserId = id;
  if (!id.empty()) client.DefaultUser = id;
  client.FullName = checked.FullName;
  client.Rights = std::move(checked.Rights);
  // A new id and token after each login: any id or token seen before it is worthless.
  client.Id = NewRandomId();
  client.Token = NewRandomId();
  client.CookiesPending = true;
}

void TLoginService::LoginAnonymously(TClientLogin& client) {
  TCheckedUser checked;
  // A checker that refuses may already have filled in part of the result, so it is reset to no
  // rights.
  if (mode_ != TUserManagement::Off && checker_ && !checker_({}, {}, {}, checked)) checked = {};
  client.UserId.clear();
  client.FullName.clear();
  client.Rights = std::move(checked.Rights);
}

bool TLoginService::HasRight(const TClientLogin& client, std::string_view type,
                             std::string_view name) const {
  if (mode_ == TUserManagement::Off)
    return client.Loopback || !SameTextAscii(type, "Command") || !SameTextAscii(name, "Admin");
  return RightsAllow(client.Rights, type, name);
}

void TLoginService::CheckRight(const TClientLogin& client, std::string_view type,
                               std::string_view name) const {
  if (!HasRight(client, type, name))
    RaiseError(Msg::AccessDenied, std::string(type) + " " + std::string(name));
}

bool TLoginService::MayGoOnWithoutLogin(const TClientLogin& client, std::string_view command,
                                        const TFieldLookup& field) const {
  if (mode_ == TUserManagement::Off || !client.UserId.empty()) return true;
  if (command.empty() || SameTextAscii(command, "Admin") || !HasRight(client, "Command", command))
    return false;
  for (std::string_view type : {"Dest", "Database", "File", "Report", "View"}) {
    const std::string* value = field ? field(type) : nullptr;
    // An absent field asks for nothing, but a field that is present and empty is still checked, as
    // the empty name.
    if (value && !HasRight(client, type, *value)) return false;
  }
  return true;
}

}  // namespace qy
