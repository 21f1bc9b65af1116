#include "platform/printers/printers.h"

#include <cups/cups.h>

namespace qy {

bool DefaultPrinterExists() {
  // With no name, libcups takes the user's default (environment, lpoptions)
  // or else the server's, and asks the server for it: a destination comes
  // back only when the server answers and has it.
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!dest) return false;
  cupsFreeDests(1, dest);
  return true;
}

}  // namespace qy
