// Every report the tree ships and every report the builder makes, opened and
// saved unchanged as the designer opens and saves it: the saved script says
// what the original says, statement by statement (the writer may order an
// object's statements its own way and write a few defaults, listed below),
// and saving the saved report again gives the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/conversions.h"
#include "platform/fonts/font_service.h"
#include "programs/lumidemo/build_reports.h"
#include "report/run/design/design_report.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

// One statement and the statements indented under it.
struct TStatement {
  std::string text;
  std::vector<TStatement> children;
};

std::string Key(const std::string& text) { return text.substr(0, text.find('=')); }

// The segments of a statement's value: split at the commas outside double
// quotes, trimmed.
std::vector<std::string> Segments(const std::string& text) {
  const std::size_t eq = text.find('=');
  std::vector<std::string> segments;
  if (eq == std::string::npos) return segments;
  std::string current;
  bool quoted = false;
  for (std::size_t i = eq + 1; i <= text.size(); ++i) {
    if (i == text.size() || (text[i] == ',' && !quoted)) {
      const std::size_t b = current.find_first_not_of(' '), e = current.find_last_not_of(' ');
      segments.push_back(b == std::string::npos ? std::string() : current.substr(b, e - b + 1));
      current.clear();
      continue;
    }
    if (text[i] == '"') quoted = !quoted;
    current += text[i];
  }
  return segments;
}

// A statement as compared: numbers by their value ("1.50" is "1.5"), the
// rest as written.
std::string Normalised(const std::string& text) {
  if (text.find('=') == std::string::npos) return text;
  std::string out = Key(text) + "=";
  const std::vector<std::string> segments = Segments(text);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    std::string s = segments[i];
    if (const auto number = TryQyStrToFloat(s); number && !s.empty() && s[0] != '"')
      s = QyFloatToStr(*number);
    out += (i ? ", " : "") + s;
  }
  return out;
}

TStatement ReadScript(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  TStatement root{file.filename().string(), {}};
  std::vector<TStatement*> open{&root};
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t level = 0;
    while (level < line.size() && line[level] == '\t') ++level;
    if (level >= line.size()) continue;
    open.resize(std::min(open.size(), level + 1));
    // A statement deeper than the one before it hangs under that one.
    while (open.size() <= level && !open.back()->children.empty())
      open.push_back(&open.back()->children.back());
    open.back()->children.push_back({line.substr(level), {}});
    open.push_back(&open.back()->children.back());
  }
  return root;
}

// A text field's constant given in its "Field" statement is written back as
// a "Value" statement of the report's language: the two forms are one.
void SplitTextConstants(TStatement& node, const std::string& language, bool inReport) {
  for (TStatement& child : node.children) {
    const bool report = inReport || child.text == "REPORT";
    const std::vector<std::string> s = Segments(child.text);
    if (report && Key(child.text) == "Field" && s.size() == 4 && s[2] == "Const" &&
        (s[1] == "String" || s[1] == "Memo")) {
      child.text = "Field=" + s[0] + ", " + s[1] + ", Const";
      child.children.insert(child.children.begin(), {"Value=" + language + ", " + s[3], {}});
    }
    SplitTextConstants(child, language, report);
  }
}

std::string DefaultLanguage(const TStatement& root) {
  for (const TStatement& section : root.children)
    for (const TStatement& s : section.children)
      if (Key(s.text) == "DefaultLanguage") return Segments(s.text).at(0);
  return "FR";
}

// The statements whose value is the default of the object they are under
// (a field: of its data type): the writer may leave them out or write them.
bool IsDefault(const std::string& object, const std::string& statement) {
  static const std::multimap<std::string, std::string> defaults{
      {"DOCUMENT", "Retouches=3"},  // all retouches, for a report without password
      {"DOCUMENT", "DefaultFieldMargins=0, 0"},
      {"Block", "Brush=Black, Clear"},
      {"Integer", "Alignment=Right"},
      {"Float", "Alignment=Right"},
      {"Image", "Margins=0, 0"},
      {"Image", "ImageDisplayMode=SmartStretch"},
  };
  const auto [first, last] = defaults.equal_range(object);
  return std::any_of(first, last, [&](const auto& d) { return d.second == statement; });
}

// The statements the writer adds whatever their value: a fixed block's place
// on the page, and the background block's size, which it computes from the
// page and its margins when the script gives none.
bool IsPlaceWritten(const std::string& object, const std::string& statement) {
  if (Key(object) != "Block") return false;
  const std::string key = Key(statement);
  return key == "X" || key == "Y" ||
         (Segments(object).at(0) == "Background" && (key == "Width" || key == "Height"));
}

bool IsObject(const TStatement& s) {
  const std::string key = Key(s.text);
  return !s.children.empty() || key == "Block" || key == "Field" || key == "Join" ||
         key == "Parameter";
}

