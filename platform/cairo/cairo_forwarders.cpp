// libcairo loaded at the first drawing call instead of at every start. The
// library and the eleven it needs (pixman, the X client libraries) take about
// a millisecond of each program's start, and most runs (a report to PDF, the
// command-line programs) never draw with cairo. Each cairo function the suite
// calls is defined here and forwards to the library's own, bound once for all
// of them at the first call. A function added to the suite's code that is
// missing here is a link error, not a silent second copy of the library.
//
// The forwarders are hidden: a connector or flat library that holds them keeps
// them to itself, and a program that links cairo of its own calls cairo.
#define cairo_public __attribute__((visibility("hidden")))
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dynlib.h"

// The one list of bound functions, expanded twice: once into the fields of TCairo and once into
// the calls that fill them. A forwarder below whose name is not listed here does not compile,
// since TCairo then has no such member. Each name listed must exist in the library that is loaded,
// or the first call stops the program, even if that function is not the one called.
#define LUMI_CAIRO_ENTRIES(X)              \
  X(cairo_arc)                             \
  X(cairo_clip)                            \
  X(cairo_close_path)                      \
  X(cairo_create)                          \
  X(cairo_debug_reset_static_data)         \
  X(cairo_destroy)                         \
  X(cairo_fill)                            \
  X(cairo_fill_preserve)                   \
  X(cairo_font_extents)                    \
  X(cairo_font_face_destroy)               \
  X(cairo_font_options_create)             \
  X(cairo_font_options_destroy)            \
  X(cairo_font_options_set_hint_metrics)   \
  X(cairo_format_stride_for_width)         \
  X(cairo_ft_font_face_create_for_pattern) \
  X(cairo_get_scaled_font)                 \
  X(cairo_get_source)                      \
  X(cairo_glyph_free)                      \
  X(cairo_image_surface_create)            \
  X(cairo_image_surface_create_for_data)   \
  X(cairo_image_surface_get_data)          \
  X(cairo_image_surface_get_height)        \
  X(cairo_image_surface_get_stride)        \
  X(cairo_image_surface_get_width)         \
  X(cairo_line_to)                         \
  X(cairo_move_to)                         \
  X(cairo_new_path)                        \
  X(cairo_paint)                           \
  X(cairo_pattern_create_for_surface)      \
  X(cairo_pattern_destroy)                 \
  X(cairo_pattern_set_extend)              \
  X(cairo_pdf_surface_create)              \
  X(cairo_pdf_surface_set_size)            \
  X(cairo_ps_surface_create)               \
  X(cairo_ps_surface_set_size)             \
  X(cairo_rectangle)                       \
  X(cairo_restore)                         \
  X(cairo_rotate)                          \
  X(cairo_save)                            \
  X(cairo_scale)                           \
  X(cairo_scaled_font_text_to_glyphs)      \
  X(cairo_select_font_face)                \
  X(cairo_set_antialias)                   \
  X(cairo_set_dash)                        \
  X(cairo_set_fill_rule)                   \
  X(cairo_set_font_face)                   \
  X(cairo_set_font_options)                \
  X(cairo_set_font_size)                   \
  X(cairo_set_line_cap)                    \
  X(cairo_set_line_width)                  \
  X(cairo_set_source)                      \
  X(cairo_set_source_rgb)                  \
  X(cairo_set_source_surface)              \
  X(cairo_show_glyphs)                     \
  X(cairo_show_page)                       \
  X(cairo_show_text)                       \
  X(cairo_stroke)                          \
  X(cairo_stroke_preserve)                 \
  X(cairo_surface_destroy)                 \
  X(cairo_surface_finish)                  \
  X(cairo_surface_flush)                   \
  X(cairo_surface_mark_dirty)              \
  X(cairo_surface_status)                  \
  X(cairo_surface_write_to_png)            \
  X(cairo_surface_write_to_png_stream)     \
  X(cairo_svg_surface_create_for_stream)   \
  X(cairo_text_extents)                    \
  X(cairo_translate)

