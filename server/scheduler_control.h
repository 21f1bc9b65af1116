// The server's side of the scheduler program: starting it with its secret,
// finding, stopping and asking it for its schedule list over copy-data
// messages under the class "TSchedulerForm", and the schedule table of the
// scheduler page.
#pragma once

#include <string>

namespace qy::web {

// The schedule list's text as the page's table: a header row, then one row
// per line of exactly three tab-separated fields, every field escaped; a
// field "ERROR" + n shows the scheduler error text n in bold red.
std::string ScheduleTableHtml(const std::string& scheduleText);

// Starts the scheduler program with the server address and the user id on
// its command line and the secret as one line on its standard input (never
// on the command line, where every user of the machine reads it). Nothing is
// waited for: the program runs on by itself. False when it cannot start.
// `database`, when not empty, follows as a second line: the site's database
// where the program queues the due tasks as jobs.
bool StartSchedulerProgram(const std::string& program, const std::string& address,
                           const std::string& secret, const std::string& database = {});
// A scheduler program of this user listens for its messages.
bool SchedulerListening();
// Asks it to end; true when it answered 1.
bool StopSchedulerProgram();
// Asks it to rewrite "Schedule.txt" in its folder and reads that; empty when
// none answers or the list cannot be read.
std::string RequestSchedule(const std::string& folder);

}  // namespace qy::web
