/*
 * Builds small previews out of the report's own block and field classes: a field with the look of
 * a shown one, a block styled by a model block, and a chart over given values. A field preview
 * takes two steps: MakeSampleField picks a value that the caller can keep and edit, then
 * RenderFieldSample copies the look, writes the value, measures and draws. These functions and
 * RenderModelSample put their fields in a temporary block that joins the host report during the
 * call, so do not call them while walking that report's block list.
 */
#include "designer/field_sample.h"

#include <algorithm>
#include <memory>

#include "designer/block_render.h"
#include "designer/layout_commands.h"
#include "designer/property_rules.h"
#include "env/environment.h"
#include "lib/dates.h"
#include "lib/files.h"
#include "lib/language.h"
#include "lib/msg_names.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "report/model/graphic_block.h"
#include "report/model/report_border.h"
#include "report/model/report_field_kinds.h"
#include "report/run/device_report.h"
#include "report/run/model_report.h"
#include "report/run/report_device.h"

namespace qy::design {

namespace {

// A user block of a name no block of the report has, holding one constant
// field "Sample" of the type; the block leaves the report when freed.
class TScratchSample {
 public:
  // Counts up until the name is free: with SampleBlock and SampleBlock1 taken, SampleBlock2 is
  // used. Fields come after block_ is made, since Add works through it. The host is held by
  // reference and must outlive this object.
  TScratchSample(TBlockHost& host, TDataType type, int fields = 1) : host_(host) {
    std::string name = "SampleBlock";
    for (int n = 1; host.BlockList().FindBlock(name); ++n) name = "SampleBlock" + std::to_string(n);
    block_ = std::make_unique<TUserBlock>(name, host);
    for (int i = 0; i < fields; ++i)
      Add(i == 0 ? "Sample" : block_->DefaultFieldName("Field"), type);
  }
  TUserBlock& Block() { return *block_; }
  TReportField& Field(int index = 0) { return *block_->Fields(index).AsField(); }

