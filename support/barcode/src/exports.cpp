// The exports of the barcode library. None lets an exception out: a failure
// is a number in the record's ErrorCode (or the documented return value).
// The Windows decorations of the bitmap, enhanced metafile and file exports
// ("_BarCodeb@24", "_BarCodemx@28", "_BarCodef@20") only named their calling
// convention: here they are BarCodeb, BarCodemx and BarCodef.
#include <cairo.h>
#include <dlfcn.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/wmf/cairo_canvas.h"
#include "platform/wmf/wmf_player.h"
#include "platform/wmf/wmf_writer.h"
#include "support/barcode/qybar_abi.h"
#include "support/barcode/src/draw_barcode.h"
#include "support/barcode/src/enhanced_metafile.h"
#include "support/barcode/src/pattern_tables.h"

// C linkage keeps the exported names unmangled, so a caller can look them up by the plain name.
// Default visibility keeps them exported even when the rest of the library is built with hidden
// symbols.
#define QYBAR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using qy::wmf::Font;
using qy::wmf::Rect;

// Draws through the caller's C device.
class DeviceCanvas : public qy::wmf::Canvas {
 public:
  // Holds a reference, not a copy, so the device must outlive the canvas. BarCodeh creates the
  // canvas on its own stack and drops it before returning.
  explicit DeviceCanvas(const QyBarDevice& device) : d_(device) {}
  void SetWindow(int orgX, int orgY, int extX, int extY) override {
    // Each callback of the device is optional; a null one drops that kind of drawing and the rest
    // goes on.
    if (d_.SetWindow) d_.SetWindow(d_.Context, orgX, orgY, extX, extY);
  }
  void FillRect(const Rect& r, std::uint32_t color) override {
    if (d_.FillRect) d_.FillRect(d_.Context, r.left, r.top, r.right, r.bottom, color);
  }
  void TextOut(int x, int y, const std::string& text, const Font& font, std::uint32_t color,
               int align, const std::optional<Rect>& clip) override {
    if (!d_.TextOut) return;
    // The record starts zeroed. That clears the fields not set below and, as at most sizeof
    // FaceName - 1 bytes are copied into it, leaves a longer face name cut but still terminated.
    QyBarLogFont f{};
    f.Height = font.height;
    f.Width = font.width;
    f.Escapement = f.Orientation = font.escapement;
    f.Weight = font.weight;
    f.Italic = font.italic;
    f.CharSet = font.charSet;
    f.OutPrecision = font.outPrecision;
    f.ClipPrecision = font.clipPrecision;
    f.Quality = font.quality;
    f.PitchAndFamily = font.pitchAndFamily;
    std::strncpy(f.FaceName, font.faceName.c_str(), sizeof f.FaceName - 1);
    QyBarRect c{};
    if (clip) c = {clip->left, clip->top, clip->right, clip->bottom};
    // The text goes out as pointer and length. The font and clip records live on this stack frame,
    // so a callback that wants them later must copy them. A null clip means no clipping.
    d_.TextOut(d_.Context, x, y, text.data(), static_cast<std::int32_t>(text.size()), &f, color,
               align, clip ? &c : nullptr);
  }

 private:
  const QyBarDevice& d_;
};

// Draws into a metafile; empty when the record reports an error.
std::vector<std::uint8_t> DrawMetafile(QyBarModule* module, QyBarRect& rect,
                                       const QyBarLogFont& font, BarcodeParams& params,
                                       char* pattern) {
  qy::wmf::WmfWriter writer;
  qybar::DrawBarcode(&writer, module, rect, font, params, pattern);
  // The error can only be judged after drawing. Both rect and params are passed on as changeable
  // references, and callers read them again after this returns.
  if (params.ErrorCode > 0) return {};
  return writer.Finish();
}

// Accepts null because the exports also call it when params itself is the missing argument.
void Fail(BarcodeParams* params, int error) {
  if (params) params->ErrorCode = error;
}

}  // namespace

QYBAR_EXPORT QyBarModule* GhBarcodex(void) {
  Dl_info info{};
  // Asks the loader which file holds this very function. Only the part after the last slash is
  // compared, ignoring case, so the directory does not matter, but a renamed library hands out no
  // handle, and without the handle FindTable finds no table.
  if (!dladdr(reinterpret_cast<void*>(&GhBarcodex), &info) || !info.dli_fname) return nullptr;
  const char* slash = std::strrchr(info.dli_fname, '/');
  const char* name = slash ? slash + 1 : info.dli_fname;
  return strcasecmp(name, QYBAR_FILE_NAME) == 0 ? const_cast<QyBarModule*>(qybar::OwnModule())
                                                : nullptr;
}

QYBAR_EXPORT int32_t BarInfo(QyBarModule* module, int32_t index, BarcodeParams* params) {
  if (!params) return -2;
  try {
    return qybar::BarInfo(module, index, *params);
  } catch (...) {
    return -2;
  }
}

