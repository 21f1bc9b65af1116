// The two-of-five family: ITF (14 digits), ITF-6, interleaved 2 of 5 of free
// length, industrial "2 of 5", "CODE-B" and "Matrix 2/5".
#include "support/barcode/src/encoders.h"
#include "support/barcode/src/symbologies.h"

namespace qybar {

namespace {

// Digit pairs: the first digit's flags give the bars, the second's the
// spaces; narrow 2 modules, wide 5.
std::string Interleave(const PatternTable& t, const std::string& digits) {
  std::string out;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    const std::string& bars = t.Pattern(digits[i] - '0');
    const std::string& spaces = t.Pattern(digits[i + 1] - '0');
    for (int k = 0; k < 5; ++k) {
      out += bars[k] == '1' ? "11111" : "11";
      out += spaces[k] == '1' ? "00000" : "00";
    }
  }
  return out;
}

// Weighted check digit: positions 0, 2, 4... from the left weigh `even`,
// the others `odd`.
char WeightedCheck(const std::string& digits, int even, int odd) {
  int sum = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * (i % 2 ? odd : even);
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

Encoding Itf(const EncodeRequest& r) {
  Encoding e;
  std::string text = r.text;
  const bool itf14 = r.symbology == kItf;
  if (itf14 && r.addCheck) {
    if (text.size() != 13) return e.error = 1, e;
    if (!AllDigits(text)) return e.error = 4, e;
    text += EanCheck(text);
  }
  if (text.size() != (itf14 ? 14u : 6u)) return e.error = 1, e;
  // A space would drop its pair from the symbol: refused like any non-digit.
  if (!AllDigits(text)) return e.error = 4, e;
  const std::string quiet(itf14 ? ((r.options & 32) ? 37 : 30) : 29, '0');
  e.pattern = quiet + "11001100" + Interleave(*r.table, text) + "111110011" + quiet;
  e.printed = text;
  return e;
}

Encoding Interleaved(const EncodeRequest& r) {
  Encoding e;
  std::string text = r.text;
  const bool printLater = r.addCheck && r.showCheck;
  if (!printLater) e.printed = text;
  if (!AllDigits(text)) return e.error = 4, e;
  if ((text.size() % 2 == 0) == r.addCheck) text = "0" + text;
  if (r.addCheck) text += WeightedCheck(text, 3, 1);
  if (printLater) e.printed = text;
  e.pattern = "11001100" + Interleave(*r.table, text) + "111110011";
  return e;
}

Encoding Matrix(const EncodeRequest& r) {
  Encoding e;
  std::string text = r.text;
  const bool printLater = r.addCheck && r.showCheck;
  if (!printLater) e.printed = text;
  if (!AllDigits(text)) return e.error = 4, e;
  if (r.addCheck) text += WeightedCheck(text, 1, 3);
  if (printLater) e.printed = text;
  e.pattern = "111110101000";
  for (char d : text) {
    const std::string& flags = r.table->Pattern(d - '0');
    for (int k = 0; k < 5; ++k) e.pattern.append(flags[k] == '1' ? 3 : 1, k % 2 ? '0' : '1');
    e.pattern += "000";
  }
  e.pattern += "1111101010";
  return e;
}

// Industrial 2 of 5 and CODE-B: ready module strings between start and stop.
Encoding Plain(const EncodeRequest& r, const char* start, const char* stop) {
  Encoding e;
  e.printed = r.text;
  if (!AllDigits(r.text)) return e.error = 4, e;
  e.pattern = start;
  for (char d : r.text) e.pattern += r.table->Pattern(d - '0') + "0";
  e.pattern += stop;
  return e;
}

}  // namespace

Encoding EncodeTwoOfFive(const EncodeRequest& r) {
  switch (r.symbology) {
    case kItf:
    case kItf6: return Itf(r);
    case kInterleaved25: return Interleaved(r);
    case kMatrix25: return Matrix(r);
    case kCode25: return Plain(r, "1110111010", "111010111");
    default: return Plain(r, "1010101110", "101010101");
  }
}

}  // namespace qybar
