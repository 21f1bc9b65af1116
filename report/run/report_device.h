// The abstract output device, which is also the run engine of one report:
// it owns the loaded report's document, converts document units to its
// pixels, and offers the page-drawing operations blocks and fields print
// with. Page-faithful devices draw through a painter; every subclass runs
// the whole output in Print.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/persistent.h"
#include "lib/value.h"
#include "output/painter/painter.h"
#include "report/model/block_printer.h"
#include "report/model/float_block.h"
#include "report/model/model_device.h"
#include "report/model/report_block.h"
#include "report/run/device_document.h"
#include "report/run/report_cursor.h"
#include "report/run/run_field_device.h"

namespace qy {

class TQuillory;
class TDeviceReport;
class TDocument;
class TDeviceDataContext;

// Which report the device is running: the main one, or a sub-report
// printed in the main report's document or in its own.
enum TDataContextStatus : std::uint8_t {
  dcMainReport,
  dcSubReportInMainDocument,
  dcSubReportInOwnDocument
};

// One entry of the print queue: a block name, "%" + block (a contents
// entry), "\" + file (a sub-report, with its calling block) or an "@" command.
struct TQueueEntry {
  TQueueEntry(std::string text, TReportBlock* block = nullptr, std::string endsSubReport = {})
      : Text(std::move(text)), Block(block), EndsSubReport(std::move(endsSubReport)) {}
  // The run's own entries, built in place on every row.
  TQueueEntry(const char* text) : Text(text) {}
  std::string Text;
  TBlockPrintStatus Status = psNone;
  TReportBlock* Block = nullptr;
  // On the entry that returns from a sub-report: that sub-report's name
  // (it is running until the entry is executed).
  std::string EndsSubReport;
};

// The print queue's entries, used as a vector of them. The run takes its
// entries from the front and puts the next row's there: the slots before
// the front are kept as room (a read index), so that taking an entry from
// the front or putting one in near it moves only the entries before it,
// not the whole queue.
class TPrintQueue {
 public:
  using value_type = TQueueEntry;
  using iterator = std::vector<TQueueEntry>::iterator;
  using const_iterator = std::vector<TQueueEntry>::const_iterator;

  TPrintQueue() = default;
  TPrintQueue(std::initializer_list<TQueueEntry> entries) : entries_(entries) {}
  TPrintQueue& operator=(std::initializer_list<TQueueEntry> entries) {
    entries_ = entries;
    head_ = 0;
    return *this;
  }

  bool empty() const { return head_ == entries_.size(); }
  std::size_t size() const { return entries_.size() - head_; }
  iterator begin() { return entries_.begin() + std::ptrdiff_t(head_); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin() + std::ptrdiff_t(head_); }
  const_iterator end() const { return entries_.end(); }
  TQueueEntry& operator[](std::size_t i) { return entries_[head_ + i]; }
  const TQueueEntry& operator[](std::size_t i) const { return entries_[head_ + i]; }
  TQueueEntry& at(std::size_t i) { return entries_.at(CheckedIndex(i)); }
  const TQueueEntry& at(std::size_t i) const { return entries_.at(CheckedIndex(i)); }
  // The status of the entry at position i, psNone past the end (asked of
  // the entry printing, several times for every block of every row).
  TBlockPrintStatus StatusAt(std::size_t i) const {
    const std::size_t at = head_ + i;
    return at < entries_.size() ? entries_[at].Status : psNone;
  }
  // Sets it; nothing past the end.
  void SetStatusAt(std::size_t i, TBlockPrintStatus status) {
    const std::size_t at = head_ + i;
    if (at < entries_.size()) entries_[at].Status = status;
  }
  TQueueEntry& front() { return entries_[head_]; }
  const TQueueEntry& front() const { return entries_[head_]; }
  TQueueEntry& back() { return entries_.back(); }
  const TQueueEntry& back() const { return entries_.back(); }

