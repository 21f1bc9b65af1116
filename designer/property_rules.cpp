/*
 * Holds the decisions behind property editing as plain functions, without a window: settings are
 * decoded from stored texts and encoded again, choices are checked, and sizes, levels and captions
 * are worked out. Input that does not fit mostly leads to a default or to an empty optional, not
 * to an error. The functions share no changing state; each works on its arguments, and only the
 * chart writer changes a list of the caller's. Reading and writing come in pairs that must agree
 * on names, order and defaults. The sample sizes use the rounding of the layout commands.
 */
#include "designer/property_rules.h"

#include <algorithm>
#include <cmath>

#include "designer/layout_commands.h"
#include "lib/conversions.h"
#include "lib/messages.h"

namespace qy::design {

namespace {

// Gives one part more than there are semicolons, so an empty text yields one empty part. The parts
// are views into the caller's text and last no longer than it does.
std::vector<std::string_view> SplitSemicolons(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t p = text.find(';');
    parts.push_back(text.substr(0, p));
    if (p == std::string_view::npos) return parts;
    text.remove_prefix(p + 1);
  }
}

}  // namespace

// ----- Barcode format -------------------------------------------------------

TBarcodeFormat DecodeBarcodeFormat(std::string_view text) {
  // All or nothing: one bad part drops the whole text in favour of the default format, so good
  // parts are never mixed with defaults.
  const TBarcodeFormat fallback;
  if (text.empty()) return fallback;
  const std::vector<std::string_view> parts = SplitSemicolons(text);
  if (parts.size() != 8) return fallback;
  const std::optional<std::int32_t> symbology = TryQyStrToInt(parts[0]);
  const std::optional<std::int32_t> orientation = TryQyStrToInt(parts[1]);
  if (!symbology || *symbology < 0 || *symbology > 255) return fallback;
  if (!orientation || *orientation < 0 || *orientation > 2) return fallback;
  TBarcodeFormat format;
  format.Symbology = *symbology;
  format.Orientation = *orientation;
  for (std::size_t i = 0; i < format.Flags.size(); ++i) {
    // The flags follow the two numbers, hence the offset of 2. Eight parts leave room for six
    // flags; a change to their number must change the count tested above, or encoded texts would
    // no longer decode.
    const std::optional<bool> flag = TryQyStrToBool(parts[i + 2]);
    if (!flag) return fallback;
    format.Flags[i] = *flag;
  }
  return format;
}

std::string EncodeBarcodeFormat(const TBarcodeFormat& format) {
  std::string text = std::to_string(format.Symbology) + ";" + std::to_string(format.Orientation);
  for (bool flag : format.Flags) text += flag ? ";1" : ";0";
  return text;
}

bool BarcodeMarginsAllowed(int symbology) {
  return (symbology >= 0 && symbology <= 7) || symbology == 10 ||
         (symbology >= 19 && symbology <= 24);
}

// Both numbers also lie in the range that BarcodeMarginsAllowed accepts, so bearers are never
// offered without margins.
bool BarcodeBearersAllowed(int symbology) { return symbology == 6 || symbology == 7; }

// ----- Calculations ---------------------------------------------------------

std::vector<TCalcMode> CalcCatalogue(TCalcCategory category, TDataType type) {
  // Relies on the order of TDataType: every type after dtDateTime has no calculation at all, not
  // even a formula.
  if (type > dtDateTime) return {};
  switch (category) {
    case ccInfo:
      if (type == dtString) return {cmTitle};
      if (type == dtDateTime) return {cmDate, cmTime, cmNow};
      return {cmNumberOfPages, cmPageNumber};
    case ccVertical:
      if (type == dtString) return {cmConcat, cmPrecalcConcat};
      if (type == dtDateTime)
        return {cmAverage, cmMax, cmMin, cmAutoInc, cmPrecalcAverage, cmPrecalcMax, cmPrecalcMin};
      if (type == dtInteger)
        return {cmMax,     cmMin,        cmSum,        cmSumOfPage,  cmCount,
                cmAutoInc, cmPrecalcMax, cmPrecalcMin, cmPrecalcSum, cmPrecalcCount};
      return {cmAverage,    cmMax,        cmMin,        cmSum,
              cmSumOfPage,  cmCount,      cmAutoInc,    cmPrecalcAverage,
              cmPrecalcMax, cmPrecalcMin, cmPrecalcSum, cmPrecalcCount};
    case ccFormula: return {cmFormula};
  }
  return {};
}

