// A data context: everything of one report of a run that the device swaps
// in and out as the print queue moves between the main report and its
// sub-reports (blocks and document, rows, run counters).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "report/run/device_report.h"

namespace qy {

class TDeviceDataContext {
 public:
  std::string Name;
  bool Active = false;  // its objects are installed in the device
  TDeviceReport* Report = nullptr;
  std::unique_ptr<TDeviceReport> OwnedReport;  // a sub-report's; the main one is its loader's
  TReportCursor* Data = nullptr;
  // A sub-report's rows over its own data engine: declared after the
  // report that holds the engine, so they go first.
  std::unique_ptr<TReportCursor> OwnedData;
  TDataContextStatus Status = dcMainReport;
  std::string ScriptVersion;
  std::int32_t FooterHeights[2] = {0, 0};
  TReportBlock* PageSkipBlock = nullptr;
  std::int32_t RowIndex = 0, GroupRowCount = 0;
  std::vector<std::int32_t> ResetCounters;
};

}  // namespace qy
