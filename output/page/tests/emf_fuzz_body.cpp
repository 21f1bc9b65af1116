#include "output/page/tests/emf_fuzz_body.h"

#include <cstdlib>

#include "output/page/emf_reader.h"
#include "output/page/emf_writer.h"

namespace qy::testing {

void FuzzEmfReader(const std::uint8_t* data, std::size_t size) {
  const auto page = page::ReadEmf(data, size);
  if (!page) return;
  const auto again = page::ReadEmf(page::WriteEmf(*page));
  if (!again || again->Records.size() != page->Records.size()) std::abort();
}

}  // namespace qy::testing
