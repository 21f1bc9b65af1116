// The kept measures of a face give the font service's own values: widths to
// the last bit (a field's layout and the page must not move), heights for
// each size asked.
#include "output/pdf/pdf_face_metrics.h"

#include <gtest/gtest.h>

#include <string>

namespace qy {
namespace {

std::u32string Codes(std::string_view text) { return std::u32string(text.begin(), text.end()); }

TEST(PdfFaceMetrics, AsciiWidthsAreTheFacesOwnToTheLastBit) {
  struct Face {
    const char* name;
    bool bold, italic;
  };
  const Face faces[] = {{"Arial", false, false},
                        {"Arial", true, false},
                        {"Times New Roman", false, true},
                        {"Courier New", false, false},
                        {"Symbol", false, false}};
  const std::string texts[] = {
      "",
      "a",
      "Customer 0042",
      "  12,345.67 ",
      "W|i!~\x7F",
      "\t\x01 x",
      std::string(200, 'm') + "The quick brown fox jumps over the lazy dog"};
  const double sizes[] = {1, 7.5, 10, 12, 90, 100, 123.4, -10, 1000};
  for (const Face& f : faces) {
    auto face = fonts::FontService::Instance().Open(f.name, f.bold, f.italic);
    TPdfFaceMetrics metrics(face);
    for (const std::string& text : texts)
      for (double size : sizes)
        ASSERT_EQ(metrics.AsciiTextWidth(text, size), face->TextWidth(Codes(text), size))
            << f.name << " " << f.bold << " \"" << text << "\" at " << size;
  }
}

TEST(PdfFaceMetrics, HeightFollowsTheSizeAsked) {
  auto face = fonts::FontService::Instance().Open("Arial", false, false);
  TPdfFaceMetrics metrics(face);
  for (double size : {10.0, 10.0, 20.0, 10.0, 0.5})
    EXPECT_EQ(metrics.Height(size), face->GetTextMetrics(size).height) << size;
}

}  // namespace
}  // namespace qy
