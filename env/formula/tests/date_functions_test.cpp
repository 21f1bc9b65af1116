// The date functions against Python's datetime over dates drawn by the test.
#include <cstdio>
#include <random>

#include "env/formula/tests/formula_test_support.h"

namespace qy {
namespace {

class DateFunctions : public testing::FormulaTest {
 protected:
  static std::string DayText(TDateTime d) {
    int y, m, day;
    DecodeDate(d, y, m, day);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, day);
    return buffer;
  }
  // The functions' values for the date in field "D", as the reference writes them.
  std::string Line(testing::TTestObject& field, TDateTime d) {
    field.Set(TValue::DateTime(d));
    std::string line;
    for (const char* number : {"Year", "Month", "Day", "Hour", "Minute", "Second", "DayOfWeek",
                               "DayOfYear", "Quarter", "WeekOfYear"}) {
      formula_.SetText(std::string(number) + "(D)");
      line += std::to_string(formula_.AsInteger()) + " ";
    }
    for (const char* date : {"BeginOfMonth", "EndOfMonth", "BeginOfQuarter", "EndOfQuarter",
                             "BeginOfWeek", "EndOfWeek"}) {
      formula_.SetText(std::string(date) + "(D)");
      line += DayText(formula_.AsDateTime()) + " ";
    }
    line.pop_back();
    return line;
  }
};

TEST_F(DateFunctions, AgreeWithPythonDatetime) {
  auto& field = fields_.Add(std::make_unique<testing::TTestObject>("D", TValue(), dtDateTime));
  // Days from 1 January 1900 to 31 December 2099, each with a whole second
  // of the day; year ends and leap days always among them.
  std::mt19937 random(19);
  std::vector<std::pair<int, int>> dates;
  for (int i = 0; i < 2000; ++i)
    dates.emplace_back(std::uniform_int_distribution<int>(2, 73050)(random),
                       std::uniform_int_distribution<int>(0, 86399)(random));
  for (int year : {1900, 1904, 2000, 2004, 2020, 2021, 2099})
    for (auto [m, d] : {std::pair{1, 1}, {2, 28}, {3, 1}, {12, 31}})
      dates.emplace_back(static_cast<int>(EncodeDate(year, m, d)), 64800);
  dates.emplace_back(static_cast<int>(EncodeDate(2004, 2, 29)), 43201);

  const std::string input = P("dates.txt"), output = P("reference.txt");
  {
    std::ofstream out(input);
    for (auto [days, seconds] : dates) out << days << " " << seconds << "\n";
  }
  const std::string command = "python3 " + std::string(LUMI_TEST_SOURCE_DIR) +
                              "/date_reference.py < " + input + " > " + output;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream reference(output);
  std::string expected;
  for (auto [days, seconds] : dates) {
    ASSERT_TRUE(std::getline(reference, expected));
    const TDateTime d = days + seconds / 86400.0;
    ASSERT_EQ(Line(field, d), expected) << DayText(d) << " " << seconds;
  }
}

}  // namespace
}  // namespace qy
