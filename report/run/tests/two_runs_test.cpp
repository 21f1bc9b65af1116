// Two runs of the demo's reports on two threads of one process, as the web
// server and the flat library make them: one shared dictionary, freshly
// opened so that both runs load the database's description at once, one
// text-file connector library, a run context each. Each run's CSV file is
// the one a run alone writes. Run under ThreadSanitizer by "suite.sh tsan".
#include <filesystem>
#include <fstream>
#include <thread>

#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/run_context.h"
#include "platform/fonts/font_service.h"
#include "platform/text.h"
#include "report/run/quillory.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

class TwoRuns : public DictionaryTest {
 protected:
  void SetUp() override {
    fonts::FontService::Instance();
    DictionaryTest::SetUp();
    UseFrenchLanguage();
    demo_ = folder_ / "demo";
    fs::copy(fs::path(LUMI_SOURCE_DIR) / "demo", demo_, fs::copy_options::recursive);
    fs::remove_all(demo_ / "out");
    TDataCursor cursor;
    cursor.SetConnectorName("TextFile");
    cursor.RegisterDatabase("Demo", (demo_ / "data").string(), "", "", false);
    repository_->Open();
    repository_->SetReportLanguage("fr");
  }

  // Runs `name` to CSV (and PDF) into `out` on this thread, in a run context
  // of its own; returns the CSV text.
  std::string RunAlone(TRepository& repository, const std::string& name, const fs::path& out) {
    TRunContext context;
    TRunScope scope(context);
    CurrentRun().qyMuteMode = true;
    fs::create_directories(out);
    const fs::path csv = out / fs::path(name).replace_extension(".csv");
    for (const auto& [channel, file, options] :
         {std::tuple{chText, csv, std::vector<std::string>{"Separator=Semicolon", "Header=Names"}},
          std::tuple{chPDF, out / fs::path(name).replace_extension(".pdf"),
                     std::vector<std::string>{}}}) {
      TQuillory report(nullptr);
      report.Repository = &repository;
      report.ReportDir = demo_.string();
      report.SetReportName(name);
      report.CommonParams().ParamByName("Du").SetAsDateTime(QyStrToDateTime("01/01/2024", true));
      report.CommonParams().ParamByName("Au").SetAsDateTime(QyStrToDateTime("31/03/2024", true));
      report.SetChannel(channel);
      report.ChannelParams = options;
      report.ChannelParams.push_back("FileName=" + file.string());
      report.RunReport();
    }
    return ReadWholeFile(csv.string()).value_or("");
  }

  fs::path demo_;
};

TEST_F(TwoRuns, TwoReportsOnTwoThreadsWriteWhatEachWritesAlone) {
  const std::string sales = RunAlone(*repository_, "SalesByRegion.qnd", folder_ / "alone");
  const std::string invoices = RunAlone(*repository_, "Invoices.qnd", folder_ / "alone");
  ASSERT_GT(std::count(sales.begin(), sales.end(), '\n'), 10);
  ASSERT_GT(std::count(invoices.begin(), invoices.end(), '\n'), 10);
  for (int round = 0; round < 3; ++round) {
    TRepository shared(*env_);
    shared.Open();
    shared.SetReportLanguage("fr");
    std::string one, two;
    std::thread first([&] { one = RunAlone(shared, "SalesByRegion.qnd", folder_ / "one"); });
    std::thread second([&] { two = RunAlone(shared, "Invoices.qnd", folder_ / "two"); });
    first.join();
    second.join();
    EXPECT_EQ(one, sales) << "round " << round;
    EXPECT_EQ(two, invoices) << "round " << round;
  }
}

}  // namespace
}  // namespace qy::testing