  void clear() {
    entries_.clear();
    head_ = 0;
  }
  void push_back(TQueueEntry entry) { entries_.push_back(std::move(entry)); }
  template <typename... A>
  TQueueEntry& emplace_back(A&&... args) {
    return entries_.emplace_back(std::forward<A>(args)...);
  }
  // Puts `entry` before `at` (end() puts it last).
  iterator insert(const_iterator at, TQueueEntry entry) {
    const std::size_t i = std::size_t(at - begin());
    Slot(i) = std::move(entry);
    return begin() + std::ptrdiff_t(i);
  }
  // Puts an entry of that text, nothing else set, at position i (size()
  // puts it last): the run's own entries, written into a slot of the room.
  void PutEntry(std::size_t i, std::string_view text) {
    TQueueEntry& entry = Slot(i);
    // A slot often holds the text already: the same entry of the row before.
    if (entry.Text != text) entry.Text.assign(text);
    entry.Status = psNone;
    entry.Block = nullptr;
    entry.EndsSubReport.clear();
  }
  // erase(begin()), the step of every entry executed.
  void pop_front() {
    ++head_;
    if (head_ >= kKeptRoom && head_ > 2 * size()) DropRoom();
  }
  iterator erase(const_iterator at) {
    const std::size_t i = std::size_t(at - begin());
    if (i > size() / 2) return entries_.erase(entries_.begin() + std::ptrdiff_t(head_ + i));
    // The i entries before it move up one; its slot becomes room (what is
    // left there is never read, and goes when an entry is put in again).
    for (std::size_t k = head_ + i; k > head_; --k) entries_[k] = std::move(entries_[k - 1]);
    ++head_;
    if (head_ >= kKeptRoom && head_ > 2 * size()) DropRoom();
    return begin() + std::ptrdiff_t(i);
  }

 private:
  // Room much larger than the queue goes: it is kept only for the entries
  // put in again.
  static constexpr std::size_t kKeptRoom = 64;
  void DropRoom() {
    entries_.erase(entries_.begin(), entries_.begin() + std::ptrdiff_t(head_));
    head_ = 0;
  }
  // A slot at position i for an entry put in; the entries from i on follow it.
  TQueueEntry& Slot(std::size_t i) {
    if (head_ == 0 || i > size() / 2)
      return *entries_.insert(entries_.begin() + std::ptrdiff_t(head_ + i), TQueueEntry(""));
    // Into the room before the front: the i entries before it move down one.
    --head_;
    for (std::size_t k = head_; k < head_ + i; ++k) entries_[k] = std::move(entries_[k + 1]);
    return entries_[head_ + i];
  }
  std::size_t CheckedIndex(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("print queue entry " + std::to_string(i));
    return head_ + i;
  }

