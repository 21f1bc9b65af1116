// The writer's own building blocks: cipher, ASCII85, code pages and
// the text encoders of the canvas.
#include <gtest/gtest.h>
#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include "output/pdf/QyExport.h"
#include "output/pdf/pdf_codepage.h"
#include "output/pdf/pdf_crypto.h"
#include "output/pdf/pdf_filters.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/utf8.h"

namespace qy {
namespace {

std::string Hex(const std::string& bytes) { return TPdfCanvas::EncodeHexaText(bytes); }

TEST(PdfCrypto, Rc4MatchesTheReferenceVectorsAndIsItsOwnInverse) {
  EXPECT_EQ(Hex(pdfcrypto::Rc4("Key", "Plaintext")), "<BBF316E8D940AF0AD3>");
  EXPECT_EQ(Hex(pdfcrypto::Rc4("Wiki", "pedia")), "<1021BF0420>");
  EXPECT_EQ(Hex(pdfcrypto::Rc4("Secret", "Attack at dawn")), "<45A01F645FC35B383552544B9BF5>");
  const std::string longText(1000, 'x');  // no length limit
  EXPECT_EQ(pdfcrypto::Rc4("k", pdfcrypto::Rc4("k", longText)), longText);
}

TEST(PdfFilters, Ascii85) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "~>"},
      {"Man ", "9jqo^~>"},
      {std::string(4, '\0'), "z~>"},
      {std::string(8, '\0') + "Man", "zz9jqo~>"},  // three final bytes: four characters
      {"M", "9`~>"},
      {"\xFF\xFF\xFF\xFF", "s8W-!~>"},
  };
  for (const auto& [input, encoded] : cases) {
    std::string out;
    Ascii85EncodeStream(input, out);
    EXPECT_EQ(out, encoded);
  }
}

TEST(PdfCodePage, Utf8BecomesTheFontCodePage) {
  std::vector<char32_t> missing;
  EXPECT_EQ(pdfcp::FromUtf8("Été à Noël €", 1252, &missing), "\xC9t\xE9 \xE0 No\xEBl \x80");
  EXPECT_TRUE(missing.empty());
  EXPECT_EQ(pdfcp::FromUtf8("Привет", 1251), "\xCF\xF0\xE8\xE2\xE5\xF2");
  EXPECT_EQ(pdfcp::FromUtf8("Łódź", 1250), "\xA3\xF3\x64\x9F");
  // A character the page lacks becomes "?" and is reported.
  EXPECT_EQ(pdfcp::FromUtf8("a€Ж", 1253, &missing), "a\x80?");
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0], U'Ж');
  // Text that is not UTF-8 is read as Windows-1252.
  EXPECT_EQ(pdfcp::FromUtf8("caf\xE9", 1252), "caf\xE9");
  EXPECT_EQ(pdfcp::ToUnicode(1252, 0x80), U'€');
  EXPECT_EQ(pdfcp::ToUnicode(1252, 0x81), 0u);
}

// A text in parts by code page: as few parts as can be, the preferred page
// where another would do no better, "?" for a character no page holds.
TEST(PdfCodePage, ATextSplitsIntoTheFewestCodePageParts) {
  struct Case {
    const char* text;
    int preferred;
    std::vector<std::pair<int, std::string>> parts;
    std::u32string missing;
  };
  const Case cases[] = {
      {"Łódź",
       1252,
       {{1250,
         "\xA3\xF3"
         "d\x9F"}},
       U""},
      {"é Łó", 1252, {{1250, "\xE9 \xA3\xF3"}}, U""},  // not "é " in 1252 then 1250
      {"é Ж é", 1250, {{1250, "\xE9 "}, {1251, "\xC6 "}, {1250, "\xE9"}}, U""},
      {"é", 1257, {{1257, "\xE9"}}, U""},  // 1250 and 1252 hold it too
      {"Ω Ş 中😀", 1252, {{1253, "\xD9 "}, {1250, "\xAA ??"}}, U"中😀"},
      {"中", 1251, {{1251, "?"}}, U"中"},
  };
  for (const Case& c : cases) {
    std::vector<char32_t> missing;
    std::vector<std::pair<int, std::string>> parts;
    for (const auto& part : pdfcp::SplitByCodePage(c.text, c.preferred, missing))
      parts.emplace_back(part.codePage, part.codes);
    EXPECT_EQ(parts, c.parts) << c.text;
    EXPECT_EQ(std::u32string(missing.begin(), missing.end()), c.missing) << c.text;
  }
}

