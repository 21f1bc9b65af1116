// The site store and the user tables in PostgreSQL, for several server
// processes: every node reads and writes the same tables, jobs are claimed
// with SELECT ... FOR UPDATE SKIP LOCKED under a lease timed by the
// database's clock, and LISTEN wakes the idle nodes.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "lib/QyLib.h"
#include "lib/messages.h"
#include "lib/pg/pg_client.h"
#include "programs/taskclock/task_queue.h"
#include "server/site_store.h"

namespace qy::web {

namespace {

using TPgConnection = pg::TConnection;
using pg::TParam;

// The tables, made once by whichever node comes first (an advisory lock
// keeps two starting nodes from making them at the same time).
constexpr const char* kSchema[] = {
    "SELECT pg_advisory_xact_lock(7480321)",
    "CREATE SCHEMA IF NOT EXISTS pressvane",
    "CREATE TABLE IF NOT EXISTS pressvane.generation (one boolean PRIMARY KEY DEFAULT true "
    "CHECK (one), config bigint NOT NULL DEFAULT 1, users bigint NOT NULL DEFAULT 0, "
    "users_imported boolean NOT NULL DEFAULT false)",
    "INSERT INTO pressvane.generation DEFAULT VALUES ON CONFLICT DO NOTHING",
    "CREATE TABLE IF NOT EXISTS pressvane.clients (id_hash text PRIMARY KEY, token text NOT NULL, "
    "remote_address text NOT NULL, user_id text NOT NULL, full_name text NOT NULL, "
    "rights text NOT NULL, cookies_pending boolean NOT NULL, "
    "updated timestamptz NOT NULL DEFAULT now())",
    "CREATE TABLE IF NOT EXISTS pressvane.contexts (id_hash text PRIMARY KEY, "
    "client_hash text NOT NULL, params text NOT NULL, exit_to text NOT NULL, path text NOT NULL, "
    "title text NOT NULL, prompt text NOT NULL, message text NOT NULL, next text NOT NULL, "
    "template text NOT NULL, output_file text NOT NULL, confirm_state int NOT NULL, "
    "page_count int NOT NULL, current_page int NOT NULL, expires timestamptz NOT NULL)",
    "CREATE TABLE IF NOT EXISTS pressvane.downloads (file_key text PRIMARY KEY, "
    "file_name text NOT NULL, title text NOT NULL, size_kb bigint NOT NULL, "
    "updated text NOT NULL, position bigserial)",
    "CREATE TABLE IF NOT EXISTS pressvane.operating_log (id bigserial PRIMARY KEY, "
    "logged timestamptz NOT NULL DEFAULT now(), day text, time text, active_connections text, "
    "remote_address text, user_id text, command text, report text, database text, view text, "
    "format text, dest text)",
    "CREATE TABLE IF NOT EXISTS pressvane.jobs (id bigserial PRIMARY KEY, request text NOT NULL, "
    "task text, state text NOT NULL DEFAULT 'queued', node text, "
    "attempts int NOT NULL DEFAULT 0, lease_until timestamptz, "
    "queued timestamptz NOT NULL DEFAULT now(), started timestamptz, finished timestamptz, "
    "error text)",
    "CREATE INDEX IF NOT EXISTS jobs_open ON pressvane.jobs (id) "
    "WHERE state IN ('queued', 'running')",
    "CREATE TABLE IF NOT EXISTS pressvane.job_mails (job bigint NOT NULL, "
    "recipient text NOT NULL, sent timestamptz NOT NULL DEFAULT now(), "
    "PRIMARY KEY (job, recipient))",
    "CREATE TABLE IF NOT EXISTS pressvane.tasks (name text PRIMARY KEY, entry text NOT NULL, "
    "position int NOT NULL, next_at timestamptz, one_shot boolean NOT NULL DEFAULT false)",
    "CREATE TABLE IF NOT EXISTS pressvane.users (position int NOT NULL, user_id text NOT NULL, "
    "last_name text NOT NULL, first_name text NOT NULL, password text NOT NULL, "
    "group1 text NOT NULL, group2 text NOT NULL, group3 text NOT NULL, group4 text NOT NULL, "
    "group5 text NOT NULL)",
    "CREATE TABLE IF NOT EXISTS pressvane.groups (position int NOT NULL, group_id text NOT NULL, "
    "description text NOT NULL)",
    "CREATE TABLE IF NOT EXISTS pressvane.rights (position int NOT NULL, "
    "group_id text NOT NULL, resource_type text NOT NULL, resource_name text NOT NULL)",
};

// The statements share one transaction because the advisory lock taken by the first is held until
// the transaction ends: a second node waits there, then passes over the existing tables by IF NOT
// EXISTS. The lock must therefore stay first in kSchema.
void MakeTables(pg::TPool& pool) {
  pool.Run([](TPgConnection& db) {
    db.Transaction([&] {
      for (const char* statement : kSchema) db.Exec(statement);
    });
  });
}

// Fields as "name=value" lines of percent-encoded text: one text column.
std::string FieldsText(const TFields& fields) {
  // The pairs are joined by "&": ("a", "1") and ("b", "2") give "a=1&b=2". Encoding keeps a "&" or
  // "=" inside a value from being taken for a separator when LoadContext parses the text.
  std::string text;
  for (const auto& [name, value] : fields)
    text += (text.empty() ? "" : "&") + UrlEncode(name) + "=" + UrlEncode(value);
  return text;
}

std::string LinesText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    // Without a further newline, min cuts npos to the end of the text. For "a\nb", end is 1 and
    // gives "a", at becomes 2, end 3 gives "b", and at 4 stops the loop. An empty text gives no
    // lines.
    const auto end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The channels the nodes listen to.
constexpr const char* kJobsChannel = "pressvane_jobs";

// Keeps the site's state in rows that the nodes share. Statements go through pool_, while
// listener_ is a connection of its own, since LISTEN belongs to one session. Ids of clients and
// contexts reach the tables only as IdHash, so lookups hash the given id. Leases and lifetimes are
// measured with the database's now(), so the nodes' clocks need not agree.
class TPgSiteStore final : public TSiteStore {
 public:
  TPgSiteStore(const std::string& connection, const std::string& privateFolder)
      : pool_(connection),
        listener_(connection),
        files_(privateFolder.empty() ? nullptr : MakeFileSiteStore(privateFolder)) {
    MakeTables(pool_);
  }

