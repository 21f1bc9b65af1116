// qybarUi.so: the barcode library's dialog and clipboard exports. They need
// the host's application object: a program without windows gets BarAsk -1
// and BarCodew 8 (no device).
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "support/barcode/ui/bar_ask_dialog.h"
#include "support/barcode/ui/clip_barcode.h"

// C linkage keeps the names unmangled for lookup by name, and default visibility exports them even
// if the library is built with hidden symbols.
#define QYBAR_UI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// PNG pixels an inch: fine enough for a reader to tell the narrowest bars apart.
constexpr int kPngPixelsPerInch = 600;

// Widgets need a full QApplication; a core or GUI-only application object, or none, counts as no
// display.
bool HasDisplay() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

// Cancel, no display and an exception all give -1, which no choice can equal because index and
// flags are not negative.
QYBAR_UI_EXPORT int32_t BarAsk(int32_t index, int32_t flags) {
  if (!HasDisplay()) return -1;
  try {
    qybar::TBarAskDialog dialog(index, flags);
    return dialog.exec() == QDialog::Accepted ? dialog.Choice() : -1;
  } catch (...) {
    return -1;
  }
}

QYBAR_UI_EXPORT int32_t BarCodew(int32_t index, const char* text, int32_t flags, int32_t height,
                                 int32_t moduleWidth, const char* faceName, int32_t fontSize,
                                 int32_t barReduction) {
  try {
    const qybar::TClipRequest request{index,    text ? text : "", flags,
                                      height,   moduleWidth,      faceName ? faceName : "",
                                      fontSize, barReduction};
    const qybar::TClipPicture picture = qybar::DrawClipBarcode(request);
    // The order decides which error wins. An unknown symbology is reported even without a display,
    // but any other drawing error gives way to the missing device.
    if (picture.Error == QYBAR_UNKNOWN_SYMBOLOGY) return picture.Error;
    if (!HasDisplay()) return QYBAR_NO_DEVICE;
    if (picture.Error != 0) return picture.Error;
    const std::string png = qybar::PngOf(picture, kPngPixelsPerInch);
    auto* data = new QMimeData;
    data->setData("image/png", QByteArray(png.data(), static_cast<qsizetype>(png.size())));
    const std::string svg = qybar::SvgOf(picture);
    data->setData("image/svg+xml", QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
    const std::string wmf = qybar::PlaceableWmf(picture);
    data->setData("image/x-wmf", QByteArray(wmf.data(), static_cast<qsizetype>(wmf.size())));
    // Decoded from the same PNG, so programs that ask for a plain image get the same pixels.
    data->setImageData(
        QImage::fromData(QByteArray(png.data(), static_cast<qsizetype>(png.size())), "PNG"));
    // The clipboard takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    return 0;
  } catch (...) {
    // No exception may cross the C interface to the host.
    return QYBAR_NO_DEVICE;
  }
}
