/*
 * Draws a barcode once as a Windows metafile and turns that metafile into the forms the clipboard
 * offers. DrawClipBarcode translates the request into a record and a font, settles the rectangle
 * and keeps the metafile with it in a TClipPicture. PlaceableWmf puts a header before those bytes,
 * while PngOf and SvgOf play them onto cairo surfaces. Sizes are in hundredths of a millimetre,
 * hence the 2540 to the inch. Check Error before using the converters, since the metafile is
 * stored only when it is 0.
 */
#include "support/barcode/ui/clip_barcode.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "platform/wmf/cairo_canvas.h"
#include "platform/wmf/wmf_player.h"
#include "platform/wmf/wmf_writer.h"
#include "support/barcode/src/draw_barcode.h"
#include "support/barcode/src/pattern_tables.h"

namespace qybar {

namespace {

constexpr std::uint8_t kTrueTypePrecision = 4;
constexpr std::uint8_t kEmbeddedClip = 128;
constexpr std::uint8_t kProofQuality = 2;

// Bits 64 and 128 are read together as one choice of four: 192, with both set, gives -1 and not a
// sum of the two turns.
int Orientation(int flags) {
  switch (flags & (64 | 128)) {
    case 64: return 1;
    case 128: return 2;
    case 64 | 128: return -1;
    default: return 0;
  }
}

// Cairo hands over its output in pieces, so each call appends to the string behind closure.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

int Width(const QyBarRect& r) { return std::abs(r.right - r.left); }
int Height(const QyBarRect& r) { return std::abs(r.bottom - r.top); }

// Plays the metafile on white over a surface of width x height device units.
void Play(const TClipPicture& picture, cairo_surface_t* surface, double width, double height) {
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface), cairo_destroy);
  // An RGB24 surface starts out black and an SVG one empty; without this paint, areas the metafile
  // leaves alone would not be white.
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  qy::wmf::CairoCanvas canvas(cr.get(), 0, 0, width, height);
  qy::wmf::PlayWmf(picture.Wmf, canvas);
}

}  // namespace

BarcodeParams ClipParams(const TClipRequest& r) {
  BarcodeParams p{};
  p.Symbology = r.Index;
  std::strncpy(p.Text, r.Text.c_str(), sizeof p.Text - 1);
  p.ShowText = (r.Flags & 1) ? 1 : 0;
  p.AddCheckDigit = (r.Flags & 2) ? 1 : 0;
  p.Orientation = Orientation(r.Flags);
  p.ShowCheckDigit = 1;
  p.NominalSize = 100;
  p.BarReduction = r.BarReduction;
  p.Margin = 0;
  p.BarColor = 0;
  p.BackColor = 0xFFFFFF;
  // The two extra bits pass through unchanged, while 256 and 512 are translated. In a BarAsk
  // answer those positions belong to the index, so it has to be split before its low byte can
  // serve as flags.
  p.Options = (r.Flags & QYBAR_EXTRA1) | (r.Flags & QYBAR_EXTRA2) |
              ((r.Flags & 256) ? QYBAR_MARGIN_MARKS : 0) | ((r.Flags & 512) ? QYBAR_BEARERS : 0);
  return p;
}

QyBarLogFont ClipFont(const TClipRequest& r) {
  QyBarLogFont f{};
  // The record's font height is twice the requested size: size 10 gives 20.
  f.Height = 2 * r.FontSize;
  f.Weight = (r.Flags & 4) ? 600 : 400;
  f.Italic = (r.Flags & 8) ? 1 : 0;
  f.OutPrecision = kTrueTypePrecision;
  f.ClipPrecision = kEmbeddedClip;
  f.Quality = kProofQuality;
  std::strncpy(f.FaceName, r.FaceName.c_str(), sizeof f.FaceName - 1);
  return f;
}