  bool Shared() const override { return true; }

  void SaveClient(const TStoredClient& client, const std::string& formerId) override {
    pool_.Run([&](TPgConnection& db) {
      db.Transaction([&] {
        // A client given a new id loses its old row in the transaction that writes the new one, so
        // other nodes see one of the two and never both. With an unchanged id the upsert below
        // overwrites the row.
        if (!formerId.empty() && formerId != client.Id)
          db.Exec("DELETE FROM pressvane.clients WHERE id_hash = $1", {IdHash(formerId)});
        db.Exec(
            "INSERT INTO pressvane.clients (id_hash, token, remote_address, user_id, full_name, "
            "rights, cookies_pending) VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (id_hash) DO "
            "UPDATE SET token = $2, remote_address = $3, user_id = $4, full_name = $5, "
            "rights = $6, cookies_pending = $7, updated = now()",
            {IdHash(client.Id), client.Token, client.RemoteAddress, client.UserId, client.FullName,
             LinesText(client.Rights), std::string(client.CookiesPending ? "true" : "false")});
      });
    });
  }

  std::optional<TStoredClient> LoadClient(const std::string& id) override {
    std::optional<TStoredClient> client;
    pool_.Run([&](TPgConnection& db) {
      const pg::TResult row = db.Exec(
          "SELECT token, remote_address, user_id, full_name, rights, cookies_pending "
          "FROM pressvane.clients WHERE id_hash = $1",
          {IdHash(id)});
      if (row.Rows() != 1) return;
      // The id comes from the caller, as the row has only its hash. Rights are split back into
      // lines, and "t" is how PostgreSQL writes a true boolean as text.
      client = TStoredClient{id,
                             row.Text(0, 0),
                             row.Text(0, 1),
                             row.Text(0, 2),
                             row.Text(0, 3),
                             TextLines(row.Text(0, 4)),
                             row.Text(0, 5) == "t"};
    });
    return client;
  }

