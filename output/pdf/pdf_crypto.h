// The writer's own RC4, the cipher of PDF's standard security handler (its
// digest is the platform's MD5, platform/md5.h).
#pragma once

#include <string>
#include <string_view>

namespace qy::pdfcrypto {

// RC4 with `key` over `data`; the result has the length of `data`.
std::string Rc4(std::string_view key, std::string_view data);

}  // namespace qy::pdfcrypto
