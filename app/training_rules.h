// The designer's side of the training program link, without widgets: the
// events both programs exchange as copy-data messages (per-user sockets
// named after the window classes), the events the designer answers, where
// a report the training program asks for may come from, and the training
// favourites folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qy::training {

// The classes the programs listen under; event 1's "EditorHandle" carries
// the linked program's (the designer's, or the data browsing program's own,
// so that both may be linked at once).
inline constexpr char kTrainingClass[] = "TCorvalenTrainingForm";
inline constexpr char kDesignerClass[] = "TQuilloryMainForm";

enum TEvent : std::uint32_t {
  // Received by the designer.
  evOpenDemoReport = 0,
  evStartExercise = 1,
  evTrainingClosed = 5,
  evNextAllowed = 8,
  evStateQuery = 10,
  // Sent by the designer.
  evLinked = 1,
  evReportCreationStarted = 2,
  evPageLeft = 3,
  evPageShown = 4,
  evReportRun = 5,
  evStop = 6,
  evWizardClosedOk = 7,
  evNextPressed = 9,
};

// An exercise identifier is at most this long.
inline constexpr std::size_t kMaxExercise = 255;

// The path of a report below the Live favourites' "Demo" folder; empty when
// the relative path leaves that folder (by "..", an absolute path or a
// symbolic link) or the folder does not exist.
std::string DemoReportPath(const std::string& demoFolder, const std::string& relative);

// Creates "Live/Training/" below the local favourites folder with its
// "Folder.ini" (a text-file connection to "Tx_Demo") when it is missing; an
// existing folder is left untouched. Its path.
std::string EnsureTrainingFolder(const std::string& localFavoritePath);

// What received events do in the designer.
struct TTrainingHost {
  std::function<bool()> Started;                          // the start-up is finished
  std::function<void(const std::string&)> OpenReport;     // may raise
  std::function<void(const std::string&)> StartExercise;  // may raise
  std::function<void()> TrainingClosed;                   // event 5
  std::function<void()> NextAllowed;                      // event 8
  std::function<std::string()> DemoFolder;                // the Live favourites' "Demo"
  std::function<void(const std::string&)> Log;            // the working log
  std::function<void(const std::exception&)> ShowError;   // an error box
};

// Handles one received event: the message's result (0 "no" or failed).
std::int64_t HandleEvent(const TTrainingHost& host, std::uint32_t code,
                         const std::vector<std::string>& lines);

// The link to the training program's window.
class TTrainingLink {
 public:
  // How a message reaches the training program (the copy-data send by
  // default); and whether it listens now.
  std::function<std::int64_t(std::uint32_t, const std::vector<std::string>*)> Send;
  std::function<bool()> Listening;
  // Starts the program file; false when it could not start.
  std::function<bool(const std::string&)> StartProgram;
  std::chrono::milliseconds StartWait{10000};

  TTrainingLink();

  bool Active() const { return linked_; }
  bool NextAllowed = false;

  // The answer of the training program, 0 when not linked.
  std::int64_t SendEvent(std::uint32_t code, const std::vector<std::string>* lines = nullptr);
  // Links to the training program, starting `program` when none listens:
  // 12192 when already linked, the file error when `program` is missing, 12
  // with its path when it does not listen within StartWait. Then sends event
  // 1 with `lines`.
  void Start(const std::string& program, const std::vector<std::string>& lines);
  // Sends event 6 and forgets the link.
  void Stop();
  // The training program closed (event 5).
  void Forget() { linked_ = false; }

 private:
  bool linked_ = false;
};

// Event 1's lines; `editorClass` is the class the linked window listens under.
std::vector<std::string> LinkLines(const std::string& title, const std::string& helpFile,
                                   const std::string& exercise,
                                   const std::string& editorClass = kDesignerClass);

}  // namespace qy::training
