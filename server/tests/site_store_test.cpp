// The site stores on a real PostgreSQL server (a private cluster started by
// the test fixture) and over the private folder's files: jobs claimed by
// several nodes each run once, leases, the attempts cap, locked rows, LISTEN,
// mails once per job and recipient, clients by id hash, contexts, user tables
// imported from and written to their files, a lost connection.
#include "server/site_store.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "lib/messages.h"
#include "lib/pg/pg_client.h"
#include "programs/taskclock/task_queue.h"

namespace fs = std::filesystem;
using namespace qy;
using namespace qy::web;

namespace {

// A file that is missing reads as an empty text.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string SocketFolder() {
  // The trailing line break has to go before the folder is put into a connection string.
  std::string host = ReadText(std::string(PG_RUN_DIR) + "/pg.host");
  while (!host.empty() && (host.back() == '\n' || host.back() == ' ')) host.pop_back();
  return host;
}

// A fresh database a test has to itself (tests run in parallel).
class PgStore : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("st_") + info->name();
    // PostgreSQL folds unquoted names to lower case in CREATE DATABASE but takes dbname in a
    // connection string as written, so the name must be in lower case from the start.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // PostgreSQL cuts identifiers at 63 bytes; 60 stays under that, so the created name and the
    // name connected to are the same.
    name = name.substr(0, 60);
    // The administration goes through the "postgres" database, as a session cannot drop the
    // database it is connected to.
    admin_ = std::make_unique<pg::TConnection>("host=" + SocketFolder() +
                                               " port=5432 dbname=postgres user=lumi");
    // FORCE ends sessions that an interrupted run may have left on the database, which would
    // otherwise block the drop.
    admin_->Exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    admin_->Exec("CREATE DATABASE " + name);
    info_ = "host=" + SocketFolder() + " port=5432 dbname=" + name + " user=lumi";
    name_ = name;
    folder_ = fs::path(LUMI_TEST_BINARY_DIR) / ("store_" + name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }

  // Looks at the tables over a connection of its own, so it sees what the stores have committed
  // and not their open transactions.
  long long Count(const std::string& sql) {
    pg::TConnection db(info_);
    return db.Exec(sql).Number(0, 0);
  }

  std::unique_ptr<pg::TConnection> admin_;
  std::string info_, name_;
  fs::path folder_;
};

// Both stores keep the same contract for the jobs of one process.
std::vector<std::function<std::unique_ptr<TSiteStore>()>> StoreMakers(const std::string& info,
                                                                      const fs::path& folder) {
  // The file store appends file names directly to its folder, hence the slash. Each call of a
  // maker gives a new store: the file one starts with no jobs, the PostgreSQL one finds what is in
  // the database.
  return {[folder] { return MakeFileSiteStore(folder.string() + "/"); },
          [info] { return MakePgSiteStore(info); }};
}

// Polls until `done` or the deadline; the tests wait for leases that way.
bool Eventually(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A last try after the deadline, for a condition that became true during the final sleep.
  return done();
}

