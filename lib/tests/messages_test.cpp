/*
 * Checks how message numbers become text and where that text ends up: in a box, the working log,
 * the trace file or an exception. Texts come from a table bound through the run context or, with
 * none bound, from the built-in English one. Boxes go to the ui_ double, which hands out queued
 * answers and records what was asked. Mute mode and the fatal error switch change the route, so
 * the last tests repeat similar calls under those settings.
 */
#include <map>

#include "lib/tests/test_support.h"

namespace qy::testing {
namespace {

class MessagesTest : public FoundationTest {
 protected:
  // Binds a text table in place of a language library.
  void BindTexts(std::map<std::uint16_t, std::string> texts) {
    // The table is captured by copy because the function outlives this call. A missing number
    // gives an empty string, which the message code takes as having no text.
    CurrentRun().Language.Short = [texts](std::uint16_t n) {
      const auto it = texts.find(n);
      return it == texts.end() ? std::string() : it->second;
    };
  }
};

TEST_F(MessagesTest, MakeMsgComposesTextAndDetail) {
  // These two sit on either side of a limit: a detail of 200 characters stays on the message line,
  // while 201 move it to a line of its own. The ending then goes to the message and the detail
  // closes with a full stop.
  const std::string d200(200, 'd'), d201(201, 'd');
  struct Case {
    int number;
    std::string detail, ending, expected;
  } cases[] = {
      {0, "raw detail", ".", "raw detail"},
      {0, "", ".", ""},
      {4, "", ".", "File not found."},
      {4, "a.txt", ".", "File not found : a.txt."},
      {4, "a.txt!", ".", "File not found : a.txt!"},
      {4, "", " ?", "File not found ?"},
      {56, "", ".", "Corvalen Lumidesk files were found !"},
      {54, "", " ?", "Can't find Corvalen Lumidesk configuration Parameters."},
      {4, "", "", "File not found"},
      {4999, "", ".", "Error 4999."},
      {4999, "x", ".", "Error 4999 : x."},
      {4, d200, ".", "File not found : " + d200 + "."},
      {4, d201, " ?", "File not found ? :\r\n" + d201 + "."},
      // Numbers are looked up as 16-bit values.
      {65536 + 4, "", ".", "File not found."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MakeMsg(c.number, c.detail, c.ending, false), c.expected) << c.number;
}

TEST_F(MessagesTest, LineBreaksOfLibraryTexts) {
  // Both "//" and "||" stand for a line break. In text 43 the break comes last, so the detail
  // follows it directly, without the usual " : ".
  BindTexts({{42, "Premier//Second"}, {43, "Fin//"}, {44, "Un||Deux"}, {139, "Erreur n°"}});
  EXPECT_EQ(MakeMsg(42, "", ".", false), "Premier\r\nSecond.");
  EXPECT_EQ(MakeMsg(43, "détail", ".", false), "Fin\r\ndétail.");
  EXPECT_EQ(MakeMsg(44, "", "", false), "Un\r\nDeux");
  // While a library is bound the fallback table is not consulted.
  EXPECT_EQ(MakeMsg(4, "", ".", false), "Error 4.");
}

TEST_F(MessagesTest, FinalPunctuationRule) {
  // The ending is added only when the text does not already close with a full stop, an exclamation
  // mark or a question mark. The result is then limited to 255 characters, so 300 letters lose
  // their full stop too.
  struct Case {
    std::string text, ending, expected;
  } cases[] = {
      {"Done", ".", "Done."},
      {"Done.", " ?", "Done."},
      {"Go!", ".", "Go!"},
      {"Sure ?", " ?", "Sure ?"},
      {"", ".", "."},
      {"Sure", " ?", "Sure ?"},
      {std::string(300, 'x'), ".", std::string(255, 'x')},
      // Cuts count characters, not bytes.
      {std::string(254, 'x') + "éé", "", std::string(254, 'x') + "é"},
  };
  for (const auto& c : cases) EXPECT_EQ(FinalPunctuation(c.text, c.ending), c.expected) << c.text;
}

TEST_F(MessagesTest, NumbersShownOnlyWithALibrary) {
  EXPECT_EQ(MakeMsg(4, "", ".", true), "File not found.");
  // Text 139 is the label of the number line, which is why it has to be bound along with the
  // message itself.
  BindTexts({{4, "Fichier absent"}, {139, "Erreur n°"}});
  EXPECT_EQ(MakeMsg(4, "", ".", true), "Fichier absent.\r\n[Erreur n° 4]");
  ProcessSetup().qyDisplayErrorIDs = true;
  ECorvalenError e(4, "a.txt");
  EXPECT_STREQ(e.what(), "Fichier absent : a.txt\r\n[Erreur n° 4]");
  ProcessSetup().qyDisplayErrorIDs = false;
  EXPECT_STREQ(ECorvalenError(4, "a.txt").what(), "Fichier absent : a.txt");
}

TEST_F(MessagesTest, RaisedErrorsAreTracedExceptConversionErrors) {
  ProcessSetup().qyTraceFileName = (folder_ / "Trace.txt").string();
  ProcessSetup().qyTraceExceptions = true;
  // Number 17 comes after the silent conversion errors to show that they do not stop the tracing
  // of later ones.
  for (int number : {4, 8, 26, 27, 46, 17}) {
    try {
      RaiseError(number, "n" + std::to_string(number));
      FAIL() << "no exception";
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), number);
      EXPECT_EQ(e.Detail(), "n" + std::to_string(number));
    }
  }
  const std::string trace = ReadFile(folder_ / "Trace.txt");
  EXPECT_NE(trace.find("ECorvalenError"), std::string::npos);
  // The trace closes the message with a full stop, unlike what(), which leaves it open.
  EXPECT_NE(trace.find("File not found : n4."), std::string::npos);
  EXPECT_NE(trace.find("Directory not found : n17."), std::string::npos);
  for (const char* silent : {"n8", "n26", "n27", "n46"})
    EXPECT_EQ(trace.find(silent), std::string::npos) << silent;

