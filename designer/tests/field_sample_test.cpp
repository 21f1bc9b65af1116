// The field pages' sample over the demo's SalesByRegion report: its value
// by the anchor field, its drawing by the model with the shown field's look
// and size, and the report left as it was (the sample never joins it).
#include "designer/field_sample.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

#include "designer/block_dialogs.h"
#include "designer/block_render.h"
#include "designer/tests/design_fixture.h"
#include "lib/language.h"
#include "lib/msg_names.h"
#include "report/model/graphic_block.h"
#include "report/model/report_field_kinds.h"
#include "report/run/report_device.h"

namespace qy::design {
namespace {

class FieldSample : public testing::DesignFixture {
 protected:
  void SetUp() override {
    DesignFixture::SetUp();
    component_ = std::make_unique<TDesignReport>(nullptr);
    report_ = &LoadDesign(*component_);
  }
  void TearDown() override {
    component_.reset();
    DesignFixture::TearDown();
  }
  TReportField& F(const char* block, const char* name) { return Field(*report_, block, name); }
  // The texts the drawing writes, run after run.
  static std::string Texts(const page::PageDisplayList& list) {
    std::string all;
    for (const page::PageRecord& r : list.Records)
      if (const auto* t = std::get_if<page::TextRecord>(&r)) all += t->Text;
    return all;
  }

