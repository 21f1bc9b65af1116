/*
 * Exports three C entry points that pass the reader handle, the index where there is one, and the
 * text buffer on to the shared bodies and return their status unchanged.
 */
#include "connectors/framework/rich_def_exports.h"

#include "connectors/framework/connector_exports.h"

QY_CONNECTOR_EXPORT QyStatus GetTableDescriptions(ReaderHandle reader, char* text) {
  return qy::RichTableDescriptions(reader, text);
}

QY_CONNECTOR_EXPORT QyStatus GetTableFieldRichDef(ReaderHandle reader, std::int32_t index,
                                                  char* text) {
  return qy::RichTableFieldDef(reader, index, text);
}

QY_CONNECTOR_EXPORT QyStatus GetJoinRichDef(ReaderHandle reader, std::int32_t index, char* text) {
  return qy::RichJoinDef(reader, index, text);
}
