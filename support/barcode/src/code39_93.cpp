// Code 39 (and its full-ASCII form), "3 of 9", Code 93 (and its full-ASCII
// form).
#include "support/barcode/src/encoders.h"
#include "support/barcode/src/symbologies.h"

namespace qybar {

namespace {

// The longest text a full-ASCII expansion may give.
constexpr std::size_t kMaxExpanded = 48;
// The pound sign in Windows-1252; the Code 39 encoders take it as "#", while the printed text
// keeps the pound sign.
constexpr unsigned char kPound = 163;

// Every character that does not encode directly becomes its pair from the
// table's full-ASCII block; a pair whose second character is a space stands
// for the character itself. False for a character outside 0 to 127.
bool ExpandCode39(const PatternTable& t, const std::string& text, std::string& out) {
  for (unsigned char c : text) {
    if (c == kPound) c = '#';
    // Must follow the pound sign mapping, since 163 would fail here; it also keeps the block index
    // within 0 to 127.
    if (c > 127) return false;
    const std::string& pair = t.Block(0)[c].pattern;
    out += pair[1] == ' ' ? std::string(1, pair[0]) : pair;
  }
  return true;
}

// The first character of a table pair selects the form: "0" keeps the character itself, "1" to "4"
// pick one of the four shift characters, so "2X" gives an apostrophe and then "X". There is no
// pound sign mapping here, so byte 163 is refused.
bool ExpandCode93(const PatternTable& t, const std::string& text, std::string& out) {
  static const char kShift[] = "&'()";
  for (unsigned char c : text) {
    if (c > 127) return false;
    const std::string& pair = t.Block(0)[c].pattern;
    if (pair[0] == '0') out += static_cast<char>(c);
    else out += std::string(1, kShift[pair[0] - '1']) + pair[1];
  }
  return true;
}

// Every run of three equal modules becomes k modules.
std::string Widen(const std::string& p, int k) {
  std::string out;
  for (std::size_t i = 0; i < p.size();) {
    // Shorter runs pass unchanged: with k = 2, "11101000" becomes "110100".
    if (i + 2 < p.size() && p[i] == p[i + 1] && p[i] == p[i + 2]) {
      out.append(k, p[i]);
      i += 3;
    } else {
      out += p[i++];
    }
  }
  return out;
}

}  // namespace

Encoding EncodeCode39(const EncodeRequest& r) {
  Encoding e;
  const PatternTable& t = *r.table;
  std::string text = r.text;
  if (r.symbology == kCode39Ext) {
    text.clear();
    if (!ExpandCode39(t, r.text, text)) return e.error = 4, e;
    // The limit counts expanded characters: 25 characters that each need a pair give 50 and are
    // refused.
    if (text.size() > kMaxExpanded) return e.error = 1, e;
  }
  std::string display = r.text;
  e.pattern = "1000101110111010";
  int sum = 0;
  for (char c : text) {
    const int v = t.Find(c);
    if (v < 0) return e.error = 4, e;
    e.pattern += t.Pattern(v) + "0";
    sum += v;
  }
  if (r.addCheck) {
    // The check value is the plain sum modulo 43, without weights: a sum of 50 gives 7.
    e.pattern += t.Pattern(sum % 43) + "0";
    if (r.showCheck) display += t.Key(sum % 43);
  }
  e.pattern += "100010111011101";
  // Only the printed text gains the asterisks; the start and stop patterns are drawn regardless.
  if (r.options & 16) display = "*" + display + "*";
  // Done last, so that start, stop and check characters get the same wide elements as the text; a
  // ratio of 0 or 1 leaves them at three modules.
  if (r.wideRatio >= 2) e.pattern = Widen(e.pattern, r.wideRatio);
  e.printed = display;
  return e;
}

// Neither a check character nor any option is applied here, whatever the request asks for.
Encoding EncodeCode3of9(const EncodeRequest& r) {
  Encoding e;
  e.printed = r.text;
  e.pattern = "1010101010001110";
  for (unsigned char c : r.text) {
    const int v = r.table->Find(c == kPound ? '#' : static_cast<char>(c));
    if (v < 0) return e.error = 4, e;
    e.pattern += r.table->Pattern(v) + "0";
  }
  e.pattern += "101010101010101";
  return e;
}

Encoding EncodeCode93(const EncodeRequest& r) {
  Encoding e;
  const PatternTable& t = *r.table;
  std::string text = r.text;
  if (r.symbology == kCode93Ext) {
    text.clear();
    if (!ExpandCode93(t, r.text, text)) return e.error = 4, e;
    if (text.size() > kMaxExpanded) return e.error = 1, e;
  }
  std::vector<int> values;
  for (char c : text) {
    const int v = t.Find(c);
    if (v < 0) return e.error = 4, e;
    values.push_back(v);
  }
  std::string display = r.text;
  if (r.addCheck) {
    // Weights run from 1 at the rightmost value up to maxWeight, then restart at 1.
    auto check = [&](int maxWeight) {
      int sum = 0;
      for (std::size_t k = 0; k < values.size(); ++k)
        sum += values[values.size() - 1 - k] * static_cast<int>(k % maxWeight + 1);
      return sum % 47;
    };
    // The order matters, as the second check also covers the first: values 1, 2 give 2*1 + 1*2 =
    // 4, then 4*1 + 2*2 + 1*3 = 11.
    values.push_back(check(20));
    values.push_back(check(15));
    if (r.showCheck) display += t.Key(values[values.size() - 2]) + t.Key(values.back());
  }
  // Built only after every character has been looked up, so an error return leaves the pattern
  // empty.
  e.pattern = "101011110";
  for (int v : values) e.pattern += t.Pattern(v) + "0";
  e.pattern += "10101111010";
  e.printed = display;
  return e;
}

}  // namespace qybar