QYBAR_EXPORT QyBarMetafile** BarCodem(QyBarModule* module, QyBarRect* rect,
                                      const QyBarLogFont* font, BarcodeParams* params,
                                      QyBarMetafile** result, char* pattern) {
  if (!result) return nullptr;
  *result = nullptr;
  // The comma runs Fail first and then returns result. As *result is already null, a caller
  // recognises failure by *result and ErrorCode, not by the return value.
  if (!rect || !font || !params) return Fail(params, QYBAR_NO_DEVICE), result;
  try {
    const auto bits = DrawMetafile(module, *rect, *font, *params, pattern);
    if (bits.empty()) return result;
    // One malloc block holds the record followed by the metafile bytes. It passes to the caller;
    // nothing here keeps a pointer to it.
    auto* mf = static_cast<QyBarMetafile*>(std::malloc(sizeof(QyBarMetafile) + bits.size()));
    if (!mf) return Fail(params, QYBAR_NO_DEVICE), result;
    mf->Size = static_cast<uint32_t>(bits.size());
    std::memcpy(mf->Bits, bits.data(), bits.size());
    *result = mf;
  } catch (...) {
    Fail(params, QYBAR_NO_DEVICE);
  }
  return result;
}

QYBAR_EXPORT int32_t BarCodeh(const QyBarDevice* device, QyBarModule* module, QyBarRect* rect,
                              const QyBarLogFont* font, BarcodeParams* params, char* pattern) {
  if (!rect || !font || !params) return Fail(params, QYBAR_NO_DEVICE), 0;
  try {
    // Without a device the same drawing code runs with no canvas, so the record, rectangle and
    // pattern are still handed to it while nothing is painted. The return value is 0 in every
    // case; failures show only in ErrorCode.
    if (!device) {
      qybar::DrawBarcode(nullptr, module, *rect, *font, *params, pattern);
      return 0;
    }
    DeviceCanvas canvas(*device);
    qybar::DrawBarcode(&canvas, module, *rect, *font, *params, pattern);
  } catch (...) {
    Fail(params, QYBAR_NO_DEVICE);
  }
  return 0;
}

QYBAR_EXPORT QyBarBitmap** BarCodeb(QyBarModule* module, QyBarRect* rect, const QyBarLogFont* font,
                                    BarcodeParams* params, QyBarBitmap** result, char* pattern) {
  // Unlike BarCodem, this export returns null on failure. The arguments are checked before *result
  // is cleared, so a refused call leaves *result as it was.
  if (!result || !rect || !font || !params) return Fail(params, QYBAR_NO_DEVICE), nullptr;
  *result = nullptr;
  try {
    const auto bits = DrawMetafile(module, *rect, *font, *params, pattern);
    if (bits.empty()) return nullptr;
    // The screen's 96 pixels per inch; the width a multiple of 8.
    constexpr int kPixelsPerInch = 96;
    // Read after drawing, which may have changed the rectangle. The conversion takes 254 units to
    // the inch: w = 500 gives 188 pixels, rounded up to 192; h = 200 gives 75, less one is 74.
    const int w = std::abs(rect->right - rect->left), h = std::abs(rect->bottom - rect->top);
    const int width = (w * kPixelsPerInch / 254 + 7) / 8 * 8;
    const int height = h * kPixelsPerInch / 254 - 1;
    // The subtracted row makes very low rectangles fail: h = 5 gives 1 - 1 = 0, while h = 6 gives
    // 2 - 1 = 1 and passes.
    if (width <= 0 || height <= 0) return Fail(params, QYBAR_TOO_SMALL), nullptr;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
    // Declared after the surface, so the context is destroyed before it.
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()),
                                                          cairo_destroy);
    // A new image surface is all zero, which is black here. Without the white ground every
    // untouched pixel would count as part of a bar.
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    qy::wmf::CairoCanvas canvas(cr.get(), 0, 0, width + 1, h * kPixelsPerInch / 254.0);
    qy::wmf::PlayWmf(bits, canvas);
    // Cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(surface.get());
    // One bit per pixel; the division is exact because width is a multiple of 8. Rows have no
    // further padding: 192 pixels take 24 bytes.
    const int stride = width / 8;
    // calloc clears all bits to light, so the loop below only has to set the dark ones.
    auto* bmp = static_cast<QyBarBitmap*>(std::calloc(1, sizeof(QyBarBitmap) + stride * height));
    if (!bmp) return Fail(params, QYBAR_NO_DEVICE), nullptr;
    bmp->Width = width;
    bmp->Height = height;
    bmp->Stride = stride;
    bmp->WidthTenthsMm = width / 5;
    bmp->HeightTenthsMm = height / 5;
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int srcStride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
      // Cairo's row length is in bytes and may differ from ours. Each pixel is a 32-bit word with
      // red, green and blue in its lower 24 bits.
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * srcStride);
      for (int x = 0; x < width; ++x) {
        const std::uint32_t px = row[x];
        const int light = ((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF);
        // Dark means the three channels average below 128. The leftmost pixel is the highest bit:
        // x = 10 sets 0x20 in byte 1.
        if (light < 3 * 128) bmp->Bits[y * stride + x / 8] |= 0x80 >> (x % 8);
      }
    }
    *result = bmp;
    return result;
  } catch (...) {
    Fail(params, QYBAR_NO_DEVICE);
    return nullptr;
  }
}

