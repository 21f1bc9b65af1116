// RTF files laid out by the rich-text editor and drawn on the page as
// vectors: where poppler finds their words, and what the metafile holds.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <variant>

#include "lib/tests/test_support.h"
#include "output/page/display_list.h"
#include "output/pdf/QyExport.h"
#include "output/pdf/tests/tool_runner.h"

namespace qy {
namespace {

using testing::RunTool;

// Three words that wrap one a line in the box, then a right-aligned bold one.
constexpr const char* kRtf =
    R"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\f0\fs20 alpha beta gamma\par)"
    R"(\pard\qr{\b right}\par})";

// One word as pdftotext reports it, with its box in points measured from the page's top left, so a
// larger yMin is further down. The bottom edge is matched but not kept.
struct Word {
  std::string text;
  double xMin, yMin, xMax;
};

// Writes the RTF input and the PDF under the test's own folder, and reads the finished PDF back as
// placed words.
class PdfRichTextToolsTest : public testing::FoundationTest {
 protected:
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  std::string WriteRtf(const std::string& name, const std::string& text) {
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }
  // The words pdftotext finds on the first page, in reading order, in points.
  std::vector<Word> Words(const std::string& pdf) {
    // The final "-" sends the listing to standard output, which is where RunTool's result is
    // parsed from.
    const auto result = RunTool({"pdftotext", "-bbox", "-f", "1", "-l", "1", pdf, "-"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Built once and shared by later calls. The number groups take digits and dots only, so a word
    // with a negative coordinate would go unlisted.
    static const std::regex word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re");
    std::vector<Word> words;
    for (std::sregex_iterator it(result.output.begin(), result.output.end(), word), end; it != end;
         ++it)
      words.push_back({(*it)[4], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
    return words;
  }
};

TEST_F(PdfRichTextToolsTest, ARichTextFileWrapsInItsBoxAndTheCurrentYGoesBelowIt) {
  const std::string rtf = WriteRtf("words.rtf", kRtf);
  const std::string pdf = Path("rich.pdf");
  TPdfBox box;
  box.SetFileName(pdf);
  // With points as the unit, the coordinates passed to the canvas compare directly with those from
  // pdftotext.
  box.SetLengthUnit(TPdfBox::luPoint);
  box.BeginDoc();
  TPdfCanvas& c = box.Canvas();
  // Narrower than two words: each word goes on a line of its own.
  const int x1 = 100, x2 = x1 + c.TextWidth("alpha be"), y1 = 200;
  ASSERT_TRUE(c.DrawRichTextFromFile(x1, y1, x2, 0, rtf));
  // Both are read before TextOut, which may change them. "after" is then placed at the Y the rich
  // text left behind.
  const int below = c.CurrentY(), lineHeight = c.LineHeight();
  c.TextOut(x1, below, "after");
  box.EndDoc();

  const auto check = RunTool({"qpdf", "--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const std::vector<Word> words = Words(pdf);
  // An assertion, since the checks below index words up to 4 and the loop indexes order by the
  // same count.
  ASSERT_EQ(words.size(), 5u);
  const char* order[] = {"alpha", "beta", "gamma", "right", "after"};
  for (std::size_t i = 0; i < words.size(); ++i) {
    SCOPED_TRACE(order[i]);
    EXPECT_EQ(words[i].text, order[i]);
    if (i > 0) {
      EXPECT_GT(words[i].yMin, words[i - 1].yMin + 5) << "each on a line below";
    }
    // This covers "after" too: it is drawn outside the box but starts at x1 and is shorter than
    // the box is wide.
    EXPECT_LE(words[i].xMax, x2 + 1.0) << "inside the box";
  }
  EXPECT_NEAR(words[0].xMin, x1, 1.5) << "left-aligned from the box's left";
  EXPECT_NEAR(words[3].xMax, x2, 3.0) << "right-aligned to the box's right";
  EXPECT_GT(words[0].yMin, y1 - 1.0);
  // The current Y is a blank line below the text's last line.
  EXPECT_GT(words[4].yMin - words[3].yMin, 1.5 * lineHeight);

  const auto fonts = RunTool({"pdffonts", pdf});
  EXPECT_NE(fonts.output.find("Bold"), std::string::npos) << fonts.output;
}

TEST_F(PdfRichTextToolsTest, AFileWithoutTextDrawsNothingAndMovesNothing) {
  TPdfBox box;
  box.SetFileName(Path("empty.pdf"));
  box.BeginDoc();
  TPdfCanvas& c = box.Canvas();
  // The first text gives a file of zero bytes, the second a well-formed RTF group with no text in
  // it.
  for (const char* text : {"", R"({\rtf1\ansi })"}) {
    SCOPED_TRACE(text);
    const std::string rtf = WriteRtf("empty.rtf", text);
    const int y = c.CurrentY();
    // The size of the page's content is the witness: drawing even an empty text block would add
    // bytes to it.
    const std::size_t before = c.PageContent().size();
    EXPECT_FALSE(c.DrawRichTextFromFile(100, 100, 1000, 0, rtf));
    EXPECT_EQ(c.CurrentY(), y);
    EXPECT_EQ(c.PageContent().size(), before);
    // Made anew in each round, so records from one text cannot pass for those of the next.
    page::PageDisplayList metafile;
    metafile.Width = 300;
    metafile.Height = 200;
    EXPECT_FALSE(c.LoadRtfToMetafile(rtf, metafile));
    EXPECT_TRUE(metafile.Records.empty());
  }
  box.EndDoc();
}

TEST_F(PdfRichTextToolsTest, TheMetafileKeepsItsSizeAndHoldsTheTextsAsTexts) {
  const std::string rtf = WriteRtf("words.rtf", kRtf);
  TPdfBox box;
  box.SetFileName(Path("metafile.pdf"));
  box.BeginDoc();
  page::PageDisplayList metafile;
  metafile.Width = 60;
  metafile.Height = 400;
  ASSERT_TRUE(box.Canvas().LoadRtfToMetafile(rtf, metafile));
  box.EndDoc();
  EXPECT_EQ(metafile.Width, 60);
  EXPECT_EQ(metafile.Height, 400);
  std::string texts;
  // Records hold several kinds of drawing step; only the texts are gathered. The bar after each
  // shows where a record ends, so one record "alpha beta" would not pass for two.
  for (const page::PageRecord& record : metafile.Records)
    if (const auto* text = std::get_if<page::TextRecord>(&record)) {
      texts += text->Text + "|";
      EXPECT_LE(text->Origin.X, metafile.Width) << text->Text;
    }
  EXPECT_EQ(texts, "alpha|beta|gamma|right|");
}

}  // namespace
}  // namespace qy
