// Editing an open report on a copy: the report wizard (or the query editor)
// works on a copy of the window's design report, made from its current
// state; the open report takes the copy's state only when the edit is
// confirmed, so a cancelled edit leaves it, its undo history and its window
// exactly as they were.
#pragma once

#include <functional>
#include <string>

namespace qy {

class TDataEngine;
class TDesignReport;

// Runs `edit` on a copy of `open` (12177 while another edit runs; 12176
// for a report without builder when `needsBuilder`), which borrows the open
// report's open datasets meanwhile. True when `edit`
// confirmed: `open` then holds the copy's state as a new undo state and is
// marked modified. With `keepDatasets` (the edited report runs in a new
// report that replaces the shown one) `open`'s held engine holds the
// datasets the copy read for that run (see TQuillory::GiveDatasetsToNextRun):
// those the copy read itself, and those of the lender when it was the held
// engine, are given; a running preview's are only lent, and stay the
// preview's until the replacing run has shown (TReportOpener::ShowAgain).
// Otherwise they go back.
bool EditReportOnCopy(TDesignReport& open, const std::function<bool(TDesignReport& copy)>& edit,
                      bool needsBuilder = true, bool keepDatasets = false);
// Binds the report to another connector and database: its current state
// is read again with that connection (its tables and fields then come from
// the new database) and becomes a new undo state; the report is marked
// modified. A state that cannot be read raises and leaves the report and
// its history as they were.
void RebindReportConnection(TDesignReport& report, const std::string& database,
                            const std::string& connector);
// The engine of the report `report` holds (not of a run's copy); none
// without design or data.
TDataEngine* HeldEngineOf(TDesignReport& report);
// Whether an edit or a creation runs (the wizard is open).
bool ReportEditRunning();

// Marks a creation or an edit as running for its lifetime; raises 12177
// when one already runs.
class TReportEditScope {
 public:
  TReportEditScope();
  ~TReportEditScope();
  TReportEditScope(const TReportEditScope&) = delete;
  TReportEditScope& operator=(const TReportEditScope&) = delete;
};

}  // namespace qy
