// TPdfFaceMetrics: the measures the canvas asks of one face for every field
// of every row (the width of a text, the height of a line), kept with the
// face so that they cost a sum and a comparison instead of a call into the
// font service.
#pragma once

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>

#include "platform/fonts/font_service.h"

namespace qy {

class TPdfFaceMetrics {
 public:
  explicit TPdfFaceMetrics(std::shared_ptr<const fonts::FontFace> face);

  const fonts::FontFace& Face() const { return *face_; }

  // The width in screen pixels of a text of ASCII bytes (each byte its own
  // glyph code) at `sizePt`: the very value the face's TextWidth gives for it.
  // The face sums whole design-unit advances and scales the sum once; each
  // code's advance is asked of the face the first time the code is measured.
  double AsciiTextWidth(std::string_view text, double sizePt) {
    // An advance not read yet is infinite, the others finite: the sum is
    // made without a look at each advance, and made again reading the
    // missing ones only when it is not finite (the first texts of a face).
    double units = 0;
    for (char c : text) units += advances_[static_cast<unsigned char>(c) & 0x7F];
    if (!std::isfinite(units)) units = SumReadingAdvances(text);
    // Scaled as the face scales: the same operations in the same order.
    return Scaled(units, sizePt);
  }
  // A width no text of `count` printable ASCII characters (0x20 to 0x7E) at
  // `sizePt` exceeds: `count` times the widest of their advances, scaled as
  // AsciiTextWidth scales. Each partial sum of whole advances is exact, so
  // each text's sum is at most this one and the same scaling keeps the
  // order. Negative when the widest advance is no whole number or the
  // product could round (no bound then). The advances not measured yet cost
  // about as much together as measuring a thousand texts: the first
  // kBoundAsksBeforeReading asks have no bound, so a short document does not
  // pay for them.
  double AsciiWidthBound(std::size_t count, double sizePt);
  static constexpr int kBoundAsksBeforeReading = 128;

  // Height of a line (ascent + descent) in screen pixels at `sizePt`.
  double Height(double sizePt) {
    return heightKnown_ && sizePt == heightSize_ ? heightPixels_ : ReadHeight(sizePt);
  }

 private:
  static constexpr double kUnread = std::numeric_limits<double>::infinity();
  double Advance(unsigned char code) {
    const double advance = advances_[code];
    return advance != kUnread ? advance : ReadAdvance(code);
  }
  double ReadAdvance(unsigned char code);
  double SumReadingAdvances(std::string_view text);
  double ReadMaxAdvance();
  // Design units to pixels at `sizePt`: one expression for a text and a bound
  // (scaled as the face scales: the same operations in the same order).
  double Scaled(double units, double sizePt) const {
    return units * (std::fabs(sizePt) * fonts::PixelsPerPoint() / unitsPerEm_);
  }
  double ReadHeight(double sizePt);

  std::shared_ptr<const fonts::FontFace> face_;
  double unitsPerEm_ = 0;
  std::array<double, 128> advances_;  // design units; kUnread until read
  // The widest printable advance: -1 until read, -2 when there is no bound.
  double maxAdvance_ = -1;
  int boundAsks_ = 0;  // AsciiWidthBound's asks before the advances were read
  double heightSize_ = 0, heightPixels_ = 0;
  bool heightKnown_ = false;
};

}  // namespace qy
