// Where the web report server keeps the state of its site that outlives one
// request: clients and contexts, the download table, the operating log, the
// queued runs (jobs) and the mails they sent, and the generation that a
// settings change starts. Two stores behind one interface:
//   - the files of the private folder when one process serves the site
//     (clients and contexts stay in that process's memory);
//   - PostgreSQL through libpq when several processes, on one machine or
//     several, serve it (setting "Storage=PostgreSQL").
// The calls run on any request or worker thread; a store that cannot reach
// its database raises 1200 (no connection) or 1201 (connection lost).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/users/user_tables.h"
#include "server/web_text.h"

namespace qy::web {

// One browser as the shared store keeps it (its id only as a hash).
struct TStoredClient {
  std::string Id;  // the cookie's value: hashed by the store, never stored
  std::string Token, RemoteAddress, UserId, FullName;
  std::vector<std::string> Rights;
  bool CookiesPending = false;
};

// One page flow as the shared store keeps it.
struct TStoredContext {
  std::string Id, ClientId;  // both hashed by the store
  TFields Params;
  std::string Exit, Path, Title, Prompt, Message, Next, Template, OutputFile;
  int ConfirmState = 0, PageCount = 0, CurrentPage = 0;
};

// A row of the download table ("Downloads.txt").
struct TDownloadRow {
  std::string FileName, Title;
  long long SizeKb = 0;
  std::string Updated;  // "dd/mm/yyyy hh:nn:ss"
};

// A queued run: a request below the server's address ("Run?Report=..."), run
// as the scheduler's runs are.
struct TJob {
  std::int64_t Id = 0;
  std::string Request;
  int Attempts = 0;  // this claim included
};

// What a claim found: a job, no job to run, or jobs that other nodes are
// claiming at this instant (locked rows are not an empty queue).
enum class TClaim { Got, Empty, Busy };

// The fields of the operating log's line, in column order.
inline constexpr const char* kOperatingLogHeader =
    "Date\tTime\tActiveConnections\tRemoteAddress\tUserId\tCommand\tReport\tDatabase\tView\t"
    "Format\tDest";

class TSiteStore {
 public:
  virtual ~TSiteStore() = default;

  // Whether other processes share the store: clients and contexts are then
  // read from it at each request and written back after it.
  virtual bool Shared() const = 0;

  // ----- Clients and contexts (a store that is not shared keeps none)
  // Stores the client under its id; `formerId` (its id before a login) is
  // forgotten.
  virtual void SaveClient(const TStoredClient& client, const std::string& formerId) = 0;
  virtual std::optional<TStoredClient> LoadClient(const std::string& id) = 0;
  // Stores the context, alive for `lifetimeSeconds` from now on.
  virtual void SaveContext(const TStoredContext& context, int lifetimeSeconds) = 0;
  // The context when it is alive and belongs to the client `clientId`.
  virtual std::optional<TStoredContext> LoadContext(const std::string& id,
                                                    const std::string& clientId) = 0;
  // Drops the expired contexts; gives the ids of those dropped when the
  // store knows them (their run folders go too).
  virtual std::vector<std::string> DropExpiredContexts() = 0;
  // A restart: every client and context is forgotten.
  virtual void ForgetClients() = 0;

  // ----- Download table and operating log
  // Adds a row, replacing the row of the same file name.
  virtual void AddDownload(const TDownloadRow& row) = 0;
  virtual std::vector<TDownloadRow> Downloads() = 0;
  // Appends one line (cells in the order of kOperatingLogHeader).
  virtual void AppendOperatingLog(const std::vector<std::string>& cells) = 0;
  virtual void EraseOperatingLog() = 0;

  // ----- Jobs
  virtual std::int64_t QueueJob(const std::string& request) = 0;
  // Claims the oldest job that is queued, or running with its lease run out,
  // and has had fewer than `maxAttempts` attempts; its lease ends
  // `leaseSeconds` after the database's now. A job whose lease ran out at
  // its last attempt is marked failed.
  virtual TClaim ClaimJob(const std::string& node, int leaseSeconds, int maxAttempts,
                          TJob& job) = 0;
  // After an empty claim: waits until a job is queued (or the generation
  // changes) or `milliseconds` have passed. True when woken by either.
  virtual bool WaitForJobs(int milliseconds) = 0;
  // Moves the lease on; false when the node no longer holds the job.
  virtual bool RenewLease(std::int64_t job, const std::string& node, int leaseSeconds) = 0;
  // The node's run of the job ended: done when `error` is empty, else
  // queued again for a later attempt (failed after the last one).
  virtual void FinishJob(std::int64_t job, const std::string& node, const std::string& error,
                         int maxAttempts) = 0;
  // Sends a job's mail to those of `recipients` it was not sent to yet:
  // `send` gets them; they count as sent only when it returns. A job run
  // again never mails anyone twice.
  virtual void MailOnce(std::int64_t job, const std::vector<std::string>& recipients,
                        const std::function<void(const std::vector<std::string>&)>& send) = 0;

  // ----- Scheduled tasks (a store that is not shared leaves them to the
  // scheduler program's task file, and gives nothing here)
  // The task file's text of the site's tasks.
  virtual std::optional<std::string> TaskText() = 0;
  // Replaces the site's tasks (name, entry), unchanged ones keeping their
  // next time.
  virtual void ReplaceTasks(const std::vector<std::pair<std::string, std::string>>& entries) = 0;
  // The schedule list of the site's tasks.
  virtual std::optional<std::string> ScheduleText() = 0;
  // What the node's scheduler program is given to reach the store (empty:
  // it posts its runs to the server).
  virtual std::string SchedulerConnection() const = 0;

  // ----- Generations
  // The settings' generation: a node that sees it change restarts.
  virtual std::int64_t Generation() = 0;
  // Starts the next generation and gives it.
  virtual std::int64_t NextGeneration() = 0;
};

// The files of the private folder: "Downloads.txt" and "OperatingLog.txt"
// (each under a file lock), jobs and generations in memory.
std::unique_ptr<TSiteStore> MakeFileSiteStore(const std::string& privateFolder);

// PostgreSQL through libpq: `connection` is a libpq connection string (a
// password, when the role needs one, comes from the libpq password file, not
// the settings). The tables are made when missing. With `privateFolder`, each
// download row is also written to its "Downloads.txt" (which the private
// folder's downloads report reads).
std::unique_ptr<TSiteStore> MakePgSiteStore(const std::string& connection,
                                            const std::string& privateFolder = {});

// The users, groups and rights as PostgreSQL tables: imported from the
// private folder's files when the tables were never filled, and each change
// written to the files as well, in their format unchanged; another process's
// changes since this one last read them show in Changed().
class TPgUserStore : public TUserStore {
 public:
  virtual ~TPgUserStore() = default;
  // Whether the tables changed since the last Load() of this store.
  virtual bool Changed() = 0;
};
std::unique_ptr<TPgUserStore> MakePgUserStore(const std::string& connection,
                                              const std::string& privateFolder);

// The SHA-256 of a secret id in hexadecimal: what the store keeps of it.
std::string IdHash(const std::string& id);

}  // namespace qy::web
