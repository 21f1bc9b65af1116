#include "output/pdf/pdf_filters.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace qy {

void Ascii85EncodeStream(std::string_view source, std::string& target) {
  target.reserve(target.size() + source.size() / 4 * 5 + 7);
  const auto* p = reinterpret_cast<const unsigned char*>(source.data());
  std::size_t n = source.size();
  std::size_t i = 0;
  char digits[5];
  for (; i < n; i += 4) {
    const std::size_t count = n - i < 4 ? n - i : 4;
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) value = (value << 8) | (k < count ? p[i + k] : 0);
    if (count == 4 && value == 0) {
      target += 'z';
      continue;
    }
    for (int k = 4; k >= 0; --k) {
      digits[k] = static_cast<char>(value % 85 + 33);
      value /= 85;
    }
    target.append(digits, count + 1);
  }
  target += "~>";
}

std::string Deflate(std::string_view data, int level) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                level) != Z_OK)
    throw std::runtime_error("deflate failed");
  out.resize(size);
  return out;
}

struct TDeflater::State {
  libdeflate_compressor* compressor = nullptr;
  ~State() { libdeflate_free_compressor(compressor); }
};

TDeflater::TDeflater(int level) : state_(std::make_unique<State>()) {
  state_->compressor = libdeflate_alloc_compressor(level);
  if (!state_->compressor) throw std::runtime_error("deflate failed");
}

TDeflater::~TDeflater() = default;

std::string TDeflater::Compress(std::string_view data) {
  std::string out(libdeflate_zlib_compress_bound(state_->compressor, data.size()), '\0');
  const std::size_t size =
      libdeflate_zlib_compress(state_->compressor, data.data(), data.size(), out.data(), out.size());
  if (size == 0) throw std::runtime_error("deflate failed");
  out.resize(size);
  return out;
}

}  // namespace qy