bool IsFontStatement(const std::string& text) {
  return Key(text) == "Font" || Key(text) == "FontStyle";
}

// What an object's defaults are known by: a field by its data type, any
// other object by its keyword.
std::string DefaultsOf(const std::string& statement) {
  const std::vector<std::string> s = Segments(statement);
  if (Key(statement) == "Field" && s.size() >= 2) return s[1];
  return Key(statement);
}

// A font as "Font=face, size, colour, styles" with its styles in order.
std::string FontText(std::vector<std::string> segments) {
  segments.erase(std::remove(segments.begin(), segments.end(), ""), segments.end());
  if (segments.size() > 3) std::sort(segments.begin() + 3, segments.end());
  std::string text = "Font=";
  for (std::size_t i = 0; i < segments.size(); ++i) text += (i ? ", " : "") + segments[i];
  return text;
}

// The font an object of the report prints with: its "Font" statement, else
// its parent's face with the styles of its "FontStyle" statement, else its
// parent's font.
std::string EffectiveFont(const TStatement& object, const std::string& parent) {
  for (const TStatement& s : object.children)
    if (Key(s.text) == "Font") return FontText(Segments(s.text));
  for (const TStatement& s : object.children) {
    if (Key(s.text) != "FontStyle") continue;
    std::vector<std::string> face = Segments(parent), styles = Segments(s.text);
    face.resize(std::min<std::size_t>(face.size(), 3));
    face.insert(face.end(), styles.begin(), styles.end());
    return FontText(face);
  }
  return parent;
}

std::string DocumentFont(const TStatement& root) {
  for (const TStatement& section : root.children)
    if (section.text == "DOCUMENT") return EffectiveFont(section, "Font=");
  return "Font=";
}

// What the saved statement `saved` lost or changed of `original`, and what
// it says that the original does not (beyond the defaults). Inside the
// report's blocks, fonts are compared as they print (`fonts`: the parents').
void Compare(const TStatement& original, const TStatement& saved, const std::string& path,
             const std::pair<std::string, std::string>* fonts,
             const std::pair<std::string, std::string>* documentFonts,
             std::vector<std::string>& faults) {
  const std::string object = DefaultsOf(original.text);
  std::pair<std::string, std::string> own;
  if (fonts) {
    own = {EffectiveFont(original, fonts->first), EffectiveFont(saved, fonts->second)};
    if (own.first != own.second)
      faults.push_back(path + ": font " + own.first + " saved as " + own.second);
  }
  const auto compared = [&](const TStatement& s) { return !fonts || !IsFontStatement(s.text); };
  std::vector<std::string> savedLeaves;
  std::vector<const TStatement*> savedObjects;
  for (const TStatement& s : saved.children) {
    if (IsObject(s)) savedObjects.push_back(&s);
    else if (compared(s)) savedLeaves.push_back(Normalised(s.text));
  }
  for (const TStatement& o : original.children) {
    if (IsObject(o)) {
      const auto match = std::find_if(savedObjects.begin(), savedObjects.end(), [&](auto* s) {
        return s && Normalised(s->text) == Normalised(o.text);
      });
      if (match == savedObjects.end()) {
        faults.push_back(path + ": lost or changed: " + o.text);
        continue;
      }
      const auto* inner = fonts ? &own : o.text == "REPORT" ? documentFonts : nullptr;
      Compare(o, **match, path + " / " + o.text, inner, documentFonts, faults);
      *match = nullptr;
      continue;
    }
    if (!compared(o)) continue;
    const std::string statement = Normalised(o.text);
    const auto match = std::find(savedLeaves.begin(), savedLeaves.end(), statement);
    if (match != savedLeaves.end()) {
      match->clear();
      continue;
    }
    if (IsDefault(object, statement)) continue;
    std::string now;
    for (const std::string& s : savedLeaves)
      if (!s.empty() && Key(s) == Key(o.text)) now += " (saved: " + s + ")";
    faults.push_back(path + ": lost or changed: " + o.text + now);
  }
  for (const std::string& s : savedLeaves)
    if (!s.empty() && !IsDefault(object, s) && !IsPlaceWritten(original.text, s))
      faults.push_back(path + ": added: " + s);
  for (const TStatement* s : savedObjects)
    if (s) faults.push_back(path + ": added: " + s->text);
}

// The two scripts compared section by section, the report's objects with
// the document's fonts as their parents'.
void CompareScripts(const TStatement& original, const TStatement& saved,
                    std::vector<std::string>& faults) {
  const std::pair<std::string, std::string> fonts{DocumentFont(original), DocumentFont(saved)};
  Compare(original, saved, original.text, nullptr, &fonts, faults);
}

std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream ia(a), ib(b);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool ha = bool(std::getline(ia, la)), hb = bool(std::getline(ib, lb));
    if (!ha && !hb) return "none";
    if (!ha || !hb || la != lb)
      return "line " + std::to_string(line) + ": \"" + la + "\" / \"" + lb + "\"";
  }
}

