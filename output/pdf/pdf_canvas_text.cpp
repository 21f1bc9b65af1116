// Composing pages with text: boxes laid out line by line, paragraphs that
// carry their position from call to call, style sheets and rich text.
#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/rtf_reader.h"
#include "output/pdf/pdf_box.h"
#include "output/pdf/pdf_canvas.h"
#include "platform/ini_file.h"

namespace qy {

namespace {

// The length of the UTF-8 sequence that starts with `lead`.
std::size_t Utf8Length(unsigned char lead) {
  // A stray continuation byte (0x80 to 0xBF) counts as one, so a walk through malformed text still
  // moves forward.
  return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The sequence is cut to the bytes left in `s`, so a truncated tail is never read past. The mask
// 0x7F >> n keeps the payload bits of the lead byte. For E2 80 A2, n is 3 and the mask 0x0F: 2,
// then 0x80, then 0x2022.
char32_t DecodeAt(const std::string& s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const std::size_t n = std::min(Utf8Length(b(i)), s.size() - i);
  if (n == 1) return b(i);
  char32_t c = b(i) & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (b(i + k) & 0x3F);
  return c;
}

// Bytes of the form 10xxxxxx continue a character, so counting the others counts characters in
// valid UTF-8.
std::size_t CodePoints(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

bool IsBreakCharacter(char32_t c) {
  return c == ' ' || c == '!' || c == '*' || c == '+' || c == ',' || c == '-' || c == '.' ||
         c == '/' || c == ':' || c == ';' || c == '=' || c == '?';
}

// Ideographs and syllabaries of double-byte scripts: a line may break
// between two of them.
bool IsIdeograph(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF);
}

// Punctuation that closes: never the first character of a line.
bool IsClosingPunctuation(char32_t c) {
  static constexpr char32_t kClosing[] = {0x3001, 0x3002, 0xFF0C, 0xFF0E, 0xFF09, 0x300D,
                                          0x300F, 0x3011, 0x3009, 0x300B, 0xFF01, 0xFF1F,
                                          0xFF1A, 0xFF1B, 0x30FC, ')',    ']',    '}'};
  return std::find(std::begin(kClosing), std::end(kClosing), c) != std::end(kClosing);
}

// Whether a line may end after the character at `at` (`next` the one after).
bool MayBreakAfter(char32_t at, char32_t next) {
  if (IsBreakCharacter(at)) return true;
  // One ideograph of the two is enough, so a line may also end between a Latin letter and an
  // ideograph. A `next` of 0 marks the end of the paragraph, where nothing is left to move to
  // another line.
  return (IsIdeograph(at) || IsIdeograph(next)) && next != 0 && !IsClosingPunctuation(next);
}

std::string ReadWholeFile(const std::string& fileName, bool& ok) {
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file makes the insertion fail on `text`, not on `in`, so it counts as read and gives
  // an empty string; a file that did not open leaves `in` failed.
  ok = static_cast<bool>(in) || in.eof();
  return text.str();
}

}  // namespace

int TPdfCanvas::LineHeight() { return TextHeight("") + static_cast<int>(lineSpacing_); }

// A tenth of a millimetre goes 254 times into an inch of 72 points, so 36 points become 127 units;
// with other length units the points are only rounded.
int TPdfCanvas::PointToUnit(double points) const {
  return static_cast<int>(
      Rounded(box_.LengthUnit() == TPdfBox::luTenth ? points * 254 / 72 : points));
}

// Breaks the whole text into lines first, then draws them. `startX` is where the first line starts
// after text already drawn, or -1 for a block of its own. `hAlign` is 0 left, 1 right, 2 centre;
// `vAlign` is 0 top, 1 bottom, 2 centre. Without `output` nothing is drawn and the result is the
// height of the lines; with it, the result is the number of characters that found no room.
int TPdfCanvas::DrawTextFromStartPos(int x1, int y1, int x2, int y2, int startX, int hAlign,
                                     int vAlign, const std::string& text, const std::string& link,
                                     bool output) {
  if (text.empty()) return 0;
  if (y1 == 0) y1 = CurrentY();
  if (y2 == 0) y2 = box_.PageHeight();
  const int h = std::max(1, LineHeight());
  // With a style the drawing loop opens new pages, so the lines have no limit. Without one only
  // whole lines between y1 and y2 count, but at least one: a height of 50 with lines of 20 takes
  // two.
  const std::size_t limit =
      style_ ? SIZE_MAX : static_cast<std::size_t>(std::max(1, (y2 - y1) / h));
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size() && lines.size() < limit) {
    const bool first = lines.empty();
    // Only a left-aligned first line loses the space before startX; the other lines have the full
    // width of the box.
    const int width = first && startX >= 0 && hAlign == 0 ? x2 - startX : x2 - x1;
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    // The rest of the paragraph fits. "\r\n" is skipped as one break, so it leaves no empty line
    // between, while two breaks in a row do. A break at the very end of the text adds no line.
    if (TextWidth(text.substr(pos, end - pos)) <= width) {
      lines.push_back(text.substr(pos, end - pos));
      pos = end;
      if (pos < text.size()) pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
      continue;
    }
    // The longest prefix that fits, and the last place inside it a line
    // may end.
    std::size_t fit = 0, cut = 0;
    // The width is measured anew for the whole prefix, one character longer each time. If "hello
    // wo" is all that fits of "hello world", `fit` is 8 and `cut` 6: the line takes "hello " and
    // the next one starts at "world".
    for (std::size_t i = pos; i < end;) {
      const std::size_t next = std::min(end, i + Utf8Length(static_cast<unsigned char>(text[i])));
      if (TextWidth(text.substr(pos, next - pos)) > width) break;
      if (MayBreakAfter(DecodeAt(text, i), next < end ? DecodeAt(text, next) : 0)) cut = next - pos;
      fit = next - pos;
      i = next;
    }
    std::size_t take = cut;
    // A first line that starts to the right of x1 may stay empty: its text is then tried again on
    // the next line, which has the full width.
    if (take == 0 && !(first && startX > x1)) {
      // Cut hard; every line takes at least one character, so the layout ends.
      take = fit != 0 ? fit : Utf8Length(static_cast<unsigned char>(text[pos]));
    }
    lines.push_back(text.substr(pos, take));
    pos += take;
  }
  const int count = static_cast<int>(lines.size());
  if (!output) return count * h;

