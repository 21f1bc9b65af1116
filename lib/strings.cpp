/*
 * Transforms, splits, quotes and encodes UTF-8 texts, and adds small helpers for lists, interest,
 * dynamic libraries, a password hash and waiting. Case mapping and accent removal share one loop
 * that decodes a character, maps it and encodes it again. Deleting, quoting and the line-break
 * coding all rest on Replace, and splitting in two rests on FirstHalf and SecondHalf. Nothing is
 * remembered between calls, as the file's own data are constants. One pair depends on order: ERPW
 * accepts only the guard that ERPWGuard gives for the same password length.
 */
#include "lib/strings.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "lib/conversions.h"
#include "lib/dates.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "platform/dynlib.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/ui_service.h"
#include "platform/utf8.h"

namespace qy {

// ----- Characters -----

namespace {

// Works by ranges of code points and returns any character outside them unchanged. The mapping is
// always one character to one, so a text keeps its length in characters.
char32_t UpperChar(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c < 0xE0) return c;
  // U+00F7 is the division sign, which sits among the letters and has no capital.
  if (c <= 0xFE) return c == 0xF7 ? c : c - 32;
  if (c == 0xFF) return 0x178;
  // In these ranges the capital is the even code and its small letter the next odd one, so
  // clearing the lowest bit gives the capital: 0x101 becomes 0x100.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t(1);
  // Here the pairs start on odd codes, so a small letter is even and its capital is one below:
  // 0x13A becomes 0x139.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
  // Final sigma, 0x3C2, shares the capital 0x3A3 with ordinary sigma; subtracting 32 would give
  // 0x3A2, which is no letter.
  if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? 0x3A3 : c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

// Mirrors the ranges of UpperChar, but a round trip can change a text: final sigma goes up to
// 0x3A3 and comes back as 0x3C3.
char32_t LowerChar(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 32;
  if (c == 0x178) return 0xFF;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

// utf8::Next moves i past the character it decodes, so the loop has no step of its own. The
// reserved size is only a hint, because a mapped character may take a different number of bytes.
template <typename F>
std::string MapChars(std::string_view text, F map) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) utf8::Append(out, map(utf8::Next(text, i)));
  return out;
}

// The plain letter of an accented Latin-1 letter, or the character itself.
char32_t PlainChar(char32_t c) {
  // From U+00C0 to U+00FF; '\0' keeps the character.
  static constexpr char kPlain[] =
      "AAAAAAACEEEEIIIIDNOOOOO\0OUUUUY\0\0"
      "aaaaaaaceeeeiiiionooooo\0ouuuuy\0y";
  if (c == 0xA2) return 'c';
  if (c < 0xC0 || c > 0xFF) return c;
  // For "é", U+00E9, the index is 41, which holds "e".
  const char p = kPlain[c - 0xC0];
  return p ? static_cast<char32_t>(p) : c;
}

// Byte offset of the character position `chars` (or the end).
std::size_t ByteOffset(std::string_view text, std::size_t chars) {
  return utf8::Left(text, chars).size();
}

}  // namespace

std::string LocaleUpperCase(std::string_view text) { return MapChars(text, UpperChar); }
std::string LocaleLowerCase(std::string_view text) { return MapChars(text, LowerChar); }

// Can work byte by byte because the bytes of a multi-byte UTF-8 character are all 0x80 or above
// and never fall within a-z.
std::string AsciiUpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

bool SameTextAscii(std::string_view a, std::string_view b) { return nocase::Equal(a, b); }

// Comparing capitals makes final and ordinary sigma equal, while accents still count: "É" equals
// "é" but not "e".
bool SameTextLocale(std::string_view a, std::string_view b) {
  return LocaleUpperCase(a) == LocaleUpperCase(b);
}

// ----- Text routines -----

std::string CheckDefault(const std::string& value, const std::string& defaultValue) {
  return value.empty() ? defaultValue : value;
}

// Raises on the first forbidden character. Whole characters are looked up rather than bytes, so
// two different characters that share a byte do not match each other.
void CheckNoChars(std::string_view text, std::string_view forbidden) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    utf8::Next(text, i);
    const std::string_view ch = text.substr(start, i - start);
    if (forbidden.find(ch) != std::string_view::npos)
      RaiseError(Msg::ForbiddenCharacter, "\"" + std::string(ch) + "\"");
  }
}

void DeleteChar(std::string_view ch, std::string& text) { text = Replace(ch, "", text); }

std::string EndOfString(std::string_view text, std::size_t n) {
  const std::size_t length = utf8::Length(text);
  // Also keeps length - n below from wrapping round. With "naïve" and 3, the cut falls after two
  // characters and leaves "ïve".
  if (n >= length) return std::string(text);
  return std::string(text.substr(ByteOffset(text, length - n)));
}