// Four stores stand for four nodes with three threads each, all claiming from one queue of 200
// jobs. The map counts how often each job was handed out.
TEST_F(PgStore, QueuedJobsRunOnceAcrossNodes) {
  auto first = MakePgSiteStore(info_);
  for (int i = 0; i < 200; ++i) first->QueueJob("Run?Report=R" + std::to_string(i) + ".qnd");
  std::vector<std::unique_ptr<TSiteStore>> nodes;
  for (int n = 0; n < 4; ++n) nodes.push_back(MakePgSiteStore(info_));
  std::mutex lock;
  std::map<std::int64_t, int> runs;
  std::vector<std::thread> workers;
  for (int n = 0; n < 4; ++n) {
    for (int t = 0; t < 3; ++t) {
      workers.emplace_back([&, n] {
        const std::string node = "node" + std::to_string(n);
        for (;;) {
          TJob job;
          // The 30 second lease is far longer than these empty runs, so no job should come back
          // through a lapsed lease and blur the count.
          const TClaim claim = nodes[n]->ClaimJob(node, 30, 3, job);
          if (claim == TClaim::Empty) return;
          // Busy must be tried again: a thread that stopped here could leave jobs in the queue
          // that others had locked for a moment.
          if (claim == TClaim::Busy) continue;
          {
            // The map is shared by the twelve threads; the lock is let go before FinishJob so that
            // the database calls still overlap.
            std::lock_guard guard(lock);
            ++runs[job.Id];
          }
          nodes[n]->FinishJob(job.Id, node, "", 3);
        }
      });
    }
  }
  for (std::thread& worker : workers) worker.join();
  ASSERT_EQ(runs.size(), 200u);
  for (const auto& [id, count] : runs) EXPECT_EQ(count, 1) << "job " << id;
  // attempts = 1 shows from the database's side that no job was claimed a second time.
  EXPECT_EQ(Count("SELECT count(*) FROM pressvane.jobs WHERE state = 'done' AND attempts = 1"),
            200);
  // The node stays in the row after the end of the run, so this also requires that each of the
  // four nodes got at least one job.
  EXPECT_EQ(Count("SELECT count(DISTINCT node) FROM pressvane.jobs"), 4);
}

TEST_F(PgStore, LeaseRunsOutAndAnotherNodeFinishesOnce) {
  for (const auto& make : StoreMakers(info_, folder_)) {
    auto store = make();
    const std::int64_t id = store->QueueJob("Run?Report=A.qnd");
    TJob job;
    // One second, so that the lease soon runs out; "b" later takes 30 seconds to stay the holder
    // until the end of the test.
    ASSERT_EQ(store->ClaimJob("a", 1, 3, job), TClaim::Got);
    EXPECT_EQ(job.Id, id);
    EXPECT_EQ(job.Request, "Run?Report=A.qnd");
    // While "a" holds the lease nobody else gets the job.
    TJob other;
    // Anything but Got will do, since a store may answer Empty or Busy here.
    EXPECT_NE(store->ClaimJob("b", 1, 3, other), TClaim::Got);
    // "a" stops beating; after its lease "b" claims it, as a second attempt.
    ASSERT_TRUE(Eventually([&] { return store->ClaimJob("b", 30, 3, other) == TClaim::Got; },
                           std::chrono::seconds(20)));
    EXPECT_EQ(other.Id, id);
    EXPECT_EQ(other.Attempts, 2);
    // The late node's outcome and heartbeat change nothing.
    EXPECT_FALSE(store->RenewLease(id, "a", 30));
    store->FinishJob(id, "a", "", 3);
    // This also proves that the late FinishJob from "a" did not end the job, because a finished
    // job cannot be renewed.
    EXPECT_TRUE(store->RenewLease(id, "b", 30));
    store->FinishJob(id, "b", "", 3);
    EXPECT_EQ(store->ClaimJob("c", 1, 3, other), TClaim::Empty);
  }
  // Counts the PostgreSQL store's job alone; the file store's pass leaves nothing in the database.
  EXPECT_EQ(Count("SELECT count(*) FROM pressvane.jobs WHERE state = 'done' AND node = 'b'"), 1);
}

TEST_F(PgStore, AttemptsCapEndsAFailingJob) {
  for (const auto& make : StoreMakers(info_, folder_)) {
    auto store = make();
    store->QueueJob("Run?Report=Broken.qnd");
    for (int attempt = 1; attempt <= 3; ++attempt) {
      TJob job;
      // A failed finish frees the job at once, so the next claim succeeds without waiting for the
      // 30 second lease.
      ASSERT_EQ(store->ClaimJob("a", 30, 3, job), TClaim::Got) << attempt;
      EXPECT_EQ(job.Attempts, attempt);
      store->FinishJob(job.Id, "a", "error 1272", 3);
    }
    TJob job;
    // The third failure reached the cap of 3, so the job is closed and not queued a fourth time.
    EXPECT_EQ(store->ClaimJob("a", 30, 3, job), TClaim::Empty);
  }
  EXPECT_EQ(Count("SELECT count(*) FROM pressvane.jobs WHERE state = 'failed' AND attempts = 3 "
                  "AND error = 'error 1272'"),
            1);
}

