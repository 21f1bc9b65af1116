// The preferences dialog's rules: papers, margins and units as stored and
// converted, and the key table OK writes, read back by Python's configparser
// from the INI store.
#include "app/preferences_rules.h"

#include <gtest/gtest.h>

#include <fstream>

#include "lib/config.h"
#include "lib/tests/test_support.h"
#include "platform/spawn.h"

namespace qy::prefs {
namespace {

namespace fs = std::filesystem;

TEST(PreferencesRules, PaperSizes) {
  // FindPaper gives a position in this list, not a code. It ignores case, takes the first match
  // and answers -1 for an unknown name, so its result must be checked before it is used as an
  // index.
  EXPECT_EQ(Papers().size(), 41U);
  EXPECT_EQ(Papers().front().Code, 1);
  EXPECT_EQ(FindPaper("b4"), 11);  // the first B4, code 12
  EXPECT_EQ(Papers()[FindPaper("B4")].Code, 12);
  EXPECT_EQ(FindPaper("Custom"), -1);
  // The text needs exactly two parts: "A3" has one and "A3,Portrait,x" three, so both fall back to
  // A4 portrait. With two parts the paper name is kept even when no such paper exists, and an
  // unknown orientation becomes orNone.
  const std::pair<const char*, TPaperChoice> cases[] = {
      {"B4,Landscape", {"B4", orLandscape}},
      {"Letter,portrait", {"Letter", orPortrait}},
      {"A5,Sideways", {"A5", orNone}},
      {"A3", {"A4", orPortrait}},
      {"A3,Portrait,x", {"A4", orPortrait}},
      {"", {"A4", orPortrait}},
      {"Unknown,Landscape", {"Unknown", orLandscape}},
  };
  for (const auto& [text, paper] : cases) EXPECT_EQ(ParsePaperSize(text), paper) << text;
  // A missing orientation is written as Portrait, so "A5,Sideways" read and saved again becomes
  // "A5,Portrait".
  EXPECT_EQ(FormatPaperSize({"A5", orNone}), "A5,Portrait");
  EXPECT_EQ(FormatPaperSize({"B4", orLandscape}), "B4,Landscape");
}

TEST(PreferencesRules, MarginsAndUnits) {
  EXPECT_EQ(ParseMargins("1.5,1.0,1.5,1.0"), (TMargins{1.5L, 1.0L, 1.5L, 1.0L}));
  EXPECT_EQ(ParseMargins("1.5,1.0,1.5"), TMargins{});  // three margins: zeros
  EXPECT_EQ(ParseMargins("garbage"), TMargins{});
  // The flag gives the target unit: true divides centimetres by 2.54, false multiplies inches by
  // it.
  const TMargins inches = ConvertMargins({1.5L, 1.0L, 1.5L, 1.0L}, true);
  EXPECT_EQ(FormatFloat("0.00", inches[0], InternalFormat()), "0.59");
  EXPECT_EQ(FormatFloat("0.00", inches[1], InternalFormat()), "0.39");
  const TMargins back = ConvertMargins(inches, false);
  // The way there and back loses nothing that three decimals would show, and whole values are
  // written without a decimal point.
  EXPECT_EQ(FormatMargins(back), "1.5,1,1.5,1");
  // At most three decimals are kept, so 0.12345 gives .123. There is no leading zero and no
  // thousands separator, which matters because the comma already separates the margins.
  EXPECT_EQ(FormatMargins({2.54L, 0.12345L, 10000, 0.5L}), "2.54,.123,10000,.5");
  const std::pair<const char*, int> units[] = {{"Cm", 0}, {"INCH", 1}, {"mm", -1}, {"", -1}};
  for (const auto& [text, index] : units) EXPECT_EQ(UnitIndex(text), index) << text;
  // An unknown unit has index -1 and is written as Cm, so "mm" in the store turns into Cm at the
  // next save.
  EXPECT_EQ(UnitText(-1), "Cm");
  EXPECT_EQ(UnitText(1), "Inch");
}

TEST(PreferencesRules, ColoursAndVisibleParts) {
  const std::array<TColor, 7> colors = TPreferences::DefaultColors();
  EXPECT_EQ(ColorText(colors[0]), "Blue");
  EXPECT_EQ(ColorText(colors[1]), "Red");
  EXPECT_EQ(ColorText(colors[2]), "Purple");
  // A colour without a name is written as its red, green and blue values in decimal.
  EXPECT_EQ(ColorText(colors[3]), "255,255,128");
  TPreferences p;
  auto names = [](const std::vector<TPrefWrite>& writes) {
    std::vector<std::string> out;
    for (const TPrefWrite& w : writes) out.push_back(w.Name);
    return out;
  };
  const std::vector<std::string> all = names(PreferenceWrites(p));
  // With all three parts hidden, 12 entries drop out of the table, so OK leaves their stored
  // values alone. The loop below names four of them.
  const std::vector<std::string> hidden = names(PreferenceWrites(p, {false, false, false}));
  EXPECT_EQ(all.size(), hidden.size() + 12);
  for (const char* name : {"Training", "SqlInWizard", "DefaultMargins", "Background"})
    EXPECT_EQ(std::count(hidden.begin(), hidden.end(), name), 0) << name;
  // The folder is dropped and the first letter raised. The result is the section that holds the
  // program's own values.
  EXPECT_EQ(ProgramKeyName("/opt/suite/bin/quillory"), "Quillory");
}

// The key table written to an INI main store.
class PreferencesStore : public testing::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    fs::create_directories(folder_ / "bin");
    // The program's file name is set before InitConfiguration, and lumidesk.ini lies in the same
    // folder, so that the configuration leads to main.ini and not to one of the machine's own.
    SetProgramFileName((folder_ / "bin" / "quillory").string());
    ini_ = (folder_ / "main.ini").string();
    std::ofstream(folder_ / "bin" / "lumidesk.ini") << "[General]\nMainConfig=" << ini_ << "\n";
    // A value left from before, so that its absence after the write proves a removal.
    std::ofstream(ini_) << "[General]\nWorkingLog=1\n";
    bool canEdit = false;
    InitConfiguration("", canEdit);
  }
  void TearDown() override {
    FreeConfiguration();
    FoundationTest::TearDown();
  }
  // "section.name=value" lines of the store as configparser reads them.
  std::string PythonReads() const {
    const std::string out = ini_ + ".txt";
    // Every entry of every section becomes one line ending in a newline. The expected lines end
    // the same way, so "General.Training=0" cannot match a longer value by its beginning.
    const std::string script =
        "import configparser,sys\n"
        "c=configparser.RawConfigParser(strict=False)\nc.optionxform=str\n"
        "c.read(sys.argv[1],encoding='utf-8')\n"
        "open(sys.argv[2],'w').write(''.join(s+'.'+k+'='+v+'\\n' for s in c.sections() "
        "for k,v in c.items(s)))\n";
    if (RunProgram({"/usr/bin/python3", "-c", script, ini_, out}) != 0) return "<python failed>";
    std::ifstream in(out);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string ini_;
};

TEST_F(PreferencesStore, OkWritesTheKeyTable) {
  TPreferences p;
  p.UserLanguage = "fr";
  p.DefaultReportLanguage = "en";
  p.DefaultModel = "Classic";
  p.Unit = 1;
  // PreferenceWrites does not convert: Unit only decides the word stored. The margins must already
  // be in inches, which turns the default 1.5 into .591.
  p.Margins = ConvertMargins(p.Margins, true);
  p.Paper = {"B4", orLandscape};
  p.Colors[3] = RGB(1, 2, 3);
  // The second argument names the section for the program's own values, while entries such as the
  // user language go to General.
  WritePreferences(PreferenceWrites(p), "Quillory");
  const std::string read = PythonReads();
  for (const char* line :
       {"General.UserLanguage=fr\n", "General.DisplayErrorIDs=0\n", "General.Training=0\n",
        "Quillory.NormalLinkColor=Blue\n", "Quillory.VisitedLinkColor=Purple\n",
        "Quillory.PopupBubblesColor=1,2,3\n", "Quillory.DefaultUnit=Inch\n",
        "Quillory.DefaultMargins=.591,.394,.591,.394\n", "Quillory.DefaultPaperSize=B4,Landscape\n",
        "Quillory.DefaultReportLanguage=en\n", "Quillory.RepositoryFeedMode=1\n"})
    EXPECT_NE(read.find(line), std::string::npos) << line << "\nin:\n" << read;
  // "WorkingLog" unticked: the value is gone, not "0".
  EXPECT_EQ(read.find("WorkingLog"), std::string::npos) << read;
}

}  // namespace
}  // namespace qy::prefs
