// A rich-text memo printed on page canvases across two pages and rendered
// to PNG with cairo (rich_memo_page1.png, rich_memo_page2.png in the test's
// build folder, to look at).
#include "output/page/rich_text_canvas.h"

#include <gtest/gtest.h>

#include <string>

#include "output/page/cairo_render.h"
#include "output/page/display_list.h"

namespace qy::page {
namespace {

// Builds a memo with centred, left, justified and right-aligned paragraphs, and enough text to
// overflow one page. RTF font sizes are in half points, so fs32 is 16 points.
std::string MemoRtf() {
  std::string rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
      "{\\colortbl ;\\red200\\green0\\blue0;\\red0\\green0\\blue160;}"
      "\\pard\\qc\\sa120\\b\\fs32 Quarterly \\cf1 letter\\cf0\\b0\\par"
      "\\pard\\sa120\\fs20 Dear \\{Customer\\},\\par";
  for (int i = 1; i <= 6; ++i)
    rtf +=
        "\\pard\\qj\\fi360\\sa120 Paragraph " + std::to_string(i) +
        ": the memo wraps its words at the spaces, {\\i italic}, {\\b bold}, {\\ul underlined} and "
        "{\\f1\\cf2 a serif face in blue} mixed on one line, justified to both edges.\\par";
  // One accent is given as a byte in hex and the euro sign as a Unicode number; the "?" after it
  // is a fallback that must not be printed.
  rtf += "\\pard\\qr\\fs20 Caf\\'e9 \\u8364? 12\\par}";
  return rtf;
}

TEST(RichTextCanvas, AMemoPrintsAcrossTwoPagesAndRenders) {
  rich::TQyRichEdit memo;
  memo.LoadFromText(MemoRtf());
  // Fills the {Customer} field in the text, although the case of the name differs.
  memo.Params = {"customer=Ann Martin"};
  const TRect box{20, 20, 300, 330};
  // Zero means both "start at the beginning" and "all printed", so the loop must test it after
  // printing, not before.
  std::int32_t first = 0;
  std::string printed;
  int pages = 0;
  do {
    PageDisplayList page{320, 350, 96, 96, {}};
    DisplayListCanvas canvas(page);
    canvas.SetFontName("Courier New");  // the canvas's own font is kept
    const std::int32_t bottom = PrintRichText(memo, canvas, box, first);
    EXPECT_LE(bottom, box.Bottom);
    EXPECT_EQ(canvas.Font().Name, "Courier New");
    for (const PageRecord& r : page.Records) {
      const auto* text = std::get_if<TextRecord>(&r);
      ASSERT_NE(text, nullptr);
      EXPECT_GE(text->Origin.X, box.Left);
      EXPECT_GE(text->Origin.Y, box.Top);
      EXPECT_LT(text->Origin.Y, box.Bottom);
      // Pieces are joined before searching, as a phrase may be split over several records.
      printed += text->Text;
    }
    if (pages == 0) {
      const auto& title = std::get<TextRecord>(page.Records.at(0));
      // The piece ends where the colour changes, so the red "letter" is the next record.
      EXPECT_EQ(title.Text, "Quarterly ");
      EXPECT_EQ(title.Font.Weight, 700);
      EXPECT_EQ(title.Font.EmHeight, 21);  // 16 points at 96 dpi
      EXPECT_EQ(std::get<TextRecord>(page.Records.at(1)).Font.Color, RGB(200, 0, 0));
    }
    ++pages;
    SavePageAsPng(page,
                  std::string(RICH_PNG_DIR) + "/rich_memo_page" + std::to_string(pages) + ".png");
    // Ends the loop if printing never reports that it has finished.
    ASSERT_LT(pages, 5);
  } while (first != 0);
  EXPECT_EQ(pages, 2);
  EXPECT_NE(printed.find("Dear Ann Martin,"), std::string::npos);
  EXPECT_NE(printed.find("Paragraph 6"), std::string::npos);
  EXPECT_NE(printed.find("Caf\u00e9 \u20ac 12"), std::string::npos);
  // Each paragraph printed once.
  EXPECT_EQ(printed.find("Paragraph 3"), printed.rfind("Paragraph 3"));
}

}  // namespace
}  // namespace qy::page
