// The message numbers by name (lib/msg_names.h, generated from msg_names.tsv):
// each name stands for one number, each number has one name, the table stays in
// number order, and the French library holds the text of every named number.
// The code writes the numbers it raises, shows and gives to forms by name: a
// scan of the source tree finds any written as a bare number.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "lib/messages.h"
#include "lib/msg_name_table.h"
#include "support/lang/tests/lang_test_support.h"

namespace qy::testing {
namespace {

using MsgNamesTest = FrenchLibraryTest;

TEST_F(MsgNamesTest, EveryNameIsUniqueAndHasItsFrenchText) {
  std::set<std::string> names;
  std::int32_t previous = -1;
  for (const auto& row : kMsgNameRows) {
    // Strictly rising numbers: none is named twice.
    EXPECT_GT(row.number, previous)
        << row.name << " (" << row.number << "): a number named twice, or out of number order";
    previous = row.number;
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " names two numbers";
    EXPECT_NE(GetLangLongString(static_cast<std::uint16_t>(row.number)), "")
        << "Msg::" << row.name << " (" << row.number << ") has no French text";
  }
  EXPECT_GT(names.size(), 100u);
}

// Forms and readers pick texts of a series by offset from its first name.
TEST_F(MsgNamesTest, EveryTextOfASeriesHasItsFrenchText) {
  struct Series {
    std::int32_t first;
    int count;
  };
  const Series series[] = {{Msg::FirstSelectedPeriodicity, 8}, {Msg::FirstDataTypeName, 8},
                           {Msg::FirstMonthName, 12},          {Msg::FirstShortDayName, 7},
                           {Msg::FirstBlockKindName, 13},      {Msg::FirstOuterJoinName, 3}};
  for (const Series& s : series)
    for (int i = 0; i < s.count; ++i)
      EXPECT_NE(GetLangLongString(static_cast<std::uint16_t>(s.first + i)), "") << s.first + i;
}

// ----- Bare numbers in the source tree -----

// Calls whose first argument is a message or text number.
constexpr std::string_view kNumberedCalls[] = {"RaiseConnectorError",
                                               "RaiseConnectorFailure",
                                               "AllocStatement",
                                               "RaiseSegmentError",
                                               "MuteWarning",
                                               "Msg",
                                               "MsgInformation",
                                               "MsgError",
                                               "MsgWarning",
                                               "MsgConfirmation",
                                               "MsgConfirmOrCancel",
                                               "MakeMsg",
                                               "LangStr",
                                               "LangLongStr",
                                               "GetLangLongString",
                                               "DefaultLangStr"};
// Calls that also take 0: no numbered text, the detail alone.
constexpr std::string_view kCallsTakingZero[] = {"RaiseError", "RaiseAndLogError", "RaiseFatal",
                                                 "MsgProgressOpen"};

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A form's text helper: a capitalised name ending in "Text" (MessageText,
// LanguageText, a form's own EntryText...), never Qt's setText.
bool IsTextHelper(std::string_view name) {
  return name.size() > 4 && std::isupper(static_cast<unsigned char>(name[0])) &&
         name.substr(name.size() - 4) == "Text";
}

// Whether the argument at `at` starts with a number written as digits.
bool StartsBare(std::string_view line, std::size_t at, bool zeroIsNone) {
  while (at < line.size() && line[at] == ' ') ++at;
  if (at >= line.size() || !std::isdigit(static_cast<unsigned char>(line[at]))) return false;
  const bool zero = line[at] == '0' && (at + 1 == line.size() || !IsNameChar(line[at + 1]));
  return !(zero && zeroIsNone);
}

// The bare numbers of one line of code (comments cut off).
bool HasBareNumber(std::string_view line) {
  line = line.substr(0, line.find("//"));
  for (std::size_t open = line.find('('); open != std::string_view::npos;
       open = line.find('(', open + 1)) {
    std::size_t start = open;
    while (start > 0 && IsNameChar(line[start - 1])) --start;
    const std::string_view name = line.substr(start, open - start);
    if (name == "SetTextNumber") {
      // The number is the second argument: SetTextNumber(widget, number).
      const std::size_t comma = line.find(',', open);
      if (comma != std::string_view::npos && StartsBare(line, comma + 1, false)) return true;
      continue;
    }
    for (std::string_view call : kNumberedCalls)
      if (name == call && StartsBare(line, open + 1, false)) return true;
    for (std::string_view call : kCallsTakingZero)
      if (name == call && StartsBare(line, open + 1, true)) return true;
    if (IsTextHelper(name) && StartsBare(line, open + 1, false)) return true;
  }
  return false;
}

// A scanned line: "@" stands for the number, so that this table is no
// bare number itself to the scans that read the tree's sources.
std::string Line(std::string_view pattern, std::string_view number) {
  std::string line(pattern);
  line.replace(line.find('@'), 1, number);
  return line;
}

TEST(MsgNumbersTest, TheScanFindsBareNumbers) {
  const std::pair<std::string_view, std::string_view> bare[] = {
      {"RaiseError(@, sql);", "1207"},
      {"  x = LangStr(@ + Kind);", "1910"},
      {"dev->LanguageText(@)", "604"},
      {"SetTextNumber(btOk, @);", "501"},
      {"RaiseConnectorFailure(@, \"SQLBindCol\", h, s);", "2"},
      {"return EntryText( @, \"Parameter types\");", "3500"}};
  const std::pair<std::string_view, std::string_view> named[] = {
      {"RaiseError(@, sql);", "Msg::BadQuery"},
      {"RaiseError(@, text);", "0"},
      {"item->setText(@, shown);", "0"},
      {"// RaiseError(@) when unknown", "201"},
      {"SetTextNumber(btOk, @);", "Msg::OkButton"},
      {"Msg100(@)", "5"},
      {"LangStr(@)", "number"}};
  for (const auto& [pattern, number] : bare)
    EXPECT_TRUE(HasBareNumber(Line(pattern, number))) << Line(pattern, number);
  for (const auto& [pattern, number] : named)
    EXPECT_FALSE(HasBareNumber(Line(pattern, number))) << Line(pattern, number);
}

TEST(MsgNumbersTest, TheCodeWritesNumbersByName) {
  namespace fs = std::filesystem;
  const fs::path root = QYLANG_SOURCE_TREE;
  ASSERT_TRUE(fs::exists(root / "support/lang/msg_names.tsv")) << root;
  int files = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().filename().string();
    // Build folders, hidden ones and tests (which may write numbers on purpose).
    if (it->is_directory() && (name.rfind("build", 0) == 0 || name[0] == '.' || name == "tests")) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    ++files;
    std::ifstream in(it->path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
      if (HasBareNumber(line))
        ADD_FAILURE() << fs::relative(it->path(), root).string() << ":" << number
                      << ": a bare message or text number (name it in msg_names.tsv): " << line;
  }
  EXPECT_GT(files, 500);
}

}  // namespace
}  // namespace qy::testing
