// What the canvas writes: the file's objects and cross-reference table, the
// page operators of each drawing call, fonts, pictures and links.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "lib/tests/test_support.h"
#include "output/pdf/QyExport.h"
#include "output/pdf/pdf_codepage.h"
#include "output/pdf/pdf_face_metrics.h"
#include "platform/picture/picture.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

class PdfCanvasTest : public testing::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    box_.SetFileName(Path("out.pdf"));
    box_.SetPaperSize(9);
    box_.SetLengthUnit(TPdfBox::luPoint);  // A4: 595 x 842 points
  }
  void TearDown() override {
    pdfcp::SetAnsiCodePage(0);
    FoundationTest::TearDown();
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  std::string Written() { return ReadFile(Path("out.pdf")); }
  // The text of object n ("n 0 obj" to "endobj").
  static std::string Object(const std::string& pdf, int n) {
    const std::string head = "\n" + std::to_string(n) + " 0 obj\n";
    const auto start = pdf.find(head);
    if (start == std::string::npos) return {};
    return pdf.substr(start + 1, pdf.find("endobj", start) - start - 1);
  }
  // Content lines added by one drawing call.
  std::vector<std::string> Drawn(const std::function<void(TPdfCanvas&)>& draw) {
    const std::size_t before = Canvas().PageContent().size();
    draw(Canvas());
    const auto& lines = Canvas().PageContent();
    return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
  }
  TPdfCanvas& Canvas() { return box_.Canvas(); }

  TPdfBox box_;
};

TEST_F(PdfCanvasTest, EmptyPageFileStructure) {
  box_.BeginDoc();
  box_.EndDoc();
  const std::string pdf = Written();
  EXPECT_EQ(pdf.substr(0, 24), "%PDF-1.3\n1 0 obj\n<<\n/Cre");
  EXPECT_NE(Object(pdf, 1).find("/Title()\n"), std::string::npos);
  EXPECT_NE(Object(pdf, 1).find("/Producer(Corvalen Inkwarden version 3.0)"), std::string::npos);
  // 2, 3 and 4 are reserved for the page tree, the resources and the form
  // dictionary; the form dictionary is not needed and is a null object.
  EXPECT_NE(Object(pdf, 2).find("/Type/Pages\n/Kids[\n6 0 R\n]\n/Count 1\n/Resources 3 0 R"),
            std::string::npos);
  EXPECT_NE(Object(pdf, 3).find("/ProcSet[/PDF/Text/ImageC]\n/Font<<\n>>"), std::string::npos);
  EXPECT_EQ(Object(pdf, 4), "4 0 obj\nnull\n");
  EXPECT_EQ(Object(pdf, 5), "5 0 obj\n<<\n/Length 0\n>>\nstream\nendstream\n");
  EXPECT_NE(Object(pdf, 6).find("/MediaBox[ 0 0 595 842 ]\n/Contents 5 0 R"), std::string::npos);
  EXPECT_NE(Object(pdf, 7).find("/Type/Catalog\n/Pages 2 0 R"), std::string::npos);

  // Every cross-reference entry is 20 bytes and points at its object.
  const auto xref = pdf.find("\nxref\n0 8\n");
  ASSERT_NE(xref, std::string::npos);
  std::size_t at = xref + 10;
  EXPECT_EQ(pdf.substr(at, 20), "0000000000 65535 f\r\n");
  for (int n = 1; n <= 7; ++n) {
    at += 20;
    const std::string entry = pdf.substr(at, 20);
    ASSERT_EQ(entry.substr(10), " 00000 n\r\n");
    const auto offset = std::stoul(entry.substr(0, 10));
    EXPECT_EQ(pdf.substr(offset, std::to_string(n).size() + 6), std::to_string(n) + " 0 obj") << n;
  }
  const std::string tail = pdf.substr(at + 20);
  EXPECT_NE(tail.find("trailer\n<<\n/Size 8\n/Root 7 0 R\n/Info 1 0 R\n/ID[("), std::string::npos);
  EXPECT_EQ(tail.find("/Encrypt"), std::string::npos);
  EXPECT_NE(tail.find("startxref\n" + std::to_string(xref + 1) + "\n%%EOF\n"), std::string::npos);
}

