#include "output/pdf/pdf_face_metrics.h"

#include <cmath>

namespace qy {

TPdfFaceMetrics::TPdfFaceMetrics(std::shared_ptr<const fonts::FontFace> face)
    : face_(std::move(face)), unitsPerEm_(face_->GetOutlineMetrics(72).emSquare) {
  advances_.fill(-1);
}

double TPdfFaceMetrics::ReadAdvance(unsigned char code) {
  // Advances are whole design units: at 72 points a unit is 96 / em pixels,
  // and the nearest whole number undoes the scaling exactly.
  const char32_t ch = code;
  const double pixels = face_->TextWidth(std::u32string_view(&ch, 1), 72);
  return advances_[code] =
             static_cast<double>(std::llround(pixels * unitsPerEm_ / fonts::kScreenDpi));
}

double TPdfFaceMetrics::AsciiTextWidth(std::string_view text, double sizePt) {
  double units = 0;
  for (char c : text) units += Advance(static_cast<unsigned char>(c) & 0x7F);
  // Scaled as the face scales: the same operations in the same order.
  return units * (std::fabs(sizePt) * fonts::PixelsPerPoint() / unitsPerEm_);
}

double TPdfFaceMetrics::Height(double sizePt) {
  if (!heightKnown_ || sizePt != heightSize_) {
    heightPixels_ = face_->GetTextMetrics(sizePt).height;
    heightSize_ = sizePt;
    heightKnown_ = true;
  }
  return heightPixels_;
}

}  // namespace qy
