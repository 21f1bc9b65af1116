/*
 * Converts between document units and pixels, puts elements on the canvas, and opens and closes a
 * run. A device makes itself the component's current one when built and gives that place up when
 * destroyed. OpenDevice takes resolution and canvas from the painter if there is one, NewPage
 * moves the print position to the margins, and CloseDevice lets the canvas go before it unwinds
 * the queue and the data contexts. Canvas is the shared state of the drawing methods: while it is
 * null, simple operations such as DrawLine do nothing and text measures as 0.
 */
#include "report/run/report_device.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

#include "lib/messages.h"
#include "output/page/gradient.h"
#include "platform/fonts/font_service.h"
#include "report/run/data_context.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

// Now as days since 30 Dec 1899.
double NowAsDays() {
  using namespace std::chrono;
  const double unixDays =
      duration<double>(system_clock::now().time_since_epoch()).count() / 86400.0;
  // Unix time starts 25569 days after 30 Dec 1899, so noon on 2 Jan 1970 gives 1.5 + 25569 =
  // 25570.5. No time zone is applied: the result is in UTC.
  return unixDays + 25569.0;
}

}  // namespace

// The plain document gives the unit and colour methods something to dereference until SetDocument
// installs another.
TReportDevice::TReportDevice(TQuillory& report)
    : PixelsPerInchX(fonts::kScreenDpi),
      PixelsPerInchY(fonts::kScreenDpi),
      report_(report),
      document_(std::make_unique<TPlainDocument>()) {
  SetCurrent(true);
}

TReportDevice::~TReportDevice() {
  // The contexts are freed while this device is still complete and still the component's current
  // one.
  contexts_.clear();
  SetCurrent(false);
}

void TReportDevice::SetCurrent(bool on) {
  if (on) {
    report_.currentDevice_ = this;
  } else if (report_.currentDevice_ == this) {
    // Only the device that is still current gives way, so destroying an older one does not
    // displace its successor. When the default device itself goes, the pointer becomes null
    // instead of pointing at a destroyed object.
    const TReportDevice* main = report_.defaultDevice_.get();
    report_.currentDevice_ = main == this ? nullptr : report_.defaultDevice_.get();
  }
}

void TReportDevice::SetModified(bool modified) {
  Modified = modified;
  // Clearing the flag leaves the block list's own mark as it was.
  if (modified && LoadedReport) LoadedReport->BlockList().Changed = true;
}

// ----- Units

std::int32_t TReportDevice::ToPixels(long double units, std::int32_t dpi) const {
  // With the usual rounding mode, halves go to the even pixel: 0.125 units of one inch at 100 dpi
  // are 12.5, which becomes 12.
  const long double px = std::nearbyint(units * document_->InchesPerUnit() * dpi);
  // The test is written in the negative so that NaN, which fails both comparisons, is refused too.
  // It must come before the cast, which is undefined for values outside the range.
  if (!(px >= INT32_MIN && px <= INT32_MAX)) throw std::range_error("pixel value out of range");
  return std::int32_t(px);
}

long double TReportDevice::ToUnits(std::int32_t pixels, std::int32_t dpi) const {
  const long double unit = document_->InchesPerUnit();
  if (unit == 0) RaiseError(Msg::InfoNotAvailableBeforeRun);
  // Units are rounded to three decimals: at 96 dpi and one inch per unit, 100 pixels give 1.042,
  // and XToPx turns that back into 100.
  return std::round(pixels / unit / dpi * 1000) / 1000;
}

std::int32_t TReportDevice::XToPx(long double x) const { return ToPixels(x, PixelsPerInchX); }
std::int32_t TReportDevice::YToPy(long double y) const { return ToPixels(y, PixelsPerInchY); }
long double TReportDevice::PXToX(std::int32_t px) const { return ToUnits(px, PixelsPerInchX); }
long double TReportDevice::PYToY(std::int32_t py) const { return ToUnits(py, PixelsPerInchY); }

// ----- Document and component

std::optional<TColor> TReportDevice::ColorByName(const std::string& name) const {
  return document_->ColorByName(name);
}

std::optional<std::string> TReportDevice::ColorName(TColor color) const {
  return document_->ColorName(color);
}

std::int32_t TReportDevice::DefaultTopFieldMarginPx() const {
  return document_->DefaultTopFieldMarginPx();
}

