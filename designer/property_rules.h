// The rules of the design view's property pages that need no window: the
// barcode format of a field, the catalogue of calculations by category and
// data type and the rule that decides when a calculation choice is complete,
// a chart block's settings in its parameter list, the print sequence mode of
// a block's formula, the geometry of the field sample, the border templates,
// the names a block or field may take, the font size typed or stepped, the
// slave levels and the captions of the anchor alignments.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/datatypes.h"
#include "report/model/block_host.h"
#include "report/model/graphic_block.h"
#include "report/model/report_field.h"

namespace qy::design {

// ----- Barcode format: "symbology;orientation;f1;...;f6", the six flags in
// the order print value, check character, print check character, nominal
// size, margin marks, bearers.
inline constexpr const char* kDefaultBarcodeFormat = "8;0;1;0;0;0;0;0";
enum TBarcodeFlag : std::uint8_t {
  bfPrintValue,
  bfCheck,
  bfPrintCheck,
  bfNominalSize,
  bfPrintMargins,
  bfPrintBearers
};
struct TBarcodeFormat {
  int Symbology = 8;
  int Orientation = 0;  // 0 horizontal, 1 descending, 2 ascending
  std::array<bool, 6> Flags{true, false, false, false, false, false};
  bool operator==(const TBarcodeFormat&) const = default;
};
// An empty or malformed format (not eight parts, a number that is not one,
// a symbology above 255, an orientation above 2) reads as the default.
TBarcodeFormat DecodeBarcodeFormat(std::string_view text);
std::string EncodeBarcodeFormat(const TBarcodeFormat& format);
// "Marques en marge": the symbologies 0 to 7, 10 and 19 to 24.
bool BarcodeMarginsAllowed(int symbology);
// "Cadre": ITF-14 and ITF-6 (6 and 7).
bool BarcodeBearersAllowed(int symbology);

// ----- Calculations
enum TCalcCategory : std::uint8_t { ccInfo = 1, ccVertical = 2, ccFormula = 3 };
// The calculations a category offers for a data type, in mode order.
std::vector<TCalcMode> CalcCatalogue(TCalcCategory category, TDataType type);
// The text naming a mode in the list.
inline std::uint16_t CalcModeText(TCalcMode mode) { return std::uint16_t(1698 + mode); }
// The category radio button a field's mode checks.
TCalcCategory CalcCategoryOf(TCalcMode mode);
// Whether the information and vertical categories may be chosen.
bool CalcCategoriesEnabled(TDataType type);
// The options page a mode shows.
enum TCalcOptions : std::uint8_t {
  coEmpty,
  coFormula,
  coBaseLevel,
  coBaseOnly,
  coLevel,
  coAutoInc
};
TCalcOptions CalcOptionsOf(TCalcMode mode);

// What the calculation page shows when a control changed.
struct TCalcChoice {
  bool CalcChecked = true;  // "Champ calculé"
  TCalcCategory Category = ccVertical;
  std::optional<TCalcMode> Mode;  // the list's choice
  bool FormulaHasText = false;    // "Calcul par formule"
  std::string BaseField;          // empty: none chosen
  std::string BaseLevel;          // the text of the base+level page's level
  std::string CountLevel;         // the text of the level page's level
};
// What the field is given when the choice is complete: mode, base field
// name and level text (empty for the options the mode does not use).
struct TCalcSetting {
  TCalcMode Mode;
  std::string Base, Level;
  bool operator==(const TCalcSetting&) const = default;
};
std::optional<TCalcSetting> CalcApplication(const TCalcChoice& choice);

// ----- Chart block settings kept in its parameter list ("name=value").
struct TChartSettings {
  bool ThreeD = false;
  int Depth = 50;
  bool Axis = true, Walls = true, Grid = false, Marks = false;
  bool Trend = false, LegendShadow = false;
  std::string WallColor;   // the document's name of the colour; empty: white
  int LegendPosition = 4;  // left, right, top, bottom, none
  int LegendText = 0;      // description, value, percent
  bool operator==(const TChartSettings&) const = default;
};
TChartSettings ReadChartSettings(const std::vector<std::string>& params);
// Writes the settings' entries; entries the page does not own stay.
void WriteChartSettings(const TChartSettings& settings, std::vector<std::string>& params);
bool ChartAxisEnabled(TGraphicType type);
bool ChartTrendEnabled(TGraphicType type);

// ----- Print-before and print-after formulas of a block: 0 none, 1 a
// single block name, 2 a fixed sequence, 3 a sequence the formula works out.
// `constant` is the formula's value when it is a constant.
int PrintSequenceMode(std::string_view formula, const std::optional<std::string>& constant);

// ----- Field sample, in pixels
struct TSampleFit {
  std::int32_t Left, Top, Width, Height;
  bool operator==(const TSampleFit&) const = default;
};
// The sample of that size scaled to the box less 10 pixels a side, centred.
TSampleFit FitSample(std::int32_t boxWidth, std::int32_t boxHeight, std::int32_t sampleWidth,
                     std::int32_t sampleHeight);
// The sample's width for a plain value: 1.5 times the text plus its margins.
std::int32_t PlainSampleWidth(std::int32_t textWidth, std::int32_t leftMargin);

// ----- Border templates 0 to 7: widths left, top, right, bottom (tenths of
// a millimetre) and the radius in the document unit (`cm`: one centimetre
// in that unit).
struct TBorderTemplate {
  std::array<int, 4> Widths;
  long double Radius;
};
TBorderTemplate BorderTemplate(int index, long double cm);

// ----- Names of blocks and fields
inline constexpr const char* kForbiddenNameChars = ".;:@\\/+";
bool NameAllowed(std::string_view name);

// ----- Font size: the smallest size the pages give.
inline constexpr std::int32_t kMinFontSize = 4;
// The typed size; none for a text that is not a whole number.
std::optional<std::int32_t> TypedFontSize(std::string_view text);
std::int32_t SteppedFontSize(std::int32_t size, std::int32_t step);

// ----- Slave levels: the other level follows so that top <= bottom.
struct TSlaveLevels {
  std::int32_t Top, Bottom;
  bool operator==(const TSlaveLevels&) const = default;
};
TSlaveLevels RaiseTopLevel(TSlaveLevels levels, std::int32_t top);
TSlaveLevels LowerBottomLevel(TSlaveLevels levels, std::int32_t bottom);

// ----- Anchor alignment captions (three text numbers) for a side.
std::array<std::uint16_t, 3> AnchorAlignmentTexts(TAnchorSide side);

// ----- Data type radio group: item of a type, and type of an item.
int DataTypeItem(TDataType type);
TDataType ItemDataType(int item);

// The label of a constant: a memo's and an image's are file names.
std::uint16_t ConstantCaption(TDataType type);
// Whether the item may be chosen: a chart block's fields hold no memo,
// image or frame.
bool DataTypeItemEnabled(int item, bool chartBlock);

}  // namespace qy::design