  std::vector<TQueueEntry> entries_;
  std::size_t head_ = 0;  // the slot of the front entry; the slots before it are room
};

enum TZoom : std::uint8_t { zoNormal, zoFitWidth, zoFitToPage };

class TReportDevice : public TQyPersistent,
                      public TModelDevice,
                      public TBlockPrinter,
                      public TRunFieldDevice {
 public:
  // Becomes the component's current device; pixels are the screen's.
  explicit TReportDevice(TQuillory& report);
  // Hands the component back to its default device (or to none).
  ~TReportDevice() override;
  TReportDevice(const TReportDevice&) = delete;
  TReportDevice& operator=(const TReportDevice&) = delete;
  TFieldDevice* FieldServices() override { return this; }

  TQuillory& Report() const { return report_; }
  TDeviceDocument& Document() const { return *document_; }
  void SetDocument(std::unique_ptr<TDeviceDocument> document) { document_ = std::move(document); }

  // The painter's canvas, a measuring canvas, or none.
  page::TCanvas* Canvas = nullptr;
  std::int32_t PixelsPerInchX, PixelsPerInchY;
  TDesignOptions DesignFlags = 0;
  TDeviceIoMode IoMode = dvNone;
  bool Modified = false, ModifiedAtLoadTime = false;
  bool PrintingAllowed = true;        // off while OnStart and OnEnd run
  using TBlockPrinter::PrintEnabled;  // the pass's switch; fields ask for it by TFieldDevice
  bool Opened = false;
  bool FirstPagePending = false;
  std::int32_t PageNumber = 0, PagesStarted = 0, RowIndex = 0, GroupRowCount = 0;
  std::int32_t NumberOfPages = 0;
  bool PagesRequired = false;
  double RunStart = 0;  // days since 30 Dec 1899

  // ----- The run of the current report (print queue, pages, data)
  TPrintQueue Queue;
  std::int32_t QueueIndex = -1;  // the entry whose status is read and written
  // Page footer heights: [0] "PageFooter", [1] "FirstPageFooter" (else [0]).
  std::int32_t FooterHeights[2] = {0, 0};
  TReportBlock* PageSkipBlock = nullptr;
  bool FirstPageHeaderNext = false;  // the next page prints "FirstPageHeader"
  bool SearchFound = false;          // a search hit stops the queue at the next page
  bool LoadingToc = false;           // the current context was read from the contents
  // The report being run (the current data context's) and its rows; no
  // rows for a report without data source.
  TDeviceReport* LoadedReport = nullptr;
  TDeviceReport* MainReport = nullptr;  // while a sub-report runs
  TReportCursor* Data = nullptr;
  std::string ContextName;
  TDataContextStatus ContextStatus = dcMainReport;
  bool InSubReport() const { return ContextStatus != dcMainReport; }
  // Per group level, how many times "@ResetCalc" reached it in this pass.
  std::vector<std::int32_t> ResetCounters;
  // Errors of sub-report calls in this run, as logged ("number: text"), and
  // what the output could not write as given (a character printed as "?").
  std::vector<std::string> RunWarnings;

  // Builds the queue of a main run (empty ReturnContext) or inserts a
  // sub-report's after the calling entry.
  virtual void InitPrintOut(const std::string& returnContext, TSkipMode skipMode);
  // Executes the queue until it is empty or page EndPage is done (0: no
  // end); a later call resumes where it stopped.
  virtual void PrintQueue(std::int32_t startPage, std::int32_t endPage);
  // A whole pass of each kind: first, when a field shows the number of
  // pages, a counting pass that lays the pages out undrawn; then the real
  // pass over the pages asked for.
  void PrintPasses(std::int32_t startPage, std::int32_t endPage);
  // Inserts "a;file.qnd*2;@NewPage" at a position (see TQueueEntry).
  void Chain(std::int32_t position, const std::string& names, TReportBlock* block);
  void PrintBefore(const std::string& names) override;
  void PrintAfter(const std::string& names);
  TReportBlock* CallingBlock(const std::string& names) const;
  // `name` when the report has that block, else `altName`.
  void PrintBlock(const std::string& name, const std::string& altName);
  void CheckColHeader(bool atPageStart);
  // Before a run on printed label sheets: asks where the first label goes
  // when the report starts at a given label and the component wants the
  // question; false, and the run aborted, when the user cancels.
  bool AskStartLabel();
  void RepeatGroupHeaders() override;
  TBlockPrintStatus GetPrintStatus() const override;
  void SetPrintStatus(TBlockPrintStatus status) override;
  // The verb form of entry i ("@NewPage", "GroupHeader", "Detail").
  std::string PrintingQueueCommand(std::size_t i) const;
  std::int32_t MaxCurrentPy() override;
  using TRunFieldDevice::MaxCurrentPy;
  void UpdateEndofPageBlockHeights();
  virtual void ChangePaperBin(std::int32_t) { NewPage(); }
  // Export devices cancel the blocks they do not write.
  // Hooks of the devices that write records or lay pages out themselves:
  // each printed field, then its block, reaches ExportElement; a block the
  // device does not write is cancelled by CheckPrintable (the queue drops it).
  void ExportElement(TReportElement&) override {}
  virtual void CheckPrintable(TReportBlock& /*block*/) {}
  // Moves the group occurrence of a level on: the pre-calculated fields of
  // that level show the totals of the new occurrence (the fields reset
  // their running totals themselves).
  void ResetCalcFields(std::uint8_t level);
  // The pre-calculation pass: totals of every group occurrence computed
  // over all rows before printing (1276 without rows, 1179 for a base field
  // not bound to data).
  void ComputePreCalcFields();
  // The pre-calculated value of a field for the group occurrence printing.
  TValue PrecalcValue(const TReportField& field) const;
  using TRunFieldDevice::PrecalcValue;
  void CalculateRunningFields() override;
  int GroupLevelCount() const;
  std::string GroupKeyValue(int level) const;
  TReportBlock* FindBlock(std::string_view name) const;
  TReportBlock* MainDetailBlock() const;
  TDocument* ReportDocument() const;

  // ----- Data contexts and sub-reports
  // Makes `name` the current context (empty: the main report).
  void LoadDataContext(const std::string& name, TReportBlock* block, bool newDocument);
  // Runs a sub-report in place of a "\\" entry. Its errors are reported
  // (shown when the run may show boxes, always logged and kept in
  // RunWarnings; a refused recursive call once a run) and the queue goes on
  // after the call.
  virtual void InsertSubReport(const std::string& name, TReportBlock* block);
  // In a sub-report, back to the main report.
  void RestoreMainDataContext();
  // Frees the saved contexts (the main report stays installed); with
  // `resetName`, the main report's context takes the component's qualified
  // report name (right after a report is loaded).
  void ClearDataContexts(bool resetName = false);
  // The contexts loaded so far, the main report's first.
  const std::vector<std::unique_ptr<TDeviceDataContext>>& DataContexts() const { return contexts_; }

  // ----- Crosstab columns (crosstab_columns.cpp): the data engine's
  // crosstab mode and key values; a collective field of the main detail
  // block (its data field named "name:") reads the data field of the column
  // it prints, "name:" + the column's key value.
  int CrosstabMode() const override;
  std::int32_t CrosstabValueCount() const override;
  virtual std::string CrosstabValue(std::int32_t column) const;
  bool CrosstabReport() const override { return CrosstabMode() != 0; }
  bool InterleavedCrosstab() const override { return CrosstabMode() == 2; }
  std::int32_t CrosstabGroupWidth() const override { return CollectiveGroupWidth; }
  bool IsCrosstabColumn(const TReportField& field) const override;
  void SetCrosstabColumn(std::int32_t column) override { CrosstabColumn = column; }
  std::int32_t CrosstabColumn = -1;  // the column the fields print now
  // Column totals of summing slaves under collective fields: the engine's
  // totals record, a field's place in it, the column printed now.
  const std::vector<TValue>* CrosstabTotals() const override;
  std::int32_t DataFieldIndex(const TReportField& field) const override;
  std::int32_t CurrentCrosstabColumn() const override {
    return CrosstabColumn < 0 ? 0 : CrosstabColumn;
  }
  std::int32_t CollectiveFieldsPerColumn() const override {
    return CollectiveFieldCount > 0 ? CollectiveFieldCount : 1;
  }
  // The name of the data field a field reads now.
  std::string DataFieldName(const TReportField& field) const;

  // ----- The preview's search of a value in the printed fields
  // (preview_search.cpp): a text in double quotes is searched as text,
  // any other as the type it reads as (a number, a date, else a text); an
  // empty one ends the search. A field holding it stops the queue at the
  // next page, the found page being the last produced.
  void InitSearch(const std::string& text);
  bool CheckSearch(TReportField& field) override;
  bool Searching() const { return search_.has_value(); }

  // ----- Contents: a report built from the blocks saved while they print
  // ("%" entries), printed by calling the sub-report ".TOC" or ".SUMMARY".
  std::vector<std::string> TocLines;  // its report script
  std::int32_t TocCount = 0;          // entries written
  bool TocClosed = false;             // written for this run: no more entries
  void ClearTOCReport();
  // After the counting pass: the real pass reads what it wrote.
  void CloseTOCReport();
  void SaveToTOC(TReportBlock& block);
  // ".", ":", "\\", "/" and the other characters a block name may not hold become "_".
  static std::string ReplaceForbiddenChars(const std::string& name);
  // For a block or field of the contents report, the block it was copied
  // from (or that block's field of the same name); none when the source
  // has no such block; 2 for an entry naming no sub-report of the run.
  TReportElement* FindSourceFromTOC(const TReportElement& element) const;

  // ----- TBlockPrinter
  bool PrintingQueueHead() const override { return !Queue.empty() && QueueIndex == 0; }
  std::string ReturnToContextCommand() const override;
  bool DrawingForDesigner() const override { return DesignFlags & DesignBit(dsPosition); }
  void CallBlockEvent(TReportBlock& block) override;
  bool DataAtEnd() override;
  void ProcessMessages() override;
  std::string EvaluateText(const TReportBlock& block, const std::string& script) override;
  long double EvaluateNumber(const TReportBlock& block, const std::string& script) override;
  void ExecFormula(const TReportBlock& block, const std::string& script) override;
  bool EvaluateBoolean(const TReportBlock& block, const std::string& script);

  long double Scale() const { return scale_; }
  TPainter* Painter() const { return painter_.get(); }

  // Run life cycle.
  virtual long double CheckMargin(long double margin, long double minimum) const;
  virtual void SetScale(long double value);
  virtual void SetZoom(TZoom) {}
  virtual bool UpdatePrintEnabled(std::int32_t startPage);
  virtual void OpenDevice();
  virtual void NewPage();
  virtual void CloseDevice(bool print);
  // Every device runs its whole output here.
  virtual void Print() = 0;
  bool SupportsRichText() const override { return true; }
  virtual bool NumberOfPagesRequired() const { return PagesRequired; }

  // Opens the report's rows (the data engine's).
  virtual void OpenData() {}
  // The document asks for another page size or orientation than the pages
  // the device makes.
  virtual bool MustChangeDimensions() const { return false; }

  // Drawing operations of blocks and fields.
  void AssignCanvasProps(const TReportObject& object) override;
  void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
  void DrawRectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
  void DrawRoundRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                     std::int32_t x3, std::int32_t y3) override;
  void FillColorGradientRect(const page::TRect& r, TColor color, std::int32_t bandHeight,
                             std::int32_t steps, std::int32_t firstStep, bool fromWhite) override;
  void PrintElementImage(TReportElement& element) override;
  // The element's border and background over the rectangle, or over the
  // element's own rectangle when all four are 0.
  void PrintBorder(TReportElement& element, std::int32_t left, std::int32_t top, std::int32_t right,
                   std::int32_t bottom) override;
  // A text line of a field, cut to the field's inner rectangle.
  void PrintLine(TReportElement& field, std::int32_t x, std::int32_t y,
                 const std::string& text) override;
  void SetBrush(TColor color, page::TBrushStyle style) override;
  virtual void SetFont(const std::string& name, std::int32_t size, TColor color,
                       page::TFontStyles style);
  void SetPen(TColor color, std::int32_t width, page::TPenStyle style) override;
  std::int32_t TextHeight() const override;
  std::int32_t TextWidth(const std::string& text) const override;
  virtual void Write(const std::string& text, std::int32_t x, std::int32_t y);
  // On: the component's measuring canvas (text measured without a page).
  void SetDummyCanvas(bool on);
  void SetCurrent(bool on);
  // The older keyword for report scripts below version "4".
  std::string V3V4(const std::string& oldWord, const std::string& newWord) const;

