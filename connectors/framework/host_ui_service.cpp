/*
 * Puts the host's callback table behind the UIService and ProgressView interfaces. BindHostUI
 * checks a table, copies it into a link and installs a service that holds this link in the default
 * run context. The service hands the same link to the progress views it makes, and both test its
 * live flag before they call the host. Window events travel the other way, through a static
 * function that finds the view by its owner pointer. Binding again marks the old link dead before
 * letting go of it, so services and views still holding it fall silent.
 */
#include "connectors/framework/host_ui_service.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "connectors/framework/connector_info.h"
#include "connectors/framework/line_lists.h"
#include "lib/messages.h"
#include "lib/run_context.h"

namespace qy {

// The host's table as this library copied it, and whether the host still
// stands behind it. Services and progress views share one link, so that a
// cleared table silences the views made from it too.
struct THostUILink {
  // Zeroed first, so that entries a shorter table does not bring stay null.
  QyHostUI table{};
  // Goes from true to false once, in BindHostUI, and never back: a later table gets a link of its
  // own.
  std::atomic<bool> live{true};
};

namespace {

// Both the size of the answer buffers and the size told to the host, so the two cannot differ. The
// terminating NUL counts in it.
constexpr std::uint32_t kHostAnswerSize = 65536;

// Whether the host's table reaches the file choice (hosts built before it hand a shorter table).
bool HostUIHasSelectFile(const QyHostUI& table) {
  // The size must cover the whole entry, not just its start. With 8-byte pointers SelectFile lies
  // at offset 80, so a first table of 80 bytes lacks it and one of 88 has it.
  return table.Size >= offsetof(QyHostUI, SelectFile) + sizeof(table.SelectFile) &&
         table.SelectFile;
}

// Takes the text up to the first NUL, or the whole buffer when there is none, so the reading stays
// inside the buffer.
std::string HostAnswer(const std::vector<char>& buffer) {
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

// A progress window the host shows; its events come back through Sink.
class THostProgressView : public ProgressView {
 public:
  explicit THostProgressView(std::shared_ptr<THostUILink> link) : link_(std::move(link)) {
    // The host keeps `this` as the owner of the events. Without a live host progress_ stays null,
    // which turns every later call of the view into a no-op.
    if (link_->live) progress_ = link_->table.CreateProgress(&Sink, this);
  }
  ~THostProgressView() override {
    // Once the link is dead the table may point into a host that is done with this library, so the
    // window is left to the host.
    if (progress_ && link_->live) link_->table.FreeProgress(progress_);
  }
  // A copy would free the same window twice, and the host would still send the events to the first
  // object's address.
  THostProgressView(const THostProgressView&) = delete;
  THostProgressView& operator=(const THostProgressView&) = delete;

  void SetCaption(const std::string& c) override { Text(QY_PROGRESS_CAPTION, c); }
  void SetCancelText(const std::string& t) override { Text(QY_PROGRESS_CANCEL_TEXT, t); }
  void SetCanCancel(bool canCancel, int width) override {
    Action(QY_PROGRESS_CAN_CANCEL, canCancel ? 1 : 0, width);
  }
  void SetLabel(const std::string& t) override { Text(QY_PROGRESS_LABEL, t); }
  void ShowNormal() override { Action(QY_PROGRESS_SHOW); }
  void Hide() override { Action(QY_PROGRESS_HIDE); }
  void SetTrayIcon(const std::string& tip) override { Text(QY_PROGRESS_TRAY_TIP, tip); }
  void RemoveTrayIcon() override { Action(QY_PROGRESS_REMOVE_TRAY); }
  void Destroy() override { Action(QY_PROGRESS_DESTROY); }

 private:
  // Runs the owner's handler in the library; nothing thrown goes back into the host.
  static void Sink(void* owner, std::int32_t event) noexcept {
    // The cast is right only because the constructor passes a THostProgressView pointer as owner,
    // not one to its base.
    auto* view = static_cast<THostProgressView*>(owner);
    try {
      const std::function<void()>* handler = nullptr;
      switch (event) {
        case QY_PROGRESS_CANCEL_CLICKED: handler = &view->onCancelClicked; break;
        case QY_PROGRESS_CLOSE_REQUESTED: handler = &view->onCloseRequested; break;
        case QY_PROGRESS_MINIMIZED: handler = &view->onMinimized; break;
        case QY_PROGRESS_TRAY_DOUBLE_CLICK: handler = &view->onTrayDoubleClick; break;
        // An event number this library does not know, as a newer host might send, is ignored.
        default: return;
      }
      // A handler the owner never set is empty, and calling it would throw.
      if (*handler) (*handler)();
    } catch (...) {
    }
  }
  void Text(std::int32_t which, const std::string& text) {
    if (progress_ && link_->live) link_->table.ProgressText(progress_, which, text.c_str());
  }
  void Action(std::int32_t action, std::int32_t value = 0, std::int32_t width = 0) {
    if (progress_ && link_->live) link_->table.ProgressAction(progress_, action, value, width);
  }

  std::shared_ptr<THostUILink> link_;
  void* progress_ = nullptr;
};

// Forwards to the host while its table is live; answers like the mute
// service once the host has cleared it.
class THostUIService : public UIService {
 public:
  explicit THostUIService(std::shared_ptr<THostUILink> link) : link_(std::move(link)) {}

  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
    if (!link_->live) return mute_.MessageBox(text, caption, flags);
    return link_->table.MessageBox(text.c_str(), caption.c_str(), flags);
  }
  bool ConfirmDontAskAgain(DontAskAgainBox& box) override {
    if (!link_->live) return mute_.ConfirmDontAskAgain(box);
    // The flag crosses as a byte that the host reads and overwrites.
    std::uint8_t dontAsk = box.dontAsk ? 1 : 0;
    // The text JoinLines returns is a temporary that lasts until this whole statement ends, so its
    // pointer holds during the call but not after it.
    const bool yes = link_->table.ConfirmDontAskAgain(
                         box.caption.c_str(), JoinLines(box.lines).c_str(), box.yesText.c_str(),
                         box.noText.c_str(), box.checkText.c_str(), &dontAsk) != 0;
    // Taken over for a No as well as for a Yes.
    box.dontAsk = dontAsk != 0;
    return yes;
  }
  std::optional<std::string> EnterValue(const EnterValueBox& box) override {
    if (!link_->live) return mute_.EnterValue(box);
    std::vector<char> value(kHostAnswerSize, '\0');
    if (!link_->table.EnterValue(box.caption.c_str(), box.prompt.c_str(), box.initialValue.c_str(),
                                 box.width, box.okText.c_str(), box.cancelText.c_str(),
                                 value.data(), kHostAnswerSize))
      return std::nullopt;
    // An empty text the user confirmed comes back as an empty string, while a cancelled prompt
    // gives nullopt.
    return HostAnswer(value);
  }
  std::optional<std::string> SelectFolder(const std::string& caption,
                                          const std::string& start) override {
    if (!link_->live) return mute_.SelectFolder(caption, start);
    std::vector<char> folder(kHostAnswerSize, '\0');
    if (!link_->table.SelectFolder(caption.c_str(), start.c_str(), folder.data(), kHostAnswerSize))
      return std::nullopt;
    return HostAnswer(folder);
  }
  std::optional<std::string> SelectFile(const OpenFileBox& box) override {
    // Two cases end at the mute service: a cleared table, and a live host whose table is too short
    // for this entry.
    if (!link_->live || !HostUIHasSelectFile(link_->table)) return mute_.SelectFile(box);
    std::vector<char> file(kHostAnswerSize, '\0');
    if (!link_->table.SelectFile(box.caption.c_str(), box.filter.c_str(), box.fileName.c_str(),
                                 file.data(), kHostAnswerSize))
      return std::nullopt;
    return HostAnswer(file);
  }
  void ProcessPendingMessages() override {
    if (link_->live) link_->table.ProcessPendingMessages();
  }
  std::unique_ptr<ProgressView> CreateProgressView() override {
    if (!link_->live) return mute_.CreateProgressView();
    // The view shares the link and not the service, so it may outlive the service that made it.
    return std::make_unique<THostProgressView>(link_);
  }

 private:
  std::shared_ptr<THostUILink> link_;
  MuteUIService mute_;
};

}  // namespace

bool HostShowsWindows() {
  const std::shared_ptr<THostUILink>& link = Library().HostUILink;
  if (!link || !link->live) return false;
  const QyHostUI& t = link->table;
  // The size is tested before the entry is called, and only the answer 1 counts as yes, not just
  // any nonzero value.
  return t.Size >= offsetof(QyHostUI, ShowsWindows) + sizeof(t.ShowsWindows) && t.ShowsWindows &&
         t.ShowsWindows() == 1;
}

const QyHostUI* BoundHostUI() {
  const std::shared_ptr<THostUILink>& link = Library().HostUILink;
  // Points into the link's own copy of the table, so it should not be kept across a BindHostUI
  // call, which drops the library's hold on that link.
  return link && link->live ? &link->table : nullptr;
}

bool HostUITableUsable(const QyHostUI* table) {
  // Size is the only field read before the length is known. The entries tested at the end all lie
  // within the first table, so this check covers them.
  if (!table || table->Size < QY_HOST_UI_FIRST_SIZE) return false;
  // An entry the table's size covers is set; later entries are read only then.
  if (table->Size >= offsetof(QyHostUI, SelectFile) + sizeof(table->SelectFile) &&
      !table->SelectFile)
    return false;
  // A size ending inside an entry counts as not having it: with 8-byte pointers ShowsWindows ends
  // at 96, so a table of 90 bytes passes without this test.
  if (table->Size >= offsetof(QyHostUI, ShowsWindows) + sizeof(table->ShowsWindows) &&
      !table->ShowsWindows)
    return false;
  return table->MessageBox && table->ConfirmDontAskAgain && table->EnterValue &&
         table->SelectFolder && table->ProcessPendingMessages && table->CreateProgress &&
         table->ProgressText && table->ProgressAction && table->FreeProgress;
}

void BindHostUI(const QyHostUI* table) {
  std::shared_ptr<THostUILink>& link = Library().HostUILink;
  // Comes before the reset, since views may keep the old link alive and learn only from this flag
  // that the host is gone.
  if (link) link->live = false;
  link.reset();
  DefaultRunContext().SetUIService(nullptr);
  if (!table) return;
  // By now the old table is already dropped, so a refused one leaves the library mute and does not
  // bring the earlier one back.
  if (!HostUITableUsable(table)) RaiseError(Msg::InternalError, "SetHostUI");
  link = std::make_shared<THostUILink>();
  // Only the entries both sides know are copied: a newer host's table is
  // longer, an older host's shorter (its missing entries stay empty).
  const std::size_t known = std::min<std::size_t>(table->Size, sizeof(QyHostUI));
  std::memcpy(&link->table, table, known);
  // Records what was copied, not what the host claimed. With 8-byte pointers this table has 96
  // bytes: a host's 120 becomes 96, an older host's 80 stays 80, and later size tests never reach
  // past the copy.
  link->table.Size = static_cast<std::uint32_t>(known);
  DefaultRunContext().SetUIService(std::make_unique<THostUIService>(link));
}

}  // namespace qy
