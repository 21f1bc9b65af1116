/*
 * Keeps the settings of a report component and decides which device its other methods reach.
 * Setters validate before they store, so a refused value leaves the old one in place, and a few
 * carry a change over to a related flag, the language list or the device. A default device exists
 * from construction to destruction; a run device may stand in front of it through currentDevice_,
 * which zoom and modification calls go through. The report kind, fixed at construction, decides
 * how reports find their root and who cleans up the linked ones.
 */
#include "report/run/quillory.h"

#include "env/data_params.h"
#include "env/environment.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/progress.h"
#include "platform/nocase.h"
#include "platform/ui_service.h"
#include "report/run/device_report.h"

namespace qy {
namespace {

// Holds the report outside runs when no preview device is given.
class THoldingDevice : public TReportDevice {
 public:
  using TReportDevice::TReportDevice;
  void Print() override { RaiseError(Msg::InternalError, "THoldingDevice.Print"); }
};

// A colon counts as a folder part too, so "c:sales" is refused just like "models/sales".
bool HasFolderPart(const std::string& name) {
  return name.find_first_of("/\\:") != std::string::npos;
}

}  // namespace

TQuillory::TQuillory(TComponent* owner, DeviceFactory defaultDevice, TReportKind kind)
    : TComponent(owner), kind_(kind) {
  // The array has no initializer of its own, so its flags are indeterminate until this fill.
  previewTools_.fill(true);
  ReportVersion = Process().qyVersionText;
  // The environment proposes the name of a new report when the program has one.
  if (Process().Env) SetReportName(Environment().DefaultReportName());
  // The factory receives a component whose subclass part is not built yet, so it should only rely
  // on what this class has set up so far.
  defaultDevice_ = defaultDevice ? defaultDevice(*this) : std::make_unique<THoldingDevice>(*this);
  currentDevice_ = defaultDevice_.get();
}

TQuillory::~TQuillory() {
  // A linked report leaves its main report's list; a main report's go first.
  if (kind_ == rkLinked) {
    if (TQuillory* root = RootReport()) std::erase(root->linkedReports_, this);
  } else {
    DestroyLinkedReports();
  }
  // The timer goes first and the data is closed while the devices still exist; each report is then
  // freed before its device.
  finishTimer_.reset();
  Close();
  runReport_.reset();
  runDevice_.reset();
  defaultReport_.reset();
  defaultDevice_.reset();
}

void TQuillory::SetChannel(std::uint8_t channel) {
  // 255 is tested before the clamp, which would otherwise turn it into chNone as it does every
  // other number above chNone.
  channel_ = channel == 255 ? chPreview : TOutputChannel(std::min<std::uint8_t>(channel, chNone));
}

void TQuillory::SetCopies(std::int32_t copies) {
  if (copies <= 0) RaiseError(Msg::BadPropertyValue, "Copies");
  copies_ = copies;
}

void TQuillory::SetEndPage(std::int32_t page) {
  if (page < 0) RaiseError(Msg::BadPropertyValue, "EndPage");
  endPage_ = page;
}

void TQuillory::SetStartPage(std::int32_t page) {
  if (page < 0) RaiseError(Msg::BadPropertyValue, "StartPage");
  startPage_ = page == 0 ? 1 : page;
}

std::unique_ptr<TCustomBuilder> TQuillory::CreateBuilder(const std::string&) {
  return std::make_unique<TCustomBuilder>();
}

void TQuillory::SetModelName(const std::string& name) {
  if (HasFolderPart(name)) RaiseError(Msg::NotAModelFile, name);
  modelName_ = name;
}

void TQuillory::SetPrinterName(const std::string& name) {
  // Giving the current name again passes even while printing, and the default device never blocks
  // a change.
  if (name != printerName_ && currentDevice_ && currentDevice_->Opened && Channel() == chPrinter &&
      currentDevice_ != defaultDevice_.get())
    RaiseError(Msg::CantChangePrinterWhilePrinting);
  printerName_ = name;
}

void TQuillory::SetReportLanguage(const std::string& code) {
  // With no declared languages any code is accepted.
  if (!Languages.Codes.empty() && Languages.IndexOf(code) < 0)
    RaiseError(Msg::LanguageNotSupported, code);
  reportLanguage_ = code;
  Languages.SetCurrentLanguage(code);
  DisplayReportTitle();
}

void TQuillory::SetReportName(const std::string& name) {
  reportName_ = name;
  // The document read for the former name is no longer this report's.
  if (!running_) defaultReport_.reset();
}

// Together with SetWantCloseConnection this keeps one rule: the connection flag is never on while
// wantClose_ is off. Turning the connection flag on sets both, and turning this one off then
// clears both.
void TQuillory::SetWantClose(bool want) {
  wantClose_ = want;
  if (!want) wantCloseConnection_ = false;
}

void TQuillory::SetWantCloseConnection(bool want) {
  wantCloseConnection_ = want;
  if (want) wantClose_ = true;
}

void TQuillory::SetZoom(TZoom zoom) {
  zoom_ = zoom;
  if (currentDevice_) currentDevice_->SetZoom(zoom);
}

bool TQuillory::ReadLegacyProperty(const std::string& name, const std::string& value) {
  auto flag = [&value] { return QyStrToBool(value, true, false); };
  if (nocase::Equal(name, "DataAccess")) {
    legacyDataAccess_ = value;
  } else if (nocase::Equal(name, "Translator") || nocase::Equal(name, "WantPublishDialog")) {
    flag();  // read and ignored
  } else if (nocase::Equal(name, "WantColorGradation")) {
    WantColorGradient = flag();
  } else if (nocase::Equal(name, "WantDialog")) {
    WantPrintDialog = flag();
  } else if (nocase::Equal(name, "WantEmptyReports")) {
    WantEmptyPrintouts = flag();
  } else if (nocase::Equal(name, "WantInteractiveFields")) {
    WantHyperlinks = flag();
  } else if (nocase::Equal(name, "WantPreview")) {
    const bool preview = flag();
    // A file channel chosen earlier survives, because the old flag only switches between preview
    // and printer.
    if (channel_ == chPreview || channel_ == chPrinter) channel_ = preview ? chPreview : chPrinter;
  } else if (nocase::Equal(name, "WantProgress")) {
    WantProgressMessages = flag();
  } else {
    return false;
  }
  return true;
}

TQuillory* TQuillory::RootReport() {
  if (kind_ == rkModel) return nullptr;
  // Gives null when the owner is missing or is not a TQuillory, so callers must test the result.
  if (kind_ == rkLinked) return dynamic_cast<TQuillory*>(Owner());
  return this;
}

TReportDevice& TQuillory::AdoptRunDevice(std::unique_ptr<TReportDevice> device) {
  runDevice_ = std::move(device);
  // Comes after the assignment, which destroys any former run device: that one hands the current
  // place back as it goes, and the new device must take it afterwards. The device passed in must
  // not be null.
  runDevice_->SetCurrent(true);
  return *runDevice_;
}

void TQuillory::FreeRunDevice() { runDevice_.reset(); }

bool TQuillory::Modified() const { return currentDevice_ && currentDevice_->Modified; }

void TQuillory::SetModified() {
  if (currentDevice_) currentDevice_->SetModified(true);
}

TQuillory* TQuillory::CreateChildReport(bool owned) {
  return new TQuillory(owned ? this : nullptr);
}

// Ownership by this report is what lets RootReport find it from the new one; adding it to
// linkedReports_ is left to the caller.
TQuillory* TQuillory::CreateLinkedReport() { return new TQuillory(this, {}, rkLinked); }

void TQuillory::DoOnOpen() {
  if (!IsModel() && OnOpen) OnOpen();
}

}  // namespace qy
