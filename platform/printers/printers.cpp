#include "platform/printers/printers.h"

#include "platform/printers/cups_library.h"

namespace qy {

bool DefaultPrinterExists() {
  const TCupsApi* cups = Cups();
  if (!cups) return false;
  // With no name, libcups takes the user's default (environment, lpoptions)
  // or else the server's, and asks the server for it: a destination comes
  // back only when the server answers and has it.
  cups_dest_t* dest = cups->GetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!dest) return false;
  cups->FreeDests(1, dest);
  return true;
}

}  // namespace qy
