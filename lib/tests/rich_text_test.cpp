// Rich-text memos: RTF read into runs, placeholders, heights within a width
// and printing that continues where the last box stopped.
#include <gtest/gtest.h>

#include <sstream>

#include "lib/messages.h"
#include "lib/rich_edit.h"
#include "lib/rich_layout.h"
#include "lib/rtf_reader.h"

namespace qy::rich {
namespace {

TRichFont Font(std::string face, int size, bool bold = false, bool italic = false,
               TColor color = 0) {
  TRichFont f;
  f.Face = std::move(face);
  f.Size = size;
  f.Bold = bold;
  f.Italic = italic;
  f.Color = color;
  return f;
}

// A memo as a word processor writes it: font and colour tables, a centred
// bold title, a paragraph with italic, coloured, escaped and \u characters,
// skipped destinations, and the closing \par of the last paragraph.
constexpr std::string_view kLetter =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
    "{\\f1\\froman{\\*\\panose 02020603050405020304}Times New Roman;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;}{\\*\\generator Writer 1.0;}{\\info{\\title Secret}}\r\n"
    "\\viewkind4\\uc1\\pard\\qc\\b\\fs28 Title\\b0\\par\r\n"
    "\\pard\\li720\\sa120\\fs20 Dear {\\i Ann}, \\cf1 caf\\'e9\\cf0  \\u8364? {\\f1 ok}\\tab "
    "end\\par\r\n"
    "{\\pict\\wmetafile8 0102030405}}";

TEST(RtfReaderTest, AWordProcessorTextGivesItsStyledRuns) {
  const TRichDocument doc = ReadRtf(kLetter);
  const std::vector<TRichParagraph> paragraphs = doc.Paragraphs();
  ASSERT_EQ(paragraphs.size(), 2u);
  EXPECT_EQ(paragraphs[0].Format.Alignment, TRichAlignment::raCenter);
  EXPECT_EQ(paragraphs[0].Runs, (std::vector<TRichRun>{{"Title", Font("Arial", 14, true)}}));
  EXPECT_EQ(paragraphs[1].Format.LeftIndent, 720);
  EXPECT_EQ(paragraphs[1].Format.SpaceAfter, 120);
  EXPECT_EQ(paragraphs[1].Format.Alignment, TRichAlignment::raLeft);
  EXPECT_EQ(paragraphs[1].Runs,
            (std::vector<TRichRun>{{"Dear ", Font("Arial", 10)},
                                   {"Ann", Font("Arial", 10, false, true)},
                                   {", ", Font("Arial", 10)},
                                   {"caf\u00e9", Font("Arial", 10, false, false, RGB(255, 0, 0))},
                                   {" \u20ac ", Font("Arial", 10)},
                                   {"ok", Font("Times New Roman", 10)},
                                   {"\tend", Font("Arial", 10)}}));
  // The paragraph end counts as one character.
  EXPECT_EQ(doc.Length(), 5u + 1 + 23u);
}

TEST(RtfReaderTest, BytesAreReadInTheCodePageOfTheirFontOrDocument) {
  struct Case {
    std::string_view rtf, text;
  } cases[] = {
      // Cyrillic by the document's code page, Central European and Western by the fonts'.
      {"{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset238 "
       "Arial;}{\\f2\\fcharset0 Arial;}}"
       "\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 {\\f1 \\'a3\\'f3d\\'9f} {\\f2 caf\\'e9}}",
       "\u041f\u0440\u0438\u0432\u0435\u0442 \u0141\u00f3d\u017a caf\u00e9"},
      // A font's character set over the document's code page; 8-bit text unescaped.
      {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 \xc4\xe0 \\'e9}",
       "\u0414\u0430 \u0439"},
      // A font's \cpg names its code page; \plain goes back to the default font's.
      {"{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0\\cpg1250 A;}{\\f1 B;}}\\f0\\'b9\\plain\\'b9}",
       "\u0105\u00b9"},
      // Two-byte characters, and the two bytes standing in for a \u character.
      {"{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'82\\'a2x\\uc2\\u12354\\'82\\'a0y}",
       "\u3042\u3044x\u3042y"},
      // An unknown code page reads as Windows-1252; a lead byte cut short gives nothing.
      {"{\\rtf1\\ansi\\ansicpg99 \\'e9 {\\f9\\'e9}}", "\u00e9 \u00e9"},
      {"{\\rtf1\\ansi\\ansicpg936 a\\'b0}", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadRtf(c.rtf).PlainText(), c.text) << c.rtf;
}

TEST(RtfReaderTest, OddInputReadsWithoutFailing) {
  struct Case {
    std::string_view rtf, text;
  } cases[] = {
      {"{\\rtf1 a}}}b", "ab"},                         // unbalanced closing braces
      {"{\\rtf1 {{{a", "a"},                           // groups never closed
      {"{\\rtf1 \\uc2\\u233\\'65\\'65x}", "\u00e9x"},  // two stand-in characters skipped
      {"{\\rtf1 \\u-4064?}", "\uf020"},                // negative \u: 16-bit
      {"{\\rtf1 a\\line b\\par\\par}", "a\vb\n"},      // one closing \par dropped
      {"{\\rtf1 \\'", ""},                             // cut inside an escape
      {"{\\rtf1 x\\bin3 {}\\y}", "xy"},                // binary data skipped
      {"{\\rtf1 \\{\\}\\\\ \\~\\emdash\\ldblquote}", "{}\\ \u00a0\u2014\u201c"},
      {"{\\rtf1 {\\*\\unknown hidden}{\\fldinst HYPERLINK x}{\\fldrslt shown}}", "shown"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadRtf(c.rtf).PlainText(), c.text) << c.rtf;
  // Cut anywhere, a text still reads and lays out.
  for (std::size_t n = 0; n <= kLetter.size(); ++n) {
    const TRichDocument doc = ReadRtf(kLetter.substr(0, n));
    const TRichLayout layout = LayoutRichText(doc, 96, 96, 120, 1000, 0);
    EXPECT_EQ(layout.Next, doc.Length()) << n;
  }
}

TEST(QyRichEditCoreTest, PlainTextLoadsLineByLine) {
  TQyRichEdit edit;
  edit.DefaultFont = Font("Courier New", 9);
  std::istringstream in("caf\xe9\r\nsecond\r\n");  // Windows-1252, as written on Windows
  edit.LoadFromStream(in);
  const auto paragraphs = edit.Document().Paragraphs();
  ASSERT_EQ(paragraphs.size(), 2u);
  EXPECT_EQ(paragraphs[0].Runs, (std::vector<TRichRun>{{"caf\u00e9", Font("Courier New", 9)}}));
  EXPECT_EQ(paragraphs[1].Runs[0].Text, "second");
  try {
    edit.LoadFromFile("/nonexistent/memo.rtf");
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 4);
  }
}

TEST(QyRichEditCoreTest, PlaceholdersTakeTheFormattingOfTheirFirstCharacter) {
  TQyRichEdit edit;
  edit.LoadFromText("{\\rtf1 Dear {\\b \\{Na}me\\}, \\{NAME\\} \\{x\\} \\{y\\}\\par}");
  edit.Params = {"name=Ann", "x={X}!", "y=two\nlines", "no equals sign"};
  edit.ReplaceParams();
  EXPECT_EQ(edit.Document().PlainText(), "Dear Ann, Ann {X}! two\nlines");
  const auto paragraphs = edit.Document().Paragraphs();
  ASSERT_EQ(paragraphs.size(), 2u);
  ASSERT_GE(paragraphs[0].Runs.size(), 2u);
  EXPECT_EQ(paragraphs[0].Runs[1].Text, "Ann");  // the placeholder began in bold
  EXPECT_TRUE(paragraphs[0].Runs[1].Font.Bold);
}

// Liberation Sans (for Arial) at 10 points on a 96 dpi screen: a 13-pixel em,
// lines of 15 pixels. At 300 dpi: a 42-pixel em, lines of 47 pixels.
constexpr int kLine96 = 15, kLine300 = 47;

TEST(QyRichEditCoreTest, HeightWithinAWidth) {
  TQyRichEdit edit;
  EXPECT_EQ(edit.TextHeight(96, 96, 200, 100, 0), 0);
  edit.LoadFromText("one line");
  EXPECT_EQ(edit.TextHeight(96, 96, 200, 100, 0), kLine96);
  EXPECT_EQ(edit.TextHeight(300, 300, 600, 100, 0), kLine300);
  EXPECT_EQ(edit.TextHeight(96, 96, 200, kLine96 - 1, 0), -1);
  // Three paragraphs, the middle one empty.
  edit.LoadFromText("one\n\nthree");
  EXPECT_EQ(edit.TextHeight(96, 96, 200, 100, 0), 3 * kLine96);
  // Words wrap at the spaces: each word on its own line in a narrow box.
  edit.LoadFromText("alpha beta gamma");
  EXPECT_EQ(edit.TextHeight(96, 96, 45, 100, 0), 3 * kLine96);
  EXPECT_EQ(edit.TextHeight(96, 96, 45, 100, 6), 2 * kLine96);  // from "beta" on
  EXPECT_EQ(edit.TextHeight(96, 96, 45, 2 * kLine96, 0), -1);
  // Spacing before and after paragraphs, in twips: 15 pixels each at 96 dpi.
  edit.LoadFromText("{\\rtf1\\fs20\\sb225\\sa225 a\\par b\\par}");
  EXPECT_EQ(edit.TextHeight(96, 96, 200, 1000, 0), 2 * (kLine96 + 30));
}

// Records what is drawn.
class TRecordingSurface : public TRichTextSurface {
 public:
  struct Drawn {
    std::int32_t x, y;
    std::string text;
    bool clipped;
  };
  std::vector<Drawn> drawn;
  void DrawText(std::int32_t x, std::int32_t y, const TRichFont&, std::string_view text,
                const TRichBox* clip) override {
    drawn.push_back({x, y, std::string(text), clip != nullptr});
  }
};

TEST(QyRichEditCoreTest, AMemoLongerThanAPageContinuesOnTheNext) {
  TQyRichEdit edit;
  std::string text;
  for (int i = 1; i <= 12; ++i) text += "line" + std::to_string(i) + "\n";
  edit.LoadFromText(text);
  const TRichBox page{10, 20, 210, 20 + 5 * kLine96 + 3};  // room for five lines
  std::int32_t first = 0;
  std::vector<std::string> printed;
  std::vector<std::int32_t> bottoms;
  int pages = 0;
  do {
    TRecordingSurface surface;
    bottoms.push_back(edit.Print(&surface, 96, 96, page, first));
    for (const auto& d : surface.drawn) {
      printed.push_back(d.text);
      EXPECT_EQ(d.x, 10);
      EXPECT_FALSE(d.clipped);
    }
    if (pages == 0) {
      ASSERT_FALSE(surface.drawn.empty());
      EXPECT_EQ(surface.drawn[1].y - surface.drawn[0].y, kLine96);
    }
    ASSERT_LT(++pages, 10);
  } while (first != 0);
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(bottoms,
            (std::vector<std::int32_t>{20 + 5 * kLine96, 20 + 5 * kLine96, 20 + 2 * kLine96}));
  std::vector<std::string> expected;
  for (int i = 1; i <= 12; ++i) expected.push_back("line" + std::to_string(i));
  EXPECT_EQ(printed, expected);  // every line once, in order

  // Measuring only moves the position the same way.
  first = 0;
  edit.Print(nullptr, 96, 96, page, first, false);
  EXPECT_EQ(first, 5 * 6);
}

TEST(QyRichEditCoreTest, ALineTallerThanTheBoxIsPrintedCutSoPrintingAdvances) {
  TQyRichEdit edit;
  edit.LoadFromText("big\nnext");
  std::int32_t first = 0;
  TRecordingSurface surface;
  edit.Print(&surface, 96, 96, TRichBox{0, 0, 100, 5}, first);
  ASSERT_EQ(surface.drawn.size(), 1u);
  EXPECT_TRUE(surface.drawn[0].clipped);
  EXPECT_EQ(first, 4);
  std::int32_t outside = 99;
  EXPECT_THROW(edit.Print(&surface, 96, 96, TRichBox{0, 0, 100, 100}, outside), ECorvalenError);
}

TEST(QyRichEditCoreTest, AlignmentPlacesTheLine) {
  TQyRichEdit edit;
  edit.LoadFromText("{\\rtf1\\fs20\\qr right\\par\\qc centre\\par\\ql\\li1440 indented\\par}");
  TRecordingSurface surface;
  std::int32_t first = 0;
  edit.Print(&surface, 96, 96, TRichBox{0, 0, 400, 400}, first);
  ASSERT_EQ(surface.drawn.size(), 3u);
  // Widths measured as the canvas measures them.
  const std::int32_t right = edit.TextHeight(96, 96, 400, 400, 0) > 0 ? surface.drawn[0].x : -1;
  EXPECT_GT(right, 350);
  EXPECT_LT(right, 400 - 20);
  EXPECT_GT(surface.drawn[1].x, 150);
  EXPECT_LT(surface.drawn[1].x, 200);
  EXPECT_EQ(surface.drawn[2].x, 96);  // one inch
}

TEST(QyRichEditCoreTest, TabsGoToTheParagraphsStopsThenEveryHalfInch) {
  // Stops at 1 and 2.5 inches (96 and 240 pixels); \pard takes them away.
  const TRichDocument doc =
      ReadRtf("{\\rtf1\\fs20\\tx3600\\tx1440 a\\tab b\\tab c\\tab d\\par\\pard e\\tab f\\par}");
  EXPECT_EQ(doc.ParagraphFormat(0).TabStops, (std::vector<std::int32_t>{1440, 3600}));
  const TRichLayout layout = LayoutRichText(doc, 96, 96, 600, 600, 0);
  ASSERT_EQ(layout.Lines.size(), 2u);
  std::vector<std::int32_t> xs;
  for (const TRichLine& line : layout.Lines)
    for (const TRichPiece& piece : line.Pieces) xs.push_back(piece.X);
  // After the last stop, and without stops, a stop every 720 twips (48 pixels).
  EXPECT_EQ(xs, (std::vector<std::int32_t>{0, 96, 240, 288, 0, 48}));
}

}  // namespace
}  // namespace qy::rich
