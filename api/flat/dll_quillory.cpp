#include "api/flat/dll_quillory.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "api/flat/display_companion.h"
#include "api/flat/flat_library.h"
#include "env/environment.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/nocase.h"
#include "report/run/device_report.h"
#include "report/run/report_device.h"
#include "viewer/preview_device.h"

namespace qy::flat {

namespace {

// In number order: the number of an event is its place here plus one.
constexpr const char* kEventNames[kEventCount] = {"ONBACKGROUND",
                                                  "ONCOLHEADER",
                                                  "ONDETAIL",
                                                  "ONEND",
                                                  "ONFIRSTPAGEBACKGROUND",
                                                  "ONFIRSTPAGEFOOTER",
                                                  "ONFIRSTPAGEHEADER",
                                                  "ONGRAPHICBLOCK",
                                                  "ONGROUPFOOTER",
                                                  "ONGROUPHEADER",
                                                  "ONPAGEFOOTER",
                                                  "ONPAGEHEADER",
                                                  "ONPAGESKIP",
                                                  "ONSTART",
                                                  "ONUSERBLOCK",
                                                  "ONHYPERLINK",
                                                  "ONOPEN",
                                                  "ONDOCUMENTCLICK",
                                                  "ONPIPEACTION",
                                                  "ONPIPERETRIEVE",
                                                  "ONSUBREPORT"};
enum : int {
  evBackground = 1,
  evColHeader,
  evDetail,
  evEnd,
  evFirstPageBackground,
  evFirstPageFooter,
  evFirstPageHeader,
  evGraphicBlock,
  evGroupFooter,
  evGroupHeader,
  evPageFooter,
  evPageHeader,
  evPageSkip,
  evStart,
  evUserBlock,
  evHyperlink,
  evOpen,
  evDocumentClick,
  evPipeAction,
  evPipeRetrieve,
  evSubReport
};

constexpr std::size_t kLinkBuffer = 256, kPipeBuffer = 8192;

// Copies a text into a fixed buffer, cut at a character boundary.
void Fill(char* buffer, std::size_t size, const std::string& text) {
  std::size_t n = std::min(text.size(), size - 1);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

std::string Read(const char* buffer, std::size_t size) {
  return std::string(buffer, strnlen(buffer, size));
}

std::int32_t Thousandths(long double v) { return std::int32_t(std::nearbyint(v * 1000)); }

const TFormatSettings& NumberFormats() {
  static const TFormatSettings internal = TFormatSettings::Internal();
  if (InternalNumberFormat || !Process().Env) return internal;
  return Process().Env->UserFormat;
}

}  // namespace

int EventNumber(const std::string& name) {
  for (int i = 0; i < kEventCount; ++i)
    if (nocase::Equal(name, kEventNames[i])) return i + 1;
  return 0;
}

namespace {

// Runs to the preview get the library's preview device (its window through
// the display companion); the other channels the component's own devices.
std::unique_ptr<TReportDevice> FlatChannelDevice(TQuillory& component, TOutputChannel channel) {
  if (channel == chPreview) return MakePreviewDevice(component);
  return nullptr;
}

// The component's print dialog: the companion's where there is a display;
// without one the library has none to show.
bool FlatPrintDialog(TQuillory& component, bool showModeChoice, bool showOptions) {
  if (!HasCompanionPrintDialog()) RefusePrintDialog();
  return ShowCompanionPrintDialog(component, showModeChoice, showOptions);
}

}  // namespace

bool PrintDialogRefused(const TQuillory& component) {
  using FDialog = bool (*)(TQuillory&, bool, bool);
  const FDialog* dialog = component.PrintDialog.target<FDialog>();
  return !component.PrintDialog ||
         (dialog && *dialog == &FlatPrintDialog && !HasCompanionPrintDialog());
}

void RefusePrintDialog() { RaiseError(Msg::FeatureNotSupported, "WantPrintDialog"); }

TDllQuillory::TDllQuillory() : TQuillory(nullptr) {
  ChannelDevice = FlatChannelDevice;
  PrintDialog = FlatPrintDialog;
  ConnectEvents();
}

TDllQuillory::TDllQuillory(TQuillory* owner, TReportKind kind) : TQuillory(owner, {}, kind) {
  ChannelDevice = FlatChannelDevice;
  PrintDialog = FlatPrintDialog;
  ConnectEvents();
  id_ = Handles().Add(THandleKind::Component, this);
}

TDllQuillory::~TDllQuillory() {
  // The base component still closes its pipe, which asks the pipe events:
  // the program's callbacks are not called on a component being freed.
  OnPipeAction = nullptr;
  OnPipeRetrieve = nullptr;
  Handles().RetireOwned(id_);
  Handles().Retire(id_);  // a linked report's own; a freed component's is gone already
  emptyReport_.reset();
}

void TDllQuillory::ReportChanged() {
  ++serial_;
  Handles().RetireStaleObjects(id_, serial_);
}

TDeviceReport* TDllQuillory::HeldReport() const {
  return CurrentDevice() ? CurrentDevice()->LoadedReport : nullptr;
}

TDeviceReport& TDllQuillory::LoadedReport() {
  if (TDeviceReport* held = HeldReport()) return *held;
  // Whatever the load does, no object handed out before is still there.
  ReportChanged();
  TDeviceReport& report = LaidOutReport(dvLoad);
  // Texts in several languages are read and written in the report's own
  // language, as a run shows them.
  const std::string& language = report.ReportSettings.DefaultLanguage;
  if (ReportLanguage().empty() && !language.empty()) SetReportLanguage(language);
  return report;
}

void TDllQuillory::SetReportName(const std::string& name) {
  TQuillory::SetReportName(name);
  // The report read for the former name is gone.
  if (!Running()) ReportChanged();
}

void TDllQuillory::InitEmptyReport() {
  if (Running()) RaiseError(Msg::ReportAlreadyRunning, ReportName());
  if (!emptyReport_) emptyReport_ = std::make_unique<TDeviceReport>(DefaultDevice(), *this);
  emptyReport_->Install();
  emptyReport_->InitEmptyReport();
  ReportChanged();
}

void TDllQuillory::Run() {
  struct TAfterRun {
    TDllQuillory& c;
    ~TAfterRun() { c.ReportChanged(); }
  } after{*this};
  // A preview in box mode stays running: its first page goes into the
  // program's drawable now. A box that cannot be painted (no display, a
  // drawable gone) fails the run, which then ends rather than stay open.
  const auto boxPreview = [this]() -> TPreviewDevice* {
    auto* preview = dynamic_cast<TPreviewDevice*>(CurrentDevice());
    return preview && Running() && preview->BoxMode() ? preview : nullptr;
  };
  try {
    TQuillory::Run();
    if (TPreviewDevice* preview = boxPreview()) PaintPreviewBox(*preview, previewDrawable_);
  } catch (...) {
    if (boxPreview()) ClosePreview();
    throw;
  }
}

void TDllQuillory::DoOnLoaded() { ReportChanged(); }

TQuillory* TDllQuillory::CreateChildReport(bool owned) {
  return new TDllQuillory(owned ? this : nullptr);
}

TQuillory* TDllQuillory::CreateLinkedReport() { return new TDllQuillory(this, rkLinked); }

std::int32_t TDllQuillory::BlockHandle(TReportElement& block) { return HandleOf(*this, &block); }

void TDllQuillory::Free() {
  freeAfterWait_ = true;
  // Either this call or the operation's end sees the other's mark, so the
  // component is deleted once, by the last to leave.
  if (operations_ == 0) {
    if (!deleted_.exchange(true)) delete this;
    return;
  }
  if (Waiting()) {
    EventDone();  // the wait ends and aborts the run
  } else {
    Abort();
  }
}

void TDllQuillory::EndOperation() {
  if (--operations_ == 0 && freeAfterWait_ && !deleted_.exchange(true)) delete this;
}

void TDllQuillory::SetEventMessages(int descriptor, std::int32_t base) {
  eventDescriptor_ = descriptor > 0 ? descriptor : -1;
  messageBase_ = base == 0 ? 1024 : base;
}

void TDllQuillory::EventDone() {
  {
    std::lock_guard lock(eventMutex_);
    pending_ = 0;
    eventData_ = 0;
  }
  eventDone_.notify_all();
}

// Calls the event's callback, cast to the event's argument list; false when
// the event has none.
template <typename... A>
bool TDllQuillory::CallBack(int event, A... args) {
  void (*callback)() = callbacks_[event - 1];
  if (!callback) return false;
  reinterpret_cast<void (*)(std::int32_t, A...)>(callback)(id_, args...);
  return true;
}

void TDllQuillory::ConnectEvents() {
  const auto block = [this](int event) {
    return [this, event](TReportElement& b) {
      const std::int32_t handle = BlockHandle(b);
      if (!CallBack(event, handle)) Deliver(event, handle);
    };
  };
  OnBackground = block(evBackground);
  OnColHeader = block(evColHeader);
  // A run that counts its pages first goes over its rows twice: the calling
  // program hears of each row once, when it prints.
  OnDetail = [this, detail = block(evDetail)](TReportElement& b) {
    if (PassState != 0) detail(b);
  };
  OnFirstPageBackground = block(evFirstPageBackground);
  OnFirstPageFooter = block(evFirstPageFooter);
  OnFirstPageHeader = block(evFirstPageHeader);
  OnGraphicBlock = block(evGraphicBlock);
  OnPageFooter = block(evPageFooter);
  OnPageHeader = block(evPageHeader);
  OnPageSkip = block(evPageSkip);
  OnUserBlock = block(evUserBlock);
  const auto group = [this](int event) {
    return [this, event](TReportElement& b, std::uint8_t level) {
      const std::int32_t handle = BlockHandle(b);
      if (!CallBack(event, handle, std::int32_t(level))) Deliver(event, handle);
    };
  };
  OnGroupFooter = group(evGroupFooter);
  OnGroupHeader = group(evGroupHeader);
  const auto plain = [this](int event) {
    return [this, event] {
      if (!CallBack(event)) Deliver(event, 0);
    };
  };
  OnEnd = plain(evEnd);
  OnStart = plain(evStart);
  OnOpen = plain(evOpen);
  OnHyperlink = [this](TReportElement& field, THyperlinkTarget& target) {
    if (!callbacks_[evHyperlink - 1]) return;
    char texts[5][kLinkBuffer];
    std::string* values[5] = {&target.Hyperlink, &target.ConnectorName, &target.DatabaseName,
                              &target.Filter, &target.SubTitle};
    for (int i = 0; i < 5; ++i) Fill(texts[i], kLinkBuffer, *values[i]);
    std::int32_t kind = target.Kind;
    CallBack(evHyperlink, HandleOf(*this, &field), &kind, texts[0], texts[1], texts[2], texts[3],
             texts[4]);
    target.Kind = std::uint8_t(kind);
    for (int i = 0; i < 5; ++i) *values[i] = Read(texts[i], kLinkBuffer);
  };
  OnDocumentClick = [this](std::int32_t state, long double x, long double y) {
    if (!CallBack(evDocumentClick, state, Thousandths(x), Thousandths(y)))
      Deliver(evDocumentClick, 0);
  };
  OnPipeAction = [this](TPipeAction action, bool& success) {
    std::int32_t value = success ? 1 : 0;
    if (!CallBack(evPipeAction, std::int32_t(action), &value)) return Deliver(evPipeAction, 0);
    success = (value & 0xFF) != 0;
  };
  OnPipeRetrieve = [this](std::int32_t index, TValue& value) {
    if (!callbacks_[evPipeRetrieve - 1]) return Deliver(evPipeRetrieve, 0);
    const TDataType type = value.Type();
    // Pictures are named by their file here, so they travel as texts.
    if (type == dtInteger || type == dtBoolean) {
      std::int32_t v = type == dtBoolean ? value.AsBoolean() : value.AsInteger();
      CallBack(evPipeRetrieve, index, static_cast<void*>(&v));
      value = type == dtBoolean ? TValue::Boolean((v & 0xFF) != 0) : TValue::Integer(v);
    } else if (type == dtFloat || type == dtDateTime) {
      // Date-times travel as number texts (days since 30 Dec 1899), like floats.
      char text[kPipeBuffer];
      Fill(text, kPipeBuffer,
           value.IsNull() ? std::string() : FloatToStrGeneral(value.AsFloat(), NumberFormats()));
      CallBack(evPipeRetrieve, index, static_cast<void*>(text));
      const long double v = NewStrToFloat(Read(text, kPipeBuffer), NumberFormats());
      value = type == dtFloat ? TValue::Float(v) : TValue::DateTime(double(v));
    } else if (TValue::IsTextType(type)) {
      char text[kPipeBuffer];
      Fill(text, kPipeBuffer, value.AsText());
      CallBack(evPipeRetrieve, index, static_cast<void*>(text));
      value = TValue::Text(Read(text, kPipeBuffer), type);
    } else {
      RaiseError(Msg::InternalError, "TDllQuillory.DoOnPipeRetrieve");
    }
  };
  OnSubReport = [this](const std::string& name, bool first) {
    if (!CallBack(evSubReport, name.c_str(), std::int32_t(first))) Deliver(evSubReport, 0);
  };
}

void TDllQuillory::Deliver(int event, std::int32_t data) {
  if (event == evHyperlink || !trapped_[event - 1]) return;
  // The data first: a poller that sees the event reads its data.
  eventData_ = data;
  pending_ = event;
  if (eventDescriptor_ >= 0) return SendEventMessage(event, data);
  WaitForEventDone();
}

// One frame as a copy-data message: the code (base + event), 4 bytes of
// data (the event's handle, else the component's), answered by the
// receiver's 64-bit result, which the event waits for.
void TDllQuillory::SendEventMessage(int event, std::int32_t data) {
  const std::uint32_t code = std::uint32_t(messageBase_ + event);
  const std::uint32_t param = std::uint32_t(data ? data : id_);
  unsigned char frame[12];
  for (int i = 0; i < 4; ++i) {
    frame[i] = std::uint8_t(code >> (8 * i));
    frame[4 + i] = std::uint8_t(i == 0 ? 4 : 0);
    frame[8 + i] = std::uint8_t(param >> (8 * i));
  }
  std::size_t sent = 0;
  while (sent < sizeof frame) {
    const ssize_t n = ::send(eventDescriptor_, frame + sent, sizeof frame - sent, MSG_NOSIGNAL);
    if (n <= 0) RaiseError(Msg::InternalError, "SendEventMessage");
    sent += std::size_t(n);
  }
  unsigned char reply[8];
  std::size_t got = 0;
  while (got < sizeof reply) {
    const ssize_t n = ::recv(eventDescriptor_, reply + got, sizeof reply - got, 0);
    if (n <= 0) RaiseError(Msg::InternalError, "SendEventMessage");
    got += std::size_t(n);
  }
}

// Waits, without spinning, until the program ends the event (from an
// export called inside the waiting thread's message processing, or from
// another thread) or the time-out passes (message 1128, then the run goes
// on as if the event were done).
void TDllQuillory::WaitForEventDone() {
  using Clock = std::chrono::steady_clock;
  const std::int32_t timeOut = EventTimeOut;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeOut);
  waiting_ = true;
  bool timedOut = false;
  {
    std::unique_lock lock(eventMutex_);
    while (pending_ != 0) {
      // Slices let a host with windows process its messages meanwhile.
      Clock::time_point until = Clock::now() + std::chrono::milliseconds(50);
      if (timeOut > 0) until = std::min(until, end);
      eventDone_.wait_until(lock, until, [this] { return pending_ == 0; });
      if (pending_ == 0) break;
      if (timeOut > 0 && Clock::now() >= end) {
        timedOut = true;
        break;
      }
      lock.unlock();
      UI().ProcessPendingMessages();
      lock.lock();
    }
  }
  waiting_ = false;
  if (timedOut) MsgError(Msg::EventTimerInactive);
  if (freeAfterWait_) Abort();
}

}  // namespace qy::flat
