// Styles, colour texts, grids, the outline's counts and the
// refusals of the writer's document objects: which ones abort the document
// (its file is deleted) and which leave it going.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "lib/tests/test_support.h"
#include "output/pdf/QyExport.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// The text of the EPdfError `f` throws; empty when it throws none.
std::string PdfErrorOf(const std::function<void()>& f) {
  // Only EPdfError is turned into text. Another exception type passes through and fails the test,
  // so a wrong kind of error is not mistaken for a refusal.
  try {
    f();
  } catch (const EPdfError& e) {
    return e.what();
  }
  return {};
}

// Each test starts with an open A4 document writing to styles.pdf. Whether it is still open, and
// whether the file is on disk, tells an aborted document from one that goes on.
class PdfStyleTest : public testing::FoundationTest {
 protected:
  void SetUp() override {
    // The base set-up goes first, before P is asked for a path for the document.
    FoundationTest::SetUp();
    box_.SetFileName(P("styles.pdf"));
    box_.SetPaperSizeName("A4");
    box_.BeginDoc();
  }
  bool FileLeft() const { return fs::exists(P("styles.pdf")); }
  TPdfCanvas& Canvas() { return box_.Canvas(); }
  TPdfBox box_;
};

TEST(PdfColourText, NumbersAndNames) {
  const struct {
    const char* spec;
    TPdfColor colour;
  } good[] = {
      {"", 0},
      {"255,0,0", PdfRGB(255, 0, 0)},
      {" 0 , 128 ,255 ", PdfRGB(0, 128, 255)},
      {"10,20,30,40", PdfRGB(10, 20, 30)},  // a fourth component is ignored
      {"Red", PdfRGB(255, 0, 0)},
      {"navy", PdfRGB(0, 0, 128)},
      {"MoneyGreen", PdfRGB(192, 220, 192)},
      {"BtnFace", kPdfSystemColor | 15},
  };
  // Spaces around components are skipped and names match in different letter cases. BtnFace stays
  // a flagged system colour instead of becoming red, green and blue values.
  for (const auto& c : good) EXPECT_EQ(PdfStrToColor(c.spec), c.colour) << c.spec;

  // The error shows the text from the failing component on.
  const struct {
    const char* spec;
    const char* error;
  } bad[] = {
      {"300,0,0", "Invalid color value:300,0,0,"}, {"255,x,0", "Invalid color value:x,0,"},
      {"255,0", "Invalid color value:"},           {"-1,0,0", "Invalid color value:-1,0,0,"},
      {"Mauve", "Invalid color value:Mauve"},
  };
  // For "255,x,0" the 255 is accepted and dropped, so the message shows "x,0,", with a comma after
  // each part left. For "255,0" both parts are used up before the third is missed, so nothing
  // follows the colon.
  for (const auto& c : bad)
    EXPECT_EQ(PdfErrorOf([&] { PdfStrToColor(c.spec); }), c.error) << c.spec;
}

TEST_F(PdfStyleTest, BadColourIsRefusedAndTheDocumentGoesOn) {
  // Defining the style takes the text as it is; the bad colour is found only when SetStyle applies
  // it.
  Canvas().DefineStyle("Warm", "FontColor", "300,0,0");
  EXPECT_EQ(PdfErrorOf([&] { Canvas().SetStyle("Warm"); }), "Invalid color value:300,0,0,");
  EXPECT_TRUE(box_.Opened());
  // Defining the same key again replaces the bad value, so the style can be used in the same
  // document.
  Canvas().DefineStyle("Warm", "FontColor", "255,0,0");
  Canvas().SetStyle("Warm");
  EXPECT_EQ(Canvas().Font().Color, PdfRGB(255, 0, 0));
  Canvas().TextOut(100, 100, "Still writing");
  box_.EndDoc();
  EXPECT_TRUE(FileLeft());
}

