/*
 * Stores and checks passwords through libsodium and delays repeated failed logins. MatchPassword
 * tells the kind of a stored value by its prefix: a hash is verified, anything else is unscrambled
 * and reported as legacy when it matches. TLoginThrottle keeps its counts in one map under a
 * mutex; a caller asks MayTry before checking a password and afterwards reports Failed or
 * Succeeded.
 */
#include "server/users/passwords.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "lib/messages.h"

namespace qy {

namespace {

// sodium_init returns 1 when the library is already initialised, so only a negative result is an
// error.
void StartSodium() {
  // Safe to call from any thread, any number of times.
  if (sodium_init() < 0) RaiseError(Msg::InternalError, "sodium_init");
}

constexpr std::string_view kHashPrefix = "$argon2id$";

}  // namespace

std::string HashPassword(const std::string& plain, TPasswordCost cost) {
  StartSodium();
  const bool least = cost == TPasswordCost::Minimum;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, plain.data(), plain.size(),
                            least ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            least ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    RaiseError(Msg::InternalError, "crypto_pwhash_str");
  return out;
}

bool IsPasswordHash(std::string_view stored) { return stored.starts_with(kHashPrefix); }

TPasswordMatch MatchPassword(const std::string& stored, const std::string& plain) {
  if (stored.empty()) return TPasswordMatch::No;
  if (IsPasswordHash(stored)) {
    StartSodium();
    // The verifier reads salt and work factors out of the stored text, which it needs
    // null-terminated, hence c_str.
    return crypto_pwhash_str_verify(stored.c_str(), plain.data(), plain.size()) == 0
               ? TPasswordMatch::Yes
               : TPasswordMatch::No;
  }
  try {
    const std::string legacy = DPW(stored, PasswordGuard(stored.size()));
    // The sizes must be compared first, since sodium_memcmp reads the same number of bytes from
    // both buffers.
    return legacy.size() == plain.size() &&
                   sodium_memcmp(legacy.data(), plain.data(), plain.size()) == 0
               ? TPasswordMatch::YesButLegacy
               : TPasswordMatch::No;
  } catch (const ECorvalenError&) {
    return TPasswordMatch::No;  // not a scrambled value either
  }
}

// ----- Back-off -----

namespace {

constexpr std::size_t kMostIds = 4096;
constexpr auto kLongestWait = std::chrono::minutes(15);

std::string ThrottleKey(const std::string& userId) {
  std::string key = userId;
  // Passing a negative char to toupper is undefined, so bytes above 127 go through unsigned char.
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

TLoginThrottle::TLoginThrottle(Clock clock) : clock_(std::move(clock)) {}

bool TLoginThrottle::MayTry(const std::string& userId) {
  const auto now = clock_();
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(ThrottleKey(userId));
  return it == entries_.end() || it->second.notBefore <= now;
}

void TLoginThrottle::Failed(const std::string& userId) {
  const auto now = clock_();
  std::lock_guard lock(mutex_);
  const std::string key = ThrottleKey(userId);
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    // Only a new id needs room; ids already in the map go on counting when it is full.
    if (entries_.size() >= kMostIds) Forget(now);
    if (entries_.size() >= kMostIds) return;
    it = entries_.emplace(key, Entry{}).first;
  }
  Entry& e = it->second;
  ++e.failures;
  if (e.failures >= kFreeTries) {
    // The fifth failure gives 0 doublings and a wait of 1 second, the sixth 2 seconds, the
    // fourteenth 512. From the fifteenth on, 1024 seconds is cut to the 900 of kLongestWait. The
    // limit of 10 also keeps the shift within an int however high the count goes.
    const int doublings = std::min(e.failures - kFreeTries, 10);
    e.notBefore = now + std::min<std::chrono::steady_clock::duration>(
                            std::chrono::seconds(1 << doublings), kLongestWait);
  }
}

void TLoginThrottle::Succeeded(const std::string& userId) {
  std::lock_guard lock(mutex_);
  entries_.erase(ThrottleKey(userId));
}

// Drops the ids whose wait ended long ago, then those still within their free tries.
void TLoginThrottle::Forget(std::chrono::steady_clock::time_point now) {
  std::erase_if(entries_, [&](const auto& e) { return e.second.notBefore + kLongestWait < now; });
  // The second pass runs only if the first left the map full, and it spares the ids that have
  // reached kFreeTries.
  if (entries_.size() >= kMostIds)
    std::erase_if(entries_, [](const auto& e) { return e.second.failures < kFreeTries; });
}

}  // namespace qy
