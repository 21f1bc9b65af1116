/*
 * Replays the records of a page display list through cairo, either onto an in-memory image that
 * becomes a picture, PNG or JPEG, or onto a PDF or PostScript surface. The output functions
 * prepare a surface and a scale, and RenderPage hands the context to a PageRenderer, which
 * dispatches each record by type in recorded order, so later records paint over earlier ones. The
 * drawing methods share one context whose current path is not covered by save and restore, so each
 * must leave that path empty. Page coordinates stay in recorded pixels throughout; only the
 * context's matrix changes between outputs.
 */
#include "output/page/cairo_render.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

#include "platform/fonts/font_service.h"
#include "platform/utf8.h"

namespace qy::page {
namespace {

// The release function is a template argument, so the deleter has no state and the pointer types
// below can be built from a raw cairo pointer alone.
template <typename T, void (*Free)(T*)>
struct CairoFree {
  void operator()(T* p) const { Free(p); }
};
using SurfacePtr =
    std::unique_ptr<cairo_surface_t, CairoFree<cairo_surface_t, cairo_surface_destroy>>;
using ContextPtr = std::unique_ptr<cairo_t, CairoFree<cairo_t, cairo_destroy>>;
using FacePtr =
    std::unique_ptr<cairo_font_face_t, CairoFree<cairo_font_face_t, cairo_font_face_destroy>>;
using PatternPtr =
    std::unique_ptr<cairo_pattern_t, CairoFree<cairo_pattern_t, cairo_pattern_destroy>>;

// Red sits in the lowest byte of a TColor, then green, then blue: 0x0000FF gives (1, 0, 0), pure
// red.
void SetColor(cairo_t* cr, TColor c) {
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                       ((c >> 16) & 0xFF) / 255.0);
}

// A picture as a cairo surface of the same pixels.
SurfacePtr SurfaceOf(const Picture& pic) {
  SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, pic.Width(), pic.Height()));
  // Direct access to the pixels has to be bracketed: flush before touching them, mark dirty
  // afterwards so that cairo drops anything it cached.
  cairo_surface_flush(s.get());
  unsigned char* data = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  for (int y = 0; y < pic.Height(); ++y) {
    // The stride counts bytes, not pixels; widening y first keeps the offset of a large picture
    // from overflowing int.
    auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
    const std::uint8_t* in = pic.Row(y);
    // Three bytes R, G, B become one 32-bit word: 255, 128, 0 gives 0xFF8000.
    for (int x = 0; x < pic.Width(); ++x)
      row[x] = (std::uint32_t(in[3 * x]) << 16) | (in[3 * x + 1] << 8) | in[3 * x + 2];
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

// Replays the records of one page; keeps the cairo faces of the font files
// it met.
class PageRenderer {
 public:
  PageRenderer(cairo_t* cr) : cr_(cr) {}

  void Render(const PageDisplayList& page, double scale) {
    // Two levels are saved: the outer one undoes the scale at the end, the inner one is the
    // unclipped, scaled state that each ClipRecord returns to.
    cairo_save(cr_);
    cairo_scale(cr_, scale, scale);
    cairo_save(cr_);
    for (const auto& rec : page.Records) std::visit([this](const auto& r) { Draw(r); }, rec);
    cairo_restore(cr_);
    cairo_restore(cr_);
  }

 private:
  // Strokes the current path with the pen; false for a clear pen.
  bool Stroke(const TPen& pen, bool preserve) {
    // A clear pen leaves the path in place even when preserve is false, so callers that filled
    // first must drop it themselves.
    if (pen.Style == TPenStyle::psClear) return false;
    // A pen of width 0 still draws a line one unit wide.
    const double w = std::max(1, pen.Width);
    cairo_set_line_width(cr_, w);
    // Lengths alternate between drawn and skipped, in page pixels; they do not grow with the pen's
    // width.
    static const double kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6},
                        kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    switch (pen.Style) {
      case TPenStyle::psDash: cairo_set_dash(cr_, kDash, 2, 0); break;
      case TPenStyle::psDot: cairo_set_dash(cr_, kDot, 2, 0); break;
      case TPenStyle::psDashDot: cairo_set_dash(cr_, kDashDot, 4, 0); break;
      case TPenStyle::psDashDotDot: cairo_set_dash(cr_, kDashDotDot, 6, 0); break;
      // The dash pattern stays in the context between strokes, so a solid pen has to clear it.
      default: cairo_set_dash(cr_, nullptr, 0, 0); break;
    }
    SetColor(cr_, pen.Color);
    preserve ? cairo_stroke_preserve(cr_) : cairo_stroke(cr_);
    return true;
  }

  void Fill(const TBrush& brush, bool preserve) {
    if (brush.Style == TBrushStyle::bsClear) return;
    if (brush.Style == TBrushStyle::bsSolid) {
      SetColor(cr_, brush.Color);
    } else {
      PatternPtr hatch = Hatch(brush);
      cairo_set_source(cr_, hatch.get());
    }
    // With the even-odd rule, an area that a self-crossing polygon encloses twice stays unfilled.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    preserve ? cairo_fill_preserve(cr_) : cairo_fill(cr_);
  }

  // An 8 x 8 hatch tile, its lines in the brush colour, the rest transparent.
  PatternPtr Hatch(const TBrush& brush) {
    SurfacePtr tile(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8));
    ContextPtr t(cairo_create(tile.get()));
    SetColor(t.get(), brush.Color);
    cairo_set_line_width(t.get(), 1);
    // Without antialiasing a tile pixel is either fully coloured or fully transparent. The
    // straight lines run at 3.5, the centre of the fourth pixel row or column.
    cairo_set_antialias(t.get(), CAIRO_ANTIALIAS_NONE);
    const auto s = brush.Style;
    if (s == TBrushStyle::bsHorizontal || s == TBrushStyle::bsCross)
      cairo_move_to(t.get(), 0, 3.5), cairo_line_to(t.get(), 8, 3.5);
    if (s == TBrushStyle::bsVertical || s == TBrushStyle::bsCross)
      cairo_move_to(t.get(), 3.5, 0), cairo_line_to(t.get(), 3.5, 8);
    if (s == TBrushStyle::bsFDiagonal || s == TBrushStyle::bsDiagCross)
      cairo_move_to(t.get(), 0, 0), cairo_line_to(t.get(), 8, 8);
    if (s == TBrushStyle::bsBDiagonal || s == TBrushStyle::bsDiagCross)
      cairo_move_to(t.get(), 8, 0), cairo_line_to(t.get(), 0, 8);
    cairo_stroke(t.get());
    // The pattern holds its own reference to the tile surface, so the local pointers may release
    // theirs on return.
    PatternPtr p(cairo_pattern_create_for_surface(tile.get()));
    // Tiles repeat from the origin of the page coordinates, not from the shape's corner, so
    // hatches of neighbouring shapes line up.
    cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_REPEAT);
    return p;
  }

  void Draw(const LineRecord& l) {
    if (l.Pen.Style == TPenStyle::psClear) return;
    cairo_new_path(cr_);
    cairo_move_to(cr_, l.From.X + 0.5, l.From.Y + 0.5);
    cairo_line_to(cr_, l.To.X + 0.5, l.To.Y + 0.5);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    Stroke(l.Pen, false);
  }

  // The outline of a shape runs through the centres of its edge pixels;
  // an inside-frame pen keeps its whole width inside the rectangle.
  void Draw(const ShapeRecord& s) {
    // For a rectangle from 0 to 10, a one-pixel pen runs from 0.5 to 9.5 and covers pixels 0 to 9.
    // An inside-frame pen of width 4 is inset by 2 and so covers 0 to 4 at the left edge. Without
    // a pen the fill reaches the full rectangle.
    double inset = 0.5;
    if (s.Pen.Style == TPenStyle::psInsideFrame) inset = std::max(1, s.Pen.Width) / 2.0;
    if (s.Pen.Style == TPenStyle::psClear) inset = 0;
    const double x1 = s.Rect.Left + inset, y1 = s.Rect.Top + inset;
    const double x2 = s.Rect.Right - inset, y2 = s.Rect.Bottom - inset;
    // A rectangle too small for its insets is skipped; one pixel wide with a one-pixel pen still
    // passes, since both sides then meet at 0.5.
    if (x2 < x1 || y2 < y1) return;
    cairo_new_path(cr_);
    switch (s.Shape) {
      case ShapeRecord::Rectangle: cairo_rectangle(cr_, x1, y1, x2 - x1, y2 - y1); break;
      case ShapeRecord::Ellipse: EllipsePath(x1, y1, x2, y2); break;
      case ShapeRecord::RoundRect:
        RoundRectPath(x1, y1, x2, y2, s.CornerWidth / 2.0, s.CornerHeight / 2.0);
        break;
    }
    // The fill comes first and keeps the path, so the outline is painted over the fill's edge.
    Fill(s.Brush, true);
    // Text, picture and clip records add their rectangles without starting a new path, so an
    // outline left here would become part of their clip.
    if (!Stroke(s.Pen, false)) cairo_new_path(cr_);
  }

  // Builds a unit circle under a stretched matrix. The restore comes before any stroke, so the pen
  // keeps an even width, while the path itself survives it. The 0.01 floor keeps a flat ellipse
  // from making the matrix singular, which would put the context in an error state.
  void EllipsePath(double x1, double y1, double x2, double y2) {
    cairo_save(cr_);
    cairo_translate(cr_, (x1 + x2) / 2, (y1 + y2) / 2);
    cairo_scale(cr_, std::max((x2 - x1) / 2, 0.01), std::max((y2 - y1) / 2, 0.01));
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr_);
  }

  // Radii are limited to half of each side: a width of 20 with rx 15 uses 10. A zero radius falls
  // back to a plain rectangle, which also avoids scaling by zero.
  void RoundRectPath(double x1, double y1, double x2, double y2, double rx, double ry) {
    rx = std::min(rx, (x2 - x1) / 2), ry = std::min(ry, (y2 - y1) / 2);
    if (rx <= 0 || ry <= 0) return cairo_rectangle(cr_, x1, y1, x2 - x1, y2 - y1);
    auto corner = [this, rx, ry](double cx, double cy, double from) {
      cairo_save(cr_);
      cairo_translate(cr_, cx, cy);
      cairo_scale(cr_, rx, ry);
      cairo_arc(cr_, 0, 0, 1, from, from + M_PI / 2);
      cairo_restore(cr_);
    };
    // The corners must go round in this order, top right, bottom right, bottom left, top left,
    // because cairo_arc joins each arc to the previous point with a straight line, and those lines
    // form the sides.
    corner(x2 - rx, y1 + ry, -M_PI / 2);
    corner(x2 - rx, y2 - ry, 0);
    corner(x1 + rx, y2 - ry, M_PI / 2);
    corner(x1 + rx, y1 + ry, M_PI);
    cairo_close_path(cr_);
  }

  void Draw(const PolygonRecord& p) {
    if (p.Points.empty()) return;
    cairo_new_path(cr_);
    // With no current point the first cairo_line_to acts as a move, so the first vertex needs no
    // special case.
    for (const auto& pt : p.Points) cairo_line_to(cr_, pt.X + 0.5, pt.Y + 0.5);
    cairo_close_path(cr_);
    Fill(p.Brush, true);
    if (!Stroke(p.Pen, false)) cairo_new_path(cr_);
  }

  // Faces are cached by font file path, so different requests that resolve to the same file share
  // one cairo face. Weights from 600 up ask for bold. The result stays owned by faces_.
  cairo_font_face_t* FaceFor(const FontSpec& font) {
    auto face = fonts::FontService::Instance().Open(font.Face, font.Weight >= 600, font.Italic);
    auto& slot = faces_[face->FilePath()];
    if (!slot) {
      FcPattern* pattern = FcPatternCreate();
      FcPatternAddString(pattern, FC_FILE,
                         reinterpret_cast<const FcChar8*>(face->FilePath().c_str()));
      FcPatternAddInteger(pattern, FC_INDEX, 0);
      slot.reset(cairo_ft_font_face_create_for_pattern(pattern));
      FcPatternDestroy(pattern);
    }
    return slot.get();
  }

  void Draw(const TextRecord& t) {
    if (t.Text.empty() || t.Font.EmHeight <= 0) return;
    cairo_save(cr_);
    // The clip is set before the translation and rotation because its rectangle is in page
    // coordinates and must not turn with the text.
    if (t.Clip) {
      cairo_rectangle(cr_, t.Clip->Left, t.Clip->Top, t.Clip->Width(), t.Clip->Height());
      cairo_clip(cr_);
    }
    cairo_set_font_face(cr_, FaceFor(t.Font));
    cairo_set_font_size(cr_, t.Font.EmHeight);
    cairo_font_options_t* options = cairo_font_options_create();
    // Glyph metrics stay unrounded, independent of the output's pixel grid.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
    // Only the ascent is needed: the origin is the top of the text, and the baseline lies that far
    // below it.
    const TextMeasure m = MeasureText(t.Font, "");
    cairo_translate(cr_, t.Origin.X, t.Origin.Y);
    // Escapement is in tenths of a degree: 900 gives a quarter turn, anticlockwise because y grows
    // downwards. Translating first makes the text turn around its origin.
    cairo_rotate(cr_, -t.Font.Escapement * M_PI / 1800.0);
    // One glyph per character, each at its recorded advance.
    std::vector<cairo_glyph_t> glyphs;
    double x = 0;
    std::size_t k = 0;
    // Taken only after the face, size, options and rotation are set, since a scaled font carries
    // all of them.
    cairo_scaled_font_t* scaled = cairo_get_scaled_font(cr_);
    // i walks over bytes while k counts characters, because Advances has one entry per character.
    // If a character cannot be turned into glyphs it is left out, but its advance still counts, so
    // the rest keeps its place.
    for (std::size_t i = 0; i < t.Text.size(); ++k) {
      const std::size_t start = i;
      utf8::Next(t.Text, i);
      cairo_glyph_t* one = nullptr;
      int count = 0;
      const std::string ch = t.Text.substr(start, i - start);
      if (cairo_scaled_font_text_to_glyphs(scaled, x, m.Ascent, ch.c_str(), int(ch.size()), &one,
                                           &count, nullptr, nullptr,
                                           nullptr) == CAIRO_STATUS_SUCCESS) {
        glyphs.insert(glyphs.end(), one, one + count);
        cairo_glyph_free(one);
      }
      x += k < t.Advances.size() ? t.Advances[k] : 0;
    }
    SetColor(cr_, t.Font.Color);
    cairo_show_glyphs(cr_, glyphs.data(), int(glyphs.size()));
    // By now x is the sum of the advances, the full text width; the lines are drawn before the
    // restore so that they share the text's rotation, clip and colour.
    if (t.Font.Underline || t.Font.StrikeOut) Decorate(t, x, m.Ascent);
    cairo_restore(cr_);
  }

  // Underline and strike-out lines across the text's width.
  void Decorate(const TextRecord& t, double width, double ascent) {
    auto face =
        fonts::FontService::Instance().Open(t.Font.Face, t.Font.Weight >= 600, t.Font.Italic);
    const fonts::OutlineMetrics om =
        face->GetOutlineMetrics(t.Font.EmHeight / fonts::PixelsPerPoint());
    auto bar = [&](double position, double size) {
      // Positions are measured upwards from the baseline, with the bar centred on them: ascent 20,
      // position -3 and size 2 give a bar from 22 to 24. Thin lines are raised to one unit.
      size = std::max(1.0, size);
      cairo_rectangle(cr_, 0, ascent - position - size / 2, width, size);
      cairo_fill(cr_);
    };
    if (t.Font.Underline) bar(om.underscorePosition, om.underscoreSize);
    if (t.Font.StrikeOut) bar(om.strikeoutPosition, om.strikeoutSize);
  }

  void Draw(const PictureRecord& p) {
    const Picture& pic = *p.Image;
    // An empty picture or destination would lead to a division by zero or a zero scale below.
    if (pic.Empty() || p.Dest.Width() == 0 || p.Dest.Height() == 0) return;
    SurfacePtr s = SurfaceOf(pic);
    cairo_save(cr_);
    cairo_rectangle(cr_, p.Dest.Left, p.Dest.Top, p.Dest.Width(), p.Dest.Height());
    cairo_clip(cr_);
    cairo_translate(cr_, p.Dest.Left, p.Dest.Top);
    cairo_scale(cr_, double(p.Dest.Width()) / pic.Width(), double(p.Dest.Height()) / pic.Height());
    cairo_set_source_surface(cr_, s.get(), 0, 0);
    // Padding repeats the edge pixels, so a scaled picture does not fade out at its borders. It
    // also makes the paint unbounded, which is why the destination is clipped first.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }

  // Clips replace each other instead of nesting: the restore drops the previous one, and the new
  // save keeps the pair in Render balanced. A record without a rectangle opens the whole page
  // again.
  void Draw(const ClipRecord& c) {
    cairo_restore(cr_);
    cairo_save(cr_);
    if (c.Clip) {
      cairo_rectangle(cr_, c.Clip->Left, c.Clip->Top, c.Clip->Width(), c.Clip->Height());
      cairo_clip(cr_);
    }
  }

  // Borrowed from the caller; it must outlive the renderer.
  cairo_t* cr_;
  std::map<std::string, FacePtr> faces_;
};