// Cuts at the first separator; without one, or with an empty one, the whole text is the first
// half. The empty case is tested apart because find would report it at position 0.
std::string FirstHalf(std::string_view text, std::string_view separator) {
  const std::size_t p = separator.empty() ? std::string_view::npos : text.find(separator);
  return std::string(p == std::string_view::npos ? text : text.substr(0, p));
}

// Complements FirstHalf: "a=b=c" cut at "=" gives "a" there and "b=c" here. Without a separator
// the result is empty.
std::string SecondHalf(std::string_view text, std::string_view separator) {
  const std::size_t p = separator.empty() ? std::string_view::npos : text.find(separator);
  return p == std::string_view::npos ? std::string()
                                     : std::string(text.substr(p + separator.size()));
}

// Finds bytes but answers in characters, counted from 1, with 0 for not found: the last ";" of
// "é;b;c" is at byte offset 4, has three characters before it, and gives 4.
std::size_t LastPos(std::string_view ch, std::string_view text) {
  const std::size_t p = ch.empty() ? std::string_view::npos : text.rfind(ch);
  return p == std::string_view::npos ? 0 : utf8::Length(text.substr(0, p)) + 1;
}

std::string RepeatChar(std::string_view ch, std::size_t count) {
  std::string out;
  out.reserve(ch.size() * count);
  for (std::size_t k = 0; k < count; ++k) out += ch;
  return out;
}

std::string Replace(std::string_view oldText, std::string_view newText, std::string_view text) {
  // An empty oldText would be found at every position without start moving on, and the loop below
  // would not end.
  if (oldText.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t p = text.find(oldText); p != std::string_view::npos;
       p = text.find(oldText, start)) {
    out.append(text.substr(start, p - start));
    out.append(newText);
    // The search resumes after the replaced part in the source, so inserted text is not searched
    // again: "aaa" with "aa" turned into "b" gives "ba".
    start = p + oldText.size();
  }
  out.append(text.substr(start));
  return out;
}

std::string ReplaceChar(std::string_view oldCh, std::string_view newCh, std::string_view text) {
  return Replace(oldCh, newCh, text);
}

// Gives the character position, from 1, of the first separator outside quotes, or 0. In a"b;c";d
// the semicolon at 4 is quoted, so the answer is 7. An unclosed quote hides everything after it.
std::size_t SearchSeparator(std::string_view separator, std::string_view text,
                            std::string_view quote) {
  bool inside = false;
  std::size_t position = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    utf8::Next(text, i);
    ++position;
    const std::string_view ch = text.substr(start, i - start);
    // A doubled quote inside a quoted part flips the flag twice and so leaves it as it was.
    if (ch == quote) inside = !inside;
    else if (!inside && ch == separator) return position;
  }
  return 0;
}

// The text must not be a view of first, which is overwritten before the second half is taken.
void SegmentString(std::string_view text, std::string_view separator, std::string& first,
                   std::string& rest) {
  first = FirstHalf(text, separator);
  rest = SecondHalf(text, separator);
}

// The list is cleared first, so the text must not be a view of one of its entries. Empty parts are
// kept except after a final separator: ";a" gives "" and "a", but "a;" gives only "a".
void SegmentStringToList(std::string_view text, std::string_view separator, TStringList& list) {
  list.clear();
  while (!text.empty()) {
    const std::size_t p = separator.empty() ? std::string_view::npos : text.find(separator);
    if (p == std::string_view::npos) {
      list.emplace_back(text);
      break;
    }
    list.emplace_back(text.substr(0, p));
    text.remove_prefix(p + separator.size());
  }
}

// lastIndex is inclusive and may exceed the list, whose size also bounds the loop; -1 means not
// found.
int TabIndex(std::string_view text, const TStringList& entries, int lastIndex) {
  for (int i = 0; i <= lastIndex && i < static_cast<int>(entries.size()); ++i)
    if (SameTextAscii(text, entries[i])) return i;
  return -1;
}

// Adds digits from the right with a growing weight: "1F" is 15 + 1 * 16 = 31. Eight digits fill
// the 32 bits, so "FFFFFFFF" comes out as -1.
std::int32_t HexToInt(std::string_view text) {
  static constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  std::uint32_t result = 0;  // wraps as 32-bit arithmetic does
  std::int64_t weight = 1;
  for (std::size_t k = text.size(); k-- > 0;) {
    const std::size_t p = kHexDigits.find(text[k]);
    const std::int32_t digit = p == std::string_view::npos ? -1 : static_cast<std::int32_t>(p);
    result += static_cast<std::uint32_t>(digit) * static_cast<std::uint32_t>(weight);
    // The weight grows only when another digit follows. A ninth character would need 16^8, above
    // the limit, so it throws even if it is a leading zero.
    if (k > 0) {
      weight *= 16;
      if (weight > 0x7FFFFFFF) throw std::overflow_error("Integer overflow");
    }
  }
  return static_cast<std::int32_t>(result);
}

