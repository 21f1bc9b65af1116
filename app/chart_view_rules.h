// The chart view's rules without a window: the chart settings it reads and
// writes in the report (name=value lines), the periodicity of a label
// field, paging by points and the group sums drawn for a grouped report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/datatypes.h"

namespace qy {

using TChartSettings = std::vector<std::string>;  // name=value

std::optional<std::string> ChartSetting(const TChartSettings& settings, const std::string& key);
// Replaces or adds the line; an empty value removes it.
void WriteChartSetting(TChartSettings& settings, const std::string& key, const std::string& value);

// The options as the design bar shows them; absent keys take the defaults.
struct TChartOptions {
  static constexpr int kDefaultDepth = 50;
  bool ThreeD = false;
  int Depth = kDefaultDepth;
  bool Axis = true, Walls = true, Grid = false, Marks = false, Trend = false;
  std::string Legend;  // "Left", "Right", "Top", "Bottom"; empty for none
  std::string BackWallColor;

  static TChartOptions Read(const TChartSettings& settings);
};

// The depth bar: 50 is the default and writes no key.
void WriteChartDepth(TChartSettings& settings, int depth);
// The legend list's item: 0 left, 1 right, 2 top, 3 bottom, 4 none.
void WriteChartLegend(TChartSettings& settings, int item);
// A pie keeps no legend above or below it: it goes to the right.
void ChooseChartKind(TChartSettings& settings, std::int32_t& reportKind, std::int32_t kind);

// The periodicity of a label field: integer fields named after a period.
TPeriodicity ChartPeriodicity(const std::string& fieldName, TDataType type);
// The trend needs a period label, one value field and no pie.
bool ChartTrendAllowed(TPeriodicity periodicity, std::size_t valueFields, bool pie);

constexpr int kChartPointStep = 6;
inline int FewerChartPoints(int perPage) {
  return perPage - kChartPointStep < kChartPointStep ? kChartPointStep : perPage - kChartPointStep;
}
inline int MoreChartPoints(int perPage) { return perPage + kChartPointStep; }

// A grouped report's points: one per run of equal group values, each series
// summing its values over the run, labelled by the run's first label.
struct TChartPoints {
  std::vector<std::string> Labels;
  std::vector<std::vector<long double>> Series;  // [series][point]
};
constexpr std::size_t kMaxChartSeries = 255;
// nullopt when there are more than 255 series.
std::optional<TChartPoints> GroupChartPoints(const std::vector<std::string>& groupKeys,
                                             const std::vector<std::string>& labels,
                                             const std::vector<std::vector<long double>>& values);

}  // namespace qy
