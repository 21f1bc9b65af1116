// A report's design protection: the document keeps the digest of its
// design password (the file is stored scrambled with it while it is set).
#pragma once

#include <string>

namespace qy {

class TDocument;

// The digest a design password is kept as.
std::int32_t DesignPasswordDigest(const std::string& password);
// Protects the document with `password` (empty: nothing changes).
void ProtectDocument(TDocument& document, const std::string& password);
// Clears the protection when `typed` is the design password; else raises
// 204 and the document stays protected.
void UnprotectDocument(TDocument& document, const std::string& typed);

}  // namespace qy