std::string TReportDevice::ReportVersion() const { return report_.ReportVersion; }
bool TReportDevice::WantColorGradient() const { return report_.WantColorGradient; }
void TReportDevice::SetWantColorGradient(bool want) { report_.WantColorGradient = want; }

std::string TReportDevice::V3V4(const std::string& oldWord, const std::string& newWord) const {
  // Versions are compared as text, character by character: "3.5" is below "4", while "4" and "4.1"
  // are not.
  return report_.ReportVersion < "4" ? oldWord : newWord;
}

// ----- Run life cycle

long double TReportDevice::CheckMargin(long double margin, long double minimum) const {
  // The minimum applies only if the document checks margins: then 0.2 with a minimum of 0.25
  // becomes 0.25, while 0.5 stays.
  return minimum > margin && document_->CheckMargins() ? minimum : margin;
}

void TReportDevice::SetScale(long double value) {
  if (value != scale_) scale_ = std::clamp(value, 0.1L, 3.0L);
}

bool TReportDevice::UpdatePrintEnabled(std::int32_t startPage) {
  // With startPage 3, drawing is off while PagesStarted is 2 and on from 3. A PassState below 1
  // keeps it off whatever the page.
  PrintEnabled = PagesStarted >= startPage && report_.PassState >= 1;
  return PrintEnabled;
}

void TReportDevice::OpenDevice() {
  Opened = true;
  PrintingAllowed = true;  // the component clears it until the device opens
  FirstPagePending = true;
  RunStart = NowAsDays();
  if (painter_) {
    PixelsPerInchX = painter_->PixelsPerInchX;
    PixelsPerInchY = painter_->PixelsPerInchY;
    painter_->Open(document_->Title());
    // The canvas is taken after Open, so the pointer kept here is the one the painter holds once
    // opened.
    Canvas = painter_->Canvas;
  }
  // Another device may have become current since this one was built.
  SetCurrent(true);
}

void TReportDevice::NewPage() {
  CurrentX = document_->LeftMarginPx();
  CurrentY = document_->TopMarginPx();
  // Pages passed over with printing off leave the flag set, so it marks the first page really
  // printed.
  if (PrintEnabled) FirstPagePending = false;
  LastBlockHeight = 0;
}

void TReportDevice::CloseDevice(bool print) {
  // RowIndex is 0 while the closing steps and ExecOnEnd run, and becomes -1 only at the end.
  RowIndex = 0;
  Opened = false;
  Canvas = nullptr;
  if (painter_) painter_->Close(print);
  if (print) report_.ExecOnEnd();
  Queue.clear();
  // The main report must be installed again before the saved contexts are freed, or LoadedReport
  // could still point into a sub-report's context.
  RestoreMainDataContext();
  ClearDataContexts();
  RowIndex = -1;
  GroupRowCount = -1;
}

// ----- Drawing

void TReportDevice::AssignCanvasProps(const TReportObject& object) {
  if (!Canvas) return;
  // Fields of a row mostly share the font the canvas already has.
  Canvas->SetFont(object.Font);
  TColor dynamic = object.Font.Color;
  // The dynamic colour replaces the font's own only when the object reports one.
  if (object.FindDynamicFormatColor(dynamic)) Canvas->SetFontColor(dynamic);
  if (painter_) painter_->CheckCharSet();
  Canvas->Brush = object.Brush;
  Canvas->Pen = object.Pen;
  if (report_.WantColorGradient) return;
  const auto* element = dynamic_cast<const TReportElement*>(&object);
  // With gradients switched off, an element that has one gets a clear brush and a black pen in
  // place of its own.
  if (element && element->ColorGradientMode() != grNone) {
    Canvas->Brush.Style = page::TBrushStyle::bsClear;
    Canvas->Pen.Color = RGB(0, 0, 0);
  }
}

void TReportDevice::DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  if (Canvas) Canvas->DrawLine(x1, y1, x2, y2);
}

void TReportDevice::DrawRectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                  std::int32_t y2) {
  if (Canvas) Canvas->Rectangle({x1, y1, x2, y2});
}

void TReportDevice::DrawRoundRect(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                  std::int32_t y2, std::int32_t x3, std::int32_t y3) {
  if (Canvas) Canvas->RoundRect({x1, y1, x2, y2}, x3, y3);
}

