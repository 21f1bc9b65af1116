// How the server checks a login and learns the user's rights. The server
// goes through this interface only; the users library (server/users) holds
// the tables, the password hashes and the outside checker behind it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/users/directory.h"

namespace qy::web {

struct TUserLogin {
  std::string UserId;  // upper case
  std::string FullName;
  // Rights as "type" TAB "name" lines ("Command\tRun", "Report\tsales/*").
  std::vector<std::string> Rights;
};

class TUserCheck {
 public:
  virtual ~TUserCheck() = default;
  // The user's login, or nothing when the id or the password is wrong.
  virtual std::optional<TUserLogin> Check(const std::string& userId,
                                          const std::string& password) = 0;
  // The checker the login service calls (user id upper-cased, password, new
  // password; an empty id asks for the anonymous rights). By default Check
  // alone: no password change, no anonymous rights.
  virtual TUserChecker Checker();
};

// Whether `rights` allow the right `type` `name`, by the users library's
// rule of rights lines ("*", "sales/*", a report name without ".qnd"...).
bool HasRight(const std::vector<std::string>& rights, const std::string& type,
              const std::string& name);

// A login check over a checker of the users library: the user directory's
// built-in one (the private folder's user, group and right tables) or an
// add-in library's "CheckUser". An empty user id is never a login here.
class TCheckerLogin : public TUserCheck {
 public:
  explicit TCheckerLogin(TUserChecker checker) : checker_(std::move(checker)) {}
  std::optional<TUserLogin> Check(const std::string& userId, const std::string& password) override;
  TUserChecker Checker() override { return checker_; }

 private:
  TUserChecker checker_;
};

}  // namespace qy::web
