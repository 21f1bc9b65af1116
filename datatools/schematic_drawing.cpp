/*
 * Draws the header schematic by placing each box with its fitted text, then the column lines.
 * SchematicDisplayList paints the background and passes a recording canvas to DrawSchematic, which
 * works on any canvas.
 */
#include "datatools/schematic_drawing.h"

#include <algorithm>
#include <cmath>

namespace qy {

namespace {

constexpr int kSchematicCellWidth = 75, kSchematicCellHeight = 20;

void DrawSchematicBox(const TSchematicBox& box, page::TCanvas& canvas) {
  const auto [l, t, r, b] = BoxRect(box);
  canvas.Pen = page::TPen{};
  canvas.Brush = page::TBrush{RGB(192, 192, 192), page::TBrushStyle::bsSolid};
  canvas.Rectangle(page::TRect{l, t, r + 1, b + 1});
  const std::string text = BoxText(box, [&](const std::string& x) { return canvas.TextWidth(x); });
  // Centred in the box's cells, never left of its margin.
  const int room = (box.c2 - box.c1 + 1) * kSchematicCellWidth - 8;
  // A box two cells wide has 2 * 75 - 8 = 142 units of room, so a text of 100 starts 21 past the
  // margin. A text wider than the room would give a negative offset and is held at 0.
  const int left = std::max(0, int(std::lround((room - canvas.TextWidth(text)) / 2.0)));
  canvas.TextOut(l + 4 + left, t + 4, text);
}

}  // namespace

void DrawSchematic(const TSchematic& schematic, page::TCanvas& canvas) {
  page::TFont font;
  font.Name = "Arial";
  font.Size = 8;
  // The font is set before any box, because BoxText shortens and centres by the canvas's text
  // widths.
  canvas.SetFont(font);
  for (const TSchematicBox& box : schematic.boxes) DrawSchematicBox(box, canvas);
  // Without boxes nothing has replaced the caller's pen, which SchematicDisplayList leaves clear;
  // the lines would not show.
  canvas.Pen = page::TPen{};
  const int m = schematic.lastRow;
  // One line more than there are columns, to close both edges. With lastRow 1 they run from 48 to
  // 68.
  for (int c = 0; c <= schematic.columns; ++c)
    canvas.DrawLine(c * kSchematicCellWidth + 10, (m + 1) * kSchematicCellHeight + 8,
                    c * kSchematicCellWidth + 10, (m + 2) * kSchematicCellHeight + 8);
}

page::PageDisplayList SchematicDisplayList(const TSchematic& schematic, int width, int height) {
  page::PageDisplayList list;
  list.Width = std::max(1, width);
  list.Height = std::max(1, height);
  page::DisplayListCanvas canvas(list);
  canvas.Pen.Style = page::TPenStyle::psClear;
  canvas.Brush = page::TBrush{};
  canvas.Rectangle(page::TRect{0, 0, list.Width, list.Height});
  DrawSchematic(schematic, canvas);
  return list;
}

}  // namespace qy
