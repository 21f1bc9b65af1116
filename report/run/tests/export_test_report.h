// A report for the export devices' tests: a detail block with fields made
// like the program's, and a device whose page loop is a test's function, so
// a test drives the device through the operations blocks and fields use.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "report/model/report_field_kinds.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy::testing {

// The page loop a test gives the device in place of the print queue.
template <class Device>
class QueueDevice : public Device {
 public:
  using Device::Device;
  std::function<void(QueueDevice&)> Pages;
  void PrintPages(std::int32_t, std::int32_t) override {
    if (Pages) Pages(*this);
  }
  // "@NewPage" as the queue runs it.
  void StartPage() {
    ++this->PagesStarted;
    ++this->PageNumber;
    this->UpdatePrintEnabled(this->Report().StartPage());
    this->NewPage();
  }
  // A run makes a new device: one run again after a failure starts afresh.
  void ForgetFailure() { this->Failed = false; }
};

// A row's value for a field that prints nothing on that row (its value
// repeats the row before's, DistinctValues): the field never reaches the
// device.
inline const std::string kNotPrinted = "\x1f(not printed)";

// Holds a report on a device: a "Detail" block and its fields.
class ExportReport {
 public:
  ExportReport(TReportDevice& device, TQuillory& report) : holder(device, report) {
    report.ReportVersion = "4.11";
    if (report.Languages.Codes.empty()) {
      report.Languages.AddLanguage("EN");
      report.Languages.SetCurrentLanguage("EN");
    }
    detail = &holder.CreateBlock("Detail");
  }
  TReportField& AddField(const std::string& name, TDataType type, TReportBlock* block = nullptr) {
    TReportField& f = holder.CreateProgField(name, type, block ? *block : *detail);
    fields.push_back(&f);
    return f;
  }
  // One printed row of `block`: its fields take the values, each field then
  // the block reach the device's export hook.
  void ExportRow(TReportDevice& device, const std::vector<std::string>& values,
                 TReportBlock* block = nullptr) {
    TReportBlock& b = block ? *block : *detail;
    std::size_t i = 0;
    for (TReportField* f : fields) {
      if (&f->Block() != &b) continue;
      const std::string value = i < values.size() ? values[i] : std::string();
      ++i;
      if (value == kNotPrinted) continue;
      if (auto* memo = dynamic_cast<TReportMemoField*>(f)) memo->AssignText(value);
      else f->SetAsString(value);
      device.ExportElement(*f);
    }
    device.ExportElement(b);
    ++device.RowIndex;
  }

  TDeviceReport holder;
  TReportBlock* detail = nullptr;
  std::vector<TReportField*> fields;
};

// A fresh folder under the test's temporary folder, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumi_export_XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace qy::testing