TEST_F(PdfStyleTest, FontKeysAndTheBaseStyle) {
  TPdfCanvas& c = Canvas();
  // The base is looked up by name when the style is set, so it may be defined after the style that
  // refers to it.
  c.DefineStyle("Note", "BaseStyle", "Base");  // defined below
  c.DefineStyle("Base", "FontName", "Times New Roman");
  c.DefineStyle("Base", "FontSize", "14");
  c.DefineStyle("Base", "FontItalic", "1");
  c.DefineStyle("Base", "FontCharset", "russian");
  c.DefineStyle("Base", "BrushColor", "Yellow");
  c.DefineStyle("Note", "FontSize", "9");
  c.DefineStyle("Note", "FontColor", "Red");
  c.SetStyle("Note");
  EXPECT_EQ(c.Font().Name, "Times New Roman");  // from the base
  EXPECT_EQ(c.Font().Size, 9);                  // its own
  EXPECT_EQ(c.Font().Color, PdfRGB(255, 0, 0));
  EXPECT_TRUE(c.Font().Italic);
  EXPECT_EQ(c.Font().Charset, 204);
  EXPECT_EQ(c.GetBrush().Color, PdfRGB(255, 255, 255));  // SetStyle leaves the brush
  // The yellow brush belongs to Base, so this also shows that brush keys are inherited. With both
  // flags true AssignStyle applies the brush that SetStyle left white.
  c.AssignStyle("Note", true, true);
  EXPECT_EQ(c.GetBrush().Color, PdfRGB(255, 255, 0));

  // A style is on for 1 only; an absent key clears what the last style set.
  const struct {
    const char* value;
    bool bold;
  } bolds[] = {{"1", true}, {"0", false}, {"2", false}, {"", false}};
  // The font is still italic from "Note" when the first round starts. "Strong" has no italic key,
  // so the italic check shows that setting a style clears it.
  for (const auto& b : bolds) {
    c.DefineStyle("Strong", "FontBold", b.value);
    c.SetStyle("Strong");
    EXPECT_EQ(c.Font().Bold, b.bold) << b.value;
    EXPECT_FALSE(c.Font().Italic);
  }
  // A character set not named leaves the set; an empty one is the default.
  c.DefineStyle("Strong", "FontCharset", "Greek");
  c.SetStyle("Strong");
  EXPECT_EQ(c.Font().Charset, 161);
  c.DefineStyle("Odd", "FontCharset", "Klingon");
  // The name is unknown, so the 161 set by "Strong" just before stays. "Plain" below has no
  // charset key at all and goes back to the default instead.
  c.SetStyle("Odd");
  EXPECT_EQ(c.Font().Charset, 161);
  c.DefineStyle("Plain", "FontName", "Arial");
  c.SetStyle("Plain");
  EXPECT_EQ(c.Font().Charset, kDefaultCharset);
  // An empty name resets the canvas and leaves no style.
  c.SetStyle("");
  // With no style in force CurrentStyle returns null, so callers must test it before use.
  EXPECT_EQ(c.CurrentStyle(), nullptr);
  EXPECT_EQ(c.Font().Size, 10);
}

TEST_F(PdfStyleTest, SpacingAndMarginsOfTheStyle) {
  TPdfCanvas& c = Canvas();
  c.DefineStyle("Indented", "LeftMargin", "50");
  c.DefineStyle("Indented", "Indent", "20");
  c.DefineStyle("Indented", "TopMargin", "30");
  c.DefineStyle("Indented", "LineSpacing", "12");
  c.DefineStyle("Indented", "CharacterSpacing", "3");
  c.DefineStyle("Deeper", "BaseStyle", "Indented");
  c.DefineStyle("Deeper", "LeftIndent", "40");  // before "Indent"
  c.SetStyle("Indented");
  // The margin and the indent add up: 50 + 20 = 70.
  EXPECT_EQ(c.CurrentStyle()->FullLeftMargin(), 70);
  EXPECT_EQ(c.LineSpacing(), 12);
  EXPECT_EQ(c.CharacterSpacing(), 3);
  c.SetStyle("Deeper");
  // The margin of 50 comes from the base. The style's own LeftIndent of 40 wins over the inherited
  // Indent of 20, so the sum is 50 + 40 = 90, not 70 or 110.
  EXPECT_EQ(c.CurrentStyle()->FullLeftMargin(), 90);
  // A page takes the margins of the style in force.
  box_.NewPage();
  // The page gets the full left margin, indent included, and the top margin of 30 that "Deeper"
  // inherits.
  EXPECT_EQ(c.LeftMargin(), 90);
  EXPECT_EQ(c.TopMargin(), 30);
}

