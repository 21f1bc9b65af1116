// The data viewer's size classes: from the reading time of one record,
// measured on a sample, how many records the connector is asked to count at
// most and which class a count falls in.
#pragma once

#include <cstdint>

#include "dataengine/engine/engine_types.h"

namespace qy {

// The smaller of 100000 and the number of records read in 120 seconds.
std::int32_t RecordCountCap(double secondsPerRecord);

// The class of `count` records (negative: more than the cap) and their
// load time in whole seconds.
TDataSize ClassifyDataSize(double secondsPerRecord, std::int32_t count, std::int32_t& loadSeconds);

}  // namespace qy
