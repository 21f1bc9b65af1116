#include "platform/printers/cups_library.h"

namespace qy {

namespace {

// One loading of libcups; empty when it fails.
class TCupsLibrary {
 public:
  TCupsLibrary() {
    if (!library_.LoadForProcess(kCupsLibrary)) return;
    bool complete = true;
#define QY_CUPS_BIND(name) complete = library_.Bind(api_.name, "cups" #name) && complete;
    QY_CUPS_ENTRIES(QY_CUPS_BIND)
#undef QY_CUPS_BIND
#define QY_IPP_BIND(name) complete = library_.Bind(api_.Ipp##name, "ipp" #name) && complete;
    QY_IPP_ENTRIES(QY_IPP_BIND)
#undef QY_IPP_BIND
    loaded_ = complete;
  }
  const TCupsApi* Api() const { return loaded_ ? &api_ : nullptr; }

 private:
  DynLib library_;
  TCupsApi api_;
  bool loaded_ = false;
};

}  // namespace

const TCupsApi* Cups() {
  // Built once by the first caller; a print system missing at that moment
  // stays missing for the process.
  static const TCupsLibrary library;
  return library.Api();
}

}  // namespace qy