class ReportResave : public DictionaryTest {
 protected:
  void SetUp() override {
    fonts::FontService::Instance();
    DictionaryTest::SetUp();
    UseFrenchLanguage();
    env_->UserPrefs = {"DefaultUnit=Cm"};
    // The visual model the builder gives its reports.
    fs::create_directories(suite_ / "Models");
    fs::copy_file(fs::path(LUMI_SOURCE_DIR) / "support" / "models" / "Classic.qnd",
                  suite_ / "Models" / "Classic.qnd");
    demo_ = folder_ / "demo";
    fs::create_directories(demo_ / "out");
    fs::copy(fs::path(LUMI_SOURCE_DIR) / "demo" / "data", demo_ / "data",
             fs::copy_options::recursive);
    TDataCursor cursor;
    cursor.SetConnectorName("TextFile");
    cursor.RegisterDatabase("Demo", (demo_ / "data").string(), "", "", false);
    repository_->Open();
    repository_->SetReportLanguage("fr");
  }

  // The report opened as the designer opens it, and saved as it saves it
  // under `saveAs`, in the report's folder.
  void OpenAndSave(const fs::path& file, const std::string& saveAs) {
    TDesignReport report(nullptr);
    report.Repository = repository_.get();
    report.ReportDir = file.parent_path().string();
    report.SetReportName(file.filename().string());
    report.LoadDesign();
    report.SetReportName(saveAs);
    ASSERT_TRUE(report.SaveDesign()) << file;
  }

  // Saved once, the report says what it said; saved again, it is the same.
  void CheckResave(const fs::path& file) {
    SCOPED_TRACE(file.string());
    const std::string stem = file.stem().string();
    ASSERT_NO_FATAL_FAILURE(OpenAndSave(file, stem + ".saved1.qnd"));
    const fs::path first = file.parent_path() / (stem + ".saved1.qnd");
    ASSERT_NO_FATAL_FAILURE(OpenAndSave(first, stem + ".saved2.qnd"));
    const fs::path second = file.parent_path() / (stem + ".saved2.qnd");

    TStatement original = ReadScript(file), saved = ReadScript(first);
    SplitTextConstants(original, DefaultLanguage(original), false);
    SplitTextConstants(saved, DefaultLanguage(saved), false);
    std::vector<std::string> faults;
    CompareScripts(original, saved, faults);
    std::string listed;
    for (const std::string& fault : faults) listed += "\n  " + fault;
    EXPECT_TRUE(faults.empty()) << faults.size() << " statements differ:" << listed;
    const std::string once = ReadFile(first), twice = ReadFile(second);
    EXPECT_EQ(once, twice) << "second save differs from the first at "
                           << FirstDifference(once, twice);
  }

  fs::path demo_;
};

// The reports of the tree (the demo's, the visual models, the flat
// library's samples): every ".qnd" file outside build trees.
std::vector<fs::path> TreeReports() {
  std::vector<fs::path> reports;
  const fs::path root(LUMI_SOURCE_DIR);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& p = it->path();
    if (it->is_directory() && (p.filename().string().front() == '.' ||
                               fs::exists(p / "CMakeCache.txt") || p.filename() == "out")) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && p.extension() == ".qnd") reports.push_back(p);
  }
  std::sort(reports.begin(), reports.end());
  return reports;
}

TEST_F(ReportResave, EveryReportOfTheTreeIsSavedAsItWasRead) {
  const std::vector<fs::path> reports = TreeReports();
  ASSERT_GE(reports.size(), 4u);  // the demo's three and the classic model at least
  for (const fs::path& report : reports) {
    // Each in a folder of its own, with what it names beside it (the logo).
    const fs::path folder = folder_ / "tree" / fs::relative(report.parent_path(), LUMI_SOURCE_DIR);
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(report.parent_path()))
      if (entry.is_regular_file())
        fs::copy_file(entry.path(), folder / entry.path().filename(),
                      fs::copy_options::skip_existing);
    CheckResave(folder / report.filename());
  }
}

TEST_F(ReportResave, EveryReportTheBuilderMakesIsSavedAsItWasBuilt) {
  const DemoPeriod period{QyStrToDateTime("01/01/2024", true), QyStrToDateTime("30/06/2024", true)};
  BuildDemoReports(demo_.string(), *env_, "all", period);
  std::vector<fs::path> built;
  for (const auto& entry : fs::directory_iterator(demo_ / "out"))
    if (entry.path().extension() == ".qnd") built.push_back(entry.path());
  std::sort(built.begin(), built.end());
  ASSERT_EQ(built.size(), 6u);  // list, forms, labels, envelopes, invoices, assembly
  for (const fs::path& report : built) CheckResave(report);
}

}  // namespace
}  // namespace qy::testing