// Only the CR LF pair is coded; a lone line feed stays. A "||" already in the text cannot be told
// from a coded break and decodes to one.
std::string EncodeMultiLineString(std::string_view text) { return Replace("\r\n", "||", text); }
std::string DecodeMultiLineString(std::string_view text) { return Replace("||", "\r\n", text); }

// Each source character is handled once, so the "&" of an entity just written is not escaped
// again.
std::string HtmlEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string PercentEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Without the unsigned type, a byte above 0x7F could be negative and index outside kHex. "é"
    // is the bytes C3 A9 and becomes "%C3%A9".
    const auto u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::string RemoveAccents(std::string_view text) { return MapChars(text, PlainChar); }
// Accents must go first, since AsciiUpperCase changes only a-z: "é" becomes "e", then "E".
std::string QyUppercase(std::string_view text) { return AsciiUpperCase(RemoveAccents(text)); }

namespace {

// True when the name needs no quoting in SQL: digits, letters A-Z and "_".
bool IsPlainName(std::string_view name) {
  for (char c : name) {
    const bool ok =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// True when `name` is enclosed by open/close and every closing delimiter inside
// is doubled, so that it reads back as one quoted name.
bool IsProperlyQuoted(std::string_view name, std::string_view open, std::string_view close) {
  // The size test keeps a lone quote from serving as both the opening and the closing delimiter.
  if (name.size() < open.size() + close.size() || name.substr(0, open.size()) != open ||
      name.substr(name.size() - close.size()) != close)
    return false;
  const std::string_view inner = name.substr(open.size(), name.size() - open.size() - close.size());
  // Steps over a doubled delimiter as one unit: a""b inside the quotes passes, a"b does not.
  for (std::size_t p = inner.find(close); p != std::string_view::npos;
       p = inner.find(close, p + 2 * close.size())) {
    if (inner.substr(p + close.size(), close.size()) != close) return false;
  }
  return true;
}

}  // namespace

// A plain name stays bare unless force is set, and a properly quoted one is returned as it is, so
// a second call adds nothing. Only the closing delimiter is doubled inside: my]col with "["
// becomes [my]]col].
std::string ProtectedString(std::string_view name, std::string_view delimiter, bool force) {
  if (name.empty() || delimiter.empty() || (!force && IsPlainName(name))) return std::string(name);
  const std::string_view close = delimiter == "[" ? std::string_view("]") : delimiter;
  if (IsProperlyQuoted(name, delimiter, close)) return std::string(name);
  return std::string(delimiter) + Replace(close, std::string(close) + std::string(close), name) +
         std::string(close);
}

// Undoes double quotes only; a name in square brackets comes back unchanged.
std::string UnProtectedString(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return Replace("\"\"", "\"", text.substr(1, text.size() - 2));
  return std::string(text);
}

// Gives the operator for swapped operands, not the negated one: a >= b says the same as b <= a.
TJoinOperator ReverseJoinOperator(TJoinOperator op) {
  switch (op) {
    case joGreaterEqual: return joSmallerEqual;
    case joSmallerEqual: return joGreaterEqual;
    case joGreater: return joSmaller;
    case joSmaller: return joGreater;
    default: return op;
  }
}

// ----- Lists and values -----

std::string ConcatList(const TStringList& list, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += separator;
    out += list[i];
  }
  return out;
}

// A list whose lines are all empty counts as empty too.
bool IsEmpty(const TStringList& list) {
  for (const auto& line : list)
    if (!line.empty()) return false;
  return true;
}

bool StringsEqual(const TStringList& a, const TStringList& b) { return a == b; }

std::int32_t ValueAsInteger(const TStringList& list, std::string_view name,
                            std::int32_t defaultValue) {
  const std::string value = ValueOf(list, name);
  return value.empty() ? defaultValue : QyStrToInt(value, false);
}

bool ValueAsBoolean(const TStringList& list, std::string_view name, bool defaultValue) {
  // Only the low byte decides: 256 reads as false and -1 as true.
  return (ValueAsInteger(list, name, defaultValue ? 1 : 0) & 0xFF) != 0;
}

std::int32_t IntAbs(std::int32_t a) {
  // The lowest 32-bit value has no positive counterpart, so negating it would overflow.
  if (a == INT32_MIN) throw std::overflow_error("Integer overflow");
  return a < 0 ? -a : a;
}

namespace {
// A year is always 365 days and may be fractional: 730 days at a rate of 0.05 give 1.05 squared,
// 1.1025. An end before the start makes the exponent negative.
long double CompoundFactor(double start, double end, long double rate) {
  const long double years = static_cast<long double>(DateSerial(end) - DateSerial(start)) / 365;
  return std::pow(1 + rate, years);
}
}  // namespace

long double FutureValue(long double amount, double start, double end, long double rate) {
  return amount * CompoundFactor(start, end, rate);
}

// Inverse of FutureValue for the same dates and rate: 110.25 over 730 days at 0.05 goes back to
// 100.
long double PresentValue(long double amount, double start, double end, long double rate) {
  return amount / CompoundFactor(start, end, rate);
}

// ----- Libraries, languages, drivers -----

void OpenLibrary(const std::string& fileName, DynLib& library) {
  const bool hasFolder = fileName.find('/') != std::string::npos;
  std::string path = fileName;
  // Only a name with a folder is resolved without regard to case and checked for existence, so a
  // missing file is reported apart from one that fails to load. A bare name goes to Load as given.
  if (hasFolder) {
    path = paths::ResolveNoCase(fileName);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) RaiseAndLogError(Msg::FileNotFound, fileName);
  }
  if (!library.Load(path)) RaiseAndLogError(Msg::CantLoad, fileName);
}

