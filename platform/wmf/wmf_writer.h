// Records canvas calls as a Windows metafile (the standard WMF records:
// MM_ANISOTROPIC window, null pen, solid brushes, rectangles, fonts and
// ExtTextOut), and writes placeable metafile files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wmf/canvas.h"

namespace qy::wmf {

class WmfWriter : public Canvas {
 public:
  WmfWriter();
  void SetWindow(int orgX, int orgY, int extX, int extY) override;
  void FillRect(const Rect& r, std::uint32_t color) override;
  void TextOut(int x, int y, const std::string& text, const Font& font, std::uint32_t color,
               int align, const std::optional<Rect>& clip) override;

  // The finished metafile: header, records and the end record.
  std::vector<std::uint8_t> Finish();

 private:
  void Record(std::uint16_t function, const std::vector<std::uint16_t>& words);
  void ReplaceObject(int slot, std::uint16_t function, const std::vector<std::uint16_t>& words);

  std::vector<std::uint16_t> records_;
  std::uint32_t maxRecord_ = 0;
  bool hasBrush_ = false, hasFont_ = false;
  std::uint32_t brushColor_ = 0, textColor_ = 0xFFFFFFFF;
  int textAlign_ = -1;
  std::vector<std::uint16_t> fontWords_;
};

// The 22-byte header of a placeable metafile: bounding box (0, 0, width,
// height) in units of 1/unitsPerInch inch, and its checksum.
std::vector<std::uint8_t> PlaceableHeader(int width, int height, int unitsPerInch);

}  // namespace qy::wmf
