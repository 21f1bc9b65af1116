// Replays the fuzz corpora of the definition-file, text-file, sheet, packet and HyperFile readers:
// every input is read or refused with a numbered error, never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "connectors/file/tests/fuzz/excel_xml_fuzz.h"
#include "connectors/file/tests/fuzz/file_fuzz.h"
#include "connectors/file/tests/fuzz/hyperfile_fuzz.h"
#include "lib/tests/test_support.h"
#include "platform/fd.h"

namespace qy {
namespace {

class FileFuzzCorpusTest : public testing::FoundationTest {
 protected:
  void Replay(const std::string& kind,
              int (*run)(const std::string&, const std::uint8_t*, std::size_t)) {
    const std::filesystem::path corpus = std::filesystem::path(FILE_FUZZ_CORPUS) / kind;
    int inputs = 0, rows = 0;
    for (const auto& e : std::filesystem::directory_iterator(corpus)) {
      const std::string bytes = ReadWholeFile(e.path().string()).value_or("");
      SCOPED_TRACE(e.path().filename().string());
      EXPECT_NO_THROW(rows +=
                      run((folder_ / kind).string(),
                          reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      ++inputs;
    }
    EXPECT_GT(inputs, 0);
    EXPECT_GT(rows, 0);  // the harness reaches the rows, not only the refusals
  }
};

TEST_F(FileFuzzCorpusTest, DefinitionFilesAreReadOrRefused) {
  Replay("cvn", &fuzz::ReadDefinitionFile);
}
TEST_F(FileFuzzCorpusTest, TextFilesAreReadOrRefused) { Replay("text", &fuzz::ReadTextFile); }
TEST_F(FileFuzzCorpusTest, WorkbookSheetsAreReadOrRefused) {
  Replay("xlsx", &fuzz::ReadWorkbookSheets);
}
TEST_F(FileFuzzCorpusTest, DataPacketsAreReadOrRefused) { Replay("packet", &fuzz::ReadDataPacket); }
TEST_F(FileFuzzCorpusTest, HyperFileAnalysesAreReadOrRefused) {
  Replay("hfanalysis", &fuzz::ReadHyperFileAnalysis);
}
TEST_F(FileFuzzCorpusTest, HyperFileTablesAreReadOrRefused) {
  Replay("hftables", [](const std::string& folder, const std::uint8_t* data, std::size_t size) {
    return fuzz::ReadHyperFileTables(FILE_FUZZ_CORPUS "/hyperfile_db", folder, data, size);
  });
}

}  // namespace
}  // namespace qy