  ProcessSetup().qyTraceExceptions = false;
  EXPECT_THROW(RaiseError(5, "untraced"), ECorvalenError);
  EXPECT_EQ(ReadFile(folder_ / "Trace.txt").find("untraced"), std::string::npos);
}

TEST_F(MessagesTest, RaiseAndLogErrorWritesTheLogFirst) {
  OpenWorkingLog((folder_ / "log.txt").string());
  EXPECT_THROW(RaiseAndLogError(11, "data.txt"), ECorvalenError);
  const std::string log = ReadFile(folder_ / "log.txt");
  EXPECT_NE(log.find("Error:\r\n\"File locked : data.txt.\""), std::string::npos) << log;
}

TEST_F(MessagesTest, BoxesGoThroughTheUIService) {
  // One answer for each of the first three boxes, in order: No makes the confirmation false,
  // Cancel is returned as it is, and OK makes the warning true. MsgError returns nothing.
  ui_->buttons = {IDNO, IDCANCEL, IDOK};
  EXPECT_FALSE(MsgConfirmation(32, "a.qnd"));
  EXPECT_EQ(MsgConfirmOrCancel(32, ""), IDCANCEL);
  EXPECT_TRUE(MsgWarning(41, "", true));
  MsgError(4, "x");
  ASSERT_EQ(ui_->asked.size(), 4u);
  EXPECT_EQ(ui_->asked[0].text, "This file already exists : a.qnd ?");
  EXPECT_EQ(ui_->asked[0].flags, unsigned(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(ui_->asked[0].caption, "Quillory");
  EXPECT_EQ(ui_->asked[1].flags, unsigned(MB_YESNOCANCEL | MB_ICONQUESTION));
  EXPECT_EQ(ui_->asked[2].flags, unsigned(MB_OKCANCEL | MB_ICONWARNING));
  EXPECT_EQ(ui_->asked[3].text, "File not found : x.");

  MsgMultiReset();
  MsgMultiAdd("one");
  MsgMultiAdd("two");
  ui_->buttons = {IDYES};
  EXPECT_TRUE(MsgMultiConfirmation());
  EXPECT_EQ(ui_->asked.back().text, "one\ntwo");
  EXPECT_EQ(ui_->asked.back().caption, "Quillory" + std::string(24, ' '));
  // Asking uses up the collected lines, so the MsgMultiAdd below starts a new list without a
  // reset.
  EXPECT_FALSE(CurrentRun().MsgMultiLines.has_value());

  MsgMultiAdd("keep?");
  bool dontAsk = false;
  // The pair holds the answer and the state of the tick box; a tick is reported even when the
  // answer is No.
  ui_->dontAskAnswers = {{false, true}};
  EXPECT_FALSE(MsgMultiConfirmationAndDontAskAgain(dontAsk));
  EXPECT_TRUE(dontAsk);
  EXPECT_TRUE(CurrentRun().MsgMultiLines.has_value());  // left in place

  // The first reply is cut to 255 characters although the call allows 300; the second stands for a
  // cancelled entry and gives an empty string.
  ui_->values = {std::string(300, 'v'), std::nullopt};
  EXPECT_EQ(EnterValue("Cap", "Value", "", 300), std::string(255, 'v'));
  EXPECT_EQ(EnterValue("Cap", "Value", "a|b", 300), "");
}

TEST_F(MessagesTest, MuteModeShowsNoBox) {
  CurrentRun().qyMuteMode = true;
  OpenWorkingLog((folder_ / "log.txt").string());
  Msg(4);
  MsgInformation(4, "x");
  MsgError(5, "report.qnd");
  // With nobody to ask, questions count as answered with Yes or OK, so callers carry on.
  EXPECT_TRUE(MsgWarning(4, "", true));
  EXPECT_TRUE(MsgConfirmation(4, ""));
  EXPECT_EQ(MsgConfirmOrCancel(4, ""), IDYES);
  MsgMultiReset();
  MsgMultiAdd("line");
  EXPECT_TRUE(MsgMultiConfirmation());
  EXPECT_EQ(MsgMultiConfirmOrCancel(), IDYES);
  EXPECT_TRUE(CurrentRun().MsgMultiLines.has_value());  // lines stay in place
  try {
    // This box raises internal error 2 instead of returning an assumed answer.
    CustomMsg("hello", MB_OK);
    FAIL() << "CustomMsg showed a box under mute";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 2);
    EXPECT_EQ(e.Detail(), "CustomMsg");
  }
  EXPECT_TRUE(ui_->asked.empty());
  const std::string log = ReadFile(folder_ / "log.txt");
  // Error texts that would have been shown in a box are written to the log instead.
  EXPECT_NE(log.find("\tError: Can't open file : report.qnd."), std::string::npos) << log;
  EXPECT_NE(log.find("Internal error : CustomMsg."), std::string::npos) << log;
}

TEST_F(MessagesTest, RaiseFatalWarnsWhenFatalErrorsAreDisabled) {
  // With fatal errors switched off the call shows a warning and returns, so code after it still
  // runs. Mute mode rules out the box, and the same call raises an error instead.
  ProcessSetup().qyFatalErrorsEnabled = false;
  RaiseFatal(16, "setup");
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].flags, unsigned(MB_OK | MB_ICONWARNING));
  CurrentRun().qyMuteMode = true;
  EXPECT_THROW(RaiseFatal(16, "setup"), ECorvalenError);
}

TEST_F(MessagesTest, RaiseFatalEndsTheProgram) {
  // The threadsafe style runs the test again from its start in a new process, so the exit ends
  // that child and not the test program.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RaiseFatal(16, "setup"), ::testing::ExitedWithCode(EXIT_FAILURE), "");
}

}  // namespace
}  // namespace qy::testing
