// The rules of the control's property pages, without Qt: the items of the
// channel and page-parity boxes and what an applied choice writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qy::ocx {

// "value - NAME" for each member of an enumeration, in value order.
std::vector<std::string> EnumerationItems(const char* enumeration);
// The item of a value; none for a value that is not a member (the channel 1).
std::optional<int> ItemOfValue(const char* enumeration, std::int32_t value);
// The channel an applied Output page writes: the selected item's value;
// with no item selected, the channel the control has stays.
std::int32_t AppliedChannel(std::optional<int> selectedItem, std::int32_t current);

}  // namespace qy::ocx
