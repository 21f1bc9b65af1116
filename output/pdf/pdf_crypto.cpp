/*
 * Runs the RC4 stream cipher, whose key stream is XORed into a copy of the data, so a second call
 * with the same key restores it.
 */
#include "output/pdf/pdf_crypto.h"

#include <utility>

namespace qy::pdfcrypto {

std::string Rc4(std::string_view key, std::string_view data) {
  unsigned char s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  // Keeps an empty key from a modulo by zero below.
  if (!key.empty()) {
    unsigned j = 0;
    for (int i = 0; i < 256; ++i) {
      j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
      std::swap(s[i], s[j]);
    }
  }
  std::string out(data);
  unsigned i = 0, j = 0;
  for (char& ch : out) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    ch = static_cast<char>(static_cast<unsigned char>(ch) ^ s[(s[i] + s[j]) & 0xFF]);
  }
  return out;
}

}  // namespace qy::pdfcrypto