  void SaveContext(const TStoredContext& c, int lifetimeSeconds) override {
    pool_.Run([&](TPgConnection& db) {
      // The parameters follow the column list by position and the update reuses the same numbers,
      // so a new column has to be added in all three places. Each save starts the lifetime anew:
      // 600 seconds mean ten minutes from this transaction's now().
      db.Exec(
          "INSERT INTO pressvane.contexts (id_hash, client_hash, params, exit_to, path, title, "
          "prompt, message, next, template, output_file, confirm_state, page_count, "
          "current_page, expires) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, "
          "$13, $14, now() + make_interval(secs => $15)) ON CONFLICT (id_hash) DO UPDATE SET "
          "client_hash = $2, params = $3, exit_to = $4, path = $5, title = $6, prompt = $7, "
          "message = $8, next = $9, template = $10, output_file = $11, confirm_state = $12, "
          "page_count = $13, current_page = $14, expires = now() + make_interval(secs => $15)",
          {IdHash(c.Id), IdHash(c.ClientId), FieldsText(c.Params), c.Exit, c.Path, c.Title,
           c.Prompt, c.Message, c.Next, c.Template, c.OutputFile, std::to_string(c.ConfirmState),
           std::to_string(c.PageCount), std::to_string(c.CurrentPage),
           std::to_string(lifetimeSeconds)});
    });
  }

  std::optional<TStoredContext> LoadContext(const std::string& id,
                                            const std::string& clientId) override {
    std::optional<TStoredContext> context;
    pool_.Run([&](TPgConnection& db) {
      // An unknown id, another client's context and an expired one all end in an empty result.
      // Reading does not extend the lifetime. The index in each Text and Number call below is the
      // column's place in this list, confirm_state being 9.
      const pg::TResult row = db.Exec(
          "SELECT params, exit_to, path, title, prompt, message, next, template, output_file, "
          "confirm_state, page_count, current_page FROM pressvane.contexts "
          "WHERE id_hash = $1 AND client_hash = $2 AND expires > now()",
          {IdHash(id), IdHash(clientId)});
      if (row.Rows() != 1) return;
      TStoredContext c;
      c.Id = id;
      c.ClientId = clientId;
      c.Params = ParseUrlFields(row.Text(0, 0));
      c.Exit = row.Text(0, 1);
      c.Path = row.Text(0, 2);
      c.Title = row.Text(0, 3);
      c.Prompt = row.Text(0, 4);
      c.Message = row.Text(0, 5);
      c.Next = row.Text(0, 6);
      c.Template = row.Text(0, 7);
      c.OutputFile = row.Text(0, 8);
      c.ConfirmState = static_cast<int>(row.Number(0, 9));
      c.PageCount = static_cast<int>(row.Number(0, 10));
      c.CurrentPage = static_cast<int>(row.Number(0, 11));
      context = std::move(c);
    });
    return context;
  }

  // The rows keep only hashes: the run folders of expired contexts are
  // found by the nodes that made them.
  std::vector<std::string> DropExpiredContexts() override {
    pool_.Run([](TPgConnection& db) {
      // Contexts go first, so that a client whose last context has just expired can be dropped in
      // the same pass. A client goes only when it has no context left and its row was not saved
      // for a day.
      db.Exec("DELETE FROM pressvane.contexts WHERE expires <= now()");
      db.Exec(
          "DELETE FROM pressvane.clients c WHERE updated < now() - interval '1 day' AND NOT "
          "EXISTS (SELECT 1 FROM pressvane.contexts x WHERE x.client_hash = c.id_hash)");
    });
    return {};
  }

