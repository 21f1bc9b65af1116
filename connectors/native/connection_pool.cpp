/*
 * Keeps open connections for reuse and finds them by a key built from location and login. A reader
 * builds the key with ConnectionKey, tries Find, and hands a new connection to Add. The pool owns
 * what it is given; the returned pointers are borrowed and end when RemoveIf or Clear drops the
 * connection.
 */
#include "connectors/native/connection_pool.h"

#include <sodium.h>

#include <algorithm>

#include "connectors/framework/line_lists.h"
#include "lib/messages.h"
#include "platform/nocase.h"

namespace qy {

namespace {

// A key made at random once per process: the digest of a password cannot be
// compared with digests computed elsewhere.
const unsigned char* DigestKey() {
  static unsigned char key[crypto_generichash_KEYBYTES];
  static std::once_flag once;
  // If this throws, call_once stays unset and the next call tries again.
  std::call_once(once, [] {
    if (sodium_init() < 0) RaiseError(Msg::InternalError, "sodium_init");
    randombytes_buf(key, sizeof key);
  });
  return key;
}

std::string Digest(const std::string& password) {
  unsigned char hash[crypto_generichash_BYTES];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(password.data()),
                     password.size(), DigestKey(), crypto_generichash_KEYBYTES);
  static const char* const hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : hash) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

}  // namespace

std::string ConnectionKey(const std::string& location, const std::string& user,
                          const std::string& password) {
  // The line breaks keep "ab" + "c" apart from "a" + "bc".
  return location + '\n' + user + '\n' + Digest(password);
}

TPooledConnection* TConnectionPool::Find(const std::string& key) {
  std::lock_guard lock(mutex_);
  for (const auto& c : items_)
    if (nocase::Equal(c->Key, key)) return c.get();
  return nullptr;
}

TPooledConnection* TConnectionPool::Add(std::unique_ptr<TPooledConnection> connection) {
  std::lock_guard lock(mutex_);
  // Growing the vector moves the owning pointers, not the connections, so pointers given out
  // earlier stay valid.
  items_.push_back(std::move(connection));
  return items_.back().get();
}

void TConnectionPool::RemoveIf(const std::function<bool(const TPooledConnection&)>& drop) {
  std::lock_guard lock(mutex_);
  // Going backwards, an erase shifts only entries already visited. The mutex is not recursive, so
  // neither drop nor a connection's destructor may call the pool.
  for (std::size_t i = items_.size(); i-- > 0;) {
    if (!drop(*items_[i])) continue;
    try {
      items_[i].reset();
    } catch (...) {
    }
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

int TConnectionPool::Count(const std::function<bool(const TPooledConnection&)>& which) {
  std::lock_guard lock(mutex_);
  return static_cast<int>(
      std::count_if(items_.begin(), items_.end(), [&](const auto& c) { return which(*c); }));
}

void TConnectionPool::Clear() {
  RemoveIf([](const TPooledConnection&) { return true; });
}

}  // namespace qy