 private:
  void Add(const std::string& name, TDataType type) {
    TFieldDeclaration d;
    d.name = name;
    d.dataType = type;
    d.source = srConst;
    block_->AddField(host_.CreateField(*block_, d));
  }
  TBlockHost& host_;
  std::unique_ptr<TUserBlock> block_;
};

// The field's text: its constant, or the value given.
void GiveValue(TReportField& field, const TSampleField& sample) {
  // The casts are unchecked, so the field must be of the kind sample.Type names; the caller
  // compares the types first. A picture takes the default case, its text being the file name.
  switch (sample.Type) {
    case dtBoolean: static_cast<TReportBooleanField&>(field).Value = sample.Flag; break;
    case dtMemo: static_cast<TReportMemoField&>(field).AssignText(sample.Text); break;
    default: field.SetAsString(sample.Text); break;
  }
}

// The look of the shown field, without its model.
void TakeLook(TReportField& sample, const TReportField& shown) {
  // An attribute that is added to a field's look must be copied here too, or the sample will not
  // show it.
  sample.SetModelName("");
  sample.Pen = shown.Pen;
  sample.Border().Assign(shown.Border());
  sample.Brush = shown.Brush;
  sample.Font = shown.Font;
  sample.SetAlignment(shown.Alignment());
  sample.SetVertAlignment(shown.VertAlignment());
  sample.SetDisplayMode(shown.DisplayMode());
  sample.SetDisplayerName(shown.DisplayerName());
  sample.SetFormat(shown.Format());
  sample.SetFontAngle(shown.FontAngle());
  sample.Compactable = shown.Compactable;
  sample.SetExtendable(shown.Extendable());
  sample.SetWantDistinctValues(shown.WantDistinctValues());
  sample.SetHiddenAtDesignTime(shown.HiddenAtDesignTime());
  sample.VisibleFormula = shown.VisibleFormula;
  sample.LeftMargin = shown.LeftMargin;
  sample.TopMargin = shown.TopMargin;
  sample.ImageDisplayMode = shown.ImageDisplayMode;
}

// Measures with the sample's own font and formatted text, so the look and value must be set before
// the call. For a box of 200 by 100, a picture gives 180 by 180 (the box height is not used), a
// horizontal barcode 180 by 80 and an upright one 50 by 80. A box 10 wide makes a picture -10
// wide, which RenderFieldSample raises to 1.
TFieldSampleSize SizeOf(TReportDevice& device, TReportField& sample, const TReportField& shown,
                        std::int32_t boxWidth, std::int32_t boxHeight, bool horizontal) {
  const TMeasuringCanvas measuring(device);
  page::TCanvas& canvas = *device.Canvas;
  canvas.SetFont(sample.Font);
  const TDataType type = shown.GetDataType();
  if (type == dtMemo) return {20 * canvas.TextWidth("A"), 4 * canvas.TextHeight("A")};
  if (type == dtImage) return {boxWidth - 20, boxWidth - 20};
  if (shown.DisplayMode() != dmStandard)
    return {horizontal ? boxWidth - 20 : RoundHalfEven(boxWidth / 4.0L), boxHeight - 20};
  return {PlainSampleWidth(canvas.TextWidth(sample.GetAsFormatted()), sample.LeftMargin),
          shown.GetPHeight()};
}

// A constant's text; a text field read outside a run (no current language)
// gives its first language's.
std::string ConstantText(const TReportField& field) {
  std::string text = field.GetAsString();
  const auto* string = dynamic_cast<const TReportStringField*>(&field);
  if (text.empty() && string && !string->Values().IsNull())
    text = string->Values().Values().front().second;
  return text;
}

}  // namespace

// A constant's text wins; an empty constant gets the stock value of its type, as does a field from
// another source. The scratch field only turns a date or number into the text its kind writes,
// because RenderFieldSample later hands that text to SetAsString on a field of the same type.
TSampleField MakeSampleField(const TReportField& anchor, const std::string& imageFile) {
  TSampleField sample;
  sample.Type = anchor.GetDataType();
  const std::string constant = anchor.SourceKind() == srConst ? ConstantText(anchor) : "";
  TScratchSample scratch(anchor.Block().Host(), sample.Type);
  TReportField& field = scratch.Field();
  if (!constant.empty()) {
    sample.Text = constant;
    if (const auto* yesNo = dynamic_cast<const TReportBooleanField*>(&anchor))
      sample.Flag = yesNo->Value;
    return sample;
  }
  switch (sample.Type) {
    case dtString: sample.Text = LangStr(Msg::SampleStringValue); break;
    case dtMemo: sample.Text = LangStr(Msg::SampleMemoValue); break;
    case dtImage: sample.Text = imageFile; break;
    case dtBoolean: sample.Flag = true; break;
    case dtDateTime:
      static_cast<TReportNumField&>(field).DefineValue(Now());
      sample.Text = field.GetAsString();
      break;
    default:
      if (auto* number = dynamic_cast<TReportNumField*>(&field)) {
        number->DefineValue(12345.6789L);
        sample.Text = field.GetAsString();
      }
      break;
  }
  return sample;
}

std::string SampleImageFile() {
  const TEnvironment* env = Process().Env;
  if (!env) return {};
  // The local folder is tried first, so its picture hides the one in the shared folder. A folder
  // that is not set is skipped.
  for (const std::string& folder : {env->LocalModelPath(), env->SharedModelPath}) {
    if (folder.empty()) continue;
    const std::string file = WithEndSlash(folder) + "DemoLogo.bmp";
    if (FileExists(file)) return file;
  }
  return {};
}

TSampleDrawing RenderFieldSample(TReportDevice& device, const TReportField& shown,
                                 const TSampleField& sample, std::int32_t boxWidth,
                                 std::int32_t boxHeight, bool horizontalBarcode) {
  TScratchSample scratch(shown.Block().Host(), shown.GetDataType());
  TReportField& field = scratch.Field();
  TakeLook(field, shown);
  // GiveValue casts by sample.Type, so a value made for a boolean must not reach a text field. On
  // a mismatch the field is drawn without the value.
  if (sample.Type == shown.GetDataType()) GiveValue(field, sample);
  TSampleDrawing drawing;
  drawing.Size = SizeOf(device, field, shown, boxWidth, boxHeight, horizontalBarcode);
  drawing.Size.Width = std::max(drawing.Size.Width, 1);
  drawing.Size.Height = std::max(drawing.Size.Height, 1);
  TUserBlock& block = scratch.Block();
  // The block is widened when needed but never narrowed: a sample 300 wide makes a block of 200
  // grow to 300, one of 50 leaves it at 200.
  block.SetPWidth(std::max(block.GetPWidth(), drawing.Size.Width));
  block.SetPHeight(drawing.Size.Height);
  field.PX = 0;
  field.SetPY(0);
  field.SetPWidth(drawing.Size.Width);
  field.SetPHeight(drawing.Size.Height);
  // The design look writes a barcode's or a displayer's value as text: those
  // are drawn as a run draws them.
  const TDesignOptions options =
      shown.DisplayMode() == dmStandard
          ? TDesignOptions(DesignBit(dsPosition) | DesignBit(dsLook) | DesignBit(dsConstValues))
          : DesignBit(dsPosition);
  drawing.List = RenderBlock(device, block, options);
  drawing.Field = field.CanvasRect(0, 0, options);
  return drawing;
}

// The names can be passed to RenderModelSample, which looks them up in the same model and needs at
// least one field to copy a style from.
std::vector<std::string> ModelBlockNames(const TDeviceReport& report) {
  std::vector<std::string> names;
  TModelReport* model = report.Model();
  if (!model) return names;
  const TReportBlockList& blocks = model->Report().BlockList();
  for (int i = 0; i < blocks.BlockCount(); ++i) {
    const TReportBlock& block = blocks.Blocks(i);
    if (block.AsFloatBlock() && block.FieldCount() > 0) names.push_back(block.Name());
  }
  return names;
}

// Without a model, or when the block is unknown or has no fields, the result keeps its size of 180
// by 26 but nothing is drawn into its list.
TSampleDrawing RenderModelSample(TDeviceReport& report, const std::string& modelBlock) {
  TSampleDrawing drawing;
  drawing.Size = {180, 26};
  TModelReport* model = report.Model();
  TReportBlock* style = model ? model->Report().FindBlock(modelBlock) : nullptr;
  if (!style || style->FieldCount() == 0) return drawing;
  TScratchSample scratch(report, dtString, 2);
  TUserBlock& block = scratch.Block();
  block.SetModelName(modelBlock);
  block.SetModel(style);
  block.LeftSpacing = -report.Document().PLeftMargin;
  block.SetPWidth(180);
  block.SetPHeight(26);
  for (int i = 0; i < 2; ++i) {
    TReportField& field = scratch.Field(i);
    field.SetModelName(modelBlock);
    // A model block with one field styles both samples with it, as min(1, 0) = 0; with three, the
    // first two are used. The test for zero fields above keeps the index from becoming -1.
    field.SetModel(&style->Fields(std::min(i, style->FieldCount() - 1)));
    field.SetAsString(LangStr(Msg::DefaultFieldName) + " " + std::to_string(i));
    field.SetVertAlignment(vaCenter);
    field.PX = 80 * i;
    field.SetPY(0);
    field.SetPWidth(80);
    field.SetPHeight(26);
  }
  const TDesignOptions options =
      DesignBit(dsPosition) | DesignBit(dsLook) | DesignBit(dsConstValues);
  drawing.List = RenderBlock(report.Device(), block, options);
  drawing.Field = block.CanvasRect(0, 0, options);
  drawing.Field.Right = drawing.Field.Left + 180;
  drawing.Field.Bottom = drawing.Field.Top + 26;
  return drawing;
}

chart::TChart SampleChart(const TGraphicBlock& block, const TChartSample& values) {
  const TChartSettings settings = ReadChartSettings(block.ChartParams);
  chart::TChart sample;
  sample.ShowTitle = false;
  sample.View3D = settings.ThreeD;
  sample.Depth = settings.Depth;
  sample.Walls = settings.Walls;
  sample.AxisVisible = block.GraphicType != grPie;
  sample.Grid = settings.Grid;
  if (settings.Walls && !settings.WallColor.empty())
    sample.BackColor = block.Document().ColorByName(settings.WallColor);
  // Positions 0 to 3 become the legend's alignment; from 4 up the legend is hidden and the
  // alignment keeps its default.
  sample.LegendVisible = settings.LegendPosition < 4;
  if (sample.LegendVisible)
    sample.LegendAlignment = chart::TLegendAlignment(settings.LegendPosition);
  sample.LegendTextStyle = chart::TLegendTextStyle(std::clamp(settings.LegendText, 0, 2));
  sample.LegendShowsValues = block.GraphicType == grPie;
  // GraphicType indexes this table, so its order must follow that enumeration. The remainder keeps
  // the index inside: a value of 7 would give entry 1, Area.
  static constexpr chart::TSeriesKind kKinds[] = {
      chart::TSeriesKind::Line,     chart::TSeriesKind::Area, chart::TSeriesKind::VertBar,
      chart::TSeriesKind::HorizBar, chart::TSeriesKind::Pie,  chart::TSeriesKind::Point};
  const int count =
      block.GraphicType == grPie ? std::min(block.YFieldCount(), 1) : block.YFieldCount();
  for (int n = 0; n < count; ++n) {
    chart::TSeries series;
    series.Kind = kKinds[block.GraphicType % 6];
    series.Title = block.GetYFields(n)->GetDescription();
    series.ShowMarks = settings.Marks;
    for (std::int32_t v : values[std::size_t(n) % values.size()]) series.Add(v);
    sample.Series.push_back(std::move(series));
  }
  // The trend is computed from the first series before being appended, because appending can move
  // the vector's storage and invalidate a reference to front(). With no value field there is no
  // series, and front() must not be called.
  if (settings.Trend && !sample.Series.empty()) {
    chart::TSeries trend;
    trend.Kind = chart::TSeriesKind::Line;
    trend.Title = LangStr(Msg::TrendTitle);
    trend.Color = RGB(0, 0, 255);
    trend.LineWidth = 2;
    TGraphicBlock::RefreshTrendSeries(trend, sample.Series.front());
    sample.Series.push_back(std::move(trend));
  }
  return sample;
}

}  // namespace qy::design
