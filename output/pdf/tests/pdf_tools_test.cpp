// Whole documents checked by outside tools: qpdf for the file structure and
// the security handler, poppler's utilities for text, fonts, pictures, page
// sizes and rendering. The rendered pages stay in the test's folder for a look.
#include <gtest/gtest.h>

#include <filesystem>

#include "lib/tests/test_support.h"
#include "output/pdf/QyExport.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/picture/picture.h"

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
        pic.SetPixel(x, y, (std::uint32_t(x * 255 / w) << 16) | (std::uint32_t(y * 255 / h) << 8) | 0x80);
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
      auto& f = c.GetFont();
      f.Name = l.face;
      f.Bold = l.bold;
      f.Italic = l.italic;
      f.Underline = l.underline;
      f.StrikeOut = l.strike;
      f.Size = 12;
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
    c.GetFont().Color = PdfRGB(0, 0, 255);
    c.WriteLink(100, 950, "https://example.org/report", "https://example.org/report");
    c.WriteLink(100, 1020, "NextPage", "Next page");
    c.StretchDraw({100, 1100, 700, 1500}, &jpeg);
    box.SetImageCompressMode(cpZlib);
    c.StretchDraw({800, 1100, 1200, 1500}, &png);
    box.SetImageCompressMode(cpJpeg);

    box.NewPageDimensions(2159, 2794, false);  // Letter
    c.GetFont().Color = 0;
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
    return at == std::string::npos ? std::string() : fonts.output.substr(at + 1, fonts.output.find('\n', at + 1) - at - 1);
  };
  for (const char* name : {"Arial", "Arial,Bold", "Times New Roman,Italic", "Times New Roman,BoldItalic",
                           "Courier New"}) {
    const std::string line = fontLine(name);
    ASSERT_FALSE(line.empty()) << name << "\n" << fonts.output;
    EXPECT_NE(line.find("TrueType          WinAnsi          no "), std::string::npos) << line;
  }
  const std::string embedded = fontLine("Liberation Serif");
  ASSERT_FALSE(embedded.empty()) << fonts.output;
  EXPECT_NE(embedded.find(" yes "), std::string::npos) << embedded;

  const auto images = RunTool({"pdfimages", "-list", pdf});
  ASSERT_EQ(images.exitCode, 0) << images.output;
  EXPECT_NE(images.output.find("jpeg"), std::string::npos) << images.output;
  EXPECT_NE(images.output.find("  image "), std::string::npos) << images.output;
  EXPECT_NE(images.output.find("   120    80  rgb     3   8  jpeg"), std::string::npos) << images.output;
  EXPECT_NE(images.output.find("    64    64  rgb     3   8  image"), std::string::npos) << images.output;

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
  c.GetFont().Name = "Rapport (Sans)/#1 été";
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

TEST_F(PdfToolsTest, PasswordsAndPermissions) {
  TPdfBox box;
  box.SetFileName(Path("secret.pdf"));
  // A long title: encrypted strings have no length limit.
  std::string title;
  while (title.size() < 400) title += "Rapport très secret ";
  box.SetTitle(title);
  box.SetOwnerPassword("owner-pw");
  box.SetUserPassword("reader", /*print*/ true, /*copy*/ false, /*annotate*/ true, /*modify*/ false);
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
            std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Title:           " + title), std::string::npos) << info.output;

  // Decrypted, the text and the fonts read as in the plain document; without
  // EmbedFonts nothing is embedded.
  const auto decrypt = RunTool({"qpdf", "--password=owner-pw", "--decrypt", pdf, Path("plain.pdf")});
  ASSERT_EQ(decrypt.exitCode, 0) << decrypt.output;
  const auto text = RunTool({"pdftotext", Path("plain.pdf"), "-"});
  EXPECT_NE(text.output.find(kFrench), std::string::npos) << text.output;
  const auto fonts = RunTool({"pdffonts", Path("plain.pdf")});
  EXPECT_EQ(fonts.output.find(" yes "), std::string::npos) << fonts.output;
  const auto images = RunTool({"pdfimages", "-list", Path("plain.pdf")});
  EXPECT_NE(images.output.find("jpeg"), std::string::npos) << images.output;
  const auto render = RunTool({"pdftoppm", "-png", "-r", "40", "-upw", "reader", pdf, Path("secret")});
  EXPECT_EQ(render.exitCode, 0) << render.output;
}

}  // namespace
}  // namespace qy
