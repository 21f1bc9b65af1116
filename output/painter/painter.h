// The page target of a page-faithful output device: the paper (size number,
// dimensions, orientation, sheets across), the margins it cannot print on,
// the resolution of its pixels and the canvas of the page being drawn. The
// run engine draws each page on `Canvas` and calls Open, NewPage,
// ChangeSettings and Close as pages begin and end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/page/canvas.h"

namespace qy {

enum TPrinterOrientation : std::uint8_t { poPortrait, poLandscape };
// The colour choice of a document, given to painters and printers.
enum TColorMode : std::uint8_t { cmCurrentSetting, cmMonochrome, cmColor };

// Windows paper size numbers: 1 to 41, and 256 for a size of the user's.
inline constexpr std::int32_t kUserPaperSize = 256;

class TPainter {
 public:
  // Keeps a copy of the channel parameters (name=value lines).
  explicit TPainter(const std::vector<std::string>* params = nullptr);
  virtual ~TPainter() = default;
  TPainter(const TPainter&) = delete;
  TPainter& operator=(const TPainter&) = delete;

  // The surface of the page being drawn; none while no page is open.
  page::TCanvas* Canvas = nullptr;
  std::vector<std::string> Params;
  std::int32_t LeftNonPrintableMargin = 0, TopNonPrintableMargin = 0;
  std::int32_t RightNonPrintableMargin = 0, BottomNonPrintableMargin = 0;
  TPrinterOrientation Orientation = poPortrait;
  std::int32_t PaperSize = 0;                    // 0 until SetDimensions
  std::int32_t PaperWidth = 0, PaperHeight = 0;  // pixels, portrait sense
  std::int32_t PixelsPerInchX = 96, PixelsPerInchY = 96;
  std::int32_t PaperSliceCount = 1;  // sheets side by side one page spans

  virtual std::int32_t GetPaperBin() { return 0; }
  virtual bool GetVirtualMode() { return false; }
  virtual void SetVirtualMode(bool) {}
  virtual bool Active() const { return Canvas != nullptr; }
  virtual void ChangeSettings(std::int32_t paperSize, std::int32_t paperWidth,
                              std::int32_t paperHeight, std::int32_t paperSliceCount,
                              TPrinterOrientation orientation, std::int32_t paperBin,
                              bool discardPage, bool startNewPage);
  virtual void CheckCharSet() {}
  virtual void Close(bool commit);
  virtual void NewPage() {}
  // Refuses (1003) while no paper size was given.
  virtual void Open(const std::string& title);
  virtual std::int32_t PHeight() const;
  virtual std::int32_t PWidth() const;
  // Refuses a paper size other than 1..41 and 256 (1003 with the number).
  virtual void SetDimensions(std::int32_t paperSize, std::int32_t paperWidth,
                             std::int32_t paperHeight, std::int32_t paperSliceCount,
                             TPrinterOrientation orientation);
  // Refused (1002) while a page is open.
  virtual void SetOptions(std::int32_t duplex, std::int32_t paperBin, TColorMode colorMode);

  std::int32_t PPrintableHeight() const;
  std::int32_t PPrintableWidth() const;
};

}  // namespace qy
