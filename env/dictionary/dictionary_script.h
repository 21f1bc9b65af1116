// What the dictionary objects share when they read and write their lines:
// the dictionary a script is written for or read into, and the names of the
// enumerations as files write them.
#pragma once

#include <string>
#include <vector>

#include "lib/datatypes.h"

namespace qy {

class TDictionary;
class TScript;

// The dictionary attached to the script as its context; nullptr when none.
TDictionary* ContextDictionary(const TScript& script);

// "String", "Integer", "Float", "DateTime", "Boolean", "Memo", "Image", "Unknown".
const std::vector<std::string>& DataTypeNames();
// The data type named by segment `index` (18 when the name is unknown).
TDataType SegmentDataType(const TScript& script, int index);

}  // namespace qy
