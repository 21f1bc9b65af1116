// The header schematic as a display list: boxes where the rules put them,
// texts centred inside them, one line a column; played by cairo, the boxes
// are silver on white.
#include "datatools/schematic_drawing.h"

#include <gtest/gtest.h>

#include <variant>

#include "output/page/cairo_render.h"

namespace qy {
namespace {

template <class Record>
std::vector<Record> RecordsOf(const page::PageDisplayList& list) {
  std::vector<Record> out;
  for (const page::PageRecord& r : list.Records)
    if (const auto* one = std::get_if<Record>(&r)) out.push_back(*one);
  return out;
}

TEST(SchematicDrawing, BoxesTextsAndColumnLinesAsTheRulesPlaceThem) {
  TSchematic s;
  s.boxes = {{0, 0, 0, 1, "Region", 0},
             {1, 2, 0, 0, "Montant", 0},
             {1, 1, 1, 1, "Ville Ville Ville Ville", 1},
             {2, 2, 1, 1, "Total", 0}};
  s.columns = 3;
  s.lastRow = 1;
  s.width = s.columns * 75 + 20;
  const int height = (s.lastRow + 2) * 20 + 16;
  const page::PageDisplayList list = SchematicDisplayList(s, s.width, height);
  ASSERT_EQ(list.Width, s.width);

  const auto shapes = RecordsOf<page::ShapeRecord>(list);
  ASSERT_EQ(shapes.size(), s.boxes.size() + 1);  // the white ground first
  const auto texts = RecordsOf<page::TextRecord>(list);
  ASSERT_EQ(texts.size(), s.boxes.size());
  for (std::size_t i = 0; i < s.boxes.size(); ++i) {
    const auto [l, t, r, b] = BoxRect(s.boxes[i]);
    SCOPED_TRACE(s.boxes[i].text);
    EXPECT_EQ(shapes[i + 1].Rect, (page::TRect{l, t, r + 1, b + 1}));
    EXPECT_EQ(shapes[i + 1].Brush.Color, RGB(192, 192, 192));
    const page::TextRecord& text = texts[i];
    int width = 0;
    for (const std::int32_t a : text.Advances) width += a;
    EXPECT_GE(text.Origin.X, l + 4);
    EXPECT_LE(text.Origin.X + width, r) << "inside its box";
    // Centred in its cells: as much room on either side.
    const int room = (s.boxes[i].c2 - s.boxes[i].c1 + 1) * 75 - 8;
    EXPECT_NEAR(text.Origin.X - (l + 4), room - width - (text.Origin.X - (l + 4)), 2);
    EXPECT_EQ(text.Font.Face, "Arial");
  }
  EXPECT_EQ(texts[2].Text.substr(texts[2].Text.size() - 3), " #1") << "shortened, numbered";

  const auto lines = RecordsOf<page::LineRecord>(list);
  ASSERT_EQ(lines.size(), std::size_t(s.columns + 1));
  for (int c = 0; c <= s.columns; ++c) EXPECT_EQ(lines[std::size_t(c)].From.X, c * 75 + 10);

  const Picture picture = page::RenderPageToPicture(list, 2.0);
  const auto [l, t, r, b] = BoxRect(s.boxes[0]);
  EXPECT_EQ(picture.Pixel(2 * (l + 2), 2 * (b - 2)), 0xC0C0C0u) << "a box's ground, zoomed";
  EXPECT_EQ(picture.Pixel(2, 2), 0xFFFFFFu) << "the schematic's ground";
}

}  // namespace
}  // namespace qy
