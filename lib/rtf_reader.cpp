/*
 * Reads RTF text into a rich document in one forward pass. Read takes a byte at a time: braces
 * save and restore the group state, a backslash leads to ControlWord, and text bytes go through
 * Byte, which decodes them by code page, to Character. Character passes its input to the
 * destination in force: the document, a font name, the colour table or nowhere. Formatting words
 * only change the current state, which the document gets with the next character or paragraph end.
 * Font and colour numbers are looked up when their word is read, so the tables must come before
 * the text that uses them.
 */
#include "lib/rtf_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lib/rtf_reader_code_pages.h"
#include "platform/utf8.h"

namespace qy::rich {

namespace {

// Where the characters of a group go. Skip drops them, though control words inside are still
// carried out on the state, which the closing brace gives back.
enum class TRtfDestination : std::uint8_t { Text, FontTable, ColorTable, Skip };

// What a group carries: a "}" gives back the state of its "{".
struct TRtfGroupState {
  TRichFont font;
  TRichParagraphFormat paragraph;
  TRtfDestination destination = TRtfDestination::Text;
  int unicodeSkip = 1;  // characters standing in for each \uN
  int fontNumber = -1;  // the font of the text; -1: the default font (\deff)
};

// Destinations whose text is not part of the document.
bool RtfSkippedDestination(std::string_view word) {
  static constexpr std::array<std::string_view, 32> kSkipped = {
      "stylesheet",   "info",      "pict",       "object",
      "header",       "headerl",   "headerr",    "headerf",
      "footer",       "footerl",   "footerr",    "footerf",
      "footnote",     "fldinst",   "listtable",  "listoverridetable",
      "revtbl",       "rsidtbl",   "themedata",  "colorschememapping",
      "latentstyles", "datastore", "xmlnstbl",   "filetbl",
      "annotation",   "atnid",     "xe",         "tc",
      "template",     "docvar",    "nonshppict", "shpinst"};
  return std::find(kSkipped.begin(), kSkipped.end(), word) != kSkipped.end();
}

// Named characters.
char32_t RtfNamedCharacter(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, char32_t>, 9> kNamed = {{
      {"emdash", U'\u2014'},
      {"endash", U'\u2013'},
      {"bullet", U'\u2022'},
      {"lquote", U'\u2018'},
      {"rquote", U'\u2019'},
      {"ldblquote", U'\u201C'},
      {"rdblquote", U'\u201D'},
      {"emspace", U' '},
      {"enspace", U' '},
  }};
  for (const auto& [name, ch] : kNamed)
    if (name == word) return ch;
  return 0;
}

class TRtfReader {
 public:
  TRtfReader(std::string_view rtf, const TRichFont& defaultFont)
      : in_(rtf), defaultFont_(defaultFont), doc_(defaultFont) {
    // No font table has been read yet, so this is the caller's face at 12 points; CloseGroup
    // corrects the face later.
    state_.font = PlainFont();
  }

  TRichDocument Read() {
    while (pos_ < in_.size()) {
      const char c = in_[pos_++];
      switch (c) {
        case '{':
          stack_.push_back(state_);
          skipAfterUnicode_ = 0, leadByte_ = -1;
          break;
        case '}':
          CloseGroup();
          skipAfterUnicode_ = 0, leadByte_ = -1;
          break;
        case '\\': ControlWord(); break;
        case '\r':
        case '\n': break;
        default: Byte(static_cast<unsigned char>(c)); break;
      }
    }
    doc_.SetParagraphFormat(state_.paragraph);
    doc_.SetEndFont(state_.font);
    doc_.DropFinalParagraphEnd();
    return std::move(doc_);
  }

 private:
  // \plain: the default font of the font table at 12 points.
  TRichFont PlainFont() const {
    // What is not set here, such as the colour, comes from the caller's font. The name is looked
    // up on each call, so the result changes once \deff and the font table have been read.
    TRichFont f = defaultFont_;
    f.Size = 12;
    f.Bold = f.Italic = f.Underline = f.StrikeOut = false;
    if (const auto it = fontNames_.find(defaultFontNumber_);
        it != fontNames_.end() && !it->second.empty())
      f.Face = it->second;
    return f;
  }

