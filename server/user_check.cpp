#include "server/user_check.h"

#include <sodium.h>

#include <fstream>
#include <stdexcept>

#include "server/web_text.h"

namespace qy::web {

bool HasRight(const std::vector<std::string>& rights, const std::string& type,
              const std::string& name) {
  for (const std::string& line : rights) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos || !SameText(line.substr(0, tab), type)) continue;
    const std::string pattern = line.substr(tab + 1);
    if (pattern == "*" || SameText(pattern, name)) return true;
    if (!pattern.empty() && pattern.back() == '*' && name.size() >= pattern.size() - 1 &&
        SameText(name.substr(0, pattern.size() - 1), pattern.substr(0, pattern.size() - 1)))
      return true;
  }
  return false;
}

std::string HashPassword(const std::string& password) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium");
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("out of memory");
  return hash;
}

std::optional<TUserLogin> TLoginFile::Check(const std::string& userId,
                                            const std::string& password) {
  if (sodium_init() < 0 || userId.empty()) return std::nullopt;
  std::ifstream in(path_);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto tab1 = line.find('\t');
    const auto tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string::npos || !SameText(line.substr(0, tab1), userId)) continue;
    const std::string hash = line.substr(tab1 + 1, tab2 - tab1 - 1);
    if (crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) != 0)
      return std::nullopt;
    TUserLogin login{Upper(userId), line.substr(0, tab1), {}};
    std::string rights = line.substr(tab2 + 1);
    std::size_t at = 0;
    while (at <= rights.size()) {
      const auto bar = rights.find('|', at);
      const std::string right = rights.substr(at, bar == std::string::npos ? bar : bar - at);
      const auto blank = right.find(' ');
      if (blank != std::string::npos)
        login.Rights.push_back(right.substr(0, blank) + "\t" + right.substr(blank + 1));
      if (bar == std::string::npos) break;
      at = bar + 1;
    }
    return login;
  }
  return std::nullopt;
}

}  // namespace qy::web
