// Text boxes, paragraphs, style sheets, shapes, grids and field properties
// of the page-composing calls, read from the page's operators.
#include <gtest/gtest.h>

#include <fstream>

#include "lib/tests/test_support.h"
#include "output/pdf/QyExport.h"

namespace qy {
namespace {

class PdfComposeTest : public testing::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    box_.SetFileName(P("compose.pdf"));
    box_.SetPaperSizeName("A4");
    box_.BeginDoc();
  }
  TPdfCanvas& C() { return box_.Canvas(); }
  // The strings of the texts drawn since `from` operator lines.
  std::vector<std::string> TextsSince(std::size_t from) {
    std::vector<std::string> texts;
    const auto lines = C().PageContent();
    for (std::size_t i = from; i < lines.size(); ++i)
      if (lines[i].ends_with(") Tj")) {
        const std::size_t open = lines[i].find('(');
        texts.push_back(lines[i].substr(open + 1, lines[i].size() - open - 5));
      }
    return texts;
  }
  std::size_t Operators(std::string_view op) {
    std::size_t n = 0;
    for (const std::string& line : C().PageContent())
      for (std::size_t at = line.find(op); at != std::string::npos; at = line.find(op, at + 1)) ++n;
    return n;
  }
  TPdfBox box_;
};

TEST_F(PdfComposeTest, TextBoxLayout) {
  TPdfCanvas& c = C();
  const int h = c.LineHeight();
  const struct {
    const char* what;
    std::string text;
    const char* widthOf;  // the box is as wide as this text, plus one unit
    int lines;            // of box height
    int startX;           // from the box's left; -1 none
    std::vector<std::string> drawn;
    int left;  // characters not drawn
  } cases[] = {
      {"cut after the blank", "Hello world", "Hello ", 5, -1, {"Hello ", "world"}, 0},
      {"cut after punctuation", "one,two", "one,t", 5, -1, {"one,", "two"}, 0},
      {"hard cut", "Abcdefgh", "Abc", 5, -1, {"Abc", "def", "gh"}, 0},
      {"CR LF makes one break", "One\r\nTwo", "One Two", 5, -1, {"One", "Two"}, 0},
      {"LF alone", "One\nTwo", "One Two", 5, -1, {"One", "Two"}, 0},
      {"lines past the box", "One\nTwo\nThree", "Three", 2, -1, {"One", "Two"}, 5},
      {"a box lower than a line takes one", "One\nTwo", "Three", 0, -1, {"One"}, 3},
      {"no break right of the start", "Hello", "Hello", 5, 10, {"Hello"}, 0},
      {"hard cut from the start at the left", "Hello", "Hel", 5, 0, {"Hel", "lo"}, 0},
  };
  int y = 100;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const int x1 = 100, x2 = x1 + c.TextWidth(k.widthOf) + 1;
    const int y2 = y + std::max(k.lines * h, h - 1);
    const int startX = k.startX < 0 ? -1 : x1 + k.startX;
    const std::size_t before = c.PageContent().size();
    EXPECT_EQ(c.DrawTextFromStartPos(x1, y, x2, y2, startX, 0, 0, k.text, "", false),
              static_cast<int>(k.drawn.size() + (k.startX > 0 ? 1 : 0)) * h);
    EXPECT_EQ(c.PageContent().size(), before) << "measuring draws nothing";
    EXPECT_EQ(c.DrawTextFromStartPos(x1, y, x2, y2, startX, 0, 0, k.text, "", true), k.left);
    EXPECT_EQ(TextsSince(before), k.drawn);
    y += 6 * h;
  }
}

// Ideographs break between each other, never before closing punctuation:
// what a one-line box leaves undrawn shows where the line was cut.
TEST_F(PdfComposeTest, IdeographsBreakBetweenEachOther) {
  TPdfCanvas& c = C();
  const int h = c.LineHeight();
  const int x2 = 100 + c.TextWidth("\u65E5\u672C\u8A9E") + 1;
  const struct {
    const char* text;
    int left;
  } cases[] = {
      {"\u65E5\u672C\u8A9E\u65E5\u672C", 2},  // cut after the third ideograph
      {"\u65E5\u672C\u8A9E\u3002", 2},        // the full stop takes its ideograph along
  };
  for (const auto& k : cases)
    EXPECT_EQ(c.DrawTextFromStartPos(100, 1000, x2, 1000 + h, -1, 0, 0, k.text, "", true), k.left)
        << k.text;
}

