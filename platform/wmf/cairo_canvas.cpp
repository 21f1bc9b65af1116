/*
 * Draws metafile operations with cairo and renders whole metafiles into a picture or a PNG file.
 * Both render functions paint a surface white, wrap it in a canvas and let PlayWmf drive it; the
 * pixels are read or saved after a flush. SetWindow stores the logical window, and later fills and
 * texts are mapped through it, so it has to come before the drawing it applies to. The canvas
 * borrows its cairo context, which must outlive it.
 */
#include "platform/wmf/cairo_canvas.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/utf8.h"
#include "platform/wmf/wmf_player.h"

namespace qy::wmf {

CairoCanvas::CairoCanvas(cairo_t* cr, double x, double y, double width, double height)
    : cr_(cr), vx_(x), vy_(y), vw_(width), vh_(height) {}

void CairoCanvas::SetWindow(int orgX, int orgY, int extX, int extY) {
  orgX_ = orgX;
  orgY_ = orgY;
  // DevX and DevY divide by the extents, so zero becomes 1. A negative extent is kept and mirrors
  // its axis.
  extX_ = extX ? extX : 1;
  extY_ = extY ? extY : 1;
}

// With a viewport at 10 of width 200 and a window from 100 of extent 400, x = 300 lands on 10 +
// 200 * 200 / 400 = 110.
double CairoCanvas::DevX(double x) const { return vx_ + (x - orgX_) * vw_ / extX_; }
double CairoCanvas::DevY(double y) const { return vy_ + (y - orgY_) * vh_ / extY_; }

void CairoCanvas::SetColor(std::uint32_t c) {
  cairo_set_source_rgb(cr_, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                       ((c >> 16) & 0xFF) / 255.0);
}

void CairoCanvas::FillRect(const Rect& r, std::uint32_t color) {
  const double x1 = DevX(r.left), x2 = DevX(r.right), y1 = DevY(r.top), y2 = DevY(r.bottom);
  cairo_save(cr_);
  // Set inside save and restore, so text drawn later keeps its smoothing.
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  SetColor(color);
  // A mirrored axis puts the right edge left of the left one; the minimum and the absolute size
  // give cairo a proper rectangle either way.
  cairo_rectangle(cr_, std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1));
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void CairoCanvas::TextOut(int x, int y, const std::string& text, const Font& font,
                          std::uint32_t color, int align, const std::optional<Rect>& clip) {
  const std::string utf8 = utf8::FromWindows1252(text);
  cairo_save(cr_);
  if (clip) {
    const double x1 = DevX(clip->left), x2 = DevX(clip->right);
    const double y1 = DevY(clip->top), y2 = DevY(clip->bottom);
    cairo_rectangle(cr_, std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1),
                    std::fabs(y2 - y1));
    // The clip is set before the translation and rotation, so it stays upright while the text
    // turns.
    cairo_clip(cr_);
  }
  cairo_select_font_face(cr_, font.faceName.empty() ? "sans-serif" : font.faceName.c_str(),
                         font.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         font.weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  // A positive height is the cell height, a negative one the character height.
  const double scale = std::fabs(vh_ / extY_);
  // With a scale of 0.5, height 100 gives size 40 and height -100 gives 50.
  const double size = std::fabs(font.height) * scale * (font.height > 0 ? 0.8 : 1.0);
  cairo_set_font_size(cr_, size > 0 ? size : 1);
  cairo_font_extents_t fe;
  cairo_font_extents(cr_, &fe);
  cairo_text_extents_t te;
  cairo_text_extents(cr_, utf8.c_str(), &te);
  cairo_translate(cr_, DevX(x), DevY(y));
  // Cairo's positive angles turn clockwise with y pointing down, hence the minus: escapement 900
  // is a quarter turn counter-clockwise about the reference point.
  cairo_rotate(cr_, -font.escapement * M_PI / 1800.0);
  const double dx = align == kAlignCenter  ? -te.x_advance / 2
                    : align == kAlignRight ? -te.x_advance
                                           : 0;
  SetColor(color);
  // Cairo places text by its baseline, but the reference point is the top, so the text moves down
  // by the ascent.
  cairo_move_to(cr_, dx, fe.ascent);
  cairo_show_text(cr_, utf8.c_str());
  cairo_restore(cr_);
}

void ReleaseDrawingCaches() {
  // Cairo goes first because its cached fonts hold fontconfig objects that FcFini expects to be
  // released.
  cairo_debug_reset_static_data();
  FcFini();
}

Picture RenderWmf(const std::vector<std::uint8_t>& bits, int width, int height) {
  // The product is taken in 64 bits so it cannot wrap; 16384 x 16384 is exactly 2^28 pixels and
  // still passes.
  if (width <= 0 || height <= 0 || std::uint64_t(width) * std::uint64_t(height) > (1ull << 28))
    return {};
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  CairoCanvas canvas(cr.get(), 0, 0, width, height);
  if (!PlayWmf(bits, canvas)) return {};
  cairo_surface_flush(surface.get());
  Picture picture(width, height);
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by the stride, which may include padding. Each pixel is one native-endian
    // 32-bit word with red in bits 16 to 23, so shifts work on either byte order.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    std::uint8_t* out = picture.Row(y);
    for (int x = 0; x < width; ++x) {
      out[3 * x] = (row[x] >> 16) & 0xFF;
      out[3 * x + 1] = (row[x] >> 8) & 0xFF;
      out[3 * x + 2] = row[x] & 0xFF;
    }
  }
  return picture;
}

bool RenderWmfToPng(const std::vector<std::uint8_t>& bits, int width, int height,
                    const std::string& path, int border) {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width + 2 * border, height + 2 * border),
      cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  // The border insets the viewport on all sides: 200 x 100 with border 10 is drawn at (10, 10) of
  // a 220 x 120 surface.
  CairoCanvas canvas(cr.get(), border, border, width, height);
  if (!PlayWmf(bits, canvas)) return false;
  cairo_surface_flush(surface.get());
  return cairo_surface_write_to_png(surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace qy::wmf
