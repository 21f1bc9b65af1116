// The component's values one by one, for the flat library and the control.
#include "env/data_params.h"
#include "env/environment.h"
#include "lib/messages.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy {

// Every accessor that needs a report comes through here, so a missing device and a device without
// a report end in the same error. The dereference below relies on RaiseError not returning.
TReportDevice& TQuillory::LoadedDevice() {
  if (!currentDevice_ || !currentDevice_->LoadedReport)
    RaiseError(Msg::MissingReportName, "Document");
  return *currentDevice_;
}

// This is the document of the loaded report, reached through LoadedReport, and not the device's
// own Document(), which exists even before a report is loaded.
TDocument& TQuillory::LoadedDocument() { return LoadedDevice().LoadedReport->Document(); }

TColor TQuillory::ColorByName(const std::string& name) {
  return LoadedDocument().ColorByName(name);
}
// The common parameters are reached without LoadedDevice, so its error for a missing report is not
// raised on this path.
TDataParam& TQuillory::CommonParamByName(const std::string& name) {
  return CommonParams().ParamByName(name);
}
std::int32_t TQuillory::CommonParamCount() { return CommonParams().Count(); }
long double TQuillory::GetDocumentHeight() { return LoadedDocument().GetHeight(); }
long double TQuillory::GetDocumentWidth() { return LoadedDocument().GetWidth(); }
std::int32_t TQuillory::GetDuplex() { return LoadedDocument().Duplex; }
std::int32_t TQuillory::GetFirstPagePaperBin() { return LoadedDocument().FirstPageBin; }
std::int32_t TQuillory::GetPaperBin() { return LoadedDocument().Bin; }
void TQuillory::SetPaperBin(std::int32_t bin) { LoadedDocument().Bin = bin; }
std::string TQuillory::GetPaperSizeName() { return LoadedDocument().GetPaperSizeName(); }
void TQuillory::SetPaperSizeName(const std::string& name) {
  LoadedDocument().SetPaperSizeName(name);
}
void TQuillory::SetPaperSliceCount(std::int32_t count) {
  LoadedDocument().SetPaperSliceCount(count);
}
TPrinterOrientation TQuillory::GetOrientation() { return LoadedDocument().Orientation(); }
TLengthUnit TQuillory::GetLengthUnit() { return LoadedDocument().LengthUnit(); }

long double TQuillory::GetLeftMargin() {
  TDocument& d = LoadedDocument();
  // The margin is kept in pixels, so it is turned back into document units by the document's own
  // device, whose resolution applies to it.
  return d.Device()->PXToX(d.PLeftMargin);
}

long double TQuillory::GetRightMargin() {
  TDocument& d = LoadedDocument();
  return d.Device()->PXToX(d.PRightMargin);
}

std::int32_t TQuillory::GetMaxGroupLength() { return LoadedDocument().MaxGroupLength; }
bool TQuillory::GetRepeatGroupHeaders() { return LoadedDocument().RepeatGroupHeaders; }
// Resolution and page counters belong to the device rather than the document, yet they still
// require a loaded report.
std::int32_t TQuillory::GetHorzResolution() { return LoadedDevice().PixelsPerInchX; }
std::int32_t TQuillory::GetNumberOfPages() { return LoadedDevice().NumberOfPages; }
std::int32_t TQuillory::GetPageNumber() { return LoadedDevice().PageNumber; }
void TQuillory::SetPageNumber(std::int32_t page) { LoadedDevice().PageNumber = page; }

void TQuillory::GetModelNames(std::vector<std::string>& list) {
  // The names come from the environment, so no report has to be loaded.
  Environment().GetModelNames(list, "", true, true);
}

}  // namespace qy
