/*
 * Turns a report, or its result dataset, into lines of text in an output file. For a printed
 * report, fields arrive one by one through ExportElement and are gathered in line_; the block that
 * owns them comes last and ends the row. For a dataset, ExportDataset walks the rows itself. Both
 * paths meet in WriteValue, which applies the separator or the column width, and finished lines
 * collect in pending_ until Flush hands them to the file. The options must be decoded before the
 * file is opened or a header is made, since they decide the file, the columns and the layout.
 */
#include "report/run/devices/text_device.h"

#include <fcntl.h>

#include <filesystem>

#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "platform/nocase.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "report/model/report_block.h"
#include "report/model/report_field.h"
#include "report/model/report_field_kinds.h"
#include "report/run/quillory.h"
#include "report/run/result_rows.h"

namespace qy {
namespace {

// Finished lines are kept in memory until they reach 64 KB (65536 bytes), so that a long export
// does not make one system call per row.
constexpr std::size_t kTextFlushSize = 1 << 16;
constexpr std::size_t kMaxFillBlanks = 255;

// A word of `words` or its number (1-based); -1 when it is neither.
int WordOrNumber(const std::string& text, std::initializer_list<const char*> words, int base) {
  // Words are tried first, then the number less `base`. With base 1, "Comma" and "3" both give
  // index 2 in the separator list; with base 0, "2" gives index 2 in the header list.
  int i = 0;
  for (const char* word : words) {
    if (nocase::Equal(text, word)) return i;
    ++i;
  }
  const auto n = TryQyStrToInt(Trim(text));
  if (n && *n - base >= 0 && *n - base < int(words.size())) return *n - base;
  return -1;
}

// The header and the rows of a dataset export both filter by this test, which keeps names above
// their own values. A type added here becomes a column in both.
bool IsDatasetExportType(TDataType type) {
  return type == dtString || type == dtInteger || type == dtFloat || type == dtDateTime ||
         type == dtBoolean;
}

bool IsNumberType(TDataType type) { return type == dtInteger || type == dtFloat; }

}  // namespace

TTextDevice::TTextDevice(TQuillory& report) : TExportDevice(report) { PrintAllPages = true; }

TTextDevice::~TTextDevice() = default;

TTextExportOptions TTextDevice::DecodeExportParams(const std::vector<std::string>& params) {
  auto flag = [&params](const char* name) {
    return QyStrToBool(ValueOf(params, name), false, false);
  };
  TTextExportOptions o;
  o.FileName = ValueOf(params, "FileName");
  o.MemoFields = flag("MemoFields");
  o.UserBlocks = flag("UserBlocks");
  o.ColHeaderBlocks = flag("ColHeaderBlocks");
  o.GroupBlocks = flag("GroupBlocks");
  o.ConstantFields = flag("ConstantFields");
  o.AppendMode = flag("Append");
  o.SourceIsDataset = nocase::Equal(ValueOf(params, "Source"), "DATASET");
  // Unknown names and numbers fall back to no header and to the tab.
  o.HeaderMode =
      std::max(0, WordOrNumber(ValueOf(params, "Header"), {"None", "Names", "Descriptions"}, 0));
  // Text that is not a number counts as 0, and a width of 0 or less becomes 20, so FixedWidth can
  // cast the width to an unsigned type.
  o.FieldWidth = TryQyStrToInt(Trim(ValueOf(params, "FieldWidth"))).value_or(0);
  if (o.FieldWidth <= 0) o.FieldWidth = 20;
  // The order must match the word list below: the index found there picks the character here.
  // "Fixed" or "5" gives index 4, kFixedWidth.
  static const char kSeparators[] = {'\t', ';', ',', kOneValuePerLine, kFixedWidth};
  const int s =
      WordOrNumber(ValueOf(params, "Separator"), {"TAB", "Semicolon", "Comma", "CRLF", "Fixed"}, 1);
  o.Separator = kSeparators[std::max(0, s)];
  return o;
}

void TTextDevice::DecodeExportParams() {
  const TTextExportOptions o = DecodeExportParams(Report().ChannelParams);
  FileName = o.FileName;
  MemoFields = o.MemoFields;
  UserBlocks = o.UserBlocks;
  ColHeaderBlocks = o.ColHeaderBlocks;
  GroupBlocks = o.GroupBlocks;
  ConstantFields = o.ConstantFields;
  AppendMode = o.AppendMode;
  SourceIsDataset = o.SourceIsDataset;
  HeaderMode = o.HeaderMode;
  FieldWidth = o.FieldWidth;
  Separator = o.Separator;
}

// The options come first because CheckFileName and OpenFile depend on FileName and AppendMode.
// WritingValues starts false when a header is wanted, and WriteFileHeader turns it on once the
// header is done.
void TTextDevice::OpenDevice() {
  DecodeExportParams();
  WritingValues = HeaderMode == 0;
  ResetBuffer();
  CheckFileName();
  OpenFile();
  TExportDevice::OpenDevice();
}

void TTextDevice::OpenFile() { OpenFileNamed(FileName); }

void TTextDevice::OpenFileNamed(const std::string& name) {
  // Written to a temporary that takes the file's place when the export ends well.
  const std::string temp = OpenOutputFile(name, AppendMode);
  // Errors name the file the user asked for, not the temporary that is really being written.
  openName_ = name;
  file_.Reset(::open(temp.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (!file_.IsOpen()) RaiseError(Msg::FileLocked, name);
}

// An empty buffer returns before the file is looked at, so flushing with nothing to write cannot
// fail. The buffer is cleared only after the whole of it was written.
void TTextDevice::Flush() {
  if (pending_.empty()) return;
  if (!file_.IsOpen() || !WriteAll(file_.Get(), pending_)) RaiseError(Msg::DiskFull, openName_);
  pending_.clear();
}

// A second call finds the file closed and does nothing. Waiting lines must be flushed before the
// close, and a close that fails is reported like a failed write, because the system may report a
// write error only then.
void TTextDevice::CloseFile() {
  if (!file_.IsOpen()) return;
  Flush();
  if (!file_.Close()) RaiseError(Msg::DiskFull, openName_);
}

// The file is closed before the base class finishes the export, so the last lines are in it by
// then. When that fails, the descriptor is dropped, the base class is told that the export did not
// succeed, and the error goes on to the caller.
void TTextDevice::CloseDevice(bool print) {
  try {
    CloseFile();
  } catch (...) {
    file_.Reset();
    Failed = true;
    TExportDevice::CloseDevice(false);
    throw;
  }
  TExportDevice::CloseDevice(print);
}

// Detail rows are written whatever the options say; the other kinds depend on their option, and
// kinds not listed are left out.
bool TTextDevice::Writes(const TReportBlock& block) const {
  switch (block.Kind) {
    case bkDetail: return true;
    case bkGroupFooter:
    case bkGroupHeader:
    case bkReportFooter:
    case bkReportHeader: return GroupBlocks;
    case bkColHeader: return ColHeaderBlocks;
    case bkUser: return UserBlocks;
    default: return false;  // fixed blocks, page skips, charts
  }
}

void TTextDevice::CheckPrintable(TReportBlock& block) {
  if (!Writes(block)) block.Cancel();  // the queue drops the entry
}

bool TTextDevice::Writes(const TReportField& field) const {
  return (MemoFields || field.GetDataType() != dtMemo) &&
         (ConstantFields || field.SourceKind() != srConst);
}

// A block with fields A, B and C of which only B prints shows the protocol: B's call first writes
// an empty value for A, then B, and the block's own call adds an empty value for C and ends the
// line. All three columns stay in place.
void TTextDevice::ExportElement(TReportElement& element) {
  if (auto* block = dynamic_cast<TReportBlock*>(&element)) {
    if (PrintEnabled) WriteSkippedFields(*block, block->FieldCount());
    rowBlock_ = nullptr;
    FlushBuffer();
    // Progress is shown on every fiftieth row: RowIndex 49 reports 50, RowIndex 99 reports 100.
    if (RowIndex % 50 == 49) ShowRowProgress(RowIndex + 1);
    return;
  }
  auto* field = dynamic_cast<TReportField*>(&element);
  if (!field || !Writes(*field)) return;
  const TReportBlock& block = field->Block();
  // The first field of another block starts the column count again at that block's first field.
  if (rowBlock_ != &block) rowBlock_ = &block, rowNext_ = 0;
  for (int i = rowNext_; i < block.FieldCount(); ++i)
    if (&block.Fields(i) == field) {
      WriteSkippedFields(block, i);
      break;
    }
  WriteField(*field, true);
}

// While the header is made, both printed and skipped fields write their identifier, so `withValue`
// has no effect then. The identifier is passed as a string, which in fixed-width columns puts it
// at the left even above numbers.
void TTextDevice::WriteField(const TReportField& field, bool withValue) {
  if (!WritingValues)
    return WriteValue(HeaderMode == 2 ? field.GetDescription() : field.Name(), dtString);
  if (withValue) WriteFieldValue(field);
  else WriteValue({}, field.GetDataType());
}

void TTextDevice::WriteFieldValue(const TReportField& field) {
  WriteValue(field.GetAsFormatted(), field.GetDataType());
}

void TTextDevice::WriteSkippedFields(const TReportBlock& block, int end) {
  if (rowBlock_ != &block) rowBlock_ = &block, rowNext_ = 0;
  for (int i = rowNext_; i < end; ++i) {
    const auto* field = dynamic_cast<const TReportField*>(&block.Fields(i));
    if (field && Writes(*field) && field->GetVisible()) WriteField(*field, false);
  }
  // The field at `end` is written by the caller, so the next search starts behind it. The maximum
  // keeps the position from moving back.
  rowNext_ = std::max(rowNext_, end + 1);
}

void TTextDevice::ShowRowProgress(std::int32_t row) {
  ShowProgress("\r\n" + LangStr(Msg::RecordNumber) + " " + std::to_string(row),
               LangStr(Msg::Exporting));
}

// With ";" as separator, the value a;b"c becomes "a;b""c". The separator is never kFixedWidth
// here, as WriteValue handles that case first; a zero would end the `special` list at its first
// character.
std::string TTextDevice::Delimited(const std::string& value) const {
  // A value holding the separator, a quote or a line break is quoted, its
  // quotes doubled, so that CSV readers read it back whole; other values
  // are written as they are.
  const char special[] = {Separator, '"', '\r', '\n', 0};
  if (value.find_first_of(special) == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// Widths count characters, not bytes, so accented text lines up. With width 5, the number 42 gets
// three blanks before it and the text 42 gets them after it; a longer value keeps its first five
// characters.
std::string TTextDevice::FixedWidth(const std::string& value, TDataType type) const {
  const std::size_t width = std::size_t(FieldWidth);
  const std::size_t length = utf8::Length(value);
  if (length > width) return utf8::Left(value, width);
  const std::string fill(std::min(width - length, kMaxFillBlanks), ' ');
  return IsNumberType(type) ? fill + value : value + fill;
}

void TTextDevice::WriteValue(const std::string& value, TDataType type) {
  if (Separator == kFixedWidth) {
    line_ += FixedWidth(value, type);
    ++lineValues_;
    return;
  }
  // The count of values decides on the separator, not the length of the line: an empty value
  // followed by "b" gives ";b", where a test for an empty line would lose the first column.
  if (lineValues_ > 0 && Separator != kOneValuePerLine) line_ += Separator;
  line_ += Delimited(value);
  ++lineValues_;
  if (Separator == kOneValuePerLine) WriteBuffer();
}

void TTextDevice::WriteDbField(std::size_t index, TDataType type) {
  WriteValue(Report().ResultRows->ValueAsText(index), type);
}

// With one value per line, WriteValue has already ended each line, so there is nothing left to end
// here.
void TTextDevice::FlushBuffer() {
  // A row of empty values is a row too.
  if (lineValues_ > 0 && Separator != kOneValuePerLine) WriteBuffer();
}

void TTextDevice::WriteBuffer() {
  pending_ += line_;
  pending_ += "\r\n";
  ResetBuffer();
  if (pending_.size() >= kTextFlushSize) Flush();
}

void TTextDevice::WriteLine(const std::string& text) {
  pending_ += text;
  pending_ += "\r\n";
  if (pending_.size() >= kTextFlushSize) Flush();
}

// Dataset names are written straight from the result's fields, while a printed report runs its
// detail block once with WritingValues off, so that the header passes through the same field
// selection as the rows. WritingValues is turned on again even when that printing fails.
void TTextDevice::WriteFileHeader() {
  if (HeaderMode == 0) return;
  if (SourceIsDataset) {
    if (TResultRows* rows = Report().ResultRows)
      for (const auto& field : rows->Fields())
        if (IsDatasetExportType(field.Type))
          WriteValue(HeaderMode == 2 && !field.Description.empty() ? field.Description : field.Name,
                     dtString);
  } else if (DetailBlock) {
    WritingValues = false;
    try {
      PrintHeaderBlock();
    } catch (...) {
      WritingValues = true;
      throw;
    }
  }
  WritingValues = true;
  FlushBuffer();
}

namespace {

// What printing remembers in the fields of a block (the value before, for
// a field that shows a value only when it changed, and the value printed
// last), put back when the printing was only for show.
template <class Field, class Value>
struct TPrintedValue {
  Field* field;
  Value old, last;
  void Restore() const { field->OldValue = old, field->LastPrintedValue = last; }
};

struct TPrintedText {
  TReportStringField* field;
  std::string old, last;
  void Restore() const {
    field->SetOldValue(old);
    field->SetLastPrintedValue(last);
  }
};

// Saves the remembered values of a block's number, boolean and string fields when built and puts
// them back when destroyed, also when an exception passes. A null block saves nothing. The fields
// are held by pointer and must outlive the object.
class TPrintedValues {
 public:
  explicit TPrintedValues(const TReportBlock* block) {
    for (int i = 0; block && i < block->FieldCount(); ++i) {
      TReportElement& element = block->Fields(i);
      if (auto* n = dynamic_cast<TReportNumField*>(&element))
        numbers_.push_back({n, n->OldValue, n->LastPrintedValue});
      if (auto* b = dynamic_cast<TReportBooleanField*>(&element))
        flags_.push_back({b, b->OldValue, b->LastPrintedValue});
      if (auto* s = dynamic_cast<TReportStringField*>(&element))
        texts_.push_back({s, s->OldValue(), s->LastPrintedValue()});
    }
  }
  ~TPrintedValues() {
    for (const auto& v : numbers_) v.Restore();
    for (const auto& v : flags_) v.Restore();
    for (const auto& v : texts_) v.Restore();
  }
  TPrintedValues(const TPrintedValues&) = delete;
  TPrintedValues& operator=(const TPrintedValues&) = delete;

 private:
  std::vector<TPrintedValue<TReportNumField, long double>> numbers_;
  std::vector<TPrintedValue<TReportBooleanField, bool>> flags_;
  std::vector<TPrintedText> texts_;
};

}  // namespace

void TTextDevice::PrintHeaderBlock() {
  // A block prints only as the head of the print queue: the detail block
  // is put there for this one printing, with its event and page feed taken
  // as done, and the queue, the page position and the block's count of
  // printings are given back afterwards, so that the rows print as before.
  struct Restore {
    // The destructor restores the device on a normal return and on an exception alike, so a failed
    // header leaves no extra entry in the queue.
    TTextDevice& d;
    TPrintQueue queue;
    std::int32_t queueIndex, x, y, height;
    TPageStatus pageStatus;
    TReportBlock *last, *lastFloat;
    bool enabled;
    TReportBlock* block;
    std::int32_t printCount;
    ~Restore() {
      d.Queue = std::move(queue);
      d.QueueIndex = queueIndex;
      d.CurrentX = x, d.CurrentY = y, d.LastBlockHeight = height;
      d.PageStatus = pageStatus;
      d.LastBlock = last, d.LastFloatBlock = lastFloat;
      d.PrintEnabled = enabled;
      if (block) block->PrintCount = printCount;
    }
  };
  auto* block = dynamic_cast<TReportBlock*>(DetailBlock);
  // The first row's value is not taken as printed: a field showing a value
  // only when it changes still shows it on the first row.
  const TPrintedValues values(block);
  Restore restore{*this,          Queue,           QueueIndex, CurrentX,
                  CurrentY,       LastBlockHeight, PageStatus, LastBlock,
                  LastFloatBlock, PrintEnabled,    block,      block ? block->PrintCount : 0};
  // The entry goes in front of the waiting ones, and QueueIndex 0 then points at it. The queue
  // saved above does not hold it, so restoring the queue also removes it.
  Queue.insert(Queue.begin(), TQueueEntry(block ? block->Name() : std::string(), block));
  Queue.front().Status = psRetry;
  QueueIndex = 0;
  PrintEnabled = true;
  DetailBlock->Print();
}

// Any failure, in opening or in exporting, closes the device before the error is passed on.
void TTextDevice::Print() {
  try {
    // The options (dataset or printed report) are read when the file opens.
    if (!Opened) OpenDevice();
    if (!SourceIsDataset) return TExportDevice::Print();
    ExportDataset();
  } catch (...) {
    CloseAfterFailure();
    throw;
  }
}

// Writes the dataset without printing the report. Without result rows the export still ends
// normally, with no rows written.
void TTextDevice::ExportDataset() {
  TQuillory& report = Report();
  if (!StartDevice()) return CloseDevice(false);
  WriteFileHeader();
  TResultRows* rows = report.ResultRows;
  if (rows) {
    const auto& fields = rows->Fields();
    std::int32_t row = 0;
    for (rows->First(); !rows->Eof(); rows->Next()) {
      AppendRecord();
      for (std::size_t i = 0; i < fields.size(); ++i)
        if (IsDatasetExportType(fields[i].Type)) WriteDbField(i, fields[i].Type);
      FlushBuffer();
      if (++row % 50 == 0) ShowRowProgress(row);
      // An abort is looked at only after a row is complete. A negative PassState then marks the
      // export failed and closes the device without success.
      if (AbortConfirmed) report.Abort();
      if (report.PassState < 0) {
        Failed = true;
        return CloseDevice(false);
      }
    }
  }
  CloseDevice(true);
}

}  // namespace qy
