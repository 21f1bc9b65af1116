// Calls of a cursor's connector entry points that TDataCursor does not wrap
// (typed writes, table editing, keys): the entry point bound or message 30,
// its status through the cursor's Call.
#pragma once

#include "env/data_connector.h"
#include "env/data_cursor.h"
#include "lib/messages.h"

namespace qy {

template <typename F>
F* BoundCursorEntry(F* entry, const char* name) {
  if (!entry) RaiseError(Msg::LibraryFunctionNotFound, name);
  return entry;
}

// The entry point `name` of the cursor's connector, once the cursor holds a reader.
#define QY_CURSOR_ENTRY(cursor, name) \
  ((cursor).CheckConnector(), BoundCursorEntry((cursor).Connector()->Entry.name, #name))

}  // namespace qy
