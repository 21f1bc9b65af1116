// The single-byte Windows code pages of PDF simple fonts: text is UTF-8
// inside the suite and becomes code-page bytes at this edge.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qy::pdfcp {

// The code page of a font character set (0 Western, 238 Central European,
// 204 Cyrillic, 161 Greek, 162 Turkish, 177 Hebrew, 178 Arabic, 186 Baltic);
// 1252 for any other.
int CodePageOfCharset(int charset);

// The font character set of a code page 1250 to 1257 (0 for any other).
int CharsetOfCodePage(int codePage);

// The system's ANSI code page, from the language of the user's locale
// (LC_ALL, LC_CTYPE, LANG): 1250 to 1257, or 1252. A value set through
// SetAnsiCodePage takes its place (0 goes back to the locale's).
int AnsiCodePage();
void SetAnsiCodePage(int codePage);

// The character of a byte in the code page; 0 for a byte the page leaves
// undefined.
char32_t ToUnicode(int codePage, unsigned char code);

// UTF-8 text (text that is not valid UTF-8 is taken as Windows-1252) in the
// code page. A character the page lacks becomes "?" and is added to
// `missing` when given.
std::string FromUtf8(std::string_view text, int codePage, std::vector<char32_t>* missing = nullptr);

// A part of a text in one code page.
struct CodePageRun {
  int codePage;
  std::string codes;  // the part's characters in the code page
};

// UTF-8 text split into parts each in one of the code pages 1250 to 1257 that
// holds all its characters, as few parts as can be; `preferred` is taken
// first where another page would do no better. A character no page holds
// becomes "?" in the part it falls in and is added to `missing`.
std::vector<CodePageRun> SplitByCodePage(std::string_view text, int preferred,
                                         std::vector<char32_t>& missing);

// The characters of a UTF-8 text.
std::u32string DecodeUtf8(std::string_view text);

}  // namespace qy::pdfcp
