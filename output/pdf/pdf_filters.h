// The stream filters the writer encodes with: ASCII base-85 and zlib's
// deflate.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qy {

// Appends the encoded `source` and the end marker "~>" to `target`; no line
// breaks.
void Ascii85EncodeStream(std::string_view source, std::string& target);

// `data` as a zlib stream, at zlib's default level unless told (1 fastest,
// 9 smallest).
std::string Deflate(std::string_view data, int level = -1);

// Deflates one stream after another with the same zlib state: a document's
// pages each start from a reset instead of a newly allocated compressor.
// Each stream is the same as Deflate's.
class TDeflater {
 public:
  // `windowBits` and `memLevel` as zlib takes them (15 and 8 by default);
  // smaller ones suit short streams: less memory to clear at each reset.
  explicit TDeflater(int level, int windowBits = 15, int memLevel = 8);
  ~TDeflater();
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;
  std::string Compress(std::string_view data);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qy
