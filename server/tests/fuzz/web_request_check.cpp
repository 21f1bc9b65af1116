/*
 * Runs the text helpers over one arbitrary input and checks properties that must hold whatever the
 * input is, so no expected output is needed. The first property that fails ends the process.
 */
#include "server/tests/fuzz/web_request_check.h"

#include <cstdlib>
#include <string>

#include "server/web_text.h"

namespace qy::web {

namespace {
void Require(bool ok) {
  // abort() works in builds with NDEBUG too, where assert would vanish.
  if (!ok) std::abort();
}
}  // namespace

void CheckWebRequest(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const auto& [name, value] : ParseUrlFields(text)) {
    Require(UrlDecode(UrlEncode(value)) == value);
    Require(HtmlEscape(name).find_first_of("<>\"'") == std::string::npos);
  }
  for (const auto& [name, value] : ParseCookies(text))
    Require(!name.empty() && name.find(';') == std::string::npos);
  const std::string header = HeaderValue(text);
  Require(header.find_first_of("\r\n") == std::string::npos);
  Require(AttachmentName(text).find_first_of("\r\n") == std::string::npos);
  std::string clean;
  if (CleanRelativeName(text, clean)) {
    Require(!clean.empty() && clean.front() != '/' && clean.find('\\') == std::string::npos);
    // The added slashes let one search find ".." at either end as well: "a/.." becomes "/a/../".
    Require(("/" + clean + "/").find("/../") == std::string::npos);
    // A colon at index 1 would be a drive prefix such as "C:".
    Require(clean.find(':') != 1);
  }
  if (IsLocalTarget(text, "site.test"))
    Require(text.front() == '/' ? text.size() == 1 || text[1] != '/'
                                : Upper(text).find("SITE.TEST") != std::string::npos);
  // Tag values go in escaped: no expansion leaves a tag of its own.
  const std::string page =
      ExpandTags(text, [](const std::string& name, const TFields&) { return HtmlEscape(name); });
  Require(page.size() <= text.size() * 6 + 1);
}

}  // namespace qy::web