// Symbologies with a nominal height use their nominal size and ignore the requested height and
// module width. For the others the width follows from the module pattern, which takes a trial
// drawing.
TClipPicture DrawClipBarcode(const TClipRequest& request) {
  TClipPicture picture;
  BarcodeParams params = ClipParams(request);
  const QyBarLogFont font = ClipFont(request);
  const QyBarModule* module = OwnModule();
  // Room for the text is added under the bars: height 1000 with font size 10 gives 1000 + 380 =
  // 1380.
  int height = request.Height + ((params.ShowText != 0) ? 38 * request.FontSize : 0);
  QyBarRect rect{0, 0, 3500, height};
  // BarInfo writes its answers into a copy, so the record that is drawn later holds only what was
  // requested.
  BarcodeParams facts = params;
  if (BarInfo(module, request.Index, facts) < 0) {
    picture.Error = QYBAR_UNKNOWN_SYMBOLOGY;
    return picture;
  }
  if (facts.NominalHeight == 0) {
    // A first drawing, thrown away, gives the module pattern and so the width.
    char pattern[QYBAR_PATTERN_BYTES] = {};
    // Record and rectangle are copied so that nothing the trial changes carries over into the real
    // drawing.
    BarcodeParams scratch = params;
    QyBarRect probe = rect;
    qy::wmf::WmfWriter discarded;
    DrawBarcode(&discarded, module, probe, font, scratch, pattern);
    if (scratch.ErrorCode > 0) {
      picture.Error = scratch.ErrorCode;
      return picture;
    }
    // The pattern has one character for each module, so 47 modules at a module width of 33 give
    // 1551, or 15.51 mm.
    int width = request.ModuleWidth * static_cast<int>(std::strlen(pattern));
    // Interleaved 2 of 5 is drawn half as wide as its module pattern.
    if (std::strcmp(facts.SymbologyName, "I-2/5") == 0) width /= 2;
    rect = {0, 0, width, height};
  } else {
    // A nominal width of 0 keeps the default of 3500.
    if (facts.NominalWidth != 0) rect.right = facts.NominalWidth;
    rect.bottom = facts.NominalHeight;
  }
  // A quarter turn swaps the sides: 3900 x 2700 becomes 2700 x 3900.
  if (params.Orientation == 1 || params.Orientation == 2) rect = {0, 0, rect.bottom, rect.right};
  char pattern[QYBAR_PATTERN_BYTES] = {};
  qy::wmf::WmfWriter writer;
  DrawBarcode(&writer, module, rect, font, params, pattern);
  picture.Error = params.ErrorCode;
  // Taken after the drawing, so the converters size their output by the rectangle as DrawBarcode
  // left it.
  picture.Rect = rect;
  if (picture.Error == 0) picture.Wmf = writer.Finish();
  return picture;
}

// The header counts in thousandths of an inch: a width of 3900 gives 3900 x 1000 / 2540 = 1535
// after rounding.
std::string PlaceableWmf(const TClipPicture& picture) {
  const auto header = qy::wmf::PlaceableHeader(
      static_cast<int>(std::lround(Width(picture.Rect) * 1000.0 / 2540)),
      static_cast<int>(std::lround(Height(picture.Rect) * 1000.0 / 2540)), 1000);
  std::string bytes(header.begin(), header.end());
  bytes.append(picture.Wmf.begin(), picture.Wmf.end());
  return bytes;
}

std::string PngOf(const TClipPicture& picture, int pixelsPerInch) {
  // Fractions are cut off, so 3900 at 600 pixels an inch gives 921 pixels. The lower limit of 1
  // keeps a very thin picture from asking for an empty surface.
  const int width = std::max(1, static_cast<int>(Width(picture.Rect) * pixelsPerInch / 2540.0));
  const int height = std::max(1, static_cast<int>(Height(picture.Rect) * pixelsPerInch / 2540.0));
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
  Play(picture, surface.get(), width, height);
  cairo_surface_flush(surface.get());
  std::string png;
  cairo_surface_write_to_png_stream(surface.get(), &AppendBytes, &png);
  return png;
}

std::string SvgOf(const TClipPicture& picture) {
  // Points: 72 an inch.
  const double width = Width(picture.Rect) * 72 / 2540.0;
  const double height = Height(picture.Rect) * 72 / 2540.0;
  std::string svg;
  {
    // The surface writes into svg through AppendBytes until it is finished, so it is finished and
    // destroyed in this inner block, before the string is returned.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_svg_surface_create_for_stream(&AppendBytes, &svg, width, height),
        cairo_surface_destroy);
    Play(picture, surface.get(), width, height);
    cairo_surface_finish(surface.get());
  }
  return svg;
}

}  // namespace qybar