// Leaves the test for null to the caller, where LoadFunction raises and logs an error instead.
void* LoadFunctionIfExists(const char* name, const DynLib& library) { return library.Symbol(name); }

void* LoadFunction(const char* name, const DynLib& library) {
  void* f = library.Symbol(name);
  if (!f) RaiseAndLogError(Msg::LibraryFunctionNotFound, name);
  return f;
}

std::string LangLongStr(std::uint16_t number, bool multiLine) {
  std::string text = GetLangLongString(number);
  // The text ends at its first NUL, and what follows is dropped before line breaks are decoded.
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return multiLine ? DecodeMultiLineString(text) : text;
}

bool ConnectorSupported(std::string_view connectorName) {
  // The old database engine does not exist here; ODBC needs the unixODBC
  // driver manager; workbooks are read by the suite itself.
  if (SameTextAscii(connectorName, "BDE")) return false;
  // Support is tested by actually loading the driver manager, first under its versioned name.
  // Names other than these two are accepted without a check.
  if (SameTextAscii(connectorName, "Odbc")) {
    DynLib odbc;
    return odbc.Load("libodbc.so.2") || odbc.Load("libodbc.so");
  }
  return true;
}

namespace {
// Fixed numbers of the report-password hash. Stored report files hold hashes
// made with them: never change them.
constexpr long double kERPWGuardScale = 1000000000.0L;
constexpr long double kERPWMultiplier = 1000000000000.0L;
constexpr std::int64_t kERPWModulus = 2147483629;  // prime below 2^31
}  // namespace

std::int64_t ERPWGuard(std::size_t length) {
  // The length is taken as radians and the fraction is cut off: length 1 gives 841470984.
  return static_cast<std::int64_t>(std::sin(static_cast<long double>(length)) * kERPWGuardScale);
}

// Capitals are taken first, so letter case does not change the hash. The guard must come from
// ERPWGuard for the number of characters, at most 255; an empty password returns 0 before the
// guard is looked at.
std::int32_t ERPW(std::string_view password, std::int64_t guard) {
  const std::string upper = utf8::Left(LocaleUpperCase(password), 255);
  const std::size_t n = utf8::Length(upper);
  if (n == 0) return 0;
  if (guard != ERPWGuard(n)) RaiseError(Msg::InternalError, "ERPW");
  // Length-prefixed single-byte form: byte 0 the length, then each character's
  // Windows-1252 code ("?" when it has none).
  std::vector<unsigned char> bytes{static_cast<unsigned char>(n)};
  for (std::size_t i = 0; i < upper.size();) {
    const unsigned char b = utf8::ToWindows1252(utf8::Next(upper, i));
    bytes.push_back(b ? b : '?');
  }
  std::int32_t s = 0;
  // The sum cannot overflow: weights 1 to 255 on byte values up to 255 add up to at most
  // 8,323,200.
  for (std::size_t k = 0; k < n; ++k) s += static_cast<std::int32_t>((k + 1) * bytes[k]);
  std::int64_t h =
      static_cast<std::int64_t>(std::sin(static_cast<long double>(s)) * kERPWMultiplier + 1);
  // The remainder of a negative number would be negative; made positive first, the result lies
  // between 0 and kERPWModulus - 1 and fits 32 bits.
  if (h < 0) h = -h;
  return static_cast<std::int32_t>(h % kERPWModulus);
}

// ----- Waiting -----

void WaitSeconds(long double seconds) {
  // Written as a negation so that NaN is refused along with 60 and above. A negative time passes
  // and ends the wait at once.
  if (!(seconds < 60)) throw EConvertError("Invalid time");
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
  // The steady clock keeps the wait unaffected by changes to the system time. Pending messages are
  // processed on each turn, and the short sleep keeps the loop from occupying the processor.
  while (std::chrono::steady_clock::now() < end) {
    UI().ProcessPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace qy