TEST_F(PdfCanvasTest, RectanglesLinesAndPens) {
  box_.BeginDoc();
  Canvas().GetBrush().Color = PdfRGB(255, 0, 0);
  Canvas().GetPen().Width = 2;
  EXPECT_EQ(
      Drawn([](TPdfCanvas& c) { c.Rectangle(110, 70, 10, 20); }),
      (std::vector<std::string>{"1 0 0 rg", "0 0 0 RG", "[]0 d", "2 w", "10 772 100 50 re B"}));
  Canvas().GetPen().Style = psDot;
  EXPECT_EQ(Drawn([](TPdfCanvas& c) { c.Rectangle(10, 20, 110, 70); })[2], "[3 3]0 d");
  Canvas().GetPen().Width = 0;  // strokes nothing
  EXPECT_EQ(Drawn([](TPdfCanvas& c) { c.Rectangle(10, 20, 110, 70); }),
            (std::vector<std::string>{"1 0 0 rg", "10 772 100 50 re f"}));
  Canvas().GetBrush().Style = bsClear;
  EXPECT_TRUE(Drawn([](TPdfCanvas& c) { c.Rectangle(10, 20, 110, 70); }).empty());

  Canvas().GetPen() = TPdfPen{};
  EXPECT_EQ(Drawn([](TPdfCanvas& c) {
              c.MoveTo(0, 0);
              c.LineTo(100, 42);
            }),
            (std::vector<std::string>{"0 0 0 RG", "[]0 d", "1 w", "0 842 m", "100 800 l S"}));
  // A flat rectangle is a line.
  EXPECT_EQ(Drawn([](TPdfCanvas& c) { c.Rectangle(10, 20, 10, 70); }).back(), "10 772 l S");
  box_.EndDoc();
}

TEST_F(PdfCanvasTest, RoundRectCornersFillAndEdges) {
  box_.BeginDoc();
  const auto lines = Drawn([](TPdfCanvas& c) { c.RoundRect(0, 0, 100, 60, 20, 200); });
  // ry is cut to half the height: 30; dx = 11, dy = 17.
  // Style lines, four corners, the inner octagon, four edges.
  ASSERT_EQ(lines.size(), 4u + 4 + 8 + 8);
  EXPECT_EQ(lines[4], "0 812 m 0 829 9 842 20 842 c B");
  EXPECT_EQ(lines[8], "20 842 m");
  EXPECT_EQ(lines[15], "0 812 l f");
  EXPECT_EQ(lines[16], "20 842 m");  // overlap rounded(0.45) = 0
  EXPECT_EQ(lines[17], "80 842 l S");
  box_.EndDoc();
}

TEST_F(PdfCanvasTest, PicturesAreSharedAndSmartStretched) {
  box_.SetImageCompressMode(cpZlib);
  box_.BeginDoc();
  Picture pic(100, 50, Picture::PixelFormat::pf24bit, 0x336699);
  EXPECT_EQ(Drawn([&](TPdfCanvas& c) {
              c.StretchDraw({0, 0, 400, 100}, &pic);
            }),
            (std::vector<std::string>{"q", "199 0 0 99 100 742 cm", "/Im0 Do", "Q"}));
  Canvas().Draw(10, 10, &pic);
  EXPECT_EQ(Canvas().Images().size(), 1u);
  Canvas().ForbidPictureSharing = true;
  Canvas().Draw(10, 10, &pic);
  EXPECT_EQ(Canvas().Images().size(), 2u);
  Canvas().Draw(10, 10, &pic);
  EXPECT_EQ(Canvas().Images().size(), 2u);
  // Natural size: 100 x 50 pixels of the 96 dpi screen are 75 x 38 points.
  EXPECT_EQ(Drawn([&](TPdfCanvas& c) { c.Draw(0, 0, &pic); })[1], "74 0 0 37 0 804 cm");
  box_.SetSmartStretchDraw(false);
  try {
    Canvas().StretchDraw({0, 0, 1, 1}, nullptr);
    FAIL();
  } catch (const EPdfError& e) {
    EXPECT_STREQ(e.what(), "Invalid method call");
  }
}

