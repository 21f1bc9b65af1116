// The report join and truncation dialogs without a window: the mapping rows
// of a joined report and the fields offered for each, the automatic mapping,
// the keys and summaries the mapping gives the report, the join modes a key
// allows, the check of OK, and a snapshot of the engine's join that Cancel
// puts back; the truncation dialog's starting state and what OK writes. The
// Qt dialogs (datatools/gui) apply them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dataengine/engine/data_engine.h"

namespace qy {

// The joined report's fields that can be mapped: data fields and fields of
// a break key, each through the data field it stands for.
std::vector<TGField*> MappingRows(TDataEngine& joined);
// The current report's fields offered for `row`: its data fields and key
// fields (through their data field) of the same type, not mapped or mapped
// to `row`, sorted by description.
std::vector<TGField*> MappingCandidates(TDataEngine& engine, const TGField& row);
// Maps each row to the selected current field of the same database column.
void AutoMap(TDataEngine& engine);
// The current report's keys become the joined report's, through the
// mapping; a mapped column takes its partner's summary, others none.
void ApplyMapping(TDataEngine& engine);

struct TJoinModes {
  bool enabled = false;  // a joined report is loaded
  bool intersectExclude = false;
  TReportJoinMode mode = rjNone;
};
// With a joined report: no mode becomes merge, and intersect or exclude on
// a periodic or framework key passes to merge.
TJoinModes JoinModes(TDataEngine& engine);

// OK with a joined report: 13432 for a joined key whose field is not
// mapped; then the engine's checks (91, 92, 93) and updates.
void CheckJoinOk(TDataEngine& engine);

// What the join dialog may change, taken when it opens and put back on
// Cancel: the joined report, the mode, the keys, the mapping and the
// summary flags.
class TJoinSnapshot {
 public:
  explicit TJoinSnapshot(TDataEngine& engine);
  void Restore();

 private:
  struct TKeyState {
    TGField* field = nullptr;
    TPeriodicity periodicity = prNone;
    std::uint8_t prefix = 0;
    std::string framework;
    TCrosstabMode crosstab = crNone;
  };
  struct TFieldState {
    TGField* field = nullptr;
    std::string mapped;  // the joined field's name
    bool summarized = false, totalized = false;
  };
  TDataEngine& engine_;
  std::string name_;
  TReportJoinMode mode_;
  std::vector<TKeyState> keys_;
  std::vector<TFieldState> fields_;
};

// ----- Truncation -----
struct TTruncateState {
  bool countEnabled = false, percentEnabled = false;
  TTruncateMode mode = trNone;
  int countLimit = 50, percentLimit = 80;
  bool footer = true, rank = true, share = true;
  bool rankGreyed = false, shareGreyed = false;
};
TTruncateState TruncateState(const TDataEngine& engine);
// Percent on a sort field that is a break key asks 13410/13411 first.
bool PercentNeedsQuestion(const TDataEngine& engine);
// OK: the mode and limit; the share and rank columns added once.
void ApplyTruncate(TDataEngine& engine, const TTruncateState& state);

}  // namespace qy
