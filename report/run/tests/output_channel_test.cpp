/*
 * Checks how a format name is turned into an output channel and which file extension a channel
 * gets by default. The first test runs a table of names through FormatToChannel and turns errors
 * into negative numbers, so that results and refusals fit one column. The second asks
 * ChannelDefaultExt, with and without options.
 */
#include "report/run/output_channel.h"

#include <gtest/gtest.h>

#include "lib/messages.h"

namespace qy {
namespace {

// Case doesn't matter and one leading dot is dropped, so "..pdf" is refused. Nothing is trimmed or
// completed: "Pdf " and "Pd" fail, though "p" is a name of its own. MailMerge and None are refused
// although such channels exist.
TEST(OutputChannels, FormatNamesGiveTheirChannelOrRefuse1285) {
  const std::pair<const char*, int> cases[] = {{"", chHTML},
                                               {".", chHTML},
                                               {".pdf", chPDF},
                                               {"p", chPrinter},
                                               {"ACROBAT", chPDF},
                                               {"StandaloneArchive", chArchive},
                                               {"dw", chDataWarehouse},
                                               {"Jpeg", chImage},
                                               {"briskprinter", chBriskPrinter},
                                               {"word", chMS_Word},
                                               {"Pdf ", -1285},
                                               {"..pdf", -1285},
                                               {"Pd", -1285},
                                               {"MailMerge", -1285},
                                               {"None", -1285}};
  for (const auto& [format, expected] : cases) {
    int got;
    try {
      got = FormatToChannel(format);
    } catch (const ECorvalenError& e) {
      got = -e.Number();
    }
    EXPECT_EQ(got, expected) << '"' << format << '"';
  }
}

TEST(OutputChannels, DefaultExtensions) {
  const std::vector<std::string> standalone{"Compress=1", "Standalone=1"};
  const std::vector<std::string> notExactly{"Standalone=true"};
  EXPECT_EQ(ChannelDefaultExt(chArchive), ".rsl");
  EXPECT_EQ(ChannelDefaultExt(chArchive, &standalone), ".exe");
  // The option has to read exactly "Standalone=1"; "true" leaves the normal extension.
  EXPECT_EQ(ChannelDefaultExt(chArchive, &notExactly), ".rsl");
  EXPECT_EQ(ChannelDefaultExt(chBriskPrinter), ".txt");
  EXPECT_EQ(ChannelDefaultExt(chImage), ".emf");
  // Channels without a file, and numbers outside the named ones, give an empty extension and no
  // error.
  for (int ch : {int(chPreview), int(chPrinter), int(chMS_MailMerge), int(chDataWarehouse),
                 int(chNone), 15, 255})
    EXPECT_EQ(ChannelDefaultExt(std::uint8_t(ch)), "") << ch;
}

}  // namespace
}  // namespace qy