namespace qy {
namespace {

// The table of the library's own functions, one pointer for each entry of the list. A field bears
// the name of its function, so that a forwarder reads as the call it passes on.
struct TCairo {
// The type comes from cairo's headers, so no signature is written a second time and a forwarder
// that passes wrong arguments fails to compile. X(cairo_clip) becomes a field cairo_clip of type
// void (*)(cairo_t*). The leading :: names the global function rather than the field being
// declared; decltype only looks at its type and makes no call.
#define LUMI_CAIRO_FIELD(name) decltype(&::name) name = nullptr;
  // No semicolon follows, here or at the binding below, because each expansion brings its own.
  LUMI_CAIRO_ENTRIES(LUMI_CAIRO_FIELD)
#undef LUMI_CAIRO_FIELD
};

// A program whose cairo cannot be loaded stops as it would have at start
// when the library was linked in: the loader's reason on the error stream.
[[noreturn]] void CairoMissing(const std::string& what) {
  std::fprintf(stderr, "libcairo.so.2: %s\n", what.c_str());
  // Control does not come back from here, so the code after a load or a bind in Cairo can count on
  // its having worked.
  std::abort();
}

// Gives the filled table, loading the library at the first call. The language runs the initialiser
// of a local static once, and threads that arrive meanwhile wait for it, so nobody sees a
// half-filled table. Later calls cost a check of the static and a call through a pointer.
const TCairo& Cairo() {
  static const TCairo api = [] {
    TCairo c;
    // Static, so that it outlives this lambda: the pointers copied into the table hold only while
    // the library stays loaded.
    static DynLib library;
    // The name with its major version is the one a runtime installation has; plain libcairo.so
    // usually comes with the development package.
    if (!library.LoadForProcess("libcairo.so.2")) CairoMissing(library.LastError());
// The field and the looked-up symbol are made from the same word, so they cannot drift apart.
// X(cairo_arc) becomes a Bind of c.cairo_arc to "cairo_arc", and on failure the adjacent literals
// join into "no symbol cairo_arc".
#define LUMI_CAIRO_BIND(name) \
  if (!library.Bind(c.name, #name)) CairoMissing("no symbol " #name);
    // Everything is bound before the table is handed out, so a library that lacks a function shows
    // it at the first call and not halfway through a drawing.
    LUMI_CAIRO_ENTRIES(LUMI_CAIRO_BIND)
#undef LUMI_CAIRO_BIND
    return c;
  }();
  return api;
}

}  // namespace
}  // namespace qy

extern "C" {

// The pattern of all the forwarders: fetch the table, then pass the arguments on unchanged. The
// name after the dot is the pointer in the table, not this function, so the call does not recurse.
// C linkage gives the definition the plain symbol that code compiled against cairo's headers asks
// for.
void cairo_arc(cairo_t* cr, double xc, double yc, double radius, double angle1, double angle2) {
  qy::Cairo().cairo_arc(cr, xc, yc, radius, angle1, angle2);
}
void cairo_clip(cairo_t* cr) { qy::Cairo().cairo_clip(cr); }
void cairo_close_path(cairo_t* cr) { qy::Cairo().cairo_close_path(cr); }
// Nothing is checked here or in the other forwarders. Cairo reports a failure through the status
// of the object it returns, and that object goes back to the caller as it is.
cairo_t* cairo_create(cairo_surface_t* target) { return qy::Cairo().cairo_create(target); }
// The tests' final clean-up calls this whether or not they drew: a library
// never loaded has nothing to reset, and is not loaded for it.
void cairo_debug_reset_static_data() {
  // RTLD_NOLOAD gives a handle only when the library is already in the process, and loads nothing
  // otherwise.
  void* loaded = dlopen("libcairo.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (!loaded) return;
  // The successful probe added a reference to the library; this drops that one and leaves those of
  // other holders.
  dlclose(loaded);
  // Other code in the process may have loaded the library, so this can still be the call that
  // fills the table.
  qy::Cairo().cairo_debug_reset_static_data();
}
// The table is fetched before the library looks at the argument, so a destroy call loads the
// library too, even when it is given null.
void cairo_destroy(cairo_t* cr) { qy::Cairo().cairo_destroy(cr); }
void cairo_fill(cairo_t* cr) { qy::Cairo().cairo_fill(cr); }
void cairo_fill_preserve(cairo_t* cr) { qy::Cairo().cairo_fill_preserve(cr); }
// The library fills the caller's structure directly. Its layout is that of the cairo.h this was
// compiled with.
void cairo_font_extents(cairo_t* cr, cairo_font_extents_t* extents) {
  qy::Cairo().cairo_font_extents(cr, extents);
}
void cairo_font_face_destroy(cairo_font_face_t* font_face) {
  qy::Cairo().cairo_font_face_destroy(font_face);
}
// The options made here belong to the caller, who gives them back through
// cairo_font_options_destroy.
cairo_font_options_t* cairo_font_options_create() {
  return qy::Cairo().cairo_font_options_create();
}
void cairo_font_options_destroy(cairo_font_options_t* options) {
  qy::Cairo().cairo_font_options_destroy(options);
}
void cairo_font_options_set_hint_metrics(cairo_font_options_t* options,
                                         cairo_hint_metrics_t hint_metrics) {
  qy::Cairo().cairo_font_options_set_hint_metrics(options, hint_metrics);
}
// Only arithmetic, yet it loads the library like the rest. Rows are padded to four bytes: an A8
// row of width 5 gives 8. A caller that allocates its own pixels needs this value for
// cairo_image_surface_create_for_data.
int cairo_format_stride_for_width(cairo_format_t format, int width) {
  return qy::Cairo().cairo_format_stride_for_width(format, width);
}
// The pattern is a fontconfig object that is handed on as a bare pointer; this forwarder calls
// nothing of fontconfig itself.
cairo_font_face_t* cairo_ft_font_face_create_for_pattern(FcPattern* pattern) {
  return qy::Cairo().cairo_ft_font_face_create_for_pattern(pattern);
}
// The font returned stays the property of the context, as does the pattern from cairo_get_source:
// the caller must not destroy either unless it took a reference of its own.
cairo_scaled_font_t* cairo_get_scaled_font(cairo_t* cr) {
  return qy::Cairo().cairo_get_scaled_font(cr);
}
cairo_pattern_t* cairo_get_source(cairo_t* cr) { return qy::Cairo().cairo_get_source(cr); }
// For glyph arrays that the library allocated, such as those of cairo_scaled_font_text_to_glyphs.
// They must go back to the library that made them, not to the caller's own free or delete.
void cairo_glyph_free(cairo_glyph_t* glyphs) { qy::Cairo().cairo_glyph_free(glyphs); }
cairo_surface_t* cairo_image_surface_create(cairo_format_t format, int width, int height) {
  return qy::Cairo().cairo_image_surface_create(format, width, height);
}
// The surface draws straight into the caller's buffer and does not copy it, so the buffer must
// stay until the surface is finished or destroyed.
cairo_surface_t* cairo_image_surface_create_for_data(unsigned char* data, cairo_format_t format,
                                                     int width, int height, int stride) {
  return qy::Cairo().cairo_image_surface_create_for_data(data, format, width, height, stride);
}
// The pointer leads into the surface's own pixels and ends with the surface. Code that touches
// them directly calls cairo_surface_flush before and cairo_surface_mark_dirty after a change, or
// cairo may work with stale contents.
unsigned char* cairo_image_surface_get_data(cairo_surface_t* surface) {
  return qy::Cairo().cairo_image_surface_get_data(surface);
}
int cairo_image_surface_get_height(cairo_surface_t* surface) {
  return qy::Cairo().cairo_image_surface_get_height(surface);
}
int cairo_image_surface_get_stride(cairo_surface_t* surface) {
  return qy::Cairo().cairo_image_surface_get_stride(surface);
}
int cairo_image_surface_get_width(cairo_surface_t* surface) {
  return qy::Cairo().cairo_image_surface_get_width(surface);
}
void cairo_line_to(cairo_t* cr, double x, double y) { qy::Cairo().cairo_line_to(cr, x, y); }
void cairo_move_to(cairo_t* cr, double x, double y) { qy::Cairo().cairo_move_to(cr, x, y); }
void cairo_new_path(cairo_t* cr) { qy::Cairo().cairo_new_path(cr); }
void cairo_paint(cairo_t* cr) { qy::Cairo().cairo_paint(cr); }
// The pattern keeps its own reference to the surface, so the caller may destroy the surface first.
cairo_pattern_t* cairo_pattern_create_for_surface(cairo_surface_t* surface) {
  return qy::Cairo().cairo_pattern_create_for_surface(surface);
}
void cairo_pattern_destroy(cairo_pattern_t* pattern) { qy::Cairo().cairo_pattern_destroy(pattern); }
void cairo_pattern_set_extend(cairo_pattern_t* pattern, cairo_extend_t extend) {
  qy::Cairo().cairo_pattern_set_extend(pattern, extend);
}
// The document is complete only once the surface is finished or its last reference goes, so a
// caller that reads the file has to do that before.
cairo_surface_t* cairo_pdf_surface_create(const char* filename, double width_in_points,
                                          double height_in_points) {
  return qy::Cairo().cairo_pdf_surface_create(filename, width_in_points, height_in_points);
}
// Takes effect for the current page and those after it, so it belongs before the first drawing on
// a page; the PostScript call below follows the same rule.
void cairo_pdf_surface_set_size(cairo_surface_t* surface, double width_in_points,
                                double height_in_points) {
  qy::Cairo().cairo_pdf_surface_set_size(surface, width_in_points, height_in_points);
}
cairo_surface_t* cairo_ps_surface_create(const char* filename, double width_in_points,
                                         double height_in_points) {
  return qy::Cairo().cairo_ps_surface_create(filename, width_in_points, height_in_points);
}
void cairo_ps_surface_set_size(cairo_surface_t* surface, double width_in_points,
                               double height_in_points) {
  qy::Cairo().cairo_ps_surface_set_size(surface, width_in_points, height_in_points);
}
void cairo_rectangle(cairo_t* cr, double x, double y, double width, double height) {
  qy::Cairo().cairo_rectangle(cr, x, y, width, height);
}
// Each restore needs a cairo_save before it; one too many puts the context into an error state,
// after which its drawing calls do nothing.
void cairo_restore(cairo_t* cr) { qy::Cairo().cairo_restore(cr); }
void cairo_rotate(cairo_t* cr, double angle) { qy::Cairo().cairo_rotate(cr, angle); }
void cairo_save(cairo_t* cr) { qy::Cairo().cairo_save(cr); }
void cairo_scale(cairo_t* cr, double sx, double sy) { qy::Cairo().cairo_scale(cr, sx, sy); }
// The results come back through the pointers, which pass through untouched. A negative utf8_len
// means that the text ends at its zero byte, and a caller that wants no clusters passes null for
// them.
cairo_status_t cairo_scaled_font_text_to_glyphs(cairo_scaled_font_t* scaled_font, double x,
                                                double y, const char* utf8, int utf8_len,
                                                cairo_glyph_t** glyphs, int* num_glyphs,
                                                cairo_text_cluster_t** clusters, int* num_clusters,
                                                cairo_text_cluster_flags_t* cluster_flags) {
  return qy::Cairo().cairo_scaled_font_text_to_glyphs(
      scaled_font, x, y, utf8, utf8_len, glyphs, num_glyphs, clusters, num_clusters, cluster_flags);
}
void cairo_select_font_face(cairo_t* cr, const char* family, cairo_font_slant_t slant,
                            cairo_font_weight_t weight) {
  qy::Cairo().cairo_select_font_face(cr, family, slant, weight);
}
void cairo_set_antialias(cairo_t* cr, cairo_antialias_t antialias) {
  qy::Cairo().cairo_set_antialias(cr, antialias);
}
// With num_dashes of 0 the line is solid again.
void cairo_set_dash(cairo_t* cr, const double* dashes, int num_dashes, double offset) {
  qy::Cairo().cairo_set_dash(cr, dashes, num_dashes, offset);
}
void cairo_set_fill_rule(cairo_t* cr, cairo_fill_rule_t fill_rule) {
  qy::Cairo().cairo_set_fill_rule(cr, fill_rule);
}
void cairo_set_font_face(cairo_t* cr, cairo_font_face_t* font_face) {
  qy::Cairo().cairo_set_font_face(cr, font_face);
}
void cairo_set_font_options(cairo_t* cr, const cairo_font_options_t* options) {
  qy::Cairo().cairo_set_font_options(cr, options);
}
void cairo_set_font_size(cairo_t* cr, double size) { qy::Cairo().cairo_set_font_size(cr, size); }
void cairo_set_line_cap(cairo_t* cr, cairo_line_cap_t line_cap) {
  qy::Cairo().cairo_set_line_cap(cr, line_cap);
}
void cairo_set_line_width(cairo_t* cr, double width) {
  qy::Cairo().cairo_set_line_width(cr, width);
}
// The context takes its own reference to the pattern, so the caller still has to release the one
// it holds.
void cairo_set_source(cairo_t* cr, cairo_pattern_t* source) {
  qy::Cairo().cairo_set_source(cr, source);
}
void cairo_set_source_rgb(cairo_t* cr, double red, double green, double blue) {
  qy::Cairo().cairo_set_source_rgb(cr, red, green, blue);
}
// Here x and y are where the origin of the surface falls in user space, not a position inside the
// surface.
void cairo_set_source_surface(cairo_t* cr, cairo_surface_t* surface, double x, double y) {
  qy::Cairo().cairo_set_source_surface(cr, surface, x, y);
}
void cairo_show_glyphs(cairo_t* cr, const cairo_glyph_t* glyphs, int num_glyphs) {
  qy::Cairo().cairo_show_glyphs(cr, glyphs, num_glyphs);
}
void cairo_show_page(cairo_t* cr) { qy::Cairo().cairo_show_page(cr); }
void cairo_show_text(cairo_t* cr, const char* utf8) { qy::Cairo().cairo_show_text(cr, utf8); }
void cairo_stroke(cairo_t* cr) { qy::Cairo().cairo_stroke(cr); }
void cairo_stroke_preserve(cairo_t* cr) { qy::Cairo().cairo_stroke_preserve(cr); }
void cairo_surface_destroy(cairo_surface_t* surface) { qy::Cairo().cairo_surface_destroy(surface); }
// Ends the output while the object itself still lives; a cairo_surface_destroy is still due for
// the caller's reference.
void cairo_surface_finish(cairo_surface_t* surface) { qy::Cairo().cairo_surface_finish(surface); }
void cairo_surface_flush(cairo_surface_t* surface) { qy::Cairo().cairo_surface_flush(surface); }
void cairo_surface_mark_dirty(cairo_surface_t* surface) {
  qy::Cairo().cairo_surface_mark_dirty(surface);
}
// The place to learn whether creating or writing a surface failed, since the forwarders that
// return a surface report nothing themselves.
cairo_status_t cairo_surface_status(cairo_surface_t* surface) {
  return qy::Cairo().cairo_surface_status(surface);
}
cairo_status_t cairo_surface_write_to_png(cairo_surface_t* surface, const char* filename) {
  return qy::Cairo().cairo_surface_write_to_png(surface, filename);
}
// The library calls write_func from inside this call, so closure is needed only until it returns.
cairo_status_t cairo_surface_write_to_png_stream(cairo_surface_t* surface,
                                                 cairo_write_func_t write_func, void* closure) {
  return qy::Cairo().cairo_surface_write_to_png_stream(surface, write_func, closure);
}
// Unlike the PNG stream above, write_func may still be called after this returns, up to the
// finishing of the surface. The closure must live that long.
cairo_surface_t* cairo_svg_surface_create_for_stream(cairo_write_func_t write_func, void* closure,
                                                     double width_in_points,
                                                     double height_in_points) {
  return qy::Cairo().cairo_svg_surface_create_for_stream(write_func, closure, width_in_points,
                                                         height_in_points);
}
// Measures with the font now set in the context, so the font calls have to come first.
void cairo_text_extents(cairo_t* cr, const char* utf8, cairo_text_extents_t* extents) {
  qy::Cairo().cairo_text_extents(cr, utf8, extents);
}
void cairo_translate(cairo_t* cr, double tx, double ty) { qy::Cairo().cairo_translate(cr, tx, ty); }

}  // extern "C"
