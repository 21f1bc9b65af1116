/*
 * Scrambles a password into printable bytes and back. EPW writes two bytes per character, the
 * shifted character and a random filler, and hides the random seed of the shifts in the last byte;
 * DPW recovers the seed first and then undoes the shifts. Both demand a guard computed by
 * PasswordGuard from the length of their own input. UnscrambleStoredPassword does this for text
 * kept as UTF-8.
 */
#include "lib/password_scrambler.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "lib/messages.h"
#include "platform/utf8.h"

namespace qy {

namespace {

constexpr int kCodes = 224;  // character codes 32..255

// Differs by position and seed: i = 1 with seed 10 gives 37 + 3 + 110 = 150.
int PwOffset(std::size_t i, int seed) {
  return static_cast<int>((i * 37 + i * i * 3 + static_cast<std::size_t>(seed) * 11) % kCodes);
}

int Code(char c) { return static_cast<unsigned char>(c) - 32; }
char Char(int code) { return static_cast<char>(static_cast<unsigned char>(32 + code)); }

// The position-weighted sum of the fillers at the even positions 2..2n-2.
int FillerSum(const std::string& text) {
  int sum = 0;
  // Stops before the last byte, which carries the seed: for 6 bytes it reads indexes 1 and 3.
  for (std::size_t k = 1; 2 * k < text.size(); ++k)
    sum = (sum + static_cast<int>(k) * Code(text[2 * k - 1])) % kCodes;
  return sum;
}

bool BlankOrControl(char c) {
  const int u = static_cast<unsigned char>(c);
  return u <= 32 || (u >= 127 && u <= 160);
}

// A uniform draw from 0..kCodes-1 from the system's random source.
int RandomCode() {
  for (;;) {
    std::uint8_t byte = 0;
    const ssize_t n = ::getrandom(&byte, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) RaiseError(Msg::InternalError, "getrandom");
    if (byte < kCodes) return byte;  // no bias: the rest is drawn again
  }
}

constexpr char kComma = ',';
// Lies below 32, so Char does not produce it from a code in range, and the replacement can be
// reversed.
constexpr char kCommaStandIn = 31;

}  // namespace

int PasswordGuard(std::size_t length) {
  return static_cast<int>((length * 2654435761u + 40503u) % 65521u);
}

std::string EPW(const std::string& plain, int guard) {
  if (guard != PasswordGuard(plain.size()) || plain.size() > 127)
    RaiseError(Msg::InternalError, "EPW");
  // The detail never holds the text: it is a password.
  for (char c : plain)
    if (static_cast<unsigned char>(c) < 32) RaiseError(Msg::ForbiddenCharacter, "EPW");
  if (plain.empty()) return {};
  std::string out;
  do {
    const int seed = RandomCode();
    out.assign(2 * plain.size(), ' ');
    for (std::size_t i = 1; i <= plain.size(); ++i) {
      // "A" has code 33; with seed 10 it becomes 33 + 150 = 183, byte 215.
      out[2 * i - 2] = Char((Code(plain[i - 1]) + PwOffset(i, seed)) % kCodes);
      out[2 * i - 1] = Char(RandomCode());
    }
    // Must follow the loop, as the sum needs the final fillers. For one character the sum is 0, so
    // seed 10 gives byte 42.
    out.back() = Char((seed + FillerSum(out)) % kCodes);
    std::replace(out.begin(), out.end(), kComma, kCommaStandIn);
  } while (BlankOrControl(out.front()) || BlankOrControl(out.back()));
  return out;
}

std::string DPW(const std::string& scrambled, int guard) {
  if (guard != PasswordGuard(scrambled.size()) || scrambled.size() % 2)
    RaiseError(Msg::InternalError, "DPW");
  std::string text = scrambled;
  std::replace(text.begin(), text.end(), kCommaStandIn, kComma);
  if (text.empty()) return {};
  // The remainder of a negative number is negative in C++, so kCodes is added to get back into
  // 0..223.
  const int seed = ((Code(text.back()) - FillerSum(text)) % kCodes + kCodes) % kCodes;
  std::string plain(text.size() / 2, ' ');
  for (std::size_t i = 1; i <= plain.size(); ++i)
    plain[i - 1] = Char(((Code(text[2 * i - 2]) - PwOffset(i, seed)) % kCodes + kCodes) % kCodes);
  return plain;
}

std::string UnscrambleStoredPassword(const std::string& stored) {
  std::string bytes;
  for (std::size_t i = 0; i < stored.size();) {
    // Next moves i forward; the loop has no step of its own.
    const char32_t cp = utf8::Next(stored, i);
    unsigned char byte = utf8::ToWindows1252(cp);
    // The five bytes Windows-1252 leaves undefined arrive as the control
    // characters of the same numbers.
    if (byte == 0 && (cp == 0x81 || cp == 0x8D || cp == 0x8F || cp == 0x90 || cp == 0x9D))
      byte = static_cast<unsigned char>(cp);
    if (byte == 0) RaiseError(Msg::InternalError, "DPW");
    bytes.push_back(static_cast<char>(byte));
  }
  // The guard takes the count of converted bytes, not the longer UTF-8 length.
  return utf8::FromWindows1252(DPW(bytes, PasswordGuard(bytes.size())));
}

}  // namespace qy
