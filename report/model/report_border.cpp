/*
 * Holds an element's border widths in tenths of a millimetre and in pixels, and draws the border
 * on the element's device. Index 0 is the uniform border and 1 to 4 are left, top, right and
 * bottom; a nonzero width at 0 means the four sides are equal, and setting a single side clears
 * it. A corner radius forces the uniform form and is refused beside a color gradient. Print relies
 * on these rules to choose between gradient, rounded, rectangular and side-by-side drawing.
 * DisplayToCanvas reuses Print for a sample by lending the device another canvas for a while.
 */
#include "report/model/report_border.h"

#include <algorithm>
#include <stdexcept>

#include "lib/messages.h"
#include "output/page/gradient.h"
#include "report/model/report_element.h"

namespace qy {
namespace {

// n / 2 rounded half to even.
std::int32_t HalfToEven(std::int32_t n) {
  // 5 gives 2, while 7 gives 4: the odd half 3 is moved up to the even neighbour.
  const std::int32_t half = n / 2;
  return (n % 2 != 0 && half % 2 != 0) ? half + 1 : half;
}

// a / b rounded to nearest, half to even (a >= 0, b > 0).
std::int64_t DivideToEven(std::int64_t a, std::int64_t b) {
  // Works on the remainder, so no floating point is involved: 5 / 2 gives 2 and 7 / 2 gives 4.
  std::int64_t q = a / b;
  const std::int64_t r = a % b;
  if (2 * r > b || (2 * r == b && q % 2 != 0)) ++q;
  return q;
}

}  // namespace

TReportBorder::TReportBorder(TReportElement& element)
    : element_(element), device_(*element.Device()) {}

// The element and device stay this border's own. Pixel widths are copied without conversion, so
// they fit when both devices have the same resolution.
void TReportBorder::Assign(const TReportBorder& other) {
  widths_ = other.widths_;
  pWidths_ = other.pWidths_;
  radiusX_ = other.radiusX_;
  radiusY_ = other.radiusY_;
  givenRadius_ = other.givenRadius_;
}

std::uint8_t TReportBorder::GetWidths(int index) const {
  if (index < 0 || index > 4) ThrowBadSide(index);
  return widths_[index];
}

void TReportBorder::ThrowBadSide(int index) {
  throw std::out_of_range("border side " + std::to_string(index));
}

long double TReportBorder::GetRadius() const { return givenRadius_.X(device_, radiusX_); }

// Print uses this half for where a side starts and HalfWidth2 for where it ends. They differ for
// some odd widths: 5 pixels give 2 and 3, but 7 give 4 and 4.
std::int32_t TReportBorder::HalfWidth1(int index) const { return HalfToEven(GetPWidths(index)); }

std::int32_t TReportBorder::HalfWidth2(int index) const { return (GetPWidths(index) + 1) / 2; }

// Tenths of a millimetre to pixels of the side's resolution, at least one
// pixel for a width that is not 0.
std::int32_t TReportBorder::PixelWidth(int index, int width) const {
  const bool horizontal = index == 0 || index == 1 || index == 3;
  const std::int64_t dpi = horizontal ? device_.GetPixelsPerInchX() : device_.GetPixelsPerInchY();
  // An inch is 254 tenths of a millimetre. Width 5 at 300 dpi is 1500 / 254, rounded to 6 pixels;
  // width 1 at 96 dpi would round to 0 and is raised to 1.
  const std::int64_t px = DivideToEven(std::int64_t(width) * dpi, 254);
  return std::int32_t(px == 0 && width != 0 ? 1 : px);
}

// Both checks come before any change, so a refused value leaves the border intact. Sides are
// converted one by one because the two resolutions may differ.
void TReportBorder::SetWidths(int index, int width) {
  if (index < 0 || index > 4) ThrowBadSide(index);
  if (width < 0 || width > 255) throw std::out_of_range("border width " + std::to_string(width));
  widths_[index] = std::uint8_t(width);
  pWidths_[index] = PixelWidth(index, width);
  if (index == 0) {
    for (int side = 1; side <= 4; ++side) {
      widths_[side] = std::uint8_t(width);
      pWidths_[side] = PixelWidth(side, width);
    }
  } else {
    widths_[0] = 0;
    pWidths_[0] = 0;
  }
}

void TReportBorder::SetRadius(long double units) {
  if (units > 0 && element_.ColorGradientMode() != grNone)
    RaiseError(Msg::RoundCornersWithGradient);
  radiusX_ = givenRadius_.GiveX(device_, units);
  radiusY_ = device_.YToPy(units);
  // Rounded corners need one width all round; the left side's is taken.
  if (radiusX_ != 0) SetWidths(0, widths_[1]);
}

// Equal sides stay in the uniform form. The radius comes last because it reads the left width:
// sides 5, 3, 5, 3 with a radius that is not 0 pixels end up as 5 all round.
void TReportBorder::SetValues(int left, int top, int right, int bottom, long double radius) {
  SetWidths(0, left);
  if (!(left == top && left == right && left == bottom)) {
    SetWidths(1, left);
    SetWidths(2, top);
    SetWidths(3, right);
    SetWidths(4, bottom);
  }
  SetRadius(radius);
}

// Four separate sides are written as three segments closed by "Border" with the bottom width. No
// border at all is written, as 0, just when there is a model.
void TReportBorder::SavePropsToScript(TScript& script, bool hasModel) const {
  if (radiusX_ != 0) {
    script.WriteInteger("", widths_[0]);
    script.WriteInLengthUnits("RoundBorder", GetRadius());
  } else if (widths_[0] == 0 && (widths_[1] || widths_[2] || widths_[3] || widths_[4])) {
    for (int side = 1; side <= 3; ++side) script.WriteInteger("", widths_[side]);
    script.WriteInteger("Border", widths_[4]);
  } else if (widths_[0] == 0) {
    if (hasModel) script.WriteInteger("Border", 0);
  } else {
    script.WriteInteger("Border", widths_[0]);
  }
}

// The first branch that applies paints the background or uniform border; separate sides are added
// afterwards. The design frame goes first so that the border covers it, and the handles last so
// that they stay on top.
void TReportBorder::Print(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  const bool look = device_.GetDesignOptions() & DesignBit(dsLook);
  if (look) DrawDesignBorder(x1, y1, x2, y2);
  const page::TPen pen = element_.Pen;
  const bool gradient = element_.ColorGradientMode() != grNone;
  if (gradient && device_.WantColorGradient()) {
    element_.PrintBackgroundColorGradient(x1, y1, x2, y2);
    if (pWidths_[0] != 0) {
      device_.SetPen(pen.Color, pWidths_[0], pen.Style);
      // A clear brush, so the frame does not paint over the gradient just drawn.
      device_.SetBrush(RGB(255, 255, 255), page::TBrushStyle::bsClear);
      device_.DrawRectangle(x1, y1, x2 + 1, y2 + 1);
    }
  } else if (radiusX_ >= 1) {
    device_.SetPen(pen.Color, pWidths_[0], pen.Style);
    device_.DrawRoundRect(x1, y1, x2 + 1, y2 + 1, radiusX_, radiusY_);
  } else if (pWidths_[0] != 0) {
    device_.SetPen(pen.Color, pWidths_[0], pen.Style);
    device_.DrawRectangle(x1, y1, x2 + 1, y2 + 1);
  } else if (element_.Brush.Style != page::TBrushStyle::bsClear) {
    device_.SetPen(pen.Color, 0, page::TPenStyle::psClear);
    device_.DrawRectangle(x1, y1, x2 + 1, y2 + 1);
  }
  if (pWidths_[0] == 0 && Exists()) {  // most fields have no side to draw
    const TColor color = gradient && !device_.WantColorGradient() ? RGB(0, 0, 0) : pen.Color;
    auto h1 = [this](int i) { return HalfWidth1(i); };
    auto h2 = [this](int i) { return HalfWidth2(i); };
    // Shortens the end of a side to fit the next one, and gives 0 if that one is absent. With left
    // 8 and bottom 2 pixels the halves are 4 and 1, so the left line stops 3 pixels above y2.
    auto a = [this, h2](int i, int j) { return pWidths_[j] == 0 ? 0 : h2(i) - h2(j); };
    auto side = [&](int i, std::int32_t fx, std::int32_t fy, std::int32_t tx, std::int32_t ty) {
      if (pWidths_[i] < 1) return;
      device_.SetPen(color, pWidths_[i], pen.Style);
      device_.DrawLine(fx, fy, tx, ty);
    };
    side(1, x1, y1 + h1(1) - h1(2), x1, y2 - a(1, 4));
    side(2, x1 + h1(2) - h1(1), y1, x2 - a(2, 3), y1);
    side(3, x2, y1 + h1(3) - h1(2), x2, y2 - a(3, 4));
    side(4, x1 + h1(4) - h1(1), y2, x2 - a(4, 3), y2);
  }
  if (look) DrawDesignHandles(x1, y1, x2, y2);
}

void TReportBorder::DrawDesignBorder(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                     std::int32_t y2) {
  device_.SetPen(RGB(192, 192, 192), 1, page::TPenStyle::psSolid);
  page::TCanvas* canvas = device_.GetCanvas();
  // The brush is put back afterwards because Print fills the element with it next; the pen needs
  // no saving, as Print sets its own before drawing.
  const page::TBrush saved = canvas ? canvas->Brush : page::TBrush{};
  const bool block = element_.IsBlock();
  device_.SetBrush(RGB(255, 255, 255),
                   block ? page::TBrushStyle::bsSolid : page::TBrushStyle::bsClear);
  device_.DrawRectangle(x1, y1, x2 + 1, y2 + 1);
  if (canvas) canvas->Brush = saved;
}

void TReportBorder::DrawDesignHandles(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                      std::int32_t y2) {
  if (!device_.HasDesignerWindow()) return;
  // Place 0 is the active element, whose handles the device draws. Other selected elements get
  // 5-pixel squares set one pixel inside the corners, and a negative place gets none.
  const int place = device_.DesignSelectionIndex(element_);
  if (place == 0) return device_.DisplayActiveHandles(element_);
  page::TCanvas* canvas = device_.GetCanvas();
  if (place < 0 || !canvas) return;
  canvas->Pen = {RGB(128, 128, 128), 1, page::TPenStyle::psSolid};
  canvas->Brush = {RGB(0, 0, 0), page::TBrushStyle::bsSolid};
  canvas->Rectangle({x1 + 1, y1 + 1, x1 + 6, y1 + 6});
  canvas->Rectangle({x2 - 6, y1 + 1, x2 - 1, y1 + 6});
  canvas->Rectangle({x2 - 6, y2 - 6, x2 - 1, y2 - 1});
  canvas->Rectangle({x1 + 1, y2 - 6, x1 + 6, y2 - 1});
}

void TReportBorder::DisplayToCanvas(page::TCanvas& canvas, std::int32_t width,
                                    std::int32_t height) {
  const std::int32_t b = 8;  // the screen is a fixed 96 dpi: no scaling of design pixels
  canvas.Pen = {RGB(255, 255, 255), 0, page::TPenStyle::psClear};
  canvas.Brush = {RGB(255, 255, 255), page::TBrushStyle::bsSolid};
  canvas.Rectangle({0, 0, width, height});
  const TColorGradientMode mode = element_.ColorGradientMode();
  const TColor brushColor = element_.Brush.Color;
  if (mode != grNone) {
    const page::TRect sample{b, b, width - b, height - b};
    // Twenty bands, at least one pixel high: a sample of 184 pixels gives bands of 9.
    page::FillColorGradientRect(canvas, sample, brushColor, std::max(1, sample.Height() / 20), 20,
                                0, mode == grAscending);
    // With the gradient already painted, the element poses as one without gradient or fill, so
    // Print adds just the border in the pen's color.
    element_.Brush.Style = page::TBrushStyle::bsClear;
    element_.gradient_ = grNone;
  }
  page::TCanvas* const savedCanvas = device_.GetCanvas();
  const bool savedWant = device_.WantColorGradient();
  device_.SetCanvas(&canvas);
  // Must follow both SetCanvas and the brush change, so that the sample canvas receives the
  // temporary properties.
  device_.AssignCanvasProps(element_);
  device_.SetWantColorGradient(false);
  Print(b, b, width - b, height - b);
  device_.SetCanvas(savedCanvas);
  device_.SetWantColorGradient(savedWant);
  if (mode != grNone) {
    element_.gradient_ = mode;
    // The brush comes back as solid in its former color; its earlier style is not kept.
    element_.Brush = {brushColor, page::TBrushStyle::bsSolid};
  }
}

}  // namespace qy
