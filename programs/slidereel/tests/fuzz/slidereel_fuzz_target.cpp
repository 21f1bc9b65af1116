// libFuzzer entry for the stand-alone viewer's reader (built only in the
// clang fuzz tree, testkit/run_fuzzer.sh). Each input is opened as an archive
// file or, when its length is odd, as the archive of a program (after
// the marker, past the viewer's code); every page, the group tree's nodes,
// the group lookups and the keywords are read. Only messages 3, 1268 and 1293
// may come out.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/messages.h"
#include "programs/slidereel/leafcabinet.h"
#include "programs/slidereel/slide_rules.h"

namespace {

using qy::ECorvalenError;

std::string InputPath(bool program) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/slidereel_fuzz_" + std::to_string(::getpid()) +
         (program ? ".exe" : ".rsl");
}

void Allowed(const ECorvalenError& e) {
  const int n = e.Number();
  if (n != qy::Msg::FileCorrupted && n != qy::Msg::NotAnArchive && n != qy::Msg::ArchiveTooNew)
    std::abort();
}

// The input as a file: a program is sparse up to the marker's search start.
void Write(const std::string& path, const std::uint8_t* data, std::size_t size, bool program) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  std::string bytes;
  if (program) {
    if (::ftruncate(fd, 400000) != 0 || ::lseek(fd, 400000, SEEK_SET) < 0) std::abort();
    bytes = std::string("$$Data") + "Start$$";
  }
  bytes.append(reinterpret_cast<const char*>(data), size);
  if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool program = size % 2 == 1;
  const std::string path = InputPath(program);
  Write(path, data, size, program);
  qy::slidereel::TLeafcabinet reader;
  try {
    reader.Open(path);
  } catch (const ECorvalenError& e) {
    Allowed(e);
    return 0;
  }
  const std::int32_t pages = std::min<std::int32_t>(reader.PageCount(), 64);
  for (std::int32_t n = 1; n <= pages; ++n) {
    try {
      reader.ReadPage(n);
    } catch (const ECorvalenError& e) {
      Allowed(e);
    }
  }
  const auto groups = reader.Groups();
  for (const auto& node : qy::slidereel::GroupNodes(groups, reader.KeyCount()))
    if (node.Group < 0 || std::size_t(node.Group) >= groups.size()) std::abort();
  for (const auto& group : groups) {
    const std::int32_t page = reader.PageOfKeys(*group.Keys);
    if (page < 1 || page > reader.PageCount()) std::abort();
  }
  for (const auto& word : reader.Keywords())
    for (std::int32_t page : word.Pages)
      if (page < 1 || page > reader.PageCount()) std::abort();
  return 0;
}