  // Units: a result outside 32 bits is a range error; before the document
  // has a unit, pixels cannot be turned back (1145).
  std::int32_t XToPx(long double x) const override;
  std::int32_t YToPy(long double y) const override;
  long double PXToX(std::int32_t px) const override;
  long double PYToY(std::int32_t py) const override;
  bool IsCharDevice() const override { return false; }
  std::int32_t GetPixelsPerInchX() const override { return PixelsPerInchX; }
  std::int32_t GetPixelsPerInchY() const override { return PixelsPerInchY; }
  TDesignOptions GetDesignOptions() const override { return DesignFlags; }
  void SetDesignOptions(TDesignOptions options) override { DesignFlags = options; }
  TDeviceIoMode GetIoMode() const override { return IoMode; }
  page::TCanvas* GetCanvas() const override { return Canvas; }
  void SetCanvas(page::TCanvas* canvas) override { Canvas = canvas; }
  // A change marks the device and the blocks of the report it holds now.
  void SetModified(bool modified) override;
  std::optional<TColor> ColorByName(const std::string& name) const override;
  std::optional<std::string> ColorName(TColor color) const override;
  std::int32_t DefaultTopFieldMarginPx() const override;
  std::string ReportVersion() const override;
  bool WantColorGradient() const override;
  void SetWantColorGradient(bool want) override;