void TReportDevice::FillColorGradientRect(const page::TRect& r, TColor color,
                                          std::int32_t bandHeight, std::int32_t steps,
                                          std::int32_t firstStep, bool fromWhite) {
  if (Canvas)
    page::FillColorGradientRect(*Canvas, r, color, bandHeight, steps, firstStep, fromWhite);
}

void TReportDevice::PrintElementImage(TReportElement& element) {
  if (!PrintEnabled || !element.Image() || !Canvas) return;
  const auto& picture = element.Image();
  const page::TRect& r = element.ImageRect;
  if (element.ImageDisplayMode != dsMosaic) return Canvas->StretchDraw(r, picture);
  // Whole copies only, from the rectangle's top-left corner.
  const std::int32_t pw = picture->Width(), ph = picture->Height();
  // A 30 by 20 picture in a 100 by 50 rectangle makes 3 columns and 2 rows, leaving 10 pixels free
  // at the right and at the bottom. A picture larger than the rectangle is not drawn at all.
  for (std::int32_t row = 0; row < r.Height() / ph; ++row)
    for (std::int32_t col = 0; col < r.Width() / pw; ++col) {
      const std::int32_t x = r.Left + col * pw, y = r.Top + row * ph;
      Canvas->StretchDraw({x, y, x + pw, y + ph}, picture);
    }
}

void TReportDevice::PrintBorder(TReportElement& element, std::int32_t left, std::int32_t top,
                                std::int32_t right, std::int32_t bottom) {
  // This comes before the print check because TextWidth and TextHeight measure with the font the
  // canvas holds, even when nothing is drawn.
  AssignCanvasProps(element);
  if (!PrintEnabled) return;
  // Most fields and blocks have neither line nor fill: nothing to draw on any row.
  if (element.Border().DrawsNothing() && !(GetDesignOptions() & DesignBit(dsLook))) return;
  if (left || top || right || bottom) return element.Border().Print(left, top, right, bottom);
  const std::int32_t x = element.CanvasPX(), y = element.CanvasPY();
  // Right and bottom are the last pixels inside: an element at x 10 with width 100 spans 10 to
  // 109.
  element.Border().Print(x, y, x + element.GetPWidth() - 1, y + element.GetPHeight() - 1);
}

void TReportDevice::PrintLine(TReportElement& field, std::int32_t x, std::int32_t y,
                              const std::string& text) {
  if (!Canvas) return;
  // The clear brush keeps the text from filling its background over what is already drawn there.
  Canvas->Brush.Style = page::TBrushStyle::bsClear;
  Canvas->TextOut(x, y, text, field.InnerRect());
}

void TReportDevice::SetBrush(TColor color, page::TBrushStyle style) {
  if (Canvas) Canvas->Brush = {color, style};
}

void TReportDevice::SetFont(const std::string& name, std::int32_t size, TColor color,
                            page::TFontStyles style) {
  if (!Canvas) return;
  Canvas->SetFontName(name);
  Canvas->SetFontSize(size);
  Canvas->SetFontColor(color);
  Canvas->SetFontStyle(style);
}

void TReportDevice::SetPen(TColor color, std::int32_t width, page::TPenStyle style) {
  if (!Canvas) return;
  // Dashed and dotted lines are one pixel wide.
  if (style != page::TPenStyle::psSolid && style != page::TPenStyle::psClear) width = 1;
  Canvas->Pen = {color, width, style};
}

std::int32_t TReportDevice::TextHeight() const { return Canvas ? Canvas->TextHeight("A") : 0; }

std::int32_t TReportDevice::TextWidth(const std::string& text) const {
  return Canvas ? Canvas->TextWidth(text) : 0;
}

void TReportDevice::Write(const std::string& text, std::int32_t x, std::int32_t y) {
  if (Canvas) Canvas->TextOut(x, y, text);
}

void TReportDevice::SetDummyCanvas(bool on) {
  page::TCanvas* measuring = &report_.MeasuringCanvas();
  // Switching on replaces the canvas held so far without remembering it. Switching off drops only
  // the measuring canvas, so one installed since then stays.
  if (on) Canvas = measuring;
  else if (Canvas == measuring) Canvas = nullptr;
}

}  // namespace qy
