// What blocks need of the run engine while they print: the page position
// the float blocks move down, the page state, the status of the queue entry
// being printed, the queue operations by which a block asks for a page
// break, the component's block events, and the formulas of the block. The
// run engine's device implements it.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "lib/messages.h"

namespace qy {

class TReportBlock;
class TReportElement;
enum TBlockPrintStatus : std::uint8_t;

// What the current page has received so far.
enum TPageStatus : std::uint8_t { psBlank, psHeaderPrinted, psFirstFloatPrinted };

class TBlockPrinter {
 public:
  virtual ~TBlockPrinter() = default;

  // Pixel position of the next float block, and the height of the last
  // float line (height plus bottom spacing).
  std::int32_t CurrentX = 0, CurrentY = 0, LastBlockHeight = 0;
  TPageStatus PageStatus = psBlank;
  TReportBlock* LastBlock = nullptr;       // the last block printed
  TReportBlock* LastFloatBlock = nullptr;  // the last page header or float block placed
  bool RestartPageNumbering = false;       // the next page started is number 1
  std::int32_t LabelTolerance = 0;         // pixels a label may pass the right margin
  bool PrintEnabled = true;                // pages of this pass are really drawn

  // The status of the queue entry being printed (psNone when none).
  virtual TBlockPrintStatus GetPrintStatus() const = 0;
  virtual void SetPrintStatus(TBlockPrintStatus status) = 0;
  // A block entry is being printed from the head of the queue.
  virtual bool PrintingQueueHead() const = 0;
  // Puts entries in front of the one being printed ("a;b*2;@NewPage").
  virtual void PrintBefore(const std::string& names) = 0;
  // Re-queues the headers of the groups a page break interrupts.
  virtual void RepeatGroupHeaders() = 0;
  // The lowest pixel row a float block may reach on this page.
  virtual std::int32_t MaxCurrentPy() = 0;
  // "@LoadContext:" and the sub-report's name when a sub-report prints with
  // the main report's fixed blocks (its page break goes through them), else
  // empty.
  virtual std::string ReturnToContextCommand() const = 0;
  // An error met while drawing a block that the print goes on after.
  virtual void ReportPrintError(const std::exception& e) { UnRaiseError(e); }
  // Whether the run is a designer drawing one block (no queue).
  virtual bool DrawingForDesigner() const = 0;

  virtual void PrintBorder(TReportElement& element, std::int32_t left, std::int32_t top,
                           std::int32_t right, std::int32_t bottom) = 0;
  // Record-writing devices receive each printed field and block.
  virtual void ExportElement(TReportElement& element) = 0;
  // The component's handler for the block's kind, when one is assigned.
  virtual void CallBlockEvent(TReportBlock& block) = 0;
  // The component has data and has passed its last row.
  virtual bool DataAtEnd() = 0;
  // Lets the interface breathe between detail rows.
  virtual void ProcessMessages() = 0;
  // The fields with a running calculation take the row the Detail block prints.
  virtual void CalculateRunningFields() {}

  // Crosstab runs: the mode of the report's data (0 none, 1 standard, 2
  // interleaved, 3 percent) and its number of key values, one column each.
  virtual int CrosstabMode() const { return 0; }
  virtual std::int32_t CrosstabValueCount() const { return 0; }
  // Kept by the main detail block as it lays the columns out: its
  // collective fields and, interleaved, the width of one group of them.
  std::int32_t CollectiveFieldCount = 0, CollectiveGroupWidth = 0;

  // Formula texts of a block: a constant, or "(" expression ")".
  virtual std::string EvaluateText(const TReportBlock& block, const std::string& script) = 0;
  virtual long double EvaluateNumber(const TReportBlock& block, const std::string& script) = 0;
  virtual void ExecFormula(const TReportBlock& block, const std::string& script) = 0;
};

}  // namespace qy
