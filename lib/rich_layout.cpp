#include "lib/rich_layout.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "platform/fonts/font_service.h"
#include "platform/utf8.h"

namespace qy::rich {

namespace {

// One font as the canvas draws it at the device's resolution.
struct TRichFace {
  std::shared_ptr<const fonts::FontFace> face;
  double sizePt = 0;  // the size the font service measures in (at its 96 dpi)
  std::int32_t ascent = 0, height = 0;
  std::unordered_map<char32_t, double> advances;
};

// Faces and advances of one layout, opened once per font.
class TRichMeasurer {
 public:
  TRichMeasurer(const TRichDocument& doc, int ppi) : doc_(doc), ppi_(ppi) {}

  TRichFace& Face(std::uint32_t font) {
    auto& slot = faces_[font];
    if (!slot) {
      const TRichFont& f = doc_.Font(font);
      slot = std::make_unique<TRichFace>();
      slot->face = fonts::FontService::Instance().Open(f.Face, f.Bold, f.Italic);
      // A whole number of pixels of em height, as the canvas gives a font.
      const double em = std::round(std::abs(double(f.Size)) * ppi_ / 72.0);
      slot->sizePt = em / fonts::PixelsPerPoint();
      const fonts::TextMetrics tm = slot->face->GetTextMetrics(slot->sizePt);
      slot->ascent = static_cast<std::int32_t>(std::llround(tm.ascent));
      slot->height = static_cast<std::int32_t>(std::llround(tm.height));
    }
    return *slot;
  }

  double Advance(std::uint32_t font, char32_t ch) {
    TRichFace& f = Face(font);
    const auto [it, added] = f.advances.try_emplace(ch, 0.0);
    if (added) it->second = f.face->CharABCWidth(ch, f.sizePt).Advance();
    return it->second;
  }

 private:
  const TRichDocument& doc_;
  int ppi_;
  std::unordered_map<std::uint32_t, std::unique_ptr<TRichFace>> faces_;
};

std::int32_t TwipsToPixels(std::int32_t twips, int ppi) {
  return static_cast<std::int32_t>(std::llround(double(twips) * ppi / 1440.0));
}

bool IsRichBlank(char32_t c) { return c == U' ' || c == kRichTab; }

// Where one line ends and how wide its text is.
struct TRichBreak {
  std::size_t contentEnd = 0;  // end of the drawn characters (before a line-end character)
  std::size_t end = 0;         // the next line's first character
  bool endsParagraph = false;  // a paragraph end or the text's end closes the line
  bool wrapped = false;        // the line ends because the next word did not fit
};

class TRichLineBuilder {
 public:
  TRichLineBuilder(const TRichDocument& doc, int ppiX, int ppiY, std::int32_t width)
      : doc_(doc),
        text_(doc.Text()),
        measure_(doc, ppiY),
        ppiX_(ppiX),
        width_(width),
        tabStep_(std::max(1, TwipsToPixels(720, ppiX))) {}

  TRichFace& Face(std::uint32_t font) { return measure_.Face(font); }

  // The line starting at `pos` of a paragraph of format `fmt`.
  TRichLine Build(std::size_t pos, bool firstOfParagraph, const TRichParagraphFormat& fmt,
                  TRichBreak& brk) {
    x0_ = TwipsToPixels(fmt.LeftIndent + (firstOfParagraph ? fmt.FirstIndent : 0), ppiX_);
    x0_ = std::max<std::int32_t>(x0_, 0);
    avail_ = std::max<double>(1, width_ - x0_ - TwipsToPixels(fmt.RightIndent, ppiX_));
    tabStops_.clear();
    for (const std::int32_t stop : fmt.TabStops) tabStops_.push_back(TwipsToPixels(stop, ppiX_));
    brk = Break(pos);
    TRichLine line;
    line.First = pos;
    line.End = brk.end;
    Metrics(pos, brk.contentEnd, line);
    Pieces(pos, brk, fmt, line);
    return line;
  }

 private:
  double CharAdvance(std::size_t i, double x) {
    if (text_[i] == kRichTab) {
      const double abs = x0_ + x;
      for (const std::int32_t stop : tabStops_)
        if (stop > abs) return stop - abs;
      return (std::floor(abs / tabStep_) + 1) * tabStep_ - abs;
    }
    return measure_.Advance(doc_.FontIndexAt(i), text_[i]);
  }

  TRichBreak Break(std::size_t pos) {
    TRichBreak b;
    double x = 0;
    std::size_t lastBreak = std::u32string::npos;
    std::size_t i = pos;
    for (; i < text_.size(); ++i) {
      const char32_t c = text_[i];
      if (c == kRichParagraphEnd || c == kRichLineBreak) {
        b.contentEnd = i;
        b.end = i + 1;
        b.endsParagraph = c == kRichParagraphEnd;
        return b;
      }
      const double adv = CharAdvance(i, x);
      if (!IsRichBlank(c) && x + adv > avail_ && i > pos) {
        b.end = b.contentEnd = lastBreak != std::u32string::npos ? lastBreak : i;
        b.wrapped = true;
        return b;
      }
      x += adv;
      if (IsRichBlank(c) || c == U'-') lastBreak = i + 1;
    }
    b.contentEnd = b.end = i;
    b.endsParagraph = true;
    return b;
  }