  int y = vAlign == 1   ? y2 - count * h
          : vAlign == 2 ? y1 + static_cast<int>(Rounded((y2 - y1 - count * h) / 2.0))
                        : y1;
  // Lines that are taller than the box would start above it when aligned to the bottom or centre;
  // they start at its top instead.
  curY_ = std::max(y, y1);
  const bool rtl = RightToLeft();
  for (int i = 0; i < count; ++i) {
    const std::string& line = lines[std::size_t(i)];
    // Under a style a line needs room for itself and the space after the paragraph above the
    // bottom margin. With a page of 2970, a margin of 200, a line of 50 and a space of 20, a line
    // at 2700 or below goes to a new page.
    if (style_ && curY_ >= box_.PageHeight() - style_->BottomMargin() - h -
                               style_->IntParamValue("SpaceAfter", 0)) {
      box_.NewPage();
      curY_ = topMargin_;
    }
    const int w = line.empty() ? 0 : TextWidth(line);
    int x = hAlign == 1   ? x2 - w
            : hAlign == 2 ? x1 + static_cast<int>(Rounded((x2 - x1 - w) / 2.0))
            : i == 0      ? startX
                          : x1;
    if (i == 0) {
      // The link area and the pending name belong to the first line only, after a possible page
      // change, so that they land on the page that holds the line.
      if (!link.empty()) SetLink(x, CurrentY(), x + w, CurrentY() + h, link.substr(0, 255));
      if (!pendingName_.empty()) DefineName(x, CurrentY(), pendingName_);
    }
    if (rtl) x += w;
    // Either way curX_ ends at the right edge of the line, where the next appended text goes on:
    // for right-to-left text `x` has had the width added already.
    curX_ = x + (rtl ? 0 : w);
    x = std::max(x, x1);
    if (!line.empty()) TextOut(x, CurrentY(), line);
    // After the last line curY_ stays put when the text started at a given startX, so that a
    // further append goes on in the same line. A block of its own moves below its last line.
    if (i + 1 < count || startX < 0) curY_ += h;
  }
  // `pos` stops short of the end only when the line limit ended the layout.
  return static_cast<int>(CodePoints(std::string_view(text).substr(pos)));
}

int TPdfCanvas::DrawText(int x1, int y1, int x2, int y2, int hAlign, int vAlign,
                         const std::string& text) {
  const int left = DrawTextFromStartPos(x1, y1, x2, y2, -1, hAlign, vAlign, text, "", true);
  curX_ = 0;
  return left;
}

// ---------------------------------------------------------------------------
// Paragraphs

void TPdfCanvas::BeginPara(const std::string& text, const std::string& styleName) {
  if (!styleName.empty()) SetStyle(styleName);
  lastTab_ = 0;
  curX_ = 0;
  if (style_) {
    const int left = style_->FullLeftMargin();
    // A negative FirstIndent makes a hanging indent: a margin of 100 and an indent of -40 start at
    // 60. The start is kept from going left of the page.
    curX_ = std::max(0, left + style_->IntParamValue("FirstIndent", 0));
    if (TPdfStyle* bullet = style_->BulletStyle()) {
      // The bullet stands where the first line would start; the text goes on
      // at the paragraph's margin.
      TPdfStyle* const style = style_;
      // The pointer to the paragraph's style is kept aside because style_ is the current style;
      // the second UpdateCanvas puts the paragraph's settings back before its text is drawn.
      bullet->UpdateCanvas(false);
      TextOut(CurrentX(), CurrentY(), bullet->Bullet());
      style->UpdateCanvas(false);
      // The text keeps at least a line height from the start of the bullet: with a bullet at 60, a
      // line height of 50 and a margin of 100 it starts at 110.
      curX_ = std::max<double>(left, curX_ + LineHeight());
    }
  }
  if (!text.empty()) AppendPara(text, "");
}

void TPdfCanvas::AppendParaWithLink(const std::string& text, const std::string& styleName,
                                    const std::string& link) {
  if (!styleName.empty()) SetStyle(styleName);
  if (!style_) {
    // Without a style the text runs over the full width of the page and stops at its foot.
    DrawTextFromStartPos(0, CurrentY(), box_.PageWidth(), box_.PageHeight(), CurrentX(), 0, 0, text,
                         link, true);
    return;
  }
  if (style_->BookmarkLevel() > 0 && !text.empty())
    SetBookmark(CurrentX(), CurrentY(), text.substr(0, 255), style_->BookmarkLevel(), false);
  // The 0 for y2 stands for the page height; the drawing loop applies the style's bottom margin
  // itself.
  DrawTextFromStartPos(style_->FullLeftMargin(), CurrentY(),
                       box_.PageWidth() - style_->FullRightMargin(), 0, CurrentX(),
                       style_->Alignment(), 0, text, link, true);
}

void TPdfCanvas::AppendPara(const std::string& text, const std::string& styleName) {
  AppendParaWithLink(text, styleName, "");
}

void TPdfCanvas::AppendLinkPara(const std::string& text, const std::string& styleName,
                                const std::string& link) {
  AppendParaWithLink(text, styleName, link.substr(0, std::min<std::size_t>(link.size(), 255)));
}

void TPdfCanvas::AppendTabPara(const std::string& text, const std::string& styleName) {
  if (!styleName.empty()) SetStyle(styleName);
  // Tab stops work only in left-aligned paragraphs whose style has a Tab1; otherwise the text is
  // simply appended.
  if (style_ && style_->ParamExists("Tab1") && style_->Alignment() == 0) {
    // Past the last stop the paragraph ends and the next line starts over
    // at the first stop.
    for (int pass = 0; pass < 2; ++pass) {
      // The search goes on after the last stop used and ends at the first number missing from
      // Tab1, Tab2 and so on, so the numbering must have no gaps. With stops at 100 and 200, no
      // left margin and curX_ at 150, the text goes to 200.
      for (int n = lastTab_ + 1; style_->ParamExists("Tab" + std::to_string(n)); ++n) {
        const int stop = style_->LeftMargin() + style_->IntParamValue("Tab" + std::to_string(n), 0);
        if (stop < curX_) continue;
        curX_ = stop;
        lastTab_ = n;
        AppendPara(text, "");
        return;
      }
      // BeginPara sets lastTab_ back to 0 and curX_ to the start of the line, which lets the
      // second pass find the first stop again.
      const std::string name = style_->Name();
      EndPara("", "");
      BeginPara("", name);
    }
  }
  AppendPara(text, "");
}

void TPdfCanvas::EndPara(const std::string& text, const std::string& styleName) {
  // Empty text draws nothing, but a style name given here still takes effect and decides the
  // spacing below.
  AppendPara(text, styleName);
  curX_ = style_ ? style_->FullLeftMargin() : 0;
  curY_ += LineHeight() + (style_ ? style_->IntParamValue("SpaceAfter", 0) : 0);
}

void TPdfCanvas::WritePara(const std::string& text, const std::string& styleName) {
  BeginPara(text, styleName);
  EndPara("", "");
}

// ---------------------------------------------------------------------------
// Style sheets and rich text

void TPdfCanvas::LoadStyleSheet(const std::string& fileName) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) box_.RaiseError("File not found", fileName);
  bool ok = false;
  const std::string text = ReadWholeFile(fileName, ok);
  if (!ok) box_.RaiseError("Can't open file", fileName);
  const IniDocument sheet = IniDocument::Parse(text);
  for (const std::string& section : sheet.SectionNames()) {
    TPdfStyle* style = FindStyle(section, true);
    for (const auto& [key, value] : sheet.Values(section)) style->SetParam(key, value);
  }
  // Links between styles wait until every section is loaded, so a section may name a style that
  // stands further down the sheet.
  ResolveStyleLinks();
}

