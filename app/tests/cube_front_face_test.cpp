// The cube's front face as a report of its own, fed by a pulled pipe: saved
// as text it has one line per Y value whose "$Total" is the row total
// (Python's csv module reads it back), every X value a column even when few
// are on screen; the viewed cube is left as it was.
#include "app/cube_front_face.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "env/dictionary/tests/dictionary_test_support.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/fonts/font_service.h"
#include "report/run/design/design_report.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

// Regions down, months across; a cell is a fixed function of its position,
// so the totals are the sums the front face must show.
class MonthsCube : public TCubeModel {
 public:
  int KeyCount() const override { return 2; }
  std::string KeyText(int key) const override { return key == 0 ? "Mois" : "Région"; }
  int KeyAxis(int key) const override { return key; }
  int ValueFieldCount() const override { return 1; }
  std::string ValueFieldText(int) const override { return "Montant"; }
  std::string ValueFieldFormat(int) const override { return "#,##0.00"; }
  void SetValueField(int) override {}
  void Move(TCubeAxisMove, int) override {}
  std::int64_t Count(int axis) const override { return axis == 0 ? 12 : axis == 1 ? 4 : 0; }
  std::string AxisValue(int axis, std::int64_t i) const override {
    static const char* const regions[] = {"Bretagne", "Normandie", "Occitanie", "Provence"};
    return axis == 0 ? "M" + std::to_string(i + 1) : regions[i];
  }
  long double Cell(std::int64_t x, std::int64_t y, std::int64_t) override {
    long double sum = 0;
    for (std::int64_t i = 0; i < Count(0); ++i)
      for (std::int64_t j = 0; j < Count(1); ++j)
        if ((x < 0 || x == i) && (y < 0 || y == j)) sum += 10.25L * (i + 1) + 100 * j;
    return sum;
  }
  std::int64_t Page() const override { return -1; }
  void SetPage(std::int64_t) override {}
};

class CubeFrontFaceTest : public DictionaryTest {
 protected:
  void SetUp() override {
    fonts::FontService::Instance();
    DictionaryTest::SetUp();
    UseFrenchLanguage();
    env_->UserPrefs = {"DefaultPaperSize=A4, Portrait", "DefaultMargins=1, 1, 1, 1",
                       "DefaultUnit=Cm"};
    // The visual model new reports take their look from.
    fs::create_directories(suite_ / "Models");
    std::ofstream(suite_ / "Models" / "Plain.qnd", std::ios::binary)
        << "Corvalen Report\r\nVersion=4.11\r\nDOCUMENT\r\n\tUnit=Cm\r\n\tPaperSize=A4\r\n"
           "REPORT\r\n\tBlock=ColHeader\r\n\t\tHeight=0.5\r\n";
    repository_->Open();
    repository_->SetReportLanguage("fr");
    viewed_ = std::make_unique<TDesignReport>(nullptr);
    viewed_->Repository = repository_.get();
    viewed_->ReportDir = folder_.string();
    values_.ValueFormatText = "#,##0.00";
  }
  void TearDown() override {
    viewed_.reset();
    DictionaryTest::TearDown();
  }
  // Python's verdict on a text file of the front face.
  void ExpectFrontFace(const std::string& file, const char* separator) {
    std::string json = "{\"header\": [\"Région\"";
    for (std::int64_t x = 0; x < cube_.Count(0); ++x) json += ", \"" + cube_.AxisValue(0, x) + "\"";
    json += ", \"$Total\"], \"rows\": [";
    for (std::int64_t y = 0; y < cube_.Count(1); ++y)
      json += std::string(y ? ", " : "") + "[\"" + cube_.AxisValue(1, y) + "\", " +
              std::to_string(double(
                  values_.DisplayedCellValue([this](std::int64_t a, std::int64_t b,
                                                    std::int64_t c) { return cube_.Cell(a, b, c); },
                                             -1, y, -1))) +
              "]";
    std::ofstream(folder_ / "expected.json") << json << "]}";
    const ToolResult check =
        RunTool({"/usr/bin/python3", LUMI_TEST_SOURCE_DIR "/check_front_face.py", file, separator,
                 (folder_ / "expected.json").string()});
    EXPECT_EQ(check.exitCode, 0) << file << "\n" << check.output;
  }

  MonthsCube cube_;
  CubeValues values_;
  std::unique_ptr<TDesignReport> viewed_;
};

TEST_F(CubeFrontFaceTest, SavedAsTextOneLinePerYValueWithItsRowTotal) {
  TCubeFrontFace face(*viewed_, cube_, values_, "Région", "Total");
  const std::string text = (folder_ / "face.txt").string();
  face.SaveData(text);
  EXPECT_FALSE(face.Report());  // freed after the save
  ExpectFrontFace(text, "TAB");
  // Divided by 1000 and rounded to one decimal, as on screen.
  values_.DivideBy1000 = true;
  values_.SetRounding(1);
  face.SaveData(text);
  ExpectFrontFace(text, "TAB");
}

}  // namespace
}  // namespace qy::testing
