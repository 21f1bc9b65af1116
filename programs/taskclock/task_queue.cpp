/*
 * Stores the site's schedule in database rows and turns the rows that have come due into job rows.
 * The task rules work on local wall-clock time while the table holds absolute instants, so times
 * are converted on every read and write of next_at. Replacing the tasks and claiming the due ones
 * each run in one transaction and take their now from the database, not from this machine.
 */
#include "programs/taskclock/task_queue.h"

#include <algorithm>
#include <ctime>

namespace qy::taskclock {

TLocalTime LocalTimeOf(long long epoch) {
  const std::time_t at = static_cast<std::time_t>(epoch);
  std::tm local{};
  localtime_r(&at, &local);
  // tm counts years from 1900 and months from 0, hence the offsets.
  const std::chrono::year_month_day date{
      std::chrono::year(local.tm_year + 1900),
      std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
      std::chrono::day(static_cast<unsigned>(local.tm_mday))};
  return TLocalTime(std::chrono::sys_days(date).time_since_epoch()) +
         std::chrono::hours(local.tm_hour) + std::chrono::minutes(local.tm_min) +
         std::chrono::seconds(local.tm_sec);
}

namespace {

// A local wall-clock time as seconds since the epoch (NULL when it has none).
pg::TParam EpochText(const TNextTime& next) {
  // NULL fails the next_at <= now() test, so a task without a time stays listed but is not
  // claimed.
  if (next.State != TNextState::At) return std::nullopt;
  const auto day = std::chrono::floor<std::chrono::days>(next.Time);
  const std::chrono::year_month_day ymd(std::chrono::sys_days(day.time_since_epoch()));
  const std::chrono::hh_mm_ss<std::chrono::seconds> hms(next.Time - day);
  std::tm local{};
  local.tm_year = static_cast<int>(ymd.year()) - 1900;
  local.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  local.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  local.tm_hour = static_cast<int>(hms.hours().count());
  local.tm_min = static_cast<int>(hms.minutes().count());
  local.tm_sec = static_cast<int>(hms.seconds().count());
  // -1 lets mktime decide whether daylight saving applies on that date; a fixed 0 would put summer
  // times an hour off.
  local.tm_isdst = -1;
  return std::to_string(static_cast<long long>(std::mktime(&local)));
}

}  // namespace

TLocalTime DatabaseNow(pg::TConnection& db) {
  // Without floor the cast would round, and 10:00:00.7 would read as 10:00:01.
  return LocalTimeOf(db.Exec("SELECT floor(extract(epoch FROM now()))::bigint").Number(0, 0));
}

void ReplaceSiteTasks(pg::TConnection& db,
                      const std::vector<std::pair<std::string, std::string>>& entries) {
  db.Transaction([&] {
    // Conflicts with the row locks QueueDueTasks takes and with another replace, so neither can
    // change rows between the read and the writes below; plain SELECTs still go through.
    db.Exec("LOCK TABLE pressvane.tasks IN EXCLUSIVE MODE");
    const TLocalTime now = DatabaseNow(db);
    const pg::TResult old = db.Exec("SELECT name, entry FROM pressvane.tasks");
    std::vector<std::pair<std::string, std::string>> kept;
    for (int i = 0; i < old.Rows(); ++i) kept.emplace_back(old.Text(i, 0), old.Text(i, 1));
    for (const auto& [name, entry] : kept) {
      const bool same = std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
        return e.first == name && e.second == entry;
      });
      // An entry whose text changed is deleted too, so that the insert below starts it afresh
      // under the same name.
      if (!same) db.Exec("DELETE FROM pressvane.tasks WHERE name = $1", {name});
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& [name, entry] = entries[i];
      const bool same = std::any_of(kept.begin(), kept.end(), [&](const auto& e) {
        return e.first == name && e.second == entry;
      });
      if (same) {
        // Leaving next_at alone keeps an overdue task due.
        db.Exec("UPDATE pressvane.tasks SET position = $2 WHERE name = $1",
                {name, std::to_string(i)});
        continue;
      }
      const TTaskEntry task = MakeTask(name, entry, now);
      db.Exec(
          "INSERT INTO pressvane.tasks (name, entry, position, next_at, one_shot) VALUES ($1, $2, "
          "$3, to_timestamp($4::bigint), $5)",
          {name, entry, std::to_string(i), EpochText(task.Next),
           std::string(task.OneShot ? "true" : "false")});
    }
  });
}

std::string SiteTaskText(pg::TConnection& db) {
  std::string text = "[Tasks]\n";
  const pg::TResult rows = db.Exec("SELECT name, entry FROM pressvane.tasks ORDER BY position");
  for (int i = 0; i < rows.Rows(); ++i) text += rows.Text(i, 0) + "=" + rows.Text(i, 1) + "\n";
  return text;
}

int QueueDueTasks(pg::TConnection& db) {
  int queued = 0;
  db.Transaction([&] {
    const TLocalTime now = DatabaseNow(db);
    // now() stands still within a transaction, so this test and the now read above use the same
    // instant.
    const pg::TResult due = db.Exec(
        "SELECT name, entry FROM pressvane.tasks WHERE next_at <= now() ORDER BY position "
        "FOR UPDATE SKIP LOCKED");
    for (int i = 0; i < due.Rows(); ++i) {
      const std::string name = due.Text(i, 0);
      TTaskEntry task = MakeTask(name, due.Text(i, 1), now);
      if (IsMarker(task.Command)) {
        // Listed with its marker, never called.
        db.Exec("UPDATE pressvane.tasks SET next_at = NULL WHERE name = $1", {name});
        continue;
      }
      db.Exec("INSERT INTO pressvane.jobs (request, task) VALUES ($1, $2)",
              {TaskRequestPath(task), name});
      ++queued;
      if (task.OneShot) {
        db.Exec("DELETE FROM pressvane.tasks WHERE name = $1", {name});
        continue;
      }
      // An error report is reported once; any other task is due again from
      // the next second on.
      bool oneShot = false;
      // A time equal to now still counts as today, so the extra second moves the task on: 08:00
      // claimed at 08:00:00 is computed from 08:00:01 and lands on tomorrow. Runs missed in
      // between are not made up.
      const TNextTime next =
          task.ErrorReport ? TNextTime{}
                           : ComputeNextTime(task.When, now + std::chrono::seconds(1), oneShot);
      db.Exec("UPDATE pressvane.tasks SET next_at = to_timestamp($2::bigint) WHERE name = $1",
              {name, EpochText(next)});
    }
    // PostgreSQL delivers the notice at commit, when listeners can see the job rows.
    if (queued > 0) db.Exec("NOTIFY pressvane_jobs");
  });
  return queued;
}

std::string SiteScheduleText(pg::TConnection& db) {
  const pg::TResult rows = db.Exec(
      "SELECT name, entry, extract(epoch FROM next_at)::bigint FROM pressvane.tasks "
      "ORDER BY next_at NULLS FIRST, position");
  std::string text;
  const TLocalTime now = DatabaseNow(db);
  for (int i = 0; i < rows.Rows(); ++i) {
    // The freshly computed time is replaced by the stored one; otherwise an 08:00 task still
    // unclaimed at 10:00 would be shown for tomorrow.
    TTaskEntry task = MakeTask(rows.Text(i, 0), rows.Text(i, 1), now);
    task.Next =
        rows.IsNull(i, 2) ? TNextTime{} : TNextTime{TNextState::At, LocalTimeOf(rows.Number(i, 2))};
    text += task.Name + "\t" + ScheduleTimeText(task.Next) + "\t" + task.Command + "\n";
  }
  return text;
}

}  // namespace qy::taskclock
