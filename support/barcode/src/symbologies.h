// The forty symbologies of the barcode library: name, pattern table, fixed
// length, add-on digits, check digit, letters and nominal size.
#pragma once

namespace qybar {

enum Symbology {
  kEan13 = 0,
  kEan8 = 1,
  kEan13Add2 = 2,
  kEan13Add5 = 3,
  kUpcA = 4,
  kUpcE = 5,
  kItf = 6,
  kItf6 = 7,
  kCode39 = 8,
  kCode128 = 9,
  kEan128 = 10,
  kCode25 = 11,
  kInterleaved25 = 12,
  kCode3of9 = 13,
  kCodeB = 14,
  kCode11 = 15,
  kCodabar = 16,
  kMsi = 17,
  kCode39Ext = 18,
  kUpcAAdd2 = 19,
  kUpcAAdd5 = 20,
  kEan8Add2 = 21,
  kEan8Add5 = 22,
  kUpcEAdd2 = 23,
  kUpcEAdd5 = 24,
  kTelepen = 25,
  kTelepenA = 26,
  kTelepenN = 27,
  kPostnetA = 28,
  kPostnetC = 29,
  kPostnetCp = 30,
  kFimA = 31,
  kFimB = 32,
  kFimC = 33,
  kRm4scc = 34,
  kFourState = 35,
  kCode93 = 36,
  kCode93Ext = 37,
  kIsbn = 38,
  kMatrix25 = 39,
};

constexpr int kSymbologyCount = 40;

struct SymbologyInfo {
  const char* name;
  const char* table;
  int length;                       // fixed text length without check digit, 0 for free length
  int addOn;                        // add-on digits
  bool check;                       // AddCheckDigit honoured
  bool letters;                     // Alphanumeric
  int nominalWidth, nominalHeight;  // hundredths of a millimetre
};

// The entry of `index`, or null outside 0 to 39.
const SymbologyInfo* FindSymbology(int index);

inline bool IsEanFamily(int s) {
  return (s >= kEan13 && s <= kUpcE) || (s >= kUpcAAdd2 && s <= kUpcEAdd5) || s == kIsbn;
}

}  // namespace qybar