// The way back from a mode to its category. Modes not listed count as vertical, so a new mode of
// another category needs its own case here.
TCalcCategory CalcCategoryOf(TCalcMode mode) {
  switch (mode) {
    case cmFormula: return ccFormula;
    case cmDate:
    case cmTime:
    case cmNow:
    case cmNumberOfPages:
    case cmPageNumber:
    case cmTitle: return ccInfo;
    default: return ccVertical;
  }
}

bool CalcCategoriesEnabled(TDataType type) {
  return type != dtBoolean && type != dtMemo && type != dtImage;
}

// Says which inputs a mode needs, and CalcApplication collects them accordingly. A mode that is
// not listed asks for none.
TCalcOptions CalcOptionsOf(TCalcMode mode) {
  switch (mode) {
    case cmFormula: return coFormula;
    case cmAverage:
    case cmMax:
    case cmMin:
    case cmSum:
    case cmConcat:
    case cmPrecalcAverage:
    case cmPrecalcMax:
    case cmPrecalcMin:
    case cmPrecalcSum:
    case cmPrecalcConcat: return coBaseLevel;
    case cmSumOfPage: return coBaseOnly;
    case cmCount:
    case cmPrecalcCount: return coLevel;
    case cmAutoInc: return coAutoInc;
    default: return coEmpty;
  }
}

// An empty result means that the choice is incomplete or unticked and there is nothing to apply.
std::optional<TCalcSetting> CalcApplication(const TCalcChoice& choice) {
  if (!choice.CalcChecked) return std::nullopt;
  // The formula category settles the mode by itself, so choice.Mode is not looked at and may be
  // empty.
  if (choice.Category == ccFormula) {
    if (!choice.FormulaHasText) return std::nullopt;
    return TCalcSetting{cmFormula, {}, {}};
  }
  if (!choice.Mode) return std::nullopt;
  TCalcSetting setting{*choice.Mode, {}, {}};
  // Outside the vertical category the mode is the whole setting; base and level stay empty,
  // whatever the choice still holds.
  if (choice.Category != ccVertical) return setting;
  switch (CalcOptionsOf(*choice.Mode)) {
    case coBaseLevel:
    case coBaseOnly:
      // A sum without a base field is not applied. With the base "Total" and BaseLevel 2 the
      // setting carries both; a count takes CountLevel instead and no base.
      if (choice.BaseField.empty()) return std::nullopt;
      setting.Base = choice.BaseField;
      setting.Level = choice.BaseLevel;
      break;
    case coLevel: setting.Level = choice.CountLevel; break;
    default: break;
  }
  return setting;
}

// ----- Chart settings -------------------------------------------------------

namespace {

const char* const kLegendPositions[] = {"Left", "Right", "Top", "Bottom"};
const char* const kLegendTexts[] = {"Description", "Value", "Percent"};

std::optional<std::string> ChartValue(const std::vector<std::string>& params,
                                      std::string_view name) {
  for (const std::string& p : params) {
    // The "=" must follow the name directly, so "Legend" does not match "LegendText=Value". The
    // length test comes first and keeps the index inside the entry. The first match wins, and
    // "Depth=" gives an empty text, not a missing one.
    if (p.size() > name.size() && p.compare(0, name.size(), name) == 0 && p[name.size()] == '=')
      return p.substr(name.size() + 1);
  }
  return std::nullopt;
}

bool ChartFlag(const std::vector<std::string>& params, std::string_view name, bool fallback) {
  const std::optional<std::string> v = ChartValue(params, name);
  // The fallback serves only a missing entry: one that is present with anything but "1" is false,
  // even where the fallback is true.
  return v ? *v == "1" : fallback;
}

void PutChartValue(std::vector<std::string>& params, std::string_view name,
                   const std::optional<std::string>& value) {
  const auto named = [name](const std::string& p) {
    return p.size() > name.size() && p.compare(0, name.size(), name) == 0 && p[name.size()] == '=';
  };
  // Changes the first match, the one ChartValue reads. It is replaced in place, so the order of
  // the list and the entries with other names are kept; without a value it is removed.
  const auto it = std::find_if(params.begin(), params.end(), named);
  if (!value) {
    if (it != params.end()) params.erase(it);
    return;
  }
  std::string entry = std::string(name) + "=" + *value;
  if (it != params.end()) *it = std::move(entry);
  else params.push_back(std::move(entry));
}

template <std::size_t N>
int IndexOfWord(const std::optional<std::string>& value, const char* const (&words)[N], int none) {
  if (!value) return none;
  // An unknown word gives the same answer as a missing entry; case counts.
  for (std::size_t i = 0; i < N; ++i)
    if (*value == words[i]) return int(i);
  return none;
}

}  // namespace

