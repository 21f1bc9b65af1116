// The chart view on real widgets over the memory table of the demo's
// SalesByRegion report: the design bar writes the report's chart settings,
// a grouped report charts its groups' sums (checked against sqlite3 over the
// demo's CSV files), paging and a point's balloon, the chart copied as an
// enhanced metafile (file(1) reads it) and a picture, and printed on the
// private CUPS server's capture printer (pdftotext reads the job). Under
// Xvfb (chart_view_screenshot) the chart with its design bar is kept as
// screenshots/chart_view_design_bar.png.
#include "app/chart_viewer_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMimeData>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "app/cube_detail_panel.h"
#include "app/data_viewer_form.h"
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/gfield.h"
#include "dataengine/engine/memory/memory_table.h"
#include "designer/tests/design_fixture.h"
#include "lib/gui/bubble_form.h"
#include "lib/run_context.h"
#include "platform/scripted_ui_service.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

constexpr int kChartRegion = 0, kChartAmount = 3;

std::string ChartCommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

class ChartViewerFormTest : public testing::DesignFixture {
 protected:
  void SetUp() override {
    DesignFixture::SetUp();
    SetUIService(std::make_unique<ScriptedUIService>());
    report_ = std::make_unique<TDesignReport>(nullptr);
    report_->CommonParams().ParamByName("Du").SetAsString("01/01/2024");
    report_->CommonParams().ParamByName("Au").SetAsString("31/12/2024");
    LoadDesign(*report_);
    engine_ = report_->DataEngine();
    ASSERT_NE(engine_, nullptr);
    engine_->OpenData(false);
    table_ = &LoadDataForView(*engine_, 0);
  }
  void TearDown() override {
    CloseBubble();
    form_.reset();
    // The report's data go before the environment their connectors are in.
    table_ = nullptr;
    engine_ = nullptr;
    report_.reset();
    DesignFixture::TearDown();
  }
  // The view charting the amounts, grouped by `groups`, labelled by the region.
  void Open(std::vector<int> groups) {
    table_->FieldGFields[kChartRegion]->ChartRole = 1;
    table_->FieldGFields[kChartAmount]->ChartRole = 2;
    form_ = std::make_unique<TChartViewerForm>(*table_, settings_, kind_, "Ventes par région",
                                               std::move(groups));
    form_->resize(1000, 600);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->FormShow();
  }
  std::string Setting(const std::string& key) const {
    return ChartSetting(settings_, key).value_or("(none)");
  }

  std::unique_ptr<TDesignReport> report_;
  TDataEngine* engine_ = nullptr;
  TMemoryTable* table_ = nullptr;
  TChartSettings settings_;
  std::int32_t kind_ = 2;
  std::unique_ptr<TChartViewerForm> form_;
};

// Every option of the design bar writes its key: depth 50 writes none, 51
// writes "Depth=51"; a pie moves a legend from the top to the right and
// hides the axes; "Aucune" removes the legend.
TEST_F(ChartViewerFormTest, TheDesignBarWritesTheChartSettings) {
  Open({});
  form_->btDesign->click();
  EXPECT_TRUE(form_->pnDesignBar->isVisible());
  form_->rb3D->click();
  EXPECT_EQ(Setting("Look"), "3D");
  EXPECT_TRUE(form_->Chart().View3D);
  form_->tbDepth->setValue(51);
  EXPECT_EQ(Setting("Depth"), "51");
  EXPECT_EQ(form_->Chart().Depth, 51);
  form_->tbDepth->setValue(50);
  EXPECT_EQ(Setting("Depth"), "(none)");
  form_->chWantMarks->click();
  EXPECT_EQ(Setting("Marks"), "1");
  EXPECT_TRUE(form_->Chart().Series.at(0).ShowMarks);
  form_->cbLegendPosition->activated(2);
  EXPECT_EQ(Setting("Legend"), "Top");
  EXPECT_TRUE(form_->Chart().LegendVisible);
  form_->btType[4]->click();
  EXPECT_EQ(kind_, 4);
  EXPECT_EQ(Setting("Legend"), "Right");
  EXPECT_FALSE(form_->Chart().AxisVisible);
  EXPECT_EQ(form_->Chart().Series.at(0).Kind, chart::TSeriesKind::Pie);
  form_->cbLegendPosition->activated(4);
  EXPECT_EQ(Setting("Legend"), "(none)");
  EXPECT_FALSE(form_->Chart().LegendVisible);
  EXPECT_TRUE(form_->ChartChanged);
  // The trend needs a period label field: the region is none.
  EXPECT_FALSE(form_->chTrend->isEnabled());
}

