#include "output/pdf/pdf_face_metrics.h"

#include <cmath>

namespace qy {

TPdfFaceMetrics::TPdfFaceMetrics(std::shared_ptr<const fonts::FontFace> face)
    : face_(std::move(face)), unitsPerEm_(face_->GetOutlineMetrics(72).emSquare) {
  advances_.fill(kUnread);
}

double TPdfFaceMetrics::ReadAdvance(unsigned char code) {
  return advances_[code] = face_->DesignAdvance(code);
}

double TPdfFaceMetrics::SumReadingAdvances(std::string_view text) {
  double units = 0;
  for (char c : text) units += Advance(static_cast<unsigned char>(c) & 0x7F);
  return units;
}

double TPdfFaceMetrics::ReadHeight(double sizePt) {
  heightPixels_ = face_->GetTextMetrics(sizePt).height;
  heightSize_ = sizePt;
  heightKnown_ = true;
  return heightPixels_;
}

}  // namespace qy
