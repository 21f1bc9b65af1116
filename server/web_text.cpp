/*
 * Reads the text of web requests (addresses, form fields, cookies) into name and value lists, and
 * prepares text for the answers: escaped, padded, put into headers or filled into page templates.
 * Parsing is lenient: a malformed piece is kept as it stands or skipped, and no error is reported.
 * The field functions work on the lists the parsers return, which keep their order and may hold a
 * name twice. The checks of names and redirect targets refuse whatever they don't recognise. No
 * function here keeps state between calls.
 */
#include "server/web_text.h"

#include <sys/random.h>

#include <cctype>
#include <cstdint>
#include <stdexcept>

#include "lib/strings/text_routines.h"
#include "platform/utf8.h"

namespace qy::web {

namespace {

// The -1 for any other character is what UrlDecode tests before it takes a "%" as the start of an
// escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// One pass, so decoded text is not decoded again: "%2541" gives "%41". A "%" without two hex
// digits after it stays in the text as it is.
std::string UrlDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plusIsSpace) {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
               HexDigit(text[i + 2]) >= 0) {
      // "%4A" gives 4 * 16 + 10 = 74, the letter "J".
      out += char(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string UrlEncode(std::string_view text) { return PercentEncoded(text); }

TFields ParseUrlFields(std::string_view text) {
  TFields fields;
  while (!text.empty()) {
    const auto amp = text.find('&');
    const std::string_view part = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (part.empty()) continue;
    const auto eq = part.find('=');
    // The split at "&" and "=" comes before the decoding, so an encoded "%26" or "%3D" stays part
    // of its name or value. Only the first "=" splits: "a=b=c" is "a" with "b=c", and a part
    // without "=" is a field with an empty value.
    fields.emplace_back(UrlDecode(part.substr(0, eq)), eq == std::string_view::npos
                                                           ? std::string()
                                                           : UrlDecode(part.substr(eq + 1)));
  }
  return fields;
}

TFields ParseCookies(std::string_view header) {
  TFields cookies;
  while (!header.empty()) {
    const auto semi = header.find(';');
    const std::string_view part = Trimmed(header.substr(0, semi));
    header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
    const auto eq = part.find('=');
    // A part without a name or without "=" is skipped; the cookies after it still count.
    if (part.empty() || eq == std::string_view::npos || eq == 0) continue;
    std::string_view value = Trimmed(part.substr(eq + 1));
    // The size test keeps a value that is a single quote character from being taken as both ends
    // of a pair.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    cookies.emplace_back(std::string(Trimmed(part.substr(0, eq))), std::string(value));
  }
  return cookies;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Searches from the end, so the last of several fields with the same name wins. A missing field
// and an empty one both give an empty text; HasField tells them apart.
std::string FieldValue(const TFields& fields, std::string_view name) {
  for (auto it = fields.rbegin(); it != fields.rend(); ++it)
    if (SameText(it->first, name)) return it->second;
  return {};
}

bool HasField(const TFields& fields, std::string_view name) {
  for (const auto& field : fields)
    if (SameText(field.first, name)) return true;
  return false;
}

void RemoveField(TFields& fields, std::string_view name) {
  std::erase_if(fields, [&](const auto& field) { return SameText(field.first, name); });
}

// Drops every field of that name, in any case, and appends one at the end. Neither `name` nor
// `value` may refer into `fields`, since the removal moves or destroys its elements before they
// are used.
void SetField(TFields& fields, std::string_view name, const std::string& value) {
  RemoveField(fields, name);
  fields.emplace_back(std::string(name), value);
}

std::string HtmlEscape(std::string_view text) { return HtmlEntities(text); }

// Without CR and LF a value can't end its header line and begin another. Bytes from 0x80 up pass,
// so UTF-8 text survives.
std::string HeaderValue(std::string_view text) {
  std::string out;
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  return out;
}

std::string AttachmentName(std::string_view fileName) {
  std::string quoted;
  for (const char c : HeaderValue(fileName)) {
    // Inside a quoted header string a bare quote would end the file name early, and a backslash
    // would swallow the character after it.
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return "attachment; filename=\"" + quoted + "\"";
}

std::string PadCentered(const std::string& text, int width) {
  const int length = int(utf8::Length(text));
  if (width <= 0 || length >= width) return text;
  const int pad = width - length;
  int before = pad / 2;
  // For width 10 and length 3, pad is 7 and before goes from 3 to 4, leaving 3 after; with length
  // 5, pad is 5 and the split stays 2 and 3.
  if (pad % 2 == 1 && before % 2 == 1) ++before;  // a half goes to the even count
  std::string out;
  for (int i = 0; i < before; ++i) out += "&#32;";
  out += text;
  for (int i = before; i < pad; ++i) out += "&#32;";
  return out;
}

// Accepts a path that stays below the folder it is appended to, and returns it with "/" as the
// separator. On refusal `out` is empty. `name` must not view `out`, which is cleared first.
bool CleanRelativeName(std::string_view name, std::string& out) {
  out.clear();
  if (name.empty()) return false;
  std::string text(name);
  for (char& c : text)
    if (c == '\\') c = '/';
  if (text.front() == '/' || (text.size() >= 2 && text[1] == ':')) return false;
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  std::size_t start = 0;
  // The "<=" gives a name ending in "/" one more, empty segment, so "a/" is refused just as "a//b"
  // is.
  while (start <= text.size()) {
    const auto slash = text.find('/', start);
    const std::string segment =
        text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  out = text;
  return true;
}

bool IsLocalTarget(std::string_view target, std::string_view host) {
  if (target.empty()) return false;
  for (const char c : target)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\') return false;
  // Browsers read "//name" as another host's address, so a second slash is refused.
  if (target.front() == '/') return target.size() == 1 || target[1] != '/';
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (target.size() > scheme.size() && SameText(target.substr(0, scheme.size()), scheme)) {
      std::string_view rest = target.substr(scheme.size());
      const auto end = rest.find_first_of("/?#");
      return !host.empty() && SameText(rest.substr(0, end), host);
    }
  }
  return false;
}

// Replaces each "<#Name Key=Value ...>" by what `tag` returns. That text is not searched for tags
// again. A tag ends at the first ">" and its parameters at blanks, so a value can hold neither.
std::string ExpandTags(
    std::string_view page,
    const std::function<std::string(const std::string& name, const TFields& params)>& tag) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const auto open = page.find("<#", at);
    const auto close = open == std::string_view::npos ? open : page.find('>', open);
    // An opening without its ">" is no tag: the rest of the page is copied unchanged.
    if (close == std::string_view::npos) break;
    out.append(page.substr(at, open - at));
    std::string_view inside = page.substr(open + 2, close - open - 2);
    const auto blank = inside.find(' ');
    const std::string name(inside.substr(0, blank));
    TFields params;
    std::string_view rest =
        blank == std::string_view::npos ? std::string_view() : inside.substr(blank);
    while (!(rest = Trimmed(rest)).empty()) {
      const auto end = rest.find(' ');
      const std::string_view word = rest.substr(0, end);
      const auto eq = word.find('=');
      params.emplace_back(std::string(word.substr(0, eq)), eq == std::string_view::npos
                                                               ? std::string()
                                                               : std::string(word.substr(eq + 1)));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    out += tag(name, params);
    at = close + 1;
  }
  out.append(page.substr(at));
  return out;
}

// Looks at every byte even after a difference, so the time taken doesn't tell how much of a secret
// was guessed. Only a difference in length returns early.
bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// 32 bytes from the kernel's random source, as 64 hex digits. A failure throws, so no id is ever
// made from unfilled bytes.
std::string RandomId() {
  unsigned char bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may return fewer bytes than asked for, hence the loop.
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) throw std::runtime_error("getrandom failed");
    got += std::size_t(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string id;
  for (const unsigned char b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

std::string ContentTypeOf(std::string_view file) {
  const auto dot = file.rfind('.');
  const auto slash = file.rfind('/');
  // A dot before the last slash belongs to a folder: "v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot))
    return "application/octet-stream";
  static const std::pair<const char*, const char*> kTypes[] = {
      {".HTM", "text/html; charset=utf-8"},
      {".HTML", "text/html; charset=utf-8"},
      {".TXT", "text/tab-separated-values"},
      {".CSV", "text/tab-separated-values"},
      {".RTF", "application/rtf"},
      {".PDF", "application/pdf"},
      {".XML", "text/xml"},
      {".JPG", "image/jpeg"},
      {".JPEG", "image/jpeg"},
      {".GIF", "image/gif"},
      {".PNG", "image/png"},
      {".TIF", "image/tiff"},
      {".TIFF", "image/tiff"}};
  const std::string ext = Upper(file.substr(dot));
  for (const auto& [name, type] : kTypes)
    if (ext == name) return type;
  return "application/octet-stream";
}

}  // namespace qy::web
