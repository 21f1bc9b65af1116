// What a click on a cell of a balloon's grid opens: an e-mail address opens a
// new message in the user's mail program, a text naming an internet protocol
// opens in the program of its protocol. Plain C++, tested without a window.
#pragma once

#include <string>

namespace qy {

struct TBubbleLink {
  bool Opens = false;
  std::string Target;  // the link handed to ConnectToInternet ("mailto:..." for an address)
};

// The cell's text, at most 255 characters of it, as a link.
TBubbleLink BubbleLinkOf(const std::string& cellText);

}  // namespace qy
