// A thin client of PostgreSQL over libpq, for the programs that keep shared
// state there (the web report server's nodes and their scheduler): one
// connection with text parameters and transactions, and a pool of them for
// several threads. Values go as parameters, never into the SQL text.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace qy::pg {

// A parameter: text, or SQL NULL.
using TParam = std::optional<std::string>;

class TResult {
 public:
  explicit TResult(pg_result* result) : result_(result, &Clear) {}
  int Rows() const;
  bool IsNull(int row, int column) const;
  std::string Text(int row, int column) const;
  long long Number(int row, int column) const;
  // Rows an INSERT, UPDATE or DELETE changed.
  long long Affected() const;

 private:
  static void Clear(pg_result* result);
  std::shared_ptr<pg_result> result_;
};

class TConnection {
 public:
  explicit TConnection(std::string connection) : info_(std::move(connection)) {}
  ~TConnection();
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  // Connects when not connected; raises 1200 with the server's message.
  void Open();
  bool IsOpen() const { return conn_ != nullptr; }
  void Close();
  // Whether the connection served a statement before (a lost one may just
  // be stale: the server restarted since).
  bool Used() const { return used_; }

  // Runs one statement. Raises 1201 when the connection is lost (it is then
  // closed) and 74 with the server's message for any other failure.
  TResult Exec(const std::string& sql, const std::vector<TParam>& params = {});
  // Runs `work` between BEGIN and COMMIT; an exception rolls it back.
  void Transaction(const std::function<void()>& work);

  // Waits up to `milliseconds` for a notification of a channel this
  // connection listens to; true when one (or more) came. Raises 1201 when the
  // connection is lost.
  bool WaitForNotification(int milliseconds);

 private:
  [[noreturn]] void Fail(const std::string& what);
  std::string info_;
  pg_conn* conn_ = nullptr;
  bool used_ = false;
};

// Connections for several threads: each call borrows one (opening it when
// needed) and gives it back. A connection found lost on its first statement
// after a pause is replaced and the work tried once more, so that a restarted
// server costs no request; a second loss raises 1201.
class TPool {
 public:
  explicit TPool(std::string connection) : info_(std::move(connection)) {}
  void Run(const std::function<void(TConnection&)>& work);
  const std::string& Info() const { return info_; }

 private:
  std::string info_;
  std::mutex lock_;
  std::vector<std::unique_ptr<TConnection>> idle_;
};

}  // namespace qy::pg
