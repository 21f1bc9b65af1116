// TPdfFont: a TrueType font as a font resource of the PDF file, with its
// widths, descriptor, optional embedded font file and encoding. The objects
// are written when the document closes: an embedded font file then holds
// only the glyphs the document drew.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/pdf/pdf_types.h"
#include "platform/fonts/font_service.h"

namespace qy {

class TPdfCanvas;

class TPdfFont {
 public:
  // Creates the font of `canvas` for `font`; `position` is its place in the
  // canvas's font list (resource name "/F" + position). Run RegisterFont next.
  TPdfFont(TPdfCanvas& canvas, const TPdfCanvasFont& font, int position);

  // Reads the metrics and numbers the font object; WriteFonts writes it.
  void RegisterFont();
  // Writes the objects of every font of a document, each embedded font file
  // once for the fonts of its face: a subset of the glyphs they drew when
  // `subset`, else the whole file (a form's fields draw what the user types).
  static void WriteFonts(TPdfCanvas& canvas, const std::vector<std::unique_ptr<TPdfFont>>& fonts,
                         bool subset);
  // Notes the codes of a text drawn with the font: their glyphs go into the
  // embedded subset.
  void MarkUsed(std::string_view codes) {
    for (char c : codes) used_[static_cast<unsigned char>(c)] = true;
  }
  // MarkUsed, writing the codes at `at` on the way as a PDF string's bytes
  // (a byte with an entry in `escapes` as a backslash and that entry): one
  // pass over a short text instead of two. Returns the end.
  char* MarkUsedWriting(char* at, std::string_view codes, const std::array<char, 256>& escapes) {
    // Most strings have no byte to escape: copied as they are while noting
    // whether one has, and written again escaped only then.
    char escaped = 0;
    const std::size_t n = codes.size();
#pragma GCC unroll 4
    for (std::size_t i = 0; i < n; ++i) {
      const auto code = static_cast<unsigned char>(codes[i]);
      used_[code] = true;
      at[i] = static_cast<char>(code);  // not read again after the store above
      escaped |= escapes[code];
    }
    if (escaped == 0) return at + n;
    for (char c : codes) {
      if (const char escape = escapes[static_cast<unsigned char>(c)]; escape != 0)
        *at++ = '\\', *at++ = escape;
      else *at++ = c;
    }
    return at;
  }

  static std::string MakeId(const TPdfCanvasFont& font);
  static std::string MakePdfFontId(const TPdfCanvasFont& font);
  static std::string EncodeSpaces(const std::string& name);
  // The character set used for a requested one (the default set follows the
  // system's ANSI code page); -1 when the set is not supported.
  static int EffectiveCharset(int charset);
  // Right-to-left class of a character set: 2 Hebrew, 1 Arabic, 0 otherwise.
  static int RtlClassOf(int charset);
  // Marks the codes a Differences table gives glyph names as right-to-left.
  // Throws std::invalid_argument on a malformed line.
  static void AssignRTLChars(int rtlClass, const std::vector<std::string>& lines);
  static bool IsRtlChar(int rtlClass, unsigned char code);
  // The Differences lines of a character set (empty for the Western set).
  static const std::vector<std::string>& Differences(int charset);

  // UTF-8 text in the font's code page; each character the page lacks
  // becomes "?" and is added to `missing`.
  std::string Encode(const std::string& text, std::vector<char32_t>* missing) const;
  // Whether a text with characters the font's code page lacks goes in parts
  // in other code pages: not for a symbol font (its codes are not
  // characters) nor a right-to-left set (its text is laid out whole).
  bool TakesOtherCodePages() const {
    return TakesOtherCodePages(charset_, symbolic_, face_ && face_->IsSymbol());
  }
  static bool TakesOtherCodePages(int charset, bool symbolicName, bool symbolFace) {
    return charset >= 0 && RtlClassOf(charset) == 0 && !symbolicName && !symbolFace;
  }
  // The characters a code-page text draws with (what its widths are read for):
  // the code page's characters, or the codes themselves for a symbol font.
  std::u32string GlyphCodes(std::string_view codes) const;
  static std::u32string GlyphCodes(std::string_view codes, int codePage, bool symbol);

  const std::string& Id() const { return id_; }
  const std::string& BaseFontName() const { return baseFont_; }
  const std::string& ResourceName() const { return resourceName_; }
  int Charset() const { return charset_; }
  int CodePage() const;
  int RtlClass() const { return rtlClass_; }
  bool Symbolic() const { return symbolic_; }
  bool Embedded() const { return embedded_; }
  int FirstChar() const { return firstChar_; }
  int LastChar() const { return lastChar_; }
  double AscentRatio() const { return ascentRatio_; }
  double UnderlineThickness() const { return underlineSize_; }
  double UnderlinePosition() const { return underlinePos_; }
  double StrikeOutThickness() const { return strikeoutSize_; }
  double StrikeOutPosition() const { return strikeoutPos_; }
  int FontObject() const { return fontObject_; }
  const fonts::FontFace& Face() const { return *face_; }

 private:
  void AssignCharset();
  // The characters whose glyphs the drawn codes need (both forms of a
  // symbol font's codes: its own and the private area's).
  void AddUsedCharacters(std::vector<char32_t>& out) const;
  void WriteFontDesc(int fontFileObject, const std::string& tag);
  int WriteFontEncoding();

  TPdfCanvas& canvas_;
  TPdfCanvasFont font_;
  std::shared_ptr<const fonts::FontFace> face_;
  std::string name_, id_, baseFont_, resourceName_;
  int charset_ = 0, rtlClass_ = 0;
  bool symbolic_ = false, embedded_ = false;
  int firstChar_ = 32, lastChar_ = 255;
  fonts::TextMetrics metrics_;
  fonts::OutlineMetrics outline_;
  double scale_ = 1, ascentRatio_ = 0;
  double underlineSize_ = 0, underlinePos_ = 0, strikeoutSize_ = 0, strikeoutPos_ = 0;
  int encodingObject_ = 0, fontObject_ = 0;
  std::array<bool, 256> used_{};
};

}  // namespace qy
