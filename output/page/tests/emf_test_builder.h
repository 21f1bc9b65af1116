// Builds enhanced metafiles record by record, as other programs write them,
// for the reader's tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qy::testing {

class EmfBuilder {
 public:
  // A header record for a page of width x height pixels at 96 dpi.
  EmfBuilder(std::int32_t width, std::int32_t height) {
    const std::int32_t fw = width * 2540 / 96, fh = height * 2540 / 96;
    Add(1,
        {0, 0, width - 1, height - 1, 0, 0, fw,    fh,     0x464D4520,        0x10000,
         0, 0, 0,         0,          0, 0, width, height, width * 254 / 960, height * 254 / 960});
  }
  // One record of 32-bit fields.
  EmfBuilder& Add(std::uint32_t type, std::initializer_list<std::int64_t> fields) {
    Put(type);
    Put(std::uint32_t(8 + 4 * fields.size()));
    for (auto f : fields) Put(std::uint32_t(f));
    return *this;
  }
  // A record given as raw bytes after its type and size.
  EmfBuilder& AddRaw(std::uint32_t type, const std::vector<std::uint8_t>& body) {
    Put(type);
    Put(std::uint32_t(8 + body.size()));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
  }
  std::vector<std::uint8_t> Finish() {
    Add(14, {0, 16, 20});
    return bytes_;
  }

 private:
  void Put(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(std::uint8_t(v >> (8 * i)));
  }
  std::vector<std::uint8_t> bytes_;
};

}  // namespace qy::testing