  // ----- TFieldDevice: what the fields print with (report_field_device.cpp)
  std::int32_t CurrentPy() const override { return CurrentY; }
  std::int32_t PageTopMargin() const override;
  // Final, so that ChartBlock stays what BlockFlow says: no block's Chart is set.
  TFieldBlockFlow BlockFlow(const TReportBlock& block) const final;
  bool ChartBlock(const TReportBlock&) const final { return false; }
  const TFormatSettings& UserFormat() const override;
  std::string LanguageText(std::uint16_t number) const override;
  // The current row's value of the field's data field; none without rows
  // or when the rows have no such field.
  const TValue* DataValue(const TReportField& field) override;
  // DataValue of a field bound to the crosstab column printing now.
  const TValue* CrosstabDataValue(const TReportField& field);
  // The picture of the current row's picture field: one the program gave
  // through the component's pipe, by the handle the value holds.
  std::shared_ptr<const Picture> DataPicture(const TReportField& field) override;
  TValue EvaluateFormula(TReportField& field, const std::string& script) override;
  std::string ExpandPortableFileName(const std::string& name,
                                     const std::string& defaultExtension) const override;
  // A program serving a web site reads field files only from the report's
  // folder; every other program reads the files the values name.
  TFieldFileRules FileRules() const override;
  std::shared_ptr<const Picture> Display(const std::string& displayer, std::int32_t width,
                                         std::int32_t height, const std::string& value,
                                         const std::string& format, TDataType type) override;

