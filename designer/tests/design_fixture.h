// The demo's SalesByRegion report loaded for design, over the demo's text
// data, in a test folder of its own (a copy of demo/, so saves stay there).
#pragma once

#include <filesystem>

#include "env/data_cursor.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/language.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/fonts/font_service.h"
#include "report/model/report_field.h"
#include "report/run/design/design_report.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy::testing {

class DesignFixture : public DictionaryTest {
 protected:
  void SetUp() override {
    fonts::FontService::Instance();
    DictionaryTest::SetUp();
    UseFrenchLanguage();
    // The view's captions and undo descriptions are the French texts.
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    CurrentRun().Language = LanguageTexts(Process().Language);
    demo_ = folder_ / "demo";
    std::filesystem::copy(std::filesystem::path(LUMI_SOURCE_DIR) / "demo", demo_,
                          std::filesystem::copy_options::recursive);
    TDataCursor cursor;
    cursor.SetConnectorName("TextFile");
    cursor.RegisterDatabase("Demo", (demo_ / "data").string(), "", "", false);
    repository_->Open();
    repository_->SetReportLanguage("fr");
  }
  void TearDown() override {
    CurrentRun().Language = {};
    UnbindLanguageLibrary();
    DictionaryTest::TearDown();
  }
  // Loads the report into `report` for design.
  TDeviceReport& LoadSales(TQuillory& report) {
    report.Repository = repository_.get();
    report.ReportDir = demo_.string();
    report.SetReportName("SalesByRegion.qnd");
    return report.LaidOutReport(dvLoad);
  }
  // Loads the report as the design report's held report.
  TDeviceReport& LoadDesign(TDesignReport& report) {
    report.Repository = repository_.get();
    report.ReportDir = demo_.string();
    report.SetReportName("SalesByRegion.qnd");
    report.LoadDesign();
    report.InitUndo();
    return report.Design();
  }
  static TReportField& Field(TDeviceReport& report, const char* block, const char* name) {
    return *report.FindBlock(block)->FieldByName(name).AsField();
  }

  std::filesystem::path demo_;
};

}  // namespace qy::testing
