// The five exports of the language library. Each catches every failure and
// answers as the ABI says; the library keeps no state.
#include <cstring>
#include <string>

#include "support/lang/qylang_abi.h"
#include "support/lang/src/advanced.h"
#include "support/lang/src/num_to_words.h"
#include "support/lang/src/text_table.h"

// C linkage keeps the names unmangled, so that dlsym finds them as written.
#define QYLANG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
using qy::lang::kLongTextChars;
using qy::lang::kShortTextChars;
// A UTF-8 character takes up to four bytes: 253 × 4 = 1012 and 1023 × 4 = 4092. The strict
// comparison leaves room for the NUL.
static_assert(kShortTextChars * 4 < QYLANG_SHORT_TEXT_BYTES);
static_assert(kLongTextChars * 4 < QYLANG_LONG_TEXT_BYTES);

// Cutting builds a string and may throw, which must not reach a C caller; the text is then empty.
void CopyText(std::uint16_t number, std::size_t maxChars, char* out) noexcept {
  if (!out) return;
  try {
    qy::lang::CopyCut(qy::lang::FindText(number), maxChars, out);
  } catch (...) {
    out[0] = '\0';
  }
}
}  // namespace

QYLANG_EXPORT void LangStr(uint16_t number, char* text) { CopyText(number, kShortTextChars, text); }

QYLANG_EXPORT void GetLangLongString(uint16_t number, char* buffer) {
  CopyText(number, kLongTextChars, buffer);
}

QYLANG_EXPORT int AmountInWords(const char* currency, const char* cents, uint8_t decimals,
                                long double value, char* result, int32_t size) {
  if (!result || size <= 0) return -1;
  // Emptied first, so that the -1 below leaves an empty result too.
  result[0] = '\0';
  try {
    const auto words =
        qy::lang::AmountInWords(currency ? currency : "", cents ? cents : "", decimals, value);
    // The size counts the NUL: ten bytes of words need a size of 11. Longer words are refused, not
    // cut.
    if (!words || words->size() >= static_cast<std::size_t>(size)) return -1;
    std::memcpy(result, words->c_str(), words->size() + 1);
    return 0;
  } catch (...) {
    result[0] = '\0';
    return -1;
  }
}

QYLANG_EXPORT int Adv_MD5Hash(const void* data, uint64_t count, unsigned char* digest) {
  // Null data is accepted only with a count of 0, the digest of nothing.
  if (!digest || (!data && count != 0)) return 0;
  qy::lang::MD5Digest(static_cast<const unsigned char*>(data), count, digest);
  return 16;
}

QYLANG_EXPORT int Adv_EncodeAscii85Group(unsigned char* buffer) {
  if (!buffer) return -1;
  qy::lang::EncodeAscii85Group(buffer);
  return 0;
}
