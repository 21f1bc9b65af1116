#include "support/barcode/src/enhanced_metafile.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "output/page/display_list.h"
#include "output/page/emf_writer.h"
#include "platform/utf8.h"
#include "platform/wmf/canvas.h"
#include "platform/wmf/wmf_player.h"

namespace qybar {
namespace {

using qy::page::PageDisplayList;

// The advance of each character in pixels of the font's em height, as cairo
// measures it when the bitmap export draws the same text.
std::vector<double> CairoAdvances(const std::string& utf8, const qy::page::FontSpec& spec) {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  cairo_select_font_face(cr.get(), spec.Face.c_str(),
                         spec.Italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         spec.Weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr.get(), spec.EmHeight);
  std::vector<double> advances;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t from = i;
    qy::utf8::Next(utf8, i);
    const std::string one = utf8.substr(from, i - from);
    cairo_text_extents_t te;
    cairo_text_extents(cr.get(), one.c_str(), &te);
    advances.push_back(te.x_advance);
  }
  return advances;
}

// Records what a metafile draws into a page, its logical window mapped onto
// the whole page.
class PageRecorder : public qy::wmf::Canvas {
 public:
  explicit PageRecorder(PageDisplayList& page) : page_(page) {}

  void SetWindow(int orgX, int orgY, int extX, int extY) override {
    orgX_ = orgX, orgY_ = orgY;
    extX_ = extX ? extX : 1, extY_ = extY ? extY : 1;
  }

  void FillRect(const qy::wmf::Rect& r, std::uint32_t color) override {
    qy::page::ShapeRecord shape;
    shape.Rect = PageRect(r);
    shape.Pen = {color, 1, qy::page::TPenStyle::psClear};
    shape.Brush = {color, qy::page::TBrushStyle::bsSolid};
    page_.Records.emplace_back(shape);
  }

  // The metafile's reference point is the top of the text at its left edge,
  // centre or right edge; the page's is the top-left corner of the first
  // character, both turned by the escapement.
  void TextOut(int x, int y, const std::string& text, const qy::wmf::Font& font,
               std::uint32_t color, int align, const std::optional<qy::wmf::Rect>& clip) override {
    qy::page::TextRecord record;
    record.Text = qy::utf8::FromWindows1252(text);
    qy::page::FontSpec& spec = record.Font;
    spec.Face = font.faceName.empty() ? "Arial" : font.faceName;
    // A positive height is the cell height, a negative one the character height.
    const double scale = std::fabs(double(page_.Height) / extY_);
    spec.EmHeight =
        std::max(1.0, std::round(std::abs(font.height) * scale * (font.height > 0 ? 0.8 : 1.0)));
    spec.Weight = font.weight;
    spec.Italic = font.italic, spec.Underline = font.underline, spec.StrikeOut = font.strikeOut;
    spec.Escapement = font.escapement;
    spec.Color = color;
    record.Advances = qy::page::PixelAdvances(CairoAdvances(record.Text, spec));
    double width = 0;
    for (auto a : record.Advances) width += a;
    const double back = align == qy::wmf::kAlignCenter  ? width / 2
                        : align == qy::wmf::kAlignRight ? width
                                                        : 0;
    const double angle = font.escapement * M_PI / 1800.0;
    record.Origin = {std::int32_t(std::lround(PageX(x) - back * std::cos(angle))),
                     std::int32_t(std::lround(PageY(y) + back * std::sin(angle)))};
    if (clip) record.Clip = PageRect(*clip);
    page_.Records.emplace_back(std::move(record));
  }

 private:
  double PageX(double x) const { return (x - orgX_) * page_.Width / extX_; }
  double PageY(double y) const { return (y - orgY_) * page_.Height / extY_; }

  // Both corners mapped and rounded alike, so that bars side by side meet.
  qy::page::TRect PageRect(const qy::wmf::Rect& r) const {
    const auto x1 = std::int32_t(std::lround(PageX(r.left)));
    const auto x2 = std::int32_t(std::lround(PageX(r.right)));
    const auto y1 = std::int32_t(std::lround(PageY(r.top)));
    const auto y2 = std::int32_t(std::lround(PageY(r.bottom)));
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  }

  PageDisplayList& page_;
  int orgX_ = 0, orgY_ = 0, extX_ = 1, extY_ = 1;
};

}  // namespace

std::vector<std::uint8_t> EnhancedMetafile(const std::vector<std::uint8_t>& wmf, int width,
                                           int height, int pixelsPerInchX, int pixelsPerInchY) {
  if (width <= 0 || height <= 0 || pixelsPerInchX <= 0 || pixelsPerInchY <= 0) return {};
  PageDisplayList page;
  page.PixelsPerInchX = pixelsPerInchX;
  page.PixelsPerInchY = pixelsPerInchY;
  page.Width = std::max(1, int(std::lround(width * double(pixelsPerInchX) / 2540)));
  page.Height = std::max(1, int(std::lround(height * double(pixelsPerInchY) / 2540)));
  PageRecorder recorder(page);
  if (!qy::wmf::PlayWmf(wmf, recorder)) return {};
  return qy::page::WriteEmf(page);
}

}  // namespace qybar