  void ForgetClients() override {
    pool_.Run([](TPgConnection& db) {
      db.Transaction([&] {
        db.Exec("DELETE FROM pressvane.contexts");
        db.Exec("DELETE FROM pressvane.clients");
      });
    });
  }

  void AddDownload(const TDownloadRow& row) override {
    pool_.Run([&](TPgConnection& db) {
      db.Transaction([&] {
        // The upper-case key makes "Sales.pdf" replace "SALES.PDF". Deleting and inserting, rather
        // than updating, draws a new position, so a file made again moves to the end of the list
        // in Downloads.
        db.Exec("DELETE FROM pressvane.downloads WHERE file_key = upper($1)", {row.FileName});
        db.Exec(
            "INSERT INTO pressvane.downloads (file_key, file_name, title, size_kb, updated) "
            "VALUES (upper($1), $1, $2, $3, $4)",
            {row.FileName, row.Title, std::to_string(row.SizeKb), row.Updated});
      });
    });
    if (files_) files_->AddDownload(row);
  }

  std::vector<TDownloadRow> Downloads() override {
    std::vector<TDownloadRow> rows;
    pool_.Run([&](TPgConnection& db) {
      rows.clear();
      const pg::TResult found = db.Exec(
          "SELECT file_name, title, size_kb, updated FROM pressvane.downloads ORDER BY position");
      for (int i = 0; i < found.Rows(); ++i)
        rows.push_back({found.Text(i, 0), found.Text(i, 1), found.Number(i, 2), found.Text(i, 3)});
    });
    return rows;
  }

  void AppendOperatingLog(const std::vector<std::string>& cells) override {
    std::vector<TParam> params(cells.begin(), cells.end());
    // The statement has eleven placeholders, so the list is brought to exactly that: nine cells
    // get two default parameters at the end, and cells past the eleventh are dropped.
    params.resize(11);
    pool_.Run([&](TPgConnection& db) {
      db.Exec(
          "INSERT INTO pressvane.operating_log (day, time, active_connections, remote_address, "
          "user_id, command, report, database, view, format, dest) "
          "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
          params);
    });
  }

  void EraseOperatingLog() override {
    pool_.Run([](TPgConnection& db) { db.Exec("DELETE FROM pressvane.operating_log"); });
  }

  std::int64_t QueueJob(const std::string& request) override {
    std::int64_t id = 0;
    pool_.Run([&](TPgConnection& db) {
      db.Transaction([&] {
        id = db.Exec("INSERT INTO pressvane.jobs (request) VALUES ($1) RETURNING id", {request})
                 .Number(0, 0);
        // The notice is part of the transaction, so PostgreSQL delivers it at commit, when the new
        // row can already be seen by the node it wakes. Without a commit there is neither job nor
        // notice.
        db.Exec(std::string("NOTIFY ") + kJobsChannel);
      });
    });
    return id;
  }

