#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>

#include "platform/utf8.h"
#include "support/lang/tests/lang_test_support.h"

namespace qy::testing {
namespace {

// The catalogue as the build reads it: number → text.
std::map<int, std::string> ReadCatalogue() {
  std::map<int, std::string> texts;
  std::ifstream in(QYLANG_FR_CATALOGUE, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    texts[std::stoi(line.substr(0, tab))] = line.substr(tab + 1);
  }
  return texts;
}

using LangTextTest = FrenchLibraryTest;

TEST_F(LangTextTest, FixedNumbersHoldTheirTexts) {
  const std::pair<int, const char*> cases[] = {
      {0, "fr"},
      {1, "Français"},
      {139, "Erreur n°"},
      {501, "&Ok"},
      {502, "Annuler"},
      {530, "Texte"},
      {537, "Inconnu"},
      {550, "Noir"},
      {565, "Blanc"},
      {570, "&Oui"},
      {571, "&Non"},
      {604, "Oui;Non"},
      {900, "aa;Afar"},
      {980, "zu;Zoulou"},
      {1800, "Janvier"},
      {1811, "Décembre"},
      {1812, "Jan"},
      {1823, "Déc"},
      {1824, "Dimanche"},
      {1830, "Samedi"},
      {1831, "Dim"},
      {1837, "Sam"},
      {3718, "Arrêter"},
      {743, "Montant en lettres;Valeur numérique,Nom devise,Nom centimes,Nb décimales"}};
  for (const auto& [number, text] : cases) EXPECT_EQ(LangStr(number), text) << number;

  // Every fixed block is complete: language texts are "code;name", the 38
  // month and day names and the 82 function descriptions all exist.
  for (int n = 900; n <= 980; ++n) {
    const std::string text = LangStr(n);
    EXPECT_EQ(text.find(';'), 2u) << n << " " << text;
  }
  for (int n = 1800; n <= 1837; ++n) EXPECT_NE(LangStr(n), "") << n;
  for (int n = 700; n <= 781; ++n) EXPECT_NE(LangStr(n), "") << n;
  for (int n : {2, 5, 502, 572}) EXPECT_NE(LangStr(n), "") << n;

  // The foundation reads them through the binding.
  EXPECT_EQ(StandardLanguageDescription("DE", false), "Allemand");
  EXPECT_EQ(MessageText(4), "Fichier non trouvé");
}

// The texts the system shows, as its documents quote them: each is the whole
// library text or a part of it (a caption before ";", one item of a list).
TEST_F(LangTextTest, QuotedTextsAreTheLibraryTexts) {
  std::ifstream in(QYLANG_QUOTED_TEXTS, std::ios::binary);
  ASSERT_TRUE(in) << QYLANG_QUOTED_TEXTS;
  int pairs = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const int number = std::stoi(line.substr(0, tab));
    const std::string quoted = line.substr(tab + 1);
    const std::string text = GetLangLongString(static_cast<std::uint16_t>(number));
    EXPECT_NE(text.find(quoted), std::string::npos)
        << number << ": the library has \"" << text << "\", the system shows \"" << quoted << "\"";
    ++pairs;
  }
  EXPECT_GT(pairs, 2000);
}

// The texts are read on Linux: none sends the user to Windows (a text may
// still name a Windows file format), and none elides its article before a
// product name that begins with a consonant ("de Lumidesk", not "de l'Lumidesk").
TEST(LangCatalogueTest, TextsFitTheSystemAndTheProductNames) {
  const auto texts = ReadCatalogue();
  ASSERT_GT(texts.size(), 2000u);
  const auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const char* formatWords[] = {"*.", "métafichier", "metafile", "bitmap"};
  for (const auto& [number, text] : texts) {
    if (text.find("Windows") != std::string::npos) {
      const std::string low = lower(text);
      EXPECT_TRUE(std::any_of(std::begin(formatWords), std::end(formatWords),
                              [&](const char* w) { return low.find(w) != std::string::npos; }))
          << number << " names Windows: " << text;
    }
    for (std::size_t at = text.find('\''); at != std::string::npos; at = text.find('\'', at + 1)) {
      if (at == 0 || at + 1 >= text.size()) continue;
      const char article =
          static_cast<char>(std::tolower(static_cast<unsigned char>(text[at - 1])));
      const bool wordStart = at < 2 || !std::isalpha(static_cast<unsigned char>(text[at - 2]));
      const char next = text[at + 1];
      EXPECT_FALSE(wordStart && (article == 'l' || article == 'd') && std::isupper(next) &&
                   !std::strchr("AEIOUYH", next))
          << number << " elides before a consonant: " << text;
    }
  }
}

TEST_F(LangTextTest, NumberWithoutTextGivesTheEmptyText) {
  for (int n : {222, 17300, 65535}) {
    EXPECT_EQ(LangStr(n), "") << n;
    EXPECT_EQ(GetLangLongString(n), "") << n;
  }
  // The raw exports clear whatever the buffer held.
  char buffer[QYLANG_LONG_TEXT_BYTES];
  std::memset(buffer, 'x', sizeof buffer);
  Raw<QyLangStrFn>("LangStr")(222, buffer);
  EXPECT_EQ(buffer[0], '\0');
  std::memset(buffer, 'x', sizeof buffer);
  Raw<QyGetLangLongStringFn>("GetLangLongString")(222, buffer);
  EXPECT_EQ(buffer[0], '\0');
  // No buffer: nothing happens, nothing leaves the library.
  Raw<QyLangStrFn>("LangStr")(0, nullptr);
  Raw<QyGetLangLongStringFn>("GetLangLongString")(0, nullptr);
}

TEST_F(LangTextTest, EveryCatalogueTextComesBackWholeOrCut) {
  const auto texts = ReadCatalogue();
  ASSERT_GT(texts.size(), 2000u);
  for (const auto& [number, text] : texts) {
    ASSERT_EQ(GetLangLongString(number), text) << number;
    ASSERT_EQ(LangStr(number), utf8::Left(text, 253)) << number;
  }
}

// The cut rules, on a small language of our own whose texts are long enough.
TEST_F(LangTextTest, LongTextsAreCutByLangStrOnlyAndNeverInsideACharacter) {
  UnbindLanguageLibrary();
  BindLanguageLibrary(QYLANG_TEST_SUITE, "xt");
  EXPECT_EQ(LangStr(0), "xt");
  EXPECT_EQ(LangStr(1), "\"Guillemets\" et \\barres\\ obliques");
  EXPECT_EQ(GetLangLongString(2), "Ligne un//Ligne deux||fin");
  EXPECT_EQ(LangStr(65535), "Dernier numéro");
  for (int n : {300, 301}) {
    const std::string whole = GetLangLongString(n);
    EXPECT_EQ(utf8::Length(whole), 300u) << n;
    const std::string cut = LangStr(n);
    EXPECT_EQ(utf8::Length(cut), 253u) << n;
    EXPECT_TRUE(utf8::IsValid(cut)) << n;
    EXPECT_EQ(whole.rfind(cut, 0), 0u) << n;
  }
  EXPECT_EQ(GetLangLongString(1023), std::string(1023, 'x'));
  EXPECT_EQ(LangStr(1023), std::string(253, 'x'));
}

// The build refuses a faulty catalogue and names the line.
TEST_F(LangTextTest, BuildStepRefusesFaultyCatalogues) {
  const std::pair<std::string, std::string> cases[] = {
      {"0\tfr\n0\tde\n", ":2: number 0 given twice"},
      {"# note\n12 sans tabulation\n", ":2: expected"},
      {"65536\ttrop grand\n", ":1: expected"},
      {"7\t\xE9t\xE9\n", ":1: text is not valid UTF-8"},
      {"8\t" + std::string(1024, 'x') + "\n", ":1: text longer than 1023 characters"},
  };
  for (const auto& [catalogue, error] : cases) {
    const std::string in = WriteFile("bad.cat", catalogue);
    const std::string command =
        std::string(QYLANG_MAKE_TABLE) + " " + in + " " + (folder_ / "out.cpp").string() + " 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    EXPECT_NE(pclose(pipe), 0) << catalogue;
    EXPECT_NE(out.find(error), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace qy::testing
