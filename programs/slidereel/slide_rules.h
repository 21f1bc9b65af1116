// The viewer window's rules without Qt: zoom steps, the typed zoom, the
// group tree's nodes and how a link is opened.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "programs/slidereel/leafcabinet.h"

namespace qy::slidereel {

constexpr long double kMinZoom = 0.1L, kMaxZoom = 3.0L;

// The zoom list: its captions and the value each carries (a percentage, or
// 0 normal, 1 page width, 2 whole page).
struct TZoomItem {
  const char* Caption;
  int Value;
};
extern const std::array<TZoomItem, 15> kZoomItems;

// The zoom a typed text asks for: its decimal digits read as a percentage
// (100 % when there are none or they make 0), held between 10 % and 300 %.
long double TypedZoom(const std::string& text);
// A click on the page: 10 % more (left button) or less, rounded to one
// decimal and held between 10 % and 300 %.
long double ClickedZoom(long double zoom, bool leftButton);
// What the zoom box shows for a zoom: "250 %".
std::string ZoomCaption(long double zoom);

// A node of the group tree under the title's root (Parent -1), in the
// order they are added; Group indexes the reader's group list.
struct TGroupNode {
  int Parent = -1;
  int Level = 0;
  std::string Text;
  int Group = 0;
};
// For each record, the nodes from the first level whose value differs from
// the previous record's (level 0 for the first record, and for one equal to
// the previous) down to the last level.
std::vector<TGroupNode> GroupNodes(const std::vector<TLeafGroup>& groups, int levels);

// Where a page shows a keyword: the first text of the page holding it as a
// whole word, compared as the archive's keywords are made (accents removed,
// lower case), with the word's box in the page's pixels (its glyphs'
// advances across, the font's em height and a quarter down). None when no
// text of the page holds it.
std::optional<page::TRect> KeywordPlace(const page::PageDisplayList& page,
                                        const std::string& keyword);

// Opens the links of areas: web and mail addresses only ("http", "https",
// "ftp", "mailto"), each when the desktop has a handler for its scheme,
// through the desktop's opener with the link as one argument.
class TSlideLinkOpener {
 public:
  TSlideLinkOpener();
  // The desktop's handler of a scheme ("x-scheme-handler/https"); empty
  // when there is none. Asked once per scheme, the first time a link opens.
  std::function<std::string(const std::string& scheme)> HandlerOf;
  // Starts a program with its argument vector; false when it cannot start.
  std::function<bool(const std::vector<std::string>& argv)> Start;

  // Raises 5781 (with the link) for another scheme, 1314 (with the scheme)
  // when it has no handler, 1314 too when the opener does not start.
  void Open(const std::string& link);
  // The scheme of a link: its text before the first ":" when that is not
  // its first character, in lower case; empty when there is none.
  static std::string Scheme(const std::string& link);

 private:
  std::optional<std::array<std::string, 4>> handlers_;
};

}  // namespace qy::slidereel
