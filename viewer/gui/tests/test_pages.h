// A4 pages for the preview's tests: a frame, a title "Page n", a table of
// lines and a filled box, so that each page and each part of it differ.
#pragma once

#include <string>
#include <vector>

#include "output/page/display_list.h"

namespace qy::testing {

inline std::vector<page::PageDisplayList> NumberedPages(int count) {
  std::vector<page::PageDisplayList> pages(static_cast<std::size_t>(count));
  for (int n = 1; n <= count; ++n) {
    page::PageDisplayList& p = pages[std::size_t(n - 1)];
    p.Width = 794;
    p.Height = 1123;
    page::DisplayListCanvas canvas(p);
    canvas.Pen.Width = 2;
    canvas.Brush.Style = page::TBrushStyle::bsClear;
    canvas.Rectangle({40, 40, 754, 1083});
    canvas.SetFontSize(28);
    canvas.SetFontStyle(page::fsBold);
    canvas.TextOut(60, 60, "Page " + std::to_string(n));
    canvas.SetFontSize(10);
    canvas.SetFontStyle(0);
    canvas.Pen.Width = 1;
    for (int row = 0; row < 40; ++row) {
      const int y = 140 + row * 22;
      canvas.DrawLine(60, y + 20, 734, y + 20);
      canvas.TextOut(64, y,
                     "Ligne " + std::to_string(row + 1) + " de la page " + std::to_string(n));
      canvas.TextOut(600, y, std::to_string((row + 1) * 137 * n) + ",00");
    }
    canvas.Brush.Style = page::TBrushStyle::bsSolid;
    canvas.Brush.Color = 0x00C0FF;
    canvas.Rectangle({500 + 20 * n, 60, 700, 110});
  }
  return pages;
}

}  // namespace qy::testing
