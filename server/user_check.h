// How the server checks a login and learns the user's rights. The server
// goes through this interface only, so the user tables can change without
// touching the request handling.
#pragma once

#include <optional>
#include <string>
#include <vector>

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
};

// Whether `rights` hold the right `type` `name`: a right's name is the
// name itself (any case), "*", or a prefix ended by "*" ("sales/*").
bool HasRight(const std::vector<std::string>& rights, const std::string& type,
              const std::string& name);

// A login file: one line a user, "UserId" TAB Argon2id hash TAB rights
// separated by "|" ("Command Run|Report sales/*"). Read at each check.
class TLoginFile : public TUserCheck {
 public:
  explicit TLoginFile(std::string path) : path_(std::move(path)) {}
  std::optional<TUserLogin> Check(const std::string& userId, const std::string& password) override;

 private:
  std::string path_;
};

// The Argon2id hash of a password, in the library's text form.
std::string HashPassword(const std::string& password);

}  // namespace qy::web
