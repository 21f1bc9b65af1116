// The output channels of a run, one byte; the ordinals are stored in
// configuration and passed across the library interfaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qy {

enum TOutputChannel : std::uint8_t {
  chPreview,
  chPrinter,
  chText,
  chRTF,
  chHTML,
  chArchive,
  chBriskPrinter,
  chPDF,
  chMS_MailMerge,
  chMS_Word,
  chMS_Excel,
  chXML,
  chDataWarehouse,
  chImage,
  chNone
};

// The extension, dot included, of the file a channel writes; empty for a
// channel that writes none of its own. Only the archive looks at the
// channel options (none: nullptr): "Standalone=1" makes a program.
std::string ChannelDefaultExt(std::uint8_t channel,
                              const std::vector<std::string>* params = nullptr);

// The channel of a format name as users type it (one leading "." dropped,
// letter case ignored); any other name raises 1285.
TOutputChannel FormatToChannel(const std::string& format);

}  // namespace qy
