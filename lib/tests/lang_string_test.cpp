/*
 * Checks the language list and the multilingual texts that depend on it. A TLangString holds code
 * and value pairs and points to a TLangManager, whose current language decides which value is read
 * or written. When that language has no entry, the default report language set in SetUp steps in.
 * Most steps therefore switch the current language first and then look at the same text again.
 */
#include "lib/lang_string.h"

#include <gtest/gtest.h>

#include "lib/tests/test_support.h"

namespace qy::testing {
namespace {

class LangStringTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    ProcessSetup().qyDefaultReportLanguage = "fr";
    languages_.AddLanguage("fr", "Français");
    languages_.AddLanguage("en", "English");
  }
  TLangManager languages_;
};

TEST_F(LangStringTest, ManagerListsCodesIgnoringCase) {
  // Adding a known code in another case keeps one entry: the new spelling replaces the old, while
  // the description stays because none was given.
  languages_.AddLanguage("FR");
  EXPECT_EQ(languages_.Codes, (std::vector<std::string>{"FR", "en"}));
  EXPECT_EQ(languages_.Descriptions[0], "Français");
  languages_.AddLanguage("en", "Anglais");
  EXPECT_EQ(languages_.Descriptions[1], "Anglais");
  languages_.AddLanguage("de");  // no library bound: the code stands for its name
  EXPECT_EQ(languages_.Descriptions[2], "de");
  languages_.DeleteLanguage("DE");
  EXPECT_EQ(languages_.Codes.size(), 2u);

  languages_.SetCurrentLanguage("en");
  EXPECT_EQ(languages_.CurrentLanguageDescription(), "Anglais");
  // A code outside the list can be made current; the error comes only when its description is
  // asked for.
  languages_.SetCurrentLanguage("it");
  try {
    languages_.CurrentLanguageDescription();
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 2);
    EXPECT_EQ(e.Detail(), "TLangManager.CurrentLanguageDescription");
  }
  TLangManager copy;
  copy.Assign(languages_);
  // Clear drops neither the current language nor the entries of the copy taken before.
  languages_.Clear();
  EXPECT_EQ(languages_.CurrentLanguage, "it");
  EXPECT_EQ(copy.Codes.size(), 2u);
}

TEST_F(LangStringTest, ValuesFallBackToTheDefaultReportLanguage) {
  TLangString text(&languages_);
  text.SetTranslation("fr", "Bonjour");
  languages_.SetCurrentLanguage("en");
  EXPECT_EQ(text.GetValue(), "Bonjour");
  // Brackets mark a value borrowed from another language; without a value to borrow, they enclose
  // nothing.
  EXPECT_EQ(text.QualifiedValue(), "[Bonjour]");
  languages_.SetCurrentLanguage("fr");
  EXPECT_EQ(text.QualifiedValue(), "Bonjour");

  languages_.SetCurrentLanguage("it");
  TLangString other(&languages_);
  EXPECT_EQ(other.QualifiedValue(), "[]");
  // Written straight into the entries because SetTranslation with an empty value removes the entry
  // instead of storing it.
  text.Values().emplace_back("it", "");  // a value stored explicitly empty
  EXPECT_EQ(text.GetValue(), "");
  EXPECT_EQ(text.QualifiedValue(), "");

  // A text stored without a language serves every language; one stored
  // explicitly empty in the current language still wins.
  TLangString neutral(&languages_);
  neutral.SetTranslation("", "FACTURE");
  for (const char* code : {"en", "fr"}) {
    languages_.SetCurrentLanguage(code);
    EXPECT_EQ(neutral.GetValue(), "FACTURE") << code;
  }
  neutral.Values().emplace_back("fr", "");
  EXPECT_EQ(neutral.GetValue(), "");

  languages_.SetCurrentLanguage("");
  try {
    text.SetValue("x");
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Detail(), "TLangString.SetValue");
  }
}

TEST_F(LangStringTest, EditingValues) {
  TLangString a(&languages_), b(&languages_);
  languages_.SetCurrentLanguage("en");
  a.SetValue("Hello");
  a.SetTranslation("FR", "Salut");
  EXPECT_EQ(a.Values(), (std::vector<TLangString::Entry>{{"en", "Hello"}, {"FR", "Salut"}}));
  // Gives b an entry for both listed languages, so each entry of a finds its counterpart below.
  b.SetValueForAllLanguages("X");
  a.ConcatAfter(&b, " - ");
  EXPECT_EQ(a.GetTranslation("fr"), "Salut - X");  // codes compare ignoring case
  // Without another text only the separator is added, in front: "Hello - X" becomes "> Hello - X".
  a.ConcatBefore(nullptr, "> ");
  EXPECT_EQ(a.GetTranslation("en"), "> Hello - X");
  a.SetTranslation("en", "");
  EXPECT_EQ(a.Values().size(), 1u);
  // A concatenation is never cut short.
  b.SetValueForAllLanguages(std::string(300, 'b'));
  // The text is its own argument, so 300 characters become 600 only if the value is not disturbed
  // while it is being read.
  b.ConcatAfter(&b, "");
  EXPECT_EQ(b.GetTranslation("en").size(), 600u);

  TLangString r(&languages_);
  r.SetTranslation("fr", "un");
  r.SetTranslation("en", "one");
  r.RenameLanguage("fr", "en");  // the value of the old code wins
  EXPECT_EQ(r.Values(), (std::vector<TLangString::Entry>{{"en", "un"}}));
  r.RenameLanguage("en", "EN");  // a change of case keeps the value
  EXPECT_EQ(r.Values(), (std::vector<TLangString::Entry>{{"EN", "un"}}));
  TLangString copy(&languages_);
  copy.Assign(r);
  EXPECT_TRUE(copy.IsEqualTo(r));
  copy.Clear();
  EXPECT_TRUE(copy.IsNull());
}

TEST_F(LangStringTest, Qy2LanguageToIso) {
  // Text 905 supplies an extra pair, code before the semicolon and language name after it, which
  // makes "suédois" resolve to "sv".
  CurrentRun().Language.Short = [](std::uint16_t n) -> std::string {
    return n == 905 ? "sv;Suédois" : "";
  };
  // Case is ignored for plain letters but not for accented ones: "FRANçAIS" matches and "FRANÇAIS"
  // does not. A name without a match comes back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"Francais", "fr"},       {"FRENCH", "fr"},     {"français", "fr"}, {"FRANçAIS", "fr"},
      {"FRANÇAIS", "FRANÇAIS"}, {"hollandais", "nl"}, {"suédois", "sv"},  {"Klingon", "Klingon"},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(Qy2LanguageToIso(name), code) << name;
}

}  // namespace
}  // namespace qy::testing
