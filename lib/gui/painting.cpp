/*
 * Draws gradients and captions and converts images between Qt's form and TBitmap24. For wrapped
 * text, WrapTextRect breaks and places the lines and EnhancedTextRect draws each one clipped, with
 * its dotted underline. Right and bottom edges are computed as position plus size and excluded,
 * because QRect's own right() and bottom() are one less. Painter settings changed on the way are
 * put back before returning.
 */
#include "lib/gui/painting.h"

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

#include "lib/drawing.h"
#include "lib/gui/qy_combo.h"

namespace qy {
namespace {

int GradientComponent(double start, double step, int k) {
  // The clamp keeps a component valid when there are more bands than steps and the ramp runs past
  // its end.
  return std::clamp(static_cast<int>(std::nearbyint(start + k * step)), 0, 255);
}

}  // namespace

// steps sets how fast the colour changes, not how many bands are drawn; bands continue to the
// bottom of the rectangle. A component of 155 with 10 steps changes by 10 a band: 155, 165, 175
// towards white, or 255, 245, 235 with fromWhite. steps must not be 0, and bandHeight must be
// positive or top never reaches the bottom.
void FillColorGradientRect(QPainter& canvas, const QRect& rect, TColor color, int bandHeight,
                           int steps, int firstStep, bool fromWhite) {
  double start[3], step[3];
  for (int c = 0; c < 3; ++c) {
    // The lowest byte of a TColor is red, so index 0 is red, 1 green and 2 blue.
    const double component = (color >> (8 * c)) & 0xFF;
    step[c] = (255 - component) / steps;
    start[c] = fromWhite ? 255 : component;
    if (fromWhite) step[c] = -step[c];
  }
  canvas.save();
  // Rectangles in the device's sense: right and bottom excluded.
  const int right = rect.x() + rect.width(), bottom = rect.y() + rect.height();
  // A firstStep above 0 starts further along the ramp, so a part of a larger area can be painted
  // in matching colours.
  for (int k = firstStep, top = rect.y();; ++k) {
    const int bandBottom = std::min(top + bandHeight, bottom);
    const QColor band(GradientComponent(start[0], step[0], k),
                      GradientComponent(start[1], step[1], k),
                      GradientComponent(start[2], step[2], k));
    canvas.fillRect(QRect(rect.x(), top, right - rect.x(), bandBottom - top), band);
    if (bandBottom >= bottom) break;
    top = bandBottom;
  }
  canvas.restore();
}

void EraseRect(QPainter& canvas, const QRect& rect, TColor color) {
  canvas.fillRect(rect, ToQColor(color));
}

void EnhancedTextRect(QPainter& canvas, const QRect& rect, int x, int y, const std::string& text,
                      bool underline) {
  const QString q = QString::fromStdString(text);
  const QFontMetrics metrics = canvas.fontMetrics();
  canvas.save();
  canvas.setClipRect(rect);
  // drawText expects the baseline; adding the ascent makes y the top of the text.
  canvas.drawText(x, y + metrics.ascent(), q);
  canvas.restore();
  const int fontHeight = metrics.height();
  const int lineY = y + fontHeight + 2;
  // The clip is already gone here, so the underline is left out when it falls below the rectangle,
  // and its ends are limited by hand.
  if (!underline || rect.y() + rect.height() < lineY) return;
  const QPen saved = canvas.pen();
  canvas.setPen(QPen(saved.color(), 1, Qt::DotLine));
  canvas.drawLine(std::max(rect.x(), x), lineY,
                  std::min(rect.x() + rect.width(), x + metrics.horizontalAdvance(q)), lineY);
  canvas.setPen(saved);
}

int WrapTextRect(QPainter& canvas, const QRect& rect, const std::string& text, TAlignment alignment,
                 bool underline, bool wrap, const std::string& separator) {
  const QFontMetrics metrics = canvas.fontMetrics();
  const auto width = [&](const std::string& s) {
    return metrics.horizontalAdvance(QString::fromStdString(s));
  };
  const int lineHeight = metrics.height();
  const int left = rect.x(), right = rect.x() + rect.width(), bottom = rect.y() + rect.height();
  int top = rect.y();
  // The 4 pixels taken off are a 2-pixel margin on each side.
  for (const std::string& line : WrapCaptionLines(text, separator, wrap, right - left - 4, width)) {
    int x = left + 2;
    if (alignment == taRightJustify) x = right - width(line) - 2;
    if (alignment == taCenter) x = std::max(left + 2, (left + right - width(line)) / 2);
    EnhancedTextRect(canvas, QRect(left, top, right - left, bottom - top), x, top + 2, line,
                     underline);
    top += lineHeight;
  }
  // The height of all the lines, including those cut off below the rectangle.
  return top - rect.y();
}

QImage ResampleImage(const QImage& source, int width, int height) {
  const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
  TBitmap24 from(rgb.width(), rgb.height());
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) {
      // QImage pads its rows to 4 bytes, so each pixel is addressed from the start of its own row.
      const uchar* p = rgb.constScanLine(y) + 3 * x;
      std::uint8_t* q = from.At(x, y);
      // TBitmap24 is filled blue first while RGB888 has red first; the copy back swaps them again.
      // Transparency was lost in the conversion above.
      q[0] = p[2], q[1] = p[1], q[2] = p[0];
    }
  TBitmap24 to(width, height);
  ResampleBitmap(from, to);
  QImage result(width, height, QImage::Format_RGB888);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uchar* p = result.scanLine(y) + 3 * x;
      const std::uint8_t* q = to.At(x, y);
      p[0] = q[2], p[1] = q[1], p[2] = q[0];
    }
  return result;
}

void CopyGraphicToClipboard(const QImage& picture) {
  QGuiApplication::clipboard()->setImage(picture);
}

}  // namespace qy
