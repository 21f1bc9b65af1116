/*
 * Turns UTF-8 text into the bytes of Windows code pages, and single bytes back into characters.
 * Two-way tables are built on first use, kept for the life of the process and shared between
 * threads. Encoding first decodes the text to characters, then looks each one up in one page, or
 * divides the text into runs that each take the page reaching furthest. The default page comes
 * from a forced value or, without one, from the locale.
 */
#include "output/pdf/pdf_codepage.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>

#include "output/pdf/pdf_codepage_tables.h"
#include "platform/utf8.h"

namespace qy::pdfcp {

namespace {

// Both directions of one page. A 0 in `toUnicode` above code 0 marks a code the page leaves
// undefined; such codes have no entry in `fromUnicode`.
struct CodePageTable {
  char32_t toUnicode[256] = {};
  std::unordered_map<char32_t, unsigned char> fromUnicode;
};

// The reverse table is built once per code page from the fixed tables; a
// page other than 1250 to 1257 is taken as 1252.
CodePageTable BuildTable(int codePage) {
  CodePageTable t;
  for (int c = 0; c < 128; ++c) t.toUnicode[c] = static_cast<char32_t>(c);
  const char16_t* upper = UpperHalf(codePage);
  if (!upper) upper = UpperHalf(1252);
  for (int c = 128; c < 256; ++c) t.toUnicode[c] = upper[c - 128];
  // Going downwards lets the lowest code win where two codes share a character. Code 0 is entered
  // in spite of its value, so that the NUL character can be encoded.
  for (int c = 255; c >= 0; --c)
    if (t.toUnicode[c] || c == 0) t.fromUnicode[t.toUnicode[c]] = static_cast<unsigned char>(c);
  return t;
}

// References into a std::map stay valid when others are inserted, and no entry is ever removed, so
// the result can be used after the lock is released.
const CodePageTable& Table(int codePage) {
  static std::mutex m;
  static std::map<int, CodePageTable> tables;
  std::lock_guard<std::mutex> g(m);
  auto it = tables.find(codePage);
  if (it == tables.end()) it = tables.emplace(codePage, BuildTable(codePage)).first;
  return it->second;
}

std::atomic<int> forcedAnsiCodePage{0};

// Expects the bare language code in lower case; a language not listed, or an empty one, gives
// 1252.
int CodePageOfLanguage(std::string_view lang) {
  static const std::map<std::string_view, int> pages = {
      {"pl", 1250}, {"cs", 1250}, {"sk", 1250}, {"hu", 1250}, {"sl", 1250}, {"hr", 1250},
      {"ro", 1250}, {"sq", 1250}, {"bs", 1250}, {"ru", 1251}, {"uk", 1251}, {"be", 1251},
      {"bg", 1251}, {"mk", 1251}, {"sr", 1251}, {"kk", 1251}, {"el", 1253}, {"tr", 1254},
      {"az", 1254}, {"he", 1255}, {"ar", 1256}, {"fa", 1256}, {"ur", 1256}, {"lt", 1257},
      {"lv", 1257}, {"et", 1257}};
  auto it = pages.find(lang);
  return it == pages.end() ? 1252 : it->second;
}

}  // namespace

int CodePageOfCharset(int charset) {
  switch (charset) {
    case 238: return 1250;
    case 204: return 1251;
    case 161: return 1253;
    case 162: return 1254;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    default: return 1252;
  }
}

// The inverse of CodePageOfCharset for the charsets listed there; 1252 goes back to 0.
int CharsetOfCodePage(int codePage) {
  switch (codePage) {
    case 1250: return 238;
    case 1251: return 204;
    case 1253: return 161;
    case 1254: return 162;
    case 1255: return 177;
    case 1256: return 178;
    case 1257: return 186;
    default: return 0;
  }
}

namespace {

int CodePageOfEnvironment() {
  std::string locale;
  // The first variable that is set and not empty decides alone: with LC_ALL as "C" the result is
  // 1252 whatever LANG says. "pl_PL.UTF-8" is cut to "pl" and gives 1250.
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* v = std::getenv(var); v && *v) {
      locale = v;
      break;
    }
  return CodePageOfLanguage(std::string_view(locale).substr(0, locale.find_first_of("_.@")));
}

}  // namespace