// Sizes round up so that a partial last pixel is kept: 101 at scale 0.5 gives 51. The limit of
// 2^28 pixels, 1 GiB at four bytes each, is checked in double, before the conversion to int could
// overflow.
SurfacePtr RenderToSurface(const PageDisplayList& page, double scale) {
  const double w = std::ceil(page.Width * scale), h = std::ceil(page.Height * scale);
  if (w <= 0 || h <= 0 || w * h > double(1ull << 28))
    throw std::runtime_error("page picture too large or empty");
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(w), int(h)));
  ContextPtr cr(cairo_create(surface.get()));
  // A new surface starts black, so the paper is painted white before the records.
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  RenderPage(page, cr.get(), scale);
  cairo_surface_flush(surface.get());
  return surface;
}

// Writes the pages to one surface, each at its own size in points: 480 pixels at 96 per inch are
// 360 points. Throws when there are no pages or the surface reports an error.
void WriteVectorPages(const std::vector<const PageDisplayList*>& pages, const std::string& path,
                      bool pdf) {
  if (pages.empty()) throw std::runtime_error("no page to write");
  auto pointsOf = [](const PageDisplayList& p) {
    return std::pair{p.Width * 72.0 / p.PixelsPerInchX, p.Height * 72.0 / p.PixelsPerInchY};
  };
  const auto [w0, h0] = pointsOf(*pages[0]);
  SurfacePtr surface(pdf ? cairo_pdf_surface_create(path.c_str(), w0, h0)
                         : cairo_ps_surface_create(path.c_str(), w0, h0));
  for (const PageDisplayList* page : pages) {
    // The size has to be set before anything is drawn on the page.
    const auto [w, h] = pointsOf(*page);
    pdf ? cairo_pdf_surface_set_size(surface.get(), w, h)
        : cairo_ps_surface_set_size(surface.get(), w, h);
    ContextPtr cr(cairo_create(surface.get()));
    // Maps recorded pixels to points, separately for each axis, so the page itself is rendered at
    // scale 1.
    cairo_scale(cr.get(), 72.0 / page->PixelsPerInchX, 72.0 / page->PixelsPerInchY);
    RenderPage(*page, cr.get(), 1.0);
    cairo_show_page(cr.get());
  }
  // Finishing writes out the rest of the file, so the status is checked only afterwards; it also
  // reports a surface that could not be created.
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write " + path);
}

}  // namespace

