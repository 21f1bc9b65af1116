/*
 * Joins option lines into one text for output, each kept as it stands unless the name before its
 * "=" ends in PASSWORD in any letter case.
 */
#include "report/run/masked_options.h"

#include "platform/nocase.h"
#include "platform/text.h"

namespace qy {

bool IsSecretOption(const std::string& name) {
  static constexpr std::string_view kEnding = "PASSWORD";
  const std::string upper = nocase::Upper(name);
  return upper.size() >= kEnding.size() &&
         upper.compare(upper.size() - kEnding.size(), kEnding.size(), kEnding) == 0;
}

std::string MaskedOptions(const std::vector<std::string>& options) {
  std::string text;
  for (const std::string& line : options) {
    if (!text.empty()) text += ", ";
    const std::size_t eq = line.find('=');
    const std::string name = line.substr(0, eq);
    // "User Password = x" becomes "User Password =****"; a line without "=" is kept whole.
    text += eq != std::string::npos && IsSecretOption(Trim(name)) ? name + "=****" : line;
  }
  return text;
}

}  // namespace qy
