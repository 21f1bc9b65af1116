// Rich text as the memo fields hold it: paragraphs of styled runs. The text
// is kept as one character sequence with a font per character, so that a
// placeholder replaced in the middle of a run, or across runs, keeps the
// formatting of its first character.
//
// Positions count characters (code points); every paragraph end counts as one
// character, as the rich edit control counts them, so a position handed back
// by printing can be given again to continue on the next page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/conversions.h"

namespace qy::rich {

// Sizes are whole points: the page canvas draws fonts of whole points, and
// text is measured at the size it is drawn.
struct TRichFont {
  std::string Face = "Arial";
  std::int32_t Size = 10;  // points
  TColor Color = 0;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  bool operator==(const TRichFont&) const = default;
};

enum class TRichAlignment : std::uint8_t { raLeft, raCenter, raRight, raJustify };

// Indents, spacing and tab stops in twips (1/1440 inch), as RTF gives them.
// FirstIndent is added to LeftIndent on a paragraph's first line (negative:
// a hanging first line). Tab stops are measured from the box's left edge, in
// rising order; past the last one, a stop every half inch.
struct TRichParagraphFormat {
  TRichAlignment Alignment = TRichAlignment::raLeft;
  std::int32_t LeftIndent = 0, RightIndent = 0, FirstIndent = 0;
  std::int32_t SpaceBefore = 0, SpaceAfter = 0;
  std::vector<std::int32_t> TabStops;
  bool operator==(const TRichParagraphFormat&) const = default;
};

// A run's text is UTF-8; "\t" is a tab and "\v" a line break inside the paragraph.
struct TRichRun {
  std::string Text;
  TRichFont Font;
  bool operator==(const TRichRun&) const = default;
};

struct TRichParagraph {
  TRichParagraphFormat Format;
  std::vector<TRichRun> Runs;
};

// Characters with a meaning of their own in the text.
inline constexpr char32_t kRichParagraphEnd = U'\n';
inline constexpr char32_t kRichLineBreak = U'\v';
inline constexpr char32_t kRichTab = U'\t';

class TRichDocument {
 public:
  // An empty document whose end mark carries `font`.
  explicit TRichDocument(const TRichFont& font = {});

  // Appends text in `font`; "\n" (or "\r\n") ends the current paragraph.
  void Append(std::string_view utf8, const TRichFont& font);
  void Append(char32_t ch, const TRichFont& font);
  // Ends the current paragraph; the new one takes the same format.
  void EndParagraph(const TRichFont& font);
  // The format of the current (last) paragraph.
  void SetParagraphFormat(const TRichParagraphFormat& format);
  // The font of the end mark: the font an empty last paragraph is measured in.
  void SetEndFont(const TRichFont& font);
  // Drops one paragraph end closing the text (an RTF text ends its last
  // paragraph with one; the control holds no empty paragraph after it).
  void DropFinalParagraphEnd();

  // Characters, paragraph ends included.
  std::size_t Length() const { return text_.size(); }
  bool Empty() const { return text_.empty(); }
  std::u32string_view Text() const { return text_; }
  // The font of the character at `pos`; at Length(), the end mark's.
  const TRichFont& FontAt(std::size_t pos) const { return fonts_[fontOf_[pos]]; }
  std::uint32_t FontIndexAt(std::size_t pos) const { return fontOf_[pos]; }
  const TRichFont& Font(std::uint32_t index) const { return fonts_[index]; }
  // The format of the paragraph holding `pos`.
  const TRichParagraphFormat& FormatAt(std::size_t pos) const;
  // Paragraphs are numbered from 0; the one holding `pos`, and a paragraph's format.
  std::size_t ParagraphIndexAt(std::size_t pos) const;
  const TRichParagraphFormat& ParagraphFormat(std::size_t paragraph) const {
    return formats_[paragraph];
  }

  // The paragraphs as styled runs (the view callers and tests read).
  std::vector<TRichParagraph> Paragraphs() const;
  // The text in UTF-8, paragraphs separated by "\n".
  std::string PlainText() const;

  // The first position at or after `from` where `pattern` stands, letters of
  // ASCII and Latin-1 compared without regard to case; npos when none.
  std::size_t FindNoCase(std::u32string_view pattern, std::size_t from) const;
  // Replaces `count` characters at `pos` by `utf8`, which takes the font of
  // the first character replaced; "\n" in it starts paragraphs of the
  // same format. Answers the position after the inserted text.
  std::size_t Replace(std::size_t pos, std::size_t count, std::string_view utf8);

 private:
  std::uint32_t FontIndex(const TRichFont& font);

  std::u32string text_;
  std::vector<std::uint32_t> fontOf_;  // one per character, and one for the end mark
  std::vector<TRichFont> fonts_;       // the distinct fonts used
  std::unordered_map<std::string, std::uint32_t> fontIndex_;  // a font's key to its index
  std::vector<TRichParagraphFormat> formats_;                 // one per paragraph
};

}  // namespace qy::rich
