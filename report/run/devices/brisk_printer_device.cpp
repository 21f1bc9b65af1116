/*
 * Turns a report into texts and lines on a grid of character cells and hands them to a
 * TBriskPrinter. The constructor creates that printer, copies its capabilities into the device and
 * passes it to the base through SetPainter, keeping a plain pointer for its own calls. Print first
 * reshapes the blocks and fields of the loaded report and only then lets the base class print.
 * While drawing, AssignCanvasProps turns a font into CurrentAttr, which the text methods send
 * along, so the font has to be set before the text.
 */
#include "report/run/devices/brisk_printer_device.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "env/environment.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "platform/fonts/font_service.h"
#include "platform/nocase.h"
#include "platform/text.h"
#include "report/model/document.h"
#include "report/model/report_block.h"
#include "report/model/report_field.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy {

namespace {

// Border width indexes of a side (TAnchorSide order): 1 left, 2 top, 3
// right, 4 bottom.
int BorderIndex(int side) { return side + 1; }

std::int32_t SideWidth(const TReportElement& e, int side) {
  return e.Border().GetWidths(BorderIndex(side));
}

void SetSideWidth(TReportElement& e, int side, int width) {
  e.Border().SetWidths(BorderIndex(side), width);
}

void RemoveBorders(TReportElement& e) {
  for (int side = 0; side < 4; ++side) SetSideWidth(e, side, 0);
}

}  // namespace

// Without a process environment the setup goes back as TBriskSetup builds it. A port gets an entry
// only when its parameter has a value: "PortLPT1=cups:OFFICE" sets PortDevices["LPT1"] to
// "cups:OFFICE".
TBriskSetup BriskSetupFromEnvironment() {
  TBriskSetup setup;
  if (!Process().Env) return setup;
  const TEnvironment& env = Environment();
  setup.DriverFolder = env.BriskPrinterPath();
  setup.DefaultDriver = env.DefaultBriskPrinter;
  for (const char* port : {"LPT1", "LPT2", "COM1", "COM2", "COM3", "COM4"})
    if (std::string device = ValueOf(env.MainParams, std::string("Port") + port); !device.empty())
      setup.PortDevices[port] = device;
  return setup;
}

TBriskPrinterDevice::TBriskPrinterDevice(TQuillory& report, TBriskSetup setup)
    : TPrinterDevice(report) {
  // Added before the printer is built, because its constructor receives this same parameter list.
  // A name already given is kept.
  if (ValueOf(report.ChannelParams, "DefaultFileName").empty())
    report.ChannelParams.push_back(
        "DefaultFileName=" +
        std::filesystem::path(report.QualifiedReportName()).replace_extension(".txt").string());
  auto printer = std::make_unique<TBriskPrinter>(report.PrinterName(), &report.ChannelParams,
                                                 std::move(setup));
  // Taken before the move into SetPainter, which leaves `printer` empty. The pointer does not own
  // the printer.
  printer_ = printer.get();
  fontCPIs_ = printer_->FontCPIs;
  PixelsPerInchX = printer_->CPI;
  PixelsPerInchY = printer_->LPI;
  ThickLine = printer_->ThickLine;
  Borders = printer_->Borders;
  Fonts = printer_->Fonts;
  Styles = printer_->Styles;
  SetPainter(std::move(printer));
}

const TFormatSettings& TBriskPrinterDevice::UserFormat() const {
  // Copied from the base device on the first call and kept, so a later change of the base format
  // does not show here.
  if (!format_) {
    format_ = TPrinterDevice::UserFormat();
    if (format_->ThousandSeparator == "\u00A0") format_->ThousandSeparator = " ";
  }
  return *format_;
}

// The width is counted in cells of the normal font (index 0). With 10 characters per inch there
// and 17 in the current font, 34 characters take 10 * 34 / 17 = 20 cells. Font 0 or an index
// without an entry gives the plain length.
std::int32_t TBriskPrinterDevice::TextWidth(const std::string& text) const {
  const auto length = std::int32_t(text.size());
  if (CurrentFont == 0 || CurrentFont >= fontCPIs_.size()) return length;
  return std::int32_t(std::lround(double(std::uint8_t(fontCPIs_[0])) * length /
                                  std::uint8_t(fontCPIs_[CurrentFont])));
}

void TBriskPrinterDevice::AssignCanvasProps(const TReportObject& object) {
  SetFont(object.Font.Name, object.Font.Size, object.Font.Color, object.Font.Style);
}

