// The text device's dataset export over rows read through the text-file
// connector; Python's csv module reads the export back.
#include <filesystem>
#include <fstream>

#include "env/data_router.h"
#include "env/real_dataset.h"
#include "env/tests/data_test_support.h"
#include "output/pdf/tests/tool_runner.h"
#include "report/run/devices/dataset_result_rows.h"
#include "report/run/devices/text_device.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// The separator is a semicolon, so commas and tabs inside the values reach the dataset as plain
// text.
const char* const kItemsCvn =
    "[*Database]\nFileExtension=.csv\nFieldSeparator=;\nHasHeader=1\n"
    "[items]\nName=String\nNote=String\nPrice=Float\n";
// Together the rows hold a comma, a double quote and a tab, so each of the two exports meets its
// own separator inside a value.
const char* const kItems =
    "Name;Note;Price\r\nSmith, J.;Screen 24\" "
    "wide;199.5\r\nLow;plain;3\r\nTab\there;a,b,c;0.25\r\n";

class DatasetExport : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    AddTextDatabase("Items", kItemsCvn, {{"items.csv", kItems}});
  }
};

TEST_F(DatasetExport, TheResultRowsReadBackWithACsvReader) {
  TRealDataset dataset;
  TDataRouter router(env_.get());
  dataset.DoLogin("TextFile", "Items", &router);
  dataset.SetSqlText("SELECT Name, Note, Price FROM items");
  dataset.Open();
  // The report keeps a plain pointer to these rows, so they are declared before it and outlive it.
  TDatasetResultRows rows(dataset);
  TQuillory report(nullptr);
  report.SetReportName("Items.qnd");
  report.ReportDir = folder_.string();
  report.SetChannel(chText);
  report.WantProgressMessages = false;
  report.ResultRows = &rows;
  // Both passes export the same open dataset, so the second one passes only if the export starts
  // again from the first row.
  for (const char* separator : {"Comma", "TAB"}) {
    SCOPED_TRACE(separator);
    report.ChannelParams = {"Source=Dataset", "Header=Names",
                            std::string("Separator=") + separator};
    TTextDevice device(report);
    device.Print();
    // One file is expected in the second pass too: a print must not add to the list left by the
    // one before. The check also guards the index 0 used below.
    ASSERT_EQ(report.ExportedFiles.size(), 1u);
    const std::string expected = (folder_ / "expected.json").string();
    // The dataset gives numbers in the user format (decimal comma here).
    std::ofstream(expected)
        << R"([["Name","Note","Price"],["Smith, J.","Screen 24\" wide","199,5"],)"
        << R"(["Low","plain","3"],["Tab\there","a,b,c","0,25"]])";
    // The script gets the separator as a literal comma or as the word TAB. Exit code 0 means that
    // the parsed rows equal the JSON.
    const auto check =
        testing::RunTool({"python3", LUMI_TEST_SOURCE_DIR "/csv_equals.py", report.ExportedFiles[0],
                          std::string(separator) == "Comma" ? "," : "TAB", expected});
    EXPECT_EQ(check.exitCode, 0) << check.output;
  }
  dataset.Close();
}

}  // namespace
}  // namespace qy