TEST_F(PdfCanvasTest, FewColourPicturesAreFlateEvenWhenJpegIsAsked) {
  box_.BeginDoc();
  Picture fourBit(8, 2, Picture::PixelFormat::pf4bit, 0xFF0000);
  Canvas().Draw(0, 0, &fourBit);
  Picture mono(10, 1, Picture::PixelFormat::pf1bit, 0xFFFFFF);
  mono.SetPixel(0, 0, 0);
  Canvas().Draw(0, 0, &mono);
  box_.EndDoc();
  const std::string pdf = Written();
  // A palette picture keeps its colours: indexes into them, as few bits as
  // its colours need.
  EXPECT_TRUE(std::regex_search(
      pdf, std::regex("/ColorSpace\\[/Indexed/DeviceRGB 0 \\d+ 0 R\\]\n/BitsPerComponent 1\n")));
  EXPECT_NE(pdf.find("/ColorSpace/DeviceGray\n/BitsPerComponent 1\n"), std::string::npos);
  EXPECT_EQ(pdf.find("/DCTDecode"), std::string::npos);
  // 2 bits per component, packed from the top: red (3, 0, 0) gives 110000 per
  // pixel, so four pixels fill three bytes.
  EXPECT_EQ(TPdfImage::EncodeStream(fourBit, 2).substr(0, 3), "\xC3\x0C\x30");
  EXPECT_EQ(TPdfImage::EncodeStream(mono, 1), std::string("\x7F\xC0", 2));
  // Indexes in order of first use, packed from the top, rows padded.
  fourBit.SetPixel(1, 0, 0x00FF00);
  fourBit.SetPixel(2, 0, 0x0000FF);
  const std::string palette = TPdfImage::Palette(fourBit, 16);
  EXPECT_EQ(palette, std::string("\xFF\0\0\0\xFF\0\0\0\xFF", 9));
  EXPECT_EQ(TPdfImage::EncodeIndexes(fourBit, palette, 2), std::string("\x18\0\0\0", 4));
  EXPECT_EQ(TPdfImage::Palette(fourBit, 2), "");
}

TEST_F(PdfCanvasTest, TextOperatorsEscapesAndDecorations) {
  box_.BeginDoc();
  TPdfCanvasFont font{.Size = 12, .Color = PdfRGB(0, 0, 255), .Underline = true};
  Canvas().SetFont(font);
  const auto lines = Drawn([](TPdfCanvas& c) { c.TextOut(100, 100, "a (b)\nc"); });
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "BT");
  EXPECT_EQ(lines[1], "/F0 12 Tf");
  EXPECT_EQ(lines[2], "0 0 1 rg");
  EXPECT_EQ(lines[3], "100 731.137 Td");  // 742 minus 12 x the ascent ratio 1854/2048
  EXPECT_EQ(lines[4], "(a \\(b\\)\\nc) Tj");
  EXPECT_EQ(lines[5], "ET");
  EXPECT_EQ(lines[6], "0 0 1 RG");
  EXPECT_TRUE(std::regex_match(lines[9], std::regex("100 7[0-9.]+ m 1[0-9]{2} 7[0-9.]+ l S")))
      << lines[9];

  // Strings of any length, escapes at both ends: short ones are put
  // together with their operators, long ones appended in parts.
  for (std::size_t length : {1, 255, 256, 257, 1000}) {
    const std::string middle(length - 1, 'x');
    const auto shown = Drawn([&](TPdfCanvas& c) { c.TextOut(100, 100, "(" + middle); });
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(shown[4], "(\\(" + middle + ") Tj") << length;
    EXPECT_EQ(shown[5], "ET") << length;
  }

  font.Underline = false;
  Canvas().SetFont(font);
  Canvas().SetFontDegreeAngle(90);
  EXPECT_EQ(Drawn([](TPdfCanvas& c) { c.TextOut(100, 100, "x"); })[3], "0 1 -1 0 100 731.137 Tm");
  Canvas().SetCharacterSpacing(2);
  EXPECT_EQ(Canvas().PageContent().back(), "2 Tc");
  box_.EndDoc();
}

TEST_F(PdfCanvasTest, MeasuresAtTheFixedScreen) {
  box_.SetLengthUnit(TPdfBox::luTenth);
  box_.BeginDoc();
  Canvas().SetFont({.Size = 10});
  // "a" is 1139/2048 em: at 10 points 5.562 points = 19.62 tenths of a mm.
  EXPECT_EQ(Canvas().TextWidth("a"), 20);
  EXPECT_EQ(Canvas().TextWidth("aaaaaaaaaa"), 196);
  Canvas().SetCharacterSpacing(5);
  EXPECT_EQ(Canvas().TextWidth("aaaaaaaaaa"), 196 + 45);
  // Ascent 0.905 em: 9.05 points, 31.9 tenths.
  EXPECT_EQ(Canvas().CharacterHeight(), 32);
  // Height (ascent + descent) 1.117 em: 39.4 tenths.
  EXPECT_EQ(Canvas().TextHeight("x"), 39);
  box_.EndDoc();
}