TChartSettings ReadChartSettings(const std::vector<std::string>& params) {
  TChartSettings s;
  s.ThreeD = ChartValue(params, "Look") == std::optional<std::string>("3D");
  if (const auto depth = ChartValue(params, "Depth")) {
    // Held between 1 and 100: "250" reads as 100 and "0" as 1. A text that is no number leaves the
    // struct's own default.
    if (const auto n = TryQyStrToInt(*depth)) s.Depth = std::clamp<std::int32_t>(*n, 1, 100);
  }
  // Axis and walls are on when nothing is said, the other flags off.
  s.Axis = ChartFlag(params, "Axis", true);
  s.Walls = ChartFlag(params, "Walls", true);
  s.Grid = ChartFlag(params, "Grid", false);
  s.Marks = ChartFlag(params, "Marks", false);
  s.Trend = ChartFlag(params, "Trend", false);
  s.LegendShadow = ChartFlag(params, "LegendShadow", false);
  s.WallColor = ChartValue(params, "BackWallColor").value_or("");
  // Position 4, one past the last word, stands for no position given.
  s.LegendPosition = IndexOfWord(ChartValue(params, "Legend"), kLegendPositions, 4);
  s.LegendText = IndexOfWord(ChartValue(params, "LegendText"), kLegendTexts, 0);
  return s;
}

void WriteChartSettings(const TChartSettings& s, std::vector<std::string>& params) {
  const auto flag = [](bool b) { return std::optional<std::string>(b ? "1" : "0"); };
  PutChartValue(params, "Look", s.ThreeD ? "3D" : "2D");
  // A depth of 50 is expressed by having no entry, so an older one is removed.
  PutChartValue(params, "Depth",
                s.Depth == 50 ? std::nullopt : std::optional<std::string>(std::to_string(s.Depth)));
  PutChartValue(params, "Axis", flag(s.Axis));
  PutChartValue(params, "Walls", flag(s.Walls));
  PutChartValue(params, "Grid", flag(s.Grid));
  PutChartValue(params, "Marks", flag(s.Marks));
  PutChartValue(params, "Trend", flag(s.Trend));
  PutChartValue(params, "LegendShadow", flag(s.LegendShadow));
  // The colour is kept only while the walls are shown; switching them off removes its entry.
  PutChartValue(
      params, "BackWallColor",
      s.Walls && !s.WallColor.empty() ? std::optional<std::string>(s.WallColor) : std::nullopt);
  // A position outside 0 to 3 removes the entry, which ReadChartSettings reads back as 4.
  PutChartValue(params, "Legend",
                s.LegendPosition >= 0 && s.LegendPosition < 4
                    ? std::optional<std::string>(kLegendPositions[s.LegendPosition])
                    : std::nullopt);
  // Clamped because the number indexes the word table: 7 writes "Percent", -1 writes
  // "Description".
  PutChartValue(params, "LegendText", kLegendTexts[std::clamp(s.LegendText, 0, 2)]);
}

bool ChartAxisEnabled(TGraphicType type) { return type != grPie; }
bool ChartTrendEnabled(TGraphicType type) { return type != grPie && type != grHorizBar; }

// ----- Print sequence -------------------------------------------------------

int PrintSequenceMode(std::string_view formula, const std::optional<std::string>& constant) {
  if (formula.empty()) return 0;
  if (!constant) return 3;
  return constant->find_first_of(";/*.%") == std::string::npos ? 1 : 2;
}

// ----- Field sample ---------------------------------------------------------