// The renderer lives for this call only, so its cached faces are not shared between pages.
void RenderPage(const PageDisplayList& page, cairo_t* cr, double scale) {
  PageRenderer(cr).Render(page, scale);
}

Picture RenderPageToPicture(const PageDisplayList& page, double scale) {
  SurfacePtr surface = RenderToSurface(page, scale);
  const int w = cairo_image_surface_get_width(surface.get());
  const int h = cairo_image_surface_get_height(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  Picture pic(w, h);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    std::uint8_t* out = pic.Row(y);
    // The reverse of the packing in SurfaceOf: 0xFF8000 is written as the bytes 255, 128, 0.
    for (int x = 0; x < w; ++x)
      out[3 * x] = (row[x] >> 16) & 0xFF, out[3 * x + 1] = (row[x] >> 8) & 0xFF,
              out[3 * x + 2] = row[x] & 0xFF;
  }
  return pic;
}

void SavePageAsPng(const PageDisplayList& page, const std::string& path, double scale) {
  SurfacePtr surface = RenderToSurface(page, scale);
  if (cairo_surface_write_to_png(surface.get(), path.c_str()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write " + path);
}

void SavePageAsJpeg(const PageDisplayList& page, const std::string& path, int quality,
                    double scale) {
  RenderPageToPicture(page, scale).SaveToJpeg(path, quality);
}

void WritePagesToPdf(const std::vector<const PageDisplayList*>& pages, const std::string& path) {
  WriteVectorPages(pages, path, true);
}

void WritePagesToPostScript(const std::vector<const PageDisplayList*>& pages,
                            const std::string& path) {
  WriteVectorPages(pages, path, false);
}

}  // namespace qy::page