// The bound a field asks to know whether a text fits without measuring it:
// none for the first asks of a face and for a text with a byte outside the
// printable ASCII range; else never below the width, in every face, size,
// unit and character spacing, and the width itself for a text of the
// widest character.
TEST_F(PdfCanvasTest, TextWidthBoundIsNeverBelowTheWidth) {
  box_.SetLengthUnit(TPdfBox::luTenth);
  box_.BeginDoc();
  Canvas().SetFont({});
  for (int ask = 0; ask < TPdfFaceMetrics::kBoundAsksBeforeReading; ++ask)
    ASSERT_EQ(Canvas().TextWidthBound("Customer 919"), -1) << ask;
  EXPECT_GE(Canvas().TextWidthBound("Customer 919"), Canvas().TextWidth("Customer 919"));
  const std::string others[] = {"\t", "\n", "\x01", "\x1F", "\x7F", "\x80", "\xC3\xA9"};
  for (std::size_t length = 1; length <= 20; ++length)
    for (const std::string& other : others)
      for (const std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
        std::string text(length, 'a');
        text.replace(at, 1, other);
        EXPECT_EQ(Canvas().TextWidthBound(text), -1)
            << length << " " << at << " " << ::testing::PrintToString(other);
      }
  struct Case {
    const char* name;
    int size;
    bool bold, italic;
    double spacing;
  };
  const Case cases[] = {{"Arial", 10, false, false, 0},       {"Arial", 7, false, false, 0},
                        {"Arial", 12, true, false, 0},        {"Arial", 24, false, true, 2},
                        {"Courier New", 10, false, false, 0}, {"Arial", 10, false, false, -1.5},
                        {"Arial", 9, true, true, 0.25}};
  for (const Case& c : cases) {
    TPdfCanvasFont font;
    font.Name = c.name, font.Size = c.size, font.Bold = c.bold, font.Italic = c.italic;
    Canvas().SetFont(font);
    Canvas().SetCharacterSpacing(c.spacing);
    for (int ask = 0; ask < TPdfFaceMetrics::kBoundAsksBeforeReading; ++ask)
      Canvas().TextWidthBound("x");
    const std::string where =
        std::string(c.name) + " " + std::to_string(c.size) + " " + std::to_string(c.spacing);
    bool reached = false;  // some character's run is as wide as the bound
    for (char ch = 0x20; ch <= 0x7E; ++ch)
      for (const int length : {1, 2, 3, 7, 12, 31, 100}) {
        const std::string text(std::size_t(length), ch);
        const int bound = Canvas().TextWidthBound(text);
        EXPECT_GE(bound, Canvas().TextWidth(text)) << where << " " << ch << " " << length;
        reached = reached || (length == 100 && bound == Canvas().TextWidth(text));
      }
    EXPECT_TRUE(reached) << where;
    for (const char* text : {"Customer 919", "Paris", "49,26", "Orders by customer - page",
                             "W@M%mw", " ~{}|", "0123456789 abcdefghijklmnopqrstuvwxyz"})
      EXPECT_GE(Canvas().TextWidthBound(text), Canvas().TextWidth(text)) << where << " " << text;
  }
  box_.EndDoc();
}

// The canvas keeps each face's measures and the font resource in force:
// every change of name, style or size is seen at the next measure, going
// back finds the first face's, and restored properties are a change too.
TEST_F(PdfCanvasTest, MeasuresFollowEveryFontChange) {
  box_.BeginDoc();
  TPdfCanvasFont font;
  auto widths = [&] {
    return std::make_pair(Canvas().TextWidth("iiii"), Canvas().TextWidth("mmmm"));
  };
  const auto arial = widths();
  EXPECT_LT(arial.first, arial.second);
  font.Name = "Courier New";  // fixed pitch
  Canvas().SetFont(font);
  const auto courier = widths();
  EXPECT_EQ(courier.first, courier.second);
  font.Name = "Arial";
  font.Bold = true;
  Canvas().SetFont(font);
  const auto bold = widths();
  EXPECT_NE(bold, arial);
  font.Bold = false;
  Canvas().SetFont(font);
  EXPECT_EQ(widths(), arial);
  font.Size = 20;
  Canvas().SetFont(font);
  EXPECT_NEAR(Canvas().TextWidth("mmmm"), 2 * arial.second, 1);
  const int height20 = Canvas().TextHeight("x");
  font.Size = 10;
  Canvas().SetFont(font);
  EXPECT_NEAR(Canvas().TextHeight("x") * 2, height20, 1);
  Canvas().SaveCanvasProps();
  font.Name = "Courier New";
  Canvas().SetFont(font);
  EXPECT_EQ(widths(), courier);
  Canvas().RestoreCanvasProps();
  EXPECT_EQ(widths(), arial);
  Canvas().ClearCanvasProps(false);
  EXPECT_EQ(widths(), arial);
  box_.EndDoc();
}

