/*
 * Maps channels to file extensions and typed format names to channels, the second through a table
 * searched in order. The two are not inverses: "Jpg" gives chImage, whose extension is ".emf".
 * Neither keeps any state between calls.
 */
#include "report/run/output_channel.h"

#include <utility>

#include "lib/messages.h"
#include "platform/nocase.h"
#include "platform/text.h"

namespace qy {

std::string ChannelDefaultExt(std::uint8_t channel, const std::vector<std::string>* params) {
  switch (channel) {
    case chText:
    case chBriskPrinter: return ".txt";
    case chRTF: return ".rtf";
    case chHTML: return ".htm";
    case chArchive: return params && ValueOf(*params, "Standalone") == "1" ? ".exe" : ".rsl";
    case chPDF: return ".pdf";
    case chMS_Word: return ".docx";
    case chMS_Excel: return ".xlsx";
    case chXML: return ".xml";
    case chImage: return ".emf";
    // Takes the preview, the printer, mail merge, the data warehouse and chNone, and also any byte
    // outside the enum, since the parameter is a plain number.
    default: return {};
  }
}

TOutputChannel FormatToChannel(const std::string& format) {
  static const std::pair<const char*, TOutputChannel> kFormatNames[] = {
      {"", chHTML},
      {"Htm", chHTML},
      {"Html", chHTML},
      {"Txt", chText},
      {"Text", chText},
      {"RTF", chRTF},
      {"RSL", chArchive},
      {"Slides", chArchive},
      {"Archive", chArchive},
      {"Exe", chArchive},
      {"StandaloneArchive", chArchive},
      {"Acrobat", chPDF},
      {"PDF", chPDF},
      {"Printer", chPrinter},
      {"P", chPrinter},
      {"BriskPrinter", chBriskPrinter},
      {"Preview", chPreview},
      {"Doc", chMS_Word},
      {"Word", chMS_Word},
      {"Xls", chMS_Excel},
      {"Excel", chMS_Excel},
      {"Xml", chXML},
      {"DW", chDataWarehouse},
      {"Bmp", chImage},
      {"Jpg", chImage},
      {"Jpeg", chImage},
      {"emf", chImage},
      {"wmf", chImage}};
  // "." becomes the empty name and so gives chHTML, while "..pdf" becomes ".pdf", matches no entry
  // and raises.
  const std::string name = !format.empty() && format.front() == '.' ? format.substr(1) : format;
  for (const auto& [word, channel] : kFormatNames)
    if (nocase::Equal(word, name)) return channel;
  RaiseError(Msg::UnknownFileFormat, name);
}

}  // namespace qy
