// The run device's services to the report fields: the page and block state
// they lay out with, the run's values, the current row's data, formulas
// evaluated in the field's block, where the files their values name are
// read from, and the barcodes the barcode library draws.
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "env/barcode_image.h"
#include "env/data_params.h"
#include "env/environment.h"
#include "env/formula/segment.h"
#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/utf8.h"
#include "platform/wmf/cairo_canvas.h"
#include "report/model/float_block.h"
#include "report/model/report_field.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"
#include "report/run/report_formula.h"

namespace qy {
namespace {

// The value of an evaluated formula's first segment, in the segment's type.
TValue FieldFormulaResult(TSegment& result) {
  switch (result.Type) {
    case dtBoolean: return TValue::Boolean(result.GetAsBoolean());
    case dtDateTime: return TValue::DateTime(static_cast<TDateTime>(result.GetAsFloat()));
    case dtInteger:
    case dtFloat: return TValue::Float(result.GetAsFloat());
    default: return TValue::Text(result.GetAsString());
  }
}

// Barcodes are drawn at print resolution whatever the device's: a bar edge
// off by one dot is then far below a module's width. A field larger than
// a page gets fewer dots an inch rather than a picture too large to hold.
constexpr int kBarcodeDotsPerInch = 600;
constexpr double kMaxBarcodeDots = 1 << 25;

bool BarcodeLibraryInstalled() {
  return Process().Env && FileExists(Environment().BinPath() + QYBAR_FILE_NAME);
}

std::uint32_t BarcodePixel(TColor color) {  // 0x00BBGGRR to the picture's 0xRRGGBB
  return (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
}

double BarcodeDotsPerMilliCm(const TFieldBarcode& barcode) {
  const double perMilliCm = kBarcodeDotsPerInch / 2540.0;
  const double dots = double(barcode.Width) * barcode.Height * perMilliCm * perMilliCm;
  return dots > kMaxBarcodeDots ? perMilliCm * std::sqrt(kMaxBarcodeDots / dots) : perMilliCm;
}

TBarcodeParams BarcodeRecord(const TFieldBarcode& barcode) {
  TBarcodeParams params{};
  params.Symbology = barcode.Symbology;
  params.ShowText = barcode.PrintValue;
  params.AddCheckDigit = barcode.CheckDigit;
  params.Orientation = barcode.Orientation;
  params.ShowCheckDigit = barcode.PrintCheckDigit;
  params.NominalSize = barcode.NominalSize;
  params.Options = static_cast<std::int32_t>(barcode.Options);
  params.BarColor = barcode.Foreground;
  params.BackColor = barcode.Background;
  return params;
}

TBarcodeFont BarcodeFontOf(const page::TFont& font) {
  TBarcodeFont f;
  f.Name = font.Name;
  f.Height = font.Size;
  f.Bold = font.Style & page::fsBold;
  f.Italic = font.Style & page::fsItalic;
  f.Underline = font.Style & page::fsUnderline;
  f.StrikeOut = font.Style & page::fsStrikeOut;
  return f;
}

// Every dot takes the nearer of the bar and background colours: the text's
// anti-aliased edges go, and the picture keeps two colours, which page
// writers store losslessly.
void KeepTwoColours(Picture& picture, std::uint32_t bar, std::uint32_t back) {
  const auto distance = [](const std::uint8_t* p, std::uint32_t rgb) {
    int d = 0;
    for (int k = 0; k < 3; ++k) d += std::abs(int(p[k]) - int(rgb >> (16 - 8 * k) & 0xFF));
    return d;
  };
  for (int y = 0; y < picture.Height(); ++y) {
    std::uint8_t* row = picture.Row(y);
    for (int x = 0; x < picture.Width(); ++x) {
      std::uint8_t* p = row + 3 * x;
      const std::uint32_t rgb = distance(p, bar) <= distance(p, back) ? bar : back;
      p[0] = std::uint8_t(rgb >> 16), p[1] = std::uint8_t(rgb >> 8), p[2] = std::uint8_t(rgb);
    }
  }
  picture.SetFormat(Picture::PixelFormat::pf4bit);
}

}  // namespace

std::optional<TFieldDevice::TBarcodeInfo> TRunFieldDevice::BarcodeInfo(std::int32_t symbology) {
  if (!BarcodeLibraryInstalled()) return std::nullopt;
  TBarcodeParams params{};
  TBarcodeInfo info;
  if (GetBarcodeInfo(symbology, params) == symbology)
    info = {params.NominalWidth, params.NominalHeight};
  return info;
}

std::optional<std::shared_ptr<const Picture>> TRunFieldDevice::MakeBarcode(
    const TFieldBarcode& barcode) {
  if (!BarcodeLibraryInstalled()) return std::nullopt;
  TBarcodeParams params = BarcodeRecord(barcode);
  TMetafilePicture metafile;
  MakeBarcodeImage(metafile, params, barcode.Width, barcode.Height, BarcodeFontOf(barcode.Font),
                   barcode.Value, barcode.ReportErrors);
  if (metafile.Empty()) return std::shared_ptr<const Picture>();
  const double scale = BarcodeDotsPerMilliCm(barcode);
  Picture picture =
      wmf::RenderWmf(metafile.Bits, static_cast<int>(std::lround(barcode.Width * scale)),
                     static_cast<int>(std::lround(barcode.Height * scale)));
  if (picture.Empty()) return std::shared_ptr<const Picture>();
  KeepTwoColours(picture, BarcodePixel(barcode.Foreground), BarcodePixel(barcode.Background));
  return std::make_shared<const Picture>(std::move(picture));
}

std::int32_t TReportDevice::FieldMaxCurrentPy() const {
  // Placing the page-skip block to find the lowest row moves only that block.
  return const_cast<TReportDevice*>(this)->MaxCurrentPy();
}

std::int32_t TReportDevice::PageTopMargin() const {
  return document_ ? document_->TopMarginPx() : 0;
}

TFieldBlockFlow TReportDevice::BlockFlow(const TReportBlock& block) const {
  TFieldBlockFlow flow;
  if (const TFloatBlock* floating = block.AsFloatBlock()) {
    flow.Floating = floating->Floating();
    flow.Upstream = floating->Upstream();
    flow.FitFieldsToBlock = floating->FitFieldsToBlock;
    flow.BottomSpacing = floating->BottomSpacing;
    flow.FreeSpaceAfter = floating->FreeSpaceAfter;
  }
  return flow;
}

const TFormatSettings& TReportDevice::UserFormat() const {
  if (!userFormat_) userFormat_ = EnvironmentFormats();
  return *userFormat_;
}

std::string TReportDevice::LanguageText(std::uint16_t number) const { return LangStr(number); }

const TValue* TReportDevice::DataValue(const TReportField& field) {
  if (field.SourceKind() != srData || field.DbFieldName.empty() || !Data || !Data->Active())
    return nullptr;
  // Asked several times a row: the field keeps the value, read again when
  // the rows show another; its own name is not copied (a crosstab column's
  // name takes its column's key value).
  if (CrosstabColumn < 0 || !IsCrosstabColumn(field))
    return Data->FindFieldValue(field.DbFieldName, field.DataCache());
  return CrosstabDataValue(field);
}

std::shared_ptr<const Picture> TReportDevice::DataPicture(const TReportField& field) {
  const TValue* value = DataValue(field);
  if (!value || value->IsNull()) return nullptr;
  return Report().PipePicture(std::int32_t(QyStrToHandle(value->AsText(), false)));
}

const TValue* TReportDevice::CrosstabDataValue(const TReportField& field) {
  return Data->FindFieldValue(DataFieldName(field), field.DataCache());
}

namespace {

// The error's detail followed by the field's name and its formula, with a
// caret under the character where the error was found (when it was).
std::string FormulaErrorPlace(const ECorvalenError& e, const TReportField& field,
                              const TQyFormula& formula) {
  std::string place = e.Detail();
  if (!place.empty()) place += "\r\n";
  const std::string prefix = field.Block().Name() + "." + field.Name() + " : ";
  place += prefix + formula.Text;
  if (formula.ErrorLength > 0)
    place +=
        "\r\n" + std::string(utf8::Length(prefix) + std::size_t(formula.ErrorStart), ' ') + "^";
  return place;
}

}  // namespace

TValue TReportDevice::EvaluateFormula(TReportField& field, const std::string& script) {
  if (script.empty() || script.front() != '(' || !LoadedReport) return TValue::Text(script);
  TQyFormula& formula = LoadedReport->Formula(&field.Block(), script);
  try {
    formula.Evaluate();
  } catch (const ECorvalenError& e) {
    RaiseError(e.Number(), FormulaErrorPlace(e, field, formula));
  }
  try {
    TValue value = FieldFormulaResult(formula.GetSegments(0));
    formula.DisableCircRef();
    return value;
  } catch (...) {
    formula.DisableCircRef();
    throw;
  }
}

std::string TReportDevice::ExpandPortableFileName(const std::string& name,
                                                  const std::string& defaultExtension) const {
  if (Process().Env)
    return Environment().ExpandPortableFileName(name, report_.ReportDir, defaultExtension);
  if (std::filesystem::path(name).has_extension()) return name;
  return name + defaultExtension;
}

TFieldFileRules TReportDevice::FileRules() const {
  TFieldFileRules rules;
  rules.Confined = !Process().qyWebsiteRootPath.empty();
  const std::string folder =
      std::filesystem::path(report_.QualifiedReportName()).parent_path().string();
  if (!folder.empty()) rules.Folders.push_back(folder);
  return rules;
}

std::shared_ptr<const Picture> TReportDevice::Display(const std::string& displayer, std::int32_t,
                                                      std::int32_t, const std::string&,
                                                      const std::string&, TDataType) {
  // No displayer library is installed with the suite.
  RaiseError(Msg::DisplayerNotFound, displayer);
}

}  // namespace qy
