// Logins and rights of the web server's clients.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "server/users/directory.h"
#include "server/users/passwords.h"

namespace qy {

// "UserManagement": 0 every right is granted (but "Command Admin" only to
// the machine itself) and no login is asked; 1 the built-in user table; 2 an
// outside checker.
enum class TUserManagement { Off = 0, BuiltIn = 1, External = 2 };
// The setting's value clamped to 0..2 (not a number counts as 0).
TUserManagement UserManagementFromSetting(std::string_view value);

// The login part of one browser (one client).
struct TClientLogin {
  std::string Id;     // the ClientId cookie; a new one at each login
  std::string Token;  // the client's form token; a new one at each login
  std::string UserId, DefaultUser, FullName;
  TRightLines Rights;
  bool Loopback = false;  // the browser is on the server's own machine
  bool CookiesPending = false;

  // A client of a browser at `remoteAddress` with fresh random ids, not
  // logged in (see TLoginService::LoginAnonymously).
  static TClientLogin New(std::string_view remoteAddress, std::string defaultUser = {});
};

// Whether rights lines allow `type` `name` (any case): the line itself,
// "*\t*", type + "\t*" or "*\t" + name; a report name without extension gets
// ".qnd"; a name holding "/" is also allowed by type + "\t" + p + "/*" for
// each shorter folder path p, one without "/" by type + "\t/*".
bool RightsAllow(const TRightLines& rights, std::string_view type, std::string_view name);

// A request field looked up by name (any case): nullptr when absent.
using TFieldLookup = std::function<const std::string*(std::string_view name)>;

class TLoginService {
 public:
  TLoginService(TUserManagement mode, TUserChecker checker,
                TLoginThrottle::Clock clock = std::chrono::steady_clock::now);

  TUserManagement Mode() const { return mode_; }

  // A new secret for the scheduler program (replacing any earlier one).
  std::string IssueSchedulerSecret();
  // The secret issued by the service this one replaces (a restart keeps the
  // running scheduler program's login).
  void TakeSchedulerSecret(TLoginService& earlier);

  // Logs `client` in, or raises 1205 and leaves it as it was. "Scheduler"
  // (exactly) needs the issued secret and the machine's own address, and
  // gets only "Command Run", "Dest *" and "Report *". Other user ids are
  // upper-cased and checked by the checker, at most five failures in a row
  // before each further try waits (TLoginThrottle); with user management off
  // only the scheduler logs in. A success gives the client a new Id and Token
  // and makes its cookies pending.
  void Login(TClientLogin& client, const std::string& userId, const std::string& password,
             const std::string& newPassword = {});
  // The rights of group "*" (nothing with user management off).
  void LoginAnonymously(TClientLogin& client);

  bool HasRight(const TClientLogin& client, std::string_view type, std::string_view name) const;
  // Raises 1236 with type + " " + name when HasRight is false.
  void CheckRight(const TClientLogin& client, std::string_view type, std::string_view name) const;
  // Whether a client without a login may run `command` without the login
  // page: user management off, or a user id already, or (command not
  // "Admin") a "Command" right for it and a right for each of the request's
  // "Dest", "Database", "File", "Report" and "View" fields.
  bool MayGoOnWithoutLogin(const TClientLogin& client, std::string_view command,
                           const TFieldLookup& field) const;

 private:
  TUserManagement mode_;
  TUserChecker checker_;
  TLoginThrottle throttle_;
  mutable std::mutex secretMutex_;
  std::string schedulerSecret_;
};

}  // namespace qy
