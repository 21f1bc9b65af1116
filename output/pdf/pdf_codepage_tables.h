// Fixed tables of the single-byte Windows code pages that PDF simple fonts use.
#pragma once

namespace qy::pdfcp {

// The characters of the codes 0x80 to 0xFF of a Windows code page from 1250
// to 1257 (0 for a code the page leaves undefined); null for any other page.
const char16_t* UpperHalf(int codePage);

}  // namespace qy::pdfcp
