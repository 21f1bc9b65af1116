// The site's scheduled tasks when several server processes share one
// PostgreSQL database: the task entries are rows of "pressvane.tasks" (made
// by the server) with their next time, and each node's scheduler queues
// the due ones as jobs of "pressvane.jobs". A task is claimed with
// SELECT ... FOR UPDATE SKIP LOCKED, and its job queued and its next time
// advanced (a one-shot entry deleted) in the same transaction, so that a
// due task fires once whichever schedulers poll. Times follow the
// database's clock, read as this machine's local time.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "lib/pg/pg_client.h"
#include "programs/taskclock/task_rules.h"

namespace qy::taskclock {

// A time since the epoch, in seconds, as local wall-clock time.
TLocalTime LocalTimeOf(long long epoch);

// The database's now, as local wall-clock time.
TLocalTime DatabaseNow(pg::TConnection& db);

// Replaces the site's tasks by `entries` (name, entry text, in file order):
// an entry that is unchanged keeps its next time, the others get theirs at
// the database's now.
void ReplaceSiteTasks(pg::TConnection& db,
                      const std::vector<std::pair<std::string, std::string>>& entries);

// The task file's text of the site's tasks ("[Tasks]", then name=entry lines).
std::string SiteTaskText(pg::TConnection& db);

// Claims the tasks due now and queues each one's request as a job (error
// markers are never queued); gives how many were queued.
int QueueDueTasks(pg::TConnection& db);

// The schedule list of the site's tasks, as TScheduler::ScheduleText gives it.
std::string SiteScheduleText(pg::TConnection& db);

}  // namespace qy::taskclock
