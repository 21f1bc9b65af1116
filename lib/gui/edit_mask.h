// Edit masks as reports and parameters store them, in the Windows form
// "mask;save literals;blank": L/l a letter (required/optional), A/a a letter
// or digit, C/c any character, 0/9 a digit, # a digit or a sign, > and <
// upper and lower case from there on, <> neither, \ a literal next
// character, _ a space, ! (leading blanks) and everything else literal. The
// second field "0" keeps literal characters out of the value; the third
// gives the character shown for an empty position. Turned into Qt's input
// mask syntax here, without a window.
#pragma once

#include <string>
#include <vector>

namespace qy {

struct TEditMask {
  std::string QtMask;  // for QLineEdit::setInputMask; empty: no mask
  bool SaveLiterals = true;
  char32_t Blank = U'_';
  std::vector<bool> LiteralAt;  // per position of the shown text
};

TEditMask ParseEditMask(const std::string& mask);

// The value of the text a masked edit shows (its displayText): literal
// characters dropped unless the mask saves them, empty positions as spaces,
// trailing spaces removed.
std::string MaskedValue(const TEditMask& mask, const std::string& shown);

}  // namespace qy