  // Gives up jobs that have used their attempts, claims the oldest due one and, if it got none,
  // finds out why. An attempt is counted at the claim, so a run whose node died counts too. With
  // maxAttempts 3 a job can be claimed at 0, 1 and 2; if the third run's lease expires, attempts
  // is 3 and the first statement marks the job failed.
  TClaim ClaimJob(const std::string& node, int leaseSeconds, int maxAttempts, TJob& job) override {
    TClaim claim = TClaim::Empty;
    pool_.Run([&](TPgConnection& db) {
      const std::string lease = std::to_string(leaseSeconds);
      const std::string attempts = std::to_string(maxAttempts);
      // A job whose lease ran out at its last attempt is given up.
      db.Exec(
          "UPDATE pressvane.jobs SET state = 'failed', finished = now(), "
          "error = coalesce(error, 'lease expired') WHERE state = 'running' AND "
          "lease_until < now() AND attempts >= $1",
          {attempts});
      // SKIP LOCKED passes over a row that another claim holds, so two nodes claiming at once get
      // different jobs instead of waiting for each other. RETURNING gives attempts after the
      // increase, so a first run reports 1.
      const pg::TResult got = db.Exec(
          "UPDATE pressvane.jobs SET state = 'running', node = $1, attempts = attempts + 1, "
          "started = now(), lease_until = now() + make_interval(secs => $2) WHERE id = ("
          "SELECT id FROM pressvane.jobs WHERE (state = 'queued' OR (state = 'running' AND "
          "lease_until < now())) AND attempts < $3 ORDER BY id LIMIT 1 "
          "FOR UPDATE SKIP LOCKED) RETURNING id, request, attempts",
          {node, lease, attempts});
      if (got.Rows() == 1) {
        job = {got.Number(0, 0), got.Text(0, 1), static_cast<int>(got.Number(0, 2))};
        claim = TClaim::Got;
        return;
      }
      // Nothing claimed: either nothing is due, or every due row is locked
      // by another node's claim at this instant.
      const pg::TResult due = db.Exec(
          "SELECT count(*) FROM pressvane.jobs WHERE (state = 'queued' OR (state = 'running' "
          "AND lease_until < now())) AND attempts < $1",
          {attempts});
      // A plain count is not held up by row locks and sees the rows skipped above. Busy makes
      // JobWorker try again after 50 ms, where Empty would send it into WaitForJobs.
      claim = due.Number(0, 0) > 0 ? TClaim::Busy : TClaim::Empty;
    });
    return claim;
  }

