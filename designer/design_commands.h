// The design view's commands that add and remove report objects, without a
// window: fields placed by a click (twelve kinds), arrays of data fields
// with their labels, column header fields, totals, deletion, and copy,
// cut and paste of fields as script text on the clipboard. Each goes
// through the edit cycle and records one undo state named after its menu
// item; the view gives what it needs of the window as hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "designer/design_selection.h"
#include "designer/edit_cycle.h"
#include "lib/datatypes.h"

namespace qy {
class TDeviceReport;
}

namespace qy::design {

// What a click places in insertion mode; the pop-up menu's order.
enum TFieldInsertKind : std::uint8_t {
  fkField,
  fkData,
  fkLabel,
  fkImage,
  fkMemo,
  fkDate,
  fkDateTime,
  fkPage,
  fkPageCount,
  fkTitle,
  fkSubtitle,
  fkFrame
};
inline constexpr int kFieldInsertKinds = 12;

// A column of the report's dataset, with its dictionary description when
// the dictionary has one.
struct TDataColumn {
  std::string Name;
  TDataType Type = dtString;
  std::string Description;
};

// 0 horizontal (each field right of the previous), 1 vertical (below it).
enum TArrayOrientation : std::uint8_t { aoHorizontal, aoVertical };

// The prefix a pasted field carries until it is given its own name.
inline constexpr const char* kPastePrefix = "@%$#_";

// What the commands ask of the view; every hook may stay empty.
struct TCommandHooks {
  // The tree and the bands again after blocks or fields came or went.
  std::function<void(bool resetBands)> RebuildStructure;
  // The selection changed: handles, pages, tree.
  std::function<void()> SelectionChanged;
  // An element is about to be freed: its tree node and band go.
  std::function<void(TReportElement&)> Forget;
  // The report dataset's columns, in order.
  std::function<std::vector<TDataColumn>()> DataColumns;
  // Folders a pasted picture or memo may name besides the report's own.
  std::function<std::vector<std::string>()> AllowedFolders;
};

class TDesignCommands {
 public:
  // The report is asked for at each command: the view's report may be
  // replaced by a load.
  TDesignCommands(std::function<TDeviceReport&()> report, TDesignSelection& selection,
                  TEditCycle& cycle)
      : report_(std::move(report)), selection_(selection), cycle_(cycle) {}
  TDesignCommands(TDeviceReport& report, TDesignSelection& selection, TEditCycle& cycle)
      : TDesignCommands([&report]() -> TDeviceReport& { return report; }, selection, cycle) {}
  TCommandHooks Hooks;

  // ----- Insertion
  // Settles and takes the token, which stays taken until the click that
  // places the field commits (or CancelInsertion gives it back); false
  // when the view refuses a command now.
  bool BeginFieldInsertion(int kind);
  int InsertKind() const { return insertKind_; }
  void CancelInsertion() { cycle_.EndCommand(); }
  // The click of insertion mode, at (x, y) in unzoomed pixels of the band's
  // surface (the title strip included); the token is given back when it
  // raises.
  TReportField& CreateField(TReportBlock& block, std::int32_t x, std::int32_t y);
  // One array of data fields, with a label above (horizontal) or left of
  // (vertical) each one when asked; the first placed at the click.
  void CreateArray(TReportBlock& block, const std::vector<TDataColumn>& columns, bool labels,
                   TArrayOrientation orientation, std::int32_t x, std::int32_t y);
  void CreateColHeaderFields();
  // 15334 when no total could be made.
  void CreateTotalsForSelection();

  // ----- Deletion and the clipboard
  // 15330 for the Detail block; a field with slaves asks once (15331). The
  // deletion is committed even when a step raised, then the error goes on.
  void DeleteSelection();
  // The selected fields (a block: all its fields) in block order.
  void CopySelection();
  void CutSelection();
  // Reads the clipboard's fields into the selected block: all or nothing.
  void PasteClipboard();

 private:
  TReportField& NewField(TReportBlock& block, const std::string& name, TDataType type);
  TReportField& MirrorOfPrimaryField(TReportBlock& block);
  bool MakeTotals(TReportField& field);
  void CheckPastedFile(const TReportField& field) const;
  // The block grows to what its fields need, asking first (134).
  void GrowBlockAsking(TReportBlock& block) const;
  void SelectionChanged() {
    if (Hooks.SelectionChanged) Hooks.SelectionChanged();
  }
  void Rebuild(bool resetBands) {
    if (Hooks.RebuildStructure) Hooks.RebuildStructure(resetBands);
  }

  TDeviceReport& Report() const { return report_(); }
  std::function<TDeviceReport&()> report_;
  TDesignSelection& selection_;
  TEditCycle& cycle_;
  int insertKind_ = fkField;
};

// The placement of a clicked field in its block: the click less the
// block's left edge and the 18-pixel title; (0, 0) when outside the block.
page::TPoint ClickPlace(const TReportBlock& block, std::int32_t x, std::int32_t y);

// The report's number of group levels: the highest level its group blocks name.
int ReportGroupLevels(const TDeviceReport& report);

}  // namespace qy::design