int AnsiCodePage() {
  if (int forced = forcedAnsiCodePage.load()) return forced;
  // The locale of the process, read once: every text drawn asks for it.
  static const int fromEnvironment = CodePageOfEnvironment();
  return fromEnvironment;
}

void SetAnsiCodePage(int codePage) { forcedAnsiCodePage = codePage; }

char32_t ToUnicode(int codePage, unsigned char code) {
  // The lower half is ASCII in every code page: no table needed.
  return code < 0x80 ? char32_t(code) : Table(codePage).toUnicode[code];
}

std::u32string DecodeUtf8(std::string_view text) {
  // Declared outside the branch because `text` may be a view into it until the end of the method.
  std::string valid;
  if (!utf8::IsValid(text)) {
    valid = utf8::FromWindows1252(text);
    text = valid;
  }
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The text is valid UTF-8 by now, so a byte from 0x80 up met here is a lead byte and its range
    // alone gives the length.
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t ch = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
    for (int k = 1; k <= extra && i + k < text.size(); ++k)
      ch = (ch << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out += ch;
    i += 1 + extra;
  }
  return out;
}

std::string FromUtf8(std::string_view text, int codePage, std::vector<char32_t>* missing) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Plain ASCII is the same in every page and goes back as it came, without decoding, table or
  // lock.
  if (ascii) return std::string(text);
  const CodePageTable& t = Table(codePage);
  std::string out;
  out.reserve(text.size());
  for (char32_t ch : DecodeUtf8(text)) {
    auto it = t.fromUnicode.find(ch);
    if (it != t.fromUnicode.end()) {
      out += static_cast<char>(it->second);
    } else {
      out += '?';
      // One entry for each occurrence, so a character missing twice is listed twice.
      if (missing) missing->push_back(ch);
    }
  }
  return out;
}

namespace {

struct PageOfRun {
  int codePage;
  const CodePageTable* table;
  bool Holds(char32_t ch) const { return table->fromUnicode.count(ch) != 0; }
};

// The pages a part of a text can take, `preferred` first.
std::vector<PageOfRun> PagesOfRuns(int preferred) {
  // The preferred page stands first because ties go to the earlier page. One outside 1250 to 1257
  // is added to the eight, not put in place of one.
  std::vector<PageOfRun> pages{{preferred, &Table(preferred)}};
  for (int page = 1250; page <= 1257; ++page)
    if (page != preferred) pages.push_back({page, &Table(page)});
  return pages;
}

}  // namespace

std::vector<CodePageRun> SplitByCodePage(std::string_view text, int preferred,
                                         std::vector<char32_t>& missing) {
  const std::u32string chars = DecodeUtf8(text);
  const std::vector<PageOfRun> pages = PagesOfRuns(preferred);
  // A character no page holds is "?" in whichever page its part takes.
  std::vector<bool> inNoPage(chars.size());
  // Found out beforehand so that such a character never ends a run. It also means that some page
  // accepts the character at every start, so `best` is set and each round moves on.
  for (std::size_t i = 0; i < chars.size(); ++i)
    inNoPage[i] = std::none_of(pages.begin(), pages.end(),
                               [&](const PageOfRun& p) { return p.Holds(chars[i]); });
  std::vector<CodePageRun> runs;
  for (std::size_t start = 0; start < chars.size();) {
    // Each part takes the page that holds the longest stretch from its start
    // (the earlier page of a tie): that gives the fewest parts.
    const PageOfRun* best = nullptr;
    std::size_t bestEnd = start;
    // With 1252 preferred, "aжb" is held up to 1 by page 1252 and up to 3 by page 1251, so the
    // whole text becomes one run in 1251. For "abc" all the pages reach 3 and the preferred one
    // stays.
    for (const PageOfRun& page : pages) {
      std::size_t end = start;
      while (end < chars.size() && (inNoPage[end] || page.Holds(chars[end]))) ++end;
      if (end > bestEnd) best = &page, bestEnd = end;
    }
    CodePageRun& run = runs.emplace_back(CodePageRun{best->codePage, {}});
    for (std::size_t i = start; i < bestEnd; ++i) {
      if (inNoPage[i]) {
        run.codes += '?';
        missing.push_back(chars[i]);
      } else {
        run.codes += static_cast<char>(best->table->fromUnicode.at(chars[i]));
      }
    }
    start = bestEnd;
  }
  return runs;
}

}  // namespace qy::pdfcp
