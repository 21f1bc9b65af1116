// What a dictionary view shows in a balloon for one link value: its rows
// whose parameter "Link" is that value, the fields of the small types only
// (string to boolean), each value formatted with its field's format. The
// balloon itself is env/gui's.
#pragma once

#include <string>
#include <vector>

namespace qy {

class TMetaView;

struct TViewBubbleRows {
  // The view's description, ": " and the link value.
  std::string Title;
  // The descriptions of the fields shown, in order.
  std::vector<std::string> Descriptions;
  // One entry a row, one value a field shown.
  std::vector<std::vector<std::string>> Rows;
};

// Runs the view's query on its database (through the database's router)
// with "Link" at the value.
TViewBubbleRows ReadViewBubbleRows(TMetaView& view, const std::string& linkValue);

}  // namespace qy
