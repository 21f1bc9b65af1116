// The training program without its windows: the exercises and which are
// still to do, the lesson files unpacked from "Training.dat", the reference
// sequences the designer's wizard pages are checked against, and the events
// the designer sends. The windows act through TPlayerView.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qy::training {

inline constexpr int kExerciseCount = 20;
using TToDo = std::array<bool, kExerciseCount>;

// The demonstration report of exercise i (0-19), bare file name.
const char* DemoReportName(int exercise);

// "TrainingToDo": 1-based numbers joined by ","; a piece that is not a
// number from 1 to 20 is skipped.
TToDo ParseToDo(const std::string& text);
// The numbers still set, ascending, joined by ","; empty when none.
std::string ToDoText(const TToDo& toDo);

// The reference of a step: the text of the number, followed through its
// "+n+" prefixes to the texts they chain. Raises 2 when a "+" prefix has no
// second "+" within its next six characters.
std::string ExtractValidationString(const std::function<std::string(int)>& text, int exercise,
                                    int step);

// Compares name=value lines both ways (a name absent on one side reads as an
// empty value, case matters); empty when equal, else the first name that
// differs.
struct TSequenceCheck {
  bool Equal = true;
  std::string Name;
};
TSequenceCheck CompareSequence(const std::vector<std::string>& reference,
                               const std::vector<std::string>& received);

// Unpacks the lesson files of an exercise from the data file into `folder`
// under their bare names: Start.avi, Clip0.avi, the exercise's Result.emf (or
// Result.bmp when it has none) and Clip1-5.avi; absent entries are skipped.
// Raises 4 when the file is missing, 12 with its name when it cannot be read
// or an entry cannot be written.
void ExtractLessons(const std::string& dataFile, int exercise, const std::string& folder);

// A rectangle in screen coordinates.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
// Where the video window goes for a clip beside the wizard window `client`:
// right of it for the start clip (sequence < 0, kept above screenHeight - 740),
// left of it for a step.
std::pair<int, int> VideoPlacement(int sequence, const TRect& client, int windowWidth,
                                   int screenHeight);

// What the windows and the outside world do for the player.
struct TPlayerView {
  std::function<std::string(int)> Text;   // a text of the language library
  std::function<void()> ExerciseStarted;  // makes the result, video, comment windows
  std::function<void()> ShowStart;        // the start window replaces the list
  std::function<void(const std::vector<std::string>&)> PlaySequence;
  std::function<void()> ShowEnd;  // the end window replaces the current one
  std::function<void()> HideVideo;
  std::function<void()> StopPrompt;
  std::function<void(const std::string&, const std::string&)> ShowError;
  std::function<void()> CloseMain;
  std::function<void(const std::string&)> SetTitle;     // the designer's title
  std::function<void(const std::string&)> SetHelpFile;  // the designer's help
  // Sends an event with no lines to the designer's window class.
  std::function<std::int64_t(const std::string&, std::uint32_t)> Send;
  // Writes "TrainingToDo" (empty: deletes it).
  std::function<void(const std::string&)> SaveToDo;
};

class TTrainingPlayer {
 public:
  TTrainingPlayer() = default;
  ~TTrainingPlayer();
  TTrainingPlayer(const TTrainingPlayer&) = delete;
  TTrainingPlayer& operator=(const TTrainingPlayer&) = delete;

  TPlayerView View;
  std::string SuitePath;  // with its closing slash
  std::string UserLanguage = "en";
  TToDo ToDo{};
  int CurrentExercise = -1;
  int CurrentSequence = 0;
  std::string DesignerTitle;
  std::string EditorHandle;  // the designer's window class, empty until linked
  bool WizardOpened = false;
  bool VideoActive = false;
  std::vector<std::string> PendingStartLines;
  std::string TrainingFolder;

  std::string DataFile() const;
  // One event of the designer: its reply.
  std::int64_t HandleEvent(std::uint32_t code, std::vector<std::string> lines);
  // Unpacks the exercise's lessons and shows the start window; raises 4/12.
  void StartExercise(int exercise);
  // Whether an earlier exercise than this one is still to do.
  bool EarlierToDo(int exercise) const;
  // Event 3: the page's lines after its step number.
  bool ValidateSequence(std::vector<std::string> lines);
  // Event 9: false (and the error window) at the first exercise's step 1.
  bool NextPressed();
  void SaveExercisesToDo();
  // The start window's OK: the first clip, then event 8.
  void ConfirmStart();
  // A clip asked for: false when it is the step already loaded; else the
  // step becomes the current one.
  bool TakeSequence(const std::vector<std::string>& lines);
  // The main window closes: event 5 to the designer.
  void Closing();

 private:
  std::string Text(int number) const;
  // The trace of a check (written only while the trace file is open).
  void TraceSequence(int step, const std::vector<std::string>& received,
                     const std::vector<std::string>& reference) const;
  void Send(std::uint32_t code) const;
};

// The value of `name` among name=value lines, empty when absent.
std::string LineValue(const std::vector<std::string>& lines, const std::string& name);

}  // namespace qy::training