// A change of the character set alone keeps the face but not the font
// resource; a new document on the same box registers its fonts anew.
TEST_F(PdfCanvasTest, FontResourceFollowsCharsetAndDocument) {
  auto resources = [&] {
    std::vector<std::string> used;
    const std::string pdf = Written();
    const std::regex resource("\n(/F\\d+) 10 Tf\n");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), resource);
         it != std::sregex_iterator(); ++it)
      used.push_back((*it)[1]);
    return used;
  };
  box_.BeginDoc();
  const int width = Canvas().TextWidth("Ete");
  Canvas().TextOut(10, 10, "Ete");
  Canvas().SetFont({.Charset = 0});
  EXPECT_EQ(Canvas().TextWidth("Ete"), width);
  Canvas().TextOut(10, 30, "Ete");
  Canvas().SetFont({});
  Canvas().TextOut(10, 50, "Ete");
  box_.EndDoc();
  EXPECT_EQ(resources(), (std::vector<std::string>{"/F0", "/F1", "/F0"}));

  box_.BeginDoc();
  Canvas().TextOut(10, 10, "Ete");
  box_.EndDoc();
  const std::string pdf = Written();
  EXPECT_EQ(resources(), (std::vector<std::string>{"/F0"}));
  EXPECT_NE(pdf.find("/Font<<\n/F0 "), std::string::npos);
  EXPECT_NE(pdf.find("/BaseFont/Arial\n"), std::string::npos);
}

// Each text object states the font, size and colour in force when it is
// drawn, after any change of them and on every page.
TEST_F(PdfCanvasTest, EachTextStatesTheFontInForce) {
  struct Case {
    TPdfCanvasFont font;
    const char* tf;
    const char* rg;
  };
  const Case cases[] = {
      {{}, "/F0 10 Tf", "0 0 0 rg"},
      {{.Color = PdfRGB(255, 0, 0)}, "/F0 10 Tf", "1 0 0 rg"},
      {{.Size = 12, .Color = PdfRGB(255, 0, 0)}, "/F0 12 Tf", "1 0 0 rg"},
      {{.Size = -12, .Color = PdfRGB(255, 0, 0)}, "/F0 12 Tf", "1 0 0 rg"},
      {{.Size = 12, .Color = PdfRGB(0, 128, 0), .Bold = true}, "/F1 12 Tf", "0 0.502 0 rg"},
      {{.Name = "Courier New", .Size = 12, .Color = PdfRGB(0, 128, 0)},
       "/F2 12 Tf",
       "0 0.502 0 rg"},
      {{}, "/F0 10 Tf", "0 0 0 rg"},
  };
  box_.BeginDoc();
  for (const Case& c : cases) {
    Canvas().SetFont(c.font);
    for (int page = 0; page < 2; ++page) {
      const auto lines = Drawn([](TPdfCanvas& canvas) { canvas.TextOut(10, 10, "x"); });
      ASSERT_GE(lines.size(), 3u);
      EXPECT_EQ(lines[1], c.tf);
      EXPECT_EQ(lines[2], c.rg);
      box_.NewPage();
    }
  }
  box_.EndDoc();
}

// A text's string as the general encoder writes it, whatever its length and
// wherever a byte to escape or a byte outside ASCII stands in it: the short
// strings of most texts are checked and copied a word at a time.
TEST_F(PdfCanvasTest, EachTextStringIsWrittenAsTheEncoderWritesIt) {
  const std::string specials[] = {"(",  ")",    "\\",   "\n",   "\r",       "\t",          "\b",
                                  "\f", "\x01", "\x1F", "\x7F", "\xC3\xA9", "\xE2\x82\xAC"};
  box_.BeginDoc();
  Canvas().SetFont({});
  std::vector<std::size_t> lengths;
  for (std::size_t length = 1; length <= 40; ++length) lengths.push_back(length);
  // Long strings, each written into the page's room as the short ones.
  for (std::size_t length : {255, 256, 257, 3000, 40000}) lengths.push_back(length);
  for (const std::size_t length : lengths) {
    for (const std::string& special : specials) {
      for (const std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
        std::string text(length, 'a');
        for (std::size_t i = 0; i < length; ++i) text[i] = char('a' + i % 26);
        text.replace(at, 1, special);
        const auto lines = Drawn([&](TPdfCanvas& c) { c.TextOut(10, 100, text); });
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[4], Canvas().EncodeText(pdfcp::FromUtf8(text, 1252), 0, 0) + " Tj")
            << length << " " << at << " " << ::testing::PrintToString(special);
      }
    }
    box_.NewPage();  // short pages: each drawing call reads the page back
  }
  box_.EndDoc();
}