TEST_F(PdfComposeTest, TextBoxPlacesItsLines) {
  TPdfCanvas& c = C();
  const int h = c.LineHeight();
  // Vertical alignment of one line in a box three lines high; the current Y
  // stays on the line when a start X is given.
  const struct {
    int vAlign;
    int y;
  } places[] = {{0, 1000}, {1, 1000 + 2 * h}, {2, 1000 + h}};
  for (const auto& p : places) {
    c.DrawTextFromStartPos(100, 1000, 1000, 1000 + 3 * h, 100, 0, p.vAlign, "One", "", true);
    EXPECT_EQ(c.CurrentY(), p.y) << p.vAlign;
  }
  // Right and centre alignments end the line at the box's right or around
  // its middle; the current X follows the text.
  const int w = c.TextWidth("One");
  c.DrawTextFromStartPos(100, 1000, 1000, 0, -1, 1, 0, "One", "", true);
  EXPECT_EQ(c.CurrentX(), 1000);
  c.DrawTextFromStartPos(100, 1000, 1000, 0, -1, 2, 0, "One", "", true);
  EXPECT_EQ(c.CurrentX(), 100 + Rounded((900 - w) / 2.0) + w);
  EXPECT_EQ(c.DrawText(100, 1000, 1000, 0, 0, 0, "One"), 0);
  EXPECT_EQ(c.CurrentX(), 0);
}

TEST_F(PdfComposeTest, ParagraphsCarryTheirPosition) {
  TPdfCanvas& c = C();
  c.DefineStyle("Narrow", "LeftMargin", "100");
  c.DefineStyle("Narrow", "RightMargin", std::to_string(box_.PageWidth() - 600));
  c.DefineStyle("Narrow", "SpaceAfter", "7");
  const int h = c.LineHeight();
  // A word wider than the whole line, after text on the line, leaves the
  // rest of that line empty and is cut hard below; the layout ends.
  c.MoveTo(0, 500);
  c.BeginPara("Start ", "Narrow");
  const std::size_t before = c.PageContent().size();
  const std::string word(60, 'W');
  c.AppendPara(word, "");
  const auto texts = TextsSince(before);
  ASSERT_GE(texts.size(), 2u);
  std::string joined;
  for (const auto& t : texts) joined += t;
  EXPECT_EQ(joined, word);
  EXPECT_EQ(c.CurrentY(), 500 + static_cast<int>(texts.size()) * h);
  c.EndPara("", "");
  EXPECT_EQ(c.CurrentX(), 100);
  EXPECT_EQ(c.CurrentY(), 500 + static_cast<int>(texts.size() + 1) * h + 7);

  // Past the last tab stop the paragraph ends and the text goes on at the
  // first stop of the next line.
  c.DefineStyle("Tabs", "LeftMargin", "100");
  c.DefineStyle("Tabs", "Tab1", "200");
  c.DefineStyle("Tabs", "Tab2", "400");
  c.MoveTo(0, 2000);
  c.BeginPara("a", "Tabs");
  c.AppendTabPara("b", "");
  EXPECT_EQ(c.CurrentX(), 300 + c.TextWidth("b"));
  c.AppendTabPara("c", "");
  EXPECT_EQ(c.CurrentX(), 500 + c.TextWidth("c"));
  c.AppendTabPara("d", "");
  EXPECT_EQ(c.CurrentX(), 300 + c.TextWidth("d"));
  EXPECT_EQ(c.CurrentY(), 2000 + h);
}

TEST_F(PdfComposeTest, StyleSheetResolvesStylesDefinedLater) {
  std::ofstream(P("sheet.ini")) << "[Heading]\nBaseStyle=Body\nFontSize=18\n"
                                   "[List]\nBulletStyle=Dot\n[Body]\nLeftMargin=120\n[Dot]\n"
                                   "Bullet=*\n";
  C().LoadStyleSheet(P("sheet.ini"));
  TPdfStyle* heading = C().FindStyle("Heading", false);
  ASSERT_NE(heading->BaseStyle(), nullptr);
  EXPECT_EQ(heading->BaseStyle()->Name(), "Body");
  EXPECT_EQ(heading->FullLeftMargin(), 120);
  ASSERT_NE(C().FindStyle("List", false)->BulletStyle(), nullptr);
  EXPECT_EQ(C().FindStyle("List", false)->BulletStyle()->Bullet(), "*");
  EXPECT_EQ(C().FindStyle("Body", false)->Bullet(), ".");
}

TEST_F(PdfComposeTest, RichTextAttributesBecomeStyleParameters) {
  TPdfStyle& s = *C().FindStyle("R", true);
  rich::TRichFont font;
  font.Face = "Courier New";
  font.Size = 12;
  font.Color = 0x00804020;  // blue 0x80, green 0x40, red 0x20
  font.Bold = true;
  rich::TRichParagraphFormat format;
  format.Alignment = rich::TRichAlignment::raCenter;
  format.LeftIndent = 1440;  // one inch
  format.FirstIndent = -720;
  format.TabStops = {720, 1440};
  s.SetParam("Tab3", "999");
  s.AssignFromRichTextAttributes(font, format, true);
  const struct {
    const char* key;
    const char* value;
  } expected[] = {{"FontName", "Courier New"},
                  {"FontSize", "12"},
                  {"FontColor", "32,64,128"},
                  {"FontBold", "1"},
                  {"FontItalic", "0"},
                  {"Alignment", "Center"},
                  {"LeftIndent", "254"},
                  {"FirstIndent", "-127"},
                  {"Tab1", "127"},
                  {"Tab2", "254"},
                  {"Tab3", ""},
                  {"BulletStyle", "$Bullet"}};
  for (const auto& e : expected) EXPECT_EQ(s.OwnParam(e.key), e.value) << e.key;
  s.AssignFromRichTextAttributes(font, format, false);
  EXPECT_EQ(s.OwnParam("BulletStyle"), "");
  EXPECT_EQ(s.BulletStyle(), nullptr);
}