// Grouped by region, each point is the region's sum of the amounts
// (sqlite3's GROUP BY over the CSV files); a click on a point shows its
// label and value. Without groups every record is a point, paged by 36.
TEST_F(ChartViewerFormTest, GroupSumsPagingAndAPointsBalloon) {
  Open({kChartRegion});
  const std::string script =
      ".separator ;\n.import customers.csv customers\n.import orders.csv orders\n"
      ".separator |\nSELECT c.Region, printf('%.2f', SUM(o.Montant)) FROM customers c JOIN "
      "orders o ON o.Client = c.Id GROUP BY c.Region;\n";
  const fs::path sql = fs::path(demo_) / "sums.sql";
  std::ofstream(sql) << script;
  const std::string out = ChartCommandOutput("cd '" + (demo_ / "data").string() +
                                             "' && sqlite3 :memory: < " + sql.string());
  std::map<std::string, double> expected;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (const auto bar = line.find('|'); bar != std::string::npos)
      expected[line.substr(0, bar)] = std::stod(line.substr(bar + 1));
  ASSERT_GT(expected.size(), 3u);
  const chart::TSeries& series = form_->Chart().Series.at(0);
  ASSERT_EQ(series.Points.size(), expected.size());
  for (const chart::TChartPoint& p : series.Points)
    EXPECT_NEAR(p.Value, expected[p.Label], 0.005) << p.Label;
  // Fewer points than a page: the counter shows the plain total.
  EXPECT_EQ(form_->pnCounter->text().toStdString(), std::to_string(expected.size()));

  QPoint third(-1, form_->pbChart->height() / 2);
  for (int x = 0; x < form_->pbChart->width() && third.x() < 0; ++x)
    if (form_->pbChart->PointAt({x, third.y()}) == 2) third.setX(x + 2);
  ASSERT_GE(third.x(), 0);
  QTest::mouseClick(form_->pbChart, Qt::LeftButton, {}, third);
  EXPECT_EQ(form_->BalloonValues.at(0), series.Points[2].Label);
  EXPECT_EQ(form_->BalloonNames.at(1), series.Title);
  EXPECT_EQ(form_->BalloonValues.at(1), form_->Chart().ValueText(series, series.Points[2].Value));

  Open({});
  EXPECT_EQ(form_->PointCount(), table_->RecordCount());
  EXPECT_EQ(form_->Chart().Series.at(0).Points.size(), 36u);
  EXPECT_EQ(form_->pnCounter->text().toStdString(),
            "36 / " + FormatFloat("#,##0", table_->RecordCount(), TFormatSettings::French()));
  form_->btNext->click();
  EXPECT_EQ(form_->FirstPoint(), 36);
  EXPECT_EQ(form_->Chart().Series.at(0).Points.at(0).Value,
            double(table_->GetRecords(36)->GetValueAsFloat(kChartAmount)));
  for (int i = 0; i < 8; ++i) form_->btLessPoints->click();
  EXPECT_EQ(form_->PointsPerPage(), 6);  // never fewer than 6
  form_->btMorePoints->click();
  EXPECT_EQ(form_->PointsPerPage(), 12);
}

// The copied chart is an enhanced metafile file(1) recognises, beside a
// picture of the chart's size.
TEST_F(ChartViewerFormTest, CopiedAsAMetafileAndAPicture) {
  Open({kChartRegion});
  form_->CopyChart();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  const QByteArray emf = data->data("image/x-emf");
  ASSERT_GT(emf.size(), 100);
  const fs::path file = demo_ / "chart.emf";
  std::ofstream(file, std::ios::binary).write(emf.constData(), emf.size());
  EXPECT_NE(ChartCommandOutput("file -b '" + file.string() + "'").find("Enhanced Metafile"),
            std::string::npos);
  const QImage picture = qvariant_cast<QImage>(data->imageData());
  EXPECT_EQ(picture.size(), form_->pbChart->size());
}

// The chart printed on the private CUPS server's capture printer.
TEST_F(ChartViewerFormTest, PrintsToTheCupsQueue) {
  const char* run = std::getenv("LUMI_CUPS_RUN");
  if (!run) GTEST_SKIP() << "needs the private CUPS server (chart_view_print_to_cups)";
  auto runFile = [&](const std::string& name) {
    std::ifstream in(fs::path(run) / name);
    std::string line;
    std::getline(in, line);
    return line;
  };
  if (const std::string why = runFile("unavailable"); !why.empty())
    GTEST_SKIP() << "no CUPS server can run here: " << why;
  setenv("CUPS_SERVER", runFile("cups.server").c_str(), 1);
  const fs::path jobs = fs::path(run) / "jobs";
  auto captured = [&] {
    std::set<std::string> files;
    if (fs::exists(jobs))
      for (const auto& entry : fs::directory_iterator(jobs))
        if (entry.path().extension() == ".pdf") files.insert(entry.path().string());
    return files;
  };
  const std::set<std::string> before = captured();
  Open({kChartRegion});
  form_->AskPrint = [] { return TChartPrintChoice{"LumiPdf", 2}; };
  form_->btPrint->click();
  std::string job;
  for (int wait = 0; wait < 600 && job.empty(); ++wait) {
    for (const std::string& file : captured())
      if (!before.contains(file)) job = file;
    if (job.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(job.empty()) << "no job reached " << jobs;
  const std::string text = ChartCommandOutput("pdftotext '" + job + "' -");
  EXPECT_NE(text.find("Ventes par région"), std::string::npos) << text;
  EXPECT_NE(text.find(form_->Chart().Series.at(0).Points.at(0).Label), std::string::npos);
  EXPECT_EQ(ChartCommandOutput("pdfinfo '" + job + "' | grep -c '^Pages: *2$'"), "1\n");
}

// Under Xvfb: the grouped chart in 3-D with its design bar and legend.
TEST_F(ChartViewerFormTest, DesignBarUnderXvfb) {
  if (!std::getenv("LUMI_SCREENSHOT_RUN"))
    GTEST_SKIP() << "runs under Xvfb (chart_view_screenshot)";
  settings_ = {"Look=3D", "Legend=Right", "Marks=1"};
  Open({kChartRegion});
  form_->btDesign->click();
  QTest::qWait(200);
  const fs::path shots = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(shots);
  ASSERT_TRUE(
      form_->grab().save(QString::fromStdString((shots / "chart_view_design_bar.png").string())));
}

}  // namespace
}  // namespace qy
