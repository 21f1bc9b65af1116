// A canvas drawing with cairo: the logical window is mapped onto a viewport
// of the surface, text is drawn upright in device space turned by its
// escapement (as a metafile played on screen), bars without antialiasing.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture/picture.h"
#include "platform/wmf/canvas.h"

namespace qy::wmf {

class CairoCanvas : public Canvas {
 public:
  // Draws on `cr` into the device rectangle (x, y, width, height).
  CairoCanvas(cairo_t* cr, double x, double y, double width, double height);
  void SetWindow(int orgX, int orgY, int extX, int extY) override;
  void FillRect(const Rect& r, std::uint32_t color) override;
  void TextOut(int x, int y, const std::string& text, const Font& font, std::uint32_t color,
               int align, const std::optional<Rect>& clip) override;

 private:
  double DevX(double x) const;
  double DevY(double y) const;
  void SetColor(std::uint32_t color);

  cairo_t* cr_;
  double vx_, vy_, vw_, vh_;
  int orgX_ = 0, orgY_ = 0, extX_ = 1, extY_ = 1;
};

// Releases cairo's and fontconfig's process-wide caches: at the end of a run,
// when no drawing is going on (leak checkers then see nothing left).
void ReleaseDrawingCaches();

// Plays a metafile stretched over a white picture of width x height pixels;
// an empty picture when the bytes are no metafile or the size is not positive.
Picture RenderWmf(const std::vector<std::uint8_t>& bits, int width, int height);

// Plays a metafile into a white picture of width x height pixels and saves
// it as PNG. False when the bytes are no metafile or the file cannot be written.
bool RenderWmfToPng(const std::vector<std::uint8_t>& bits, int width, int height,
                    const std::string& path, int border = 0);

}  // namespace qy::wmf
