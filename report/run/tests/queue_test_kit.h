// A device that records a run (the queue entries as they are reached, and
// the rectangle of every block printed, page by page), rows held in memory,
// and a report loaded from script lines into them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/script.h"
#include "lib/strings.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy::testing {

// Rows of text columns; the prior values are those of the row before.
class MemoryCursor : public TReportCursor {
 public:
  MemoryCursor(std::vector<std::string> columns, std::vector<std::vector<std::string>> rows)
      : columns_(std::move(columns)), rows_(std::move(rows)) {}
  bool Active() const override { return true; }
  void First() override { row_ = 0, prior_ = false; }
  void Next() override { ++row_; }
  bool Eof() const override { return row_ >= rows_.size(); }
  bool ShowsPriorValues() const override { return prior_; }
  void SwitchToPriorValues() override { prior_ = true; }
  void SwitchToCurrentValues() override { prior_ = false; }
  std::optional<TDataType> FieldType(const std::string& name) const override {
    return Column(name) < 0 ? std::nullopt : std::optional<TDataType>(dtString);
  }
  // Past the last row the fields still show the last row.
  TValue FieldValue(const std::string& name) const override {
    const std::size_t current = std::min(row_, rows_.size() - 1);
    const std::size_t row = prior_ ? current - 1 : current;
    const int column = Column(name);
    if (column < 0 || row >= rows_.size()) return TValue::Null(dtString);
    return TValue::Text(rows_[row][std::size_t(column)]);
  }

 private:
  int Column(const std::string& name) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
      if (AsciiUpperCase(columns_[i]) == AsciiUpperCase(name)) return int(i);
    return -1;
  }
  std::vector<std::string> columns_;
  std::vector<std::vector<std::string>> rows_;
  std::size_t row_ = 0;
  bool prior_ = false;
};

// The data side of a report whose rows are given: no "DATA" section of its own.
class GivenRowsSection : public TReportDataSection, public TQyPersistent {
 public:
  TQyPersistent& DataReader() override { return *this; }
  void SaveDataSection(TScript&) const override {}
  bool HasData() const override { return true; }
  void ClearData() override {}
  TQyPersistent* ParameterChild(const std::string&, int) override { return nullptr; }
  TQyPersistent* ViewChild(const std::string&) override { return nullptr; }
  void SaveParameters(TScript&) const override {}
  void SaveViews(TScript&) const override {}
  void AssignParameter(const std::string&, const TValue&) override {}
};

class RecordingDevice : public TReportDevice {
 public:
  explicit RecordingDevice(TQuillory& report) : TReportDevice(report) {
    PixelsPerInchX = PixelsPerInchY = 254;  // one centimetre is 100 pixels
  }
  std::vector<std::string> Trace;
  // Per page started: "page N" (with " hidden" when not drawn), then one
  // "Block x,y wxh" line per block printed on it.
  std::vector<std::vector<std::string>> Pages;

  void Print() override {}
  void NewPage() override {
    TReportDevice::NewPage();
    Pages.push_back({"page " + std::to_string(PageNumber) + (PrintEnabled ? "" : " hidden")});
  }
  void PrintBorder(TReportElement&, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t) override {}
  // A crosstab as the data would give it: its mode and key values.
  int GivenCrosstabMode = 0;
  std::vector<std::string> GivenCrosstabValues;
  int CrosstabMode() const override { return GivenCrosstabMode; }
  std::int32_t CrosstabValueCount() const override {
    return std::int32_t(GivenCrosstabValues.size());
  }
  std::string CrosstabValue(std::int32_t column) const override {
    return GivenCrosstabValues.at(std::size_t(column));
  }
  // Fields printed too, as "  Field x=value" lines before their block's.
  bool RecordFields = false;

  void ExportElement(TReportElement& element) override {
    if (auto* field = dynamic_cast<TReportField*>(&element); field && RecordFields)
      Pages.back().push_back("  " + field->Name() + " " + std::to_string(field->PX) + "=" +
                             field->GetAsString());
    if (!dynamic_cast<TReportBlock*>(&element)) return;
    Pages.back().push_back(element.Name() + " " + std::to_string(element.PX) + "," +
                           std::to_string(element.PY()) + " " + std::to_string(element.PrintWidth) +
                           "x" + std::to_string(element.PrintHeight));
  }
  std::vector<std::string> QueueTexts() const {
    std::vector<std::string> texts;
    for (const TQueueEntry& e : Queue) texts.push_back(e.Text);
    return texts;
  }

 protected:
  void QueueEntryReached(const std::string& entry) override { Trace.push_back(entry); }
};

// An A5 page in centimetres with 1 cm margins: 1480 x 2100 pixels, the
// usable rows 100 to 2000.
inline std::vector<std::string> A5Document() {
  return {"DOCUMENT",        "\tUnit=Cm",     "\tPaperSize=A5",  "\tLeftMargin=1",
          "\tRightMargin=1", "\tTopMargin=1", "\tBottomMargin=1"};
}

// The component, the recording device and a report read into it.
struct QueueRun {
  explicit QueueRun(std::vector<std::string> reportLines, TReportCursor* data = nullptr,
                    std::vector<std::string> documentLines = A5Document()) {
    report.ReportVersion = "4.11";
    report.Languages.AddLanguage("EN");
    report.Languages.SetCurrentLanguage("EN");
    holder = std::make_unique<TDeviceReport>(device, report);
    if (data) holder->Data = &rowsSection;
    std::vector<std::string> lines = std::move(documentLines);
    lines.push_back("REPORT");
    lines.insert(lines.end(), reportLines.begin(), reportLines.end());
    TMemScript script(smRead);
    script.Version = report.ReportVersion;
    script.Lines = lines;
    script.SetBof();
    device.IoMode = dvLoad;
    script.Load(holder.get(), true);
    device.IoMode = dvNone;
    device.Data = data;
    device.OpenDevice();
  }
  void Run(std::int32_t start = 1, std::int32_t end = 0) {
    device.InitPrintOut({}, skNone);
    device.PrintQueue(start, end);
  }
  // The block lines of all pages, with their page lines.
  std::vector<std::string> Dump() const {
    std::vector<std::string> all;
    for (const auto& page : device.Pages) all.insert(all.end(), page.begin(), page.end());
    return all;
  }

  GivenRowsSection rowsSection;
  TQuillory report{nullptr};
  RecordingDevice device{report};
  std::unique_ptr<TDeviceReport> holder;
};

}  // namespace qy::testing
