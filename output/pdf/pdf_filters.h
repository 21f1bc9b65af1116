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

// Deflates one stream after another with one compressor (libdeflate's: the
// zlib format, several times faster than zlib's fastest level, for the page
// contents written at every page).
class TDeflater {
 public:
  explicit TDeflater(int level);
  ~TDeflater();
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;
  std::string Compress(std::string_view data);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qy
