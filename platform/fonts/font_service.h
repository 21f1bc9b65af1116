// The font service: fontconfig chooses the font file for a face name and a
// style, FreeType reads its metrics, advances and data. Every size is given in
// points and every length returned is in pixels of the fixed 96 dpi screen, so
// text lays out the same on every machine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qy::fonts {

inline constexpr int kScreenDpi = 96;

// Windows-style pitch-and-family bits.
enum : std::uint8_t {
  TMPF_VARIABLE_PITCH = 0x01,  // set for proportional fonts
  TMPF_TRUETYPE = 0x04,
  FF_ROMAN = 0x10,
  FF_SWISS = 0x20,
  FF_MODERN = 0x30,
  FF_SCRIPT = 0x40,
  FF_DECORATIVE = 0x50,
};

// Metrics of a font at one size, in screen pixels.
struct TextMetrics {
  double height = 0, ascent = 0, descent = 0;
  double internalLeading = 0, externalLeading = 0;
  double aveCharWidth = 0, maxCharWidth = 0;
  int weight = 400;
  bool italic = false;
  int firstChar = 32, lastChar = 255;  // single-byte codes the font covers
  std::uint8_t pitchAndFamily = 0;
  bool trueType = false;  // TrueType outlines (not CFF, not bitmaps)
};

// Outline metrics of a font at one size, in screen pixels.
struct OutlineMetrics {
  double emSquare = 0;  // design units per em
  int italicAngle = 0;  // tenths of a degree, negative when leaning right
  unsigned fsType = 0;  // embedding licence bits of the font
  bool embeddingRestricted = false;
  double underscoreSize = 0, underscorePosition = 0;  // position < 0: below the baseline
  double strikeoutSize = 0, strikeoutPosition = 0;
};

// Widths of one character: A + B + C is its advance.
struct ABCWidth {
  double a = 0, b = 0, c = 0;
  double Advance() const { return a + b + c; }
};

// One font file chosen for a face name and style. Safe to share between
// threads.
class FontFace {
 public:
  virtual ~FontFace() = default;
  virtual const std::string& FamilyName() const = 0;  // family of the file chosen
  virtual const std::string& FilePath() const = 0;
  virtual TextMetrics GetTextMetrics(double sizePt) const = 0;
  virtual OutlineMetrics GetOutlineMetrics(double sizePt) const = 0;
  // Widths of a character; a character the font lacks gets its missing glyph's.
  virtual ABCWidth CharABCWidth(char32_t ch, double sizePt) const = 0;
  // std::lrint(CharABCWidth(ch, sizePt).Advance() * factor), as a document's
  // width table writes it. A face may answer from its advance table without
  // loading the glyph where the answer is the same.
  virtual long RoundedAdvance(char32_t ch, double sizePt, double factor) const;
  // Sum of the advances of the characters (no kerning, as single-byte text is
  // drawn).
  virtual double TextWidth(std::u32string_view text, double sizePt) const = 0;
  // The advance of a character in the font's design units (TextWidth's sum
  // before scaling): callers that keep their own tables read it once.
  virtual double DesignAdvance(char32_t ch) const = 0;
  virtual bool HasChar(char32_t ch) const = 0;
  // A symbol font: its characters are single-byte codes, not Unicode.
  virtual bool IsSymbol() const = 0;
  // The whole font file, as embedded into documents.
  virtual std::string FontData() const = 0;
};

class FontService {
 public:
  static FontService& Instance();
  // The font file for the face and style; never null (fontconfig substitutes
  // a face that is not installed). Throws std::runtime_error when no font at
  // all can be found.
  virtual std::shared_ptr<const FontFace> Open(const std::string& face, bool bold, bool italic) = 0;
  // The family name as the installed font list spells it, found without regard
  // to case; empty when no installed family has that name.
  virtual std::string ListedFamilyName(const std::string& face) = 0;
  virtual ~FontService() = default;
};

// Pixels of the screen per point of size.
inline constexpr double PixelsPerPoint() { return kScreenDpi / 72.0; }

}  // namespace qy::fonts
