// libFuzzer target: any text read as a report script either loads into a
// device report (which then writes itself back) or is refused with an error;
// nothing else.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "lib/messages.h"
#include "platform/text.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace {

class FuzzDevice : public qy::TReportDevice {
 public:
  using TReportDevice::TReportDevice;
  void Print() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qy::TQuillory report(nullptr);
  FuzzDevice device(report);
  qy::TDeviceReport holder(device, report);
  qy::TMemScript script(qy::smRead);
  script.Lines = qy::SplitLines(std::string(reinterpret_cast<const char*>(data), size));
  script.SetBof();
  try {
    device.IoMode = qy::dvLoad;
    script.Load(&holder, true);
    device.IoMode = qy::dvSave;
    qy::TMemScript out(qy::smCreate);
    holder.SaveToScript(out);
  } catch (const qy::ECorvalenError&) {
  } catch (const std::out_of_range&) {  // a value outside its type's range
  }
  return 0;
}
