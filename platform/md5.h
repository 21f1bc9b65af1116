// The MD5 message digest (RFC 1321), shared by the language library's export
// and the PDF writer's security handler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qy {

// The 16-byte digest of `count` bytes at `data`.
void Md5Digest(const unsigned char* data, std::uint64_t count, unsigned char digest[16]);

// The 16-byte digest of `data`, as bytes.
std::string Md5(std::string_view data);

}  // namespace qy
