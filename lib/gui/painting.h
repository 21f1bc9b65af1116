// The drawing routines of the suite's windows, on a QPainter: colour
// gradient bands, erasing, underlined and wrapped captions, and resampling
// of pictures (the arithmetic is in lib/drawing.h).
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <string>

#include "lib/conversions.h"

namespace qy {

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

// Bands of `bandHeight` from the top of `rect`, from `color` towards white
// (or from white towards it), reaching white (the colour) at band `steps`.
void FillColorGradientRect(QPainter& canvas, const QRect& rect, TColor color, int bandHeight,
                           int steps, int firstStep, bool fromWhite);
void EraseRect(QPainter& canvas, const QRect& rect, TColor color);
// Text at (x, y) clipped to `rect`; with `underline`, a dotted line under it.
void EnhancedTextRect(QPainter& canvas, const QRect& rect, int x, int y, const std::string& text,
                      bool underline);
// Draws the text as lines (see WrapCaptionLines); returns the height used.
int WrapTextRect(QPainter& canvas, const QRect& rect, const std::string& text, TAlignment alignment,
                 bool underline, bool wrap, const std::string& separator);
// The picture resampled to `width` × `height` with the Lanczos filter.
QImage ResampleImage(const QImage& source, int width, int height);
// Puts the picture on the clipboard.
void CopyGraphicToClipboard(const QImage& picture);

}  // namespace qy
