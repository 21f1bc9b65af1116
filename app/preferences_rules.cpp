/*
 * Turns the preferences into the text the configuration keeps, and reads paper, margins and unit
 * back from it. The parsers answer malformed text with a fallback or a marker value.
 * PreferenceWrites only builds a list of named values and touches no configuration;
 * WritePreferences then stores such a list. The paper and colour tables are constant, and their
 * order carries meaning.
 */
#include "app/preferences_rules.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "lib/config.h"
#include "lib/formats.h"

namespace qy::prefs {

namespace {

// The sizes are compared first because std::equal reads as much of b as a is long. The casts keep
// bytes above 127 from reaching tolower as negative numbers, which it does not accept.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Empty parts are kept and blanks are not trimmed, so there is one part more than there are
// commas: "a,,b" gives three. The callers' size checks rely on this.
std::vector<std::string> SplitAtComma(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(',', start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

// The codes run without a gap, so the index is the code minus one: A4, code 9, is at index 8. "B4"
// and "B5" stand here twice, and FindPaper reaches only the first of each.
const std::array<TPaper, 41>& Papers() {
  static const std::array<TPaper, 41> papers = {{
      {1, "Letter"},
      {2, "LetterSmall"},
      {3, "Tabloid"},
      {4, "Ledger"},
      {5, "Legal"},
      {6, "Statement"},
      {7, "Executive"},
      {8, "A3"},
      {9, "A4"},
      {10, "A4 Small"},
      {11, "A5"},
      {12, "B4"},
      {13, "B5"},
      {14, "Folio"},
      {15, "Quarto"},
      {16, "10 x 14 in"},
      {17, "11 x 17 in"},
      {18, "Note"},
      {19, "Envelope #9"},
      {20, "Envelope #10"},
      {21, "Envelope #11"},
      {22, "Envelope #12"},
      {23, "Envelope #14"},
      {24, "C size sheet"},
      {25, "D size sheet"},
      {26, "E size sheet"},
      {27, "DL"},
      {28, "C5"},
      {29, "C3"},
      {30, "C4"},
      {31, "C6"},
      {32, "C65"},
      {33, "B4"},
      {34, "B5"},
      {35, "B6"},
      {36, "Envelope Italy"},
      {37, "Monarch"},
      {38, "Envelope Personal"},
      {39, "US Standard Fanfold"},
      {40, "German Standard Fanfold"},
      {41, "German Legal Fanfold"},
  }};
  return papers;
}

int FindPaper(const std::string& name) {
  const auto& papers = Papers();
  for (std::size_t i = 0; i < papers.size(); ++i)
    if (SameText(papers[i].Name, name)) return int(i);
  return -1;
}

TPaperChoice ParsePaperSize(const std::string& text) {
  const std::vector<std::string> parts = SplitAtComma(text);
  if (parts.size() != 2) return {"A4", orPortrait};
  // The name is not checked against the paper list: "Foo,landscape" gives Foo in landscape, for
  // which FindPaper answers -1.
  const int orientation = SameText(parts[1], "Portrait")    ? orPortrait
                          : SameText(parts[1], "Landscape") ? orLandscape
                                                            : orNone;
  return {parts[0], orientation};
}

std::string FormatPaperSize(const TPaperChoice& paper) {
  return paper.Name + (paper.Orientation == orLandscape ? ",Landscape" : ",Portrait");
}

TMargins ParseMargins(const std::string& text) {
  const std::vector<std::string> parts = SplitAtComma(text);
  TMargins margins{};
  if (parts.size() != 4) return margins;
  // A part that is not a number becomes 0 and leaves the others alone: "2,x,3,1" gives 2, 0, 3, 1.
  for (int i = 0; i < 4; ++i) margins[i] = TryQyStrToFloat(parts[i]).value_or(0);
  return margins;
}

std::string FormatMargins(const TMargins& margins) {
  std::string text;
  // The numbers must hold no comma of their own, or ParseMargins would count more than four parts
  // and return zeros; hence InternalFormat.
  for (int i = 0; i < 4; ++i)
    text += (i ? "," : "") + FormatFloat("#.###", margins[i], InternalFormat());
  return text;
}

TMargins ConvertMargins(const TMargins& margins, bool toInch) {
  // The first factor is 1 / 2.54, so 2.54 cm becomes 1 inch. Nothing is rounded here.
  const long double factor = toInch ? 0.39370078740157480316L : 2.54L;
  TMargins converted{};
  for (int i = 0; i < 4; ++i) converted[i] = margins[i] * factor;
  return converted;
}

int UnitIndex(const std::string& text) {
  if (SameText(text, "Cm")) return 0;
  if (SameText(text, "Inch")) return 1;
  return -1;
}

std::string UnitText(int index) { return index == 1 ? "Inch" : "Cm"; }

std::string ColorText(TColor color) {
  std::string ident;
  if (ColorToIdent(color, ident) && ident.size() > 2) return ident.substr(2);
  // Red is the lowest byte: 0xFFAAAA gives "170,170,255". Bits above the third byte are ignored.
  return std::to_string(color & 0xFF) + "," + std::to_string((color >> 8) & 0xFF) + "," +
         std::to_string((color >> 16) & 0xFF);
}

// The order must match ColorNames, as PreferenceWrites pairs name and colour by index; a swap in
// one alone would store colours under the wrong names.
std::array<TColor, 7> TPreferences::DefaultColors() {
  return {RGB(0, 0, 255),     RGB(255, 0, 0),     RGB(128, 0, 128),  kDefaultBubbleColor,
          RGB(170, 170, 255), RGB(225, 225, 225), RGB(255, 240, 192)};
}

const std::array<const char*, 7>& ColorNames() {
  static const std::array<const char*, 7> names = {
      "NormalLinkColor",    "RunningLinkColor",   "VisitedLinkColor",        "PopupBubblesColor",
      "HypercubeAxesColor", "HypercubeDataColor", "HypercubeBackgroundColor"};
  return names;
}

// A hidden part adds no entry at all, so its stored values stay as they are instead of being
// removed. With everything visible the list has 27 entries, with all three parts hidden 15.
std::vector<TPrefWrite> PreferenceWrites(const TPreferences& p, const TVisibleParts& visible) {
  std::vector<TPrefWrite> writes;
  auto user = [&](const char* name, std::optional<std::string> value) {
    writes.push_back({false, name, std::move(value)});
  };
  auto program = [&](const char* name, std::string value) {
    writes.push_back({true, name, std::move(value)});
  };
  user("UserLanguage", p.UserLanguage);
  user("DisplayErrorIDs", QyBoolToStr(p.DisplayErrorIDs));
  // Off removes the name instead of storing a false value; no other entry comes without a value.
  user("WorkingLog", p.WorkingLog ? std::optional<std::string>("1") : std::nullopt);
  if (visible.Training) {
    user("DisplayDemoFavorites", QyBoolToStr(p.DisplayDemoFavorites));
    user("Training", QyBoolToStr(p.Training));
  }
  for (std::size_t i = 0; i < p.Colors.size(); ++i)
    program(ColorNames()[i], ColorText(p.Colors[i]));
  program("Banner", QyBoolToStr(p.Banner));
  program("Welcome", QyBoolToStr(p.Welcome));
  program("Hints", QyBoolToStr(p.Hints));
  program("ProgressMessages", QyBoolToStr(p.ProgressMessages));
  if (visible.DesignWizard) {
    program("SqlInWizard", QyBoolToStr(p.SqlInWizard));
    program("JoinInWizard", QyBoolToStr(p.JoinInWizard));
  }
  // The margins' text names no unit, so p.Margins must already be in p.Unit when the two are
  // written.
  if (visible.Reports) {
    program("WeekStartsOnMonday", QyBoolToStr(p.WeekStartsOnMonday));
    program("Background", QyBoolToStr(p.Background));
    program("Hyperlinks", QyBoolToStr(p.Hyperlinks));
    program("DefaultReportLanguage", p.DefaultReportLanguage);
    program("DefaultUnit", UnitText(p.Unit));
    program("DefaultModel", p.DefaultModel);
    program("DefaultPaperSize", FormatPaperSize(p.Paper));
    program("DefaultMargins", FormatMargins(p.Margins));
  }
  program("RepositoryFeedMode", std::to_string(p.RepositoryFeedMode));
  return writes;
}

std::string ProgramKeyName(const std::string& programFile) {
  // Only the last extension goes: "bin/a.b.exe" gives "A.b".
  std::string name = std::filesystem::path(programFile).stem().string();
  if (!name.empty()) name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
  return name;
}

void WritePreferences(const std::vector<TPrefWrite>& writes, const std::string& programKey) {
  for (bool program : {false, true}) {
    // Declared inside the loop, the closer is destroyed after each pass, before the next key is
    // opened, and also when a write throws.
    TConfigCloser closer;
    OpenConfig(crUser, program ? programKey : "", false);
    for (const TPrefWrite& w : writes) {
      if (w.Program != program) continue;
      if (w.Value) WriteStringConfig(w.Name, *w.Value);
      else DeleteConfigValue(w.Name);
    }
  }
}

}  // namespace qy::prefs
