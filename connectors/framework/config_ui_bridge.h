// The connector's side of its configuration form: the table of reader
// operations the companion library gets, and the loading of that companion
// (<library>Ui.so beside the connector library) for a host that shows windows.
#pragma once

#include <string>

#include "connectors/framework/config_ui_abi.h"
#include "connectors/framework/line_lists.h"

namespace qy {

class TDataReader;

// The operations on `reader`, which must outlive every call through the table.
QyReaderOps ReaderOpsOf(TDataReader& reader);

// The companion's file for the connector library at `libraryPath`:
// "/x/OdbcFeed.so" gives "/x/OdbcFeedUi.so".
std::string CompanionPathOf(const std::string& libraryPath);

// Shows the companion's form when the host shows windows and the companion
// is there; `lines` become the names of the databases the form saved. False
// (nothing loaded, lines unchanged) for a host without windows or without a
// companion. A failure of the form raises its message.
bool ShowCompanionConfiguration(TDataReader& reader, const std::string& database, TLines& lines);

}  // namespace qy
