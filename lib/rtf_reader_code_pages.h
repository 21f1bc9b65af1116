// The Windows code pages RTF texts write their bytes in: the document's
// (\ansicpgN) and each font's (\fcharsetN, \cpgN). Bytes are turned into
// characters through iconv; single-byte code pages are converted once per
// code page, double-byte ones (932, 936, 949, 950, 1361) a character at a
// time. A code page iconv does not know reads as Windows-1252.
#pragma once

#include <array>
#include <map>
#include <memory>

namespace qy::rich {

// The code page of an RTF character set number; 0 when the set names none
// (default, symbol: the document's code page applies). ANSI (0) is Western.
int RtfCharsetCodePage(int charset);

class TRtfCodePages {
 public:
  TRtfCodePages();
  ~TRtfCodePages();
  TRtfCodePages(const TRtfCodePages&) = delete;
  TRtfCodePages& operator=(const TRtfCodePages&) = delete;

  // Whether `b` starts a two-byte character in the code page.
  static bool IsLeadByte(int codePage, unsigned char b);
  // The character of a byte of 0x80 or more; U+FFFD when it stands for none.
  char32_t Single(int codePage, unsigned char b);
  // The character of a lead byte and its trail byte; U+FFFD when none.
  char32_t Double(int codePage, unsigned char lead, unsigned char trail);

 private:
  class TConverter;
  TConverter* Converter(int codePage);

  std::map<int, std::unique_ptr<TConverter>> converters_;
  std::map<int, std::array<char32_t, 128>> singles_;  // by code page, the bytes 0x80 to 0xFF
};

}  // namespace qy::rich