QYBAR_EXPORT QyBarEnhMetafile** BarCodemx(const QyBarReference* reference, QyBarModule* module,
                                          QyBarRect* rect, const QyBarLogFont* font,
                                          BarcodeParams* params, QyBarEnhMetafile** result,
                                          char* pattern) {
  if (!result) return nullptr;
  *result = nullptr;
  if (!rect || !font || !params) return Fail(params, QYBAR_NO_DEVICE), result;
  try {
    const auto bits = DrawMetafile(module, *rect, *font, *params, pattern);
    if (bits.empty()) return result;
    // The rectangle (as drawing left it) in fiftieths of a millimetre gives
    // the picture's size in hundredths.
    constexpr int kScreenPixelsPerInch = 96;
    // The rectangle must be read after DrawMetafile: a side of 500 is passed as 1000. Without a
    // reference device the picture is made for 96 pixels per inch both ways.
    const auto emf = qybar::EnhancedMetafile(
        bits, 2 * std::abs(rect->right - rect->left), 2 * std::abs(rect->bottom - rect->top),
        reference ? reference->PixelsPerInchX : kScreenPixelsPerInch,
        reference ? reference->PixelsPerInchY : kScreenPixelsPerInch);
    // Drawing succeeded at this point, so ErrorCode would not tell of the failed conversion unless
    // it is set here.
    if (emf.empty()) return Fail(params, QYBAR_NO_DEVICE), result;
    auto* mf = static_cast<QyBarEnhMetafile*>(std::malloc(sizeof(QyBarEnhMetafile) + emf.size()));
    if (!mf) return Fail(params, QYBAR_NO_DEVICE), result;
    mf->Size = static_cast<uint32_t>(emf.size());
    std::memcpy(mf->Bits, emf.data(), emf.size());
    *result = mf;
  } catch (...) {
    Fail(params, QYBAR_NO_DEVICE);
  }
  return result;
}

QYBAR_EXPORT int32_t BarCodef(QyBarModule* module, QyBarRect* rect, const QyBarLogFont* font,
                              BarcodeParams* params, const char* path) {
  if (!rect || !font || !params || !path) return Fail(params, QYBAR_NO_DEVICE), -1;
  try {
    // This export has no pattern argument, so the drawing code gets a scratch buffer that is
    // dropped on return.
    char pattern[QYBAR_PATTERN_BYTES];
    const auto bits = DrawMetafile(module, *rect, *font, *params, pattern);
    if (bits.empty()) return -1;
    // The nominal size places the picture; a symbology without one is placed
    // at the size of its rectangle (hundredths of a millimetre).
    const int width =
        params->NominalWidth ? params->NominalWidth : std::abs(rect->right - rect->left);
    const int height =
        params->NominalHeight ? params->NominalHeight : std::abs(rect->bottom - rect->top);
    // There are 2540 hundredths of a millimetre in an inch, and the header counts 1000 units to
    // the inch: 3000 becomes 1181.
    const auto header =
        qy::wmf::PlaceableHeader(static_cast<int>(std::lround(width * 1000.0 / 2540)),
                                 static_cast<int>(std::lround(height * 1000.0 / 2540)), 1000);
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path, "wb"), std::fclose);
    // Only the return value tells that the file could not be opened; ErrorCode is left alone.
    if (!file) return -3;
    std::size_t written = std::fwrite(header.data(), 1, header.size(), file.get());
    // Writes pieces of at most 32767 bytes: 70000 bytes go out as 32767, 32767 and 4466.
    for (std::size_t at = 0; at < bits.size(); at += 32767) {
      const std::size_t piece = std::min<std::size_t>(32767, bits.size() - at);
      written += std::fwrite(bits.data() + at, 1, piece, file.get());
    }
    // Buffered data may fail to reach the disk only now, and the result of the automatic fclose is
    // lost, so the flush has to be checked here. On 2 the incomplete file stays in place.
    if (std::fflush(file.get()) != 0) return 2;
    return written == header.size() + bits.size() ? 0 : 2;
  } catch (...) {
    Fail(params, QYBAR_NO_DEVICE);
    return -1;
  }
}
