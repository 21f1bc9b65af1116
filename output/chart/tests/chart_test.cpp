#include "output/chart/chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "output/page/cairo_render.h"
#include "output/page/display_list.h"

namespace qy::chart {
namespace {

using page::PageDisplayList;

TChart SalesChart(TSeriesKind kind) {
  TChart chart;
  chart.Title = "Sales";
  TSeries s;
  s.Kind = kind;
  s.Title = "Amount";
  s.ShowMarks = true;
  s.ValueFormat = "0.00";
  s.Add(120, "North");
  s.Add(60, "South");
  s.Add(30, "West");
  chart.Series.push_back(s);
  return chart;
}

PageDisplayList Draw(const TChart& chart, int ppi = 96) {
  PageDisplayList page;
  page.Width = 480 * ppi / 96;
  page.Height = 320 * ppi / 96;
  page.PixelsPerInchX = page.PixelsPerInchY = ppi;
  page::DisplayListCanvas canvas(page);
  DrawChart(chart, canvas, {0, 0, page.Width, page.Height});
  return page;
}

std::vector<std::string> Texts(const PageDisplayList& page) {
  std::vector<std::string> texts;
  for (const auto& r : page.Records)
    if (const auto* t = std::get_if<page::TextRecord>(&r)) texts.push_back(t->Text);
  return texts;
}

bool Has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

void Keep(const PageDisplayList& page, const std::string& name) {
  page::SavePageAsPng(page, std::string(CHART_PNG_DIR) + "/" + name + ".png");
}

TEST(ChartScale, RoundStepsCoverTheRange) {
  struct Case {
    double low, high, min, max, step;
  } cases[] = {
      {0, 120, 0, 125, 25}, {0, 7, 0, 8, 2},   {-30, 95, -50, 100, 25},
      {0, 0, 0, 1, 0.2},    {0, 1, 0, 1, 0.2}, {0, 1234.5, 0, 1250, 250},
  };
  for (const Case& c : cases) {
    const TAxisScale s = NiceScale(c.low, c.high);
    EXPECT_DOUBLE_EQ(s.Min, c.min) << c.low << ".." << c.high;
    EXPECT_DOUBLE_EQ(s.Max, c.max) << c.low << ".." << c.high;
    EXPECT_DOUBLE_EQ(s.Step, c.step) << c.low << ".." << c.high;
  }
}

// Every kind draws its title, its category labels and a mark per value, in
// the series' format; the pictures are kept to look at.
TEST(ChartDrawing, EveryKindWritesTitleLabelsAndMarks) {
  const std::map<std::string, TSeriesKind> kinds = {
      {"line", TSeriesKind::Line},       {"area", TSeriesKind::Area},
      {"vertbar", TSeriesKind::VertBar}, {"horizbar", TSeriesKind::HorizBar},
      {"pie", TSeriesKind::Pie},         {"point", TSeriesKind::Point}};
  for (const auto& [name, kind] : kinds) {
    for (const bool view3d : {false, true}) {
      TChart chart = SalesChart(kind);
      chart.View3D = view3d;
      chart.Grid = true;
      chart.BackColor = RGB(255, 255, 192);
      const PageDisplayList page = Draw(chart);
      const auto texts = Texts(page);
      SCOPED_TRACE(name + (view3d ? " 3d" : ""));
      EXPECT_TRUE(Has(texts, "Sales"));
      for (const char* mark : {"120.00", "60.00", "30.00"}) EXPECT_TRUE(Has(texts, mark)) << mark;
      if (kind != TSeriesKind::Pie) {
        EXPECT_TRUE(Has(texts, "South"));
      }
      Keep(page, name + (view3d ? "_3d" : ""));
    }
  }
}

// Bars stand on the axis with heights in the ratio of their values, at any
// resolution.
TEST(ChartDrawing, BarHeightsFollowTheValues) {
  for (const int ppi : {72, 96, 300}) {
    TChart chart = SalesChart(TSeriesKind::VertBar);
    chart.Series[0].ShowMarks = false;
    const PageDisplayList page = Draw(chart, ppi);
    std::vector<page::TRect> bars;
    for (const auto& r : page.Records)
      if (const auto* s = std::get_if<page::ShapeRecord>(&r);
          s && s->Brush.Color == PaletteColor(0) && s->Brush.Style == page::TBrushStyle::bsSolid)
        bars.push_back(s->Rect);
    ASSERT_EQ(bars.size(), 3u) << ppi;
    EXPECT_EQ(bars[0].Bottom, bars[2].Bottom);
    EXPECT_NEAR(double(bars[0].Height()) / bars[1].Height(), 2.0, 0.05) << ppi;
    EXPECT_NEAR(double(bars[0].Height()) / bars[2].Height(), 4.0, 0.1) << ppi;
  }
}

// A click finds the point drawn under it: each bar's middle gives its
// category, each slice's middle its slice, a click outside the plot none.
TEST(ChartDrawing, PointAtFindsBarsAndSlices) {
  for (const bool view3D : {false, true}) {
    TChart chart = SalesChart(TSeriesKind::VertBar);
    chart.View3D = view3D;
    const PageDisplayList page = Draw(chart);
    std::vector<page::TRect> bars;
    for (const auto& r : page.Records)
      if (const auto* s = std::get_if<page::ShapeRecord>(&r);
          s && s->Brush.Color == PaletteColor(0) && s->Brush.Style == page::TBrushStyle::bsSolid)
        bars.push_back(s->Rect);
    ASSERT_EQ(bars.size(), 3u);
    PageDisplayList scratch = page;
    page::DisplayListCanvas canvas(scratch);
    const page::TRect all{0, 0, page.Width, page.Height};
    for (std::size_t i = 0; i < bars.size(); ++i)
      EXPECT_EQ(ChartPointAt(chart, canvas, all, (bars[i].Left + bars[i].Right) / 2,
                             (bars[i].Top + bars[i].Bottom) / 2),
                i);
    EXPECT_EQ(ChartPointAt(chart, canvas, all, 2, 2), std::nullopt);
  }
  TChart pie = SalesChart(TSeriesKind::Pie);
  const PageDisplayList page = Draw(pie);
  PageDisplayList scratch = page;
  page::DisplayListCanvas canvas(scratch);
  std::size_t slice = 0;
  for (const auto& r : page.Records) {
    const auto* p = std::get_if<page::PolygonRecord>(&r);
    if (!p || p->Brush.Color != PaletteColor(slice) || p->Points.size() < 3) continue;
    // The slice's centre, then the middle of its arc: a point inside it.
    const page::TPoint centre = p->Points.front(), arc = p->Points[p->Points.size() / 2];
    EXPECT_EQ(ChartPointAt(pie, canvas, {0, 0, page.Width, page.Height}, (centre.X + arc.X) / 2,
                           (centre.Y + arc.Y) / 2),
              slice);
    ++slice;
  }
  EXPECT_EQ(slice, 3u);
}

// The legend lists the series, or the pie's points with their values or
// shares, on each side, with its shadow.
TEST(ChartDrawing, LegendTextsAndSides) {
  struct Case {
    TLegendTextStyle style;
    bool values;
    TLegendAlignment side;
    const char* expected;
  } cases[] = {
      {TLegendTextStyle::Plain, false, TLegendAlignment::Right, "Amount"},
      {TLegendTextStyle::Value, false, TLegendAlignment::Left, "Amount  210.00"},
      {TLegendTextStyle::Value, true, TLegendAlignment::Top, "North  120.00"},
      {TLegendTextStyle::Percent, true, TLegendAlignment::Bottom, "West  14.29 %"},
  };
  int n = 0;
  for (const Case& c : cases) {
    TChart chart = SalesChart(c.values ? TSeriesKind::Pie : TSeriesKind::VertBar);
    chart.LegendVisible = true;
    chart.LegendShowsValues = c.values;
    chart.LegendTextStyle = c.style;
    chart.LegendAlignment = c.side;
    chart.LegendShadow = 3;
    const PageDisplayList page = Draw(chart);
    EXPECT_TRUE(Has(Texts(page), c.expected)) << c.expected;
    Keep(page, "legend" + std::to_string(n++));
  }
}

// Font sizes are points at the chart's font resolution: a canvas of another
// resolution gets the sizes in the ratio, so text keeps its size in pixels.
TEST(ChartDrawing, FontsFollowTheFontResolution) {
  TChart chart = SalesChart(TSeriesKind::VertBar);
  chart.TitleFont.Size = 12;
  chart.FontPixelsPerInch = 288;  // three times the canvas's
  const PageDisplayList page = Draw(chart, 96);
  for (const auto& r : page.Records)
    if (const auto* t = std::get_if<page::TextRecord>(&r); t && t->Text == "Sales") {
      EXPECT_NEAR(t->Font.EmHeight, 36 * 96 / 72.0, 1.0);
    }
}

}  // namespace
}  // namespace qy::chart