// Every code page a font can use agrees with Python's codecs on every code,
// both ways: the Hebrew letters of 1255 as much as the Western page.
TEST(PdfCodePage, EveryCodePageAgreesWithPythonsCodecs) {
  const auto python = testing::RunTool({"python3", "-c",
                                        "for cp in range(1250, 1258):\n"
                                        "    for b in range(128, 256):\n"
                                        "        try:\n"
                                        "            u = ord(bytes([b]).decode('cp%d' % cp))\n"
                                        "        except UnicodeDecodeError:\n"
                                        "            u = 0\n"
                                        "        print(cp, b, u)\n"});
  ASSERT_EQ(python.exitCode, 0) << python.output;
  std::istringstream lines(python.output);
  int codePage = 0, code = 0, count = 0;
  unsigned long ch = 0;
  while (lines >> codePage >> code >> ch) {
    ++count;
    EXPECT_EQ(pdfcp::ToUnicode(codePage, static_cast<unsigned char>(code)), ch)
        << codePage << " " << code;
    if (ch == 0) continue;
    std::string text;
    utf8::Append(text, static_cast<char32_t>(ch));
    EXPECT_EQ(pdfcp::FromUtf8(text, codePage), std::string(1, static_cast<char>(code)))
        << codePage << " " << code;
  }
  EXPECT_EQ(count, 8 * 128);
}

TEST(PdfCodePage, AnsiCodePageFollowsTheSettingOrTheLocale) {
  pdfcp::SetAnsiCodePage(1251);
  EXPECT_EQ(pdfcp::AnsiCodePage(), 1251);
  EXPECT_EQ(TPdfFont::EffectiveCharset(kDefaultCharset), 204);
  pdfcp::SetAnsiCodePage(1252);
  EXPECT_EQ(TPdfFont::EffectiveCharset(kDefaultCharset), 0);
  pdfcp::SetAnsiCodePage(0);
  EXPECT_EQ(TPdfFont::EffectiveCharset(2), -1);  // the symbol set is refused
  EXPECT_EQ(TPdfFont::EffectiveCharset(238), 238);

  // Without a setting, the language of the locale: LC_ALL, else LC_CTYPE,
  // else LANG. The process reads it once, so each case runs in a new one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char *all, *ctype, *lang;
    int codePage;
  };
  const Case cases[] = {
      {"ru_RU.UTF-8", "pl_PL.UTF-8", "el_GR.UTF-8", 1251},
      {"", "pl_PL.UTF-8", "el_GR", 1250},
      {nullptr, nullptr, "el_GR.UTF-8", 1253},
      {nullptr, nullptr, "he", 1255},
      {nullptr, nullptr, "lt_LT@euro", 1257},
      {nullptr, "tr_TR", nullptr, 1254},
      {nullptr, nullptr, "fr_FR.UTF-8", 1252},
      {"C", nullptr, "ru_RU", 1252},
      {nullptr, nullptr, nullptr, 1252},
  };
  const char* const names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::vector<std::optional<std::string>> saved;
  for (const char* name : names)
    saved.push_back(std::getenv(name) ? std::optional<std::string>(std::getenv(name))
                                      : std::nullopt);
  for (const Case& c : cases) {
    const char* const values[] = {c.all, c.ctype, c.lang};
    for (int i = 0; i < 3; ++i) values[i] ? ::setenv(names[i], values[i], 1) : ::unsetenv(names[i]);
    EXPECT_EXIT(std::exit(pdfcp::AnsiCodePage() - 1250),
                ::testing::ExitedWithCode(c.codePage - 1250), "")
        << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
  for (int i = 0; i < 3; ++i)
    saved[i] ? ::setenv(names[i], saved[i]->c_str(), 1) : ::unsetenv(names[i]);
}

// Numbers as the library's fixed notation with three decimals writes them,
// trailing zeros and a minus before zero dropped.
std::string LibraryPdfNumber(double v) {
  char buf[400];
  std::string s(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3).ptr);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

