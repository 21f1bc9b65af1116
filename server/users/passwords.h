// Login passwords: Argon2id hashes (libsodium) stored with their "$argon2id$"
// prefix in the user table's Password column; the reversible scrambler of
// older tables, read once at a user's next login and then replaced by a
// hash; and the back-off that slows down guessing.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "lib/password_scrambler.h"

namespace qy {

// Work factors of a hash: logins use the interactive ones; tests may use the
// smallest to stay fast (a hash records its own factors, so either verifies).
enum class TPasswordCost { Interactive, Minimum };

// A salted Argon2id hash of `plain` ("$argon2id$v=19$m=...").
std::string HashPassword(const std::string& plain, TPasswordCost cost = TPasswordCost::Interactive);
// Whether a stored value is such a hash (else it is scrambled or empty).
bool IsPasswordHash(std::string_view stored);

// The result of checking a password against a stored value.
enum class TPasswordMatch { No, Yes, YesButLegacy };
// An empty stored value never matches; a hash is verified; any other value is
// unscrambled (DPW, lib/password_scrambler.h) and compared exactly: a match says the caller should
// store a hash in its place.
TPasswordMatch MatchPassword(const std::string& stored, const std::string& plain);

// Failed logins per user id (ignoring case): from the fifth failure in a row
// each further attempt waits, doubling from one second up to fifteen
// minutes; a success clears the count. Thread-safe; holds at most a few
// thousand ids, forgetting those whose wait has long passed.
class TLoginThrottle {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit TLoginThrottle(Clock clock = std::chrono::steady_clock::now);
  // False while `userId` must still wait: the attempt is refused unchecked.
  bool MayTry(const std::string& userId);
  void Failed(const std::string& userId);
  void Succeeded(const std::string& userId);

  static constexpr int kFreeTries = 5;

 private:
  struct Entry {
    int failures = 0;
    std::chrono::steady_clock::time_point notBefore{};
  };
  void Forget(std::chrono::steady_clock::time_point now);

  Clock clock_;
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace qy
