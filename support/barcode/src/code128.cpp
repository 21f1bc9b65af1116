// Code 128 and EAN-128. A text carries Code 128 function and code-set
// characters as the bytes 197 to 207; without a start byte in front the code
// sets are chosen automatically (B, and C for runs of four digits or more),
// or by the A/B/C optimiser when Extra2 is set.
#include <vector>

#include "support/barcode/src/encoders.h"
#include "support/barcode/src/symbologies.h"

namespace qybar {

namespace {

enum : unsigned char {
  kShift = 200,
  kCodeC = 201,
  kCodeB = 202,
  kCodeA = 203,
  kFnc1 = 204,
  kStartA = 205,
  kStartB = 206,
  kStartC = 207,
};

unsigned char U(char c) { return static_cast<unsigned char>(c); }

std::size_t DigitRun(const std::string& s, std::size_t i) {
  std::size_t k = i;
  while (k < s.size() && IsDigit(s[k])) ++k;
  return k - i;
}

// Automatic selection: set B, and set C for every run of four digits or
// more. A run of odd length opens set C one digit late (inside the text) or
// hands its last digit back to set B (at the start), so every digit pair is
// complete and the symbol holds exactly the text's digits.
std::string AutoSelect(const std::string& s) {
  std::string out;
  bool setC = DigitRun(s, 0) >= 4;
  out += static_cast<char>(setC ? kStartC : kStartB);
  std::size_t i = 0;
  while (i < s.size()) {
    if (!setC) {
      std::size_t j = i;
      while (j < s.size() && DigitRun(s, j) < 4) ++j;
      if (j >= s.size()) {
        out += s.substr(i);
        break;
      }
      if (DigitRun(s, j) % 2) ++j;
      out += s.substr(i, j - i);
      out += static_cast<char>(kCodeC);
      i = j;
      setC = true;
      continue;
    }
    const std::size_t n = DigitRun(s, i);
    const std::size_t k = i + n;
    const bool odd = n % 2 == 1;
    out += s.substr(i, odd ? n - 1 : n);
    if (k >= s.size()) {
      if (odd) out += std::string(1, static_cast<char>(kCodeB)) + s[k - 1];
      break;
    }
    const unsigned char c = U(s[k]);
    if (c == kFnc1 && !odd) {
      out += s[k];
      i = k + 1;
      continue;
    }
    out += static_cast<char>(kCodeB);
    if (odd) out += s[k - 1];
    if (c != kCodeB) out += s[k];  // a Code B of the text is the switch just made
    i = k + 1;
    setC = false;
  }
  return out;
}

// Set a character needs: 1 A (control characters and 128 and above), 2 B
// (96 to 127), 0 either.
int Needs(char c) {
  const unsigned char u = U(c);
  if (u < 32 || u >= 128) return 1;
  return u >= 96 ? 2 : 0;
}

// The A/B/C optimiser (Extra2): prefixes a start byte and inserts the code-set
// switches and shifts.
std::string Optimize(const std::string& s) {
  const std::size_t n = s.size();
  auto digitsAt = [&](std::size_t i, std::size_t count) {
    return i + count <= n && DigitRun(s, i) >= count;
  };
  int set;  // 1 A, 2 B, 3 C
  if (digitsAt(0, 4)) {
    set = 3;
  } else {
    int firstNeed = 0;
    for (char c : s)
      if ((firstNeed = Needs(c)) != 0) break;
    set = (Needs(s[0]) == 2 || (Needs(s[0]) == 0 && firstNeed == 2)) ? 2 : 1;
  }
  // The set each character is taken in, neutral characters following the
  // current set; digits are 3.
  std::vector<int> need(n);
  int current = set;
  for (std::size_t i = 0; i < n; ++i) {
    const int k = IsDigit(s[i]) ? 3 : Needs(s[i]);
    if (k == 1 || k == 2) current = k;
    else if (current == 3) current = 2;
    need[i] = k == 0 ? current : k;
  }
  std::string out(1, static_cast<char>(set == 3 ? kStartC : set == 2 ? kStartB : kStartA));
  std::size_t i = 0;
  while (i < n) {
    if (set == 3) {
      if (digitsAt(i, 2)) {
        out += s.substr(i, 2);
        i += 2;
      } else {
        // A lone last digit goes to set A; otherwise the set the character
        // after a lone digit (or the current non-digit) needs.
        const std::size_t look = IsDigit(s[i]) ? i + 1 : i;
        set = (look >= n || need[look] == 1) ? 1 : 2;
        out += static_cast<char>(set == 1 ? kCodeA : kCodeB);
      }
      continue;
    }
    out += s[i];
    if (digitsAt(i + 1, 4)) {
      out += static_cast<char>(kCodeC);
      out += s.substr(i + 1, 4);
      i += 5;
      set = 3;
      continue;
    }
    const int other = set == 1 ? 2 : 1;
    if (i + 1 < n && need[i + 1] == other) {
      if (i + 2 < n && need[i + 2] == set) {
        out += static_cast<char>(kShift);
        out += s[i + 1];
        i += 2;
        continue;
      }
      out += static_cast<char>(other == 2 ? kCodeB : kCodeA);
      set = other;
    }
    ++i;
  }
  return out;
}

// Reads the preprocessed text as symbol values (start first); 0 or an error.
int ReadSymbols(const std::string& t, bool ean128, std::vector<int>& values) {
  std::size_t i = 0;
  int set = 2;
  if (!t.empty() && U(t[0]) >= kStartA && U(t[0]) <= kStartC) {
    set = U(t[0]) - kStartA + 1;
    i = 1;
  }
  values.push_back(102 + set);
  if (ean128) values.push_back(102);
  bool shifted = false;
  auto switchTo = [&](int to, int value) {
    if (set != to) values.push_back(value);
    set = to;
  };
  for (; i < t.size(); ++i) {
    const unsigned char c = U(t[i]);
    if (c >= 208) return 4;
    if (set == 3) {
      if (IsDigit(t[i])) {
        if (i + 1 >= t.size() || !IsDigit(t[i + 1])) return 5;
        values.push_back((c - '0') * 10 + (t[i + 1] - '0'));
        ++i;
      } else if (c == kCodeB || c == kStartB) switchTo(2, 100);
      else if (c == kCodeA || c == kStartA) switchTo(1, 101);
      else if (c == kFnc1) values.push_back(102);
      else if (c != kStartC) return 5;
      continue;
    }
    const int readSet = shifted ? 3 - set : set;
    shifted = false;
    switch (c) {
      case kShift:
        values.push_back(98);
        shifted = true;
        break;
      case kCodeC:
      case kStartC: switchTo(3, 99); break;
      case kCodeB:
        if (set == 1) set = 2;
        values.push_back(100);
        break;  // FNC4 in set B
      case kCodeA:
        if (set == 2) set = 1;
        values.push_back(101);
        break;  // FNC4 in set A
      case kFnc1: values.push_back(102); break;
      case kStartA: switchTo(1, 101); break;
      case kStartB: switchTo(2, 100); break;
      case 197: values.push_back(95); break;
      case 198: values.push_back(96); break;
      case 199: values.push_back(97); break;
      default: {
        const int b = c >= 128 ? c - 128 : c;
        const int need = Needs(static_cast<char>(b));
        if (need != 0 && need != readSet) return 5;
        values.push_back(b < 32 ? b + 64 : b - 32);
      }
    }
  }
  return 0;
}

}  // namespace

std::string Code128Preprocess(int symbology, const std::string& text, int options) {
  std::string t;
  for (char c : text) {
    if (symbology == kEan128 && (c == '(' || c == ')' || (c == ' ' && (options & 16)))) continue;
    t += c;
  }
  if ((options & 32) && !t.empty()) t = Optimize(t);
  if (t.empty() || U(t[0]) < 127) t = AutoSelect(t);
  return t;
}

Encoding EncodeCode128(const EncodeRequest& r) {
  Encoding e;
  e.printed = r.text;
  const bool ean128 = r.symbology == kEan128;
  std::vector<int> values;
  if ((e.error = ReadSymbols(Code128Preprocess(r.symbology, r.text, r.options), ean128, values)))
    return e;
  int sum = values[0];
  for (std::size_t k = 1; k < values.size(); ++k) sum += values[k] * static_cast<int>(k);
  values.push_back(sum % 103);
  if (values.size() * 11 + 13 > kMaxPattern) return e.error = 1, e;
  for (int v : values) e.pattern += r.table->Pattern(v);
  e.pattern += "1100011101011";
  return e;
}

}  // namespace qybar
