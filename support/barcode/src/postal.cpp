// PostNet (height-modulated: "1" full bar, "0" half bar), the facing
// identification marks and the four-state codes ("0" tracker, "1"
// descender, "2" ascender, "3" full bar).
#include <cctype>

#include "support/barcode/src/encoders.h"
#include "support/barcode/src/symbologies.h"

namespace qybar {

namespace {

Encoding Postnet(const EncodeRequest& r) {
  Encoding e;
  std::string digits;
  for (char c : r.text)
    if (c >= '0' && c <= '9') digits += c;
  // Counted after other characters were dropped, so "12345-6789" passes as nine digits.
  const std::size_t wanted = r.symbology == kPostnetA ? 5 : r.symbology == kPostnetC ? 9 : 11;
  if (digits.size() != wanted) return e.error = 1, e;
  int sum = 0;
  for (char d : digits) sum += d - '0';
  // Brings the digit sum up to a multiple of 10: 12345 adds up to 15 and gets 5. The outer
  // remainder turns 10 into 0.
  digits += static_cast<char>('0' + (10 - sum % 10) % 10);
  e.pattern = "1";
  for (char d : digits) e.pattern += r.table->Pattern(d - '0');
  e.pattern += "1";
  return e;
}

Encoding Fim(const EncodeRequest& r) {
  static const char* const kMarks[3] = {"10100000100000101", "10001010001010001",
                                        "10100010001000101"};
  Encoding e;
  // Relies on the three FIM symbologies being numbered consecutively from kFimA. The text is not
  // used.
  e.pattern = kMarks[r.symbology - kFimA];
  return e;
}

// Capitals, with every other character from "!" upward read as "X".
std::string FourStateText(const std::string& text) {
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
    // Spaces and control characters stay as they are: "ab-1" becomes "ABX1".
    out += (u >= '!' && !std::isdigit(u) && !(u >= 'A' && u <= 'Z')) ? 'X' : static_cast<char>(u);
  }
  return out;
}

Encoding FourState(const EncodeRequest& r) {
  Encoding e;
  if (r.text.size() < 3) return e.error = 1, e;
  std::string text = FourStateText(r.text);
  if (r.addCheck) {
    const char check = FourStateCheck(text);
    if (!check) return e.error = 4, e;
    text += check;
  }
  if (r.symbology == kRm4scc) e.pattern = "2";
  for (char c : text) {
    // Spaces draw nothing. A control character is skipped by FourStateCheck but fails here with
    // error 4.
    if (c == ' ') continue;
    const int v = r.table->Find(c);
    if (v < 0) return e.error = 4, e;
    e.pattern += r.table->Pattern(v);
  }
  if (r.symbology == kRm4scc) e.pattern += "3";
  return e;
}

int FourStateValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

}  // namespace

char FourStateCheck(const std::string& text) {
  int rows = 0, columns = 0;
  for (char c : FourStateText(text)) {
    if (static_cast<unsigned char>(c) < '!') continue;
    const int v = FourStateValue(c);
    if (v < 0) return 0;
    rows += v / 6 + 1;
    columns += v % 6 + 1;
  }
  // Rows and columns count from 1, so a remainder of 0 means 6. For "ABC" the rows 2 + 2 + 3 = 7
  // give 1, the columns 5 + 6 + 1 = 12 give 6, and the check character is "5".
  const int row = rows % 6 == 0 ? 6 : rows % 6;
  const int column = columns % 6 == 0 ? 6 : columns % 6;
  static const char kMatrix[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return kMatrix[(row - 1) * 6 + (column - 1)];
}

Encoding EncodePostal(const EncodeRequest& r) {
  // The range tests need each family's symbologies numbered without gaps; any other value is
  // treated as four-state.
  if (r.symbology >= kPostnetA && r.symbology <= kPostnetCp) return Postnet(r);
  if (r.symbology >= kFimA && r.symbology <= kFimC) return Fim(r);
  return FourState(r);
}

}  // namespace qybar