void TPdfCanvas::WriteRichText(const std::string& fileName, const std::string& baseStyle) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) box_.RaiseError("File not found", fileName);
  bool ok = false;
  const std::string text = ReadWholeFile(fileName, ok);
  if (!ok || !rich::IsRtf(text)) box_.RaiseError("File format not supported", fileName);
  const rich::TRichDocument doc = rich::ReadRtf(text);
  // "$" is a work style on top of the base style; its attributes are overwritten for each piece of
  // text below.
  DefineStyle("$", "BaseStyle", baseStyle);
  TPdfStyle& work = *FindStyle("$", false);
  for (const rich::TRichParagraph& para : doc.Paragraphs()) {
    bool open = false;
    bool bullet = false;
    for (const rich::TRichRun& run : para.Runs) {
      // A bullet the reader gave as the paragraph's leading "•" and tab
      // becomes the bullet style's.
      std::string_view rest = run.Text;
      // Only the text before the paragraph is opened can carry the bullet mark; a "•" further on
      // stays as text. The mark is three bytes in UTF-8.
      if (!open && rest.starts_with("\u2022")) {
        bullet = true;
        rest.remove_prefix(3);
        if (rest.starts_with('\t')) rest.remove_prefix(1);
      }
      while (true) {
        const std::size_t tab = rest.find('\t');
        std::string piece(rest.substr(0, tab));
        std::erase_if(piece, [](char c) { return c == '\r' || c == '\n' || c == '\v'; });
        // The attributes must be in "$" before BeginPara, which takes the margins and the bullet
        // from it, and before AppendPara, which applies the style again for this run.
        work.AssignFromRichTextAttributes(run.Font, para.Format, bullet);
        if (!open) {
          BeginPara("", "$");
          open = true;
        }
        AppendPara(piece, "$");
        // Each tab between two pieces moves on to the next stop: "a", a tab and "b" give an
        // append, a tab move and an append. A trailing tab leaves an empty last piece.
        if (tab == std::string_view::npos) break;
        AppendTabPara("", "");
        rest.remove_prefix(tab + 1);
      }
    }
    // A paragraph without runs still takes up a line, with the attributes "$" had last.
    if (!open) BeginPara("", "$");
    EndPara("", "");
    lastTab_ = 0;
  }
}

}  // namespace qy
