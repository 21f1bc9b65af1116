/*
 * Turns the bytes of a given code page into Unicode characters. TRtfCodePages keeps one iconv
 * converter per code page and, for single bytes, a table of the 128 upper ones, both made on first
 * use. A caller asks IsLeadByte first, then calls Single, or Double once the trail byte is there.
 * The caches live as long as the object and have no locking, so an object serves one thread at a
 * time.
 */
#include "lib/rtf_reader_code_pages.h"

#include <iconv.h>

#include <string>

#include "platform/utf8.h"

namespace qy::rich {

namespace {

constexpr char32_t kNoCharacter = U'\uFFFD';

bool IsDoubleByteCodePage(int codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
         codePage == 1361;
}

std::string IconvName(int codePage) {
  return codePage == 10000 ? "MACINTOSH" : "CP" + std::to_string(codePage);
}

}  // namespace

int RtfCharsetCodePage(int charset) {
  static constexpr std::pair<int, int> kSets[] = {
      {0, 1252},   {77, 10000}, {128, 932},  {129, 949},  {130, 1361}, {134, 936},
      {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
      {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, 437}};
  for (const auto& [set, codePage] : kSets)
    if (set == charset) return codePage;
  return 0;
}

// One iconv conversion from a code page to UTF-32, owned for the document.
class TRtfCodePages::TConverter {
 public:
  // The byte order is spelled out so that iconv writes no byte order mark and Convert can put the
  // bytes together low first.
  explicit TConverter(int codePage) : cd_(iconv_open("UTF-32LE", IconvName(codePage).c_str())) {}
  ~TConverter() {
    if (Valid()) iconv_close(cd_);
  }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;
  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The one character `bytes` stand for; U+FFFD for none, or for more than one.
  char32_t Convert(std::string bytes) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a new shift state
    unsigned char out[8];
    char* in = bytes.data();
    std::size_t inLeft = bytes.size(), outLeft = sizeof out;
    char* to = reinterpret_cast<char*>(out);
    // One character fills 4 of the 8 bytes. Two would leave 0 and none would leave 8, so both give
    // U+FFFD, as does input that is malformed or not used up.
    if (iconv(cd_, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1) || inLeft ||
        outLeft != 4)
      return kNoCharacter;
    return char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 |
           char32_t(out[3]) << 24;
  }

 private:
  iconv_t cd_;
};

TRtfCodePages::TRtfCodePages() = default;
TRtfCodePages::~TRtfCodePages() = default;

bool TRtfCodePages::IsLeadByte(int codePage, unsigned char b) {
  if (!IsDoubleByteCodePage(codePage)) return false;
  if (codePage == 932) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  if (codePage == 1361) return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xF9);
  return b >= 0x81 && b <= 0xFE;
}

TRtfCodePages::TConverter* TRtfCodePages::Converter(int codePage) {
  auto it = converters_.find(codePage);
  // A failed open is stored as well, so iconv is asked once per code page.
  if (it == converters_.end())
    it = converters_.emplace(codePage, std::make_unique<TConverter>(codePage)).first;
  return it->second->Valid() ? it->second.get() : nullptr;
}

char32_t TRtfCodePages::Single(int codePage, unsigned char b) {
  auto it = singles_.find(codePage);
  if (it == singles_.end()) {
    std::array<char32_t, 128> table;
    // A null converter selects Windows-1252 below, both for 1252 itself and for a code page iconv
    // cannot open. Double has no such fallback and gives U+FFFD.
    TConverter* converter = codePage == 1252 ? nullptr : Converter(codePage);
    for (unsigned i = 0; i < 128; ++i) {
      const std::string byte(1, static_cast<char>(0x80 + i));
      if (converter) {
        table[i] = converter->Convert(byte);
      } else {  // Windows-1252, the code page of RTF texts that name none
        const std::string s = utf8::FromWindows1252(byte);
        std::size_t at = 0;
        table[i] = utf8::Next(s, at);
      }
    }
    it = singles_.emplace(codePage, table).first;
  }
  // Bytes below 0x80 stand for themselves; 0xE9 reads entry 0xE9 - 0x80 = 105.
  return b < 0x80 ? char32_t(b) : it->second[b - 0x80];
}

char32_t TRtfCodePages::Double(int codePage, unsigned char lead, unsigned char trail) {
  TConverter* converter = Converter(codePage);
  if (!converter) return kNoCharacter;
  return converter->Convert(std::string{static_cast<char>(lead), static_cast<char>(trail)});
}

}  // namespace qy::rich
