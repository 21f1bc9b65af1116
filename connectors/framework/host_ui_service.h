// The UI service of a connector library loaded by a GUI host: every box,
// prompt, folder choice and progress window goes to the host's UI service
// through the callback table the host handed over (host_ui_abi.h). Without a
// table the library keeps its mute service.
#pragma once

#include "connectors/framework/host_ui_abi.h"

namespace qy {

// Whether a host's table can be used: present, at least as long as the
// first table, and every entry its size covers set. Entries past a shorter
// (older) host's table answer like the mute service.
bool HostUITableUsable(const QyHostUI* table);

// Installs the host's table as the UI service of the library's default run
// context, or the mute service for nullptr. A table refused raises message 2
// (the library stays mute). Views and services made from an earlier table
// stop calling into the host from here on.
void BindHostUI(const QyHostUI* table);

// Whether the host bound a table whose ShowsWindows entry answers 1: a host
// without it (older, or a server handing no table) shows no windows.
bool HostShowsWindows();
// The table the library copied from the host, or nullptr when it is mute.
const QyHostUI* BoundHostUI();

}  // namespace qy
