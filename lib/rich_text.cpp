/*
 * Keeps a document as one sequence of code points with side tables that must change together with
 * it. The font table has one entry per character plus a last one for the end mark, and the format
 * table has one entry more than there are paragraph ends. Append, DropFinalParagraphEnd and
 * Replace each update all three, since lookups index the tables without checking. A position's
 * paragraph is found by counting the ends before it.
 */
#include "lib/rich_text.h"

#include <algorithm>

#include "platform/utf8.h"

namespace qy::rich {

namespace {

// Letters of ASCII and Latin-1 to lower case; other characters as they are.
char32_t RichFoldCase(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  // 0xD7 is the multiplication sign; adding 32 would make it equal to the division sign, 0xF7.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

// Two fonts share an index when their keys match, so each field of TRichFont has to be in the key.
// The zero character ends the face name: without it, "Arial1" in size 2 and "Arial" in size 12
// would both begin "Arial12".
std::string RichFontKey(const TRichFont& f) {
  const int style =
      (f.Bold ? 1 : 0) | (f.Italic ? 2 : 0) | (f.Underline ? 4 : 0) | (f.StrikeOut ? 8 : 0);
  return f.Face + '\0' + std::to_string(f.Size) + '/' + std::to_string(f.Color) + '/' +
         std::to_string(style);
}

std::u32string RichDecode(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = utf8::Next(utf8, i);
    if (c == U'\r') {
      // CR LF and a lone CR both end a paragraph.
      if (i < utf8.size() && utf8[i] == '\n') continue;
      out.push_back(kRichParagraphEnd);
      continue;
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

// Even an empty document has one paragraph format and the end mark's font entry, which Append and
// SetParagraphFormat rely on.
TRichDocument::TRichDocument(const TRichFont& font) : fonts_{font}, formats_(1) {
  fontOf_.push_back(0);
  fontIndex_.emplace(RichFontKey(font), 0);
}

std::uint32_t TRichDocument::FontIndex(const TRichFont& font) {
  // The last font used comes first: runs append character after character.
  const std::uint32_t last = fontOf_.empty() ? 0 : fontOf_.back();
  if (fonts_[last] == font) return last;
  // The size of the list is the index a new font gets, so the font must be pushed exactly when its
  // key was added.
  const auto [it, added] =
      fontIndex_.try_emplace(RichFontKey(font), static_cast<std::uint32_t>(fonts_.size()));
  if (added) fonts_.push_back(font);
  return it->second;
}

void TRichDocument::Append(char32_t ch, const TRichFont& font) {
  const std::uint32_t f = FontIndex(font);
  text_.push_back(ch);
  // The end mark's entry stays last.
  fontOf_.insert(fontOf_.end() - 1, f);
  // The closed paragraph keeps its format and the new one starts with a copy, which
  // SetParagraphFormat can then change alone.
  if (ch == kRichParagraphEnd) formats_.push_back(formats_.back());
}

void TRichDocument::Append(std::string_view utf8, const TRichFont& font) {
  for (char32_t c : RichDecode(utf8)) Append(c, font);
}

void TRichDocument::EndParagraph(const TRichFont& font) { Append(kRichParagraphEnd, font); }

void TRichDocument::SetParagraphFormat(const TRichParagraphFormat& format) {
  formats_.back() = format;
}

void TRichDocument::SetEndFont(const TRichFont& font) { fontOf_.back() = FontIndex(font); }

void TRichDocument::DropFinalParagraphEnd() {
  if (text_.empty() || text_.back() != kRichParagraphEnd) return;
  text_.pop_back();
  // The last entry is the end mark's, so the dropped character's is the one before: "a" plus a
  // paragraph end has three entries, and the second goes.
  fontOf_.erase(fontOf_.end() - 2);
  formats_.pop_back();
}

// A paragraph end belongs to the paragraph it closes: in "ab\ncd", position 2 is in paragraph 0
// and position 3 in paragraph 1. The count runs from the start of the text on each call.
std::size_t TRichDocument::ParagraphIndexAt(std::size_t pos) const {
  pos = std::min(pos, text_.size());
  return static_cast<std::size_t>(std::count(
      text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(pos), kRichParagraphEnd));
}

const TRichParagraphFormat& TRichDocument::FormatAt(std::size_t pos) const {
  return formats_[ParagraphIndexAt(pos)];
}

std::vector<TRichParagraph> TRichDocument::Paragraphs() const {
  std::vector<TRichParagraph> out(1);
  out.back().Format = formats_[0];
  for (std::size_t i = 0; i < text_.size(); ++i) {
    if (text_[i] == kRichParagraphEnd) {
      out.emplace_back();
      out.back().Format = formats_[out.size() - 1];
      continue;
    }
    std::vector<TRichRun>& runs = out.back().Runs;
    const TRichFont& font = FontAt(i);
    if (runs.empty() || !(runs.back().Font == font)) runs.push_back({"", font});
    utf8::Append(runs.back().Text, text_[i]);
  }
  return out;
}

std::string TRichDocument::PlainText() const {
  std::string out;
  for (char32_t c : text_) utf8::Append(out, c);
  return out;
}

std::size_t TRichDocument::FindNoCase(std::u32string_view pattern, std::size_t from) const {
  if (pattern.empty() || pattern.size() > text_.size()) return std::u32string::npos;
  // Written as a sum because the sizes are unsigned; a `from` past the end simply finds nothing.
  for (std::size_t i = from; i + pattern.size() <= text_.size(); ++i) {
    std::size_t k = 0;
    while (k < pattern.size() && RichFoldCase(text_[i + k]) == RichFoldCase(pattern[k])) ++k;
    if (k == pattern.size()) return i;
  }
  return std::u32string::npos;
}

std::size_t TRichDocument::Replace(std::size_t pos, std::size_t count, std::string_view utf8) {
  pos = std::min(pos, text_.size());
  count = std::min(count, text_.size() - pos);
  // Font and paragraph are read before the erase, while `pos` still points at the first replaced
  // character; at the text's end this is the end mark's font.
  const std::uint32_t font = fontOf_[pos];
  const std::size_t paragraph = ParagraphIndexAt(pos);
  const auto removedEnds =
      std::count(text_.begin() + static_cast<std::ptrdiff_t>(pos),
                 text_.begin() + static_cast<std::ptrdiff_t>(pos + count), kRichParagraphEnd);
  const auto at = [](auto& v, std::size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(i); };
  text_.erase(pos, count);
  fontOf_.erase(at(fontOf_, pos), at(fontOf_, pos + count));
  // Removing a paragraph end joins the next paragraph to this one, and the joined text takes this
  // one's format. Replacing 3 characters at 1 in "ab\ncd" by "x\ny" drops format 1, then inserts a
  // copy of format 0, giving "ax\nyd" and the answer 4.
  formats_.erase(at(formats_, paragraph + 1),
                 at(formats_, paragraph + 1 + static_cast<std::size_t>(removedEnds)));

  const std::u32string inserted = RichDecode(utf8);
  text_.insert(pos, inserted);
  fontOf_.insert(at(fontOf_, pos), inserted.size(), font);
  const auto newEnds = std::count(inserted.begin(), inserted.end(), kRichParagraphEnd);
  const TRichParagraphFormat format = formats_[paragraph];
  formats_.insert(at(formats_, paragraph + 1), static_cast<std::size_t>(newEnds), format);
  return pos + inserted.size();
}

}  // namespace qy::rich