// A page's buffer grows while texts are written into it in place: every
// text drawn before stays as it was written, on pages that go to the file
// deflated and plain.
TEST_F(PdfCanvasTest, EveryTextOfALongPageStaysAsWritten) {
  for (const bool deflated : {true, false}) {
    box_.SetCompressContent(deflated);
    box_.BeginDoc();
    Canvas().SetFont({});
    for (int page = 0; page < 3; ++page) {
      std::vector<std::string> expected;
      for (int i = 0; i < 3000; ++i) {
        const std::string text = "row " + std::to_string(page) + "." + std::to_string(i) +
                                 std::string(static_cast<std::size_t>(i % 50), '(');
        Canvas().TextOut(10 + i % 7, 20 + i % 800, text);
        expected.push_back(Canvas().EncodeText(text, 0, 0) + " Tj");
      }
      std::vector<std::string> shown;
      for (const std::string& line : Canvas().PageContent())
        if (line.ends_with(" Tj")) shown.push_back(line);
      EXPECT_EQ(shown, expected) << page;
      box_.NewPage();
    }
    box_.EndDoc();
  }
}

// The texts of one line share their baseline; each other line, size or
// angle has its own.
TEST_F(PdfCanvasTest, EachTextIsPlacedOnItsOwnBaseline) {
  struct Case {
    int x, y, size, angle;
    const char* placed;
  };
  const Case cases[] = {
      {10, 100, 10, 0, "10 732.947 Td"},  // 742 minus 10 x the ascent ratio 1854/2048
      {50, 100, 10, 0, "50 732.947 Td"},
      {10, 120, 10, 0, "10 712.947 Td"},
      {10, 100, 10, 0, "10 732.947 Td"},
      {10, 100, 20, 0, "10 723.895 Td"},
      {10, 100, 20, 90, "0 1 -1 0 10 723.895 Tm"},
      {10, 842, 10, 0, "10 -9.053 Td"},
      {10, 842, 10, 0, "10 -9.053 Td"},
  };
  box_.BeginDoc();
  for (const Case& c : cases) {
    Canvas().SetFont({.Size = c.size});
    Canvas().SetFontDegreeAngle(c.angle);
    const auto lines = Drawn([&](TPdfCanvas& canvas) { canvas.TextOut(c.x, c.y, "x"); });
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], c.placed) << c.y;
  }
  box_.EndDoc();
}

// The x of the last few columns is kept as text: more columns than are kept,
// each again after others took its place, whole and fractional, must write
// each x as any other number is written.
TEST_F(PdfCanvasTest, EachTextIsPlacedAtItsOwnX) {
  // 9, 17, 25 and 33 share their entries; so do -7, 1 and 9.
  const int xs[] = {10,     57, 10, 300, 301, 0,  -5, 12, 13, 14, 15, 16, 17, 10, 57, 300,
                    999999, 10, 1,  9,   17,  25, 33, 9,  17, -7, 1,  9,  25, 33, 9};
  for (const TPdfBox::TLengthUnit unit : {TPdfBox::luPoint, TPdfBox::luTenth}) {
    box_.SetLengthUnit(unit);
    box_.BeginDoc();
    for (const int x : xs) {
      const auto lines = Drawn([&](TPdfCanvas& canvas) { canvas.TextOut(x, 100, "x"); });
      ASSERT_GE(lines.size(), 4u);
      const std::string expected = TPdfCanvas::PdfFloatToStr(x * box_.PointsPerUnit()) + " ";
      EXPECT_EQ(lines[3].substr(0, expected.size()), expected) << x << ", unit " << unit;
      EXPECT_EQ(lines[3].substr(lines[3].size() - 3), " Td") << x;
    }
    box_.EndDoc();
  }
}