  std::unique_ptr<TDesignReport> component_;
  TDeviceReport* report_ = nullptr;
};

TEST_F(FieldSample, ValueByAnchorField) {
  struct Case {
    const char *block, *field;
    std::string text;
  };
  const Case cases[] = {
      {"Detail", "Client", LangStr(Msg::SampleStringValue)},  // a data field
      {"PageHeader", "TClient", "Client"},                    // a constant with a text
      {"PageHeader", "Logo", "logo.png"},
  };
  for (const Case& c : cases) {
    const TSampleField sample = MakeSampleField(F(c.block, c.field), "");
    EXPECT_EQ(sample.Text, c.text) << c.field;
    EXPECT_EQ(sample.Type, F(c.block, c.field).GetDataType()) << c.field;
  }
  // A date: the current one, in the field's own form.
  EXPECT_FALSE(MakeSampleField(F("Detail", "Jour"), "").Text.empty());
}

TEST_F(FieldSample, DrawnByTheModelWithTheShownLook) {
  TReportDevice& device = report_->Device();
  const int blocks = report_->BlockList().BlockCount();
  TReportField& amount = F("Detail", "Montant");  // format "0.00", right aligned
  TSampleField sample = MakeSampleField(amount, "");
  const TSampleDrawing drawing = RenderFieldSample(device, amount, sample, 400, 100, true);
  EXPECT_EQ(Texts(drawing.List), "12345,68");
  EXPECT_EQ(drawing.Size.Height, amount.GetPHeight());
  EXPECT_EQ(drawing.Field.Right - drawing.Field.Left, drawing.Size.Width);
  // The user's value, and the shown field's font in the drawing.
  amount.Font.Size = 20;
  sample.Text = "7";
  const TSampleDrawing bigger = RenderFieldSample(device, amount, sample, 400, 100, true);
  EXPECT_EQ(Texts(bigger.List), "7,00");
  const auto* text = std::get_if<page::TextRecord>(&bigger.List.Records.back());
  ASSERT_NE(text, nullptr);
  EXPECT_NEAR(text->Font.EmHeight, 20.0 * bigger.List.PixelsPerInchY / 72, 1);
  // The scratch block left with the drawing; the report has no sample.
  EXPECT_EQ(report_->BlockList().BlockCount(), blocks);
  EXPECT_EQ(report_->FindBlock("SampleBlock"), nullptr);
}

TEST_F(FieldSample, SizeByTypeAndDisplay) {
  TReportDevice& device = report_->Device();
  TReportField& client = F("Detail", "Client");
  const TSampleField text = MakeSampleField(client, "");
  // A barcode fills the box less 20 when horizontal, a quarter else.
  client.SetDisplayMode(dmBarcode);
  EXPECT_EQ(RenderFieldSample(device, client, text, 400, 100, true).Size,
            (TFieldSampleSize{380, 80}));
  EXPECT_EQ(RenderFieldSample(device, client, text, 400, 100, false).Size,
            (TFieldSampleSize{100, 80}));
  // A picture is a square of the box's width less 20.
  TReportField& logo = F("PageHeader", "Logo");
  EXPECT_EQ(RenderFieldSample(device, logo, MakeSampleField(logo, ""), 300, 100, true).Size,
            (TFieldSampleSize{280, 280}));
}

// The chart page's sample: a series per value field over the view's rows,
// one only for a pie, the trend of the first series, the wall colour.
TEST_F(FieldSample, ChartSampleFollowsTheBlocksSettings) {
  auto& chart = dynamic_cast<TGraphicBlock&>(CreateChosenBlock(*report_, "Graphic1"));
  for (const char* name : {"Montant", "Commande"}) {
    TFieldDeclaration d;
    d.name = name;
    d.dataType = F("Detail", name).GetDataType();
    d.source = srMirror;
    d.sourceText = "Detail";
    d.secondText = name;
    chart.AddField(report_->CreateField(chart, d));
  }
  chart.UpdateYFieldList();
  ASSERT_EQ(chart.YFieldCount(), 2);
  TChartSample values{};
  for (std::size_t row = 0; row < values.size(); ++row) values[row].fill(std::int32_t(row * 10));
  chart.GraphicType = grVertBar;
  chart.ChartParams = {"Look=3D", "Trend=1", "BackWallColor=Red", "Legend=Top"};
  chart::TChart sample = SampleChart(chart, values);
  ASSERT_EQ(sample.Series.size(), 3u);  // two fields and the trend
  EXPECT_EQ(sample.Series[1].Points.size(), 10u);
  EXPECT_EQ(sample.Series[1].Points[0].Value, 10);  // row 1
  EXPECT_EQ(sample.Series[0].Kind, chart::TSeriesKind::VertBar);
  EXPECT_EQ(sample.Series[2].Kind, chart::TSeriesKind::Line);
  EXPECT_TRUE(sample.View3D);
  EXPECT_TRUE(sample.LegendVisible);
  EXPECT_EQ(sample.LegendAlignment, chart::TLegendAlignment::Top);
  EXPECT_EQ(sample.BackColor, report_->Document().ColorByName("Red"));
  // A pie shows one series and no axis; no walls, no wall colour.
  chart.GraphicType = grPie;
  chart.ChartParams = {"Walls=0", "BackWallColor=Red"};
  sample = SampleChart(chart, values);
  EXPECT_EQ(sample.Series.size(), 1u);
  EXPECT_FALSE(sample.AxisVisible);
  EXPECT_FALSE(sample.BackColor.has_value());
  EXPECT_FALSE(sample.LegendVisible);
}

// The design view's band of a chart block draws the chart over the view's
// sample values (the block has no data outside a run): its series with
// their legend, where without a sample only the empty frame shows; the
// block's own series stay as they were.
TEST_F(FieldSample, ChartBandDrawsTheSampleChart) {
  auto& chart = dynamic_cast<TGraphicBlock&>(CreateChosenBlock(*report_, "Graphic1"));
  TFieldDeclaration d;
  d.name = "Montant";
  d.dataType = F("Detail", "Montant").GetDataType();
  d.source = srMirror;
  d.sourceText = "Detail";
  d.secondText = "Montant";
  chart.AddField(report_->CreateField(chart, d));
  chart.UpdateYFieldList();
  ASSERT_EQ(chart.YFieldCount(), 1);
  const std::string title = chart.GetYFields(0)->GetDescription();
  ASSERT_FALSE(title.empty());
  chart.GraphicType = grVertBar;
  chart.ChartParams = {"Legend=Right", "Axis=1"};
  chart.SetPWidth(600);
  chart.SetPHeight(360);
  const TDesignOptions options = DesignBit(dsPosition) | DesignBit(dsLook);
  TReportDevice& device = report_->Device();
  const page::PageDisplayList empty = RenderBlock(device, chart, options);
  const TChartSample values = MakeChartSample(7);
  const page::PageDisplayList drawn = RenderBlock(device, chart, options, &values);
  EXPECT_EQ(Texts(empty).find(title), std::string::npos);
  EXPECT_NE(Texts(drawn).find(title), std::string::npos);  // the legend
  // Ten bars more than the frame alone.
  EXPECT_GE(drawn.Records.size(), empty.Records.size() + 10);
  EXPECT_TRUE(chart.Chart.Series.empty());
  // Any other block draws as it did.
  TReportBlock& detail = *report_->FindBlock("Detail");
  EXPECT_EQ(RenderBlock(device, detail, options, &values).Records.size(),
            RenderBlock(device, detail, options).Records.size());
}

}  // namespace
}  // namespace qy::design
