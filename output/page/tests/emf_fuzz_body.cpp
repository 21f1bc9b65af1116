#include "output/page/tests/emf_fuzz_body.h"

#include <cstdlib>

#include "output/page/emf_reader.h"
#include "output/page/emf_writer.h"
#include "output/page/wmf_reader.h"

namespace qy::testing {

void FuzzEmfReader(const std::uint8_t* data, std::size_t size) {
  // The same bytes as a Windows metafile: whatever it draws is written out
  // and read back whole.
  if (const auto drawn = page::ReadWmf(data, size)) {
    const auto back = page::ReadEmf(page::WriteEmf(*drawn));
    if (!back || back->Records.size() != drawn->Records.size()) std::abort();
  }
  const auto page = page::ReadEmf(data, size);
  if (!page) return;
  const auto again = page::ReadEmf(page::WriteEmf(*page));
  if (!again || again->Records.size() != page->Records.size()) std::abort();
}

}  // namespace qy::testing
