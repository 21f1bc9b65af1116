/*
 * Runs a guided exercise alongside the designer: its numbered events come into HandleEvent, which
 * unpacks the chosen exercise's clips into a temporary folder, checks the wizard's pages against
 * reference texts and replies 1 or 0. Windows are reached through the optional callbacks in View,
 * so the rules also run with none set. Lines for the first clip wait in PendingStartLines until
 * ConfirmStart plays them and sets VideoActive; later pages go straight to the view.
 * CurrentExercise, zero-based and negative for none, and CurrentSequence decide how page checks
 * and the Next button are answered.
 */
#include "programs/training/training_player.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "app/training_rules.h"
#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/worklog.h"
#include "lib/zip/zip.h"

namespace qy::training {

namespace fs = std::filesystem;

namespace {

// The index is the zero-based exercise, so the order pairs each report with its lesson. A list
// shorter than kExerciseCount would compile and leave null pointers at its end.
constexpr const char* kDemoReports[kExerciseCount] = {
    "Customers.qnd",
    "Customers by country.qnd",
    "2001 invoices paid by check.qnd",
    "Qualified invoice list.qnd",
    "Product catalog.qnd",
    "Address Labels.qnd",
    "Envelopes.qnd",
    "Custom invoice list.qnd",
    "Sales by customer in 2001.qnd",
    "Pareto analysis.qnd",
    "Monthly sales.qnd",
    "Quarterly sales by product line.qnd",
    "Sales by business area.qnd",
    "Sales parallel 2002 vs 2001.qnd",
    "Gross margin by product.qnd",
    "Gross margin by product line.qnd",
    "US retailers.qnd",
    "SQL List.qnd",
    "Business report.qnd",
    "Multi-dimensional analysis.qnd",
};

// The lesson files are a few clips and a picture; anything far larger is
// not a lesson archive.
constexpr std::size_t kMaxLessonBytes = std::size_t(1) << 30;

// Entry names compare without case, either slash.
std::string EntryKey(std::string name) {
  // "Training/Ex3/Clip2.avi" becomes "training\ex3\clip2.avi". The cast to unsigned char is needed
  // because tolower is undefined for negative values, which accented bytes can be.
  for (char& c : name) {
    if (c == '/') c = '\\';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

// Without a "=" the whole line is the name, as substr accepts npos for its length.
std::string NameOf(const std::string& line) { return line.substr(0, line.find('=')); }

}  // namespace

const char* DemoReportName(int exercise) {
  return exercise >= 0 && exercise < kExerciseCount ? kDemoReports[exercise] : "";
}

TToDo ParseToDo(const std::string& text) {
  TToDo toDo{};
  std::size_t start = 0;
  // The last piece has no comma, so its end becomes the text's size and start then moves one past
  // it, which ends the loop. Setting a flag makes repeated numbers harmless.
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const auto n = TryQyStrToInt(text.substr(start, end - start));
    if (n && *n >= 1 && *n <= kExerciseCount) toDo[*n - 1] = true;
    start = end + 1;
  }
  return toDo;
}

std::string ToDoText(const TToDo& toDo) {
  std::string text;
  for (int i = 0; i < kExerciseCount; ++i)
    if (toDo[i]) text += (text.empty() ? "" : ",") + std::to_string(i + 1);
  return text;
}

// Joins a reference text with those it points to. "+12+A=1|" adds "A=1|" and goes on with text 12;
// a piece without a prefix, or one whose number is not positive, is the last.
std::string ExtractValidationString(const std::function<std::string(int)>& text, int exercise,
                                    int step) {
  std::string piece = text(Msg::TrainingFirstReference + 10 * exercise + step);
  std::string result;
  // A chain of texts is at most as long as there are texts: a loop of "+n+"
  // prefixes ends there.
  for (int links = 0; links < 65536; ++links) {
    int next = 0;
    if (!piece.empty() && piece[0] == '+') {
      const std::size_t second = piece.find('+', 1);
      // At most six digits fit between the signs. A longer gap is taken for a broken prefix and
      // raises instead of being read as part of the page.
      if (second == std::string::npos || second > 7)
        RaiseError(Msg::InternalError, "TCorvalenTrainingForm.ExtractValidationString");
      // Something that is not a number gives 0, so the rest of this piece is still added before
      // the chain ends.
      next = TryQyStrToInt(piece.substr(1, second - 1)).value_or(0);
      piece.erase(0, second + 1);
    }
    result += piece;
    if (next <= 0) return result;
    piece = text(next);
  }
  RaiseError(Msg::InternalError, "TCorvalenTrainingForm.ExtractValidationString");
}

// The whole name must match, with its case, and the first such line wins. A missing line, "Name"
// and "Name=" all give an empty value, on which the page comparison relies. Only the first "="
// splits, so "A=b=c" gives "b=c".
std::string LineValue(const std::vector<std::string>& lines, const std::string& name) {
  for (const std::string& line : lines) {
    const std::size_t eq = line.find('=');
    if (line.compare(0, eq, name) == 0 &&
        (eq == std::string::npos ? line.size() : eq) == name.size())
      return eq == std::string::npos ? std::string() : line.substr(eq + 1);
  }
  return {};
}

TSequenceCheck CompareSequence(const std::vector<std::string>& reference,
                               const std::vector<std::string>& received) {
  for (const std::string& line : reference) {
    const std::string name = NameOf(line);
    if (LineValue(received, name) != LineValue(reference, name)) return {false, name};
  }
  // The first pass cannot see names that only the received page has; this one finds them, and lets
  // them pass when their value is empty.
  for (const std::string& line : received) {
    const std::string name = NameOf(line);
    if (LineValue(reference, name) != LineValue(received, name)) return {false, name};
  }
  return {};
}

void ExtractLessons(const std::string& dataFile, int exercise, const std::string& folder) {
  CheckFileExists(dataFile);
  const auto entries = ZipReadEntries(dataFile, kMaxLessonBytes);
  if (!entries) RaiseError(Msg::CantLoad, dataFile);
  const auto find = [&](const std::string& name) -> const std::string* {
    // Lessons lie under a Training folder in the archive. Both sides go through EntryKey, so the
    // key matches whatever case or slash the archive uses.
    const std::string key = EntryKey("Training\\" + name);
    for (const auto& [entry, content] : *entries)
      if (EntryKey(entry) == key) return &content;
    return nullptr;
  };
  const auto extract = [&](const std::string& name) {
    const std::string* content = find(name);
    if (!content) return false;
    // The file takes the asked name, not the archive's spelling, cut after its last backslash:
    // "Ex3\Clip2.avi" gives "Clip2.avi". With no backslash, npos + 1 wraps to 0 and the name stays
    // whole. The folder must already exist, since a stream does not create it.
    std::ofstream out(fs::path(folder) / name.substr(name.rfind('\\') + 1), std::ios::binary);
    out.write(content->data(), static_cast<std::streamsize>(content->size()));
    // Flushing here brings out a failed open or write while it can still be raised; the stream's
    // destructor would say nothing.
    if (!out.flush()) RaiseError(Msg::CantLoad, dataFile);
    return true;
  };
  const std::string ex = "Ex" + std::to_string(exercise + 1) + "\\";
  extract("Start.avi");
  // The bitmap is only a substitute for a missing metafile, so the two are never both written by
  // one call.
  if (!extract(ex + "Result.emf")) extract(ex + "Result.bmp");
  extract("Clip0.avi");
  for (int k = 1; k <= 5; ++k) extract(ex + "Clip" + std::to_string(k) + ".avi");
}

std::pair<int, int> VideoPlacement(int sequence, const TRect& client, int windowWidth,
                                   int screenHeight) {
  // A negative sequence is the start clip, laid over the window at an offset; other clips stand to
  // its left with a gap of 10. The limit from the screen's height is applied last, so it wins over
  // the floor of 0.
  if (sequence < 0)
    return {std::max(0, client.Left + 250),
            std::min(std::max(0, client.Top + 30), screenHeight - 740)};
  return {std::max(0, client.Left - windowWidth - 10), std::max(-20, client.Top - 200)};
}

// The player owns its temporary folder, so the clips last only as long as the player or until the
// next exercise starts.
TTrainingPlayer::~TTrainingPlayer() {
  if (!TrainingFolder.empty()) DelTree(TrainingFolder, false);
}

std::string TTrainingPlayer::Text(int number) const {
  return View.Text ? View.Text(number) : std::string();
}

// Nothing goes out until evLinked has given a handle.
void TTrainingPlayer::Send(std::uint32_t code) const {
  if (!EditorHandle.empty() && View.Send) View.Send(EditorHandle, code);
}

std::string TTrainingPlayer::DataFile() const {
  return SuitePath + "lang/" + UserLanguage + "/Training.dat";
}

std::int64_t TTrainingPlayer::HandleEvent(std::uint32_t code, std::vector<std::string> lines) {
  switch (code) {
    case evLinked: {
      DesignerTitle = LineValue(lines, "Title");
      if (View.SetTitle) View.SetTitle(DesignerTitle);
      if (View.SetHelpFile) View.SetHelpFile(LineValue(lines, "ProductHelpFile"));
      // Must be stored before StartExercise runs, which copies it into the start clip's lines.
      EditorHandle = LineValue(lines, "EditorHandle");
      const int exercise = TryQyStrToInt(LineValue(lines, "ExerID")).value_or(0);
      // Only the table's exercises start; another number links and no more.
      if (exercise >= 1 && exercise <= kExerciseCount) StartExercise(exercise - 1);
      return 1;
    }
    case evReportCreationStarted: WizardOpened = true; return 1;
    // With no exercise current, the page passes without being checked, so the designer is not held
    // back.
    case evPageLeft: return CurrentExercise < 0 || ValidateSequence(std::move(lines)) ? 1 : 0;
    case evPageShown:
      // Before the start window is confirmed the page is only kept, and a later one replaces it.
      if (VideoActive) {
        if (View.PlaySequence) View.PlaySequence(lines);
      } else {
        PendingStartLines = std::move(lines);
      }
      return 1;
    case evReportRun:
      // Without an exercise there is nothing to finish.
      if (CurrentExercise < 0) return 1;
      SaveExercisesToDo();
      if (View.ShowEnd) View.ShowEnd();
      return 1;
    case evStop:
      if (View.CloseMain) View.CloseMain();
      return 1;
    case evWizardClosedOk:
      if (View.HideVideo) View.HideVideo();
      return 1;
    case evNextPressed: return NextPressed() ? 1 : 0;
    default: return 0;
  }
}

void TTrainingPlayer::StartExercise(int exercise) {
  CurrentExercise = exercise;
  if (!TrainingFolder.empty()) DelTree(TrainingFolder, false);
  TrainingFolder = WithEndSlash(MakeTempDir());
  // Raises when the lesson file is missing or unreadable. That leaves before the callbacks below,
  // so no start window opens on an empty folder.
  ExtractLessons(DataFile(), exercise, TrainingFolder);
  if (View.ExerciseStarted) View.ExerciseStarted();
  // Once the wizard is open, the lines come from its own page events, so no start clip is made up.
  if (!WizardOpened)
    PendingStartLines = {"Sequence=-1", "SubTitle=" + Text(Msg::TrainingReportCreation),
                         "ClientHandle=" + EditorHandle};
  if (View.ShowStart) View.ShowStart();
}

// Looks at the exercises before this one, not at itself. The clamp keeps the range inside the
// array, and a negative index gives an empty range, hence false.
bool TTrainingPlayer::EarlierToDo(int exercise) const {
  return std::any_of(ToDo.begin(), ToDo.begin() + std::clamp(exercise, 0, kExerciseCount),
                     [](bool b) { return b; });
}

void TTrainingPlayer::TraceSequence(int step, const std::vector<std::string>& received,
                                    const std::vector<std::string>& reference) const {
  TraceNew("ValidateSequence " + std::to_string(step) + " (chaîne " +
           std::to_string(Msg::TrainingFirstReference + 10 * CurrentExercise + step) + ")");
  std::string joined;
  // Joined with "|", the received page has the same form as a reference text.
  for (const std::string& line : received) joined += (joined.empty() ? "" : "|") + line;
  for (const char* line : {"Séquence réelle brute: ", "---------------------- "}) Trace(line);
  Trace(joined);
  for (const char* line : {"", "Séquence réelle décomposée: ", "--------------------------- "})
    Trace(line);
  for (const std::string& line : received) Trace(line);
  for (const char* line : {"Séquence de référence : ", "----------------------- "}) Trace(line);
  for (const std::string& line : reference) Trace(line);
}

// The first line is the step's number and the others are the page's "Name=value" lines. Returns
// true only when they equal the reference; otherwise the error window is asked for and the
// designer gets 0.
bool TTrainingPlayer::ValidateSequence(std::vector<std::string> lines) {
  if (View.StopPrompt) View.StopPrompt();
  int step = 0;
  std::string detail;
  // An exception from a bad step number or a broken reference chain becomes a failed check and
  // does not reach the event's sender.
  try {
    step = lines.empty() ? QyStrToInt("", true) : QyStrToInt(lines.front(), true);
    lines.erase(lines.begin());
    std::vector<std::string> reference;
    const std::string text =
        ExtractValidationString([this](int n) { return Text(n); }, CurrentExercise, step);
    // Stopping at the text's size means that a closing "|" adds no empty line: "A=1|B=2|" gives
    // two.
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('|', start);
      if (end == std::string::npos) end = text.size();
      reference.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    TraceSequence(step, lines, reference);
    const TSequenceCheck check = CompareSequence(reference, lines);
    if (check.Equal) {
      Trace("");
      Trace("Validation Ok");
      return true;
    }
    detail = check.Name;
  } catch (const std::exception&) {
  }
  // A page ahead of the clip shown, say step 2 during clip 1, means the wrong button was pressed,
  // so the differing name is left out. If the step could not be read it is still 0.
  const std::string second = CurrentSequence < step
                                 ? Text(Msg::TrainingClickNext)
                                 : Text(Msg::TrainingCheckItem) + "\r\n" + detail;
  if (View.ShowError) View.ShowError(Text(Msg::TrainingNotSame), second);
  return false;
}

bool TTrainingPlayer::NextPressed() {
  // The only refusal is in the first exercise at clip 1, where the page is to be closed with OK.
  if (CurrentExercise != 0 || CurrentSequence != 1) return true;
  if (View.ShowError) View.ShowError(Text(Msg::TrainingNotSame), Text(Msg::TrainingClickOk));
  return false;
}

void TTrainingPlayer::SaveExercisesToDo() {
  // Cleared before the text is made, so finishing exercise 1 of "1,2" saves "2".
  if (CurrentExercise >= 0 && CurrentExercise < kExerciseCount) ToDo[CurrentExercise] = false;
  if (View.SaveToDo) View.SaveToDo(ToDoText(ToDo));
}

void TTrainingPlayer::ConfirmStart() {
  if (View.PlaySequence) View.PlaySequence(PendingStartLines);
  Send(evNextAllowed);
  // From here evPageShown plays pages at once and no longer stores them.
  VideoActive = true;
}

// Tells whether the clip changes, so that a repeated event for the same page does not load it
// again. A missing or unreadable number counts as 0.
bool TTrainingPlayer::TakeSequence(const std::vector<std::string>& lines) {
  const int s = TryQyStrToInt(LineValue(lines, "Sequence")).value_or(0);
  if (s == CurrentSequence) return false;
  CurrentSequence = s;
  return true;
}

void TTrainingPlayer::Closing() { Send(evTrainingClosed); }

}  // namespace qy::training
