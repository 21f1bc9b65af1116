// The wizard's processing page without a window: the grid's cells, what a
// click on each cell does to the report's engine, the ordering buttons,
// calculated columns (adding, changing their kind, deleting), the column
// editor's choices, the toolbar, the checks made when the page is left, the
// framework alignment of the sort list and the header schematic. Every
// choice is written into the engine; the page (datatools/gui) repaints.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "dataengine/engine/data_engine.h"

namespace qy {

// The x of each cell's left edge in the grid (six boundaries).
inline constexpr std::array<int, 6> kProcessBounds = {-4, 133, 183, 403, 453, 503};
// The cell under x: the highest i whose boundary is not greater than x.
int ProcessCellAt(int x);

// What the wizard must recompute after a change of this page.
struct TProcessChange {
  bool done = false;        // false: the click only beeps
  bool breaks = false;      // BreaksDecided cleared
  bool chart = false;       // ChartDecided cleared
  bool openEditor = false;  // the column editor opens on the column
};

// The key cell: a key is removed, another column becomes the next key
// (a date key by month, with its editor open). 13375 with a joined report.
TProcessChange KeyCellClick(TDataEngine& engine, TGField& field);
// The sort cell cycles none, ascending, descending. 13371 on a framework.
TProcessChange SortCellClick(TDataEngine& engine, TGField& field);
// The total cell inverts the totalized flag.
TProcessChange TotalCellClick(TGField& field);

enum TMoveButton : std::uint8_t { mbFirst, mbUp, mbDown, mbLast };
// The row the selected row `s` moves to among `n` rows after `k` keys; -1
// when the button is disabled.
int MoveTarget(TMoveButton button, int s, int k, int n);
// Moves the final column at `from` to `to`.
void MoveFinalColumn(TDataEngine& engine, int from, int to);

// A formula column appended, caption "Colonne calculée".
TGField* AddCalculatedColumn(TDataEngine& engine);
// Deleting a calculated column: 13333 when sorted, 13334-13337 and 13379
// (a cumulative sum based on it) for the first column depending on it.
void CheckCalculatedDeletion(const TGField& field);
void DeleteCalculatedColumn(TGField& field);
// The delete button. Every check is made first, as if the column's key and
// sort were already gone; only then are key, sort and column removed.
void DeleteColumn(TDataEngine& engine, TGField& field);
// Changes a calculated column's kind: deleted (checked as above) and made
// again in place. Returns the new column.
TGField* ChangeCalcMode(TDataEngine& engine, TGField& field, TDataCalcMode mode);
// The columns a cumulative sum, share or growth may be based on.
std::vector<TGField*> BaseCandidates(const TDataEngine& engine);

// ----- Column editor -----
enum TEditorPage : std::uint8_t { epNone, epData, epStdKey, epDateKey, epCalc };
TEditorPage EditorPageFor(const TDataEngine& engine, const TGField* field);

// One entry of the rounding list: its text number and precision; the first
// entry ("[Néant]") removes the rounding.
struct TRoundingItem {
  int text = 0;
  int precision = 0;
  bool rounds = true;
};
const std::vector<TRoundingItem>& RoundingItems();
// The factor typed: not a number gives 0; 1 means no multiplication.
void SetFactorText(TGField& field, const std::string& text);
void SetRounding(TGField& field, int item);
// A prefix length typed: 0 to 255 are taken (0 the whole value); false
// leaves the key unchanged.
bool SetPrefixText(TKeyInfo& key, const std::string& text);
// The editor's commit: 13378 with the factor text when the factor is 0;
// the base of a cumulative sum or a growth becomes totalized.
void CommitColumnEditor(TGField* field, const std::string& factorText);

// ----- Toolbar -----
struct TProcessToolbar {
  bool moveUp = false;    // and move first
  bool moveDown = false;  // and move last
  bool deleteField = false;
  bool framework = false;
  bool truncate = false;
  bool reportJoin = false;
  bool crosstab = false;
  int frameworkImage = 57;
  int truncateImage = 59;
  int reportJoinImage = 61;
  int crosstabImage = 63;
};
TProcessToolbar ProcessToolbar(const TDataEngine& engine, int selected, int rows,
                               const TGField* current);

// ----- Leaving the page -----
// The page's questions to the user; the window asks through message boxes,
// tests answer from a script.
class TProcessAsker {
 public:
  virtual ~TProcessAsker() = default;
  // The main table is marked large in the dictionary.
  virtual bool MainTableLarge() const { return false; }
  // Warning 13376 with OK and Cancel: true for OK.
  virtual bool ConfirmLargeExtract() { return true; }
  // Warning 1329 for one column.
  virtual void WarnCrosstabType(const std::string& /*column*/) {}
  // The lines of question 13373/13374; true unselects them.
  virtual bool ConfirmUnselect(const std::vector<std::string>& /*lines*/) { return false; }
  // The report builder's Chart option is cleared (a cross-tab).
  virtual void ClearChart() {}
};

struct TProcessFlags {
  bool newReport = false;
  bool fieldsChosen = false;
};

// Checks and completes the engine when the page is left: default sort,
// summaries, the proposal to unselect, the cross-tab checks and the
// large-table warning; then the field names. Raises 13331, 13372, 13377,
// 13332, 0 (cancelled).
void ValidateProcess(TDataEngine& engine, const TProcessFlags& flags, TProcessAsker& asker);
// The question's lines (13373, the entries, 13374) for the columns proposed.
std::vector<std::string> UnselectQuestion(const std::vector<std::string>& entries);
// The columns proposed for unselection after keys were made.
std::vector<TGField*> ProposedUnselections(TDataEngine& engine);
// A new report's first visit marks every totalizable non-key column.
void InitTotals(TDataEngine& engine, bool fieldsChosen);

// The sort list follows the framework's deepest level; true when changed.
// The level is given by the caller (the loaded framework's).
bool AlignSortWithFramework(TDataEngine& engine, int maxItemLevel);

// The framework menu: names, the checked entry (-1 for "none").
int CheckedFramework(const std::vector<std::string>& names, const std::string& current);

void ProcessTrainingLines(const TDataEngine& engine, std::vector<std::string>& lines);

// ----- Schematic -----
struct TSchematicBox {
  int c1 = 0, c2 = 0, r1 = 0, r2 = 0;
  std::string text;
  int number = 0;  // 1 or 2: the text is shortened and numbered
  bool operator==(const TSchematicBox&) const = default;
};
struct TSchematic {
  std::vector<TSchematicBox> boxes;
  int columns = 0;
  int width = 0;    // pixels
  int lastRow = 0;  // the largest row used
};
// The headers the result will have.
TSchematic BuildSchematic(const TDataEngine& engine);
// The rectangle of a box in pixels: left, top, right, bottom.
std::array<int, 4> BoxRect(const TSchematicBox& box);
// A numbered box's text fitted in its width by `measure` (pixels of a text).
std::string BoxText(const TSchematicBox& box,
                    const std::function<int(const std::string&)>& measure);

}  // namespace qy