TSampleFit FitSample(std::int32_t boxWidth, std::int32_t boxHeight, std::int32_t sampleWidth,
                     std::int32_t sampleHeight) {
  // At least 1, so that an empty sample does not divide by zero.
  const long double w = std::max(sampleWidth, 1), h = std::max(sampleHeight, 1);
  // One scale for both directions keeps the proportions, and 20 units stay free in each. A sample
  // of 400 by 100 in a box of 220 by 120 gets the smaller of 0.5 and 1, so it becomes 200 by 50 at
  // left 10, top 35. Small samples are enlarged: the scale has no limit at 1.
  const long double s = std::min((boxWidth - 20) / w, (boxHeight - 20) / h);
  TSampleFit fit{};
  fit.Width = RoundHalfEven(w * s);
  fit.Height = RoundHalfEven(h * s);
  fit.Left = RoundHalfEven((boxWidth - fit.Width) / 2.0L);
  fit.Top = RoundHalfEven((boxHeight - fit.Height) / 2.0L);
  return fit;
}

std::int32_t PlainSampleWidth(std::int32_t textWidth, std::int32_t leftMargin) {
  // One and a half times the text plus the margin on both sides: 101 with a margin of 4 gives
  // 159.5, rounded to 160.
  return RoundHalfEven(1.5L * textWidth + 2 * leftMargin);
}

// ----- Border templates -----------------------------------------------------

TBorderTemplate BorderTemplate(int index, long double cm) {
  // Only template 2 depends on cm: at 40 its last value is 20. Numbers without a case get the
  // plain default.
  switch (index) {
    case 1: return {{2, 2, 10, 10}, 0};
    case 2: return {{2, 2, 2, 2}, 0.5L * cm};
    case 3: return {{2, 2, 2, 2}, 100};
    case 4: return {{2, 0, 0, 0}, 0};
    case 5: return {{0, 2, 0, 0}, 0};
    case 6: return {{0, 4, 0, 2}, 0};
    case 7: return {{0, 2, 0, 4}, 0};
    default: return {{2, 2, 2, 2}, 0};
  }
}

// ----- Names, font sizes, levels, captions ----------------------------------

bool NameAllowed(std::string_view name) {
  // Looks at the characters only, so an empty name passes and has to be caught by the caller if it
  // matters.
  return name.find_first_of(kForbiddenNameChars) == std::string_view::npos;
}

std::optional<std::int32_t> TypedFontSize(std::string_view text) {
  // Four digits at most, so the number cannot overflow. Signs and blanks are refused, while a
  // number that is too small, such as "0", is raised to the minimum.
  if (text.empty() || text.size() > 4) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::max(kMinFontSize, TryQyStrToInt(text).value_or(kMinFontSize));
}

std::int32_t SteppedFontSize(std::int32_t size, std::int32_t step) {
  return std::max(kMinFontSize, size + step);
}

TSlaveLevels RaiseTopLevel(TSlaveLevels levels, std::int32_t top) {
  // The top may not lie below the bottom, so the other end is pulled along: raising the top to 3
  // over a bottom of 2 gives 3 and 3. LowerBottomLevel does the same from the other end.
  levels.Top = top;
  levels.Bottom = std::max(levels.Bottom, top);
  return levels;
}

TSlaveLevels LowerBottomLevel(TSlaveLevels levels, std::int32_t bottom) {
  levels.Bottom = bottom;
  levels.Top = std::min(levels.Top, bottom);
  return levels;
}

std::array<std::uint16_t, 3> AnchorAlignmentTexts(TAnchorSide side) {
  if (side == asLeft || side == asRight) return {15523, 15524, 15526};
  return {15522, 15524, 15525};
}

// dtInteger and the type right after it share one item, and later types move up by one. Both
// directions count on the enum's order.
int DataTypeItem(TDataType type) { return type > dtInteger ? int(type) - 1 : int(type); }

// Not a full inverse: where two types share an item, only one of them can come back.
TDataType ItemDataType(int item) { return item == 0 ? dtString : TDataType(item + 1); }

std::uint16_t ConstantCaption(TDataType type) {
  if (type == dtMemo) return Msg::ConstTextFileCaption;
  if (type == dtImage) return Msg::ConstImageFileCaption;
  return Msg::ConstValueCaption;
}

// In a chart block only items 0 to 3 remain, which ItemDataType turns into dtString and the types
// numbered 2 to 4.
bool DataTypeItemEnabled(int item, bool chartBlock) { return !chartBlock || item < 4; }

}  // namespace qy::design
