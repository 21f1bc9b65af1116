#include "platform/printers/cups_library.h"

#include <type_traits>

namespace qy {

namespace {

// One loading of libcups; empty when it fails.
class TCupsLibrary {
 public:
  TCupsLibrary() {
    if (!library_.LoadForProcess(kCupsLibrary)) return;
    bool complete = true;
    auto bind = [&](auto& entry, const char* name) {
      entry = library_.Function<std::remove_reference_t<decltype(entry)>>(name);
      complete = complete && entry;
    };
#define QY_CUPS_BIND(name) bind(api_.name, "cups" #name);
    QY_CUPS_ENTRIES(QY_CUPS_BIND)
#undef QY_CUPS_BIND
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
