// The connections of one connector library, shared by its readers. A
// connection serves one location for one login: its key is the location, the
// user and a keyed digest of the password, so that a reader with other
// credentials never borrows another user's connection and no password is kept.
// Every access holds the pool's mutex (the web server runs requests on several
// threads).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qy {

// Key of a connection: location, user and a digest of the password.
std::string ConnectionKey(const std::string& location, const std::string& user,
                          const std::string& password);

// One pooled connection; the engine-specific part derives from it and frees
// its handles in its destructor.
class TPooledConnection {
 public:
  virtual ~TPooledConnection() = default;
  std::string Key;
  std::string Location;
  std::string DriverName;
};

class TConnectionPool {
 public:
  TConnectionPool() = default;
  ~TConnectionPool() { Clear(); }
  TConnectionPool(const TConnectionPool&) = delete;
  TConnectionPool& operator=(const TConnectionPool&) = delete;

  // The connection of that key (compared ignoring case), null when none.
  TPooledConnection* Find(const std::string& key);
  TPooledConnection* Add(std::unique_ptr<TPooledConnection> connection);
  // Releases the connections for which `drop` answers true.
  void RemoveIf(const std::function<bool(const TPooledConnection&)>& drop);
  int Count(const std::function<bool(const TPooledConnection&)>& which);
  // Frees every connection, last to first, a failing one not stopping the rest.
  void Clear();

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<TPooledConnection>> items_;
};

}  // namespace qy
