// The host's side of the UI callbacks a connector library calls
// (host_ui_abi.h): each entry shows the box or window through the UI service
// of the run in force on the calling thread.
#pragma once

#include "connectors/framework/host_ui_abi.h"

namespace qy {

// The table handed to every connector library; it lives as long as the program.
const QyHostUI& HostUITable();

}  // namespace qy
