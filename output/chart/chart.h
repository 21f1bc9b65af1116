// Business charts drawn as vectors on the page canvas: line, area, bar,
// horizontal bar, pie and point series, with an optional 3-D depth and
// walls, a back colour, axes with their labels and grid, a legend on any
// side, point marks and a title. A chart is plain data; DrawChart lays it
// out in a rectangle of the canvas and draws it there, so every page-faithful
// output (PDF, printer, page images, pictures) gets the same drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/conversions.h"
#include "output/page/canvas.h"

namespace qy::chart {

enum class TSeriesKind : std::uint8_t { Line, Area, VertBar, HorizBar, Pie, Point };
enum class TLegendAlignment : std::uint8_t { Left, Right, Top, Bottom };
// What a legend item shows after its colour box: its text alone, or with the
// value (pie points) or total (series), or with its percentage of the whole.
enum class TLegendTextStyle : std::uint8_t { Plain, Value, Percent };

struct TChartPoint {
  double Value = 0;
  std::string Label;
};

struct TSeries {
  TSeriesKind Kind = TSeriesKind::VertBar;
  std::string Title;
  bool Active = true;
  std::optional<TColor> Color;  // none: the palette's colour of the series
  std::int32_t LineWidth = 1;   // chart pixels
  std::vector<TChartPoint> Points;
  bool ShowMarks = false;
  page::TFont MarksFont;
  std::string ValueFormat;  // number format of its values; empty: general
  void Clear() { Points.clear(); }
  void Add(double value, std::string label = {}) { Points.push_back({value, std::move(label)}); }
};

struct TChart {
  bool View3D = false;
  std::int32_t Depth = 50;  // percent, 1 to 100
  bool ShowTitle = true;
  std::string Title;
  page::TFont TitleFont;
  std::optional<TColor> BackColor;  // none: the back wall stays clear
  bool AxisVisible = true;
  bool Walls = true;
  bool Grid = false;
  bool LegendVisible = false;
  TLegendAlignment LegendAlignment = TLegendAlignment::Right;
  std::int32_t LegendShadow = 0;  // chart pixels
  TLegendTextStyle LegendTextStyle = TLegendTextStyle::Plain;
  bool LegendShowsValues = false;  // the first series' points instead of the series
  page::TFont AxisFont, LegendFont;
  std::vector<TSeries> Series;
  // Font sizes are points at this resolution of chart pixels: the painter
  // turns them into the canvas's own resolution.
  int FontPixelsPerInch = 96;
  // Writes a value in a number format (empty: general form).
  std::function<std::string(double, const std::string&)> FormatValue;

  // The text of a value of the series.
  std::string ValueText(const TSeries& series, double value) const;
};

// The palette's colour of the series or pie point at `index`.
TColor PaletteColor(std::size_t index);

// Draws the chart over `rect` of the canvas. The canvas's font, pen, brush
// and clip are left as they were found.
void DrawChart(const TChart& chart, page::TCanvas& canvas, const page::TRect& rect);
// The index of the point under (x, y) of the chart drawn over `rect` (the
// category of an axes chart, the slice of a pie); the chart is drawn on
// `canvas` to lay it out. None outside the plot.
std::optional<std::size_t> ChartPointAt(const TChart& chart, page::TCanvas& canvas,
                                        const page::TRect& rect, std::int32_t x, std::int32_t y);

// Round steps for a value axis from `low` to `high`: the first tick, the
// step and the last tick, with about `ticks` intervals.
struct TAxisScale {
  double Min = 0, Max = 1, Step = 1;
};
TAxisScale NiceScale(double low, double high, int ticks = 5);

}  // namespace qy::chart
