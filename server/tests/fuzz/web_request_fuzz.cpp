// libFuzzer target over the parsing of request texts and page tags.
#include "server/tests/fuzz/web_request_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qy::web::CheckWebRequest(data, size);
  return 0;
}
