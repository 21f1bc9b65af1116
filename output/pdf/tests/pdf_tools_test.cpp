// Whole documents checked by outside tools: qpdf for the file structure and
// the security handler, poppler's utilities for text, fonts, pictures, page
// sizes and rendering. The rendered pages stay in the test's folder for a look.
#include <gtest/gtest.h>
#include <hb.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "lib/tests/test_support.h"
#include "output/pdf/QyExport.h"
#include "output/pdf/pdf_codepage.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/picture/picture.h"
#include "platform/utf8.h"

namespace qy {
namespace {

namespace fs = std::filesystem;
using testing::RunTool;

const std::string kFrench = "Été à Noël : façade, cœur, garçon, élève";

class PdfToolsTest : public testing::FoundationTest {
 protected:
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  // A colourful test picture.
  static Picture Sample(int w, int h) {
    Picture pic(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        pic.SetPixel(x, y,
                     (std::uint32_t(x * 255 / w) << 16) | (std::uint32_t(y * 255 / h) << 8) | 0x80);
    return pic;
  }

  // Draws the sample document: text in several fonts and styles, lines,
  // rectangles, round rectangles, an ellipse, links, a JPEG and a PNG picture,
  // an A4 page then a Letter page.
  void DrawDocument(TPdfBox& box) {
    Sample(120, 80).SaveToJpeg(Path("sample.jpg"), 90);
    Sample(64, 64).SaveToPng(Path("sample.png"));
    const Picture jpeg = Picture::LoadFromFile(Path("sample.jpg"));
    const Picture png = Picture::LoadFromFile(Path("sample.png"));

    box.SetPaperSizeName("A4");
    box.BeginDoc();
    TPdfCanvas& c = box.Canvas();
    struct Line {
      const char* face;
      bool bold, italic, underline, strike;
      std::string text;
    };
    const Line lines[] = {
        {"Arial", false, false, false, false, "Arial regular: " + kFrench},
        {"Arial", true, false, true, false, "Arial bold underlined"},
        {"Times New Roman", false, true, false, false, "Times New Roman italic"},
        {"Times New Roman", true, true, false, true, "Times New Roman bold italic struck"},
        {"Courier New", false, false, false, false, "Courier New 12345"},
        {"Liberation Serif", false, false, false, false, "Liberation Serif embedded"},
    };
    int y = 100;
    for (const Line& l : lines) {
      TPdfCanvasFont f = c.Font();
      f.Name = l.face;
      f.Bold = l.bold;
      f.Italic = l.italic;
      f.Underline = l.underline;
      f.StrikeOut = l.strike;
      f.Size = 12;
      c.SetFont(f);
      c.TextOut(100, y, l.text);
      y += 70;
    }
    c.ClearCanvasProps(true);
    c.GetPen().Width = 5;
    c.MoveTo(100, 560);
    c.LineTo(1900, 560);
    c.GetBrush().Color = PdfRGB(255, 220, 220);
    c.Rectangle(100, 600, 600, 900);
    c.GetBrush().Color = PdfRGB(220, 255, 220);
    c.RoundRect(700, 600, 1200, 900, 80, 80);
    c.GetBrush().Color = PdfRGB(220, 220, 255);
    c.RoundRect(1300, 600, 1900, 900, 600, 300);  // an ellipse
    TPdfCanvasFont blue = c.Font();
    blue.Color = PdfRGB(0, 0, 255);
    c.SetFont(blue);
    c.WriteLink(100, 950, "https://example.org/report", "https://example.org/report");
    c.WriteLink(100, 1020, "NextPage", "Next page");
    c.StretchDraw({100, 1100, 700, 1500}, &jpeg);
    box.SetImageCompressMode(cpZlib);
    c.StretchDraw({800, 1100, 1200, 1500}, &png);
    box.SetImageCompressMode(cpJpeg);

    box.NewPageDimensions(2159, 2794, false);  // Letter
    TPdfCanvasFont black = c.Font();
    black.Color = 0;
    c.SetFont(black);
    c.TextOut(100, 100, "Second page, Letter size");
    c.Draw(100, 300, &jpeg);  // the same picture again: shared
    box.EndDoc();
  }
};

TEST_F(PdfToolsTest, OutsideToolsAcceptTheDocument) {
  TPdfBox box;
  box.SetFileName(Path("sample.pdf"));
  box.SetTitle("Rapport d'été");
  box.SetAuthor("Équipe Lumidesk");
  box.SetSubject("Essai");
  box.SetKeywords("pdf, test");
  box.SetEmbedFonts(true);
  DrawDocument(box);
  const std::string pdf = Path("sample.pdf");

  const auto check = RunTool({"qpdf", "--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;

  const auto text = RunTool({"pdftotext", "-layout", pdf, "-"});
  ASSERT_EQ(text.exitCode, 0) << text.output;
  for (const char* s : {"Été à Noël : façade, cœur, garçon, élève", "Arial bold underlined",
                        "Times New Roman bold italic struck", "Courier New 12345",
                        "Liberation Serif embedded", "Second page, Letter size"})
    EXPECT_NE(text.output.find(s), std::string::npos) << s << "\n" << text.output;

  // Embedded only with EmbedFonts on, and never the NonEmbeddedFonts names.
  const auto fonts = RunTool({"pdffonts", pdf});
  ASSERT_EQ(fonts.exitCode, 0) << fonts.output;
  auto fontLine = [&](const std::string& name) {
    const auto at = fonts.output.find("\n" + name + " ");
    return at == std::string::npos
               ? std::string()
               : fonts.output.substr(at + 1, fonts.output.find('\n', at + 1) - at - 1);
  };
  for (const char* name : {"Arial", "Arial,Bold", "Times New Roman,Italic",
                           "Times New Roman,BoldItalic", "Courier New"}) {
    const std::string line = fontLine(name);
    ASSERT_FALSE(line.empty()) << name << "\n" << fonts.output;
    EXPECT_NE(line.find("TrueType          WinAnsi          no "), std::string::npos) << line;
  }
  // The embedded font is a subset: its name has the six-letter tag.
  EXPECT_TRUE(std::regex_search(
      fonts.output, std::regex("\n[A-Z]{6}\\+Liberation Serif +TrueType +WinAnsi +yes +yes ")))
      << fonts.output;

  const auto images = RunTool({"pdfimages", "-list", pdf});
  ASSERT_EQ(images.exitCode, 0) << images.output;
  EXPECT_NE(images.output.find("jpeg"), std::string::npos) << images.output;
  EXPECT_NE(images.output.find("  image "), std::string::npos) << images.output;
  EXPECT_NE(images.output.find("   120    80  rgb     3   8  jpeg"), std::string::npos)
      << images.output;
  EXPECT_NE(images.output.find("    64    64  rgb     3   8  image"), std::string::npos)
      << images.output;

  const auto info = RunTool({"pdfinfo", "-f", "1", "-l", "2", pdf});
  ASSERT_EQ(info.exitCode, 0) << info.output;
  for (const char* s : {"Title:           Rapport d'été", "Author:          Équipe Lumidesk",
                        "Subject:         Essai", "Keywords:        pdf, test",
                        "Producer:        Corvalen Inkwarden version 3.0", "Pages:           2",
                        "Page    1 size:  595.276 x 841.89 pts (A4)",
                        "Page    2 size:  612 x 792 pts (letter)", "PDF version:     1.3"})
    EXPECT_NE(info.output.find(s), std::string::npos) << s << "\n" << info.output;

  // Rendered pages, kept for a look.
  const auto render = RunTool({"pdftoppm", "-png", "-r", "60", pdf, Path("page")});
  EXPECT_EQ(render.exitCode, 0) << render.output;
  ASSERT_TRUE(fs::exists(Path("page-1.png")));
  const Picture page = Picture::LoadFromFile(Path("page-1.png"));
  // The pink rectangle's inside (tenths of a mm at 60 dpi).
  auto at = [&](int tx, int ty) { return page.Pixel(tx * 60 / 254, ty * 60 / 254); };
  EXPECT_EQ(at(350, 750), 0xFFDCDCu);
  EXPECT_EQ(at(950, 750), 0xDCFFDCu);
  EXPECT_EQ(at(1600, 750), 0xDCDCFFu);
  EXPECT_EQ(at(1320, 610), 0xFFFFFFu);  // outside the ellipse's curve
}

TEST_F(PdfToolsTest, FontNamesWithDelimitersStayNames) {
  // Font names come from reports; the font service substitutes a face for an
  // unknown one, so any text may reach the font's name objects.
  TPdfBox box;
  box.SetFileName(Path("names.pdf"));
  box.SetPaperSizeName("A4");
  box.BeginDoc();
  TPdfCanvas& c = box.Canvas();
  c.SetFont({.Name = "Rapport (Sans)/#1 été"});
  c.TextOut(100, 100, "Odd font name");
  box.EndDoc();
  const std::string pdf = Path("names.pdf");
  const auto check = RunTool({"qpdf", "--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  const auto fonts = RunTool({"pdffonts", pdf});
  EXPECT_NE(fonts.output.find("Rapport (Sans)/#1 "), std::string::npos) << fonts.output;
  const auto text = RunTool({"pdftotext", pdf, "-"});
  EXPECT_NE(text.output.find("Odd font name"), std::string::npos) << text.output;
}

// Each visible character of the upper half of every code page (Python's codecs
// and Unicode categories say which), written one to a line in a font of that
// character set, comes back from pdftotext as the character written: every
// code whose character differs from the Western page's has its glyph name.
TEST_F(PdfToolsTest, EveryCodePageCharacterIsExtractedAsWritten) {
  const auto python = RunTool({"python3", "-c",
                               "import unicodedata\n"
                               "for cp in (1250, 1251, 1253, 1254, 1255, 1256, 1257):\n"
                               "    for b in range(128, 256):\n"
                               "        try:\n"
                               "            u = bytes([b]).decode('cp%d' % cp)\n"
                               "        except UnicodeDecodeError:\n"
                               "            continue\n"
                               "        if unicodedata.category(u)[0] in 'LNPS':\n"
                               "            print(cp, ord(u))\n"});
  ASSERT_EQ(python.exitCode, 0) << python.output;
  std::map<int, std::vector<std::string>> characters;
  std::istringstream lines(python.output);
  int codePage = 0;
  unsigned long ch = 0;
  while (lines >> codePage >> ch) utf8::Append(characters[codePage].emplace_back(), char32_t(ch));
  const std::pair<int, int> charsets[] = {{238, 1250}, {204, 1251}, {161, 1253}, {162, 1254},
                                          {177, 1255}, {178, 1256}, {186, 1257}};
  for (const auto& [charset, page] : charsets) {
    const std::string pdf = Path("cp" + std::to_string(page) + ".pdf");
    TPdfBox box;
    box.SetFileName(pdf);
    box.SetEmbedFonts(true);
    box.SetPaperSizeName("A4");
    box.BeginDoc();
    TPdfCanvas& c = box.Canvas();
    c.SetFont({.Name = "DejaVu Sans", .Size = 8, .Charset = charset});
    int y = 100;
    for (const std::string& character : characters[page]) {
      if (y > 2700) {
        box.NewPage();
        y = 100;
      }
      c.TextOut(100, y, character);
      y += 40;
    }
    box.EndDoc();
    const auto text = RunTool({"pdftotext", pdf, "-"});
    ASSERT_EQ(text.exitCode, 0) << text.output;
    std::vector<std::string> extracted;
    std::istringstream in(text.output);
    for (std::string line; std::getline(in, line);) {
      // pdftotext marks right-to-left lines with embedding controls.
      std::string visible;
      for (std::size_t i = 0; i < line.size();) {
        const std::size_t start = i;
        const char32_t cp = utf8::Next(line, i);
        if (cp != U'\f' && !(cp >= 0x202A && cp <= 0x202E)) visible.append(line, start, i - start);
      }
      if (!visible.empty()) extracted.push_back(visible);
    }
    ASSERT_EQ(extracted.size(), characters[page].size()) << page << "\n" << text.output;
    for (std::size_t i = 0; i < extracted.size(); ++i)
      EXPECT_EQ(extracted[i], characters[page][i])
          << page << " code "
          << int(static_cast<unsigned char>(pdfcp::FromUtf8(characters[page][i], page)[0]));
  }
}

// Names of several scripts in one text, in a Western font, embedded and not:
// pdftotext gives back every character (each run of the text is in a code
// page that holds it); a character no code page holds (an ideograph, an
// emoji) comes back as "?" and is named in the document's warnings.
TEST_F(PdfToolsTest, ATextOfSeveralCodePagesIsExtractedAsWritten) {
  const std::string names = "Łukasz Şahin Ελένη Ёлка Ğül Ārija";
  for (const char* face : {"Arial", "DejaVu Sans"}) {
    const std::string pdf = Path(std::string(face) + ".pdf");
    TPdfBox box;
    box.SetFileName(pdf);
    box.SetEmbedFonts(true);
    box.SetPaperSizeName("A4");
    box.BeginDoc();
    TPdfCanvas& c = box.Canvas();
    c.SetFont({.Name = face, .Size = 12, .Charset = 0});
    c.TextOut(100, 100, names);
    c.TextOut(100, 200, "Café 中 😀 ok");
    box.EndDoc();
    const auto text = RunTool({"pdftotext", pdf, "-"});
    ASSERT_EQ(text.exitCode, 0) << text.output;
    EXPECT_NE(text.output.find(names + "\n"), std::string::npos) << face << "\n" << text.output;
    EXPECT_NE(text.output.find("Café ? ? ok\n"), std::string::npos) << face << "\n" << text.output;
    ASSERT_EQ(box.Warnings().size(), 2u) << face;
    EXPECT_NE(box.Warnings()[0].find("U+4E2D"), std::string::npos) << box.Warnings()[0];
    EXPECT_NE(box.Warnings()[1].find("U+1F600"), std::string::npos) << box.Warnings()[1];
  }
}

// The page shows the character written too: the Hebrew geresh (code 215 of
// 1255, the multiplication sign's code in the Western page) is drawn with its
// own glyph, not with the multiplication sign that the page also holds.
TEST_F(PdfToolsTest, HebrewGereshIsDrawnWithItsOwnGlyph) {
  const std::string pdf = Path("geresh.pdf");
  TPdfBox box;
  box.SetFileName(pdf);
  box.SetEmbedFonts(true);
  box.SetPaperSizeName("A4");
  box.BeginDoc();
  TPdfCanvas& c = box.Canvas();
  c.SetFont({.Name = "DejaVu Sans", .Size = 48, .Charset = 177});
  c.TextOut(200, 200, "\u05F3");
  c.TextOut(200, 600, "\u00D7");
  box.EndDoc();
  ASSERT_EQ(RunTool({"pdftoppm", "-png", "-r", "72", "-singlefile", pdf, Path("geresh")}).exitCode,
            0);
  const Picture page = Picture::LoadFromFile(Path("geresh.png"));
  // The inked pixels of a band of the page (tenths of a mm from the top),
  // cut to their bounding box: the glyph's shape wherever the line put it.
  auto ink = [&](int fromY, int toY) {
    int x0 = page.Width(), y0 = page.Height(), x1 = -1, y1 = -1;
    auto inked = [&](int x, int y) { return page.Pixel(x, y) < 0x808080u; };
    for (int y = fromY * 72 / 254; y < toY * 72 / 254; ++y)
      for (int x = 0; x < page.Width(); ++x)
        if (inked(x, y)) {
          x0 = std::min(x0, x), x1 = std::max(x1, x);
          y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    std::string shape;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) shape += inked(x, y) ? '#' : '.';
      shape += '\n';
    }
    return shape;
  };
  const std::string geresh = ink(100, 500), multiply = ink(500, 900);
  EXPECT_FALSE(geresh.empty());
  EXPECT_FALSE(multiply.empty());
  EXPECT_NE(geresh, multiply) << geresh;
}

// One face drawn in three character sets is three font resources sharing one
// embedded font file: a subset holding the glyphs of all three texts and no
// other, or the whole file when a form's fields may draw any character.
TEST_F(PdfToolsTest, EmbeddedFontFileIsWrittenOnceForEveryCodePage) {
  const std::pair<int, const char*> lines[] = {{0, "Façade"}, {238, "Łódź"}, {204, "Привет"}};
  for (const bool form : {false, true}) {
    SCOPED_TRACE(form ? "with a form" : "without a form");
    const std::string pdf = Path(form ? "shared_form.pdf" : "shared.pdf");
    TPdfBox box;
    box.SetFileName(pdf);
    box.SetEmbedFonts(true);
    box.SetPaperSizeName("A4");
    box.BeginDoc();
    TPdfCanvas& c = box.Canvas();
    int y = 100;
    for (const auto& [charset, text] : lines) {
      c.SetFont({.Name = "Liberation Serif", .Charset = charset});
      c.TextOut(100, y, text);
      y += 100;
    }
    if (form) {
      c.DefineField("Name", ftEditBox, "", "");
      c.PutField("Name", 100, y, 600, 80);
    }
    box.EndDoc();
    EXPECT_EQ(RunTool({"qpdf", "--check", pdf}).exitCode, 0);
    const auto text = RunTool({"pdftotext", pdf, "-"});
    for (const auto& [charset, words] : lines)
      EXPECT_NE(text.output.find(words), std::string::npos) << text.output;
    const auto fonts = RunTool({"pdffonts", pdf});
    const std::regex listed(form ? "\nLiberation ?Serif.* yes +no "
                                 : "\n[A-Z]{6}\\+Liberation ?Serif.* yes +yes ");
    EXPECT_EQ(std::distance(std::sregex_iterator(fonts.output.begin(), fonts.output.end(), listed),
                            std::sregex_iterator()),
              3)
        << fonts.output;
    // Every descriptor names the same font file object.
    const std::string bytes = ReadFile(pdf);
    const std::regex fontFile("/FontFile2 (\\d+) 0 R");
    std::set<std::string> files;
    int references = 0;
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), fontFile);
         it != std::sregex_iterator(); ++it) {
      files.insert((*it)[1]);
      ++references;
    }
    EXPECT_EQ(references, 3);
    ASSERT_EQ(files.size(), 1u);
    // The file as qpdf decodes it, read by HarfBuzz: which characters it draws.
    const auto file =
        RunTool({"qpdf", "--show-object=" + *files.begin(), "--filtered-stream-data", pdf});
    ASSERT_EQ(file.exitCode, 0);
    hb_blob_t* blob = hb_blob_create(file.output.data(), unsigned(file.output.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    auto draws = [&](char32_t ch) {
      hb_codepoint_t glyph = 0;
      return hb_font_get_nominal_glyph(font, ch, &glyph) != 0;
    };
    for (const auto& [charset, words] : lines)
      for (std::size_t i = 0; i < std::string_view(words).size();) {
        const char32_t ch = utf8::Next(words, i);
        EXPECT_TRUE(draws(ch)) << std::hex << unsigned(ch);
      }
    for (char32_t ch : {U'Z', U'ж', U'ő'}) EXPECT_EQ(draws(ch), form) << std::hex << unsigned(ch);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
}

// A page's contents are deflated while the next page is drawn: every object
// written meanwhile (a link, a picture) still lands after it, on its own
// page, plain or encrypted; a document aborted with a page in hand leaves no
// file and the next one is whole.
TEST_F(PdfToolsTest, PagesKeepTheirOrderLinksAndPictures) {
  const Picture picture = Sample(40, 30);
  struct Case {
    const char* name;
    const char* password;
  };
  for (const Case& c : {Case{"plain", ""}, Case{"encrypted", "reader"}}) {
    SCOPED_TRACE(c.name);
    const std::string pdf = Path(std::string(c.name) + ".pdf");
    TPdfBox box;
    box.SetImageCompressMode(cpZlib);
    box.SetCompressContent(true);
    if (*c.password) box.SetUserPassword(c.password, true, true, true, false);
    box.SetFileName(Path("aborted.pdf"));
    box.BeginDoc();
    box.Canvas().TextOut(100, 100, "Never written");
    box.NewPage();  // page 1 in hand
    box.Abort();
    EXPECT_FALSE(fs::exists(Path("aborted.pdf")));

    if (*c.password) box.SetUserPassword(c.password, true, true, true, false);
    box.SetFileName(pdf);
    box.BeginDoc();
    TPdfCanvas& canvas = box.Canvas();
    for (int page = 1; page <= 4; ++page) {
      if (page == 4) box.NewPageDimensions(2159, 2794, false);  // Letter
      else if (page > 1) box.NewPage();
      if (page % 2 == 0)
        canvas.WriteLink(100, 300, "https://example.org/p" + std::to_string(page), "link");
      canvas.TextOut(100, 100, "Page " + std::to_string(page) + " of four");
      if (page == 3) canvas.Draw(100, 500, &picture);
    }
    box.EndDoc();

    const std::vector<std::string> password =
        *c.password ? std::vector<std::string>{"-upw", c.password} : std::vector<std::string>{};
    auto tool = [&](std::vector<std::string> args) {
      args.insert(args.begin() + 1, password.begin(), password.end());
      return RunTool(args);
    };
    const auto check = RunTool({"qpdf", std::string("--password=") + c.password, "--check", pdf});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    for (int page = 1; page <= 4; ++page) {
      const std::string n = std::to_string(page);
      const auto text = tool({"pdftotext", "-f", n, "-l", n, pdf, "-"});
      EXPECT_NE(text.output.find("Page " + n + " of four"), std::string::npos) << text.output;
    }
    const auto urls = tool({"pdfinfo", "-url", pdf});
    EXPECT_TRUE(
        std::regex_search(urls.output, std::regex("\\n +2 +Annotation +https://example.org/p2\\n")))
        << urls.output;
    EXPECT_TRUE(
        std::regex_search(urls.output, std::regex("\\n +4 +Annotation +https://example.org/p4\\n")))
        << urls.output;
    const auto images = tool({"pdfimages", "-list", pdf});
    EXPECT_TRUE(std::regex_search(images.output, std::regex("\\n +3 +0 image +40 +30 ")))
        << images.output;
    const auto info = tool({"pdfinfo", "-f", "1", "-l", "4", pdf});
    EXPECT_NE(info.output.find("Page    3 size:  595.276 x 841.89 pts (A4)"), std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("Page    4 size:  612 x 792 pts (letter)"), std::string::npos)
        << info.output;
  }
}

TEST_F(PdfToolsTest, PasswordsAndPermissions) {
  TPdfBox box;
  box.SetFileName(Path("secret.pdf"));
  // A long title: encrypted strings have no length limit.
  std::string title;
  while (title.size() < 400) title += "Rapport très secret ";
  box.SetTitle(title);
  box.SetOwnerPassword("owner-pw");
  box.SetUserPassword("reader", /*print*/ true, /*copy*/ false, /*annotate*/ true,
                      /*modify*/ false);
  DrawDocument(box);
  const std::string pdf = Path("secret.pdf");

  const auto check = RunTool({"qpdf", "--password=reader", "--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  EXPECT_NE(RunTool({"qpdf", "--password=owner-pw", "--check", pdf}).exitCode, 2);
  const auto wrong = RunTool({"qpdf", "--password=wrong", "--check", pdf});
  EXPECT_EQ(wrong.exitCode, 2) << wrong.output;
  EXPECT_NE(wrong.output.find("invalid password"), std::string::npos) << wrong.output;
  EXPECT_NE(RunTool({"pdfinfo", pdf}).exitCode, 0);

  const auto info = RunTool({"pdfinfo", "-upw", "reader", pdf});
  ASSERT_EQ(info.exitCode, 0) << info.output;
  EXPECT_NE(info.output.find("print:yes copy:no change:no addNotes:yes algorithm:RC4"),
            std::string::npos)
      << info.output;
  EXPECT_NE(info.output.find("Title:           " + title), std::string::npos) << info.output;

  // Decrypted, the text and the fonts read as in the plain document; without
  // EmbedFonts nothing is embedded.
  const auto decrypt =
      RunTool({"qpdf", "--password=owner-pw", "--decrypt", pdf, Path("plain.pdf")});
  ASSERT_EQ(decrypt.exitCode, 0) << decrypt.output;
  const auto text = RunTool({"pdftotext", Path("plain.pdf"), "-"});
  EXPECT_NE(text.output.find(kFrench), std::string::npos) << text.output;
  const auto fonts = RunTool({"pdffonts", Path("plain.pdf")});
  EXPECT_EQ(fonts.output.find(" yes "), std::string::npos) << fonts.output;
  const auto images = RunTool({"pdfimages", "-list", Path("plain.pdf")});
  EXPECT_NE(images.output.find("jpeg"), std::string::npos) << images.output;
  const auto render =
      RunTool({"pdftoppm", "-png", "-r", "40", "-upw", "reader", pdf, Path("secret")});
  EXPECT_EQ(render.exitCode, 0) << render.output;
}

}  // namespace
}  // namespace qy
