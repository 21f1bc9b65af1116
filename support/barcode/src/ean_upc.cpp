// EAN-13, EAN-8, UPC-A and UPC-E, each also with a 2- or 5-digit add-on, and
// ISBN (an EAN-13 whose text the caller has already turned into 978...).
#include <algorithm>

#include "support/barcode/src/encoders.h"
#include "support/barcode/src/symbologies.h"

namespace qybar {

namespace {

enum class Family { kEan13, kEan8, kUpcA, kUpcE };

// ISBN takes the default and is built as an EAN-13.
Family FamilyOf(int s) {
  switch (s) {
    case kEan8:
    case kEan8Add2:
    case kEan8Add5: return Family::kEan8;
    case kUpcA:
    case kUpcAAdd2:
    case kUpcAAdd5: return Family::kUpcA;
    case kUpcE:
    case kUpcEAdd2:
    case kUpcEAdd5: return Family::kUpcE;
    default: return Family::kEan13;
  }
}

// Lengths include the check digit; UPC-E has six digits and one check digit.
std::size_t MainLength(Family f) {
  switch (f) {
    case Family::kEan8: return 8;
    case Family::kUpcA: return 12;
    case Family::kUpcE: return 7;
    default: return 13;
  }
}

// The UPC-A number (number system 0) a six-digit UPC-E number stands for.
std::string UpcEAsUpcA(const std::string& x) {
  // The last digit tells where the zeros were left out: "123451" becomes 01210000345 and "123456"
  // becomes 01234500006. The result has eleven digits, without a check digit.
  const char last = x[5];
  if (last <= '2') return "0" + x.substr(0, 2) + last + "0000" + x.substr(2, 3);
  if (last == '3') return "0" + x.substr(0, 3) + "00000" + x.substr(3, 2);
  if (last == '4') return "0" + x.substr(0, 4) + "00000" + x.substr(4, 1);
  return "0" + x.substr(0, 5) + "0000" + x.substr(5, 1);
}

// Digit d in set A (space first), B (set A reversed) or C (set A inverted).
std::string Digit(const PatternTable& t, char d, char set) {
  // The table gives run widths. "3211" becomes 0001101 in set A, 0100111 in B and 1110010 in C.
  std::string widths = t.Pattern(d - '0');
  if (set == 'B') std::reverse(widths.begin(), widths.end());
  std::string out;
  bool bar = set == 'C';
  for (char w : widths) {
    out.append(w - '0', bar ? '1' : '0');
    bar = !bar;
  }
  return out;
}

// Digits in sets A or B as the parity flags say ("1" set B).
std::string ByParity(const PatternTable& t, const std::string& digits, const std::string& parity,
                     const char* between = "") {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i) out += between;
    out += Digit(t, digits[i], parity[i] == '1' ? 'B' : 'A');
  }
  return out;
}

// Needs m complete with its check digit. The first digit of EAN-13 and the check digit of UPC-E
// get no bars of their own: they select the parity of the six digits that do.
std::string MainSymbol(const PatternTable& t, Family f, const std::string& m) {
  std::string p = "101";
  switch (f) {
    case Family::kEan13:
      p += ByParity(t, m.substr(1, 6), t.Block(0)[m[0] - '0'].pattern);
      p += "01010";
      for (int i = 7; i < 13; ++i) p += Digit(t, m[i], 'C');
      return p + "101";
    case Family::kUpcA:
      for (int i = 0; i < 6; ++i) p += Digit(t, m[i], 'A');
      p += "01010";
      for (int i = 6; i < 12; ++i) p += Digit(t, m[i], 'C');
      return p + "101";
    case Family::kEan8:
      for (int i = 0; i < 4; ++i) p += Digit(t, m[i], 'A');
      p += "01010";
      for (int i = 4; i < 8; ++i) p += Digit(t, m[i], 'C');
      return p + "101";
    case Family::kUpcE:
      p += ByParity(t, m.substr(0, 6), t.Block(1)[m[6] - '0'].pattern);
      return p + "010101";
  }
  return p;
}

// The add-on's parity selector: its value mod 4 (2 digits) or its weighted
// sum mod 10 (5 digits).
int AddOnSelector(const std::string& a) {
  // "53" gives 53 % 4 = 1; "12345" gives (3 * 9 + 9 * 6) % 10 = 1.
  if (a.size() == 2) return ((a[0] - '0') * 10 + (a[1] - '0')) % 4;
  return (3 * ((a[0] - '0') + (a[2] - '0') + (a[4] - '0')) + 9 * ((a[1] - '0') + (a[3] - '0'))) %
         10;
}

}  // namespace

Encoding EncodeEan(const EncodeRequest& r) {
  Encoding e;
  const SymbologyInfo* info = FindSymbology(r.symbology);
  const Family family = FamilyOf(r.symbology);
  const bool isbn = r.symbology == kIsbn;
  const bool addCheck = r.addCheck || isbn;
  const std::size_t expected = isbn ? 12 : info->length + info->addOn - (addCheck ? 1 : 0);
  // Must precede the split below, whose unsigned subtraction would wrap on a text shorter than the
  // add-on.
  if (r.text.size() != expected) return e.error = 1, e;
  std::string main = r.text.substr(0, r.text.size() - info->addOn);
  const std::string addOn = r.text.substr(main.size());
  if (main.empty()) return e.error = 1, e;
  if (!AllDigits(main) || !AllDigits(addOn)) return e.error = 4, e;
  // The check digit of UPC-E is that of its expanded UPC-A number. Without addCheck the text's own
  // last digit is used as given.
  if (addCheck) main += EanCheck(family == Family::kUpcE ? UpcEAsUpcA(main) : main);
  if (main.size() != MainLength(family)) return e.error = 1, e;

  const PatternTable& t = *r.table;
  // The quiet zones are part of the pattern, so they take up width in the drawing, and the module
  // positions in LayoutOf count from them.
  e.pattern = std::string(10, '0') + MainSymbol(t, family, main);
  if (addOn.empty()) {
    e.pattern += std::string(10, '0');
  } else {
    const int block = addOn.size() == 2 ? 2 : 3;
    // Nine spaces part the add-on from the main symbol; its digits are joined by "01" and have no
    // closing guard.
    e.pattern += std::string(9, '0') + "1011" +
                 ByParity(t, addOn, t.Block(block)[AddOnSelector(addOn)].pattern, "01") +
                 std::string(10, '0');
  }
  e.mainText = main;
  e.addOn = addOn;
  e.printed = main + addOn;
  return e;
}

// Hyphens and the tenth digit fall away: "1-23-456789-X" becomes 978123456789, and EncodeEan adds
// a new check digit. Fewer than nine digits give a shorter text, which EncodeEan refuses with
// error 1.
std::string IsbnAsEan(const std::string& text) {
  std::string digits;
  for (std::size_t i = 0; i < text.size() && i < 24 && digits.size() < 9; ++i)
    if (text[i] >= '0' && text[i] <= '9') digits += text[i];
  return "978" + digits;
}

}  // namespace qybar
