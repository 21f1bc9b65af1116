/*
 * These tests drive the pure text rules behind the script view, without a window. One half checks
 * how script lines get their header and how error messages map to lines and back. The other half
 * runs a TScriptSearch against a string-backed editor: search options are set first, then Start,
 * then FindNext or ReplaceAll. The editor records the start of each selection, so a test can check
 * both the final text and the order in which matches were offered.
 */
#include "app/script_view_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qy::scriptview {
namespace {

// The editor as a plain string, recording what the search selected.
class TTextEditor : public TSearchEditor {
 public:
  explicit TTextEditor(std::u16string text) : text_(std::move(text)) {}
  std::u16string Text() const override { return text_; }
  void Select(int start, int length) override {
    start_ = start;
    length_ = length;
    selections.push_back(start);
  }
  void ReplaceSelection(const std::u16string& text) override {
    // Replaces the range of the latest Select and leaves that range as it was, so the search has
    // to select again before each replacement.
    text_.replace(std::size_t(start_), std::size_t(length_), text);
  }
  std::vector<int> selections;

 private:
  std::u16string text_;
  int start_ = 0, length_ = 0;
};

TEST(ScriptViewRules, HeaderLinesAreShownAndNeverApplied) {
  const std::vector<std::string> script{"[Report]", "Title=A"};
  const auto editor = WithHeader(script, "4.2");
  ASSERT_EQ(editor.size(), 4u);
  EXPECT_EQ(editor[0], "Corvalen Report");
  EXPECT_EQ(editor[1], "Version=4.2");
  // An edited header is dropped like the original one.
  auto edited = editor;
  edited[1] = "Version=garbage";
  EXPECT_EQ(ScriptBody(edited), script);
  EXPECT_TRUE(ScriptBody({"only one"}).empty());
}

TEST(ScriptViewRules, EachLineIsMarkedWithItsFirstMessage) {
  const TScriptErrorList errors{
      {"no line", 0}, {"bad 3", 3}, {"again 3", 3}, {"bad 5", 5}, {"past the end", 40}};
  const auto marks = LineMarks(6, errors);
  EXPECT_EQ(marks, (std::vector<int>{0, 0, 2, 0, 4, 0}));
  EXPECT_EQ(LineOfMessage(marks, 2), 2);
  EXPECT_EQ(LineOfMessage(marks, 4), 4);
  EXPECT_EQ(LineOfMessage(marks, 1), -1);  // a message without line
  EXPECT_EQ(LineOfMessage(marks, 3), -1);  // its line shows message 2
  EXPECT_EQ(LineOfMessage(marks, 0), -1);
}

TEST(ScriptViewRules, FoldingKeepsOneUnitForOne) {
  const std::u16string text = u"Crédit été Ça œ x€";
  const std::u16string folded = FoldForSearch(text);
  EXPECT_EQ(folded.size(), text.size());
  // The 13 units end just before the space in front of the ligature, for which this test fixes
  // only the length.
  EXPECT_EQ(folded.substr(0, 13), u"CREDIT ETE CA");
  EXPECT_EQ(folded.back(), u'€');
}

TEST(ScriptViewRules, SearchIgnoresCaseAndAccents) {
  TTextEditor editor(u"Titre=Été\nTitle=ete\n");
  TScriptSearch search;
  search.SetSearchText(u"ÉTÉ");
  search.Start(editor);
  EXPECT_TRUE(search.FindNext(editor));
  EXPECT_TRUE(search.FindNext(editor));
  EXPECT_FALSE(search.FindNext(editor));
  // "Titre=" puts the first match at 6; the first line ends at 9, so "Title=" puts the second at
  // 16.
  EXPECT_EQ(editor.selections, (std::vector<int>{6, 16}));
}

struct ReplaceCase {
  const char16_t* text;
  const char16_t* find;
  const char16_t* replace;
  const char16_t* expected;
  int replacements;
};

TEST(ScriptViewRules, ReplaceAllVisitsEachOldOccurrenceOnce) {
  const ReplaceCase cases[] = {
      // The inserted text holds the searched text: never matched again.
      {u"ab ab ab", u"ab", u"xabx", u"xabx xabx xabx", 3},
      // Replacing by nothing removes adjacent occurrences too.
      {u"aaaa", u"aa", u"", u"", 2},
      {u"Été ete ÉTÉ", u"ete", u"E", u"E E E", 3},
      {u"none here", u"zz", u"y", u"none here", 0},
  };
  for (const ReplaceCase& c : cases) {
    TTextEditor editor(c.text);
    TScriptSearch search;
    search.SetSearchText(c.find);
    search.SetReplaceText(c.replace);
    search.WantReplace = true;
    search.Start(editor);
    // The failure label narrows the first two units, so a case needs a search text of at least
    // two.
    EXPECT_EQ(search.ReplaceAll(editor), c.replacements) << std::string(c.find, c.find + 2);
    EXPECT_EQ(editor.Text(), c.expected);
  }
}

TEST(ScriptViewRules, AnsweringNoOffersTheOverlappingMatch) {
  TTextEditor editor(u"AAA");
  TScriptSearch search;
  search.SetSearchText(u"aa");
  search.SetReplaceText(u"b");
  search.WantReplace = search.WantConfirmation = true;
  search.Start(editor);
  std::vector<TReplaceAnswer> answers{TReplaceAnswer::No, TReplaceAnswer::Yes};
  std::size_t asked = 0;
  // Running past the listed answers throws, so one question too many fails the test.
  auto confirm = [&] { return answers.at(asked++); };
  EXPECT_EQ(search.ReplaceAll(editor, confirm), 1);
  // No at 0 moves on by one unit, not by the match length; Yes at 1 then turns "AA" into "b".
  EXPECT_EQ(editor.selections, (std::vector<int>{0, 1}));
  EXPECT_EQ(editor.Text(), u"Ab");
}

TEST(ScriptViewRules, CancelEndsTheReplacing) {
  TTextEditor editor(u"x x x");
  TScriptSearch search;
  search.SetSearchText(u"x");
  search.SetReplaceText(u"y");
  search.WantReplace = search.WantConfirmation = true;
  search.Start(editor);
  std::vector<TReplaceAnswer> answers{TReplaceAnswer::Yes, TReplaceAnswer::Cancel};
  std::size_t asked = 0;
  EXPECT_EQ(search.ReplaceAll(editor, [&] { return answers.at(asked++); }), 1);
  EXPECT_EQ(editor.Text(), u"y x x");
  EXPECT_EQ(asked, 2u);
}

}  // namespace
}  // namespace qy::scriptview
