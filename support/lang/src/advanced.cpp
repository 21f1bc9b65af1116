/*
 * Passes MD5 on to the platform's routine and encodes an Ascii85 group in place, reading all four
 * bytes before overwriting any.
 */
#include "support/lang/src/advanced.h"

#include "platform/md5.h"

namespace qy::lang {

void MD5Digest(const unsigned char* data, std::uint64_t count, unsigned char digest[16]) {
  Md5Digest(data, count, digest);
}

void EncodeAscii85Group(unsigned char buffer[6]) {
  std::uint32_t n = std::uint32_t(buffer[0]) << 24 | std::uint32_t(buffer[1]) << 16 |
                    std::uint32_t(buffer[2]) << 8 | buffer[3];
  if (n == 0) {
    buffer[0] = 'z';
    buffer[1] = '\0';
    return;
  }
  // Remainders come last digit first, so the buffer fills backwards: 1 gives "!!!!" and then a
  // double quote.
  for (int i = 4; i >= 0; --i) {
    buffer[i] = static_cast<unsigned char>('!' + n % 85);
    n /= 85;
  }
  buffer[5] = '\0';
}

}  // namespace qy::lang
