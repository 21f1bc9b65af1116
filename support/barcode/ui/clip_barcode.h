// The picture BarCodew puts on the clipboard, without a window: the barcode
// record and font its plain arguments stand for, the rectangle the picture
// takes, and the picture as a placeable metafile, PNG and SVG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/barcode/qybar_abi.h"

namespace qybar {

// BarCodew's arguments. Flag bits: 1 text shown, 2 check digit added, 4 bold,
// 8 italic, 16 and 32 the symbology's extras, 64 and 128 the orientation,
// 256 margin marks, 512 bearers.
struct TClipRequest {
  int Index = 0;
  std::string Text;
  int Flags = 0;
  int Height = 0;
  int ModuleWidth = 0;
  std::string FaceName;
  int FontSize = 0;
  int BarReduction = 0;
};

// The flags BarAsk answers: only those its dialog shows.
constexpr int kAskFlags = 1 | 2 | 16 | 32;

struct TClipPicture {
  int Error = 0;                  // the drawing's ErrorCode (2: unknown index)
  QyBarRect Rect{};               // hundredths of a millimetre
  std::vector<std::uint8_t> Wmf;  // the metafile's records
};

BarcodeParams ClipParams(const TClipRequest& request);
QyBarLogFont ClipFont(const TClipRequest& request);
// Draws the barcode as BarCodew does; nothing drawn when Error is not 0.
TClipPicture DrawClipBarcode(const TClipRequest& request);

// The picture as a placeable metafile file's bytes (1000 units an inch).
std::string PlaceableWmf(const TClipPicture& picture);
// The picture rendered at `pixelsPerInch` on white.
std::string PngOf(const TClipPicture& picture, int pixelsPerInch);
std::string SvgOf(const TClipPicture& picture);

}  // namespace qybar
