/*
 * Holds the slower paths behind the inline measures: what the face has not been asked yet is read
 * here and kept for later calls.
 */
#include "output/pdf/pdf_face_metrics.h"

#include <algorithm>
#include <cmath>

namespace qy {

// `face_` is declared before `unitsPerEm_` and so is set first; the parameter has been moved from
// by then.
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

// Gives -2, not -1, when there is no bound, so that the advances are not gone through again.
double TPdfFaceMetrics::ReadMaxAdvance() {
  double widest = 0;
  for (unsigned code = 0x20; code <= 0x7E; ++code)
    widest = std::max(widest, Advance(static_cast<unsigned char>(code)));
  // Whole advances below 2^20 and texts below 2^32 bytes: every partial
  // sum, and the bound's product, is an exact double.
  return maxAdvance_ = widest == std::floor(widest) && widest < 1048576.0 ? widest : -2;
}

double TPdfFaceMetrics::AsciiWidthBound(std::size_t count, double sizePt) {
  // Asks 1 to 128 give no bound; the 129th reads the advances.
  if (maxAdvance_ == -1 && ++boundAsks_ <= kBoundAsksBeforeReading) return -1;
  const double widest = maxAdvance_ != -1 ? maxAdvance_ : ReadMaxAdvance();
  if (widest < 0 || count >= (std::size_t(1) << 32)) return -1;
  return Scaled(double(count) * widest, sizePt);
}

// Only the last size is kept.
double TPdfFaceMetrics::ReadHeight(double sizePt) {
  heightPixels_ = face_->GetTextMetrics(sizePt).height;
  heightSize_ = sizePt;
  heightKnown_ = true;
  return heightPixels_;
}

}  // namespace qy