TEST_F(PgStore, LockedRowsAreNotAnEmptyQueueAndListenWakes) {
  auto store = MakePgSiteStore(info_);
  TJob job;
  EXPECT_EQ(store->ClaimJob("a", 30, 3, job), TClaim::Empty);
  // The first wait only starts listening; the next one sleeps until a job
  // is queued by another node.
  EXPECT_TRUE(store->WaitForJobs(10));
  std::atomic<bool> woken{false};
  // The minute is only a limit: the wait has to end through the job queued below, or it gives
  // false.
  std::thread waiter([&] { woken = store->WaitForJobs(60000); });
  // A second store has its own connection, so the wakeup must travel through the server and not
  // through memory.
  auto other = MakePgSiteStore(info_);
  const std::int64_t id = other->QueueJob("Run?Report=B.qnd");
  // Joining first makes `woken` final before it is read.
  waiter.join();
  EXPECT_TRUE(woken);
  // Another node's claim holds the row locked: not an empty queue.
  pg::TConnection locker(info_);
  // The row lock lasts as long as the transaction, so it stays in place across the claim until the
  // ROLLBACK.
  locker.Exec("BEGIN");
  locker.Exec("SELECT id FROM pressvane.jobs WHERE id = $1 FOR UPDATE", {std::to_string(id)});
  EXPECT_EQ(store->ClaimJob("a", 30, 3, job), TClaim::Busy);
  locker.Exec("ROLLBACK");
  // With the lock gone the same row can be claimed, which shows that Busy had changed nothing in
  // it.
  EXPECT_EQ(store->ClaimJob("a", 30, 3, job), TClaim::Got);
}

TEST_F(PgStore, MailsGoOncePerJobAndRecipient) {
  for (const auto& make : StoreMakers(info_, folder_)) {
    auto store = make();
    std::vector<std::vector<std::string>> sent;
    // Records the list given to each call, so the test sees both who got a mail and how the calls
    // were split.
    const auto send = [&](const std::vector<std::string>& to) { sent.push_back(to); };
    // A failed sending records nobody: the next run sends to all.
    EXPECT_THROW(store->MailOnce(7, {"one@example.test", "two@example.test"},
                                 [](const std::vector<std::string>&) {
                                   RaiseError(Msg::MailSendFailed, "relay");
                                 }),
                 ECorvalenError);
    store->MailOnce(7, {"one@example.test", "two@example.test"}, send);
    store->MailOnce(7, {"one@example.test", "two@example.test", "three@example.test"}, send);
    store->MailOnce(7, {"one@example.test"}, send);
    store->MailOnce(8, {"one@example.test"}, send);
    // The first good call sends to one and two, the second to three alone. The third has nobody
    // left and does not call `send`, while job 8 has its own record and mails one again.
    const std::vector<std::vector<std::string>> expected = {
        {"one@example.test", "two@example.test"}, {"three@example.test"}, {"one@example.test"}};
    EXPECT_EQ(sent, expected);
  }
}