TEST_F(PdfStyleTest, GridRowsBelongToOnePage) {
  // The reference is used again after NewPage, so the grid object has to stay in place when the
  // page changes.
  TPdfGrid& grid = Canvas().DefineGrid("Prices", 0, 5);
  grid.Cols.emplace_back().Width = 300;
  grid.Rows.push_back({40, 100});
  box_.NewPage();
  EXPECT_TRUE(grid.Rows.empty());
  EXPECT_EQ(grid.Cols.size(), 1u);
  // Comparing addresses shows that the lookup finds the same grid, not a copy, and that it ignores
  // letter case.
  EXPECT_EQ(&Canvas().FindGrid("prices"), &grid);
}

TEST(PdfOutline, CountsFollowThePdfStandard) {
  TPdfBox box;
  TBookmark& root = box.Canvas().Outline();
  // An open item with two closed, childless children shows both.
  TBookmark& open = root.AddChild();
  open.AddChild().Open = false;
  open.AddChild().Open = false;
  // A closed item still counts itself; only what lies under it is hidden. So two closed children
  // give 2, and the root has 1 + 2 = 3.
  EXPECT_EQ(open.OpenDescendantCount(), 2);
  EXPECT_EQ(root.OpenDescendantCount(), 3);
  // A closed item's children are not shown above it, but still counted in
  // its own (negated) count.
  TBookmark& closed = root.AddChild();
  closed.Open = false;
  // The child is open by default and has a child of its own, so the closed item counts 1 + 1 = 2.
  // The root gains only the closed item itself: 3 + 1 = 4.
  closed.AddChild().AddChild();
  EXPECT_EQ(closed.OpenDescendantCount(), 2);
  EXPECT_EQ(root.OpenDescendantCount(), 4);
}

