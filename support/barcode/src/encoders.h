// The symbology encoders: each turns a text into its module pattern ("1" bar,
// "0" space; postal: "1" full bar, "0" half bar; four-state: "0" to "3")
// without drawing anything.
#pragma once

#include <string>

#include "support/barcode/src/pattern_tables.h"

namespace qybar {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool AllDigits(const std::string& s) {
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

struct EncodeRequest {
  int symbology = 0;
  std::string text;  // Windows-1252
  bool addCheck = false, showCheck = false;
  int options = 0;
  int wideRatio = 0;  // 0 (unchanged) or 2 to 5
  const PatternTable* table = nullptr;
};

struct Encoding {
  std::string pattern;
  int error = 0;
  std::string printed;  // the human-readable text
  // EAN and UPC: the main text with its check digit and the add-on digits.
  std::string mainText, addOn;
};

// The longest module pattern the caller's buffer holds.
constexpr std::size_t kMaxPattern = 1023;

// Encodes with the symbology's encoder; a pattern longer than kMaxPattern is
// refused with error 1.
Encoding Encode(const EncodeRequest& request);

// One family each (the request's symbology chooses the member).
Encoding EncodeEan(const EncodeRequest& r);
Encoding EncodeCode39(const EncodeRequest& r);
Encoding EncodeCode3of9(const EncodeRequest& r);
Encoding EncodeCode93(const EncodeRequest& r);
Encoding EncodeCode128(const EncodeRequest& r);
Encoding EncodeTwoOfFive(const EncodeRequest& r);
Encoding EncodeCodabar(const EncodeRequest& r);
Encoding EncodeCode11(const EncodeRequest& r);
Encoding EncodeMsi(const EncodeRequest& r);
Encoding EncodeTelepen(const EncodeRequest& r);
Encoding EncodePostal(const EncodeRequest& r);

// The text a Code-128 or EAN-128 text becomes before encoding: start byte,
// code-set switches and function bytes inserted (bytes 197 to 207).
std::string Code128Preprocess(int symbology, const std::string& text, int options);
// The ISBN text drawn as EAN-13: "978" and the first nine digits among the
// first 24 characters of the given text.
std::string IsbnAsEan(const std::string& text);
// The four-state check character of a text, or 0 when a character has no value.
char FourStateCheck(const std::string& text);

// Modulo-10 check digit of MSI and Codabar.
char Modulo10(const std::string& digits);
// EAN/UPC check digit: weights 3 and 1 from the rightmost digit.
char EanCheck(const std::string& digits);

}  // namespace qybar