void TBriskPrinterDevice::SetFont(const std::string& name, std::int32_t size, TColor,
                                  page::TFontStyles style) {
  if (Fonts) {
    // The style is not part of the key because RegisterFont does not measure it; styles are added
    // below as flags.
    const auto cached = fontCache_.find(name + std::to_string(size));
    CurrentFont = cached != fontCache_.end() ? cached->second : RegisterFont(name, size);
  }
  // Starting again from the font index drops the style flags of the text before.
  CurrentAttr = CurrentFont;
  if (Styles) {
    if (style & page::fsBold) CurrentAttr |= TBriskPrinter::kBold;
    if (style & page::fsItalic) CurrentAttr |= TBriskPrinter::kItalic;
    if (style & page::fsUnderline) CurrentAttr |= TBriskPrinter::kUnderline;
  }
}

std::uint8_t TBriskPrinterDevice::RegisterFont(const std::string& name, std::int32_t size) {
  // The width of "A" on the 96 dpi screen gives the font's characters per
  // inch.
  double width = 0;
  // A font that cannot be opened is no error: width and cpi stay 0, and the loop below then picks
  // the driver font with the fewest characters per inch.
  try {
    width =
        fonts::FontService::Instance().Open(name, false, false)->CharABCWidth(U'A', size).Advance();
  } catch (const std::exception&) {
  }
  const std::int32_t cpi = width > 0 ? std::int32_t(std::lround(fonts::kScreenDpi / width)) : 0;
  std::uint8_t chosen = 0;
  // A width of 8 gives 96 / 8 = 12, so of 10, 12 and 17 the second is chosen. On a tie the lower
  // index stays, as the comparison is strict.
  for (std::size_t n = 1; n < fontCPIs_.size(); ++n)
    if (std::abs(std::uint8_t(fontCPIs_[n]) - cpi) <
        std::abs(std::uint8_t(fontCPIs_[chosen]) - cpi))
      chosen = std::uint8_t(n);
  fontCache_[name + std::to_string(size)] = chosen;
  return chosen;
}

void TBriskPrinterDevice::Write(const std::string& text, std::int32_t x, std::int32_t y) {
  if (PrintEnabled) printer_->Write(text, x, y, CurrentAttr, std::int32_t(text.size()));
}

void TBriskPrinterDevice::PrintLine(TReportElement& field, std::int32_t x, std::int32_t y,
                                    const std::string& text) {
  if (!PrintEnabled) return;
  // Left and right borders take one cell each from the text: a width of 12 with both leaves 10.
  // When nothing is left, nothing is printed.
  std::int32_t limit = field.GetPWidth();
  if (field.Border().GetPWidths(1) > 0) --limit;
  if (field.Border().GetPWidths(3) > 0) --limit;
  if (limit > 0) printer_->Write(text, x, y, CurrentAttr, limit);
}

void TBriskPrinterDevice::PrintBorder(TReportElement& element, std::int32_t left, std::int32_t top,
                                      std::int32_t right, std::int32_t bottom) {
  // Comes before the early return so that CurrentAttr fits the element even where no border is
  // drawn.
  AssignCanvasProps(element);
  if (!Borders || !PrintEnabled) return;
  // Four zeros stand for the element's own rectangle. With top 5 and height 3 the bottom line lies
  // on row 8; without a bottom border the side lines end on row 7.
  if (!left && !top && !right && !bottom) {
    left = element.CanvasPX();
    top = element.CanvasPY();
    right = left + element.GetPWidth();
    bottom = top + element.GetPHeight() - (SideWidth(element, asBottom) > 0 ? 0 : 1);
  }
  const auto line = [&](int side, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                        std::int32_t y2) {
    if (const std::int32_t width = SideWidth(element, side); width > 0)
      printer_->DrawLine(x1, y1, x2, y2, CharLineWidth(width));
  };
  line(asTop, left, top, right, top);
  line(asBottom, left, bottom, right, bottom);
  line(asLeft, left, top, left, bottom);
  line(asRight, right, top, right, bottom);
}

void TBriskPrinterDevice::OpenDevice() {
  if (CrosstabMode() != 0) RaiseError(Msg::CrosstabChannelIncompatible);
  TPrinterDevice::OpenDevice();
}

void TBriskPrinterDevice::Print() {
  // Has to precede the base call, which prints with the positions and sizes changed here.
  AnalyseDataContext();
  TPrinterDevice::Print();
}

void TBriskPrinterDevice::AnalyseDataContext() {
  TDeviceReport* report = LoadedReport;
  if (!report) return;
  TReportBlockList& blocks = report->BlockList();
  for (int i = 0; i < blocks.BlockCount(); ++i) AnalyseBlock(blocks.Blocks(i));
  if (TDocument* document = ReportDocument()) {
    // A pixel is a whole cell here, so even a margin of 1 would cost a full column or line.
    document->SetPDefaultFieldLeftMargin(0);
    document->SetPDefaultFieldTopMargin(0);
  }
}

