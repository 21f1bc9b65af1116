// The demo's SalesByRegion run to an archive and to a PDF: the archive
// reader reads back the words pdftotext finds in the PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "env/data_params.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/language.h"
#include "lib/run_context.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/fonts/font_service.h"
#include "report/run/quillory.h"
#include "viewer/archive_reader.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// The words of a text, sorted: the PDF's and the page's may come in
// another order where fields sit side by side.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  std::sort(words.begin(), words.end());
  return words;
}

std::string PageWords(const page::PageDisplayList& page) {
  std::string text;
  for (const page::PageRecord& record : page.Records)
    if (const auto* t = std::get_if<page::TextRecord>(&record)) text += t->Text + " ";
  return text;
}

class ArchiveRunTest : public testing::DictionaryTest {
 protected:
  void SetUp() override {
    fonts::FontService::Instance();  // before the fixture's XDG folders
    DictionaryTest::SetUp();
    UseFrenchLanguage();
    TDataCursor cursor;
    cursor.SetConnectorName("TextFile");
    cursor.RegisterDatabase("Demo", (fs::path(LUMI_TEST_SOURCE_DIR) / "../../demo/data").string(),
                            "", "", false);
    repository_->Open();
    repository_->SetReportLanguage("fr");
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    run_->Language = LanguageTexts(Process().Language);
    fs::copy_file(fs::path(LUMI_TEST_SOURCE_DIR) / "../../demo/SalesByRegion.qnd",
                  folder_ / "SalesByRegion.qnd");
    report_ = std::make_unique<TQuillory>(nullptr);
    report_->Repository = repository_.get();
    report_->ReportDir = folder_.string();
    report_->SetReportName("SalesByRegion.qnd");
    report_->CommonParams().ParamByName("Du").SetAsString("01/01/2024");
    report_->CommonParams().ParamByName("Au").SetAsString("30/06/2024");
  }
  void TearDown() override {
    report_.reset();
    DictionaryTest::TearDown();
  }
  std::string Run(TOutputChannel channel, std::vector<std::string> options) {
    report_->SetChannel(channel);
    report_->ChannelParams = std::move(options);
    report_->RunReport();
    EXPECT_EQ(report_->ExportedFiles.size(), 1u);
    return report_->ExportedFiles.empty() ? std::string() : report_->ExportedFiles.front();
  }
  std::unique_ptr<TQuillory> report_;
};

// The words of the whole run: the archive's pages read back hold what
// pdftotext finds in the PDF of the same run. The two devices break pages
// at different rows (42 pages against 43), so pages are not compared one by
// one, and words of the page header and footer are left out.
TEST_F(ArchiveRunTest, ThePagesHoldTheWordsOfThePdf) {
  const std::string archive = Run(chArchive, {"FileName=" + (folder_ / "sales.rsl").string()});
  const std::string pdf = Run(chPDF, {"FileName=" + (folder_ / "sales.pdf").string()});
  TArchiveReader reader;
  reader.Open(archive);
  ASSERT_GT(reader.NumberOfPages(), 1);
  // Words on every page belong to the page header and footer; with the
  // page numbers and the continuation mark they differ between the devices.
  std::string pages;
  std::set<std::string> everyPage;
  for (std::int32_t n = 1; n <= reader.NumberOfPages(); ++n) {
    reader.ReadPage(n);
    const std::string words = PageWords(reader.PageMetafile());
    const std::vector<std::string> list = Words(words);
    const std::set<std::string> here(list.begin(), list.end());
    if (n == 1) everyPage = here;
    std::erase_if(everyPage, [&](const std::string& w) { return !here.contains(w); });
    pages += words;
  }
  const auto text = testing::RunTool({"pdftotext", pdf, "-"});
  ASSERT_EQ(text.exitCode, 0);
  auto body = [&](std::vector<std::string> words) {
    std::erase_if(words, [&](const std::string& w) {
      const bool pageNumber = w.find_first_not_of("0123456789") == std::string::npos &&
                              w.size() <= 2 && std::stoi(w) <= reader.NumberOfPages() + 1;
      return everyPage.contains(w) || pageNumber || w == "(suite)";
    });
    return words;
  };
  const std::vector<std::string> fromArchive = body(Words(pages));
  const std::vector<std::string> fromPdf = body(Words(text.output));
  EXPECT_GT(fromArchive.size(), 500u);
  // Distinct words: the PDF's extra page repeats a group's header once more.
  EXPECT_EQ(std::set<std::string>(fromArchive.begin(), fromArchive.end()),
            std::set<std::string>(fromPdf.begin(), fromPdf.end()));
}

}  // namespace
}  // namespace qy