TEST_F(PdfCanvasTest, FontObjectsWidthsAndEncodings) {
  pdfcp::SetAnsiCodePage(1251);
  box_.BeginDoc();
  Canvas().TextOut(10, 10, "Привет");
  Canvas().SetFont({.Bold = true, .Charset = 0});  // explicit Western set
  Canvas().TextOut(10, 30, "Été");
  Canvas().SetFont({.Name = "Symbol", .Bold = true, .Charset = 0});
  Canvas().TextOut(10, 50, "abc");
  Canvas().SetFont({});
  Canvas().TextOut(10, 70, "again");  // the first font, reused
  box_.EndDoc();
  const std::string pdf = Written();

  // Each text with its own font; the first one's again at the end.
  std::vector<std::string> used;
  const std::regex resource("\n(/F\\d+) 10 Tf\n");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), resource);
       it != std::sregex_iterator(); ++it)
    used.push_back((*it)[1]);
  EXPECT_EQ(used, (std::vector<std::string>{"/F0", "/F1", "/F2", "/F0"}));
  EXPECT_NE(pdf.find("(\xCF\xF0\xE8\xE2\xE5\xF2) Tj"), std::string::npos);
  EXPECT_NE(pdf.find("(\xC9t\xE9) Tj"), std::string::npos);
  EXPECT_NE(pdf.find("/BaseEncoding/WinAnsiEncoding\n/Differences [\n128/afii10051/afii10052\n"),
            std::string::npos);
  EXPECT_NE(pdf.find("/Name/F0\n/BaseFont/Arial\n/Encoding "), std::string::npos);
  EXPECT_NE(pdf.find("/Name/F1\n/BaseFont/Arial,Bold\n/Encoding/WinAnsiEncoding\n"),
            std::string::npos);
  // Symbol is symbolic; its face (the suite's, whatever else is installed)
  // is of the decorative class, whose bits add the serif (2) and script (8)
  // flags.
  std::smatch symbol;
  ASSERT_TRUE(
      std::regex_search(pdf, symbol, std::regex("/FontName/Symbol\n(?:.*\n)*?/Flags (\\d+)\n")));
  EXPECT_EQ(symbol[1], "14");
  EXPECT_NE(pdf.find("/Flags 32\n"), std::string::npos);  // Arial: sans serif
  EXPECT_NE(pdf.find("/Font<<\n/F0 "), std::string::npos);
  EXPECT_EQ(pdf.find("/F3 "), std::string::npos);

  // 224 widths from 32 to 255, 16 to a line; "a" (97) is 556.
  const std::regex widths("\\d+ 0 obj\n\\[\n((?:(?:\\d+ )+\n)+)\\]\nendobj");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(pdf, m, widths));
  std::istringstream in(m[1].str());
  std::string line;
  std::vector<int> all;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    std::istringstream nums(line);
    for (int w; nums >> w;) all.push_back(w);
  }
  EXPECT_EQ(pdf.find("/FirstChar 32\n/LastChar 255\n") != std::string::npos, true);
  EXPECT_EQ(all.size(), 224u);
  EXPECT_EQ(lines, 14);
  EXPECT_EQ(all[97 - 32], 556);
  EXPECT_EQ(all[32 - 32], 278);
}

// Symbol's face has CFF outlines: named with its widths (the test above),
// it cannot be embedded in a TrueType font.
TEST_F(PdfCanvasTest, SymbolCannotBeEmbedded) {
  box_.SetEmbedFonts(true);
  box_.SetNonEmbeddedFonts({});
  box_.BeginDoc();
  Canvas().SetFont({.Name = "Symbol"});
  try {
    Canvas().TextOut(10, 10, "abc");
    FAIL();
  } catch (const EPdfError& e) {
    EXPECT_STREQ(e.what(), "This font is not TrueType: Symbol");
  }
}

