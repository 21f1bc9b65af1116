#include "lib/gui/bubble_link.h"

#include "lib/net/internet.h"
#include "platform/nocase.h"
#include "platform/utf8.h"

namespace qy {

TBubbleLink BubbleLinkOf(const std::string& cellText) {
  const std::string text = utf8::Left(cellText, 255);
  // A new message is written in the mail program, never sent from here.
  if (IsEmailAddress(text))
    return {true, nocase::StartsWith(text, "mailto:") ? text : "mailto:" + text};
  if (UrlProtocol(text) != ipNone) return {true, text};
  return {};
}

}  // namespace qy
