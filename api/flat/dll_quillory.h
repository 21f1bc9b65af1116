// The component the flat library hands out: the report component with its
// 21 events routed to the calling program by callback, by a message frame
// on a descriptor the program gave, or by polling (the run waits until the
// program declares the event done, or the time-out passes).
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "report/run/quillory.h"

namespace qy {
class TDeviceReport;
}

namespace qy::flat {

inline constexpr int kEventCount = 21;
// The event's number (1 to 21) of a name, letter case ignored; 0 when none.
int EventNumber(const std::string& name);

// The print dialog is the display companion's. Without a display the
// library has none: a print run that asks for one (WantPrintDialog,
// property 208, on by default) fails with 124 before anything is printed,
// instead of ending as if the dialog were cancelled.
[[noreturn]] void RefusePrintDialog();
// True when the component's print runs would ask that missing dialog.
bool PrintDialogRefused(const TQuillory& component);

class TDllQuillory : public TQuillory {
 public:
  TDllQuillory();
  // A report the component opens for itself (a linked report): a component
  // of the library with a handle of its own, retired when it is freed.
  explicit TDllQuillory(TQuillory* owner, TReportKind kind = rkMain);
  ~TDllQuillory() override;

  std::int32_t Id() const { return id_; }
  void SetId(std::int32_t id) { id_ = id; }
  // Changes whenever the objects of the loaded report may have changed
  // (a load, an emptied report, the end of a run).
  std::uint64_t ReportSerial() const { return serial_; }
  void ReportChanged();
  // The report whose objects handles designate: the one the current device
  // runs or holds; loaded from the report's file when there is none.
  TDeviceReport& LoadedReport();
  // The same, without loading: none when the component holds no report.
  TDeviceReport* HeldReport() const;
  // An empty report held in memory (a document and a Detail block).
  void InitEmptyReport();

  void Run() override;
  void SetReportName(const std::string& name) override;
  void DoOnLoaded() override;
  TQuillory* CreateChildReport(bool owned) override;
  // A report a link of the preview opens: a component of the library too.
  TQuillory* CreateLinkedReport() override;

  // The program's drawable a preview in box mode paints into (0: none).
  std::uint64_t PreviewDrawable() const { return previewDrawable_; }
  void SetPreviewDrawable(std::uint64_t drawable) { previewDrawable_ = drawable; }

  // ----- Events
  void SetCallback(int event, void (*callback)()) { callbacks_[event - 1] = callback; }
  void Trap(int event) { trapped_[event - 1] = true; }
  // A descriptor above 0 selects message mode; 0 or less polling.
  void SetEventMessages(int descriptor, std::int32_t base);
  std::int32_t PendingEvent() const { return pending_; }
  std::int32_t EventData() const { return eventData_; }
  void EventDone();
  // A polled event is waiting (freeing is then deferred to its end).
  bool Waiting() const { return waiting_; }
  // Frees the component once the operation under way (a run, perhaps
  // waiting in a polled event) is over: the operation is aborted, its wait
  // ended. Deletes it at once when no operation is under way.
  void Free();
  // Brackets an operation of an export; the component may be freed (from a
  // callback or another thread) while it runs, and is deleted at its end.
  void BeginOperation() { ++operations_; }
  void EndOperation();

 private:
  void ConnectEvents();
  void Deliver(int event, std::int32_t data);
  void SendEventMessage(int event, std::int32_t data);
  void WaitForEventDone();
  std::int32_t BlockHandle(TReportElement& block);
  template <typename... A>
  bool CallBack(int event, A... args);

  std::int32_t id_ = 0;
  std::uint64_t serial_ = 1;
  std::uint64_t previewDrawable_ = 0;
  std::unique_ptr<TDeviceReport> emptyReport_;
  std::array<void (*)(), kEventCount> callbacks_{};
  std::array<bool, kEventCount> trapped_{};
  int eventDescriptor_ = -1;
  std::int32_t messageBase_ = 1024;
  std::atomic<std::int32_t> pending_{0}, eventData_{0};
  std::atomic<bool> waiting_{false}, freeAfterWait_{false}, deleted_{false};
  std::atomic<int> operations_{0};
  std::mutex eventMutex_;
  std::condition_variable eventDone_;
};

// Runs an operation of the component, which may be freed meanwhile: its
// end is told however the operation ends.
template <typename F>
void RunOperation(TDllQuillory& c, F&& operation) {
  c.BeginOperation();
  struct TAfter {
    TDllQuillory& c;
    ~TAfter() { c.EndOperation(); }
  } after{c};
  operation();
}

}  // namespace qy::flat