// All fields are adapted before any bounds are checked, since AnalyseField can move or enlarge a
// field and give its anchor base a border. The fields of the last line are stretched at the end,
// when the block's height is settled.
void TBriskPrinterDevice::AnalyseBlock(TReportBlock& block) {
  if (!Borders) RemoveBorders(block);
  std::vector<TReportField*> fields, onLastLine;
  for (int i = 0; i < block.FieldCount(); ++i)
    if (TReportField* field = block.Fields(i).AsField()) fields.push_back(field);
  for (TReportField* field : fields) {
    AnalyseField(*field);
    // The extra 1 also takes in a field ending one line above the block's end: top 2 and height 3
    // count in a block of height 6.
    if (field->PY() + field->GetPHeight() + 1 >= block.GetPHeight() &&
        SideWidth(*field, asBottom) > 0)
      onLastLine.push_back(field);
  }
  for (TReportField* field : fields) CheckFieldBounds(*field);
  block.CheckMinimumHeight();
  block.CheckMinimumWidth();
  // Their bottom border on the block's last line.
  for (TReportField* field : onLastLine) field->SetPHeight(block.GetPHeight() - field->PY());
}

void TBriskPrinterDevice::AnalyseField(TReportField& field) {
  if (field.GetPHeight() == 0) field.SetPHeight(1);
  if (!Borders) {
    RemoveBorders(field);
  } else {
    const TReportBlock& block = field.Block();
    // Where only one of two anchored neighbours has a border on the touching sides, the other gets
    // one of width 1.
    if (field.PosMode == pmAnchored && field.AnchorBase) {
      const int side = field.AnchorSide, opposite = OppositeAnchorSide(field.AnchorSide);
      TReportField& base = *field.AnchorBase;
      if (SideWidth(base, opposite) > 0 && SideWidth(field, side) == 0)
        SetSideWidth(field, side, 1);
      else if (SideWidth(field, side) > 0 && SideWidth(base, opposite) == 0)
        SetSideWidth(base, opposite, 1);
    }
    // One more line for the border characters. This step would add up when repeated, so analysed_
    // limits it to the first analysis of a field. It follows the anchor step because that may just
    // have given the field its top border.
    if (!analysed_.contains(&field) && SideWidth(field, asTop) > 0)
      field.SetPHeight(field.GetPHeight() + 1);
    // In column 0 a field without a left border would cover the block's border, so it moves to
    // column 1. The next step does the same for the top line.
    if (field.PX == 0 && (field.PosMode == pmFree || field.PosMode == pmIsolated) &&
        SideWidth(field, asLeft) == 0 && SideWidth(block, asLeft) > 0)
      field.PX = 1;
    if (field.PY() == 0 && field.PosMode != pmAnchored && SideWidth(field, asTop) == 0 &&
        SideWidth(block, asTop) > 0)
      field.SetPY(1);
  }
  analysed_.insert(&field);
}

// Only fields listed earlier in the block are compared, so of two overlapping fields the later one
// gives way. Passive fields neither move nor count.
void TBriskPrinterDevice::CheckFieldBounds(TReportField& field) {
  field.SetBounds(true);
  if (field.IsPassive()) return;
  TReportBlock& block = field.Block();
  for (int i = 0; i < block.FieldCount(); ++i) {
    TReportField* other = block.Fields(i).AsField();
    if (other == &field) break;
    if (!other || other->IsPassive()) continue;
    // The edges are inclusive (column 4 with width 3 ends at 6) and worked out anew for each
    // neighbour, as the field may have changed in the round before.
    const std::int32_t right = field.PX + field.GetPWidth() - 1;
    const std::int32_t bottom = field.PY() + field.GetPHeight() - 1;
    const std::int32_t otherRight = other->PX + other->GetPWidth() - 1;
    const std::int32_t otherBottom = other->PY() + other->GetPHeight() - 1;
    if (right < other->PX || bottom < other->PY() || otherRight < field.PX ||
        otherBottom < field.PY())
      continue;
    // The field is cut off where the other begins: from column 2 with width 10 against one at 8,
    // width 6 remains. With the same start column the width becomes 0.
    if (other->PX >= field.PX) {
      if (field.PosMode == pmSlave) field.SetPosMode(pmFree);
      field.SetPWidth(other->PX - field.PX);
    } else {
      if (field.PosMode != pmFree && field.PosMode != pmIsolated) field.SetPosMode(pmFree);
      // The field moves past the other and keeps its right edge: at column 5 with width 10 against
      // one ending at 7, h is 3, giving column 8 and width 7.
      const std::int32_t h = otherRight - field.PX + 1;
      field.PX += h;
      field.SetPWidth(std::max(0, field.GetPWidth() - h));
    }
  }
}

}  // namespace qy
