// The output channels of a run, one byte; the ordinals are stored in
// configuration and passed across the library interfaces.
#pragma once

#include <cstdint>

namespace qy {

enum TOutputChannel : std::uint8_t {
  chPreview, chPrinter, chText, chRTF, chHTML, chArchive, chBriskPrinter, chPDF, chMS_MailMerge,
  chMS_Word, chMS_Excel, chXML, chDataWarehouse, chImage, chNone
};

}  // namespace qy
