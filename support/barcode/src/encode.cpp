/*
 * Sends a request to the encoder of its symbology, gives the outcome a common form and holds the
 * two check-digit sums the encoders can share.
 */
#include "support/barcode/src/encoders.h"
#include "support/barcode/src/symbologies.h"

namespace qybar {

Encoding Encode(const EncodeRequest& r) {
  Encoding e;
  switch (r.symbology) {
    case kCode39:
    case kCode39Ext: e = EncodeCode39(r); break;
    case kCode3of9: e = EncodeCode3of9(r); break;
    case kCode93:
    case kCode93Ext: e = EncodeCode93(r); break;
    case kCode128:
    case kEan128: e = EncodeCode128(r); break;
    case kItf:
    case kItf6:
    case kInterleaved25:
    case kCode25:
    case kCodeB:
    case kMatrix25: e = EncodeTwoOfFive(r); break;
    case kCodabar: e = EncodeCodabar(r); break;
    case kCode11: e = EncodeCode11(r); break;
    case kMsi: e = EncodeMsi(r); break;
    case kTelepen:
    case kTelepenA:
    case kTelepenN: e = EncodeTelepen(r); break;
    default:
      if (IsEanFamily(r.symbology)) e = EncodeEan(r);
      else e = EncodePostal(r);
  }
  // Runs before the clearing, so a refused pattern also comes back empty; the other fields stay.
  if (!e.error && e.pattern.size() > kMaxPattern) e.error = 1;
  if (e.error) e.pattern.clear();
  return e;
}

char Modulo10(const std::string& digits) {
  // The rightmost digit and every second one to its left form a number that
  // is doubled; the digits of the product and the other digits are summed.
  std::string odd, rest;
  // For "1234" the doubled number is 24, giving 48 and 4 + 8 = 12; adding 3 and 1 makes 16, so the
  // check digit is 4.
  for (std::size_t k = 0; k < digits.size(); ++k) {
    const std::size_t i = digits.size() - 1 - k;
    if (k % 2 == 0) odd.insert(odd.begin(), digits[i]);
    else rest += digits[i];
  }
  int total = 0, carry = 0;
  // Doubles digit by digit with a carry, so long texts cannot overflow an integer.
  for (auto it = odd.rbegin(); it != odd.rend(); ++it) {
    const int v = 2 * (*it - '0') + carry;
    total += v % 10;
    carry = v / 10;
  }
  total += carry;
  for (char c : rest) total += c - '0';
  return static_cast<char>('0' + (10 - total % 10) % 10);
}

char EanCheck(const std::string& digits) {
  int sum = 0;
  for (std::size_t k = 0; k < digits.size(); ++k)
    sum += (digits[digits.size() - 1 - k] - '0') * (k % 2 == 0 ? 3 : 1);
  // The outer % 10 turns 10 into 0: "1234567" sums to 60 and gets 0.
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

}  // namespace qybar
