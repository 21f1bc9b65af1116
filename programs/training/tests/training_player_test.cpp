// The training program's rules without windows: the exercises still to do,
// the reference texts and their chains, the page check, the lesson files and
// the designer's events on a player whose windows are recorded.
#include "programs/training/training_player.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/training_rules.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/tests/test_support.h"
#include "lib/zip/zip.h"

namespace qy::training {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Gives the number of the ECorvalenError that the call raises, or -1 when it returns normally.
// Another kind of exception passes through and fails the test.
int RaisedNumber(const std::function<void()>& run) {
  try {
    run();
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return -1;
}

// The flags carry neither order nor repeats, so the text comes back ascending with each number
// once: "3,x,25,3" keeps a single 3, since x is no number and 25 lies above the last exercise.
// Blanks around a number are accepted.
TEST(TrainingToDo, PiecesThatAreNotExercisesAreSkipped) {
  const struct {
    const char* text;
    const char* kept;
  } cases[] = {
      {"3,x,25,3", "3"},
      {"", ""},
      {"20,1,0,-2", "1,20"},
      {" 5 ,6,,7", "5,6,7"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToDoText(ParseToDo(c.text)), c.kept) << c.text;
}

// Texts by number for the chains; the first reference is exercise 1 step 0.
std::function<std::string(int)> Texts(std::map<int, std::string> texts) {
  // The map is captured by value because the returned function outlives the parameter. An unknown
  // number reads as an empty text, which ends a chain.
  return [texts](int n) {
    const auto it = texts.find(n);
    return it == texts.end() ? std::string() : it->second;
  };
}

TEST(TrainingReference, PrefixesChainTextsAndABrokenOneRaises) {
  const int first = Msg::TrainingFirstReference;
  // Each exercise takes ten text numbers, so exercise 1 step 2 is read at first + 10 * 1 + 2.
  EXPECT_EQ(ExtractValidationString(Texts({{first + 12, "A=1|B=2"}}), 1, 2), "A=1|B=2");
  EXPECT_EQ(
      ExtractValidationString(Texts({{first, "+12+A=1|"}, {12, "+13+B=2|"}, {13, "C=3"}}), 0, 0),
      "A=1|B=2|C=3");
  // Not a number between the signs: the chain ends there.
  EXPECT_EQ(ExtractValidationString(Texts({{first, "+x+A=1"}}), 0, 0), "A=1");
  // The three ways to break a prefix: no second sign, a second sign at index 8 where 7 is the last
  // one allowed, and a lone sign.
  for (const char* broken : {"+12A=1", "+1234567+A=1", "+"})
    EXPECT_EQ(RaisedNumber([&] {
                ExtractValidationString(Texts({{first, broken}}), 0, 0);
              }),
              Msg::InternalError)
        << broken;
  // A chain that loops ends too.
  EXPECT_EQ(RaisedNumber([&] {
              // Text 7 names itself and adds nothing, so only the cap on the number of links stops
              // the walk, and that raises as well.
              ExtractValidationString(Texts({{first, "+7+"}, {7, "+7+"}}), 0, 0);
            }),
            Msg::InternalError);
}

// Order does not matter and "Vide=" equals a missing line, because both read as an empty value.
// Values are compared with their case. The name given is the first that differs, with the
// reference's lines looked at before the received ones.
TEST(TrainingReference, PagesAreComparedBothWays) {
  const Lines reference = {"Nom=Tx_Demo", "Connecteur=TextFile"};
  const struct {
    Lines received;
    const char* differs;  // empty: equal
  } cases[] = {
      {{"Connecteur=TextFile", "Nom=Tx_Demo"}, ""},
      {{"Nom=Tx_Demo", "Connecteur=TextFile", "Vide="}, ""},
      {{"Nom=Tx_Demo", "Connecteur=TextFile", "Filtre=x"}, "Filtre"},
      {{"Nom=tx_demo", "Connecteur=TextFile"}, "Nom"},
      {{"Nom=Tx_Demo"}, "Connecteur"},
  };
  for (const auto& c : cases) {
    const TSequenceCheck check = CompareSequence(reference, c.received);
    EXPECT_EQ(check.Equal, *c.differs == 0) << c.differs;
    EXPECT_EQ(check.Name, c.differs);
  }
}

TEST(TrainingVideo, PlacedBesideTheWizardWindow) {
  const TRect wizard{400, 300, 1000, 800};
  // Left is 400 + 250. Top would be 300 + 30 = 330, but 1024 - 740 = 284 is the lowest place
  // allowed.
  EXPECT_EQ(VideoPlacement(-1, wizard, 592, 1024), std::make_pair(650, 284));  // top capped
  EXPECT_EQ(VideoPlacement(-1, {-500, -100, 0, 0}, 592, 1024), std::make_pair(0, 0));
  // For a page the left is 400 - 592 - 10 = -202, raised to 0, and the top is 300 - 200 = 100. In
  // the next case the left fits at 298, while 100 - 200 = -100 is raised to -20.
  EXPECT_EQ(VideoPlacement(2, wizard, 592, 1024), std::make_pair(0, 100));
  EXPECT_EQ(VideoPlacement(2, {900, 100, 1200, 500}, 592, 1024), std::make_pair(298, -20));
}

class TrainingLessons : public testing::FoundationTest {
 protected:
  // The path is the same at each call, so a test that calls twice counts on the second archive
  // taking the place of the first.
  std::string Archive(const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string file = (folder_ / "Training.dat").string();
    EXPECT_TRUE(ZipWriteEntries(file, entries));
    return file;
  }
  std::vector<std::string> Unpacked() const {
    std::vector<std::string> names;
    // The directory iterator promises no order, hence the sort before names are compared.
    for (const auto& entry : fs::directory_iterator(folder_ / "out"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(TrainingLessons, TheExercisesEntriesLandUnderBareNames) {
  // Exercise index 2 reads folder Ex3. Ex4 belongs to another exercise, Clip6 is past the five
  // clips looked for, and the bitmap is passed over because a metafile is there.
  const std::string file = Archive({{"training/START.avi", "s"},
                                    {"Training\\Clip0.avi", "0"},
                                    {"Training/Ex3/Result.emf", "e"},
                                    {"Training/Ex3/Result.bmp", "b"},
                                    {"Training/Ex3/Clip2.avi", "2"},
                                    {"Training/Ex4/Clip1.avi", "other"},
                                    {"Training/Ex3/Clip6.avi", "beyond"}});
  fs::create_directories(folder_ / "out");
  ExtractLessons(file, 2, (folder_ / "out").string());
  // Under the names the player opens, whatever the case in the archive.
  EXPECT_EQ(Unpacked(), (Lines{"Clip0.avi", "Clip2.avi", "Result.emf", "Start.avi"}));

  // The folder is emptied so that the first run's files cannot satisfy the second check. Here
  // there is no metafile, so the bitmap is taken, and the absent clips are skipped without an
  // error.
  fs::remove_all(folder_ / "out");
  fs::create_directories(folder_ / "out");
  Archive({{"Training/Ex1/Result.bmp", "b"}});
  ExtractLessons(file, 0, (folder_ / "out").string());
  EXPECT_EQ(Unpacked(), (Lines{"Result.bmp"}));
}

TEST_F(TrainingLessons, AMissingOrTruncatedFileRaises) {
  const std::string file = Archive({{"Training/Start.avi", std::string(5000, 'x')}});
  // Half of the file loses the zip's end record, so the entries cannot be read, which is a
  // different error from a file that does not exist.
  fs::resize_file(file, fs::file_size(file) / 2);
  const std::string out = (folder_ / "out").string();
  fs::create_directories(out);
  EXPECT_EQ(RaisedNumber([&] { ExtractLessons(file, 0, out); }), Msg::CantLoad);
  EXPECT_EQ(RaisedNumber([&] { ExtractLessons(file + ".none", 0, out); }), Msg::FileNotFound);
}

// A player whose windows write what they were asked into a journal.
class TrainingEvents : public testing::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    TPlayerView& v = player_.View;
    // Only exercise 0 step 0 has a real reference. Other texts come back as "#" and their number,
    // so the journal shows which message was asked for.
    v.Text = [](int n) {
      return n == Msg::TrainingFirstReference ? "Base=Tx_Demo|Connecteur=TextFile"
                                              : "#" + std::to_string(n);
    };
    v.ExerciseStarted = [this] { log_ += "started;"; };
    v.ShowStart = [this] { log_ += "start;"; };
    v.PlaySequence = [this](const Lines& l) { log_ += "play " + LineValue(l, "Sequence") + ";"; };
    v.ShowEnd = [this] { log_ += "end;"; };
    v.StopPrompt = [] {};
    v.ShowError = [this](const std::string& a, const std::string& b) {
      log_ += "error " + a + " " + b + ";";
    };
    v.Send = [this](const std::string& to, std::uint32_t code) {
      log_ += "send " + to + " " + std::to_string(code) + ";";
      return 1;
    };
    v.SaveToDo = [this](const std::string& text) { log_ += "todo " + text + ";"; };
    fs::create_directories(folder_ / "lang" / "fr");
    // DataFile() is built from these two fields, so they must be set before the archive is written
    // below.
    player_.SuitePath = folder_.string() + "/";
    player_.UserLanguage = "fr";
    ZipWriteEntries(player_.DataFile(), {{"Training/Start.avi", "s"}});
  }
  // Empties the journal as it reads it, so each check sees only what happened since the last one.
  std::string Take() { return std::exchange(log_, {}); }
  TTrainingPlayer player_;
  std::string log_;
};

TEST_F(TrainingEvents, OnlyTheTablesExercisesStart) {
  // The reply is still 1 for these numbers: the designer is linked, but no exercise becomes
  // current and no window is asked for.
  for (const char* id : {"0", "21", "-1", "x", ""}) {
    EXPECT_EQ(
        player_.HandleEvent(evLinked, {"Title=D", "EditorHandle=TQ", std::string("ExerID=") + id}),
        1)
        << id;
    EXPECT_EQ(player_.CurrentExercise, -1) << id;
    EXPECT_EQ(Take(), "") << id;
  }
  EXPECT_EQ(player_.HandleEvent(evLinked, {"EditorHandle=TQ", "ExerID=20"}), 1);
  EXPECT_EQ(player_.CurrentExercise, 19);
  EXPECT_EQ(Take(), "started;start;");
  // No event said the wizard was open, so the player makes up the start clip's lines itself, with
  // sequence -1 and the designer's handle as the window to stand beside.
  EXPECT_EQ(player_.PendingStartLines,
            (Lines{"Sequence=-1", "SubTitle=#17029", "ClientHandle=TQ"}));
  EXPECT_TRUE(fs::exists(player_.TrainingFolder + "Start.avi"));
}

TEST_F(TrainingEvents, WithoutAnExerciseTheEventsChangeNothing) {
  const struct {
    std::uint32_t code;
    std::int64_t reply;
  } cases[] = {{0, 0}, {8, 0}, {10, 0}, {11, 0}, {3, 1}, {5, 1}, {9, 1}, {2, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(player_.HandleEvent(c.code, {"0", "Base=other"}), c.reply) << c.code;
  EXPECT_EQ(Take(), "");  // nothing saved, no end window
}

TEST_F(TrainingEvents, AnExercisePlaysChecksAndFinishes) {
  player_.ToDo = ParseToDo("1,2");
  player_.HandleEvent(evLinked, {"Title=D", "EditorHandle=TQ", "ExerID=1"});
  // A page shown before the start window's OK replaces the start clip.
  player_.HandleEvent(evPageShown, {"Sequence=0", "SubTitle=Base", "ClientHandle=7"});
  Take();
  // The stored page is played first, then the designer is told that it may go on.
  player_.ConfirmStart();
  EXPECT_EQ(Take(), "play 0;send TQ 8;");
  EXPECT_TRUE(player_.TakeSequence({"Sequence=1"}));
  EXPECT_FALSE(player_.TakeSequence({"Sequence=1"}));

  // The clip shown is now 1 and the page left is 0, so a mismatch names the line to check instead
  // of asking for another button. The order of the lines is free here too.
  EXPECT_EQ(player_.HandleEvent(evPageLeft, {"0", "Connecteur=TextFile", "Base=Tx_Demo"}), 1);
  EXPECT_EQ(player_.HandleEvent(evPageLeft, {"0", "Connecteur=TextFile", "Base=Tx_Demo", "X=1"}),
            0);
  EXPECT_EQ(Take(), "error #17017 #17018\r\nX;");
  // A page ahead of the clip shown: Next was pressed where OK was wanted.
  EXPECT_EQ(player_.HandleEvent(evPageLeft, {"2", "A=1"}), 0);
  EXPECT_EQ(Take(), "error #17017 #17030;");
  // A step that is no number counts as a failed check with step 0, and no name follows the
  // message.
  EXPECT_EQ(player_.HandleEvent(evPageLeft, {"x"}), 0);
  EXPECT_EQ(Take(), "error #17017 #17018\r\n;");

  // Next is refused only in the first exercise while clip 1 is shown; moving on to clip 2 lets it
  // through.
  EXPECT_EQ(player_.HandleEvent(evNextPressed, {}), 0);
  EXPECT_EQ(Take(), "error #17017 #17031;");
  player_.TakeSequence({"Sequence=2"});
  EXPECT_EQ(player_.HandleEvent(evNextPressed, {}), 1);

  // Exercise 1 leaves the list "1,2" before it is saved, and the end window comes after the save.
  EXPECT_EQ(player_.HandleEvent(evReportRun, {}), 1);
  EXPECT_EQ(Take(), "todo 2;end;");
  player_.Closing();
  EXPECT_EQ(Take(), "send TQ 5;");
}

TEST_F(TrainingEvents, EarlierExercisesStillToDo) {
  player_.ToDo = ParseToDo("2");
  // Index 1 is exercise 2 itself, which does not count as earlier than itself; from index 4 it
  // does.
  EXPECT_FALSE(player_.EarlierToDo(1));
  EXPECT_TRUE(player_.EarlierToDo(4));
}

}  // namespace
}  // namespace qy::training
