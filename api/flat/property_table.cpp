#include "api/flat/property_table.h"

#include <cmath>
#include <vector>

#include "api/flat/dll_quillory.h"
#include "api/flat/flat_library.h"
#include "env/data_params.h"
#include "env/db_fields.h"
#include "env/environment.h"
#include "lib/conversions.h"
#include "lib/dates.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/strings.h"
#include "output/pdf/pdf_types.h"
#include "report/model/document.h"
#include "report/model/float_block.h"
#include "report/model/report_block.h"
#include "report/model/report_field.h"
#include "report/run/device_report.h"
#include "report/run/report_device.h"

namespace qy::flat {

namespace {

// What one handle reaches, the page found only when a row needs it.
struct TTarget {
  TDllQuillory* c = nullptr;
  TReportObject* object = nullptr;  // the report object of an object handle
  TDataParam* param = nullptr;
  TDbField* dbField = nullptr;
  TDocument* page = nullptr;
  TDocument& Page() {
    if (!page) page = &c->LoadedReport().Document();
    return *page;
  }
  TReportObject& Object() { return object ? *object : Page(); }
  TReportElement& Element() { return *static_cast<TReportElement*>(object); }
  TReportBlock& Block() { return *static_cast<TReportBlock*>(object); }
  TFloatBlock& FloatBlock() { return *static_cast<TFloatBlock*>(object); }
  TReportField& Field() { return *static_cast<TReportField*>(object); }
  TModelDevice& Device() { return *Object().Device(); }
  // The component's current output device; a report must be loaded.
  TReportDevice& OutputDevice() {
    if (!c->HeldReport()) RaiseError(Msg::MissingReportName, "Device");
    return *c->CurrentDevice();
  }
};

using TTextGet = std::string (*)(TTarget&);
using TTextSet = void (*)(TTarget&, const std::string&);
using TNumGet = long double (*)(TTarget&);
using TNumSet = void (*)(TTarget&, long double);

struct TTextRow {
  std::int32_t number;
  const char* name;
  std::uint16_t kinds;
  TTextGet get;
  TTextSet set;
};
struct TNumRow {
  std::int32_t number;
  const char* name;
  std::uint16_t kinds;
  TForm form;
  TNumGet get;
  TNumSet set;
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end;
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

const TFormatSettings& NumberText() {
  static const TFormatSettings internal = TFormatSettings::Internal();
  if (InternalNumberFormat || !Process().Env) return internal;
  return Process().Env->UserFormat;
}

std::string FloatText(long double v) { return FloatToStrGeneral(v, NumberText()); }
long double TextFloat(const std::string& text) { return NewStrToFloat(text, NumberText()); }

[[noreturn]] void NotThisKind(std::int32_t number) { RaiseError(Msg::BadPropertyId, std::to_string(number)); }

// A field's style member on or off.
void SetStyleMember(TReportField& field, int member, bool on) {
  const TFieldStyles bit = TFieldStyles(1u << member);
  field.SetStyle(on ? TFieldStyles(field.GetStyle() | bit) : TFieldStyles(field.GetStyle() & ~bit));
}

#define TG [](TTarget & t) -> std::string
#define TS [](TTarget & t, const std::string& v)
#define NG [](TTarget & t) -> long double
#define NS [](TTarget & t, long double v)

const TTextRow kTextRows[] = {
    {1, "AsDateTime", pkField | pkDbField | pkParam, nullptr, nullptr},
    {2, "AsFloat", pkField, TG { return FloatText(t.Field().GetAsFloat()); },
     TS { t.Field().SetAsString(FloatText(TextFloat(v))); }},
    {2, "AsFloat", pkParam, TG { return FloatText(t.param->GetAsFloat()); },
     TS { t.param->SetAsFloat(TextFloat(v)); }},
    {2, "AsFloat", pkDbField, TG { return FloatText(t.dbField->GetAsFloat()); }, nullptr},
    {3, "AsFormatted", pkField, TG { return t.Field().GetAsFormatted(); }, nullptr},
    {4, "AsString", pkField, TG { return t.Field().GetAsString(); }, TS { t.Field().SetAsString(v); }},
    {4, "AsString", pkParam, TG { return t.param->GetAsString(); }, TS { t.param->SetValue(v); }},
    {4, "AsString", pkDbField, TG { return t.dbField->GetAsString(); }, nullptr},
    {5, "ChannelParams", pkComponent, TG { return Lines(t.c->ChannelParams); },
     TS { t.c->ChannelParams = SplitLines(v); }},
    {9, "DatabaseName", pkComponent, TG { return t.c->DatabaseName; }, TS { t.c->DatabaseName = v; }},
    {10, "DbFieldName", pkField, TG { return t.Field().DbFieldName; }, TS { t.Field().DbFieldName = v; }},
    {13, "FontName", pkObject, TG { return t.Object().GetFontName(); }, TS { t.Object().SetFontName(v); }},
    {14, "Format", pkField, TG { return t.Field().Format(); }, TS { t.Field().SetFormat(v); }},
    {16, "ImageName", pkBlock, TG { return t.Block().ImageName; }, TS { t.Block().ImageName = v; }},
    {17, "ModelName", pkComponent, TG { return t.c->ModelName(); }, TS { t.c->SetModelName(v); }},
    {17, "ModelName", pkObject, TG { return t.Object().ModelName(); }, TS { t.Object().SetModelName(v); }},
    {18, "Name", pkElement, TG { return t.Element().Name(); }, TS { t.Element().SetName(v); }},
    {18, "Name", pkDbField, TG { return t.dbField->Name; }, nullptr},
    {18, "Name", pkParam, TG { return t.param->Name(); }, nullptr},
    {19, "PaperSizeName", pkPage, TG { return t.Page().GetPaperSizeName(); },
     TS { t.Page().SetPaperSizeName(v); }},
    {20, "ReportDir", pkComponent, TG { return t.c->ReportDir; }, TS { t.c->ReportDir = v; }},
    {21, "ReportLanguage", pkComponent, TG { return t.c->ReportLanguage(); },
     TS { t.c->SetReportLanguage(v); }},
    {23, "ReportName", pkComponent, TG { return t.c->ReportName(); }, TS { t.c->SetReportName(v); }},
    {24, "Sql", pkComponent, TG { return Lines(t.c->Sql); },
     TS {
       t.c->Close();
       t.c->Sql = SplitLines(v);
     }},
    {25, "Title", pkPage, TG { return t.Page().Title.GetValue(); }, TS { t.Page().Title.SetValue(v); }},
    {27, "SubReportConnectorName", pkComponent, TG { return t.c->SubReportConnectorName; },
     TS { t.c->SubReportConnectorName = v; }},
    {28, "SubReportDatabaseName", pkComponent, TG { return t.c->SubReportDatabaseName; },
     TS { t.c->SubReportDatabaseName = v; }},
    {29, "SubReportSql", pkComponent, TG { return Lines(t.c->SubReportSql); },
     TS { t.c->SubReportSql = SplitLines(v); }},
    {31, "ConnectorName", pkComponent, TG { return t.c->ConnectorName; }, TS { t.c->ConnectorName = v; }},
    // Reading an interactive formula changes nothing: a field that is not
    // interactive has none, and reads empty.
    {32, "InteractiveLinkSubTitleFormula", pkField,
     TG { return t.Field().IsInteractive() ? t.Field().HyperlinkSubTitle : std::string(); },
     TS {
       if (!t.Field().IsInteractive()) t.Field().SetInteractive(true);
       t.Field().HyperlinkSubTitle = v;
     }},
    {37, "InteractiveLinkFilterFormula", pkField,
     TG { return t.Field().IsInteractive() ? t.Field().HyperlinkFilter : std::string(); },
     TS {
       if (!t.Field().IsInteractive()) t.Field().SetInteractive(true);
       t.Field().HyperlinkFilter = v;
     }},
    {38, "PrinterName", pkComponent, TG { return t.c->PrinterName(); }, TS { t.c->SetPrinterName(v); }},
    {39, "QualifiedReportName", pkComponent, TG { return t.c->QualifiedReportName(); }, nullptr},
    {40, "SubReportDataAccess", pkComponent, TG { return t.c->SubReportConnectorName; },
     TS { t.c->SubReportConnectorName = v; }},
    {41, "Hyperlink", pkField, TG { return t.Field().GetHyperlink(); }, TS { t.Field().SetHyperlink(v); }},
    {42, "ModelFormula", pkField, TG { return t.Field().ModelFormula; }, TS { t.Field().ModelFormula = v; }},
    {43, "InteractiveLinkCondition", pkField,
     TG { return t.Field().IsInteractive() ? t.Field().InteractiveFormula : std::string(); },
     TS {
       if (!t.Field().IsInteractive()) t.Field().SetInteractive(true);
       t.Field().InteractiveFormula = v;
     }},
    {46, "LumideskPath", pkComponent, TG { return (void)t, Environment().GetPath(); }, nullptr},
    {48, "PublishParams", pkComponent, TG { return Lines(t.c->PublishParams); },
     TS { t.c->PublishParams = SplitLines(v); }},
    {50, "Formula", pkField, TG { return t.Field().Formula; }, TS { t.Field().Formula = v; }},
    {51, "PrintAfterFormula", pkBlock, TG { return t.Block().PrintAfterFormula; },
     TS { t.Block().PrintAfterFormula = v; }},
    {52, "PrintBeforeFormula", pkBlock, TG { return t.Block().PrintBeforeFormula; },
     TS { t.Block().PrintBeforeFormula = v; }},
    {54, "Description", pkElement, TG { return t.Element().GetDescription(); },
     TS { t.Element().SetDescription(v); }},
    {55, "DisplayerName", pkField, TG { return t.Field().DisplayerName(); },
     TS { t.Field().SetDisplayerName(v); }},
};

const TNumRow kNumRows[] = {
    {101, "Alignment", pkField, TForm::Ordinal, NG { return t.Field().Alignment(); },
     NS { t.Field().SetAlignment(TFieldAlignment(v)); }},
    {102, "AsBoolean", pkParam, TForm::Boolean, NG { return t.param->GetAsBoolean(); },
     NS { t.param->SetAsBoolean(v != 0); }},
    {102, "AsBoolean", pkDbField, TForm::Boolean, NG { return t.dbField->GetAsBoolean(); }, nullptr},
    {104, "BrushColor", pkObject, TForm::Rgb, NG { return t.Object().Brush.Color; },
     NS { t.Object().SetBrushColor(TColor(v)); }},
    {105, "BrushStyle", pkObject, TForm::Ordinal, NG { return int(t.Object().Brush.Style); },
     NS { t.Object().SetBrushStyle(page::TBrushStyle(int(v))); }},
    // Read: the channel's ordinal, plus 1 from the printer on; written
    // values of 1 and more lose that 1 again.
    {110, "Channel", pkComponent, TForm::Integer, NG { return t.c->Channel() + (t.c->Channel() >= chPrinter ? 1 : 0); },
     NS { t.c->SetChannel(std::uint8_t(int(v) >= 1 ? int(v) - 1 : int(v))); }},
    {111, "Compactable", pkFloatBlock, TForm::Boolean, NG { return t.FloatBlock().Compactable; },
     NS { t.FloatBlock().SetCompactable(v != 0); }},
    {111, "Compactable", pkField, TForm::Boolean, NG { return t.Field().GetStyle() & 1; },
     NS { SetStyleMember(t.Field(), 0, v != 0); }},
    {112, "Copies", pkComponent, TForm::Integer, NG { return t.c->Copies(); }, NS { t.c->SetCopies(std::int32_t(v)); }},
    {120, "Duplex", pkPage, TForm::Integer, NG { return t.Page().Duplex; }, NS { t.Page().Duplex = std::int32_t(v); }},
    {121, "EndPage", pkComponent, TForm::Integer, NG { return t.c->EndPage(); }, NS { t.c->SetEndPage(std::int32_t(v)); }},
    {124, "FontBold", pkObject, TForm::Boolean, NG { return t.Object().GetFontBold(); },
     NS { t.Object().SetFontBold(v != 0); }},
    {125, "FontColor", pkObject, TForm::Rgb, NG { return t.Object().GetFontColor(); },
     NS { t.Object().SetFontColor(TColor(v)); }},
    {126, "FontItalic", pkObject, TForm::Boolean, NG { return t.Object().GetFontItalic(); },
     NS { t.Object().SetFontItalic(v != 0); }},
    {127, "FontSize", pkObject, TForm::Integer, NG { return t.Object().GetFontSize(); },
     NS { t.Object().SetFontSize(std::int32_t(v)); }},
    {128, "FontStrikeOut", pkObject, TForm::Boolean, NG { return t.Object().GetFontStrikeOut(); },
     NS { t.Object().SetFontStrikeOut(v != 0); }},
    {129, "FontUnderline", pkObject, TForm::Boolean, NG { return t.Object().GetFontUnderline(); },
     NS { t.Object().SetFontUnderline(v != 0); }},
    {130, "FreeSpaceAfter", pkFloatBlock, TForm::Mm, NG { return t.Device().PYToY(t.FloatBlock().FreeSpaceAfter); },
     NS { t.FloatBlock().SetPFreeSpaceAfter(t.Device().YToPy(v)); }},
    {131, "GroupLevel", pkField | pkFloatBlock, TForm::Integer, NG { return t.Element().GroupLevel; },
     NS { t.Element().SetGroupLevel(std::uint8_t(v)); }},
    {133, "Height", pkObject, TForm::Mm, NG { return t.Object().GetHeight(); }, NS { t.Object().SetHeight(v); }},
    {141, "IsNull", pkField, TForm::Boolean, NG { return t.Field().GetIsNull(); }, nullptr},
    {142, "LeftMargin", pkPage, TForm::Mm, NG { return t.Device().PXToX(t.Page().PLeftMargin); },
     NS { t.Page().PLeftMargin = t.Device().XToPx(v); }},
    {145, "Level", pkFloatBlock, TForm::Integer, NG { return t.Element().GroupLevel; }, nullptr},
    {150, "NumberOfPages", pkComponent, TForm::Integer, NG { return t.OutputDevice().NumberOfPages; }, nullptr},
    {153, "PageNumber", pkComponent, TForm::Integer, NG { return t.OutputDevice().PageNumber; }, nullptr},
    {154, "PaperBin", pkPage, TForm::Integer, NG { return t.Page().Bin; }, NS { t.Page().Bin = std::int32_t(v); }},
    {154, "PaperBin", pkFloatBlock, TForm::Integer, NG { return t.FloatBlock().PaperBin; },
     NS { t.FloatBlock().PaperBin = std::int32_t(v); }},
    {156, "PenColor", pkObject, TForm::Rgb, NG { return t.Object().Pen.Color; }, NS { t.Object().Pen.Color = TColor(v); }},
    {157, "PenStyle", pkObject, TForm::Ordinal, NG { return int(t.Object().Pen.Style); },
     NS { t.Object().Pen.Style = page::TPenStyle(int(v)); }},
    {161, "PHeight", pkObject, TForm::Px, NG { return t.Object().GetPHeight(); },
     NS { t.Object().SetPHeight(std::int32_t(v)); }},
    {176, "PageParity", pkComponent, TForm::Ordinal, NG { return t.c->PageParity; },
     NS { t.c->PageParity = TPageParity(int(v) % 3); }},
    {179, "PWidth", pkObject, TForm::Px, NG { return t.Object().GetPWidth(); },
     NS { t.Object().SetPWidth(std::int32_t(v)); }},
    {180, "Px", pkElement, TForm::Px, NG { return std::max(-1, t.Element().PX); },
     NS { t.Element().PX = std::int32_t(v); }},
    {182, "Py", pkElement, TForm::Px, NG { return std::max(-1, t.Element().PY()); },
     NS { t.Element().SetPY(std::int32_t(v)); }},
    {193, "StartPage", pkComponent, TForm::Integer, NG { return t.c->StartPage(); },
     NS { t.c->SetStartPage(std::int32_t(v)); }},
    {194, "StyleCompactable", pkField, TForm::Boolean, NG { return (t.Field().GetStyle() >> 0) & 1; },
     NS { SetStyleMember(t.Field(), 0, v != 0); }},
    {195, "StyleExtendable", pkField, TForm::Boolean, NG { return (t.Field().GetStyle() >> 1) & 1; },
     NS { SetStyleMember(t.Field(), 1, v != 0); }},
    {196, "StyleDistinct", pkField, TForm::Boolean, NG { return (t.Field().GetStyle() >> 2) & 1; },
     NS { SetStyleMember(t.Field(), 2, v != 0); }},
    {197, "StyleInvisible", pkField, TForm::Boolean, NG { return (t.Field().GetStyle() >> 3) & 1; },
     NS { SetStyleMember(t.Field(), 3, v != 0); }},
    {198, "StyleBarcode", pkField, TForm::Boolean, NG { return (t.Field().GetStyle() >> 4) & 1; },
     NS { SetStyleMember(t.Field(), 4, v != 0); }},
    {199, "Units", pkPage, TForm::Ordinal, NG { return t.Page().LengthUnit(); },
     NS { t.Page().SetLengthUnit(TLengthUnit(int(v))); }},
    {204, "Visible", pkField | pkBlock, TForm::Boolean, NG { return t.Element().GetVisible(); },
     NS { t.Element().SetVisible(v != 0); }},
    {205, "WantBackground", pkComponent, TForm::Boolean, NG { return t.c->WantBackground; },
     NS { t.c->WantBackground = v != 0; }},
    {206, "WantClose", pkComponent, TForm::Boolean, NG { return t.c->WantClose(); },
     NS { t.c->SetWantClose(v != 0); }},
    {208, "WantPrintDialog", pkComponent, TForm::Boolean, NG { return t.c->WantPrintDialog; },
     NS { t.c->WantPrintDialog = v != 0; }},
    {209, "WantEmptyPrintouts", pkComponent, TForm::Boolean, NG { return t.c->WantEmptyPrintouts; },
     NS { t.c->WantEmptyPrintouts = v != 0; }},
    {210, "WantParams", pkComponent, TForm::Boolean, NG { return t.c->WantParams; },
     NS { t.c->WantParams = v != 0; }},
    {211, "WantProgressMessages", pkComponent, TForm::Boolean, NG { return t.c->WantProgressMessages; },
     NS { t.c->WantProgressMessages = v != 0; }},
    {212, "Width", pkObject, TForm::Mm, NG { return t.Object().GetWidth(); }, NS { t.Object().SetWidth(v); }},
    {213, "X", pkElement, TForm::Mm, NG { return t.Element().GetX(); }, NS { t.Element().SetX(v); }},
    {214, "Y", pkElement, TForm::Mm, NG { return t.Element().GetY(); }, NS { t.Element().SetY(v); }},
    {227, "ShareFixedBlocks", pkComponent, TForm::Boolean, NG { return (void)t, 0; }, nullptr},
    {228, "WantExportDialog", pkComponent, TForm::Boolean, NG { return t.c->WantExportDialog; },
     NS { t.c->WantExportDialog = v != 0; }},
    {229, "WantHyperlinks", pkComponent, TForm::Boolean, NG { return t.c->WantHyperlinks; },
     NS { t.c->WantHyperlinks = v != 0; }},
    {236, "FontAngle", pkField, TForm::Integer, NG { return t.Field().FontAngle(); },
     NS { t.Field().SetFontAngle(std::int32_t(v)); }},
    {237, "VertAlignment", pkField, TForm::Ordinal, NG { return t.Field().VertAlignment(); },
     NS { t.Field().SetVertAlignment(TVertAlignment(int(v))); }},
    {238, "FitFieldsToBlock", pkFloatBlock, TForm::Boolean, NG { return t.FloatBlock().FitFieldsToBlock; },
     NS { t.FloatBlock().FitFieldsToBlock = v != 0; }},
    {240, "FirstPagePaperBin", pkPage, TForm::Integer, NG { return t.Page().FirstPageBin; },
     NS { t.Page().FirstPageBin = std::int32_t(v); }},
    {249, "Interactive", pkField, TForm::Boolean, NG { return t.Field().IsInteractive(); },
     NS { t.Field().SetInteractive(v != 0); }},
    {250, "StyleHiddenAtDesignTime", pkField, TForm::Boolean, NG { return (t.Field().GetStyle() >> 5) & 1; },
     NS { SetStyleMember(t.Field(), 5, v != 0); }},
    {251, "WantColorGradient", pkComponent, TForm::Boolean, NG { return t.c->WantColorGradient; },
     NS { t.c->WantColorGradient = v != 0; }},
    {252, "WantNullParamsOnly", pkComponent, TForm::Boolean, NG { return t.c->WantNullParamsOnly; },
     NS { t.c->WantNullParamsOnly = v != 0; }},
    {253, "", pkComponent, TForm::Integer, NG { return (void)t, 0; }, NS { (void)t, (void)v; }},
    {254, "AsInteger", pkParam, TForm::Integer, NG { return t.param->GetAsInteger(); },
     NS { t.param->SetAsInteger(std::int32_t(v)); }},
    {254, "AsInteger", pkDbField, TForm::Integer, NG { return t.dbField->GetAsInteger(); }, nullptr},
    {257, "IsRunning", pkComponent, TForm::Boolean, NG { return t.c->Running(); }, nullptr},
    {258, "WantLabelDialog", pkComponent, TForm::Boolean, NG { return t.c->WantLabelDialog; },
     NS { t.c->WantLabelDialog = v != 0; }},
    {265, "BorderBottomWidth", pkElement, TForm::Integer, NG { return t.Element().GetBorderBottomWidth(); },
     NS { t.Element().SetBorderBottomWidth(std::int32_t(v)); }},
    {266, "BorderLeftWidth", pkElement, TForm::Integer, NG { return t.Element().GetBorderLeftWidth(); },
     NS { t.Element().SetBorderLeftWidth(std::int32_t(v)); }},
    {267, "BorderRadius", pkElement, TForm::Mm, NG { return t.Element().GetBorderRadius(); },
     NS { t.Element().SetBorderRadius(v); }},
    {268, "BorderRightWidth", pkElement, TForm::Integer, NG { return t.Element().GetBorderRightWidth(); },
     NS { t.Element().SetBorderRightWidth(std::int32_t(v)); }},
    {269, "BorderTopWidth", pkElement, TForm::Integer, NG { return t.Element().GetBorderTopWidth(); },
     NS { t.Element().SetBorderTopWidth(std::int32_t(v)); }},
    {270, "BorderWidth", pkElement, TForm::Integer, NG { return t.Element().GetBorderWidth(); },
     NS { t.Element().SetBorderWidth(std::int32_t(v)); }},
    {277, "HyperlinkKind", pkField, TForm::Ordinal, NG { return t.Field().HyperlinkKind; },
     NS { t.Field().HyperlinkKind = THyperlinkKind(int(v) % 5); }},
    {284, "WantCloseConnection", pkComponent, TForm::Boolean, NG { return t.c->WantCloseConnection(); },
     NS { t.c->SetWantCloseConnection(v != 0); }},
    {285, "WantDocumentClick", pkComponent, TForm::Boolean, NG { return t.c->WantDocumentClick; },
     NS { t.c->WantDocumentClick = v != 0; }},
};

#undef TG
#undef TS
#undef NG
#undef NS

// The kinds of a handle in look-up order, and its target.
std::vector<std::uint16_t> KindPath(std::int32_t handle, TTarget& t, bool writing) {
  if (handle == 0) RaiseError(Msg::InvalidObjectHandle);
  const TResolved r = Resolve(handle);
  t.c = r.component;
  switch (r.kind) {
    case THandleKind::Component:
      return {pkComponent, pkPage, pkObject};
    case THandleKind::ReportObject:
      t.object = r.object;
      if (dynamic_cast<TFloatBlock*>(r.object)) return {pkFloatBlock, pkBlock, pkElement, pkObject};
      if (dynamic_cast<TReportBlock*>(r.object)) return {pkBlock, pkElement, pkObject};
      if (dynamic_cast<TReportField*>(r.object)) return {pkField, pkElement, pkObject};
      if (auto* page = dynamic_cast<TDocument*>(r.object)) {
        t.page = page;
        return {pkPage, pkObject};
      }
      break;
    case THandleKind::Param:
      t.param = r.param;
      return {pkParam};
    case THandleKind::DbField:
      if (writing) break;
      t.dbField = r.dbField;
      return {pkDbField};
    default:
      break;
  }
  RaiseError(Msg::InvalidObjectHandle);
}

template <typename Row, std::size_t N>
const Row* FindRow(const Row (&rows)[N], std::int32_t number, const std::vector<std::uint16_t>& path) {
  for (std::uint16_t kind : path)
    for (const Row& row : rows)
      if (row.number == number && (row.kinds & kind)) return &row;
  RaiseError(Msg::BadPropertyId, std::to_string(number));
}

void CheckTextNumber(std::int32_t number) {
  if (number < 1 || number > 57) RaiseError(Msg::BadTextPropertyId, std::to_string(number));
}
void CheckNumNumber(std::int32_t number) {
  if (number < 101 || number > 288) RaiseError(Msg::BadNumericPropertyId, std::to_string(number));
}

std::int32_t ToCaller(TForm form, long double v) {
  switch (form) {
    case TForm::Mm:
      return std::int32_t(std::nearbyint(v * 1000));  // ties to even
    case TForm::Rgb:
      return ColorToRGB(std::int32_t(v));
    case TForm::Boolean:
      return v != 0 ? 1 : 0;
    default:
      return std::int32_t(v);
  }
}

long double FromCaller(TForm form, std::int32_t v) {
  switch (form) {
    case TForm::Mm:
      return static_cast<long double>(v) / 1000;
    case TForm::Rgb:
      return v & 0xFFFFFF;
    case TForm::Boolean:
    case TForm::Ordinal:
      return v & 0xFF;
    default:
      return v;
  }
}

}  // namespace

std::string GetTextProperty(std::int32_t handle, std::int32_t number) {
  CheckTextNumber(number);
  TTarget t;
  const TTextRow& row = *FindRow(kTextRows, number, KindPath(handle, t, false));
  if (!row.get) NotThisKind(number);
  return row.get(t);
}

void SetTextProperty(std::int32_t handle, std::int32_t number, const std::string& text) {
  CheckTextNumber(number);
  TTarget t;
  const TTextRow& row = *FindRow(kTextRows, number, KindPath(handle, t, true));
  if (!row.set) NotThisKind(number);
  row.set(t, text);
  if (t.object) t.object->Device()->SetModified(true);
}

std::int32_t GetNumProperty(std::int32_t handle, std::int32_t number) {
  CheckNumNumber(number);
  TTarget t;
  const TNumRow& row = *FindRow(kNumRows, number, KindPath(handle, t, false));
  if (!row.get) NotThisKind(number);
  return ToCaller(row.form, row.get(t));
}

void SetNumProperty(std::int32_t handle, std::int32_t number, std::int32_t value) {
  CheckNumNumber(number);
  TTarget t;
  const TNumRow& row = *FindRow(kNumRows, number, KindPath(handle, t, true));
  if (!row.set) NotThisKind(number);
  row.set(t, FromCaller(row.form, value));
}

bool TextPropertyAt(std::size_t index, TPropertyInfo& info) {
  if (index >= std::size(kTextRows)) return false;
  const TTextRow& r = kTextRows[index];
  info = {r.number, r.name, r.kinds, r.get != nullptr, r.set != nullptr, TForm::Integer};
  return true;
}

bool NumPropertyAt(std::size_t index, TPropertyInfo& info) {
  if (index >= std::size(kNumRows)) return false;
  const TNumRow& r = kNumRows[index];
  info = {r.number, r.name, r.kinds, r.get != nullptr, r.set != nullptr, r.form};
  return true;
}

}  // namespace qy::flat
