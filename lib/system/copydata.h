// Copy-data messages: how the suite's programs hand each other lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/copydata.h"

namespace qy {

// Sends `code` and the lines (each followed by CR LF, then a NUL) to the
// program that owns a window of class `windowClass`, and waits for its
// result. 0 when no such program runs. `lines` null: no list is sent.
std::int64_t SendCopyDataMsg(const std::string& windowClass, std::uint32_t code,
                             const std::vector<std::string>* lines);
// Reads a received message: its code; `lines` gets its text split at CR LF,
// CR or LF (cleared when no list came); `result` (the answer the sender
// gets) becomes 1.
std::uint32_t ReceiveCopyDataMsg(const CopyDataMessage& message, std::vector<std::string>& lines,
                                 std::int64_t& result);

// Lets the user interface handle what is waiting.
void ProcessMessages();

}  // namespace qy
