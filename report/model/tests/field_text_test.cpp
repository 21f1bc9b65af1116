// Text work of printed fields: parameters, word wrap and rotated start points.
#include "report/model/field_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/utf8.h"
#include "report/model/report_field.h"
#include "report/model/text_bytes.h"

namespace qy {
namespace {

// Ten pixels a character.
std::int32_t Fixed(const std::string& s) { return std::int32_t(utf8::Length(s)) * 10; }

TEST(FieldText, TheQuickByteLooksAnswerAsAPlainSearchDoes) {
  // Every byte value at every place of texts of every length up to 24, on a
  // background of each kind (letters, control bytes, UTF-8 bytes, the bytes
  // looked for), compared with a plain search of the text.
  struct TLook {
    const char* what;
    std::function<bool(std::string_view)> quick, plain;
  };
  const auto below = [](unsigned limit) {
    return [limit](std::string_view t) {
      for (unsigned char c : t)
        if (c < limit) return true;
      return false;
    };
  };
  const auto either = [](std::string_view t) {
    return t.find(':') != std::string_view::npos || t.find('@') != std::string_view::npos;
  };
  const TLook kLooks[] = {
      {"below '\\r' + 1", [](std::string_view t) { return textbytes::AnyByteBelow(t, '\r' + 1); },
       below('\r' + 1)},
      {"below 1", [](std::string_view t) { return textbytes::AnyByteBelow(t, 1); }, below(1)},
      {"below 128", [](std::string_view t) { return textbytes::AnyByteBelow(t, 128); }, below(128)},
      {"':' or '@'", [](std::string_view t) { return textbytes::AnyByteOf(t, ':', '@'); }, either},
  };
  const char kBackgrounds[] = {'a', ' ', '\x0e', '\x7f', '\x80', '\xff', '9', ';', '?', 'A'};
  for (const TLook& look : kLooks) {
    SCOPED_TRACE(look.what);
    int wrong = 0;
    for (char background : kBackgrounds)
      for (std::size_t n = 0; n <= 24; ++n) {
        std::string text(n, background);
        ASSERT_EQ(look.quick(text), look.plain(text)) << n << " bytes";
        for (std::size_t at = 0; at < n; ++at)
          for (int byte = 0; byte < 256; ++byte) {
            text[at] = char(byte);
            if (look.quick(text) != look.plain(text) && ++wrong <= 5)
              ADD_FAILURE() << "byte " << byte << " at " << at << " of " << n << " on "
                            << int(static_cast<unsigned char>(background));
            text[at] = background;
          }
      }
    EXPECT_EQ(wrong, 0);
  }
  // Read where they lie: a view into a longer text is looked at alone.
  const std::string whole = "abcdefgh:ijklmnop\n";
  EXPECT_FALSE(textbytes::AnyByteOf(std::string_view(whole).substr(0, 8), ':', '@'));
  EXPECT_TRUE(textbytes::AnyByteOf(std::string_view(whole).substr(0, 9), ':', '@'));
  EXPECT_FALSE(textbytes::AnyByteBelow(std::string_view(whole).substr(0, 17), '\r' + 1));
  EXPECT_TRUE(textbytes::AnyByteBelow(whole, '\r' + 1));
}

TEST(FieldText, ParametersAreReplacedAgainUntilNoneIsLeft) {
  const std::vector<std::pair<std::string, std::string>> params{
      {"Name", "{First} {Last}"}, {"First", "Ada"}, {"Last", "King"}, {"Loop", "<{Loop}>"}};
  EXPECT_EQ(SubstituteParams("Dear {Name}, {First}!", params), "Dear Ada King, Ada!");
  EXPECT_EQ(SubstituteParams("{Unknown} stays", params), "{Unknown} stays");
  // A value that brings its own name back ends after a bounded number of passes.
  const std::string looped = SubstituteParams("{Loop}", params);
  EXPECT_EQ(looped.substr(0, 3), "<<<");
  EXPECT_LT(looped.size(), 1000u);
}

struct WrapCase {
  const char* text;
  std::int32_t width;
  std::vector<std::string> lines;
};

TEST(FieldText, LinesBreakAfterTheLastBreakCharacterThatFits) {
  const WrapCase cases[] = {
      {"The quick brown fox jumps over", 100, {"The quick ", "brown fox ", "jumps over"}},
      {"ABCDEFGHIJKLMNOP", 100, {"ABCDEFGHIJ", "KLMNOP"}},
      {"ABC", 5, {"A", "B", "C"}},  // narrower than a character
      {"one\r\ntwo\nthree", 100, {"one", "two", "three"}},
      {"a\rb", 100, {"a", "b"}},  // a lone CR keeps the next character
      {"2024-01-31/x", 60, {"2024-", "01-31/", "x"}},
      {"éèàùçô ab", 40, {"éèàù", "çô ", "ab"}},
      {"", 100, {""}},
  };
  for (const WrapCase& c : cases)
    EXPECT_EQ(WrapText(c.text, c.width, false, Fixed), c.lines) << c.text;
  EXPECT_EQ(WrapText("a b\nc", 10, true, Fixed), std::vector<std::string>{"a b\nc"});
}

TEST(FieldText, WrappingIntoLinesReplacesEveryOldLine) {
  // A field's lines serve again on the next row: nothing of the last row stays.
  std::vector<std::string> lines{"The previous row ", "had three ", "long lines"};
  WrapTextInto("ab", 100, false, Fixed, lines);
  EXPECT_EQ(lines, std::vector<std::string>{"ab"});
  WrapTextInto("one\ntwo three", 50, false, Fixed, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two ", "three"}));
  WrapTextInto("", 50, false, Fixed, lines);
  EXPECT_EQ(lines, std::vector<std::string>{""});
}

struct RotationCase {
  std::int32_t angle;
  TFieldAlignment alignment;
  TVertAlignment vert;
  page::TPoint start;
};

TEST(FieldText, RotatedLinesStartWhereTheyStayInTheirRectangle) {
  // Rectangle 100,200 - 300,500; "0" 20 high; the padded line 120 wide.
  const page::TRect r{100, 200, 300, 500};
  const RotationCase cases[] = {
      {90, faRight, vaTop, {300 - 0 - 20, 200 + 120}},
      {90, faLeft, vaBottom, {100, 500 - 0}},
      {90, faCenter, vaCenter, {190, 410}},
      {-90, faLeft, vaTop, {120, 200}},
      {-90, faRight, vaBottom, {300, 500 - 120}},
      {30, faLeft, vaTop, {100, 260}},        // w sin 30 = 60
      {-30, faCenter, vaCenter, {153, 312}},  // hs 10, hc 17, ws 60, wc 104; 311.5 to even
  };
  for (const RotationCase& c : cases)
    EXPECT_EQ(RotatedTextStart(r, c.angle, 20, 120, c.alignment, c.vert), c.start)
        << c.angle << " " << int(c.alignment) << " " << int(c.vert);
}

}  // namespace
}  // namespace qy
