// The users, groups and group rights of the web server, in memory over a
// TUserStore, and the built-in user checker over them. Every edit changes
// the stored table under the store's lock (starting from the table as stored
// now), then the memory copy; readers take a shared lock, so requests on
// several threads may check logins and rights while an administrator edits.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "server/users/passwords.h"
#include "server/users/user_tables.h"

namespace qy {

// Rights as lines "type" + tab + "name".
using TRightLines = std::vector<std::string>;

// What a user checker gives back when it accepts a login.
struct TCheckedUser {
  std::string FullName;
  std::vector<std::string> Groups;
  TRightLines Rights;
};

// Checks a login (user id upper-cased, password, new password or empty):
// true with `out` filled when accepted. Called on any request thread.
using TUserChecker = std::function<bool(const std::string& userId, const std::string& password,
                                        const std::string& newPassword, TCheckedUser& out)>;

// The checker exported as "CheckUser" by the first of `libraries` (full
// paths) that has one: int32 CheckUser(userId, password, newPassword,
// fullName[256], groups[256], rights[4096]), groups and rights one a line, a
// negative result refusing the login. The checker keeps its library loaded.
// Raises 30 with "CheckUser" when none has it.
TUserChecker LoadExternalChecker(const std::vector<std::string>& libraries);

// A user's form on the administration pages. A new user needs an initial
// password (both fields equal); an existing one keeps its password unless
// both are given.
struct TUserForm {
  std::string UserId, OldUserId, LastName, FirstName;
  std::array<std::string, 5> Groups;
  std::string NewPassword1, NewPassword2;
};

class TUserDirectory {
 public:
  explicit TUserDirectory(std::shared_ptr<TUserStore> store,
                          TPasswordCost cost = TPasswordCost::Interactive);

  // Reads the tables, adds the built-in entries (group "ADMIN" with every
  // right, group "*" of every client, user "ADMIN" without a password when no
  // user is in group "ADMIN": in memory only, stored with the next edit of
  // their table) and builds the group rights.
  void Load();

  // Copies for the pages, rows in table order.
  std::vector<TUserRow> Users() const;
  std::vector<TGroupRow> Groups() const;
  // The rights of a group (ignoring case), sorted; empty when it has none.
  TRightLines RightsOf(const std::string& groupId) const;
  // Every group's rights in list order ("ADMIN" first).
  std::vector<std::pair<std::string, TRightLines>> GroupRights() const;

  // The built-in checker: an empty user id is the anonymous client (group
  // "*"); otherwise the stored password must match (an older scrambled one
  // is replaced by a hash once it matched), then a non-empty new password is
  // stored as a hash.
  bool CheckUser(const std::string& userId, const std::string& password,
                 const std::string& newPassword, TCheckedUser& out);
  TUserChecker Checker();

  // Administration edits (ids upper-cased, tables kept sorted by id).
  // Deleting an absent row raises 2 "TDataList.GotoKey"; a taken id raises
  // 10311 (users) or 10255 (groups) with the id; a changed id renames the
  // row (a renamed group keeps its rights and its users); differing
  // passwords raise 10063, a new user without a password 10312; a tab or a
  // control character in a field raises 43.
  void DeleteUser(const std::string& userId);
  void PostUser(const TUserForm& form);
  void DeleteGroup(const std::string& groupId);
  void PostGroup(const std::string& groupId, const std::string& oldGroupId,
                 const std::string& description);
  // `index` counts in the sorted rights of the group (RightsOf); outside
  // them Post appends and Delete does nothing.
  void DeleteRight(const std::string& groupId, int index);
  void PostRight(const std::string& groupId, int index, const std::string& type,
                 const std::string& name);

  // Stores a hash of `plain` as the user's password; the built-in "ADMIN" is
  // stored with it when the table has no such row yet. Raises 2
  // "TDataList.GotoKey" for another unknown user and 10312 for an empty password.
  void SetPassword(const std::string& userId, const std::string& plain);

 private:
  void SaveRightsLocked();
  TRightLines* FindRightsLocked(const std::string& groupId);

  // Spends a check's time on a login that cannot succeed, so that how long
  // a refusal takes does not tell which user ids exist.
  void SpendCheckTime(const std::string& password);

  std::shared_ptr<TUserStore> store_;
  TPasswordCost cost_;
  std::once_flag decoyOnce_;
  std::string decoy_;  // a hash of nothing anyone types
  mutable std::shared_mutex mutex_;
  std::vector<TUserRow> users_;
  std::vector<TGroupRow> groups_;
  std::vector<std::pair<std::string, TRightLines>> rights_;
};

// `pressvane --set-password USER`: reads the new password from the first
// line of `in` and stores its hash; messages go to `err`. Returns the exit
// status (0 when stored).
int SetPasswordCommand(TUserDirectory& directory, const std::string& userId, std::istream& in,
                       std::ostream& err);
// The same over the user table of a private folder, reading the standard
// input (not echoed when it is a terminal) and writing to the standard error.
int SetPasswordCommand(const std::string& privateFolder, const std::string& userId);
// The same over the tables of a store.
int SetPasswordCommand(std::shared_ptr<TUserStore> store, const std::string& userId);

}  // namespace qy
