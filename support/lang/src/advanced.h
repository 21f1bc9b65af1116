// Two small encoding routines that travel with the language library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qy::lang {

// The MD5 message digest (RFC 1321) of `count` bytes at `data`.
void MD5Digest(const unsigned char* data, std::uint64_t count, unsigned char digest[16]);

// Rewrites the 4-byte group at `buffer` (first byte most significant) as its
// five Ascii85 characters and a NUL, or "z" and a NUL when all four are zero.
void EncodeAscii85Group(unsigned char buffer[6]);

}  // namespace qy::lang
