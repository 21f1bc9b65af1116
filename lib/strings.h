// Small text, list and value routines shared by the whole suite. Texts are
// UTF-8; positions, lengths and "characters" count code points. A character
// argument is a one-character text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/datatypes.h"
#include "platform/text.h"

namespace qy {

class DynLib;

using TStringList = std::vector<std::string>;

// ----- Characters -----
// Upper case of the letters of Latin, Greek and Cyrillic scripts.
std::string LocaleUpperCase(std::string_view text);
std::string LocaleLowerCase(std::string_view text);
// a-z only.
std::string AsciiUpperCase(std::string_view text);
bool SameTextAscii(std::string_view a, std::string_view b);
bool SameTextLocale(std::string_view a, std::string_view b);

// ----- Text routines -----
std::string CheckDefault(const std::string& value, const std::string& defaultValue);
// Raises 43 with the first forbidden character, between double quotes.
void CheckNoChars(std::string_view text, std::string_view forbidden);
void DeleteChar(std::string_view ch, std::string& text);
std::string EndOfString(std::string_view text, std::size_t n);
std::string FirstHalf(std::string_view text, std::string_view separator);
std::string SecondHalf(std::string_view text, std::string_view separator);
// 1-based character position of the last occurrence, 0 when absent.
std::size_t LastPos(std::string_view ch, std::string_view text);
std::string RepeatChar(std::string_view ch, std::size_t count);
std::string Replace(std::string_view oldText, std::string_view newText, std::string_view text);
std::string ReplaceChar(std::string_view oldCh, std::string_view newCh, std::string_view text);
// 1-based character position of the first separator outside quotes, 0 when none.
std::size_t SearchSeparator(std::string_view separator, std::string_view text,
                            std::string_view quote);
void SegmentString(std::string_view text, std::string_view separator, std::string& first,
                   std::string& rest);
void SegmentStringToList(std::string_view text, std::string_view separator, TStringList& list);
// Index of the first entry equal ignoring case among entries 0..lastIndex.
int TabIndex(std::string_view text, const TStringList& entries, int lastIndex);
// Upper-case hexadecimal digits; other characters count -1. Nine or more
// characters raise std::overflow_error.
std::int32_t HexToInt(std::string_view text);
std::string EncodeMultiLineString(std::string_view text);
std::string DecodeMultiLineString(std::string_view text);
std::string RemoveAccents(std::string_view text);
std::string QyUppercase(std::string_view text);
// Quotes a table or field name for SQL with `delimiter` ("[" closes with "]");
// an embedded closing delimiter is doubled.
std::string ProtectedString(std::string_view name, std::string_view delimiter, bool force);
std::string UnProtectedString(std::string_view text);
TJoinOperator ReverseJoinOperator(TJoinOperator op);

// ----- Lists and values -----
std::string ConcatList(const TStringList& list, std::string_view separator);
bool IsEmpty(const TStringList& list);
bool StringsEqual(const TStringList& a, const TStringList& b);
// The value of the first "name=value" line (name ignoring case).
std::int32_t ValueAsInteger(const TStringList& list, std::string_view name,
                            std::int32_t defaultValue);
bool ValueAsBoolean(const TStringList& list, std::string_view name, bool defaultValue);
inline std::int32_t GrantDefaultValue(std::int32_t value, std::int32_t defaultValue) {
  return value != 0 ? value : defaultValue;
}
inline std::int32_t Inf(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
inline std::int32_t Sup(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
// Raises std::overflow_error for the smallest 32-bit integer.
std::int32_t IntAbs(std::int32_t a);
struct TRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
inline bool IsInRect(std::int32_t x, std::int32_t y, const TRect& r) {
  return r.Left <= x && x <= r.Right && r.Top <= y && y <= r.Bottom;
}
// Financial placeholders: the amount unchanged.
inline long double FutureValue(long double amount, double, double, long double) { return amount; }
inline long double PresentValue(long double amount, double, double, long double) { return amount; }

// ----- Libraries, languages, drivers -----
// Raises (and logs) 4 when a name with a folder does not exist, 12 when the
// library does not load. A name without folder uses the system's search.
void OpenLibrary(const std::string& fileName, DynLib& library);
void* LoadFunctionIfExists(const char* name, const DynLib& library);
// Raises (and logs) 30 when absent.
void* LoadFunction(const char* name, const DynLib& library);
// The long text of a number from the language library; empty when none is bound.
std::string LangLongStr(std::uint16_t number, bool multiLine);
// Whether the outside software a connector needs is installed.
bool ConnectorSupported(std::string_view connectorName);
// The report-password hash stored in report files. `guard` must be
// ERPWGuard(length of the password in characters), else message 2.
std::int32_t ERPW(std::string_view password, std::int64_t guard);
std::int64_t ERPWGuard(std::size_t length);

// ----- Waiting -----
// Processes pending messages until the clock has advanced by `seconds` (less
// than 60, else EConvertError).
void WaitSeconds(long double seconds);

}  // namespace qy
