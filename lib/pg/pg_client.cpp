/*
 * Carries statements to PostgreSQL and sorts their failures. TPool::Run lends a thread a
 * TConnection, whose Exec connects on demand and wraps the answer in a TResult, which frees it. A
 * refused statement raises 74 and leaves the connection open; a lost connection is closed by Fail
 * and raises 1201, the number on which the pool decides to try again. A TConnection has no lock of
 * its own and serves one thread at a time.
 */
#include "lib/pg/pg_client.h"

#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>

#include "lib/messages.h"

namespace qy::pg {

void TResult::Clear(pg_result* result) { PQclear(result); }
int TResult::Rows() const { return PQntuples(result_.get()); }
bool TResult::IsNull(int row, int column) const {
  return PQgetisnull(result_.get(), row, column) != 0;
}
// SQL NULL reads as an empty text here and as 0 in Number; IsNull tells them apart. The row must
// be below Rows().
std::string TResult::Text(int row, int column) const {
  return PQgetvalue(result_.get(), row, column);
}
long long TResult::Number(int row, int column) const {
  return std::atoll(PQgetvalue(result_.get(), row, column));
}
long long TResult::Affected() const { return std::atoll(PQcmdTuples(result_.get())); }

TConnection::~TConnection() { Close(); }

void TConnection::Close() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
  used_ = false;
}

void TConnection::Open() {
  if (conn_) return;
  PGconn* conn = PQconnectdb(info_.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    // The message belongs to the connection, so it is copied before PQfinish frees it.
    std::string message = PQerrorMessage(conn);
    PQfinish(conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
      message.pop_back();
    RaiseError(Msg::DatabaseConnectionFailed, message);
  }
  // The server's notices ("already exists, skipping") are not errors.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  conn_ = conn;
  used_ = false;
}

void TConnection::Fail(const std::string& what) {
  std::string message = conn_ ? PQerrorMessage(conn_) : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    Close();
    RaiseError(Msg::DatabaseConnectionLost, message.empty() ? what : message);
  }
  RaiseError(Msg::SqlServerError, message.empty() ? what : message);
}

TResult TConnection::Exec(const std::string& sql, const std::vector<TParam>& params) {
  Open();
  std::vector<const char*> values;
  values.reserve(params.size());
  // The pointers borrow the texts in `params`, which must stay in place until the call returns; a
  // null pointer sends SQL NULL.
  for (const TParam& p : params) values.push_back(p ? p->c_str() : nullptr);
  PGresult* raw = PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0);
  // Owns the result from here on, so the raises below free it too.
  TResult result(raw);
  const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    if (raw && PQstatus(conn_) == CONNECTION_OK) {
      std::string message = PQresultErrorMessage(raw);
      while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
      used_ = true;
      RaiseError(Msg::SqlServerError, message);
    }
    Fail(sql);
  }
  used_ = true;
  return result;
}

void TConnection::Transaction(const std::function<void()>& work) {
  // Must not be nested: PostgreSQL only warns at a second BEGIN, and the inner COMMIT would end
  // the outer transaction.
  Exec("BEGIN");
  try {
    work();
    Exec("COMMIT");
  } catch (...) {
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) {
      // Sent without Exec, so that a failing ROLLBACK cannot raise and hide the first error.
      PGresult* rollback = PQexec(conn_, "ROLLBACK");
      PQclear(rollback);
    }
    throw;
  }
}

bool TConnection::WaitForNotification(int milliseconds) {
  Open();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    // Input is read and the queue emptied before any wait, so a notification already received
    // returns at once. Other traffic only wakes the loop, which waits for what is left until
    // `end`.
    if (PQconsumeInput(conn_) == 0) Fail("LISTEN");
    bool any = false;
    while (PGnotify* note = PQnotifies(conn_)) {
      any = true;
      PQfreemem(note);
    }
    if (any) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd fd{PQsocket(conn_), POLLIN, 0};
    if (fd.fd < 0) Fail("LISTEN");
    ::poll(&fd, 1, static_cast<int>(left));
  }
}

void TPool::Run(const std::function<void(TConnection&)>& work) {
  for (int attempt = 0;; ++attempt) {
    std::unique_ptr<TConnection> connection;
    {
      std::lock_guard lock(lock_);
      if (!idle_.empty()) {
        connection = std::move(idle_.back());
        idle_.pop_back();
      }
    }
    if (!connection) connection = std::make_unique<TConnection>(info_);
    // Read before the work runs, since losing the connection closes it and resets both flags.
    const bool stale = connection->IsOpen() && connection->Used();
    try {
      work(*connection);
    } catch (const ECorvalenError& e) {
      // The whole of `work` runs again, so it must bear being repeated from its start.
      if (e.Number() == Msg::DatabaseConnectionLost && stale && attempt == 0) continue;
      if (connection->IsOpen()) {
        std::lock_guard lock(lock_);
        idle_.push_back(std::move(connection));
      }
      throw;
    }
    std::lock_guard lock(lock_);
    // With 16 already idle, this connection is not kept and closes on return.
    if (idle_.size() < 16) idle_.push_back(std::move(connection));
    return;
  }
}

}  // namespace qy::pg
