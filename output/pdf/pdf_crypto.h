// The writer's own MD5 (RFC 1321) and RC4, as the standard security handler
// of PDF needs them.
#pragma once

#include <string>
#include <string_view>

namespace qy::pdfcrypto {

// The 16-byte digest of `data`.
std::string Md5(std::string_view data);

// RC4 with `key` over `data`; the result has the length of `data`.
std::string Rc4(std::string_view key, std::string_view data);

}  // namespace qy::pdfcrypto