TEST_F(PgStore, ClientsByIdHashAndTheirContexts) {
  // Two stores on one database play two nodes: what "a" saves must be read by "b" from the tables.
  auto a = MakePgSiteStore(info_);
  auto b = MakePgSiteStore(info_);
  const std::string id(64, 'c'), context(64, 'x'), later(64, 'd');
  // The rights hold tabs and a slash, which must come back unchanged from the form they are stored
  // in.
  a->SaveClient(
      {id, "tok", "127.0.0.1", "SALES", "Sales", {"Report\tsales/*", "Command\tRun"}, true}, "");
  a->SaveContext({context,
                  id,
                  {{"Report", "sales/A.qnd"}, {"PARAM_Du", "01/01/2024 & co"}},
                  "/",
                  "/Run",
                  "T",
                  "P",
                  "M",
                  "N",
                  "",
                  "out.htm",
                  1,
                  3,
                  2},
                 300);
  // Read through the other store, with the plain id: the store hashes it for the search.
  const auto client = b->LoadClient(id);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->UserId, "SALES");
  EXPECT_EQ(client->Rights, (std::vector<std::string>{"Report\tsales/*", "Command\tRun"}));
  EXPECT_TRUE(client->CookiesPending);
  const auto flow = b->LoadContext(context, id);
  ASSERT_TRUE(flow);
  // The space, slashes and "&" in the values must not be taken for separators when the parameters
  // are read back.
  EXPECT_EQ(flow->Params, (TFields{{"Report", "sales/A.qnd"}, {"PARAM_Du", "01/01/2024 & co"}}));
  EXPECT_EQ(flow->Path, "/Run");
  EXPECT_EQ(flow->PageCount, 3);
  EXPECT_EQ(flow->CurrentPage, 2);
  // Another browser's cookie does not open the flow; the ids are not stored.
  EXPECT_FALSE(b->LoadContext(context, later));
  // Searching for the plain id finds nothing and searching for its hash finds the row, so the
  // cookie's value cannot be read from this column.
  EXPECT_EQ(Count("SELECT count(*) FROM pressvane.clients WHERE id_hash = '" + id + "'"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM pressvane.clients WHERE id_hash = '" + IdHash(id) + "'"),
            1);
  // A login re-keys the client: the former id is worth nothing.
  b->SaveClient({later, "tok2", "127.0.0.1", "SALES", "Sales", {}, true}, id);
  EXPECT_FALSE(a->LoadClient(id));
  EXPECT_TRUE(a->LoadClient(later));
  // An expired flow is gone; a restart forgets every client.
  a->SaveContext({context, later, {}, "/", "/", "", "", "", "", "", "", 0, 0, 0}, 0);
  EXPECT_FALSE(b->LoadContext(context, later));
  a->ForgetClients();
  EXPECT_FALSE(b->LoadClient(later));
}

TEST_F(PgStore, DownloadsLogAndGenerations) {
  for (const auto& make : StoreMakers(info_, folder_)) {
    auto store = make();
    store->AddDownload({"a.pdf", "Ventes\tpar région", 3, "01/02/2026 10:00:00"});
    store->AddDownload({"b.pdf", "B", 1, "01/02/2026 10:00:01"});
    // Differs from the first name by case alone, so it replaces that row and goes to the end: the
    // order becomes b.pdf, A.pdf.
    store->AddDownload({"A.pdf", "Again", 4, "01/02/2026 10:00:02"});
    const auto rows = store->Downloads();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].FileName, "b.pdf");
    EXPECT_EQ(rows[1].FileName, "A.pdf");
    EXPECT_EQ(rows[1].SizeKb, 4);
    store->AppendOperatingLog({"01/02/2026", "10:00:00", "1", "127.0.0.1", "ADMIN", "Run", "A.qnd",
                               "", "", "pdf", "File:a.pdf"});
    // Compared with the value read just before, so the test does not depend on where a store
    // starts counting.
    const std::int64_t generation = store->Generation();
    EXPECT_EQ(store->NextGeneration(), generation + 1);
    EXPECT_EQ(store->Generation(), generation + 1);
  }
  EXPECT_EQ(Count("SELECT count(*) FROM pressvane.operating_log WHERE dest = 'File:a.pdf'"), 1);
  // One header although the log was created by the first append, and the two empty cells keep
  // their tabs so that the later columns stay in place.
  EXPECT_EQ(
      ReadText((folder_ / "OperatingLog.txt").string()),
      std::string(kOperatingLogHeader) +
          "\r\n01/02/2026\t10:00:00\t1\t127.0.0.1\tADMIN\tRun\tA.qnd\t\t\tpdf\tFile:a.pdf\r\n");
  // New stores do the erasing, so it has to act on the file and the table and not on something a
  // store remembers.
  for (const auto& make : StoreMakers(info_, folder_)) make()->EraseOperatingLog();
  EXPECT_EQ(Count("SELECT count(*) FROM pressvane.operating_log"), 0);
  EXPECT_FALSE(fs::exists(folder_ / "OperatingLog.txt"));
  const std::string table = ReadText((folder_ / "Downloads.txt").string());
  // This file comes from the file store, as the PostgreSQL store was made without a folder. Both
  // line ends are written out because the table keeps CR LF.
  EXPECT_EQ(table,
            "FileName\tTitle\tFileSize\tUpdated\r\nb.pdf\tB\t1\t01/02/2026 10:00:01\r\n"
            "A.pdf\tAgain\t4\t01/02/2026 10:00:02\r\n");
}

