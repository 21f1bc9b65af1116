// Chart blocks: their statements, value fields, points, trend line and
// chart parameters, over the blocks' test device.
#include "report/model/graphic_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lib/messages.h"
#include "report/model/tests/block_test_host.h"

namespace qy {
namespace {

// The blocks' device whose list makes chart and user blocks as their
// "Block" statement says.
class ChartHost : public testing::BlockHost {
 public:
  ~ChartHost() override { charts.Clear(); }
  TReportBlockList charts{*this, [this](const std::string& name, const std::string& kind) {
                            std::unique_ptr<TReportBlock> block;
                            if (kind == "Graphic")
                              block = std::make_unique<TGraphicBlock>(name, *this);
                            else if (kind == "User")
                              block = std::make_unique<TUserBlock>(name, *this);
                            else
                              block = std::make_unique<TReportBlock>(name, *this,
                                                                     BlockKindOfName(name));
                            return block;
                          }};
  TReportBlockList& BlockList() const override { return const_cast<TReportBlockList&>(charts); }

  // Loads a REPORT section and writes it back.
  std::vector<std::string> Load(const std::vector<std::string>& lines) {
    TMemScript script(smRead);
    script.Lines.assign(lines.begin() + 1, lines.end());
    IoMode = dvLoad;
    script.SetBof();
    script.Load(&charts, true);
    IoMode = dvSave;
    TMemScript out(smCreate);
    charts.SaveToScript(out);
    IoMode = dvNone;
    return out.Lines;
  }
  TGraphicBlock& Chart(const std::string& name = "Sales") {
    return dynamic_cast<TGraphicBlock&>(*charts.FindBlock(name));
  }
};

const std::vector<std::string> kSalesChart = {
    "REPORT",
    "\tBlock=Footer, User",
    "\t\tWidth=18",
    "\t\tHeight=1",
    "\t\tDescription=EN, \"Totals\"",
    "\t\tField=Total, Float, Const, \"\"",
    "\t\t\tWidth=3",
    "\t\t\tHeight=0.5",
    "\tBlock=Sales, Graphic",
    "\t\tWidth=18",
    "\t\tHeight=9",
    "\t\tDescription=EN, \"Sales by region\"",
    "\t\tType=VertBar",
    "\t\tIncLevel=1",
    "\t\tStartLevel=2",
    "\t\tXField=Region",
    "\t\tLook=3D",
    "\t\tTrend=1",
    "\t\tBarWidthPercent=80",
    "\t\tField=Region, String, Const",
    "\t\t\tWidth=3",
    "\t\t\tHeight=0.5",
    "\t\tField=Amount, Float, Const, \"\"",
    "\t\t\tWidth=3",
    "\t\t\tHeight=0.5",
    "\t\tField=Orders, Float, Const, \"\"",
    "\t\t\tWidth=3",
    "\t\t\tHeight=0.5",
    "\t\tField=Note, String, Const",
    "\t\t\tWidth=3",
    "\t\t\tHeight=0.5",
};

// Statements no reader knows are kept and written back as they came; the
// value fields are the numeric ones, the X field excepted.
TEST(ChartBlocks, StatementsSurviveLoadingAndSaving) {
  ChartHost host;
  EXPECT_EQ(host.Load(kSalesChart), kSalesChart);
  TGraphicBlock& chart = host.Chart();
  EXPECT_EQ(chart.GraphicType, grVertBar);
  EXPECT_EQ(chart.IncLevel, 1);
  EXPECT_EQ(chart.StartLevel, 2);
  EXPECT_EQ(chart.ChartParam("barwidthpercent"), "80");
  ASSERT_NE(chart.XField(), nullptr);
  EXPECT_EQ(chart.XField()->Name(), "Region");
  ASSERT_EQ(chart.YFieldCount(), 2);
  EXPECT_EQ(chart.GetYFields(0)->Name(), "Amount");
  EXPECT_EQ(chart.GetYFields(1)->Name(), "Orders");
  EXPECT_EQ(chart.GetYFields(2), nullptr);
  EXPECT_EQ(chart.GetDescription(), "Sales by region");
}

// Points come from the value fields, labelled with the X field; "Trend" adds
// the trend line after the value series; deleting a value field clears the
// chart.
TEST(ChartBlocks, EnterDataAddsAPointPerValueField) {
  ChartHost host;
  host.Load(kSalesChart);
  TGraphicBlock& chart = host.Chart();
  const struct {
    const char *region, *amount, *orders;
  } rows[] = {{"North", "120.5", "3"}, {"South", "60", "2"}};
  for (const auto& row : rows) {
    chart.XField()->SetAsString(row.region);
    chart.GetYFields(0)->SetAsString(row.amount);
    chart.GetYFields(1)->SetAsString(row.orders);
    chart.EnterData();
  }
  ASSERT_EQ(chart.Chart.Series.size(), 3u);
  EXPECT_EQ(chart.TrendSeriesIndex(), 2);
  EXPECT_EQ(chart.Chart.Series[0].Title, "Amount");
  ASSERT_EQ(chart.Chart.Series[0].Points.size(), 2u);
  EXPECT_EQ(chart.GetPointCount(), 2);
  EXPECT_DOUBLE_EQ(chart.Chart.Series[0].Points[0].Value, 120.5);
  EXPECT_EQ(chart.Chart.Series[0].Points[1].Label, "South");
  EXPECT_DOUBLE_EQ(chart.Chart.Series[1].Points[1].Value, 2);

  TReportField* orders = chart.GetYFields(1);
  orders->Delete();
  EXPECT_EQ(chart.YFieldCount(), 1);
  chart.EnterData();
  ASSERT_EQ(chart.Chart.Series.size(), 2u);  // the value series and the trend
  EXPECT_EQ(chart.Chart.Series[0].Points.size(), 1u);
}

TEST(ChartBlocks, TheTrendIsTheLeastSquaresLine) {
  const struct {
    std::vector<double> points, trend;
  } cases[] = {
      {{2, 4, 6}, {2, 4, 6}},
      {{5}, {5}},
      {{}, {}},
      {{1, 3, 2}, {1.5, 2, 2.5}},
      {{10, 10, 10, 10}, {10, 10, 10, 10}},
      {{-4, 0, 4, 8, 12}, {-4, 0, 4, 8, 12}},
  };
  for (const auto& c : cases) {
    chart::TSeries series, trend;
    for (double y : c.points) series.Add(y);
    trend.Add(99);  // refreshed: the old points go
    TGraphicBlock::RefreshTrendSeries(trend, series);
    ASSERT_EQ(trend.Points.size(), c.trend.size());
    for (std::size_t i = 0; i < c.trend.size(); ++i)
      EXPECT_NEAR(trend.Points[i].Value, c.trend[i], 1e-9) << i << " of " << c.points.size();
  }
}

// The chart parameters as the chart takes them at each print; fonts are
// scaled copies, so printing again changes nothing.
TEST(ChartBlocks, ParametersReachTheChart) {
  const struct {
    std::vector<std::string> params;
    int depth;
    bool legend, view3d;
    chart::TLegendTextStyle style;
  } cases[] = {
      {{}, 50, false, false, chart::TLegendTextStyle::Plain},
      {{"Depth=abc", "Look=3d"}, 1, false, true, chart::TLegendTextStyle::Plain},
      {{"Depth=250", "Legend=Middle"}, 100, false, false, chart::TLegendTextStyle::Plain},
      {{"Depth=20", "Legend=top", "LegendText=Percent"},
       20,
       true,
       false,
       chart::TLegendTextStyle::Percent},
      {{"Legend=Left", "LegendText=value"}, 50, true, false, chart::TLegendTextStyle::Value},
  };
  for (const auto& c : cases) {
    ChartHost host;
    host.Load(kSalesChart);
    TGraphicBlock& chart = host.Chart();
    chart.ChartParams = c.params;
    chart.ChartParams.push_back("Trend=1");
    const page::TFont before = chart.GetYFields(0)->Font;
    chart.GetYFields(0)->SetFormat("0.00");
    chart.ClearData();
    chart.UpdateChart();
    // The value series write their field's format, and so does the trend
    // after them.
    EXPECT_EQ(chart.Chart.Series[0].ValueFormat, "0.00");
    EXPECT_EQ(chart.Chart.Series[2].ValueFormat, "0.00");
    const chart::TChart& drawn = chart.Chart;
    EXPECT_EQ(drawn.Depth, c.depth);
    EXPECT_EQ(drawn.LegendVisible, c.legend);
    EXPECT_EQ(drawn.View3D, c.view3d);
    EXPECT_EQ(drawn.LegendTextStyle, c.style);
    const std::int32_t legendSize = drawn.LegendFont.Size;
    chart.UpdateChart();
    EXPECT_EQ(chart.Chart.LegendFont.Size, legendSize);
    EXPECT_EQ(chart.GetYFields(0)->Font, before);
  }
}

// The designer's layout: only mirrors stay, side by side at the top, each a
// third of the block's width at most 3 cm; all of them are value fields.
TEST(ChartBlocks, CheckFieldsKeepsTheMirrorsSideBySide) {
  ChartHost host;
  host.Load({"REPORT", "\tBlock=Footer, User", "\t\tWidth=18", "\t\tHeight=1",
             "\t\tField=Total, Float, Const, \"\"", "\t\tField=Count, Float, Const, \"\"",
             "\tBlock=Sales, Graphic", "\t\tWidth=18", "\t\tHeight=9",
             "\t\tField=Total, Float, Mirror, Footer, Total", "\t\t\tY=2",
             "\t\tField=Note, Float, Const, \"\"", "\t\t\tX=4",
             "\t\tField=Count, Float, Mirror, Footer, Count", "\t\t\tX=9"});
  TGraphicBlock& chart = host.Chart();
  ASSERT_EQ(chart.FieldCount(), 3);
  chart.CheckFields();
  ASSERT_EQ(chart.FieldCount(), 2);
  const std::int32_t width = host.XToPx(3);  // 18 cm / 3 fields is over 3 cm
  for (int i = 0; i < 2; ++i) {
    const TReportField& field = *chart.Fields(i).AsField();
    EXPECT_EQ(field.PX, i * width) << field.Name();
    EXPECT_EQ(field.PY(), 0) << field.Name();
    EXPECT_EQ(field.GetPWidth(), width) << field.Name();
  }
  ASSERT_EQ(chart.YFieldCount(), 2);
  EXPECT_EQ(chart.GetYFields(1)->Name(), "Count");
}

TEST(ChartBlocks, RefusalsWithTheirNumbers) {
  ChartHost host;
  host.Load(kSalesChart);
  TGraphicBlock& chart = host.Chart();
  const auto number = [](auto&& work) {
    try {
      work();
    } catch (const ECorvalenError& e) {
      return int(e.Number());
    }
    return 0;
  };
  chart.ChartParams = {"LegendText=x"};
  EXPECT_EQ(number([&] { chart.UpdateChart(); }), Msg::BadValue);
  TReportField* other = host.charts.FindBlock("Footer")->Fields(0).AsField();
  EXPECT_EQ(number([&] { chart.SetXField(other); }), Msg::BadPropertyAssignment);

  // A pasted chart field names its source as "block.field".
  host.IoMode = dvPaste;
  const auto paste = [&](const std::string& line) {
    TMemScript script(smRead);
    script.Lines = {line};
    script.LineNumber = 0;
    script.ReadRecord();
    script.DecodeParam();
    chart.InitChild(script);
  };
  EXPECT_EQ(number([&] { paste("\t\tField=Total, Float"); }), Msg::InvalidSyntax);
  EXPECT_EQ(number([&] { paste("\t\tField=Nowhere.Total, Float"); }), Msg::UnknownBlock);
  EXPECT_EQ(number([&] { paste("\t\tField=Footer.Nothing, Float"); }), Msg::UnknownReportField);
  EXPECT_EQ(number([&] { paste("\t\tField=Footer.Total, Float"); }), 0);
  host.IoMode = dvNone;
  TReportField* pasted = chart.Fields(chart.FieldCount() - 1).AsField();
  EXPECT_EQ(pasted->Name(), "Total");
  EXPECT_EQ(pasted->SourceKind(), srMirror);
  EXPECT_EQ(chart.YFieldCount(), 3);
}

}  // namespace
}  // namespace qy
