/*
 * Converts text between UTF-8, Windows-1252 and single code points, and measures, cuts and checks
 * UTF-8. Append is the encoder: FromWindows1252 looks up what each non-ASCII byte stands for and
 * hands the result to it. FromExternal lets IsValid decide whether text passes unchanged or goes
 * through that conversion. Next is the lenient decoder beside the strict IsValid, and
 * ToWindows1252 searches the same table backwards. Nothing is remembered between calls; Next keeps
 * its place in the caller's index.
 */
#include "platform/utf8.h"

namespace qy::utf8 {

namespace {
// Continuation bytes have the bits 10xxxxxx: 0xA9 is one, the lead byte 0xC3 is not.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Windows-1252 code points for bytes 0x80..0x9F; 0 marks the five unassigned bytes.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

// The size of cp picks one to four bytes, six bits going into each continuation byte: U+20AC
// becomes E2 82 AC. The range is not checked, so the caller must pass a real code point.
void Append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::size_t Length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if (!IsContinuation(c)) ++n;
  return n;
}

std::string Left(std::string_view s, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!IsContinuation(static_cast<unsigned char>(s[i]))) {
      // The cut falls on the lead byte after the nth character, so the continuation bytes of that
      // character stay with it: "é!" cut to 1 keeps both bytes of é.
      if (count == n) return std::string(s.substr(0, i));
      ++count;
    }
  }
  return std::string(s);
}

bool IsValid(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    char32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else return false;
    // A sequence running past the end is refused before the loop reads its bytes.
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if (!IsContinuation(d)) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += len;
  }
  return true;
}

std::string FromWindows1252(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  for (unsigned char c : s) {
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0xA0) Append(out, kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : c);
    else Append(out, c);
  }
  return out;
}

std::string FromExternal(std::string_view s) {
  return IsValid(s) ? std::string(s) : FromWindows1252(s);
}

// Needs i < s.size(). Unlike IsValid it lets overlong forms and surrogates through.
char32_t Next(std::string_view s, std::size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t len = 1;
  char32_t cp = c;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  }
  if (len > 1) {
    // Length 0 marks a broken sequence; the loop below then does not run.
    if (i + len > s.size()) len = 0;
    for (std::size_t k = 1; k < len; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if (!IsContinuation(d)) {
        len = 0;
        break;
      }
      cp = (cp << 6) | (d & 0x3F);
    }
    // Just the lead byte is consumed, so what follows is decoded afresh: in "\xE9t" the E9 gives é
    // and the next call gives t.
    if (len == 0) {
      ++i;
      return c >= 0x80 && c < 0xA0 && kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : c;
    }
  } else if (c >= 0x80) {
    ++i;
    return c < 0xA0 && kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : c;
  }
  i += len;
  return cp;
}

// U+20AC is found at index 0 and gives 0x80. The table's zero entries cannot match, as code point
// 0 has already returned.
unsigned char ToWindows1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
  for (int k = 0; k < 32; ++k)
    if (kCp1252High[k] == cp) return static_cast<unsigned char>(0x80 + k);
  return 0;
}

}  // namespace qy::utf8