TEST_F(PgStore, UserTablesImportFromAndWriteToTheirFiles) {
  const std::string files = folder_.string() + "/";
  // The three files exist before the first store is made, as the import takes place while the
  // tables have never been filled.
  std::ofstream(files + "Users.txt") << kUsersHeader << "\nSALES\tSales\t\t\tSALES\n";
  std::ofstream(files + "Groups.txt") << kGroupsHeader << "\nSALES\tSales people\n";
  std::ofstream(files + "Rights.txt") << kRightsHeader << "\nSALES\tReport\tsales/*\n";
  auto a = MakePgUserStore(info_, files);
  auto tables = a->Load();
  ASSERT_EQ(tables.Users.size(), 1u);
  EXPECT_EQ(tables.Users[0].Groups[0], "SALES");
  ASSERT_EQ(tables.Rights.size(), 1u);
  // A second node does not import again: the tables are the site's now.
  std::ofstream(files + "Rights.txt") << kRightsHeader << "\n";
  auto b = MakePgUserStore(info_, files);
  // The rights file has just been emptied, so the one right can only come from the tables.
  EXPECT_EQ(b->Load().Rights.size(), 1u);
  EXPECT_FALSE(b->Changed());
  a->UpdateRights([](std::vector<TRightRow>& rows) { rows.push_back({"SALES", "Dest", "File"}); });
  // "b" has not loaded since the change made through "a"; its next Load() brings it up to date,
  // and Changed() is false again.
  EXPECT_TRUE(b->Changed());
  const auto rights = b->Load().Rights;
  ASSERT_EQ(rights.size(), 2u);
  EXPECT_EQ(rights[1].Type, "Dest");
  EXPECT_FALSE(b->Changed());
  EXPECT_EQ(ReadText(files + "Rights.txt"),
            std::string(kRightsHeader) + "\nSALES\tReport\tsales/*\nSALES\tDest\tFile\n");
  EXPECT_EQ(Count("SELECT count(*) FROM pressvane.rights WHERE group_id = 'SALES'"), 2);
}