  void CloseGroup() {
    // Stores a name that its group ends without a ";", as in "{\f0 Arial}". This must come before
    // state_ is replaced, because the destination tells whether a name is being gathered.
    if (state_.destination == TRtfDestination::FontTable && !fontName_.empty()) EndFontEntry();
    if (stack_.empty()) return;  // an unbalanced "}" is ignored
    const bool leavingFontTable = state_.destination == TRtfDestination::FontTable &&
                                  stack_.back().destination != TRtfDestination::FontTable;
    state_ = stack_.back();
    stack_.pop_back();
    // Text before the first \f takes the default font once the table is known.
    if (leavingFontTable && !fontSeen_) state_.font.Face = PlainFont().Face;
  }

  void ControlWord() {
    if (pos_ >= in_.size()) return;
    const char c = in_[pos_];
    if (!IsLetter(c)) {
      ++pos_;
      ControlSymbol(c);
      return;
    }
    const std::size_t start = pos_;
    while (pos_ < in_.size() && IsLetter(in_[pos_]) && pos_ - start < 32) ++pos_;
    const std::string_view word = in_.substr(start, pos_ - start);
    bool hasParam = false;
    long param = 0;
    bool negative = false;
    if (pos_ < in_.size() && in_[pos_] == '-') negative = true, ++pos_;
    while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
      // Further digits are read but dropped, so that the value fits an int: 1234567890 becomes
      // 123456789, and 999999999 is the largest possible.
      if (param < 100000000) param = param * 10 + (in_[pos_] - '0');
      hasParam = true;
      ++pos_;
    }
    if (negative) param = -param;
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;  // the delimiter belongs to the word
    Word(word, hasParam, static_cast<int>(param));
  }

  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  void ControlSymbol(char c) {
    switch (c) {
      case '\\':
      case '{':
      case '}': Character(static_cast<unsigned char>(c)); break;
      case '~': Character(0xA0); break;
      case '_': Character(U'-'); break;
      case '*': state_.destination = TRtfDestination::Skip; break;
      case '\'': Hex(); break;
      case '\r':
      case '\n': Paragraph(); break;  // a backslash before a line end is \par
      default: break;                 // \- optional hyphen and the like
    }
  }

  // Takes up to two hex digits: "\'e9" is 14 * 16 + 9 = 233. The value goes through Byte, not
  // Character, so that two escapes in a row can form one two-byte character.
  void Hex() {
    int value = 0, digits = 0;
    while (digits < 2 && pos_ < in_.size()) {
      const char h = in_[pos_];
      int d = -1;
      if (h >= '0' && h <= '9') d = h - '0';
      else if (h >= 'a' && h <= 'f') d = h - 'a' + 10;
      else if (h >= 'A' && h <= 'F') d = h - 'A' + 10;
      if (d < 0) break;
      value = value * 16 + d;
      ++digits, ++pos_;
    }
    if (digits > 0) Byte(static_cast<unsigned char>(value));
  }

  // A byte of the text, in the code page of its font, else the document's.
  // The bytes standing in for a \uN character are counted and dropped.
  void Byte(unsigned char b) {
    if (skipAfterUnicode_ > 0) {
      --skipAfterUnicode_;
      leadByte_ = -1;
      return;
    }
    // A byte below 0x80 is plain ASCII only when no lead byte waits, since trail bytes can lie in
    // that range: in code page 932, "\'83" followed by "A" (0x41) is the one character U+30A2.
    if (b < 0x80 && leadByte_ < 0) return Character(b);
    const int codePage = CodePage();
    if (leadByte_ >= 0) {
      const auto lead = static_cast<unsigned char>(leadByte_);
      leadByte_ = -1;
      return Character(codePages_.Double(codePage, lead, b));
    }
    if (TRtfCodePages::IsLeadByte(codePage, b)) {
      leadByte_ = b;
      return;
    }
    Character(codePages_.Single(codePage, b));
  }

  // A font number of -1 means the \deff font. A font with no entry, or with 0 because its
  // character set names no code page, falls back to the document's.
  int CodePage() const {
    const auto it =
        fontCodePages_.find(state_.fontNumber >= 0 ? state_.fontNumber : defaultFontNumber_);
    return it != fontCodePages_.end() && it->second ? it->second : documentCodePage_;
  }

