/*
 * Turns the fields of a block into chart series and draws the chart as the block's background.
 * Loading keeps the chart's parameters as text and resolves the X field's name once the whole
 * block is read. During a run ClearData builds the series, EnterData adds points to them, and
 * PrintBackgroundImage applies the parameters, recomputes the trend line and draws. The value
 * field list, the series and trend_ are tied by position: series i takes its points from value
 * field i and the trend line comes last. A change to the field list therefore leaves the series
 * out of step until ClearData runs again.
 */
#include "report/model/graphic_block.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "lib/conversions.h"
#include "lib/formats.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "lib/script.h"
#include "output/page/cairo_render.h"
#include "output/page/display_list.h"
#include "platform/nocase.h"
#include "platform/text.h"
#include "report/model/block_list.h"
#include "report/model/document.h"
#include "report/model/report_field.h"

namespace qy {

namespace {

constexpr int kFirstUserBlockKindText = 1910;  // + kind: the block kinds' names

// Also true for a text without entries. The descriptions use it to tell a text filled in for no
// language, which gets the default name, from one that lacks only the current language, which
// stays empty.
bool AllLanguagesEmpty(const TLangString& text) {
  return std::all_of(text.Values().begin(), text.Values().end(),
                     [](const TLangString::Entry& e) { return e.second.empty(); });
}

chart::TSeriesKind SeriesKindOf(TGraphicType type) {
  static constexpr chart::TSeriesKind kKinds[] = {
      chart::TSeriesKind::Line,     chart::TSeriesKind::Area, chart::TSeriesKind::VertBar,
      chart::TSeriesKind::HorizBar, chart::TSeriesKind::Pie,  chart::TSeriesKind::Point};
  // The enum's value is the index, so the table must keep the order of TGraphicType: grPie is 4
  // and entry 4 is Pie. A new type needs its entry at the same position here and in
  // GraphicTypeWords.
  return kKinds[type];
}

bool IsValueType(TDataType type) {
  return type == dtInteger || type == dtFloat || type == dtBoolean;
}

// A chart parameter's boolean: "1", "True", "Oui"... as report texts write them.
bool ParamFlag(const std::string& value, bool absent) {
  // Only an absent parameter takes the caller's default. Text that is no boolean counts as false
  // even where the default is true, so an unreadable Axis value hides the axes.
  if (value.empty()) return absent;
  return TryQyStrToBool(value).value_or(false);
}

}  // namespace

// ----- TUserBlock --------------------------------------------------------------------------

TUserBlock::TUserBlock(const std::string& name, TBlockHost& host, TBlockKind kind)
    : TFloatBlock(name, host, kind), Description(&host.Document().Host().Languages()) {}

std::string TUserBlock::GetDescription() const {
  const std::string text = Description.GetValue();
  if (!text.empty() || !AllLanguagesEmpty(Description)) return text;
  return LangStr(std::uint16_t(kFirstUserBlockKindText + bkUser));
}

void TUserBlock::SetDescription(const std::string& text) { Description.SetValue(text); }

std::string TUserBlock::GetDescriptionTranslation(const std::string& language) const {
  return Description.GetTranslation(language);
}

void TUserBlock::SetDescriptionTranslation(const std::string& language, const std::string& text) {
  Description.SetTranslation(language, text);
}

bool TUserBlock::ReadStatement(TScript& script) {
  // A statement carries one language: segment 0 names it and segment 1 holds its text, which may
  // span several lines.
  if (!script.ParamIs({"Description"})) return TFloatBlock::ReadStatement(script);
  SetDescriptionTranslation(script.SegmentAsString(0), script.SegmentAsMultilineString(1));
  return true;
}

void TUserBlock::SaveToScript(TScript& script) const {
  // With one field or none there is nothing to drop, so the ordinary save serves for a model too.
  // Below this test Fields(0) is sure to exist.
  if (Device()->GetIoMode() != dvSaveAsModel || FieldCount() <= 1)
    return TFloatBlock::SaveToScript(script);
  // A model keeps the block's look and its first field only.
  script.SetLevel(1);
  script.WriteString("", Name());
  for (const std::string& word : BlockStatementKind()) script.WriteString("", word);
  script.WriteParam("Block");
  script.SetLevel(2);
  // The call is virtual: for a chart block it reaches TGraphicBlock's version, so the model also
  // gets the chart's type and parameters.
  SavePropsToScript(script, nullptr, false, false);
  script.SetLevel(2);
  Fields(0).SaveToScript(script);
  script.SetLevel(1);
}

void TUserBlock::SavePropsToScript(TScript& script, const TReportObject* defaultModel,
                                   bool saveWidth, bool saveHeight) const {
  TFloatBlock::SavePropsToScript(script, defaultModel, saveWidth, saveHeight);
  if (Device()->GetIoMode() != dvSaveToTOC) script.WriteLangString("Description", Description);
}

// ----- TGraphicBlock: fields ------------------------------------------------------------------

const std::vector<std::string>& GraphicTypeWords() {
  // A word's position is its enum value. Reading turns the position into the type and saving
  // indexes with the type, so reordering the words would change the meaning of saved reports.
  static const std::vector<std::string> kWords = {"Line",     "Area", "VertBar",
                                                  "HorizBar", "Pie",  "Point"};
  return kWords;
}

TGraphicBlock::TGraphicBlock(const std::string& name, TBlockHost& host)
    : TUserBlock(name, host, bkGraphic) {}

std::string TGraphicBlock::GetDescription() const {
  // Same rule as for a user block, repeated here because the base version takes its default name
  // from bkUser and not from the block's own kind.
  const std::string text = Description.GetValue();
  if (!text.empty() || !AllLanguagesEmpty(Description)) return text;
  return LangStr(std::uint16_t(kFirstUserBlockKindText + bkGraphic));
}

void TGraphicBlock::SetXField(TReportField* field) {
  // Null is accepted and leaves the chart without an X field; its points then get empty labels.
  if (field && &field->Block() != this) RaiseError(Msg::BadPropertyAssignment, "XField");
  xField_ = field;
  // The X field is not plotted as a value, so both lists change together: a former numeric X field
  // comes back among the values and the new one leaves them.
  UpdateYFieldList();
}

TReportField* TGraphicBlock::GetYFields(int index) const {
  return index >= 0 && index < YFieldCount() ? yFields_[std::size_t(index)] : nullptr;
}

void TGraphicBlock::UpdateYFieldList() {
  // Only the list is rebuilt; Chart.Series keeps its old shape until ClearData. Elements that are
  // not fields give a null AsField and are passed over.
  yFields_.clear();
  for (int i = 0; i < FieldCount(); ++i) {
    TReportField* field = Fields(i).AsField();
    if (field && field != xField_ && IsValueType(field->GetDataType()) && field->GetVisible())
      yFields_.push_back(field);
  }
}

void TGraphicBlock::CheckFields() {
  const int counted = FieldCount();
  // Runs backwards so that a removal shifts only elements already visited.
  for (int i = FieldCount() - 1; i >= 0; --i) {
    TReportField* field = Fields(i).AsField();
    if (field && field->SourceKind() != srMirror) {
      field->Delete();
      RemoveField(i);
    }
  }
  if (counted == 0) return;
  // Each field gets an equal share of the block, at most 3 cm and at least 30 pixels. At 96 pixels
  // per inch 3 cm is about 113 pixels: 600 pixels for 4 counted elements would give 150, so 113 is
  // used.
  const std::int32_t most = Device()->XToPx(Document().CmToUnit(3));
  const std::int32_t width =
      std::max(std::min(std::int32_t(std::lround(double(GetPWidth()) / counted)), most), 30);
  std::int32_t x = 0;
  yFields_.clear();
  for (int i = 0; i < FieldCount(); ++i) {
    TReportField* field = Fields(i).AsField();
    if (!field) continue;
    field->SetPosMode(pmFree);
    field->PX = x;
    field->SetPY(0);
    field->SetPWidth(width);
    x += width;
    if (field != xField_) yFields_.push_back(field);
  }
}

void TGraphicBlock::NotifyFieldChange(TReportField* oldField, TReportField* newField) {
  if (oldField && &oldField->Block() == this) {
    // A value field is replaced at its own position, which keeps series i matched with field i. A
    // new X field goes through SetXField, which checks its block and rebuilds the value list.
    if (xField_ == oldField) SetXField(newField);
    else std::replace(yFields_.begin(), yFields_.end(), oldField, newField);
  }
  TUserBlock::NotifyFieldChange(oldField, newField);
}

void TGraphicBlock::NotifyFieldDelete(TReportField* field) {
  if (field && &field->Block() == this) {
    // The pointer is reset directly, because SetXField(nullptr) would rebuild the value list and
    // could take in the very field that is being deleted.
    if (xField_ == field) xField_ = nullptr;
    const auto it = std::find(yFields_.begin(), yFields_.end(), field);
    if (it != yFields_.end()) {
      // Points already entered are given up with the series. With fields A, B and C, removing B
      // alone would leave B's points in series 1, where EnterData goes on to add those of C.
      yFields_.erase(it);
      ClearData();  // the series follow the value fields left
    }
  }
  TUserBlock::NotifyFieldDelete(field);
}

// ----- TGraphicBlock: data ---------------------------------------------------------------

std::string TGraphicBlock::ChartParam(const std::string& name) const {
  // Callers take an empty result as a parameter that is absent.
  return ValueOf(ChartParams, name);
}

void TGraphicBlock::ClearData() {
  Chart.Series.clear();
  // trend_ indexes Chart.Series, so it is reset together with it.
  trend_ = -1;
  for (TReportField* field : yFields_) {
    chart::TSeries series;
    series.Kind = SeriesKindOf(GraphicType);
    series.Title = field->GetDescription();
    series.Active = true;
    Chart.Series.push_back(std::move(series));
  }
  if (ChartParam("Trend") != "1") return;
  CreateTrendSeries();
  // The report's own word for the trend, when its glossary has one.
  if (const TGlossaryTerm* term = Document().FindGlossaryTerm("_Trend")) {
    // A glossary term that is empty in the current language leaves the title set by
    // CreateTrendSeries.
    const std::string word = term->Value.GetValue();
    if (!word.empty()) Chart.Series[std::size_t(trend_)].Title = word;
  }
}

void TGraphicBlock::CreateTrendSeries() {
  chart::TSeries trend;
  trend.Kind = chart::TSeriesKind::Line;
  trend.Title = LangStr(Msg::TrendTitle);
  trend.Active = true;
  trend.Color = RGB(0, 0, 255);
  trend.LineWidth = 2;
  // Must come after the value series: EnterData fills the first series by field index and
  // UpdateChart leaves the last one out of its count. With two value series trend_ becomes 2. The
  // line stays without points until RefreshTrendSeries.
  Chart.Series.push_back(std::move(trend));
  trend_ = int(Chart.Series.size()) - 1;
}

void TGraphicBlock::EnterData() {
  // With StartLevel above 0 InitPrintOut builds no series, so the first point may come before any
  // group header has done so.
  if (!yFields_.empty() && Chart.Series.empty()) ClearData();
  const std::string label = xField_ ? xField_->GetAsFormatted() : std::string();
  // Both bounds are needed, since the field list can change after the series were built. The field
  // count also keeps points out of the trend line: with two fields the loop stops before index 2.
  for (std::size_t i = 0; i < yFields_.size() && i < Chart.Series.size(); ++i)
    Chart.Series[i].Add(double(yFields_[i]->GetAsFloat()), label);
}

void TGraphicBlock::ComputeTrend(const chart::TSeries& series, double& a, double& b) {
  const std::size_t n = series.Points.size();
  a = b = 0;
  if (n == 0) return;
  // The general formula would find d = 0 here and leave a at 0; a single point gives a level line
  // through its value.
  if (n == 1) {
    a = series.Points[0].Value;
    return;
  }
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = double(i), y = series.Points[i].Value;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  // For the values 1, 2, 6 the sums are sx 3, sy 9, sxx 5 and sxy 14, so d is 15 - 9 = 6, b is (42
  // - 27) / 6 = 2.5 and a is (45 - 42) / 6 = 0.5.
  const double d = double(n) * sxx - sx * sx;
  if (d == 0) return;
  b = (double(n) * sxy - sx * sy) / d;
  a = (sxx * sy - sxy * sx) / d;
}

void TGraphicBlock::RefreshTrendSeries(chart::TSeries& trend, const chart::TSeries& series) {
  double a = 0, b = 0;
  ComputeTrend(series, a, b);
  // The series may have grown since the last print, so the line is rebuilt whole; without the
  // clearing each print would add another line's points behind the old ones. For the values 1, 2,
  // 6 it gets 0.5, 3 and 5.5.
  trend.Clear();
  for (std::size_t i = 0; i < series.Points.size(); ++i) trend.Add(a + b * double(i));
}

void TGraphicBlock::UpdateChart() {
  // Fonts are kept in the block's fields at screen size: the chart gets
  // copies scaled to the device, never the fields' own fonts.
  const double factor =
      double(Device()->GetPixelsPerInchY()) / std::max(1, Process().qyScreenPixelsPerInch);
  // The font comes in by value, so the field's own stays as it is. On a 600 dpi device with a 96
  // dpi screen the factor is 6.25 and size 10 becomes 63.
  const auto scaled = [factor](page::TFont font) {
    font.Size = std::int32_t(std::lround(font.Size * factor));
    return font;
  };
  // The first value field lends its font to the legend and the X field lends its own to the axes
  // and marks. Without value fields the block's font steps in, and without an X field the value
  // font does.
  const page::TFont valueFont = scaled(yFields_.empty() ? Font : yFields_.front()->Font);
  const page::TFont labelFont = xField_ ? scaled(xField_->Font) : valueFont;
  Chart.FontPixelsPerInch = Process().qyScreenPixelsPerInch;

  const std::string look = ChartParam("Look");
  Chart.View3D = nocase::Equal(look, "3D");
  const std::string depth = ChartParam("Depth");
  // An absent depth gives 50. Text that is no number counts as 0 and is raised to 1, and 250 is
  // cut to 100.
  Chart.Depth = depth.empty() ? 50 : std::clamp(TryQyStrToInt(depth).value_or(0), 1, 100);
  Chart.ShowTitle = ChartParam("DisplayTitle") != "0";
  const std::string back = ChartParam("BackWallColor");
  Chart.BackColor = back.empty() ? std::nullopt : std::optional(ColorOfName(back));
  // A pie gets no axes, whatever the parameter says.
  Chart.AxisVisible = ParamFlag(ChartParam("Axis"), true) && GraphicType != grPie;
  Chart.Walls = ParamFlag(ChartParam("Walls"), true);
  Chart.Grid = ParamFlag(ChartParam("Grid"), false);
  const std::string legend = ChartParam("Legend");
  static const std::vector<std::string> kSides = {"Left", "Right", "Top", "Bottom"};
  // The position found becomes the alignment, so kSides must keep the order of TLegendAlignment.
  // An empty or unknown side hides the legend instead of raising an error.
  const auto side = std::find_if(kSides.begin(), kSides.end(),
                                 [&](const std::string& s) { return nocase::Equal(s, legend); });
  Chart.LegendVisible = side != kSides.end();
  if (Chart.LegendVisible) Chart.LegendAlignment = chart::TLegendAlignment(side - kSides.begin());
  // Three screen pixels, scaled like the fonts: 19 at a factor of 6.25.
  Chart.LegendShadow =
      ParamFlag(ChartParam("LegendShadow"), false) ? std::int32_t(std::lround(3 * factor)) : 0;
  const std::string text = ChartParam("LegendText");
  // Unlike the other parameters, an unknown word here is an error; PrintBackgroundImage catches it
  // and that print goes without its chart.
  if (text.empty() || nocase::Equal(text, "Description"))
    Chart.LegendTextStyle = chart::TLegendTextStyle::Plain;
  else if (nocase::Equal(text, "Value")) Chart.LegendTextStyle = chart::TLegendTextStyle::Value;
  else if (nocase::Equal(text, "Percent")) Chart.LegendTextStyle = chart::TLegendTextStyle::Percent;
  else RaiseError(Msg::BadValue, "LegendText=" + text);
  const bool marks = ParamFlag(ChartParam("Marks"), false);

  Chart.Title.clear();
  // Uses the Description itself and not GetDescription, so the default block name does not turn up
  // as a chart title.
  if (Chart.ShowTitle && !AllLanguagesEmpty(Description)) Chart.Title = Description.GetValue();
  Chart.TitleFont = scaled(Font);
  Chart.AxisFont = labelFont;
  Chart.LegendFont = valueFont;
  Chart.LegendShowsValues = GraphicType == grPie;

  const TFieldDevice* services = Device()->FieldServices();
  const TFormatSettings& settings = services ? services->UserFormat() : InternalFormat();
  // The chart keeps this function after UpdateChart returns, and it refers to the settings without
  // copying them. They must outlive the drawing; each print binds them anew.
  Chart.FormatValue = [&settings](double value, const std::string& format) {
    return FormatFloat(format, value, settings);
  };
  // Value series take their field's format while they match the fields one
  // to one; the trend line writes its values as the first series does.
  const std::size_t valueSeries = Chart.Series.size() - (trend_ >= 0 ? 1 : 0);
  // Two fields with two value series and a trend line match, as the trend is not counted. After a
  // change of the field list the counts may differ, and the series then keep the formats they
  // have.
  const bool formats = yFields_.size() == valueSeries;
  for (std::size_t i = 0; i < Chart.Series.size(); ++i) {
    chart::TSeries& s = Chart.Series[i];
    s.ShowMarks = marks;
    s.MarksFont = labelFont;
    if (formats && i < valueSeries) s.ValueFormat = Document().RealFormat(yFields_[i]->Format());
  }
  // Index 0 is left out on purpose: a chart without value fields has its trend line there and no
  // first series to copy from.
  if (trend_ > 0) Chart.Series[std::size_t(trend_)].ValueFormat = Chart.Series[0].ValueFormat;
}

// ----- TGraphicBlock: printing -------------------------------------------------------------

void TGraphicBlock::InitPrintOut(bool first) {
  TUserBlock::InitPrintOut(first);
  // The other charts are left to the group header of their level, which clears them when it
  // prints.
  if (StartLevel == 0) ClearData();
}

void TGraphicBlock::PrintBackgroundImage() {
  TBlockPrinter* printer = Host().Printer();
  // A block without a printer still draws. Only a character device or a printer with printing
  // switched off skips the chart, and the points entered are kept.
  if (Device()->IsCharDevice() || (printer && !printer->PrintEnabled)) return;
  try {
    UpdateChart();
    // Recomputed at each print because points may have come in since the last one. The line
    // follows the first value series only.
    if (trend_ > 0) RefreshTrendSeries(Chart.Series[std::size_t(trend_)], Chart.Series[0]);
    try {
      DrawChart();
    } catch (const ECorvalenError&) {
      // Passes on to the outer handler with its own text. Other exceptions from the drawing are
      // first turned into an internal error naming this method, and that one ends in the outer
      // handler too.
      throw;
    } catch (const std::exception& e) {
      RaiseError(Msg::InternalError,
                 std::string("TGraphicBlock.PrintBackgroundImage: ") + e.what());
    }
  } catch (const std::exception& e) {
    // The report goes on without its chart; the run keeps the error.
    if (printer) printer->ReportPrintError(e);
    else UnRaiseError(e);
  }
}

void TGraphicBlock::DrawChart() {
  const std::int32_t width = PrintWidth > 0 ? PrintWidth : GetPWidth();
  const std::int32_t height = PrintHeight > 0 ? PrintHeight : GetPHeight();
  if (width <= 0 || height <= 0) return;
  const TFieldDevice* services = Device()->FieldServices();
  page::TCanvas* canvas = GetCanvas();
  // An HTML device takes the picture path below even when it has a canvas.
  if (canvas && !(services && services->IsHtmlDevice())) {
    chart::DrawChart(Chart, *canvas,
                     {CanvasPX(), CanvasPY(), CanvasPX() + width, CanvasPY() + height});
    return;
  }
  // Outputs without a page canvas take the chart as a picture of the block.
  page::PageDisplayList drawing;
  // The recording has the block's size and the device's resolution, so the fonts scaled by
  // UpdateChart fit it as well. The chart is drawn from 0,0 and ImageRect puts it in place on the
  // page.
  drawing.Width = width;
  drawing.Height = height;
  drawing.PixelsPerInchX = Device()->GetPixelsPerInchX();
  drawing.PixelsPerInchY = Device()->GetPixelsPerInchY();
  page::DisplayListCanvas recorder(drawing);
  chart::DrawChart(Chart, recorder, {0, 0, width, height});
  AssignImage(std::make_shared<Picture>(page::RenderPageToPicture(drawing)));
  ImageRect = {CanvasPX(), CanvasPY(), CanvasPX() + width, CanvasPY() + height};  // stretched whole
  Device()->PrintElementImage(*this);
  // The picture was lent to the block for this one call; the next print makes its own from the
  // points of that moment.
  AssignImage(nullptr);
}

// ----- TGraphicBlock: script ---------------------------------------------------------------

bool TGraphicBlock::ReadStatement(TScript& script) {
  if (script.ParamIs({"Type"})) {
    GraphicType = TGraphicType(script.SegmentItemIndex(0, GraphicTypeWords()));
  } else if (script.ParamIs({"IncLevel"})) {
    IncLevel = script.SegmentAsInteger(0);
  } else if (script.ParamIs({"StartLevel"})) {
    StartLevel = script.SegmentAsInteger(0);
  } else if (script.ParamIs({"XField"})) {
    // Only the name is kept, as the field itself may not have been read yet; EndLoad looks it up.
    xFieldName_ = script.SegmentAsString(0);
  } else if (TUserBlock::ReadStatement(script)) {
    return true;
  } else if (script.ParamIs({"Block", "Field"}) || script.Line.empty() ||
             script.Line.front() != '\t') {
    // Blocks, fields and the report's sections are never chart parameters.
    return false;
  } else {
    // Reached only after the base class has declined the line. The value is stored unchecked, so a
    // bad one shows up when UpdateChart reads it.
    ChartParams.push_back(script.ParamName + "=" + script.SegmentAsPossibleString(0));
  }
  return true;
}

void TGraphicBlock::EndLoad(TScript& script, bool& discard) {
  TUserBlock::EndLoad(script, discard);
  // Without an X field nothing else would build the value list at this point, as SetXField does on
  // the other path.
  if (xFieldName_.empty()) return UpdateYFieldList();
  TReportElement& field = FieldByName(xFieldName_);
  SetXField(field.AsField());
}

TQyPersistent* TGraphicBlock::InitChild(TScript& script) {
  // Only pasting makes mirrors; a report being loaded reads its fields through the base class.
  if (script.ParamIs({"Field"}) && Device()->GetIoMode() == dvPaste) return PasteField(script);
  TQyPersistent* child = TUserBlock::InitChild(script);
  if (child) UpdateYFieldList();
  return child;
}

// A pasted chart field names the field it shows as "block.field": it comes
// back as a mirror of that field.
TQyPersistent* TGraphicBlock::PasteField(TScript& script) {
  const std::string path = script.SegmentAsString(0);
  // The first dot separates the names: "Sales.Net.Total" is field "Net.Total" of block "Sales".
  const std::size_t dot = path.find('.');
  if (dot == std::string::npos) RaiseError(Msg::InvalidSyntax, path);
  const std::string blockName = path.substr(0, dot), fieldName = path.substr(dot + 1);
  TReportBlock* source = Host().BlockList().FindBlock(blockName);
  if (!source) RaiseError(Msg::UnknownBlock, blockName);
  // FieldByName returns a reference, so this call, whose result is dropped, serves as a check that
  // the source block has the field.
  source->FieldByName(fieldName);
  TFieldDeclaration d;
  // The pasted name is kept unless this block already uses it. A new name does no harm to the
  // mirror, which finds its source through sourceText and secondText.
  d.name = FindField(fieldName) ? DefaultFieldName(fieldName) : fieldName;
  d.dataType = TDataType(script.SegmentItemIndex(1, DataTypeWords()));
  d.source = srMirror;
  d.sourceText = blockName;
  d.secondText = fieldName;
  AddField(Host().CreateField(*this, d));
  UpdateYFieldList();
  // Relies on AddField putting the new field last.
  return &Fields(FieldCount() - 1);
}

void TGraphicBlock::SavePropsToScript(TScript& script, const TReportObject* defaultModel,
                                      bool saveWidth, bool saveHeight) const {
  TUserBlock::SavePropsToScript(script, defaultModel, saveWidth, saveHeight);
  script.WriteString("Type", GraphicTypeWords()[GraphicType]);
  // Zero is the default of both levels and is left out.
  if (IncLevel != 0) script.WriteInteger("IncLevel", IncLevel);
  if (StartLevel != 0) script.WriteInteger("StartLevel", StartLevel);
  if (xField_) script.WriteString("XField", xField_->Name());
  for (const std::string& param : ChartParams) {
    // Splits at the first equals sign, so a value may contain others: "Note=a=b" is written as
    // Note with "a=b". An entry without one is written with an empty value.
    const std::size_t eq = param.find('=');
    script.WriteString(param.substr(0, eq), eq == std::string::npos ? "" : param.substr(eq + 1));
  }
}

void TGraphicBlock::ResetModelDrivenProperties() {
  TUserBlock::ResetModelDrivenProperties();
  modelDriven_ |= ModelBit(mdGraphicParams) | ModelBit(mdGraphicType);
}

void TGraphicBlock::SetModel(TReportObject* model) {
  TUserBlock::SetModel(model);
  const auto* chartModel = dynamic_cast<const TGraphicBlock*>(model);
  if (!chartModel) return;
  // The model's parameters replace the block's whole list; the two are not merged.
  if (IsModelDriven(mdGraphicParams)) ChartParams = chartModel->ChartParams;
  if (IsModelDriven(mdGraphicType)) GraphicType = chartModel->GraphicType;
}

}  // namespace qy
