// libcups, loaded the first time the suite asks the print system something:
// a run that never prints never maps it, nor the D-Bus, Avahi and TLS
// libraries it brings along. The entry points keep libcups' own types.
#pragma once

#include <cups/cups.h>

#include "platform/dynlib.h"

namespace qy {

#define QY_CUPS_ENTRIES(X) \
  X(GetNamedDest)          \
  X(GetDests2)             \
  X(SetDests2)             \
  X(FreeDests)             \
  X(CopyDestInfo)          \
  X(FreeDestInfo)          \
  X(GetDestMediaDefault)   \
  X(GetDestMediaByName)    \
  X(FindDestDefault)       \
  X(FindDestSupported)     \
  X(GetOption)             \
  X(AddOption)             \
  X(FreeOptions)           \
  X(PrintFile2)            \
  X(LastErrorString)

#define QY_IPP_ENTRIES(X) \
  X(GetResolution)        \
  X(AttributeString)

// libcups' functions under their names without "cups" (or "ipp").
struct TCupsApi {
#define QY_CUPS_ENTRY(name) decltype(&::cups##name) name = nullptr;
  QY_CUPS_ENTRIES(QY_CUPS_ENTRY)
#undef QY_CUPS_ENTRY
#define QY_IPP_ENTRY(name) decltype(&::ipp##name) Ipp##name = nullptr;
  QY_IPP_ENTRIES(QY_IPP_ENTRY)
#undef QY_IPP_ENTRY
};

// The library file: the soname of the headers' ABI.
inline constexpr const char* kCupsLibrary = "libcups.so.2";

// libcups of the process, loaded at the first call and kept until the
// process ends (it holds connections and TLS state that do not survive
// being unloaded). Null when the library does not load or lacks an entry
// point: no print system is installed.
const TCupsApi* Cups();

}  // namespace qy
