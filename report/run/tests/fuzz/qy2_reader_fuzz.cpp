// libFuzzer target: any text read as a version-2 report script is either
// converted, the converted script loaded into a device report and written
// back, or refused with an error on the way; nothing else.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/messages.h"
#include "lib/run_context.h"
#include "platform/text.h"
#include "report/model/qy2_reader.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace {

class FuzzDevice : public qy::TReportDevice {
 public:
  using TReportDevice::TReportDevice;
  void Print() override {}
};

// The version-2 query: every column is a text column.
class FuzzQuery : public qy::TQy2DataSource {
 public:
  void Open(const std::string&, const std::string&, const std::vector<std::string>&) override {
    open_ = true;
  }
  bool IsOpen() const override { return open_; }
  std::string ColumnType(const std::string&) override { return "String"; }
  void DefineParameter(const std::string&, const std::string&, bool) override {}

 private:
  bool open_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qy::CurrentRun().qyMuteMode = true;  // the connector question takes its default
  qy::TMemScript input(qy::smRead);
  input.Lines = qy::SplitLines(std::string(reinterpret_cast<const char*>(data), size));
  input.SetBof();
  try {
    FuzzQuery query;
    qy::TMemScript converted(qy::smCreate);
    {
      qy::TQy2Document document(converted, query, true, "fuzz.qy2");
      input.Load(&document, true);
    }
    // Read back in the old syntax, as the report loader does.
    converted.Version = "2.5";
    converted.OpenMode = qy::smRead;
    converted.SetBof();
    qy::TQuillory report(nullptr);
    FuzzDevice device(report);
    qy::TDeviceReport holder(device, report);
    report.ReportVersion = converted.Version;
    device.IoMode = qy::dvLoad;
    converted.Load(&holder, true);
    device.IoMode = qy::dvSave;
    qy::TMemScript out(qy::smCreate);
    holder.SaveToScript(out);
  } catch (const qy::ECorvalenError&) {
  } catch (const std::out_of_range&) {  // a value outside its type's range
  }
  return 0;
}
