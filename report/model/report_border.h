// The border of one report element: a width per side in tenths of a
// millimetre (0 to 255, as report files keep them) with its width in device
// pixels, and an optional round corner; its "Border"/"RoundBorder" statement
// and its drawing on the device. Pixel widths are 32-bit: a thick border on
// a high-resolution device is as valid as on the screen.
#pragma once

#include <array>
#include <cstdint>

#include "lib/script.h"
#include "output/page/canvas.h"
#include "report/model/model_device.h"

namespace qy {

class TReportElement;

class TReportBorder {
 public:
  explicit TReportBorder(TReportElement& element);

  // Copies widths, pixel widths and radii as they are.
  void Assign(const TReportBorder& other);
  void DisplayToCanvas(page::TCanvas& canvas, std::int32_t width, std::int32_t height);
  void DrawDesignBorder(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
  void DrawDesignHandles(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
  // Some side has a pixel width.
  bool Exists() const { return pWidths_[1] || pWidths_[2] || pWidths_[3] || pWidths_[4]; }
  // No line, round corner, fill or colour gradient: Print draws nothing
  // outside design. Asked for every field of every row: defined in line
  // with the element (report_element.h).
  bool DrawsNothing() const;
  // Neither a side nor an all-around line nor a round corner: the widths
  // looked at in one test.
  bool NoLineNorCorner() const {
    return radiusX_ < 1 &&
           (pWidths_[0] | pWidths_[1] | pWidths_[2] | pWidths_[3] | pWidths_[4]) == 0;
  }
  // Index 0: all four sides alike; 1 left, 2 top, 3 right, 4 bottom.
  std::uint8_t GetWidths(int index) const;
  std::int32_t GetPWidths(int index) const {  // asked for every field of every row
    if (index < 0 || index > 4) ThrowBadSide(index);
    return pWidths_[std::size_t(index)];
  }
  std::int32_t RadiusX() const { return radiusX_; }
  std::int32_t RadiusY() const { return radiusY_; }
  long double GetRadius() const;
  // The pixel width halved, rounded half to even / rounded up.
  std::int32_t HalfWidth1(int index) const;
  std::int32_t HalfWidth2(int index) const;
  void Print(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
  // `hasModel`: an element with a model writes "Border=0" for no border.
  void SavePropsToScript(TScript& script, bool hasModel) const;
  // Index 0 to 4, width 0 to 255: anything else is a range error.
  void SetWidths(int index, int width);
  // A round corner on an element with a colour gradient is refused (90).
  void SetRadius(long double units);
  void SetValues(int left, int top, int right, int bottom, long double radius);

 private:
  std::int32_t PixelWidth(int index, int width) const;
  [[noreturn]] static void ThrowBadSide(int index);

  TReportElement& element_;
  TModelDevice& device_;
  std::array<std::uint8_t, 5> widths_{};
  std::array<std::int32_t, 5> pWidths_{};
  std::int32_t radiusX_ = 0, radiusY_ = 0;
  TGivenLength givenRadius_;
};

}  // namespace qy
