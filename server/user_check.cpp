/*
 * Adapts a login check to the users library's checker callback and back again, and hands questions
 * about rights to that library.
 */
#include "server/user_check.h"

#include "server/users/login.h"
#include "server/web_text.h"

namespace qy::web {

bool HasRight(const std::vector<std::string>& rights, const std::string& type,
              const std::string& name) {
  return RightsAllow(rights, type, name);
}

TUserChecker TUserCheck::Checker() {
  // The lambda keeps a pointer to this object, which must therefore outlive the checker.
  return [this](const std::string& userId, const std::string& password,
                const std::string& newPassword, TCheckedUser& out) {
    if (userId.empty() || !newPassword.empty()) return false;
    const std::optional<TUserLogin> login = Check(userId, password);
    if (!login) return false;
    out.FullName = login->FullName;
    out.Rights = login->Rights;
    return true;
  };
}

std::optional<TUserLogin> TCheckerLogin::Check(const std::string& userId,
                                               const std::string& password) {
  if (userId.empty() || !checker_) return std::nullopt;
  const std::string id = Upper(userId);
  // The checker fills this in; it is read after a success, and an empty full name is replaced by
  // the id.
  TCheckedUser checked;
  if (!checker_(id, password, std::string(), checked)) return std::nullopt;
  return TUserLogin{id, checked.FullName.empty() ? id : checked.FullName, checked.Rights};
}

}  // namespace qy::web
