// Conversions between texts and typed values: the internal format readers and
// writers, rounding, display formatting, colour parts of number formats and
// type guessing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/datatypes.h"
#include "lib/formats.h"

namespace qy {

// ----- Extended values -----
// The extended value meaning "no number": ten bytes FF..FF FE, that is
// -(2 - 2^-63) * 2^16128. qyMaxFloat is its absolute value.
long double NullFloat();
inline constexpr unsigned char kNullFloatBytes[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
long double MaxFloat();
// The 10-byte little-endian 80-bit extended form stored in files.
void ExtendedToBytes(long double x, unsigned char out[10]);
long double BytesToExtended(const unsigned char in[10]);

// ----- Colours -----
// A colour as stored: red in the lowest byte, then green, then blue.
using TColor = std::uint32_t;
constexpr TColor RGB(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }
struct TNamedColor {
  const char* name;
  TColor color;
};
// The 16 basic colour names, Black first and White last.
const std::array<TNamedColor, 16>& BasicColors();
inline constexpr int qyBlackColorIndex = 0;
inline constexpr int qySilverColorIndex = 8;
inline constexpr int qyWhiteColorIndex = 15;
inline constexpr TColor kDefaultBubbleColor = RGB(255, 255, 128);
// Looks a colour identifier up ("clRed", "clBtnFace"...), ignoring case.
bool IdentToColor(std::string_view ident, TColor& out);
// The identifier of a colour that has one ("clRed"); false otherwise.
bool ColorToIdent(TColor color, std::string& out);

// ----- Text to value -----
// The Try forms give nullopt for a text that does not read. The other
// readers wrap them: they raise the numbered errors 8, 27, 26 and 46, or
// without `raise` return 0, false or the default instead.
std::optional<std::int32_t> TryQyStrToInt(std::string_view text,
                                          const TFormatSettings& fs = InternalFormat());
std::optional<long double> TryNewStrToFloat(std::string_view text, const TFormatSettings& fs);
std::optional<TDateTime> TryNewStrToDateTime(std::string_view text, const TFormatSettings& fs);
// "1", "TRUE", "0", "FALSE" in any case.
std::optional<bool> TryQyStrToBool(std::string_view text);
// The boolean words of `fs`, then the internal words.
std::optional<bool> TryStrToBool(std::string_view text, const TFormatSettings& fs);
inline std::optional<long double> TryQyStrToFloat(std::string_view text) {
  return TryNewStrToFloat(text, InternalFormat());
}
// What TryQyStrToFloat reads, rounded once to the nearest double: through
// the extended type a text lying just past the midpoint of two doubles would
// be rounded twice, onto the midpoint and then to even. A number compared
// with a value a file gave as a double is read so.
std::optional<double> TryQyStrToDouble(std::string_view text);
inline std::optional<TDateTime> TryQyStrToDateTime(std::string_view text) {
  return TryNewStrToDateTime(text, InternalFormat());
}
// Removes the thousands separator of `fs` and spaces (and no-break spaces
// when the separator is a space), then reads an integer.
std::int32_t QyStrToInt(std::string_view text, bool raise,
                        const TFormatSettings& fs = InternalFormat());
long double QyStrToFloat(std::string_view text, bool raise);
TDateTime QyStrToDateTime(std::string_view text, bool raise);
bool QyStrToBool(std::string_view text, bool raise, bool defaultValue);
// 0 for an empty text, else the integer's bit pattern.
std::uint32_t QyStrToHandle(std::string_view text, bool raise);
// Readers in the given (normally the user's) settings.
long double NewStrToFloat(std::string_view text, const TFormatSettings& fs);
TDateTime NewStrToDateTime(std::string_view text, const TFormatSettings& fs);
bool StrToBool(std::string_view text, const TFormatSettings& fs);

// ----- Value to text -----
std::string QyFloatToStr(long double x);  // "0.########" with "."
std::string QyDateToStr(TDateTime d);     // "dd/mm/yyyy"
// The date, one space, the time in the long time format of `fs` with ":".
std::string QyDateTimeToStr(TDateTime d, const TFormatSettings& fs = InternalFormat());
inline std::string QyBoolToStr(bool b) { return b ? "1" : "0"; }
std::string BoolToStr(bool b, const TFormatSettings& fs);
// "" for 0; the date-time text for 1 or more; the time alone otherwise.
std::string NewDateTimeToStr(TDateTime d, const TFormatSettings& fs);

// ----- Rounding (80-bit arithmetic) -----
// Halves away from zero when positive, to even otherwise: 2.5 -> 3, -2.5 -> -2.
std::int64_t Round45(long double x);
long double QyRound(long double x, std::int32_t digits);
long double QyRoundInf(long double x, std::int32_t digits);
long double QyRoundSup(long double x, std::int32_t digits);

// ----- Display formatting -----
std::string FormatBool(std::string_view format, bool value, const TFormatSettings& fs);
// Period formats ("[...") go to FormatPeriod; a leading colour part "{...}" is
// skipped; the rest is a number format text.
std::string FormatNum(std::string_view format, long double x, const TFormatSettings& fs);
std::string FormatEnhancedDate(std::string_view format, TDateTime d, const TFormatSettings& fs);
// Case formats "A", "Aa", "Aa A"; a period format formats the text as a number.
std::string FormatStr(std::string_view caseFormat, const std::string& text,
                      const TFormatSettings& fs);
// Reads the colour part "{(upper;lower)name1;name2;name3}" of a number format.
bool FindFormatColor(std::string_view format, long double value, TColor& color);
// False when the format has no colour part (FindFormatColor is false for
// every value): the value need not be computed.
inline bool MayHoldFormatColor(std::string_view format) {
  return format.size() > 8 && format[0] == '{';
}

// ----- Types -----
TDataType FindType(std::string_view text, const TFormatSettings& fs);
// Whether the text fits the type (internal: the internal readers); memo and
// image texts must name an existing file.
bool FitsType(std::string_view text, TDataType type, bool internal, const TFormatSettings& fs);
// As FitsType; raises the reader's error (4 for a missing file) when it does not fit.
void CheckType(std::string_view text, TDataType type, bool internal, const TFormatSettings& fs);
bool DataTypesCompatible(TDataType a, TDataType b);

}  // namespace qy
