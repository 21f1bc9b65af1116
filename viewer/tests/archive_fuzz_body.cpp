/*
 * Writes one input to a file named after the process, opens it as an archive and reads up to 64 of
 * its pages, then walks the group index and the keyword lists. Errors raised by Open or ReadPage
 * go through Allowed, which aborts on a number outside its three. A page number outside 1 to
 * NumberOfPages aborts too, so a broken rule shows as a crash.
 */
#include "viewer/tests/archive_fuzz_body.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/messages.h"
#include "lib/msg_names.h"
#include "platform/fd.h"
#include "viewer/archive_reader.h"

namespace qy::testing {
namespace {

// The reader opens files: each input goes to one file of this process.
const std::string& InputPath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/archive_fuzz_" + std::to_string(::getpid()) +
           ".rsl";
  }();
  return path;
}

void Allowed(const ECorvalenError& e) {
  const int n = e.Number();
  if (n != Msg::FileCorrupted && n != Msg::NotAnArchive && n != Msg::ArchiveTooNew) std::abort();
}

}  // namespace

void FuzzArchiveReader(const std::uint8_t* data, std::size_t size) {
  {
    FILE* out = std::fopen(InputPath().c_str(), "wb");
    if (!out) std::abort();
    if (size > 0) std::fwrite(data, 1, size, out);
    // Closing flushes the buffered bytes, which must be on disk before Open reads them.
    std::fclose(out);
  }
  TArchiveReader reader;
  try {
    reader.Open(InputPath());
  } catch (const ECorvalenError& e) {
    return Allowed(e);
  }
  const std::int32_t pages = std::min<std::int32_t>(reader.NumberOfPages(), 64);
  for (std::int32_t n = 1; n <= pages; ++n) {
    try {
      reader.ReadPage(n);
    } catch (const ECorvalenError& e) {
      // An accepted error on one page does not end the loop.
      Allowed(e);
    }
  }
  if (TDataIndex* index = reader.GroupIndex()) {
    auto keys = index->NewKeyRecord();
    for (index->First(); !index->Eof(); index->Next())
      if (index->CurrentKeys()->RecNo < 1 || index->CurrentKeys()->RecNo > reader.NumberOfPages())
        std::abort();
    reader.FindPageAtKey(*keys);
  }
  for (const auto& [word, list] : reader.Keywords())
    for (std::int32_t page : list)
      if (page < 1 || page > reader.NumberOfPages()) std::abort();
}

}  // namespace qy::testing
