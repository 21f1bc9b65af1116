// The print system as the suite sees it: CUPS destinations (printers and
// classes) of the server the user's settings name (CUPS_SERVER, client.conf).
#pragma once

namespace qy {

// True when the print system names a default destination and the server
// knows it. False on any failure: no print system installed (libcups), no
// server answering, no default, or a default (LPDEST, PRINTER, lpoptions)
// the server does not have. Never raises; callers refuse to print without it.
bool DefaultPrinterExists();

}  // namespace qy
