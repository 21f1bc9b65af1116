/*
 * Forwards plain C calls from a connector library to the UI service. On the way in, null texts
 * become empty strings; on the way out, results become 0 or 1 flags and text copied into buffers
 * the library owns. When something throws, an entry falls back to a fixed answer or does nothing.
 * A progress window is an opaque handle: HostCreateProgress makes it, HostProgressText and
 * HostProgressAction work on it, and HostFreeProgress ends it, while its events travel the other
 * way through the library's sink.
 */
#include "env/host_ui_table.h"

#include <cstring>
#include <memory>

#include "connectors/framework/line_lists.h"
#include "lib/run_context.h"

namespace qy {

namespace {

// Copies `text` into the library's buffer, cut on a character boundary.
void CopyAnswer(const std::string& text, char* buffer, std::uint32_t size) {
  if (!buffer || size == 0) return;
  // One byte is held back for the terminating null, which the copy below takes along from c_str().
  // With a size of 8, at most 7 bytes of text are copied, then the null.
  const std::string cut = CutUtf8(text, size - 1);
  std::memcpy(buffer, cut.c_str(), cut.size() + 1);
}

std::string Str(const char* text) { return text ? std::string(text) : std::string(); }

// Every entry catches: nothing thrown in the host goes back into a library.
std::int32_t HostMessageBox(const char* text, const char* caption, std::uint32_t flags) {
  try {
    return UI().MessageBox(Str(text), Str(caption), flags);
  } catch (...) {
    // Without a box to show, the answer is the button the flags name as the default.
    return DefaultButton(flags);
  }
}

std::uint8_t HostConfirmDontAskAgain(const char* caption, const char* lines, const char* yesText,
                                     const char* noText, const char* checkText,
                                     std::uint8_t* dontAsk) {
  try {
    DontAskAgainBox box{Str(caption), SplitLines(Str(lines)), Str(yesText),
                        Str(noText),  Str(checkText),         dontAsk && *dontAsk != 0};
    const bool yes = UI().ConfirmDontAskAgain(box);
    // Written after the box has returned, so when it throws the library's flag keeps the value it
    // came in with and the answer is yes.
    if (dontAsk) *dontAsk = box.dontAsk ? 1 : 0;
    return yes ? 1 : 0;
  } catch (...) {
    return 1;
  }
}

std::uint8_t HostEnterValue(const char* caption, const char* prompt, const char* initialValue,
                            std::int32_t width, const char* okText, const char* cancelText,
                            char* value, std::uint32_t valueSize) {
  try {
    const auto entered = UI().EnterValue(
        {Str(caption), Str(prompt), Str(initialValue), width, Str(okText), Str(cancelText)});
    // A cancelled entry and a missing buffer give the same 0, and the buffer is left untouched. An
    // empty text that was confirmed still returns 1, with just the null written.
    if (!entered || !value || valueSize == 0) return 0;
    CopyAnswer(*entered, value, valueSize);
    return 1;
  } catch (...) {
    return 0;
  }
}

std::uint8_t HostSelectFolder(const char* caption, const char* start, char* folder,
                              std::uint32_t folderSize) {
  try {
    const auto chosen = UI().SelectFolder(Str(caption), Str(start));
    if (!chosen || !folder || folderSize == 0) return 0;
    CopyAnswer(*chosen, folder, folderSize);
    return 1;
  } catch (...) {
    return 0;
  }
}

std::uint8_t HostSelectFile(const char* caption, const char* filter, const char* fileName,
                            char* file, std::uint32_t fileSize) {
  try {
    const auto chosen = UI().SelectFile({Str(caption), Str(filter), Str(fileName)});
    if (!chosen || !file || fileSize == 0) return 0;
    CopyAnswer(*chosen, file, fileSize);
    return 1;
  } catch (...) {
    return 0;
  }
}

void HostProcessPendingMessages() {
  try {
    UI().ProcessPendingMessages();
  } catch (...) {
  }
}

// A progress window shown for a library: the host's view, whose events go
// back to the library's owner.
struct THostProgress {
  std::unique_ptr<ProgressView> view;
};

void* HostCreateProgress(FQyProgressEventSink* sink, void* owner) {
  try {
    auto progress = std::make_unique<THostProgress>();
    progress->view = UI().CreateProgressView();
    // Without a sink the view's event handlers stay as they were created.
    if (sink) {
      ProgressView& v = *progress->view;
      // The handlers copy both pointers, since these parameters are gone once the call returns.
      // The owner must stay valid for as long as the view can raise events.
      v.onCancelClicked = [sink, owner] { sink(owner, QY_PROGRESS_CANCEL_CLICKED); };
      v.onCloseRequested = [sink, owner] { sink(owner, QY_PROGRESS_CLOSE_REQUESTED); };
      v.onMinimized = [sink, owner] { sink(owner, QY_PROGRESS_MINIMIZED); };
      v.onTrayDoubleClick = [sink, owner] { sink(owner, QY_PROGRESS_TRAY_DOUBLE_CLICK); };
    }
    // Ownership passes to the library, which gives it back through HostFreeProgress. Until this
    // line the unique_ptr frees the object if creating the view throws.
    return progress.release();
  } catch (...) {
    return nullptr;
  }
}

void HostProgressText(void* progress, std::int32_t which, const char* text) {
  if (!progress) return;
  try {
    ProgressView& v = *static_cast<THostProgress*>(progress)->view;
    switch (which) {
      case QY_PROGRESS_CAPTION: v.SetCaption(Str(text)); break;
      case QY_PROGRESS_CANCEL_TEXT: v.SetCancelText(Str(text)); break;
      case QY_PROGRESS_LABEL: v.SetLabel(Str(text)); break;
      case QY_PROGRESS_TRAY_TIP: v.SetTrayIcon(Str(text)); break;
      default: break;
    }
  } catch (...) {
  }
}

void HostProgressAction(void* progress, std::int32_t action, std::int32_t value,
                        std::int32_t width) {
  if (!progress) return;
  try {
    ProgressView& v = *static_cast<THostProgress*>(progress)->view;
    switch (action) {
      case QY_PROGRESS_CAN_CANCEL: v.SetCanCancel(value != 0, width); break;
      case QY_PROGRESS_SHOW: v.ShowNormal(); break;
      case QY_PROGRESS_HIDE: v.Hide(); break;
      case QY_PROGRESS_REMOVE_TRAY: v.RemoveTrayIcon(); break;
      // Acts on the view alone: the handle stays allocated until HostFreeProgress.
      case QY_PROGRESS_DESTROY: v.Destroy(); break;
      default: break;
    }
  } catch (...) {
  }
}

void HostFreeProgress(void* progress) {
  try {
    delete static_cast<THostProgress*>(progress);
  } catch (...) {
  }
}

std::uint8_t HostShowsWindows() {
  try {
    return UI().ShowsWindows() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

const QyHostUI& HostUITable() {
  // The values are matched to the members of QyHostUI by position, so the order here must follow
  // that structure. Its first member carries the structure's size.
  static const QyHostUI table{sizeof(QyHostUI),    &HostMessageBox,   &HostConfirmDontAskAgain,
                              &HostEnterValue,     &HostSelectFolder, &HostProcessPendingMessages,
                              &HostCreateProgress, &HostProgressText, &HostProgressAction,
                              &HostFreeProgress,   &HostSelectFile,   &HostShowsWindows};
  return table;
}

}  // namespace qy
