// Text helpers of the web report server: decoding what a request carries
// (URL-encoded fields, cookies), writing what a page or a header carries
// (escaped HTML, URL-encoded values, header values without line breaks),
// confining a requested name to its folder, and comparing and making secret
// ids. Everything here is pure so the request parsing can be fuzzed.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qy::web {

using TFields = std::vector<std::pair<std::string, std::string>>;

// "%41+b" -> "A b"; a "%" not followed by two hex digits stays as it is.
std::string UrlDecode(std::string_view text, bool plusIsSpace = true);
// Every byte but letters, digits and "-._~" as %XX.
std::string UrlEncode(std::string_view text);
// "a=1&b=x%20y" in order; a part without "=" has an empty value.
TFields ParseUrlFields(std::string_view text);
// "ClientId=abc; x=y" from a Cookie header.
TFields ParseCookies(std::string_view header);
// The last value of `name` (compared without regard to case), else empty.
std::string FieldValue(const TFields& fields, std::string_view name);
bool HasField(const TFields& fields, std::string_view name);
// Sets `name` (any case) to `value`: the existing line is removed and the
// new one appended, so the last value given stays.
void SetField(TFields& fields, std::string_view name, const std::string& value);
void RemoveField(TFields& fields, std::string_view name);

bool SameText(std::string_view a, std::string_view b);
std::string Upper(std::string_view text);

// Text for an HTML text node or attribute value.
std::string HtmlEscape(std::string_view text);
// A header value: CR, LF and other control characters dropped.
std::string HeaderValue(std::string_view text);
// A Content-Disposition value naming `fileName` as a quoted string.
std::string AttachmentName(std::string_view fileName);
// The content type of a file sent by the server, by its extension in any
// case ("application/octet-stream" for any other).
std::string ContentTypeOf(std::string_view file);
// Centres `text` in `width` characters with "&#32;" entities: half the
// padding before it (a half rounded to the even count), the rest after.
std::string PadCentered(const std::string& text, int width);

// A relative name a request gives for a file inside a folder: backslashes
// become "/", and a name that is absolute, names a drive, or holds an empty,
// "." or ".." segment is refused (false). `out` gets the cleaned name.
bool CleanRelativeName(std::string_view name, std::string& out);
// Whether `target` may be redirected to: a path on this site ("/x", not
// "//host") or an absolute address on `host`.
bool IsLocalTarget(std::string_view target, std::string_view host);

// A page text with tags "<#Name Param=Value ...>" replaced by what `tag`
// gives for the name and its parameters; a "<#" without its ">" stays.
std::string ExpandTags(
    std::string_view page,
    const std::function<std::string(const std::string& name, const TFields& params)>& tag);

// Equal texts, in a time that depends on the lengths only.
bool ConstantTimeEqual(std::string_view a, std::string_view b);
// 256 random bits from the kernel as 64 lower-case hex digits.
std::string RandomId();

}  // namespace qy::web
