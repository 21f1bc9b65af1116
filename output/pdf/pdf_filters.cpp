/*
 * Encodes byte strings for PDF streams, as base-85 text or as zlib data. Deflate sets up a new
 * compressor at each call, while TDeflater keeps one z_stream for its lifetime and resets it
 * before each stream. A zlib failure is thrown as std::runtime_error.
 */
#include "output/pdf/pdf_filters.h"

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
    // The short form stands for four zero bytes, so a shorter tail of zeros is written as digits.
    if (count == 4 && value == 0) {
      target += 'z';
      continue;
    }
    for (int k = 4; k >= 0; --k) {
      digits[k] = static_cast<char>(value % 85 + 33);
      value /= 85;
    }
    // A tail of count bytes, padded with zeros, keeps count + 1 digits: the single byte 0x4D
    // becomes 0x4D000000, of which "9`" is written.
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
  z_stream stream{};
  // Also runs when deflateInit2 fails; the zeroed stream then has no state to free.
  ~State() { deflateEnd(&stream); }
};

TDeflater::TDeflater(int level, int windowBits, int memLevel) {
  auto state = std::make_unique<State>();
  if (deflateInit2(&state->stream, level, Z_DEFLATED, windowBits, memLevel, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw std::runtime_error("deflate failed");
  state_ = std::move(state);
}

TDeflater::~TDeflater() = default;

std::string TDeflater::Compress(std::string_view data) {
  z_stream& z = state_->stream;
  if (deflateReset(&z) != Z_OK) throw std::runtime_error("deflate failed");
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // The output has deflateBound's size, so one Z_FINISH call completes the stream.
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(z.total_out);
  return out;
}

}  // namespace qy
