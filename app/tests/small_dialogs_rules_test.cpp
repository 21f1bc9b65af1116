/*
 * Checks the survey's answers without any window: which lines a series of clicks leaves behind,
 * and which mix of answers, sender and comment is refused. A refusal shows in one of two ways, as
 * an ECorvalenError whose number RaisedBy hands back (0 when nothing was raised), or as a plain
 * false from CheckSend.
 */
#include "app/small_dialogs_rules.h"

#include <gtest/gtest.h>

#include "lib/messages.h"
#include "lib/msg_names.h"

namespace qy::smalldlg {
namespace {

int RaisedBy(const TOpinionAnswers& answers, const std::string& sender,
             const std::string& comment) {
  try {
    answers.CheckSend(sender, comment);
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return 0;
}

TEST(SmallDialogsRules, SurveyAnswersKeepTheOrderOfFirstClicks) {
  TOpinionAnswers answers;
  // The later rbReliable0 replaces the answer of rbReliable1 but keeps its place, so Reliable
  // stays first, now with 0.
  for (const char* button : {"rbReliable1", "rbEasyToUse1", "rbReliable0", "rbLikeProduct1"})
    answers.Click(button);
  EXPECT_EQ(answers.Lines(),
            (std::vector<std::string>{"Reliable=0", "EasyToUse=1", "LikeProduct=1"}));
  EXPECT_TRUE(answers.AnyNo());
  EXPECT_EQ(answers.Fields("Quillory", "4.1", "", "Too slow\r\non big files"),
            (std::vector<std::string>{"Operation=RegisterOpinion", "Product=Quillory",
                                      "Version=4.1", "Reliable=0", "EasyToUse=1", "LikeProduct=1",
                                      "Comment=Too slow||on big files"}));
  // A given sender takes index 3, right after operation, product and version; the empty one above
  // adds no line.
  EXPECT_EQ(answers.Fields("Q", "4", "me@example.org", "")[3], "Sender=me@example.org");
}

TEST(SmallDialogsRules, SurveyChecksBeforeSending) {
  TOpinionAnswers none, yes, no;
  yes.Click("rbEasyToUse1");
  no.Click("rbPriceOk0");
  EXPECT_EQ(RaisedBy(none, "", ""), Msg::OpinionNoAnswer);
  EXPECT_EQ(RaisedBy(yes, "a@", ""), Msg::BadEmailAddress);
  EXPECT_EQ(RaisedBy(yes, "a@b", "fine"), Msg::BadEmailAddress);
  EXPECT_TRUE(none.CheckSend("", "only a comment"));
  EXPECT_TRUE(yes.CheckSend("a@b.org", ""));
  EXPECT_FALSE(no.CheckSend("", ""));  // a comment is asked for after a "no"
  EXPECT_TRUE(no.CheckSend("", "too dear"));
}

}  // namespace
}  // namespace qy::smalldlg
