/*
 * Translates an edit mask into Qt's syntax and later turns the displayed text back into the stored
 * value. ParseEditMask splits off the trailing fields, then walks the body one code point at a
 * time and adds one LiteralAt entry for each position the edit will show. MaskedValue walks the
 * shown text by the same positions, so entries and positions have to stay in step.
 */
#include "lib/gui/edit_mask.h"

#include <string_view>

#include "platform/utf8.h"

namespace qy {

namespace {

// Characters Qt's input masks give a meaning to: written as literals they are escaped.
constexpr std::string_view kQtMaskCharacters = "AaNnXx90Dd#HhBb><!\\[]{};";

void AppendMaskLiteral(TEditMask& m, char32_t c) {
  // The escape lengthens QtMask but takes no shown position, hence one LiteralAt entry either way.
  // The range test comes first because the cast to char would turn a wider character into an
  // unrelated one.
  if (c < 0x80 && kQtMaskCharacters.find(static_cast<char>(c)) != std::string_view::npos)
    m.QtMask += '\\';
  utf8::Append(m.QtMask, c);
  m.LiteralAt.push_back(true);
}

void AppendMaskInput(TEditMask& m, char qt) {
  m.QtMask += qt;
  m.LiteralAt.push_back(false);
}

}  // namespace

TEditMask ParseEditMask(const std::string& mask) {
  TEditMask m;
  std::u32string text;
  for (std::size_t i = 0; i < mask.size();) text.push_back(utf8::Next(mask, i));
  // The fields after the mask: the last two ";"-separated parts, when given.
  std::u32string body = text;
  // In "00/00;0;_" the last ";" is at 7 and the previous at 5: the body is "00/00", literals are
  // not saved and the blank is "_". A ";" after a backslash is a literal and splits nothing.
  if (const auto last = text.rfind(U';');
      last != std::u32string::npos && (last == 0 || text[last - 1] != U'\\')) {
    const std::u32string tail = text.substr(last + 1);
    const auto previous = last > 0 ? text.rfind(U';', last - 1) : std::u32string::npos;
    if (previous != std::u32string::npos && (previous == 0 || text[previous - 1] != U'\\')) {
      m.SaveLiterals = text.substr(previous + 1, last - previous - 1) != U"0";
      if (!tail.empty()) m.Blank = tail[0];
      body = text.substr(0, previous);
    } else {
      // With a single separator the tail is the save field: "000;0" drops literals and keeps the
      // default blank.
      m.SaveLiterals = tail != U"0";
      body = text.substr(0, last);
    }
  }
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char32_t c = body[i];
    switch (c) {
      case U'!': break;  // leading blanks: Qt keeps the text as typed
      // Case switches add no LiteralAt entry, as they occupy no position.
      case U'>': m.QtMask += '>'; break;
      case U'<':
        if (i + 1 < body.size() && body[i + 1] == U'>') {
          // The ">" is consumed with the "<"; read alone it would switch upper case on.
          m.QtMask += '!';
          ++i;
        } else {
          m.QtMask += '<';
        }
        break;
      case U'\\':
        if (i + 1 < body.size()) AppendMaskLiteral(m, body[++i]);
        break;
      case U'L': AppendMaskInput(m, 'A'); break;
      case U'l': AppendMaskInput(m, 'a'); break;
      case U'A': AppendMaskInput(m, 'N'); break;
      case U'a': AppendMaskInput(m, 'n'); break;
      case U'C': AppendMaskInput(m, 'X'); break;
      case U'c': AppendMaskInput(m, 'x'); break;
      // The digit codes trade places: a required digit is 0 in the Windows form and 9 in Qt's, an
      // optional one the reverse.
      case U'0': AppendMaskInput(m, '9'); break;
      case U'9': AppendMaskInput(m, '0'); break;
      case U'#': AppendMaskInput(m, '#'); break;
      case U'_': AppendMaskLiteral(m, U' '); break;
      default: AppendMaskLiteral(m, c); break;
    }
  }
  // A mask without positions, such as ">" alone, counts as no mask; MaskedValue then returns the
  // text unchanged.
  if (m.LiteralAt.empty()) {
    m.QtMask.clear();
    return m;
  }
  m.QtMask += ';';
  utf8::Append(m.QtMask, m.Blank);
  return m;
}

std::string MaskedValue(const TEditMask& mask, const std::string& shown) {
  if (mask.QtMask.empty()) return shown;
  std::string out;
  std::size_t pos = 0;
  // i counts bytes and pos counts characters; pos also advances past a dropped literal. With
  // "00/00;0;_" the shown "12/3_" gives "123 " and, once trimmed, "123".
  for (std::size_t i = 0; i < shown.size(); ++pos) {
    const char32_t c = utf8::Next(shown, i);
    const bool literal = pos < mask.LiteralAt.size() && mask.LiteralAt[pos];
    if (literal && !mask.SaveLiterals) continue;
    utf8::Append(out, !literal && c == mask.Blank ? U' ' : c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace qy