  // One connection listens; a node's other workers wait their turn.
  bool WaitForJobs(int milliseconds) override {
    // One worker holds this lock for its whole wait. The others do not block on it: they sleep at
    // most 200 ms and return to poll, even when asked to wait 10000.
    std::unique_lock lock(listenerLock_, std::try_to_lock);
    if (!lock.owns_lock()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 200)));
      return false;
    }
    try {
      if (!listener_.IsOpen()) {
        listener_.Exec(std::string("LISTEN ") + kJobsChannel);
        return true;  // a job queued before the LISTEN is claimed next
      }
      return listener_.WaitForNotification(milliseconds);
    } catch (const ECorvalenError&) {
      // Closing makes the next call find the listener not open and issue LISTEN again, as a new
      // session has no channels. The error goes on to JobWorker, which waits a second before it
      // tries again.
      listener_.Close();
      throw;
    }
  }

  bool RenewLease(std::int64_t job, const std::string& node, int leaseSeconds) override {
    bool held = false;
    pool_.Run([&](TPgConnection& db) {
      // Zero rows mean that the job was finished or claimed by another node, and the heartbeat in
      // JobWorker stops. A lease that ran out unclaimed is still renewed, as lease_until is not
      // tested.
      held = db.Exec(
                   "UPDATE pressvane.jobs SET lease_until = now() + make_interval(secs => $3) "
                   "WHERE id = $1 AND node = $2 AND state = 'running'",
                   {std::to_string(job), node, std::to_string(leaseSeconds)})
                 .Affected() == 1;
    });
    return held;
  }

  void FinishJob(std::int64_t job, const std::string& node, const std::string& error,
                 int maxAttempts) override {
    pool_.Run([&](TPgConnection& db) {
      // Both updates ask for the node and the running state, so a late run whose job has passed to
      // another node changes nothing.
      if (error.empty()) {
        db.Exec(
            "UPDATE pressvane.jobs SET state = 'done', finished = now(), error = NULL "
            "WHERE id = $1 AND node = $2 AND state = 'running'",
            {std::to_string(job), node});
      } else {
        // A failed job goes back to the queue until its attempts are used: with maxAttempts 3, an
        // error in run 1 or 2 gives queued and in run 3 failed. The error text is kept on the
        // queued row, and a later success sets it to NULL.
        db.Exec(
            "UPDATE pressvane.jobs SET state = CASE WHEN attempts >= $4 THEN 'failed' "
            "ELSE 'queued' END, finished = now(), error = $3, lease_until = NULL "
            "WHERE id = $1 AND node = $2 AND state = 'running'",
            {std::to_string(job), node, error, std::to_string(maxAttempts)});
      }
    });
  }

  // The rows of the recipients are inserted in a transaction that stays open
  // while the mail goes: a node that dies while sending leaves nothing
  // recorded (its transaction ends with its connection), a mail sent is
  // recorded when its transaction commits, and a second run of the job
  // finds the recipients already mailed. The row locks make a second node
  // wait for the first one's outcome.
  void MailOnce(std::int64_t job, const std::vector<std::string>& recipients,
                const std::function<void(const std::vector<std::string>&)>& send) override {
    // Job 0 stands for a request made by no job, as ids come from a bigserial, which starts at 1.
    // Such mail goes out without a record.
    if (job == 0) return send(recipients);
    pool_.Run([&](TPgConnection& db) {
      db.Transaction([&] {
        std::vector<std::string> left;
        // One affected row means that the recipient was not yet mailed for this job; a conflict
        // gives 0. An address listed twice conflicts with its own first row, so a, b, a leaves a
        // and b. Against another node's open insert, a commit there gives 0 here and a rollback 1.
        for (const std::string& one : recipients)
          if (db.Exec("INSERT INTO pressvane.job_mails (job, recipient) VALUES ($1, $2) "
                      "ON CONFLICT DO NOTHING",
                      {std::to_string(job), one})
                  .Affected() == 1)
            left.push_back(one);
        // The callback has to throw when the mail fails, since a normal return lets the rows
        // commit and the recipients count as mailed from then on.
        if (!left.empty()) send(left);
      });
    });
  }

  std::optional<std::string> TaskText() override {
    std::string text;
    pool_.Run([&](TPgConnection& db) { text = taskclock::SiteTaskText(db); });
    return text;
  }

  void ReplaceTasks(const std::vector<std::pair<std::string, std::string>>& entries) override {
    pool_.Run([&](TPgConnection& db) { taskclock::ReplaceSiteTasks(db, entries); });
  }

  std::optional<std::string> ScheduleText() override {
    std::string text;
    pool_.Run([&](TPgConnection& db) { text = taskclock::SiteScheduleText(db); });
    return text;
  }

  std::string SchedulerConnection() const override { return pool_.Info(); }

  std::int64_t Generation() override {
    std::int64_t generation = 0;
    pool_.Run([&](TPgConnection& db) {
      generation = db.Exec("SELECT config FROM pressvane.generation").Number(0, 0);
    });
    return generation;
  }

  std::int64_t NextGeneration() override {
    std::int64_t generation = 0;
    pool_.Run([&](TPgConnection& db) {
      db.Transaction([&] {
        // The update locks the table's single row, so two nodes changing settings at once get
        // different numbers, 8 and 9 after 7.
        generation = db.Exec("UPDATE pressvane.generation SET config = config + 1 RETURNING config")
                         .Number(0, 0);
        // The jobs channel serves here too: a worker waiting in WaitForJobs wakes, and the first
        // worker compares the generation before it claims a job.
        db.Exec(std::string("NOTIFY ") + kJobsChannel);
      });
    });
    return generation;
  }

 private:
  pg::TPool pool_;
  std::mutex listenerLock_;
  TPgConnection listener_;
  std::unique_ptr<TSiteStore> files_;  // the download table's file
};

// ----- Users, groups and rights

