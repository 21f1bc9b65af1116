// Printing a field: its print rectangle for the current row (compacted,
// extended, continued on the next page), its text cut into lines, and its
// drawing on the device as plain, rotated, barcode or custom output.
#include <algorithm>

#include "lib/messages.h"
#include "lib/net/internet.h"
#include "lib/worklog.h"
#include "platform/fonts/font_service.h"
#include "platform/text.h"
#include "report/model/document.h"
#include "report/model/field_text.h"
#include "report/model/report_field.h"
#include "report/model/text_bytes.h"

namespace qy {

namespace {

// The field device's own measure comes first, the plain canvas second. Without either the width is
// 0, so any text without line breaks counts as fitting.
std::int32_t CanvasTextWidth(TModelDevice* device, const std::string& text) {
  if (TFieldDevice* d = FieldDeviceOf(device)) return d->TextWidth(text);
  page::TCanvas* canvas = device->GetCanvas();
  return canvas ? canvas->TextWidth(text) : 0;
}

std::int32_t CanvasLineHeight(TModelDevice* device) {
  if (TFieldDevice* d = FieldDeviceOf(device)) return d->TextHeight();
  page::TCanvas* canvas = device->GetCanvas();
  return canvas ? canvas->TextHeight("A") : 0;
}

// The font's external leading in pixels at `dpi` (the font service measures
// on the 96 dpi screen).
double ExternalLeading(const page::TFont& font, std::int32_t dpi) {
  // A leading of 2 pixels on the 96 dpi screen becomes 6.25 at 300 dpi; HalfLeading rounds only
  // after halving.
  const auto face = fonts::FontService::Instance().Open(font.Name, font.Style & page::fsBold,
                                                        font.Style & page::fsItalic);
  return face->GetTextMetrics(font.Size).externalLeading * dpi / fonts::kScreenDpi;
}

// Thousandths of a centimetre in `pixels` at `dpi`, truncated.
std::int32_t PixelsToMilliCm(std::int32_t pixels, std::int32_t dpi) {
  // An inch is 2540 thousandths of a centimetre, so 150 pixels at 300 dpi give 1270. The 64-bit
  // factor keeps the product from overflowing, and an unknown resolution gives 0.
  return dpi > 0 ? std::int32_t(pixels * 2540LL / dpi) : 0;
}

}  // namespace

// Null for a device without the field services; callers test for that and fall back to plain
// canvas work.
TFieldDevice* TModelDevice::FieldServices() { return dynamic_cast<TFieldDevice*>(this); }

// ----- Print rectangle -----------------------------------------------------------

bool TReportField::CompactsToNothing() const {
  // True when the row leaves nothing to show: a null value, an invisible field, or a repeated
  // value where only changes are wanted.
  return GetIsNull() || !GetVisible() || (WantDistinctValues() && !Changed());
}

// Computes the print rectangle for the current row in fixed order: place, text, compacting,
// extending, alignment, text rectangle. False means that an extendable field's text runs past the
// page and has to continue on the next one.
bool TReportField::SetPrintBounds(bool withValues) {
  TFieldDevice* dev = FieldDevice();
  const bool position = Designing(dsPosition);
  if (dev && !position && dev->ChartBlock(block_)) return true;
  // Evaluated ahead of SetBounds and the text, so that whatever the new model changes in the field
  // already counts below. The name is set only when it differs.
  if (!ModelFormula.empty() && dev) {
    const std::string model = dev->EvaluateFormula(*this, ModelFormula).AsText();
    if (model != ModelName()) SetModelName(model);
  }
  // Brings back the design size and place, which the previous row may have compacted.
  SetBounds(true);
  const bool values = withValues || (SourceKind() == srConst && Designing(dsConstValues));
  PreparedTextHeight = PrepareText(values);
  const bool image = GetDataType() == dtImage;
  if (!image) {
    // Rotated text is not wrapped or measured, so it counts as filling the field's inner height.
    if (FontAngle()) PreparedTextHeight = GetPHeight() - 2 * TopMargin;
    // The field is never smaller than its own border lines, even with a design size of zero.
    PrintWidth = std::max(GetPWidth(), Border().GetPWidths(1) + Border().GetPWidths(3));
    PrintHeight = std::max(GetPHeight(), Border().GetPWidths(2) + Border().GetPWidths(4));
  }
  SetPrintY(ContinuationLine > 0 ? 0 : PY());
  bool fits = true;
  if (!FontAngle() && !position) {
    // The field takes no room, and its anchor length is taken back too. With a base ending at 60
    // and a length of 5 the field moves from 65 back to 60, so the next one, also at length 5,
    // stands at 65 as if this field were not there.
    if (Compactable && CompactsToNothing()) {
      PrintWidth = PrintHeight = 0;
      if (PosMode == pmAnchored) {
        // The next anchored field closes up on the base.
        switch (AnchorSide) {
          case asLeft: PX -= AnchorLength; break;
          case asTop: SetPY(PY() - AnchorLength); break;
          case asRight: PX += AnchorLength; break;
          case asBottom: SetPY(PY() + AnchorLength); break;
        }
      }
    } else if (Compactable) {
      if (!image) {
        PrintHeight = std::min(PrintHeight, 2 * TopMargin + PreparedTextHeight);
        // Only a single left-aligned line may narrow the field; with another alignment the text
        // would shift when the width changes.
        if (PrintedLines.size() == 1 && Alignment() == faLeft)
          PrintWidth =
              PreparedLineWidth(PrintedLines.front(), CanvasFontMeasured()) + 2 * LeftMargin;
      }
      if (PrintWidth != GetPWidth() || PrintHeight != GetPHeight()) {
        // The links are applied again with the reduced size, because nests and right or bottom
        // anchors depend on it. Passing true would restore the design size.
        SetBounds(false);
        if (image) ComputeImageRect(false);
      }
    }
    if (Extendable() && !image) {
      const TFieldBlockFlow flow = dev ? dev->BlockFlow(block_) : TFieldBlockFlow{};
      // A height of 0 means that the field was compacted away, and it must stay so.
      if (PrintHeight > 0) PrintHeight = std::max(PrintHeight, 2 * TopMargin + PreparedTextHeight);
      const std::int32_t lowest = dev ? dev->MaxCurrentPy() : 0;
      // With lowest 1000, the field at 900, text 150 high and a margin of 2, 1054 exceeds 1000:
      // the text does not fit and is cut to 1000 - 900 - 4 = 96. The block conditions match those
      // of SuspendForContinuation, which later stops the print.
      if (lowest > 0 && lowest < AbsPY() + PreparedTextHeight + 2 * TopMargin && flow.Floating &&
          !flow.Upstream && !flow.FitFieldsToBlock) {
        fits = false;
        PreparedTextHeight = std::max(0, lowest - AbsPY() - 2 * TopMargin);
      }
    }
  }
  // Compacting or extending may have changed the size, so centred and right or bottom alignment is
  // computed again, while the distance along the anchor is left alone.
  if (PosMode == pmAnchored && AnchorBase) UpdateAnchoredFieldPosition(false, true);
  SetPrintRect();
  return fits;
}

std::int32_t TReportField::PrepareText(bool withValues) { return PreparePlainText(withValues); }

std::int32_t TReportField::PreparePlainText(bool withValues) {
  // Fills PrintedLines and answers the text's height, limited to the room there is. The canvas
  // gets the field's properties first, so that all widths and heights below belong to its font.
  const page::TCanvas* canvas = Device()->GetCanvas();
  if (canvas) Device()->AssignCanvasProps(*this);
  const std::int32_t lineHeight =
      canvas ? CanvasFontLineHeight(*canvas) : CanvasLineHeight(Device());
  // Forgets the line width of the previous row, which PreparedLineWidth could otherwise hand out.
  measured_.width = -1;
  // A continued field keeps the lines cut on the first page and counts only the rest: 10 lines
  // with ContinuationLine 6 and a height of 15 give 60.
  if (ContinuationLine >= 1) {
    const std::int32_t left = std::int32_t(PrintedLines.size()) - ContinuationLine;
    return std::min(std::max(0, left) * lineHeight, MaxPrintTextHeight());
  }
  // A text value the device keeps for the field is measured and copied
  // where it lies; any other text is made here.
  const std::string* kept = withValues && Params.empty() ? KeptPlainText() : nullptr;
  std::string made = kept ? std::string() : withValues ? PlainAnsiText() : "(" + Name() + ")";
  // Substitution changes the text, so it needs a copy; that is why a kept text is used only
  // without Params.
  if (!kept && !Params.empty()) made = SubstituteParams(std::move(made), Params);
  const std::string& text = kept ? *kept : made;
  // A character device gives up one column, matching the right edge set in UpdatePrintTextRect.
  const std::int32_t width = GetPWidth() - 2 * LeftMargin - (Device()->IsCharDevice() ? 1 : 0);
  // Kept where it serves: placing a right-aligned or centred line, or
  // narrowing a compactable field to its line.
  const bool widthServes = Alignment() != faLeft || Compactable;
  std::int32_t textWidth = -1;  // the value's, when it was measured whole
  // `text` may refer to `made`, which is moved from in this branch, so nothing may read `text`
  // afterwards.
  if (FitsOneLine(text, width, widthServes && canvas, textWidth)) {
    PrintedLines.resize(1);
    if (kept) PrintedLines.front() = *kept;
    else PrintedLines.front() = std::move(made);
  } else {
    WrapPreparedText(text, width, textWidth);
    // The measured width belongs to the whole text. It is of use only when wrapping left exactly
    // that text as the one line.
    if (PrintedLines.size() != 1 || PrintedLines.front() != text) textWidth = -1;
  }
  if (widthServes && canvas && textWidth >= 0) {
    // The line is kept along with its width, so that PreparedLineWidth can tell whether the width
    // still applies.
    measured_.line = PrintedLines.front();
    measured_.width = textWidth;
  }
  return std::min(std::int32_t(PrintedLines.size()) * lineHeight, MaxPrintTextHeight());
}

bool TReportField::FitsOneLine(const std::string& text, std::int32_t width, bool wantWidth,
                               std::int32_t& textWidth) const {
  // Answers whether the text needs no wrapping. textWidth is set only when the text was really
  // measured and otherwise keeps the caller's -1.
  if (FontAngle() != 0) return true;  // rotated text stays one line, unmeasured
  // Looked for only in a text with a control byte up to '\r'.
  if (textbytes::AnyByteBelow(text, '\r' + 1) &&
      (text.find('\n') != std::string::npos || text.find('\r') != std::string::npos))
    return false;
  if (text.empty()) return true;
  // A width not wanted later is not measured when a bound shows the text fits.
  if (!wantWidth)
    if (const TFieldDevice* d = FieldDeviceOf(Device())) {
      // The bound is an upper limit for the width; a negative one means that the device has none.
      // If the limit already fits, the true width does too.
      const std::int32_t bound = d->TextWidthBound(text);
      if (bound >= 0 && bound <= width) return true;
    }
  textWidth = CanvasTextWidth(Device(), text);
  return textWidth <= width;
}

void TReportField::WrapPreparedText(const std::string& text, std::int32_t width,
                                    std::int32_t& textWidth) {
  // One pointer captured: the measure stays within the function object's own
  // storage (no allocation per field and row).
  struct {
    TModelDevice* device;
    const std::string* whole;
    std::int32_t* width;
  } probe{Device(), &text, &textWidth};
  WrapTextInto(
      text, width, FontAngle() != 0,
      [&probe](const std::string& s) {
        const std::int32_t w = CanvasTextWidth(probe.device, s);
        // Compared by address, not content: only a measure of the caller's own string gives the
        // whole width. If just pieces are measured, the width stays unknown.
        if (&s == probe.whole) *probe.width = w;
        return w;
      },
      PrintedLines);
}

// The line height is measured once and reused while canvas, font stamp and resolution stay the
// same; a change in any of them measures it again.
std::int32_t TReportField::CanvasFontLineHeight(const page::TCanvas& canvas) {
  const std::int32_t dpi = Device()->GetPixelsPerInchY();
  if (measured_.lineHeight < 0 || !MeasuredIn(canvas, dpi)) {
    measured_.lineHeight = CanvasLineHeight(Device());
    measured_.canvas = &canvas;
    measured_.fontStamp = canvas.FontStamp();
    measured_.dpi = dpi;
  }
  return measured_.lineHeight;
}

// Tells whether the kept measures belong to the canvas as it is now. Callers ask once and hand the
// answer on for all their lines.
bool TReportField::CanvasFontMeasured() const {
  const page::TCanvas* canvas = Device()->GetCanvas();
  return canvas && MeasuredIn(*canvas, Device()->GetPixelsPerInchY());
}

std::int32_t TReportField::PreparedLineWidth(const std::string& line, bool fontMeasured) const {
  // Only one line is remembered, so the text is compared as well; any other line is measured
  // afresh.
  if (fontMeasured && measured_.width >= 0 && line == measured_.line) return measured_.width;
  return CanvasTextWidth(Device(), line);
}

std::int32_t TReportField::PreparedLineHeight(bool fontMeasured) const {
  if (fontMeasured && measured_.lineHeight >= 0) return measured_.lineHeight;
  return CanvasLineHeight(Device());
}

std::int32_t TReportField::MaxPrintTextHeight() const {
  // Only an extendable field looks at the room left on the page.
  if (!Extendable()) return GetPHeight() - 2 * TopMargin;
  TFieldDevice* dev = FieldDevice();
  // A value of 0 or less means that the device sets no page limit, so the field's own inner height
  // applies.
  const std::int32_t lowest = dev ? dev->MaxCurrentPy() : 0;
  if (lowest <= 0 || Designing(dsPosition)) return GetPHeight() - 2 * TopMargin;
  const TFieldBlockFlow flow = dev->BlockFlow(block_);
  // Outside a floating block the text may run from the field down to the lowest printable
  // position.
  if (!flow.Floating) return lowest - AbsPY() - 2 * TopMargin;
  if (flow.Upstream) return dev->CurrentPy();
  // A block fitted to its fields may use the whole page height, others only what lies below the
  // field. With lowest 1000, the field at 700, a margin of 2, bottom spacing 10 and free space 20,
  // the text gets 300 - 4 - 10 - 20 = 266.
  const std::int32_t room =
      flow.FitFieldsToBlock ? lowest - dev->PageTopMargin() : lowest - AbsPY();
  return room - 2 * TopMargin - flow.BottomSpacing - flow.FreeSpaceAfter;
}

std::int32_t TReportField::HalfLeading() {
  const std::int32_t dpi = Device()->GetPixelsPerInchY();
  // Opening the font for its leading is repeated only when font or resolution has changed since
  // the last call.
  if (!leading_.known || leading_.dpi != dpi || !(leading_.font == Font)) {
    leading_.halfLeading = FieldRound(ExternalLeading(Font, dpi) / 2);
    leading_.font = Font;
    leading_.dpi = dpi;
    leading_.known = true;
  }
  return leading_.halfLeading;
}

void TReportField::UpdatePrintTextRect() {
  UpdatePrintTextRect(CanvasPX(), Device()->IsCharDevice());
}

void TReportField::UpdatePrintTextRect(std::int32_t canvasX, bool chars) {
  // Sets only the left and right edges. PrintCollective relies on this: a new column changes x,
  // while the vertical place stays as SetPrintRect computed it.
  PrintTextRect.Left = canvasX + LeftMargin;
  PrintTextRect.Right = PrintTextRect.Left + PrintWidth - 2 * LeftMargin - (chars ? 1 : 0);
}

void TReportField::SetPrintRect() {
  const bool chars = Device()->IsCharDevice();
  const page::TPoint at = CanvasPos();
  UpdatePrintTextRect(at.X, chars);
  // The space above the text is at least half the font's leading, even with a smaller margin; a
  // character device knows no leading.
  const std::int32_t v = chars ? TopMargin : std::max(TopMargin, HalfLeading());
  std::int32_t offset = v;
  if (!FontAngle()) {
    // In a field 100 high with v 4 and text of 30, bottom alignment starts at 66 and centring at
    // 35. Text taller than the field starts at v, so its first line stays visible.
    if (VertAlignment() == vaBottom) offset = std::max(v, PrintHeight - v - PreparedTextHeight);
    if (VertAlignment() == vaCenter)
      offset = std::max(v, FieldRound((PrintHeight - PreparedTextHeight) / 2.0));
  }
  PrintTextRect.Top = at.Y + offset;
  PrintTextRect.Bottom =
      PrintTextRect.Top + std::max(PreparedTextHeight, PrintHeight - 2 * v) - (chars ? 1 : 0) + 3;
  if (chars) {
    // On a character device a border line takes up a whole cell, so the text moves in by one.
    // Without a top line the bottom edge moves up instead.
    if (Border().GetPWidths(1) > 0) ++PrintTextRect.Left;
    if (Border().GetPWidths(2) > 0) ++PrintTextRect.Top;
    else --PrintTextRect.Bottom;
  }
  // The block grows to hold its lowest visible field; invisible ones do not count.
  if (GetVisible()) block_.PrintHeight = std::max(block_.PrintHeight, PrintY() + PrintHeight);
}

// ----- Printing ----------------------------------------------------------------------

void TReportField::Print() {
  // Draws border and content from the rectangle and lines that SetPrintBounds prepared. A size of
  // 0, as left by compacting, prints nothing.
  TFieldDevice* dev = FieldDevice();
  if (!dev || !dev->PrintEnabled() || PrintWidth <= 0 || PrintHeight <= 0) return;
  const bool look = Designing(dsLook);
  // Look design also shows invisible fields, unless they are hidden at design time.
  if (!GetVisible() && !(look && !HiddenAtDesignTime())) return;
  if (Designing(dsTranslation) && !GetIsLinguistic()) return;
  // A slave spans its masters' columns; when both have been compacted away, there is no column
  // left to print in.
  if (!look && PosMode == pmSlave && Master1 && Master2 && !Master1->GetVisible() &&
      Master1->Compactable && !Master2->GetVisible() && Master2->Compactable)
    return;
  if (!look && dev->ChartBlock(block_)) return;
  // Counts the fields printed in this block; an alternating gradient takes its direction from this
  // number.
  PrintIndex = ++block_.FieldPrintCounter;
  // The value is read once for this print, and again at the next one.
  struct TPrintValueScope {
    decltype(printValue_)& memo;
    explicit TPrintValueScope(decltype(printValue_)& m) : memo(m) {
      // While this is set, PrintValue may keep what it has read. The destructor ends that on every
      // way out, an exception included.
      memo.printing = true;
      memo.known = false;
    }
    ~TPrintValueScope() { memo.printing = memo.known = false; }
  } printValueScope(printValue_);
  SearchHit = dev->CheckSearch(*this);
  const page::TPoint at = CanvasPos();
  // The last two arguments are the last pixel inside: a field at 10 with width 50 ends at 59.
  dev->PrintBorder(*this, at.X, at.Y, at.X + PrintWidth - 1, at.Y + PrintHeight - 1);
  // A repeated value leaves its frame standing but prints no content and is not exported.
  if (!WantDistinctValues() || Changed()) {
    switch (DisplayMode()) {
      // In look design barcodes and custom displays are shown as plain text, so neither the
      // barcode library nor a displayer is needed.
      case dmBarcode: look ? PrintText() : PrintBarcode(); break;
      case dmCustom: look ? PrintText() : PrintCustom(); break;
      case dmStandard: FontAngle() ? PrintRotatedText() : PrintText(); break;
    }
    SaveOldValue(true);
    dev->ExportElement(*this);
  }
  if (look) DrawPositioningMarks();
}

const std::string& TReportField::PrintValue() const {
  // The kept data value's text is read where it lies while the value holds
  // a text there: a later ask within the print can only write the row's
  // value over it again (the row does not move while a field prints).
  auto& m = printValue_;
  // A kept text counts only while the cached value still holds it at the same address; otherwise
  // it is read again. The reference returned may be overwritten by the next read, so callers
  // should not hold on to it.
  if (m.known && (!m.kept || dataCache_.Value.TextPtr() == m.kept))
    return m.kept ? *m.kept : m.text;
  m.kept = KeptDataText();
  // Outside Print the value is never marked as known, so each call reads it anew.
  m.known = m.printing;
  if (m.kept) return *m.kept;
  m.text = GetAsString();
  return m.text;
}

void TReportField::PrintText() { PrintPlainText(); }

bool TReportField::SuspendForContinuation() {
  TFieldDevice* dev = FieldDevice();
  // Continuing is possible only for an extendable field in a floating block that is neither
  // upstream nor fitted to its fields. Elsewhere, and for HTML or position design, it answers
  // false and the caller drops the remaining lines.
  const TFieldBlockFlow flow = dev->BlockFlow(block_);
  if (!Extendable() || !flow.Floating || flow.Upstream || flow.FitFieldsToBlock ||
      Designing(dsPosition) || dev->IsHtmlDevice())
    return false;
  dev->SetPrintStatus(psSuspended);
  return true;
}

void TReportField::PrintPlainText() {
  TFieldDevice* dev = FieldDevice();
  const bool measured = CanvasFontMeasured();  // asked once for the height and every line
  const std::int32_t lineHeight = PreparedLineHeight(measured);
  const bool chars = Device()->IsCharDevice();
  const page::TRect& r = PrintTextRect;
  std::int32_t y = r.Top;
  // The first line on the page always prints, a continued one too: a page
  // with less room than one line still moves the field on.
  const std::int32_t first = ContinuationLine;
  for (std::int32_t i = first; i < std::int32_t(PrintedLines.size()); ++i, y += lineHeight) {
    // With top 0, bottom 50 and lines of 20, the third line would end at 60, beyond 52, so
    // printing stops before it.
    if (i > first && y + lineHeight > r.Bottom + 2) {
      // When suspended, the next print starts at line i. Otherwise 0 makes the next print begin
      // with the first line again.
      ContinuationLine = SuspendForContinuation() ? i : 0;
      return;
    }
    const std::string& line = PrintedLines[i];
    std::int32_t x = r.Left;
    // The extra 1 gives back the column by which UpdatePrintTextRect shortened the right edge on a
    // character device.
    if (Alignment() == faRight) x = r.Right - PreparedLineWidth(line, measured) + (chars ? 1 : 0);
    if (Alignment() == faCenter)
      x = r.Left + FieldRound((r.Right - r.Left - PreparedLineWidth(line, measured)) / 2.0);
    dev->PrintLine(*this, x, y, line);
  }
  ContinuationLine = 0;
}

void TReportField::PrintRotatedText() {
  TFieldDevice* dev = FieldDevice();
  page::TCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const std::string line =
      " " + (PrintedLines.empty() ? std::string() : PrintedLines.front()) + " ";
  const std::int32_t oldOrientation = canvas->Font().Orientation;
  // The font takes tenths of a degree, so an angle of 45 becomes 450. It is set before measuring
  // and put back afterwards, as the canvas is shared with other output.
  canvas->SetFontOrientation(FontAngle() * 10);
  const std::int32_t h = canvas->TextHeight("0"), w = canvas->TextWidth(line);
  const page::TPoint p =
      RotatedTextStart(PrintTextRect, FontAngle(), h, w, Alignment(), VertAlignment());
  if (dev->PrintEnabled()) dev->PrintLine(*this, p.X, p.Y, line);
  canvas->SetFontOrientation(oldOrientation);
}

void TReportField::DrawPositioningMarks() {
  if (PosMode != pmAnchored || !AnchorBase) return;
  page::TCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const TReportField& b = *AnchorBase;
  // Along the anchor: from the base's facing edge to the field's; across it:
  // the place the alignment gives on the field's edge.
  const bool vertical = AnchorSide == asTop || AnchorSide == asBottom;
  const bool forward = AnchorSide == asLeft || AnchorSide == asTop;
  const std::int32_t fieldStart = vertical ? CanvasPX() : CanvasPY();
  const std::int32_t fieldLength = vertical ? PrintWidth : PrintHeight;
  std::int32_t across = fieldStart + 5;
  if (AnchorAlignment == alMiddle) across = fieldStart + FieldRound(fieldLength / 2.0);
  if (AnchorAlignment == alRightOrBottom) across = fieldStart + fieldLength - 5;
  const std::int32_t baseEdge = vertical ? (forward ? b.CanvasPY() + b.PrintHeight : b.CanvasPY())
                                         : (forward ? b.CanvasPX() + b.PrintWidth : b.CanvasPX());
  const std::int32_t fieldEdge = vertical ? (forward ? CanvasPY() : CanvasPY() + PrintHeight)
                                          : (forward ? CanvasPX() : CanvasPX() + PrintWidth);
  const std::int32_t dir = forward ? 1 : -1;  // from the base toward the field
  // Takes points as along and across the anchor and swaps them for vertical anchors, so the
  // drawing below is written once for all four sides.
  const auto line = [&](std::int32_t a1, std::int32_t c1, std::int32_t a2, std::int32_t c2) {
    if (vertical) canvas->DrawLine(c1, a1, c2, a2);
    else canvas->DrawLine(a1, c1, a2, c2);
  };
  const page::TPen old = canvas->Pen;
  canvas->Pen = {RGB(0, 0, 255), 1, page::TPenStyle::psSolid};
  // The line reaches 7 pixels into both fields: with the base's edge at 60 and the field's at 80
  // it runs from 53 to 87. `dir` turns this round for anchors on the right or bottom.
  const std::int32_t start = baseEdge - 7 * dir, end = fieldEdge + 7 * dir;
  line(start, across, end, across);
  for (std::int32_t k = 1; k <= 4; ++k) {  // the wedge on the base
    line(start + (k - 1) * dir, across - k, baseEdge - 2 * dir, across - k);
    line(start + (k - 1) * dir, across + k, baseEdge - 2 * dir, across + k);
  }
  for (std::int32_t k = 1; k <= 2; ++k) {  // the arrow point over the field
    line(fieldEdge, across - k, end - 2 * k * dir, across - k);
    line(fieldEdge, across + k, end - 2 * k * dir, across + k);
  }
  canvas->Pen = old;
}

// ----- Barcodes and custom displayers ----------------------------------------------------

TFieldBarcode TReportField::SetBarcodeParams() const {
  // Reads up to eight numbers separated by semicolons. Numbers left out at the end keep the
  // defaults: "39;90" gives symbology 9 with option 32, orientation 90, and the value printed.
  const std::string format = Format().empty() ? "8;0;1;0;0;0;0;0" : Format();
  std::vector<std::int32_t> n{8, 0, 1, 0, 0, 0, 0, 0};
  std::size_t index = 0;
  for (std::size_t at = 0; index < n.size(); ++index) {
    const std::size_t semi = format.find(';', at);
    const std::string part =
        Trim(format.substr(at, semi == std::string::npos ? std::string::npos : semi - at));
    const std::optional<std::int32_t> v = TryQyStrToInt(part);
    // One part that is not a number refuses the whole format, and the message shows the full text.
    if (!v) RaiseError(Msg::BadBarcodeFormat, format);
    n[index] = *v;
    if (semi == std::string::npos) break;
    at = semi + 1;
  }
  if (n[0] < 0 || n[0] > 255) RaiseError(Msg::RangeError, format);
  TFieldBarcode b;
  // 39 is the library's Code 128 (9) with its code-set optimiser (option 32).
  b.Symbology = n[0] == 39 ? 9 : n[0];
  b.Orientation = n[1];
  b.PrintValue = n[2] != 0, b.CheckDigit = n[3] != 0, b.PrintCheckDigit = n[4] != 0;
  b.NominalSize = n[5] != 0;
  // The options are single bits that add up: with both switches on and symbology 39 the value is 1
  // + 2 + 32 = 35.
  b.Options = (n[6] ? 1u : 0u) | (n[7] ? 2u : 0u) | (n[0] == 39 ? 32u : 0u);
  b.Foreground = Font.Color;
  // A brush that is not solid has no colour to offer the barcode, so its background is white.
  b.Background = Brush.Style == page::TBrushStyle::bsSolid ? Brush.Color : RGB(255, 255, 255);
  // Only plain 24-bit colours are accepted; a value with higher bits set is refused.
  if (b.Foreground > 0xFFFFFF || b.Background > 0xFFFFFF) RaiseError(Msg::RangeError, format);
  b.Font = Font;
  return b;
}

void TReportField::PrintBarcode() {
  TFieldDevice* dev = FieldDevice();
  TFieldBarcode barcode = SetBarcodeParams();
  barcode.Value = GetAsString();
  const auto info = dev->BarcodeInfo(barcode.Symbology);
  if (barcode.NominalSize && info && info->NominalWidth > 0 && info->NominalHeight > 0) {
    // The field takes the symbology's nominal size; its block grows to hold it.
    const TDocument& doc = Block().Document();
    // Nominal sizes come in thousandths of a centimetre: 2540 is 2.54 cm, converted to the
    // report's unit and then to pixels, with the margins added on both sides.
    SetPWidth(Device()->XToPx(doc.CmToUnit(info->NominalWidth / 1000.0L)) + 2 * LeftMargin);
    SetPHeight(Device()->YToPy(doc.CmToUnit(info->NominalHeight / 1000.0L)) + 2 * TopMargin);
    PrintWidth = GetPWidth(), PrintHeight = GetPHeight();
    // The block is only ever enlarged. The report counts as modified then, because the block's
    // design height has changed.
    if (block_.GetPHeight() < PBottom()) {
      block_.SetPHeight(PBottom());
      SetModified(true);
    }
  }
  const std::int32_t w = std::max(0, PrintWidth - 2 * LeftMargin),
                     h = std::max(0, PrintHeight - 2 * TopMargin);
  // The barcode is ordered in physical size, so its picture does not depend on the device's
  // resolution.
  barcode.Width = PixelsToMilliCm(w, Device()->GetPixelsPerInchX());
  barcode.Height = PixelsToMilliCm(h, Device()->GetPixelsPerInchY());
  barcode.ReportErrors = !Designing(dsPosition);
  const auto picture = dev->MakeBarcode(barcode);
  if (!picture) {
    // Without the barcode library the field shows its frame only.
    const page::TRect r = InnerRect();
    Device()->SetBrush(0, page::TBrushStyle::bsClear);
    Device()->DrawRectangle(r.Left, r.Top, r.Right, r.Bottom);
    LogInfo("Barcode library missing: field " + Block().Name() + "." + Name() + " shows its frame");
    return;
  }
  // An outer value with an empty picture inside means that the library is there but gave no
  // drawing, so nothing is drawn, not even the frame.
  if (!*picture) return;
  AssignImage(*picture);
  // The drawing has the inner rectangle's size, at a finer resolution than
  // the device's: stretched over the rectangle, it stands at its size.
  ImageDisplayMode = dsFullStretch;
  ComputeImageRect(false);
  Device()->PrintElementImage(*this);
}

void TReportField::PrintCustom() {
  // The displayer gets the inner size, value, format and type, and its picture is stretched over
  // the inner rectangle as a barcode is.
  const page::TRect r = InnerRect();
  if (auto picture = FieldDevice()->Display(DisplayerName(), r.Width(), r.Height(), GetAsString(),
                                            Format(), GetDataType()))
    AssignImage(std::move(picture));
  ImageDisplayMode = dsFullStretch;
  ComputeImageRect(false);
  Device()->PrintElementImage(*this);
}

void TReportField::PrintBackgroundColorGradient(std::int32_t left, std::int32_t top,
                                                std::int32_t right, std::int32_t bottom) {
  TFieldDevice* dev = FieldDevice();
  if (!dev) return;
  bool fromWhite = ColorGradientMode() == grAscending;
  // In alternate mode odd print numbers start from white and even ones from the colour, so
  // neighbouring fields run in opposite directions.
  if (ColorGradientMode() == grAlternate) fromWhite = PrintIndex % 2 != 0;
  const TFieldBlockFlow flow = dev->BlockFlow(block_);
  // The step at which this field begins, so that the gradient runs on across fields. At 140, with
  // the gradient's top at 100 and steps of 20, it is step 2. Without a step height there is no
  // division and the first step is 0.
  const std::int32_t first =
      flow.GradientStepHeight > 0
          ? FieldRound(double(CanvasPY() - flow.GradientTop) / flow.GradientStepHeight)
          : 0;
  dev->FillColorGradientRect({left, top, right, bottom}, Brush.Color, flow.GradientStepHeight,
                             flow.GradientSteps, first, fromWhite);
}

// ----- Crosstab columns ------------------------------------------------------------------

bool TReportField::GetIsCollective() const {
  TFieldDevice* dev = FieldDevice();
  if (!dev) return false;
  // In a detail block the device decides. Elsewhere a field repeats per column only as a slave of
  // a collective master, and unless the crosstab is interleaved, that master must fill both roles.
  if (block_.Kind == bkDetail) return dev->IsCrosstabColumn(*this);
  return PosMode == pmSlave && Master1 && Master1->GetIsCollective() &&
         (dev->InterleavedCrosstab() || Master1 == Master2);
}

std::int32_t TReportField::CollectivePX(std::int32_t index) const {
  if (!GetIsCollective()) return PX;
  // Outside the detail block a slave takes the x of its left master, which may itself be a slave.
  if (block_.Kind != bkDetail) return Master1 ? Master1->CollectivePX(index) : PX;
  TFieldDevice* dev = FieldDevice();
  // An interleaved crosstab steps by the whole column group, a plain one by the field's width:
  // base 100, group width 60 and index 2 give 220.
  return CollectiveBaseX +
         index * (dev->InterleavedCrosstab() ? dev->CrosstabGroupWidth() : GetPWidth());
}

void TReportField::PrintCollective(std::int32_t index) {
  // Only fields whose place follows from their links can be repeated: slaves of two collective
  // masters, or detail fields anchored by their left side.
  const bool placed =
      PosMode == pmSlave
          ? Master1 && Master2 && Master1->GetIsCollective() && Master2->GetIsCollective()
          : block_.Kind == bkDetail && PosMode == pmAnchored && AnchorSide == asLeft;
  if (!placed) RaiseError(Msg::CollectiveFieldPosMode, block_.Name() + "." + Name());
  TFieldDevice* dev = FieldDevice();
  // The order matters: the column is set and the old result dropped before the text is prepared,
  // or the previous column's value would print. Then the text edges follow the new x.
  PX = CollectivePX(index);
  dev->SetCrosstabColumn(index);
  ResetEvaluated();
  PreparedTextHeight = PrepareText(true);
  UpdatePrintTextRect();
  Print();
}

// ----- Hyperlinks --------------------------------------------------------------------------

std::string TReportField::GetHyperlink() const {
  if (IsInteractive()) {
    TFieldDevice* dev = FieldDevice();
    // An interactive field's link is a formula. Without a field device to evaluate it, the raw
    // formula text is returned.
    return dev ? dev->EvaluateFormula(const_cast<TReportField&>(*this), Hyperlink).AsText()
               : Hyperlink;
  }
  const TDeviceIoMode io = Device()->GetIoMode();
  // Values are examined for links only in text fields and only while the device's mode is dvNone.
  if (GetDataType() != dtString || io != dvNone) return {};
  const std::string value = GetAsString();
  // A value with a known protocol is a link as it stands; a bare mail address gets the mailto
  // prefix, and anything else gives no link.
  if (UrlProtocol(value) != ipNone) return value;
  if (IsEmailAddress(value)) return "mailto:" + value;
  return {};
}

}  // namespace qy