TEST_F(PgStore, DueTasksQueueOnceAndMoveOn) {
  auto store = MakePgSiteStore(info_);
  pg::TConnection clock(info_);
  // The due time is built from the database's clock, so a difference from the test machine's clock
  // does not matter.
  const auto now = taskclock::DatabaseNow(clock);
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day ymd(std::chrono::sys_days(day.time_since_epoch()));
  // What is left after taking off the whole days is the time of day, split here into hours and
  // minutes.
  const std::chrono::hh_mm_ss<std::chrono::seconds> hms(now - day);
  char minute[64];
  // Zero padded, day first: the fifth of March 2024 at seven past nine gives "05/03/2024 09:07".
  std::snprintf(minute, sizeof minute, "%02u/%02u/%04d %02ld:%02ld",
                static_cast<unsigned>(ymd.day()), static_cast<unsigned>(ymd.month()),
                static_cast<int>(ymd.year()), static_cast<long>(hms.hours().count()),
                static_cast<long>(hms.minutes().count()));
  // One entry for each way a task can go: due now, without the comma that ends the time, due but
  // with a text that is no request, weekly, and with an empty time.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"Once", std::string(minute) + ", Run?Report=A.qnd&Dest=File:a.pdf"},
      {"Broken", "no comma here"},
      {"Marker", std::string(minute) + ", Hello"},
      {"Weekly", "Lun 08:00, Run?Report=B.qnd&Dest=File:b.pdf"},
      {"Never", ", Run?Report=C.qnd&Dest=File:c.pdf"}};
  store->ReplaceTasks(entries);
  // Two schedulers poll at once: each due task is queued by one of them.
  std::atomic<int> queued{0};
  std::vector<std::thread> schedulers;
  for (int i = 0; i < 2; ++i)
    schedulers.emplace_back([&] {
      pg::TConnection db(info_);
      // Each thread adds the number it queued, so the sum shows whether a task was taken twice.
      queued += taskclock::QueueDueTasks(db);
    });
  for (std::thread& t : schedulers) t.join();
  // The two are the run of "Once" and the error report for "Broken"; a double pick by the two
  // schedulers would give more.
  EXPECT_EQ(queued, 2);
  // The scheduler adds Confirm=0 to the request it queues.
  EXPECT_EQ(Count("SELECT count(*) FROM pressvane.jobs WHERE task = 'Once' AND request = "
                  "'Run?Report=A.qnd&Dest=File:a.pdf&Confirm=0'"),
            1);
  // The faulty entry becomes a request that logs the error, with the entry's text percent-encoded
  // in it.
  EXPECT_EQ(Count("SELECT count(*) FROM pressvane.jobs WHERE task = 'Broken' AND request LIKE "
                  "'LogSchedulerError?Task=no%20comma%20here%'"),
            1);
  // The one-shot entry is gone, the error reported once, the marker never queued.
  EXPECT_EQ(Count("SELECT count(*) FROM pressvane.tasks WHERE name = 'Once'"), 0);
  pg::TConnection db(info_);
  EXPECT_EQ(taskclock::QueueDueTasks(db), 0);
  // The same list without "Once": "Broken" is unchanged, so putting it back must not report its
  // error a second time.
  store->ReplaceTasks({entries.begin() + 1, entries.end()});
  EXPECT_EQ(taskclock::QueueDueTasks(db), 0);
  // Still the two jobs from the first poll, after two more polls and a replacement of the tasks.
  EXPECT_EQ(Count("SELECT count(*) FROM pressvane.jobs"), 2);
  const std::string schedule = store->ScheduleText().value_or("");
  EXPECT_NE(schedule.find("Broken\tERROR0\t"), std::string::npos) << schedule;
  EXPECT_NE(schedule.find("Never\tERROR0\t"), std::string::npos) << schedule;
  EXPECT_NE(schedule.find("\tERROR1\n"), std::string::npos) << schedule;
  EXPECT_NE(schedule.find("Weekly\t"), std::string::npos) << schedule;
  // The entries come back word for word in the order given, faulty ones included, while the
  // one-shot task that ran is missing.
  EXPECT_EQ(store->TaskText().value_or(""),
            "[Tasks]\nBroken=no comma here\nMarker=" + std::string(minute) +
                ", Hello\nWeekly=Lun 08:00, Run?Report=B.qnd&Dest=File:b.pdf\n"
                "Never=, Run?Report=C.qnd&Dest=File:c.pdf\n");
}

TEST_F(PgStore, LostConnectionsAreReplacedAndAnAbsentServerIsNumbered) {
  // The store has to be connected before the sessions are ended, so that its next call meets a
  // dead connection.
  auto store = MakePgSiteStore(info_);
  store->QueueJob("Run?Report=A.qnd");
  // The server drops every connection (as at a restart): the next call
  // opens a new one and goes on.
  admin_->Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1",
               {name_});
  // The admin connection is on another database, so the condition on datname spares it.
  TJob job;
  // The job was committed before the cut, so the new connection finds it and can claim it.
  EXPECT_EQ(store->ClaimJob("a", 30, 3, job), TClaim::Got);
  // No server at all: 1200, no crash.
  try {
    // The host is a folder in which no server listens, so the connection fails at once, already
    // while the store is being made.
    MakePgSiteStore("host=" + folder_.string() + " port=5432 dbname=none user=lumi");
    FAIL() << "no error";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::DatabaseConnectionFailed);
  }
}

}  // namespace