class TPgUserTables final : public TPgUserStore {
 public:
  TPgUserTables(const std::string& connection, const std::string& privateFolder)
      : pool_(connection), files_(MakeTextUserStore(privateFolder)) {
    MakeTables(pool_);
    // The files fill the tables once, when they were never filled.
    pool_.Run([&](TPgConnection& db) {
      db.Transaction([&] {
        // The row lock makes a second starting node wait until the first has filled the tables; it
        // then reads "t" and leaves. Rows and flag commit together, so an import that failed is
        // tried again at the next start.
        const pg::TResult state =
            db.Exec("SELECT users_imported FROM pressvane.generation FOR UPDATE");
        if (state.Text(0, 0) == "t") return;
        const TUserTables tables = files_->Load();
        WriteUsers(db, tables.Users);
        WriteGroups(db, tables.Groups);
        WriteRights(db, tables.Rights);
        db.Exec("UPDATE pressvane.generation SET users_imported = true, users = users + 1");
      });
    });
  }

  TUserTables Load() override {
    TUserTables tables;
    pool_.Run([&](TPgConnection& db) {
      tables = {};
      db.Transaction([&] {
        // The count is read before the rows. Should a change commit between the two, seen_ is
        // older than what was read and Changed reports it once more; the other way round the
        // change could be missed.
        seen_ = db.Exec("SELECT users FROM pressvane.generation").Number(0, 0);
        tables.Users = ReadUsers(db);
        const pg::TResult groups =
            db.Exec("SELECT group_id, description FROM pressvane.groups ORDER BY position");
        for (int i = 0; i < groups.Rows(); ++i)
          tables.Groups.push_back({groups.Text(i, 0), groups.Text(i, 1)});
        tables.Rights = ReadRights(db);
      });
    });
    return tables;
  }

  bool Changed() override {
    bool changed = false;
    pool_.Run([&](TPgConnection& db) {
      // Before the first Load seen_ is -1, which no stored count equals, so the answer is then
      // true.
      changed = db.Exec("SELECT users FROM pressvane.generation").Number(0, 0) != seen_;
    });
    return changed;
  }

  // A change locks the generation row, so that changes of all nodes take
  // turns; the file is written after the commit, from the rows committed.
  void UpdateUsers(const std::function<void(std::vector<TUserRow>&)>& change) override {
    std::vector<TUserRow> rows;
    Update([&](TPgConnection& db) {
      rows = ReadUsers(db);
      // The callback gets the rows as they stand in the database under the lock, not a copy this
      // node loaded earlier, so edits made by other nodes are kept.
      change(rows);
      WriteUsers(db, rows);
    });
    files_->UpdateUsers([&](std::vector<TUserRow>& file) { file = rows; });
  }

  void UpdateGroups(const std::function<void(std::vector<TGroupRow>&)>& change) override {
    std::vector<TGroupRow> rows;
    Update([&](TPgConnection& db) {
      const pg::TResult found =
          db.Exec("SELECT group_id, description FROM pressvane.groups ORDER BY position");
      for (int i = 0; i < found.Rows(); ++i) rows.push_back({found.Text(i, 0), found.Text(i, 1)});
      change(rows);
      WriteGroups(db, rows);
    });
    files_->UpdateGroups([&](std::vector<TGroupRow>& file) { file = rows; });
  }

  void UpdateRights(const std::function<void(std::vector<TRightRow>&)>& change) override {
    std::vector<TRightRow> rows;
    Update([&](TPgConnection& db) {
      rows = ReadRights(db);
      change(rows);
      WriteRights(db, rows);
    });
    files_->UpdateRights([&](std::vector<TRightRow>& file) { file = rows; });
  }

 private:
  void Update(const std::function<void(TPgConnection&)>& work) {
    pool_.Run([&](TPgConnection& db) {
      db.Transaction([&] {
        // Without this lock two nodes could read the same rows, and the second to write, which
        // deletes the whole table first, would lose the first one's edit. The lock is held until
        // the commit.
        db.Exec("SELECT users FROM pressvane.generation FOR UPDATE");
        work(db);
        // The new count, say 5 after 4, is what other nodes notice in Changed. Storing it in seen_
        // keeps this node from reporting its own update.
        seen_ = db.Exec("UPDATE pressvane.generation SET users = users + 1 RETURNING users")
                    .Number(0, 0);
      });
    });
  }