 protected:
  bool FieldPrintEnabled() const override { return PrintEnabled; }
  std::int32_t FieldMaxCurrentPy() const override;
  double FieldRunStart() const override { return RunStart; }
  std::int32_t FieldPageNumber() const override { return PageNumber; }
  std::int32_t FieldNumberOfPages() const override { return NumberOfPages; }
  TValue FieldPrecalcValue(const TReportField& field) const override { return PrecalcValue(field); }

  // Each queue entry as it is reached (tests record the run with it).
  virtual void QueueEntryReached(const std::string&) {}
  // Subclasses that draw pages make their painter here.
  void SetPainter(std::unique_ptr<TPainter> painter) { painter_ = std::move(painter); }

 private:
  // The totals record read as values, refreshed at each reading.
  mutable std::vector<TValue> crosstabTotals_;
  void SaveDataContext();
  void InstallDataContext(TDeviceDataContext& context);
  TDeviceDataContext* FindDataContext(const std::string& name) const;
  void LoadNewDataContext(const std::string& name,
                          const std::vector<std::pair<std::string, TValue>>& params,
                          bool newDocument);
  // The calling block's fields as query parameters of a sub-report; the
  // rows of a sub-report just loaded or called again, opened by its data
  // engine with them (none when it has no data source).
  std::vector<std::pair<std::string, TValue>> SubReportParams(const TReportBlock* block) const;
  void OpenSubReportData(TDeviceDataContext& context,
                         const std::vector<std::pair<std::string, TValue>>& params);
  std::string SubReportFileName(const std::string& name) const;
  bool SubReportRunning(const std::string& fileName) const;
  void ReportSubReportError(const std::exception& e);
  // A block's drawing failed: reported like a sub-report's error.
  void ReportPrintError(const std::exception& e) override { ReportSubReportError(e); }
  bool ExecuteCommand(const std::string& entry, std::int32_t startPage, std::int32_t endPage);
  bool CommandNewPage(const std::string& entry, std::string_view argument, std::int32_t startPage,
                      std::int32_t endPage);
  void CommandEndOfPage();
  void CommandEndOfLastPage();
  void CommandNext();
  // "@IncRowIndex": the row count and the group's, refused past the largest.
  void IncRowIndex();
  // Feeds the chart blocks due at a row (0) or at a break of that group
  // level (INT32_MAX: the end of the data).
  void EnterChartData(int brokenLevel);
  void CommandColHeader();
  void PrintQueueBlock(TReportBlock& block);
  void InsertQueueEntry(std::size_t at, TQueueEntry entry);
  // The next row's "Detail" and "@Next" at the front of the queue, as
  // Chain(0, "Detail;@Next") puts them, without reading a text every row.
  void ChainNextRow();
  bool GroupKeyChanged(int level);
  void SaveGroupKeys();
  bool SharesFixedBlocks() const;
  std::int32_t ToPixels(long double units, std::int32_t dpi) const;
  long double ToUnits(std::int32_t pixels, std::int32_t dpi) const;

  TQuillory& report_;
  std::unique_ptr<TDeviceDocument> document_;
  std::unique_ptr<TPainter> painter_;
  long double scale_ = 1.0L;
  std::vector<std::string> oldGroupKeys_;  // by level, the key values of the row before
  std::vector<std::unique_ptr<TDeviceDataContext>> contexts_;  // [0] the main report
  // Per level, per group occurrence, the pre-calculated values by field.
  struct TPrecalcRecord {
    std::int32_t RowCount = 0;
    std::vector<long double> Numbers;
    std::vector<std::string> Texts;
  };
  std::vector<std::vector<TPrecalcRecord>> precalc_;
  std::vector<std::size_t> precalcSlots_;  // by field, in PrecalcFields order
  std::vector<TReportField*> PrecalcFields() const;
  mutable std::optional<TFormatSettings> userFormat_;
  // The value searched: upper-cased text, a number, or a date (whole days).
  struct TSearch {
    TDataType Type = dtString;
    std::string Text;
    long double Value = 0;
  };
  std::optional<TSearch> search_;  // the user's formats, read once per device
};

}  // namespace qy