TEST_F(PdfComposeTest, ShapesWriteTheirPaths) {
  TPdfCanvas& c = C();
  auto drawn = [&](auto draw) {
    const std::size_t before = c.PageContent().size();
    draw();
    const auto lines = c.PageContent();
    return std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end());
  };
  EXPECT_EQ(drawn([&] { c.Ellipse(100, 100, 500, 300); }),
            drawn([&] { c.Ellipse(500, 300, 100, 100); }));
  const std::size_t m = Operators(" m"), l = Operators(" l"), cu = Operators(" c");
  c.Polygon({{100, 100}, {200, 100}, {150, 200}});
  EXPECT_EQ(Operators(" m") - m, 1u);
  EXPECT_EQ(Operators(" l") - l, 3u);
  c.PolyBezier({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}});
  EXPECT_EQ(Operators(" c") - cu, 2u) << "a trailing point short of a segment is left out";
  c.PolyBezierTo({{0, 0}, {10, 10}, {20, 20}, {30, 40}});
  EXPECT_EQ(c.CurrentX(), 30);
  EXPECT_EQ(c.CurrentY(), 40);
  c.GetBrush().Style = bsClear;
  EXPECT_TRUE(drawn([&] { c.FillRect(TPdfRect{0, 0, 10, 10}); }).empty());
}

TEST_F(PdfComposeTest, GridCellsAndCorners) {
  TPdfCanvas& c = C();
  c.DefineGrid("G", 2, 10);
  c.DefineCol("G", 300, 0, 0, false);
  c.DefineCol("G", 400, 2, 2, false);
  c.DrawGrid("G", 0, 500);
  c.DrawRow("G", 100);
  c.DrawRow("G", 150);
  const int left = static_cast<int>(Rounded((box_.PageWidth() - 700) / 2.0));
  const struct {
    int col, row, corner, x, y;
  } corners[] = {{0, 0, 0, left, 500},
                 {1, 0, 1, left + 700, 500},
                 {1, 1, 2, left + 700, 750},
                 {0, 1, 3, left, 750}};
  for (const auto& k : corners) {
    EXPECT_EQ(c.CellX("G", k.col, k.row, k.corner), k.x) << k.corner;
    EXPECT_EQ(c.CellY("G", k.col, k.row, k.corner), k.y) << k.corner;
  }
  // A text wider than its column is shortened from its end, not wrapped.
  const std::size_t before = c.PageContent().size();
  const std::string longText = "A rather long text for a narrow column";
  c.TextToCell("G", 0, 0, longText);
  const auto texts = TextsSince(before);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(longText.starts_with(texts[0])) << texts[0];
  EXPECT_LE(c.TextWidth(texts[0]), 280);
  EXPECT_GT(c.TextWidth(longText.substr(0, texts[0].size() + 1)), 280);
}

TEST_F(PdfComposeTest, FieldPropertiesConvert) {
  TPdfField& f = C().DefineField("F", ftEditBox, "", "");
  const struct {
    TPdfFieldProp prop;
    TPdfFieldValue value;
    int expected;
  } cases[] = {
      {fpBorderStyle, std::string("dashed"), boDashed},
      {fpBorderStyle, std::string("u"), 4},
      {fpBorderStyle, 0x103, 3},
      {fpAlignment, std::string("center"), 2},
      {fpAlignment, std::string("Right"), 1},
      {fpAlignment, std::string("other"), 0},
      {fpBorderWidth, 0, 0},
      {fpBorderWidth, std::string("5"), 5},
      {fpMaxLength, std::string("12"), 12},
      {fpBorderColor, std::string("1,2,3"), PdfRGB(1, 2, 3)},
      {fpReadOnly, std::string("1"), 1},
      {fpReadOnly, 0, 0},
  };
  for (const auto& k : cases) {
    f.SetProp(k.prop, k.value);
    EXPECT_EQ(f.IntProp(k.prop), k.expected) << TPdfField::PropName(k.prop);
  }
  f.SetProp(fpCheckMark, std::string("xyz"));
  EXPECT_EQ(f.StrProp(fpCheckMark), "x");

  // A style hands its field parameters over: "CanPrint" 0 whatever the rest.
  C().DefineStyle("NoPrint", "CanPrint", "0");
  C().DefineStyle("NoPrint", "AllowOutOfList", "1");
  C().DefineStyle("NoPrint", "BorderWidth", "3");
  TPdfField& g = C().DefineField("G", ftComboBox, "", "", "NoPrint");
  EXPECT_FALSE(g.BoolProp(fpCanPrint));
  EXPECT_TRUE(g.BoolProp(fpAllowOutOfList));
  EXPECT_EQ(g.IntProp(fpBorderWidth), 3);
}

}  // namespace
}  // namespace qy
