// The three rich-definition exports (table descriptions, rich field and join
// definitions) exist only in the connector libraries that answer "RichDefs"
// "1": such a library adds rich_def_exports.cpp, which exports these bodies.
#pragma once

#include <cstdint>

#include "connectors/framework/connector_abi.h"

namespace qy {

QyStatus RichTableDescriptions(ReaderHandle reader, char* text);
QyStatus RichTableFieldDef(ReaderHandle reader, std::int32_t index, char* text);
QyStatus RichJoinDef(ReaderHandle reader, std::int32_t index, char* text);

}  // namespace qy