  // Height and baseline: the tallest font of the line, or the line end's font
  // for an empty line.
  void Metrics(std::size_t pos, std::size_t contentEnd, TRichLine& line) {
    std::int32_t ascent = 0, descent = 0;
    auto take = [&](std::uint32_t font) {
      const TRichFace& f = Face(font);
      ascent = std::max(ascent, f.ascent);
      descent = std::max(descent, f.height - f.ascent);
    };
    for (std::size_t i = pos; i < contentEnd; ++i) take(doc_.FontIndexAt(i));
    if (contentEnd == pos) take(doc_.FontIndexAt(std::min(pos, text_.size())));
    line.Height = ascent + descent;
    baseline_ = ascent;
  }

  void Pieces(std::size_t pos, const TRichBreak& brk, const TRichParagraphFormat& fmt,
              TRichLine& line) {
    // Blanks closing the line hang past its end: they neither count nor show.
    std::size_t visibleEnd = brk.contentEnd;
    while (visibleEnd > pos && text_[visibleEnd - 1] == U' ') --visibleEnd;
    double width = 0;
    for (std::size_t i = pos; i < visibleEnd; ++i) width += CharAdvance(i, width);
    const double free = std::max(0.0, avail_ - width);
    double offset = 0, extraPerSpace = 0;
    switch (fmt.Alignment) {
      case TRichAlignment::raCenter: offset = free / 2; break;
      case TRichAlignment::raRight: offset = free; break;
      case TRichAlignment::raJustify:
        if (brk.wrapped) {
          const auto spaces =
              std::count(text_.begin() + static_cast<std::ptrdiff_t>(pos),
                         text_.begin() + static_cast<std::ptrdiff_t>(visibleEnd), U' ');
          if (spaces > 0) extraPerSpace = free / double(spaces);
        }
        break;
      case TRichAlignment::raLeft: break;
    }
    double x = 0;
    TRichPiece* piece = nullptr;
    for (std::size_t i = pos; i < visibleEnd; ++i) {
      const char32_t c = text_[i];
      const double adv = CharAdvance(i, x) + (c == U' ' ? extraPerSpace : 0);
      const std::uint32_t font = doc_.FontIndexAt(i);
      if (c == kRichTab) {
        piece = nullptr;  // the next text starts at the tab stop
      } else {
        if (!piece || !(piece->Font == doc_.Font(font))) {
          const TRichFace& f = Face(font);
          line.Pieces.push_back({static_cast<std::int32_t>(std::llround(x0_ + offset + x)),
                                 line.Top + baseline_ - f.ascent, "", doc_.Font(font)});
          piece = &line.Pieces.back();
        }
        utf8::Append(piece->Text, c);
        // A justified line places each word at its own stretched position.
        if (c == U' ' && extraPerSpace > 0) piece = nullptr;
      }
      x += adv;
    }
  }

  const TRichDocument& doc_;
  std::u32string_view text_;
  TRichMeasurer measure_;
  int ppiX_;
  std::int32_t width_;
  std::int32_t tabStep_;                // the stops past the paragraph's own
  std::vector<std::int32_t> tabStops_;  // the paragraph's, in pixels from the box's left
  std::int32_t x0_ = 0;
  double avail_ = 1;
  std::int32_t baseline_ = 0;
};

}  // namespace

TRichLayout LayoutRichText(const TRichDocument& doc, int ppiX, int ppiY, std::int32_t width,
                           std::int32_t maxHeight, std::size_t first) {
  TRichLayout layout;
  const std::u32string_view text = doc.Text();
  first = std::min(first, text.size());
  layout.Next = first;
  if (text.empty()) return layout;
  TRichLineBuilder builder(doc, ppiX, ppiY, width);
  std::size_t paragraph = doc.ParagraphIndexAt(first);
  std::size_t pos = first;
  std::int32_t y = 0;
  // A text ending with a paragraph end shows the empty paragraph after it.
  bool trailingEmpty = text.back() == kRichParagraphEnd;
  while (pos < text.size() || (pos == text.size() && trailingEmpty)) {
    if (pos == text.size()) trailingEmpty = false;
    const TRichParagraphFormat& fmt = doc.ParagraphFormat(paragraph);
    const bool firstOfParagraph = pos == 0 || text[pos - 1] == kRichParagraphEnd;
    const std::int32_t before = firstOfParagraph ? TwipsToPixels(fmt.SpaceBefore, ppiY) : 0;
    TRichBreak brk;
    TRichLine line = builder.Build(pos, firstOfParagraph, fmt, brk);
    if (!layout.Lines.empty() && y + before + line.Height > maxHeight) break;
    // The line's pieces were placed from its top: move them down to it.
    line.Top = y + before;
    for (TRichPiece& p : line.Pieces) p.Top += line.Top;
    y = line.Top + line.Height;
    pos = brk.end;
    layout.Lines.push_back(std::move(line));
    if (brk.endsParagraph) {
      y += TwipsToPixels(fmt.SpaceAfter, ppiY);
      ++paragraph;
    }
  }
  layout.Height = y;
  if (maxHeight > 0 && y > maxHeight && !layout.Lines.empty())
    layout.Height = std::max(maxHeight, layout.Lines.back().Top + layout.Lines.back().Height);
  layout.Next = pos;
  return layout;
}

}  // namespace qy::rich
