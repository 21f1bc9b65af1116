// The host's UI service as a connector library reaches it: a table of C
// callbacks the host hands over through the SetHostUI export right after the
// capability handshake, and clears (SetHostUI(nullptr)) before it unloads the
// library. Texts cross as NUL-terminated UTF-8; a text answered comes back in
// a buffer the library owns, of the size it gives, cut to fit.
//
// The table starts with its own size, so that a library built against a
// shorter table keeps working with a newer host (it uses the entries it
// knows), a newer library works with an older host (an entry past the
// host's size is treated as a choice cancelled), and a library refuses a
// table shorter than the first one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "connectors/framework/connector_abi.h"

extern "C" {

// Events a progress window reports to its owner in the library.
enum QyProgressEvent : std::int32_t {
  QY_PROGRESS_CANCEL_CLICKED = 1,
  QY_PROGRESS_CLOSE_REQUESTED = 2,
  QY_PROGRESS_MINIMIZED = 3,
  QY_PROGRESS_TRAY_DOUBLE_CLICK = 4,
};

// Texts of a progress window (QyHostUI::ProgressText).
enum QyProgressText : std::int32_t {
  QY_PROGRESS_CAPTION = 1,
  QY_PROGRESS_CANCEL_TEXT = 2,
  QY_PROGRESS_LABEL = 3,
  QY_PROGRESS_TRAY_TIP = 4,  // adds the tray icon, or updates its tip
};

// Changes of a progress window (QyHostUI::ProgressAction).
enum QyProgressAction : std::int32_t {
  QY_PROGRESS_CAN_CANCEL = 1,  // value: 0 or 1; width: the form width
  QY_PROGRESS_SHOW = 2,
  QY_PROGRESS_HIDE = 3,
  QY_PROGRESS_REMOVE_TRAY = 4,
  QY_PROGRESS_DESTROY = 5,
};

typedef void FQyProgressEventSink(void* owner, std::int32_t event);

typedef struct QyHostUI {
  std::uint32_t Size;  // sizeof the table as the host built it
  // The button pressed (IDOK, IDYES...).
  std::int32_t (*MessageBox)(const char* text, const char* caption, std::uint32_t flags);
  // 1 for Yes. `lines` are separated by CR LF; *dontAsk is in and out.
  std::uint8_t (*ConfirmDontAskAgain)(const char* caption, const char* lines, const char* yesText,
                                      const char* noText, const char* checkText,
                                      std::uint8_t* dontAsk);
  // 1 and the value in `value`, or 0 when cancelled.
  std::uint8_t (*EnterValue)(const char* caption, const char* prompt, const char* initialValue,
                             std::int32_t width, const char* okText, const char* cancelText,
                             char* value, std::uint32_t valueSize);
  // 1 and the folder chosen in `folder`, or 0 when cancelled.
  std::uint8_t (*SelectFolder)(const char* caption, const char* start, char* folder,
                               std::uint32_t folderSize);
  void (*ProcessPendingMessages)(void);
  // A new hidden progress window whose events go to sink(owner, event); the
  // window is the host's until FreeProgress.
  void* (*CreateProgress)(FQyProgressEventSink* sink, void* owner);
  void (*ProgressText)(void* progress, std::int32_t which, const char* text);
  void (*ProgressAction)(void* progress, std::int32_t action, std::int32_t value,
                         std::int32_t width);
  void (*FreeProgress)(void* progress);
  // Entries added later: a host built before them hands a shorter table.
  // 1 and the file chosen in `file`, or 0 when cancelled; `filter` as the
  // texts give it ("Workbooks|*.xls;*.xlsx|All files|*.*"), `fileName` the
  // file proposed.
  std::uint8_t (*SelectFile)(const char* caption, const char* filter, const char* fileName,
                             char* file, std::uint32_t fileSize);
  // 1 when the host shows windows of its own (a program with a window
  // system), 0 for a program without windows: only then does a library load
  // the companion that shows its configuration form.
  std::uint8_t (*ShowsWindows)(void);
} QyHostUI;

// The size of the first table (up to FreeProgress): the least a library accepts.
#define QY_HOST_UI_FIRST_SIZE (offsetof(QyHostUI, SelectFile))

// The library's export; nullptr: back to its mute UI service. Answers 0, or
// message 2 for a table it cannot use (it stays mute then).
typedef QyStatus FSetHostUI(const QyHostUI* table);

}  // extern "C"