// A text takes, run by run, code pages that hold its characters: one text
// object whose runs change the font resource (the same face in another
// page's encoding), as few runs as can be. A character no page holds is "?",
// named once in the document's warnings and the working log.
TEST_F(PdfCanvasTest, ATextTakesTheCodePagesOfItsCharacters) {
  OpenWorkingLog(Path("work.log"));
  box_.BeginDoc();
  Canvas().SetFont({.Charset = 0});  // Western: Arial in code page 1252 is /F0
  const auto lines = Drawn([](TPdfCanvas& c) { c.TextOut(10, 10, "Été Łódź Ж ☃ ☃"); });
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "BT");
  EXPECT_EQ(lines[1], "/F1 10 Tf");  // Central European: "Été " as well
  EXPECT_EQ(lines[4],
            "(\xC9t\xE9 \xA3\xF3"
            "d\x9F ) Tj");
  EXPECT_EQ(lines[5], "/F2 10 Tf");  // Cyrillic
  EXPECT_EQ(lines[6], "(\xC6 ? ?) Tj");
  EXPECT_EQ(lines[7], "ET");
  // Each character measured as drawn: Zhe as in a Cyrillic font.
  const int zhe = Canvas().TextWidth("Ж");
  EXPECT_NE(zhe, Canvas().TextWidth("?"));
  Canvas().SetFont({.Charset = 204});
  EXPECT_EQ(Canvas().TextWidth("Ж"), zhe);
  Canvas().TextOut(10, 30, "☃");  // reported once only

  const std::string log = ReadFile(Path("work.log"));
  EXPECT_EQ(log.find("U+0141"), std::string::npos);
  EXPECT_EQ(log.find("U+0416"), std::string::npos);
  const auto snowman = log.find("U+2603");
  EXPECT_NE(snowman, std::string::npos);
  EXPECT_EQ(log.find("U+2603", snowman + 1), std::string::npos);
  ASSERT_EQ(box_.Warnings().size(), 1u);
  EXPECT_NE(box_.Warnings()[0].find("U+2603 \"☃\""), std::string::npos) << box_.Warnings()[0];
  box_.EndDoc();
  EXPECT_EQ(box_.Warnings().size(), 1u);  // kept until the next document
  box_.BeginDoc();
  EXPECT_TRUE(box_.Warnings().empty());
  box_.EndDoc();
}

TEST_F(PdfCanvasTest, UnsupportedCharacterSet) {
  box_.BeginDoc();
  Canvas().SetFont({.Charset = 2});
  try {
    Canvas().TextOut(10, 10, "x");
    FAIL();
  } catch (const EPdfError& e) {
    EXPECT_STREQ(e.what(), "Font character set not supported: Arial");
  }
  EXPECT_FALSE(fs::exists(Path("out.pdf")));
}

TEST_F(PdfCanvasTest, LinkActions) {
  std::ofstream(Path("other.pdf")) << "x";
  std::ofstream(Path("notes.txt")) << "x";
  box_.BeginDoc();
  auto action = [&](const std::string& link) {
    std::string joined;
    for (const auto& l : Canvas().EncodeLinkAction(link, 0)) joined += l + "|";
    return joined;
  };
  EXPECT_EQ(action("nextpage"), "/S/Named|/N/NextPage|");
  EXPECT_EQ(action("mailto:someone@example.org"), "/S/URI|/URI(mailto:someone@example.org)|");
  EXPECT_EQ(action("https://example.org/a"), "/S/URI|/URI(https://example.org/a)|");
  EXPECT_EQ(action("other.pdf|chapter"), "/S/GoToR|/F(other.pdf)|/D(chapter)|/NewWindow true|");
  EXPECT_EQ(action("notes.txt"), "/S/Launch/F(notes.txt)|");
  Canvas().WriteLink(10, 10, "Chapter9", "See chapter 9");
  box_.EndDoc();
  const std::string pdf = Written();
  EXPECT_NE(pdf.find("/Subtype/Link\n/Rect["), std::string::npos);
  EXPECT_NE(pdf.find("/S/GoTo\n/D(Chapter9)"), std::string::npos);
  EXPECT_NE(pdf.find("/Annots [\n"), std::string::npos);
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].text, "Link destination name not defined: Chapter9");
  EXPECT_EQ(ui_->asked[0].caption, "Inkwarden");

  box_.BeginDoc();
  try {
    Canvas().SetLink(0, 0, 10, 10, "missing.pdf|x");
    FAIL();
  } catch (const EPdfError& e) {
    EXPECT_STREQ(e.what(), "Invalid link definition: missing.pdf|x");
  }
  EXPECT_FALSE(fs::exists(Path("out.pdf")));
}

TEST_F(PdfCanvasTest, NewPageDimensionsOnTheSamePage) {
  box_.BeginDoc();
  Canvas().TextOut(10, 10, "kept");
  box_.NewPageDimensions(300, 400, true);
  box_.NewPage();
  box_.EndDoc();
  const std::string pdf = Written();
  EXPECT_NE(pdf.find("/Count 2\n"), std::string::npos);
  EXPECT_NE(pdf.find("/MediaBox[ 0 0 300 400 ]"), std::string::npos);
  EXPECT_EQ(pdf.find("/MediaBox[ 0 0 595 842 ]"), std::string::npos);
}

}  // namespace
}  // namespace qy