TEST(PdfCanvasEncoders, NumbersAsTheLibraryWritesThem) {
  std::vector<double> values = {
      0.0005,     0.0015,         0.0625,     1.0625,  2.0625,   -2.0625,
      0.9995,     999.9995,       -0.0004999, -0.0005, 796.95,   842 - 36 - 10 * 0.905,
      1e11 + 0.5, 999999999999.9, 1e12,       3e15,    -7.25e13, 1e300,
      1.0 / 3,    2.0 / 3,        0.1 + 0.2};
  for (int k = -3000; k <= 3000; ++k) values.push_back(k / 1000.0);  // every decimals text
  std::mt19937_64 random(144);
  for (int i = 0; i < 20000; ++i) {
    values.push_back(std::ldexp(double(random() >> 11), int(random() % 60) - 70));
    values.push_back(-double(random() % 2000000) / 8000);  // exact halves of thousandths
  }
  for (double v : values) ASSERT_EQ(TPdfCanvas::PdfFloatToStr(v), LibraryPdfNumber(v)) << v;
}

TEST(PdfFilters, OneDeflaterServesStreamAfterStream) {
  std::string page;
  for (int i = 0; i < 2000; ++i)
    page += "BT\n/F0 10 Tf\n0 0 0 rg\n" + std::to_string(i * 7 % 595) + " 700 Td\n(Row " +
            std::to_string(i) + ") Tj\nET\n";
  const std::string streams[] = {std::string(5000, 'a'), std::string(),
                                 std::string("BT /F0 10 Tf ET\n"), page};
  TDeflater deflater(1);
  for (const std::string& data : streams) EXPECT_EQ(deflater.Compress(data), Deflate(data, 1));
  // A smaller window and hash table: still zlib streams of the same bytes.
  TDeflater small(1, 14, 5);
  for (const std::string& data : streams) {
    const std::string packed = small.Compress(data);
    std::string unpacked(data.size() + 1, '\0');
    uLongf size = static_cast<uLongf>(unpacked.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &size,
                         reinterpret_cast<const Bytef*>(packed.data()),
                         static_cast<uLong>(packed.size())),
              Z_OK);
    unpacked.resize(size);
    EXPECT_EQ(unpacked, data);
  }
}

TEST(PdfCanvasEncoders, NumbersColoursNamesAndStrings) {
  EXPECT_EQ(TPdfCanvas::PdfFloatToStr(0), "0");
  EXPECT_EQ(TPdfCanvas::PdfFloatToStr(2.5), "2.5");
  EXPECT_EQ(TPdfCanvas::PdfFloatToStr(595.27559), "595.276");
  EXPECT_EQ(TPdfCanvas::PdfFloatToStr(-0.0001), "0");
  EXPECT_EQ(TPdfCanvas::PdfFloatToStr(-12.1), "-12.1");
  EXPECT_EQ(TPdfCanvas::ColorDef(PdfRGB(255, 0, 128)), "1 0 0.502 ");
  EXPECT_EQ(TPdfCanvas::ColorDef(kPdfSystemColor | 5), "1 1 1 ");  // the window colour
  EXPECT_EQ(TPdfCanvas::EncodeName("A B#é"), "A#20B#23#C3#A9");
  EXPECT_EQ(TPdfCanvas::EncodeName("F(1)/[x]"), "F#281#29#2F#5Bx#5D");
  EXPECT_EQ(TPdfFont::EncodeSpaces("Times New Roman"), "Times#20New#20Roman");
  EXPECT_EQ(TPdfCanvas::EncodeHexaText("\x01\xAB"), "<01AB>");

  TPdfBox box;
  EXPECT_EQ(box.Canvas().EncodeText("a(b)c\\d\n\t\r\b\f", 0, 0), "(a\\(b\\)c\\\\d\\n\\t\\r\\b\\f)");
}

TEST(PdfCanvasEncoders, RightToLeftLayout) {
  // Hebrew letters alef, bet, gimel (codes 224..226 of code page 1255).
  TPdfFont::AssignRTLChars(2, TPdfFont::Differences(177));
  EXPECT_TRUE(TPdfFont::IsRtlChar(2, 224));
  EXPECT_TRUE(TPdfFont::IsRtlChar(2, 250));
  EXPECT_FALSE(TPdfFont::IsRtlChar(2, 'A'));
  EXPECT_EQ(TPdfCanvas::ComputeBiDirectionalLayout("\xE0\xE1\xE2 123", 2), " 123\xE2\xE1\xE0");
  EXPECT_EQ(TPdfCanvas::ComputeBiDirectionalLayout("abc", 0), "abc");
  EXPECT_THROW(TPdfFont::AssignRTLChars(2, {"12x/a"}), std::invalid_argument);
  EXPECT_THROW(TPdfFont::AssignRTLChars(2, {"nothing"}), std::invalid_argument);
}

}  // namespace
}  // namespace qy
