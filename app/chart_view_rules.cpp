/*
 * Keeps a chart's options as name=value lines and does the calculations a chart view needs.
 * ChartSetting and WriteChartSetting both go through FindSetting, so reading and writing agree on
 * which line counts. The depth and legend writers drop the line for a default choice, and
 * TChartOptions::Read gives the same default back when the line is missing. The remaining
 * functions find a label field's period, decide whether a trend may be shown and add up grouped
 * rows.
 */
#include "app/chart_view_rules.h"

#include <array>

#include "lib/conversions.h"

namespace qy {
namespace {

// The '=' must follow the key at once, so "Wall" does not find "Walls=1". Case counts, the first
// match wins, and settings.size() means there is no such line.
std::size_t FindSetting(const TChartSettings& settings, const std::string& key) {
  for (std::size_t i = 0; i < settings.size(); ++i)
    if (settings[i].size() > key.size() && settings[i].compare(0, key.size(), key) == 0 &&
        settings[i][key.size()] == '=')
      return i;
  return settings.size();
}

bool ReadFlag(const TChartSettings& settings, const char* key, bool absent) {
  auto value = ChartSetting(settings, key);
  return value ? QyStrToBool(*value, false, absent) : absent;
}

}  // namespace

// A line "Legend=" gives an empty string, while no line at all gives nullopt.
std::optional<std::string> ChartSetting(const TChartSettings& settings, const std::string& key) {
  const std::size_t i = FindSetting(settings, key);
  if (i == settings.size()) return std::nullopt;
  return settings[i].substr(key.size() + 1);
}

void WriteChartSetting(TChartSettings& settings, const std::string& key, const std::string& value) {
  const std::size_t i = FindSetting(settings, key);
  if (value.empty()) {
    if (i < settings.size()) settings.erase(settings.begin() + std::ptrdiff_t(i));
  } else if (i < settings.size()) {
    // The line is replaced where it stands, so the order of the settings is kept.
    settings[i] = key + "=" + value;
  } else {
    settings.push_back(key + "=" + value);
  }
}

TChartOptions TChartOptions::Read(const TChartSettings& settings) {
  TChartOptions o;
  o.ThreeD = ChartSetting(settings, "Look").value_or("2D") == "3D";
  if (auto depth = ChartSetting(settings, "Depth")) {
    // Text that is no number leaves the default of 50. The range is not checked here.
    if (auto n = TryQyStrToInt(*depth)) o.Depth = *n;
  }
  o.Axis = ReadFlag(settings, "Axis", true);
  o.Walls = ReadFlag(settings, "Walls", true);
  o.Grid = ReadFlag(settings, "Grid", false);
  o.Marks = ReadFlag(settings, "Marks", false);
  o.Trend = ReadFlag(settings, "Trend", false);
  o.Legend = ChartSetting(settings, "Legend").value_or("");
  o.BackWallColor = ChartSetting(settings, "BackWallColor").value_or("");
  return o;
}

void WriteChartDepth(TChartSettings& settings, int depth) {
  WriteChartSetting(settings, "Depth",
                    depth == TChartOptions::kDefaultDepth ? "" : std::to_string(depth));
}

void WriteChartLegend(TChartSettings& settings, int item) {
  // The places stand in the order of the item numbers. Item 4, like any number outside 0 to 3,
  // gives an empty value, which removes the line.
  static const std::array<const char*, 4> kPlaces = {"Left", "Right", "Top", "Bottom"};
  WriteChartSetting(settings, "Legend",
                    item >= 0 && item < int(kPlaces.size()) ? kPlaces[std::size_t(item)] : "");
}

void ChooseChartKind(TChartSettings& settings, std::int32_t& reportKind, std::int32_t kind) {
  constexpr std::int32_t kPie = 4;
  reportKind = kind;
  const std::string legend = ChartSetting(settings, "Legend").value_or("");
  // Only Top and Bottom move, to item 1; Left and no legend stay as they are.
  if (kind == kPie && (legend == "Top" || legend == "Bottom")) WriteChartLegend(settings, 1);
}

TPeriodicity ChartPeriodicity(const std::string& fieldName, TDataType type) {
  // The position found is cast to TPeriodicity, so this order has to follow that enumeration.
  static const std::array<const char*, 9> kNames = {"_Day",      "_Week",    "_Month",
                                                    "_2Months",  "_Quarter", "_4Months",
                                                    "_Semester", "_Year",    "_10Days"};
  if (type != dtInteger) return prNone;
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (fieldName == kNames[i]) return TPeriodicity(i);
  return prNone;
}

bool ChartTrendAllowed(TPeriodicity periodicity, std::size_t valueFields, bool pie) {
  return periodicity != prNone && valueFields == 1 && !pie;
}

std::optional<TChartPoints> GroupChartPoints(const std::vector<std::string>& groupKeys,
                                             const std::vector<std::string>& labels,
                                             const std::vector<std::vector<long double>>& values) {
  if (values.size() > kMaxChartSeries) return std::nullopt;
  TChartPoints out;
  out.Series.resize(values.size());
  for (std::size_t r = 0; r < groupKeys.size(); ++r) {
    // Only neighbouring rows join: keys A, A, B, A with values 1, 2, 3, 4 give three points of 3,
    // 3 and 4. The first row always opens a point, so back() below has one to add to.
    if (r == 0 || groupKeys[r] != groupKeys[r - 1]) {
      out.Labels.push_back(r < labels.size() ? labels[r] : "");
      for (auto& series : out.Series) series.push_back(0);
    }
    // A column shorter than the keys counts as 0 for the rows it lacks.
    for (std::size_t s = 0; s < values.size(); ++s)
      out.Series[s].back() += r < values[s].size() ? values[s][r] : 0;
  }
  return out;
}

}  // namespace qy
