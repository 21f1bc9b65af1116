#include "output/page/canvas.h"

#include <atomic>
#include <cmath>

#include "platform/fonts/font_service.h"
#include "platform/utf8.h"

namespace qy::page {

FontSpec SpecOf(const TFont& font, int pixelsPerInch) {
  FontSpec spec;
  spec.Face = font.Name;
  // As a Windows font of that point size: a whole number of pixels.
  spec.EmHeight = std::round(std::abs(double(font.Size)) * pixelsPerInch / 72.0);
  spec.Weight = (font.Style & fsBold) ? 700 : 400;
  spec.Italic = font.Style & fsItalic;
  spec.Underline = font.Style & fsUnderline;
  spec.StrikeOut = font.Style & fsStrikeOut;
  spec.FixedPitch = font.Pitch == TFontPitch::fpFixed;
  spec.Escapement = font.Orientation;
  spec.Color = font.Color;
  return spec;
}

double TextMeasure::Width() const {
  double sum = 0;
  for (double a : Advances) sum += a;
  return sum;
}

TextMeasure MeasureText(const FontSpec& font, std::string_view text) {
  TextMeasure m;
  auto face = fonts::FontService::Instance().Open(font.Face, font.Weight >= 600, font.Italic);
  // The service measures at 96 pixels per inch: this size in points gives
  // lengths in pixels of the font's em height.
  const double sizePt = font.EmHeight / fonts::PixelsPerPoint();
  const fonts::TextMetrics tm = face->GetTextMetrics(sizePt);
  m.Ascent = tm.ascent;
  m.Height = tm.height;
  for (std::size_t i = 0; i < text.size();)
    m.Advances.push_back(face->CharABCWidth(utf8::Next(text, i), sizePt).Advance());
  return m;
}

std::vector<std::int32_t> PixelAdvances(const std::vector<double>& advances) {
  std::vector<std::int32_t> out;
  out.reserve(advances.size());
  double sum = 0;
  std::int64_t placed = 0;
  for (double a : advances) {
    sum += a;
    const auto next = std::int64_t(std::llround(sum));
    out.push_back(std::int32_t(next - placed));
    placed = next;
  }
  return out;
}

std::int32_t TCanvas::TextWidth(std::string_view text) const {
  return std::int32_t(std::llround(MeasureText(SpecOf(font_, PixelsPerInch()), text).Width()));
}

std::int32_t TCanvas::TextHeight(std::string_view text) const {
  return std::int32_t(std::llround(MeasureText(SpecOf(font_, PixelsPerInch()), text).Height));
}

TCanvas& TCanvas::Stamped() {
  // Process-wide: a stamp read from one canvas never matches a font of
  // another canvas made later at the same address.
  static std::atomic<std::uint64_t> last{0};
  fontStamp_ = ++last;
  return *this;
}

}  // namespace qy::page
