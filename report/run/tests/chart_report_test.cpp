// Chart blocks in report runs over a text database: the points each chart
// holds when it prints (per row, per group of a level, started afresh per
// group but not by a header repeated on a new page), sums equal to sqlite3's,
// and a chart that cannot be drawn leaving the report printed with the error
// kept among the run's warnings.
#include <filesystem>
#include <fstream>
#include <map>

#include "env/dictionary/tests/dictionary_test_support.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/fonts/font_service.h"
#include "platform/text.h"
#include "report/model/graphic_block.h"
#include "report/run/quillory.h"
#include "report/run/report_device.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

const char* const kSales =
    "Region;City;Amount:Float\r\nNorth;Lille;10\r\nSouth;Nice;7\r\nNorth;Rouen;5\r\n"
    "East;Metz;4\r\nNorth;Lille;20\r\nSouth;Nice;3\r\n";

std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string ChartBlock(const std::string& name, const std::string& statements,
                       const std::string& valueField) {
  return Lines({"\tBlock=" + name + ", Graphic", "\t\tWidth=18", "\t\tHeight=6",
                "\t\tDescription=EN, \"" + name + "\"", "\t\tType=VertBar", "\t\tXField=Label"}) +
         statements +
         Lines({"\t\tField=Label, String, Data, City", "\t\t\tWidth=3", "\t\t\tHeight=0.5",
                "\t\tField=Value, Float, " + valueField, "\t\t\tWidth=3", "\t\t\tHeight=0.5"});
}

// Rows by region and city, a detail row over half a page high (a region runs onto
// the next page, under its header printed again), and charts: one point per
// row, one per region, and one per city started afresh at each region (not
// by the header repeated on the pages the region runs onto).
std::string ChartReport(const std::string& extra) {
  return Lines({"Corvalen Report",
                "Version=4.11",
                "RESOURCES",
                "\tLanguages=EN",
                "DOCUMENT",
                "\tUnit=Cm",
                "\tDefaultLanguage=EN",
                "\tTitle=EN, \"Charts\"",
                "\tPaperSize=A4",
                "\tLeftMargin=1",
                "\tRightMargin=1",
                "\tTopMargin=1",
                "\tBottomMargin=1",
                "\tDefaultFieldMargins=0, 0",
                "\tFont=Arial, 10, Black",
                "\tRepeatGroupHeaders=1",
                "DATA",
                "\tSourceType=Tables",
                "\tConnector=TextFile",
                "\tDatabase=Shop",
                "\tDataset=Sales",
                "\tField=Region, String, Data, Sales, Region",
                "\t\tStatus=Selected, Visible",
                "\t\tSort=0, Asc",
                "\tField=City, String, Data, Sales, City",
                "\t\tStatus=Selected, Visible",
                "\t\tSort=1, Asc",
                "\tField=Amount, Float, Data, Sales, Amount",
                "\t\tStatus=Selected, Visible",
                "REPORT",
                "\tBlock=GroupHeader1",
                "\t\tWidth=18",
                "\t\tHeight=0.5",
                "\t\tField=Title, String, Data, Region",
                "\t\t\tWidth=6",
                "\t\t\tHeight=0.5",
                "\tBlock=Detail",
                "\t\tWidth=18",
                "\t\tHeight=14",
                "\t\tField=Region, String, Data, Region",
                "\t\t\tWidth=4",
                "\t\t\tHeight=0.5",
                "\t\t\tGroupLevel=1",
                "\t\tField=City, String, Data, City",
                "\t\t\tX=4",
                "\t\t\tWidth=4",
                "\t\t\tHeight=0.5",
                "\t\t\tGroupLevel=2",
                "\t\tField=Amount, Float, Data, Amount",
                "\t\t\tX=8",
                "\t\t\tWidth=3",
                "\t\t\tHeight=0.5",
                "\tBlock=GroupFooter1",
                "\t\tWidth=18",
                "\t\tHeight=0.5",
                "\t\tInsertAfter=\"PerRegion\"",
                "\tBlock=GroupFooter0",
                "\t\tWidth=18",
                "\t\tHeight=0.5",
                "\t\tInsertAfter=\"ByRow;ByRegion\""}) +
         ChartBlock("ByRow", "", "Data, Amount") +
         ChartBlock("ByRegion", Lines({"\t\tIncLevel=1", "\t\tMarks=1" + extra}),
                    "Calc, PrecalcSum, Amount, 1") +
         ChartBlock("PerRegion", Lines({"\t\tIncLevel=2", "\t\tStartLevel=1"}),
                    "Calc, PrecalcSum, Amount, 2");
}