  void Character(char32_t ch) {
    if (skipAfterUnicode_ > 0) {
      --skipAfterUnicode_;
      return;
    }
    switch (state_.destination) {
      case TRtfDestination::Text:
        if (ch < 0x20 && ch != kRichTab && ch != kRichLineBreak) return;
        doc_.SetParagraphFormat(state_.paragraph);
        doc_.Append(ch, state_.font);
        break;
      case TRtfDestination::FontTable:
        if (ch == U';') EndFontEntry();
        else utf8::Append(fontName_, ch);
        break;
      case TRtfDestination::ColorTable:
        // An entry is complete at its ";". In "{\colortbl;\red255\green0\blue0;}" the first ";"
        // follows no colour value, so entry 0 is the default colour; entry 1 is RGB(255, 0, 0).
        if (ch == U';') {
          colors_.push_back(colorIsAuto_ ? defaultFont_.Color : RGB(red_, green_, blue_));
          red_ = green_ = blue_ = 0;
          colorIsAuto_ = true;
        }
        break;
      case TRtfDestination::Skip: break;
    }
  }

  // Clearing the name matters: CloseGroup and FontNumber take a name that is not empty as an entry
  // still open.
  void EndFontEntry() {
    fontNames_[fontNumber_] = fontName_;
    fontName_.clear();
  }

  void Paragraph() {
    if (state_.destination != TRtfDestination::Text) return;
    doc_.SetParagraphFormat(state_.paragraph);
    doc_.EndParagraph(state_.font);
  }

  void Word(std::string_view w, bool hasParam, int p) {
    // A toggle is on without a number or with any but 0: "\b" and "\b1" switch bold on, "\b0"
    // switches it off.
    const bool on = !hasParam || p != 0;
    TRichFont& f = state_.font;
    TRichParagraphFormat& para = state_.paragraph;
    leadByte_ = -1;  // a two-byte character is never cut by a control word
    if (skipAfterUnicode_ > 0 && state_.destination == TRtfDestination::Text && w != "u") {
      --skipAfterUnicode_;  // a control word standing in for a \uN character
      return;
    }
    // The first match wins, and named characters are tried last. \bin jumps over raw data, whose
    // braces and backslashes would otherwise upset the groups, and stops at the end of the text.
    // \fs counts half points: 21 gives (21 + 1) / 2 = 11. \cf with a number outside the colour
    // table gives the default colour. \plain also clears the font number, so the code page follows
    // the default font again.
    if (w == "fonttbl") state_.destination = TRtfDestination::FontTable;
    else if (w == "colortbl") state_.destination = TRtfDestination::ColorTable;
    else if (RtfSkippedDestination(w)) state_.destination = TRtfDestination::Skip;
    else if (w == "bin")
      pos_ = std::min(in_.size(), pos_ + static_cast<std::size_t>(std::max(p, 0)));
    else if (w == "deff") defaultFontNumber_ = p;
    else if (w == "ansicpg" && p > 0) documentCodePage_ = p;
    else if (w == "mac") documentCodePage_ = 10000;
    else if (w == "pc") documentCodePage_ = 437;
    else if (w == "pca") documentCodePage_ = 850;
    else if (w == "fcharset" && state_.destination == TRtfDestination::FontTable)
      fontCodePages_[fontNumber_] = RtfCharsetCodePage(p);
    else if (w == "cpg" && state_.destination == TRtfDestination::FontTable && p > 0)
      fontCodePages_[fontNumber_] = p;
    else if (w == "f") FontNumber(p);
    else if (w == "red") red_ = static_cast<unsigned>(std::clamp(p, 0, 255)), colorIsAuto_ = false;
    else if (w == "green")
      green_ = static_cast<unsigned>(std::clamp(p, 0, 255)), colorIsAuto_ = false;
    else if (w == "blue")
      blue_ = static_cast<unsigned>(std::clamp(p, 0, 255)), colorIsAuto_ = false;
    else if (w == "plain") f = PlainFont(), state_.fontNumber = -1;
    else if (w == "b") f.Bold = on;
    else if (w == "i") f.Italic = on;
    else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "ulth" || w == "uldash")
      f.Underline = on;
    else if (w == "ulnone") f.Underline = false;
    else if (w == "strike" || w == "striked") f.StrikeOut = on;
    else if (w == "fs" && hasParam)
      f.Size = std::clamp((p + 1) / 2, 1, 1638);  // half points, rounded to points
    else if (w == "cf")
      f.Color = p >= 0 && static_cast<std::size_t>(p) < colors_.size()
                    ? colors_[static_cast<std::size_t>(p)]
                    : defaultFont_.Color;
    else if (w == "pard") para = {};
    else if (w == "ql") para.Alignment = TRichAlignment::raLeft;
    else if (w == "qc") para.Alignment = TRichAlignment::raCenter;
    else if (w == "qr") para.Alignment = TRichAlignment::raRight;
    else if (w == "qj") para.Alignment = TRichAlignment::raJustify;
    else if (w == "li") para.LeftIndent = p;
    else if (w == "ri") para.RightIndent = p;
    else if (w == "fi") para.FirstIndent = p;
    else if (w == "sb") para.SpaceBefore = std::max(p, 0);
    else if (w == "sa") para.SpaceAfter = std::max(p, 0);
    else if ((w == "tx" || w == "tb") && hasParam && p > 0) AddTabStop(para.TabStops, p);
    else if (w == "par" || w == "sect" || w == "page") Paragraph();
    else if (w == "line") Character(kRichLineBreak);
    else if (w == "tab") Character(kRichTab);
    else if (w == "uc") state_.unicodeSkip = std::clamp(p, 0, 8);
    else if (w == "u") Unicode(p);
    else if (const char32_t named = RtfNamedCharacter(w)) Character(named);
  }

