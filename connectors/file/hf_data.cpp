/*
 * Converts single record fields between the bytes of a data file and program values. HfDecodeField
 * cuts the field out of the record, picks a conversion by type number and stores the result in the
 * caller's record; texts, dates and times go through the helpers above it. HfFileText goes the
 * other way, from UTF-8 to file bytes. Digits that form no date or time give 0, while a type
 * number without a case raises a message.
 */
#include "connectors/file/hf_data.h"

#include <cstring>

#include "lib/dates.h"
#include "lib/formats.h"
#include "lib/messages.h"
#include "platform/utf8.h"

namespace qy {

namespace {
// Code page 850 letters and their Windows-1252 bytes.
constexpr unsigned char kHfOem[] = {0x85, 0x83, 0x84, 0x82, 0x8A, 0x88, 0x89, 0x8C,
                                    0x8B, 0x93, 0x94, 0x97, 0x96, 0x81, 0xFF, 0x87};
// Entry k here pairs with entry k of kHfOem, and both conversion loops use one index for the two
// tables, so they must keep the same length and order.
constexpr unsigned char kHfAnsi[] = {0xE0, 0xE2, 0xE4, 0xE9, 0xE8, 0xEA, 0xEB, 0xEE,
                                     0xEF, 0xF4, 0xF6, 0xF9, 0xFB, 0xFC, 0xFF, 0xE7};

bool HfDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Checks nothing itself: callers run HfDigits first and pass at most four digits, so the sum
// cannot overflow.
int HfNumber(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// Starts at the last byte, the most significant one: bytes 01 02 give 0x0201, or 513. The cast to
// uint8_t keeps a byte above 127 from spreading its sign over the higher bits.
std::uint64_t HfLittleEndian(std::string_view bytes) {
  std::uint64_t v = 0;
  for (std::size_t k = bytes.size(); k-- > 0;) v = v << 8 | std::uint8_t(bytes[k]);
  return v;
}
}  // namespace

std::string HfCleanString(std::string_view bytes, bool ansi) {
  // The cut at the zero byte comes before the trimming, so that spaces standing just in front of
  // the zero are removed too.
  if (const auto zero = bytes.find('\0'); zero != std::string_view::npos)
    bytes = bytes.substr(0, zero);
  while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
  std::string text(bytes);
  if (!ansi)
    for (char& c : text)
      for (std::size_t k = 0; k < sizeof kHfOem; ++k)
        if (std::uint8_t(c) == kHfOem[k]) {
          c = char(kHfAnsi[k]);
          break;
        }
  return utf8::FromWindows1252(text);
}

std::string HfFileText(std::string_view text, bool ansi) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size();) {
    // The loop has no step of its own: Next moves i past the character it reads.
    const char32_t cp = utf8::Next(text, i);
    unsigned char b = cp < 0x80 ? static_cast<unsigned char>(cp) : utf8::ToWindows1252(cp);
    // A result of 0 means the character has no Windows byte; a genuine zero character is let
    // through as it is.
    if (b == 0 && cp != 0) b = '?';
    if (!ansi)
      for (std::size_t k = 0; k < sizeof kHfAnsi; ++k)
        if (b == kHfAnsi[k]) {
          b = kHfOem[k];
          break;
        }
    bytes += char(b);
  }
  return bytes;
}

TDateTime HfDateValue(std::string_view digits) {
  if ((digits.size() != 6 && digits.size() != 8) || !HfDigits(digits)) return 0;
  // The year takes what the four digits of month and day leave: "240315" has y = 2, so the year is
  // 24 + 2000, the month 03 and the day 15.
  const std::size_t y = digits.size() - 4;
  int year = HfNumber(digits.substr(0, y));
  // A two-digit year is of the current century, as a short date reads it.
  if (y == 2) year += 2000;
  TDateTime d = 0;
  if (!TryEncodeDate(year, HfNumber(digits.substr(y, 2)), HfNumber(digits.substr(y + 2, 2)), d))
    return 0;
  return d;
}

TDateTime HfTimeValue(std::string_view digits) {
  // Only lengths 4, 6 and 8 pass; parts that are absent count as zero.
  if (digits.size() < 4 || digits.size() % 2 || digits.size() > 9 || !HfDigits(digits)) return 0;
  const int s = digits.size() >= 6 ? HfNumber(digits.substr(4, 2)) : 0;
  const int cs = digits.size() >= 8 ? HfNumber(digits.substr(6, 2)) : 0;
  TDateTime t = 0;
  // Hundredths become milliseconds: "14300525" is 14:30:05 and 250 ms.
  if (!TryEncodeTime(HfNumber(digits.substr(0, 2)), HfNumber(digits.substr(2, 2)), s, cs * 10, t))
    return 0;
  return t;
}

void HfDecodeField(const THfField& f, std::string_view record, bool ansi,
                   const std::string& memoFile, TDataRecord& rec, int i) {
  // The record must hold the whole field: substr shortens the view at the record's end and throws
  // when Position lies beyond it.
  const std::string_view v = record.substr(std::size_t(f.Position), std::size_t(f.Size));
  switch (f.HfType) {
    case 2: rec.SetValueAsLongString(i, HfCleanString(v, ansi)); break;
    // The cast restores the sign: bytes FF FF read as -1 here, but as 65535 under type 9.
    case 3: rec.SetValueAsInteger(i, std::int16_t(HfLittleEndian(v.substr(0, 2)))); break;
    case 4: rec.SetValueAsInteger(i, std::uint8_t(v[0])); break;
    case 5: rec.SetValueAsInteger(i, std::int32_t(HfLittleEndian(v.substr(0, 4)))); break;
    case 9: rec.SetValueAsInteger(i, std::uint16_t(HfLittleEndian(v.substr(0, 2)))); break;
    // The byte is a digit character, so "7", code 55, gives 7.
    case 12: rec.SetValueAsInteger(i, std::uint8_t(v[0]) - 48); break;
    case 6: {
      const std::uint32_t bits = std::uint32_t(HfLittleEndian(v.substr(0, 4)));
      float x;
      // Copies the bit pattern; a plain conversion would turn the integer's value into a float
      // instead.
      std::memcpy(&x, &bits, sizeof x);
      rec.SetValueAsFloat(i, x, TFormatSettings::Internal());
      break;
    }
    case 7: {
      const std::uint64_t bits = HfLittleEndian(v.substr(0, 8));
      double x;
      std::memcpy(&x, &bits, sizeof x);
      rec.SetValueAsFloat(i, x, TFormatSettings::Internal());
      break;
    }
    case 15:
      // The integer counts millionths: 1234500 becomes 1.2345.
      rec.SetValueAsFloat(
          i, static_cast<long double>(std::int64_t(HfLittleEndian(v.substr(0, 8)))) / 1000000.0L,
          TFormatSettings::Internal());
      break;
    case 10:
    case 14: rec.SetValueAsDateTime(i, HfDateValue(v)); break;
    case 11: rec.SetValueAsDateTime(i, HfTimeValue(v)); break;
    case 16:
    case 17: {
      const std::uint32_t address = std::uint32_t(HfLittleEndian(v.substr(0, 4)));
      rec.SetValueAsLongString(i, memoFile + ";" + std::to_string(address));
      break;
    }
    case 19: rec.SetValueAsBoolean(i, v[0] != 0); break;
    default: RaiseError(Msg::InternalError, "THyperfileTable.DataRead");
  }
}

}  // namespace qy
