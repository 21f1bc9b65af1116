// The visual model a report inherits from: another report file, loaded in
// a component of kind model (no data) with its own device and report. The
// report's document takes the model's colours, formats, glossary terms and
// libraries; its fixed blocks may come from the model too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy {

// The model file of that name: the installed model, else "Classic", else
// the first model installed (none: 1283). A replaced model is reported
// with the requested name and the one taken.
std::string FindOrReplaceModelName(const std::string& name);

class TModelReport {
 public:
  // Loads the model file as a model (dvLoadModel), in the report's language,
  // at the resolution of the report's device: the pixel sizes its blocks
  // and fields give (spacings, borders) are those of the report.
  TModelReport(const std::string& fileName, const std::string& language,
               std::int32_t pixelsPerInchX = 0, std::int32_t pixelsPerInchY = 0);

  TQuillory& Component() { return component_; }
  TDeviceReport& Report() { return report_; }
  TDocument& Document() { return report_.Document(); }

 private:
  TQuillory component_{nullptr, {}, rkModel};
  TDeviceReport report_{component_.DefaultDevice(), component_};
};

}  // namespace qy