  static void AddTabStop(std::vector<std::int32_t>& stops, int twips) {
    // The stops stay sorted and free of duplicates, which the binary search relies on. Adding 720
    // to {360, 1440} gives {360, 720, 1440}; adding 720 again changes nothing.
    const auto at = std::lower_bound(stops.begin(), stops.end(), twips);
    if (at == stops.end() || *at != twips) stops.insert(at, twips);
  }

  // Inside the font table the number opens an entry; elsewhere it selects a font. A number without
  // a name keeps the current face, but its code page still applies.
  void FontNumber(int n) {
    if (state_.destination == TRtfDestination::FontTable) {
      if (!fontName_.empty()) EndFontEntry();
      fontNumber_ = n;
      return;
    }
    fontSeen_ = true;
    state_.fontNumber = n;
    const auto it = fontNames_.find(n);
    if (it != fontNames_.end() && !it->second.empty()) state_.font.Face = it->second;
  }

  void Unicode(int p) {
    skipAfterUnicode_ = 0;
    // Numbers above 32767 are written as negative ones: -3913 stands for 61623.
    const char32_t ch = static_cast<char32_t>(p < 0 ? p + 65536 : p);
    Character(ch);
    skipAfterUnicode_ = state_.unicodeSkip;
  }

  // A view of the caller's text, which must live until Read returns.
  std::string_view in_;
  std::size_t pos_ = 0;
  TRichFont defaultFont_;
  TRichDocument doc_;
  TRtfGroupState state_;
  std::vector<TRtfGroupState> stack_;
  int skipAfterUnicode_ = 0;
  int leadByte_ = -1;  // the first byte of a two-byte character, waiting for its second
  // Code pages: the document's, and the fonts' own by font number.
  int documentCodePage_ = 1252;
  std::map<int, int> fontCodePages_;
  TRtfCodePages codePages_;
  // Font table.
  std::map<int, std::string> fontNames_;
  int defaultFontNumber_ = 0, fontNumber_ = 0;
  std::string fontName_;
  // Set by the first \f outside the font table; from then on, closing the table leaves the face
  // alone.
  bool fontSeen_ = false;
  // Colour table.
  std::vector<TColor> colors_;
  unsigned red_ = 0, green_ = 0, blue_ = 0;
  bool colorIsAuto_ = true;
};

}  // namespace

bool IsRtf(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
    ++i;
  return text.substr(i, 5) == "{\\rtf";
}

TRichDocument ReadRtf(std::string_view rtf, const TRichFont& defaultFont) {
  return TRtfReader(rtf, defaultFont).Read();
}

}  // namespace qy::rich