  static std::vector<TUserRow> ReadUsers(TPgConnection& db) {
    std::vector<TUserRow> rows;
    const pg::TResult found = db.Exec(
        "SELECT user_id, last_name, first_name, password, group1, group2, group3, group4, group5 "
        "FROM pressvane.users ORDER BY position");
    for (int i = 0; i < found.Rows(); ++i) {
      TUserRow row{found.Text(i, 0), found.Text(i, 1), found.Text(i, 2), found.Text(i, 3), {}};
      // The groups start at column 4, so g = 2 reads column 6, which is group3.
      for (int g = 0; g < 5; ++g) row.Groups[g] = found.Text(i, 4 + g);
      rows.push_back(std::move(row));
    }
    return rows;
  }

  static std::vector<TRightRow> ReadRights(TPgConnection& db) {
    std::vector<TRightRow> rows;
    const pg::TResult found = db.Exec(
        "SELECT group_id, resource_type, resource_name FROM pressvane.rights ORDER BY position");
    for (int i = 0; i < found.Rows(); ++i)
      rows.push_back({found.Text(i, 0), found.Text(i, 1), found.Text(i, 2)});
    return rows;
  }

  // Replaces the whole table, with the index as position so that ReadUsers returns the same order.
  // It must run inside a transaction, as its callers do, or a reader could meet the table empty.
  static void WriteUsers(TPgConnection& db, const std::vector<TUserRow>& rows) {
    db.Exec("DELETE FROM pressvane.users");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const TUserRow& r = rows[i];
      db.Exec(
          "INSERT INTO pressvane.users (position, user_id, last_name, first_name, password, "
          "group1, group2, group3, group4, group5) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, "
          "$10)",
          {std::to_string(i), r.UserId, r.LastName, r.FirstName, r.Password, r.Groups[0],
           r.Groups[1], r.Groups[2], r.Groups[3], r.Groups[4]});
    }
  }

  static void WriteGroups(TPgConnection& db, const std::vector<TGroupRow>& rows) {
    db.Exec("DELETE FROM pressvane.groups");
    for (std::size_t i = 0; i < rows.size(); ++i)
      db.Exec("INSERT INTO pressvane.groups (position, group_id, description) VALUES ($1, $2, $3)",
              {std::to_string(i), rows[i].GroupId, rows[i].Description});
  }

  // Positions are numbered from 0 at each write, so gaps left by removed rights do not last.
  static void WriteRights(TPgConnection& db, const std::vector<TRightRow>& rows) {
    db.Exec("DELETE FROM pressvane.rights");
    for (std::size_t i = 0; i < rows.size(); ++i)
      db.Exec(
          "INSERT INTO pressvane.rights (position, group_id, resource_type, resource_name) "
          "VALUES ($1, $2, $3, $4)",
          {std::to_string(i), rows[i].GroupId, rows[i].Type, rows[i].Name});
  }

  pg::TPool pool_;
  std::unique_ptr<TUserStore> files_;
  // Atomic because Changed may be asked on one thread while another loads or updates.
  std::atomic<long long> seen_{-1};
};

}  // namespace

std::unique_ptr<TSiteStore> MakePgSiteStore(const std::string& connection,
                                            const std::string& privateFolder) {
  return std::make_unique<TPgSiteStore>(connection, privateFolder);
}

std::unique_ptr<TPgUserStore> MakePgUserStore(const std::string& connection,
                                              const std::string& privateFolder) {
  // The constructor also imports the text files if no node has done so yet, so an error in that
  // comes out of this call.
  return std::make_unique<TPgUserTables>(connection, privateFolder);
}

}  // namespace qy::web