class ChartReports : public DictionaryTest {
 protected:
  void SetUp() override {
    fonts::FontService::Instance();  // before the fixture's XDG folders (see report_to_files_test)
    DictionaryTest::SetUp();
    fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "lang", suite_ / "lang");
    MakeShop({{"Sales", kSales}});
    repository_->Open();
    env_->LangManager.AddLanguage("fr");
    env_->LangManager.SetCurrentLanguage("fr");
    repository_->SetReportLanguage("fr");
    report_ = std::make_unique<TQuillory>(nullptr);
    report_->Repository = repository_.get();
    report_->ReportDir = folder_.string();
    // Each chart's points as it prints: "label=value" joined by spaces.
    report_->OnGraphicBlock = [this](TReportElement& element) {
      const auto& chart = dynamic_cast<TGraphicBlock&>(element);
      std::string points;
      if (!chart.Chart.Series.empty())
        for (const chart::TChartPoint& p : chart.Chart.Series[0].Points)
          points += (points.empty() ? "" : " ") + p.Label + "=" +
                    FormatFloat("", p.Value, InternalFormat());
      printed_[chart.Name()].push_back(points);
    };
    report_->OnEnd = [this] { warnings_ = report_->CurrentDevice()->RunWarnings; };
  }
  void TearDown() override {
    report_.reset();
    DictionaryTest::TearDown();
  }
  std::string RunToPdf(const std::string& extra = {}) {
    std::ofstream(folder_ / "charts.qnd", std::ios::binary) << ChartReport(extra);
    report_->SetReportName("charts.qnd");
    report_->SetChannel(chPDF);
    report_->ChannelParams = {"FileName=" + (folder_ / "charts.pdf").string()};
    report_->RunReport();
    return (folder_ / "charts.pdf").string();
  }

  std::unique_ptr<TQuillory> report_;
  std::map<std::string, std::vector<std::string>> printed_;
  std::vector<std::string> warnings_;
};

TEST_F(ChartReports, PointsPerRowPerGroupAndPerGroupStartedAfresh) {
  const std::string pdf = RunToPdf();
  EXPECT_EQ(RunTool({"qpdf", "--check", pdf}).exitCode, 0);
  // The last page holds the report footer's charts; the first pages the
  // regions' (each printed once, whatever the passes).
  const std::map<std::string, std::vector<std::string>> expected = {
      {"ByRow", {"Metz=4 Lille=10 Lille=20 Rouen=5 Nice=7 Nice=3"}},
      {"ByRegion", {"Metz=4 Rouen=35 Nice=10"}},
      {"PerRegion", {"Metz=4", "Lille=30 Rouen=5", "Nice=10"}},
  };
  for (const auto& [name, prints] : expected) {
    std::vector<std::string> got = printed_[name];
    // A counting pass may print everything twice: keep the last run's.
    if (got.size() == 2 * prints.size()) got.erase(got.begin(), got.begin() + prints.size());
    EXPECT_EQ(got, prints) << name;
  }
  EXPECT_TRUE(warnings_.empty()) << warnings_.front();
}

// The region sums marked on the bars are sqlite3's; the X labels name the
// last city of each region, as the X field holds it when the group ends.
TEST_F(ChartReports, MarksShowSqliteSums) {
  const std::string pdf = RunToPdf();
  std::ofstream(folder_ / "check.sql")
      << ".mode csv\n.separator ;\nCREATE TABLE sales(Region TEXT, City TEXT, Amount REAL);\n"
         ".import --skip 1 "
      << (data_ / "Sales.csv").string()
      << " sales\n.mode list\nSELECT printf('%g', SUM(Amount)) FROM sales GROUP BY Region;\n";
  const ToolResult sums =
      RunTool({"sqlite3", ":memory:", ".read " + (folder_ / "check.sql").string()});
  ASSERT_EQ(sums.exitCode, 0) << sums.output;
  const ToolResult text = RunTool({"pdftotext", pdf, "-"});
  std::vector<std::string> words;
  for (std::string line : SplitLines(text.output))
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t end = std::min(line.find(' ', at), line.size());
      if (end > at) words.push_back(line.substr(at, end - at));
      at = end + 1;
    }
  for (std::string sum : SplitLines(sums.output)) {
    sum = Trim(sum);
    if (!sum.empty()) {
      EXPECT_NE(std::find(words.begin(), words.end(), sum), words.end()) << sum;
    }
  }
}

// A chart parameter no chart takes stops that chart only: the report prints
// and the error is kept among the run's warnings.
TEST_F(ChartReports, AChartThatCannotBeDrawnIsReportedAndPrintingGoesOn) {
  const std::string pdf = RunToPdf("\r\n\t\tLegendText=Sideways");
  EXPECT_EQ(RunTool({"qpdf", "--check", pdf}).exitCode, 0);
  ASSERT_FALSE(warnings_.empty());
  EXPECT_EQ(warnings_.front().rfind(std::to_string(Msg::BadValue) + ": ", 0), 0u)
      << warnings_.front();
  EXPECT_NE(warnings_.front().find("LegendText=Sideways"), std::string::npos) << warnings_.front();
}

}  // namespace
}  // namespace qy::testing
