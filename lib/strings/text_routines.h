// Routines on one text: cutting, searching, replacing, quoting names for SQL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/datatypes.h"
#include "lib/strings/lists.h"

namespace qy {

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
// `&`, `<`, `>`, `"` and `'` as entities: safe in HTML text and quoted attribute values.
std::string HtmlEntities(std::string_view text);
// Letters, digits and "-._~" stay, every other byte becomes "%XX": safe in a URL's
// query value, a path segment or a cookie value.
std::string PercentEncoded(std::string_view text);
std::string QyUppercase(std::string_view text);
// Quotes a table or field name for SQL with `delimiter` ("[" closes with "]");
// an embedded closing delimiter is doubled.
std::string ProtectedString(std::string_view name, std::string_view delimiter, bool force);
std::string UnProtectedString(std::string_view text);
TJoinOperator ReverseJoinOperator(TJoinOperator op);

}  // namespace qy