// Every refusal but the colour's aborts the document: its file is gone.
TEST_F(PdfStyleTest, RefusalsAbortTheDocument) {
  // In each case the steps before the last prepare the refusal and must succeed themselves,
  // because the first EPdfError ends the case and its text is compared in full.
  const struct {
    const char* what;
    std::function<void(TPdfCanvas&)> steps;
    const char* error;
  } cases[] = {
      {"style naming itself",
       [](TPdfCanvas& c) {
         c.DefineStyle("Loop", "BaseStyle", "Loop");
         c.SetStyle("Loop");
       },
       "Circular reference in style sheet: Loop"},
      {"two styles naming each other",
       [](TPdfCanvas& c) {
         // The chain runs from A to B and back to A, and the message names A.
         c.DefineStyle("A", "BaseStyle", "B");
         c.DefineStyle("B", "BaseStyle", "A");
         c.DefineStyle("B", "FontName", "Arial");
         c.SetStyle("A");
       },
       "Circular reference in style sheet: A"},
      {"not a number",
       [](TPdfCanvas& c) {
         // The value has to be a number even for an on/off key. "2" is accepted elsewhere and
         // means off, while "yes" is refused.
         c.DefineStyle("Bad", "FontBold", "yes");
         c.SetStyle("Bad");
       },
       "Numeric value expected for style parameter: FontBold = yes"},
      {"unknown style", [](TPdfCanvas& c) { c.SetStyle("Missing"); },
       "Invalid style name: Missing"},
      {"unknown grid", [](TPdfCanvas& c) { c.FindGrid("None"); }, "Invalid Grid name: None"},
      {"destination twice",
       [](TPdfCanvas& c) {
         // The two positions differ, so the name alone makes the clash.
         c.DefineName(0, 0, "Here");
         c.DefineName(10, 10, "Here");
       },
       "Duplicate name: Here"},
      {"field twice",
       [](TPdfCanvas& c) {
         // A field is defined once and may be put on the form once; a different position does not
         // help.
         c.DefineField("Name", ftEditBox, "", "");
         c.PutField("Name", 100, 100, 500, 60);
         c.PutField("Name", 100, 300, 500, 60);
       },
       "Field already put on form: Name"},
      {"group before its buttons",
       [](TPdfCanvas& c) {
         // Defining the buttons brings the group "Size" into being from their prefix. Putting it
         // is refused because neither button has been put yet.
         c.DefineField("Size.Small", ftRadioButton, "Small", "");
         c.DefineField("Size.Large", ftRadioButton, "Large", "");
         c.PutField("Size", 0, 0, 0, 0);
       },
       "Radio groups must be defined after their radio buttons: Size"},
      {"group of one button at the end of the page",
       [](TPdfCanvas& c) {
         // Nothing is wrong when the single button is put. The group is checked as the page ends,
         // so NewPage raises the error.
         c.DefineField("Size.Small", ftRadioButton, "Small", "");
         c.PutField("Size.Small", 100, 100, 60, 60);
         c.Box().NewPage();
       },
       "Radio groups must be defined after their radio buttons: Size"},
      {"radio button without its group",
       [](TPdfCanvas& c) { c.DefineField("Small", ftRadioButton, "Small", ""); },
       "Bad RadioButton name (must be prefixed by RadioGroup name): Small"},
      {"radio button whose prefix names another field",
       [](TPdfCanvas& c) {
         // "Size" is already an edit box, so it cannot serve as the group that the button's prefix
         // asks for.
         c.DefineField("Size", ftEditBox, "", "");
         c.DefineField("Size.Small", ftRadioButton, "Small", "");
       },
       "Bad RadioButton name (must be prefixed by RadioGroup name): Size.Small"},
      {"radio group defined directly",
       [](TPdfCanvas& c) { c.DefineField("Size", ftRadioGroup, "", ""); },
       "Invalid method call: DefineField"},
      {"border width 6",
       [](TPdfCanvas& c) { c.DefineField("F", ftEditBox, "", "").SetProp(fpBorderWidth, 6); },
       "Invalid value for property: BorderWidth"},
      {"border style outside S, D, B, I, U",
       [](TPdfCanvas& c) {
         c.DefineField("F", ftEditBox, "", "").SetProp(fpBorderStyle, std::string("Xyz"));
       },
       "Invalid value for property: BorderStyle"},
      {"negative maximum length",
       [](TPdfCanvas& c) { c.DefineField("F", ftEditBox, "", "").SetProp(fpMaxLength, -1); },
       "Invalid value for property: MaxLength"},
      {"bad colour text",
       [](TPdfCanvas& c) {
         // Here the whole text is shown after a space, unlike the message from PdfStrToColor,
         // which starts at the failing component. This refusal also aborts the document, while a
         // style's bad colour does not.
         c.DefineField("F", ftEditBox, "", "").SetProp(fpBorderColor, std::string("1,300,2"));
       },
       "Invalid color value: 1,300,2"},
      {"empty style name", [](TPdfCanvas& c) { c.DefineStyle("", "FontSize", "9"); },
       "Invalid style name"},
      {"missing style sheet", [](TPdfCanvas& c) { c.LoadStyleSheet("/nonexistent/s.ini"); },
       "File not found: /nonexistent/s.ini"},
      {"missing rich text", [](TPdfCanvas& c) { c.WriteRichText("/nonexistent/r.rtf", ""); },
       "File not found: /nonexistent/r.rtf"},
      {"missing rich text drawn",
       [](TPdfCanvas& c) { c.DrawRichTextFromFile(0, 0, 100, 0, "/nonexistent/d.rtf"); },
       "File not found: /nonexistent/d.rtf"},
      {"missing picture", [](TPdfCanvas& c) { c.DrawFromFile(0, 0, "/nonexistent/p.png"); },
       "File not found: /nonexistent/p.png"},
      {"zero-width ellipse", [](TPdfCanvas& c) { c.Ellipse(10, 10, 10, 60); },
       "Bad rectangle definition"},
      {"one-point polygon",
       [](TPdfCanvas& c) {
         c.Polygon({{1, 1}});
       },
       "Bad parameters for method: Polygon"},
      {"one-point polyline",
       [](TPdfCanvas& c) {
         c.Polyline({{1, 1}});
       },
       "Bad parameters for method: Polyline"},
      {"three-point bezier",
       [](TPdfCanvas& c) {
         // One Bezier curve takes four points: a start, two control points and an end.
         c.PolyBezier({{1, 1}, {2, 2}, {3, 3}});
       },
       "Bad parameters for method: PolyBezier"},
      {"row before the grid",
       [](TPdfCanvas& c) {
         // The grid has a column but was never drawn, so a row has no place on the page to start
         // from.
         c.DefineGrid("G", 0, 0);
         c.DefineCol("G", 100, 0, 0, false);
         c.DrawRow("G", 50);
       },
       "Grid row out of page: G"},
      {"row past the page",
       [](TPdfCanvas& c) {
         c.DefineGrid("G", 0, 0);
         c.DefineCol("G", 100, 0, 0, false);
         // The grid starts 40 above the page's lower edge, so a row of 50 would end 10 below it.
         c.DrawGrid("G", 0, c.Box().PageHeight() - 40);
         c.DrawRow("G", 50);
       },
       "Grid row out of page: G"},
      {"grid without columns",
       [](TPdfCanvas& c) { c.DrawGrid(c.DefineGrid("G", 0, 0).Name(), 0, 0); },
       "Grid Cols not defined: G"},
      {"grid too wide",
       [](TPdfCanvas& c) {
         c.DefineGrid("G", 1, 0);
         // The number in the message is the grid's width, here that of its single column.
         c.DefineCol("G", 300, 0, 0, false);
         c.DrawGrid("G", 200, 0);
       },
       "Grid too wide: G (300)"},
      {"cell outside the rows",
       [](TPdfCanvas& c) {
         c.DefineGrid("G", 0, 0);
         c.DefineCol("G", 300, 0, 0, false);
         // Drawing the grid makes no row by itself, so even cell (0,0) does not exist until
         // DrawRow is called.
         c.DrawGrid("G", 0, 0);
         c.TextToCell("G", 0, 0, "x");
       },
       "Invalid cell: G(0,0)"},
      {"corner 4",
       [](TPdfCanvas& c) {
         c.DefineGrid("G", 0, 0);
         c.DefineCol("G", 300, 0, 0, false);
         c.DrawGrid("G", 0, 0);
         // With a row drawn, cell (0,0) exists and the corner number is the only thing left to
         // refuse.
         c.DrawRow("G", 10);
         c.CellX("G", 0, 0, 4);
       },
       "Invalid corner: 4"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The case before should have aborted the document, so a new one is begun under the same file
    // name; the first case uses the one from SetUp. Cases reuse names such as G and Size, so a
    // document wrongly left open could disturb the next case.
    if (!box_.Opened()) box_.BeginDoc();
    EXPECT_EQ(PdfErrorOf([&] { k.steps(Canvas()); }), k.error);
    EXPECT_FALSE(box_.Opened());
    // Checked in each round, since the next BeginDoc writes to the same path.
    EXPECT_FALSE(FileLeft());
  }
}

}  // namespace
}  // namespace qy
