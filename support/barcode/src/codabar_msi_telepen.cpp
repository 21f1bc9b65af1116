// Codabar, Code 11, MSI and Telepen: symbologies with their own check rules.
// Their text is printed as given, or with the check characters when both
// AddCheckDigit and ShowCheckDigit are set.
#include <cctype>

#include "support/barcode/src/encoders.h"
#include "support/barcode/src/symbologies.h"

namespace qybar {

namespace {

// Seven wide-element flags as bars and spaces (wide 3 modules) and a gap.
std::string CodabarCharacter(const std::string& flags) {
  std::string out;
  for (int k = 0; k < 7; ++k) out.append(flags[k] == '1' ? 3 : 1, k % 2 ? '0' : '1');
  return out + "0";
}

char Modulo11(const std::string& digits, int& error) {
  // Weights n + 1 down to 2 from the left; a remainder of 1 would need the
  // two-digit check "10", which MSI cannot carry.
  const int n = static_cast<int>(digits.size());
  int sum = 0;
  for (int i = 0; i < n; ++i) sum += (digits[i] - '0') * (n + 1 - i);
  const int r = sum % 11;
  if (r == 1) error = 4;
  return static_cast<char>('0' + (11 - r) % 11);
}

// Code 11 check: weights 1 to maxWeight from the rightmost character, "-"
// (and anything below "0") counting 10.
char Code11Check(const std::string& text, int maxWeight) {
  int sum = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[text.size() - 1 - k];
    sum += (c < '0' ? 10 : c - '0') * static_cast<int>(k % maxWeight + 1);
  }
  const int v = sum % 11;
  return v == 10 ? '-' : static_cast<char>('0' + v);
}

}  // namespace

Encoding EncodeCodabar(const EncodeRequest& r) {
  Encoding e;
  std::string text = r.text;
  char start = 'A', stop = 'C';
  if (!text.empty() && text[0] == '^') {
    if (text.size() < 3) return e.error = 1, e;
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    start = text[1];
    stop = text[2];
    text = text.substr(3);
  }
  std::string printed = text, data;
  for (char c : text)
    if (c != ' ') data += c;
  const bool printLater = r.addCheck && r.showCheck;
  if (!printLater) e.printed = printed;
  if (r.addCheck && data.size() >= 2) {
    // The check is taken over the digits; punctuation does not count.
    std::string digits;
    for (char c : data)
      if (IsDigit(c)) digits += c;
    const char check = Modulo10(digits);
    data += check;
    printed += check;
  }
  if (printLater) e.printed = printed;
  for (char c : std::string(1, start) + data + stop) {
    const int v = r.table->Find(c);
    if (v < 0) {
      e.pattern.clear();
      return e.error = 4, e;
    }
    e.pattern += CodabarCharacter(r.table->Pattern(v));
  }
  return e;
}

Encoding EncodeCode11(const EncodeRequest& r) {
  Encoding e;
  std::string text = r.text;
  const bool printLater = r.addCheck && r.showCheck;
  if (!printLater) e.printed = text;
  if (r.addCheck) {
    text += Code11Check(text, 10);
    if (text.size() > 11) text += Code11Check(text, 9);
  }
  if (printLater) e.printed = text;
  e.pattern = "10110010";
  for (char c : text) {
    const int v = r.table->Find(c);
    if (v < 0) return e.error = 4, e;
    e.pattern += r.table->Pattern(v) + "0";
  }
  e.pattern += "1011001";
  return e;
}

Encoding EncodeMsi(const EncodeRequest& r) {
  Encoding e;
  std::string text = r.text;
  const bool printLater = r.addCheck && r.showCheck;
  if (!printLater) e.printed = text;
  if (!AllDigits(text)) return e.error = 4, e;
  if (r.addCheck) {
    if (r.options & 16) {
      text += Modulo10(text);
      text += Modulo10(text);
    } else if (r.options & 32) {
      text += Modulo11(text, e.error);
      if (e.error) return e;
      text += Modulo10(text);
    } else {
      text += Modulo10(text);
    }
  }
  if (printLater) e.printed = text;
  e.pattern = "110";
  for (char d : text)
    for (int bit = 3; bit >= 0; --bit) e.pattern += ((d - '0') >> bit) & 1 ? "110" : "100";
  e.pattern += "1001";
  return e;
}

Encoding EncodeTelepen(const EncodeRequest& r) {
  Encoding e;
  const PatternTable& t = *r.table;
  const bool printLater = r.addCheck && r.showCheck;
  std::string printed = r.text;
  if (!printLater) e.printed = printed;
  int sum = 0;
  std::vector<int> values;
  if (r.symbology == kTelepenA) {
    e.pattern = "1010101010111000";
    for (unsigned char c : r.text) values.push_back(c == 163 ? '#' : c > 127 ? c - 128 : c);
  } else {
    if (r.symbology == kTelepen) {
      e.pattern = "1010101010111000";
    } else if (r.options & 16) {
      e.pattern = "1010101010111000" + t.Pattern(27) + t.Pattern(15);
      sum = 42;
    } else {
      e.pattern = "1010101010111000" + t.Pattern(15);
      sum = 15;
    }
    std::string kept;
    for (char c : r.text)
      if (IsDigit(c) || c == 'X') kept += c;
    if (kept.size() % 2) kept = "0" + kept;  // an odd count gets a leading zero
    if (kept.size() < 2) return e.error = 1, e;
    for (std::size_t i = 0; i < kept.size(); i += 2) {
      // "X" stands only in the second place of a pair.
      if (kept[i] == 'X') return e.error = 4, e;
      values.push_back(kept[i + 1] == 'X' ? 17 + (kept[i] - '0')
                                          : 27 + 10 * (kept[i] - '0') + (kept[i + 1] - '0'));
    }
  }
  for (int v : values) {
    e.pattern += t.Pattern(v);
    sum += v;
  }
  if (r.addCheck) {
    const int check = sum % 127 == 0 ? 0 : 127 - sum % 127;
    e.pattern += t.Pattern(check);
    if (check > 32) printed += static_cast<char>(check);
  }
  if (printLater) e.printed = printed;
  e.pattern += "111000101010101";
  return e;
}

}  // namespace qybar
