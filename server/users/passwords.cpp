#include "server/users/passwords.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "lib/messages.h"

namespace qy {

namespace {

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
    return crypto_pwhash_str_verify(stored.c_str(), plain.data(), plain.size()) == 0
               ? TPasswordMatch::Yes
               : TPasswordMatch::No;
  }
  try {
    const std::string legacy = DPW(stored, PasswordGuard(stored.size()));
    return legacy.size() == plain.size() &&
                   sodium_memcmp(legacy.data(), plain.data(), plain.size()) == 0
               ? TPasswordMatch::YesButLegacy
               : TPasswordMatch::No;
  } catch (const ECorvalenError&) {
    return TPasswordMatch::No;  // not a scrambled value either
  }
}

// ----- The scrambler of older tables -----

namespace {

constexpr int kCodes = 224;  // character codes 32..255

int PwOffset(std::size_t i, int seed) {
  return static_cast<int>((i * 37 + i * i * 3 + static_cast<std::size_t>(seed) * 11) % kCodes);
}

int Code(char c) { return static_cast<unsigned char>(c) - 32; }
char Char(int code) { return static_cast<char>(static_cast<unsigned char>(32 + code)); }

// The position-weighted sum of the fillers at the even positions 2..2n-2.
int FillerSum(const std::string& text) {
  int sum = 0;
  for (std::size_t k = 1; 2 * k < text.size(); ++k)
    sum = (sum + static_cast<int>(k) * Code(text[2 * k - 1])) % kCodes;
  return sum;
}

bool BlankOrControl(char c) {
  const int u = static_cast<unsigned char>(c);
  return u <= 32 || (u >= 127 && u <= 160);
}

constexpr char kComma = ',';
constexpr char kCommaStandIn = 31;

}  // namespace

int PasswordGuard(std::size_t length) {
  return static_cast<int>((length * 2654435761u + 40503u) % 65521u);
}

std::string EPW(const std::string& plain, int guard) {
  if (guard != PasswordGuard(plain.size()) || plain.size() > 127)
    RaiseError(Msg::InternalError, "EPW");
  // The detail never holds the text: it is a password.
  for (char c : plain)
    if (static_cast<unsigned char>(c) < 32) RaiseError(Msg::ForbiddenCharacter, "EPW");
  if (plain.empty()) return {};
  StartSodium();
  std::string out;
  do {
    const int seed = static_cast<int>(randombytes_uniform(kCodes));
    out.assign(2 * plain.size(), ' ');
    for (std::size_t i = 1; i <= plain.size(); ++i) {
      out[2 * i - 2] = Char((Code(plain[i - 1]) + PwOffset(i, seed)) % kCodes);
      out[2 * i - 1] = Char(static_cast<int>(randombytes_uniform(kCodes)));
    }
    out.back() = Char((seed + FillerSum(out)) % kCodes);
    std::replace(out.begin(), out.end(), kComma, kCommaStandIn);
  } while (BlankOrControl(out.front()) || BlankOrControl(out.back()));
  return out;
}

std::string DPW(const std::string& scrambled, int guard) {
  if (guard != PasswordGuard(scrambled.size()) || scrambled.size() % 2)
    RaiseError(Msg::InternalError, "DPW");
  std::string text = scrambled;
  std::replace(text.begin(), text.end(), kCommaStandIn, kComma);
  if (text.empty()) return {};
  const int seed = ((Code(text.back()) - FillerSum(text)) % kCodes + kCodes) % kCodes;
  std::string plain(text.size() / 2, ' ');
  for (std::size_t i = 1; i <= plain.size(); ++i)
    plain[i - 1] = Char(((Code(text[2 * i - 2]) - PwOffset(i, seed)) % kCodes + kCodes) % kCodes);
  return plain;
}

// ----- Back-off -----

namespace {

constexpr std::size_t kMostIds = 4096;
constexpr auto kLongestWait = std::chrono::minutes(15);

std::string ThrottleKey(const std::string& userId) {
  std::string key = userId;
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
    if (entries_.size() >= kMostIds) Forget(now);
    if (entries_.size() >= kMostIds) return;
    it = entries_.emplace(key, Entry{}).first;
  }
  Entry& e = it->second;
  ++e.failures;
  if (e.failures >= kFreeTries) {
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
  if (entries_.size() >= kMostIds)
    std::erase_if(entries_, [](const auto& e) { return e.second.failures < kFreeTries; });
}

}  // namespace qy
