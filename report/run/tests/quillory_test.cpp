/*
 * Checks the report component on its own, with no report file loaded: starting values, setters,
 * old form-file properties, ownership, the open event and the accessors that need a loaded report.
 * Each test builds its own component with a null owner, so nothing carries over between tests,
 * though steps within a test often build on earlier ones. Refusals are compared by message number
 * through one helper, which turns a raised error into an integer.
 */
#include "report/run/quillory.h"

#include <gtest/gtest.h>

#include <functional>

#include "env/data_params.h"
#include "lib/messages.h"

namespace qy {
namespace {

// The message number a call raised, 0 when none.
int Refusal(const std::function<void()>& call) {
  try {
    // Only ECorvalenError becomes a number; an exception of another type passes through and fails
    // the test.
    call();
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return 0;
}

TEST(Quillory, PropertiesStartAtTheirDefaults) {
  TQuillory r(nullptr);
  EXPECT_EQ(r.Channel(), chPrinter);
  EXPECT_EQ(r.Copies(), 1);
  EXPECT_EQ(r.StartPage(), 1);
  EXPECT_EQ(r.EndPage(), 0);
  EXPECT_TRUE(r.WantClose());
  EXPECT_FALSE(r.WantCloseConnection());
  EXPECT_TRUE(r.WantColorGradient && r.WantBackground && r.WantEmptyPrintouts &&
              r.WantPrintDialog && r.WantHyperlinks && r.WantProgressMessages && r.WantLabelDialog);
  EXPECT_FALSE(r.WantDocumentClick || r.WantExportDialog);
  EXPECT_TRUE(r.PreviewToolVisible(prClose));
  EXPECT_EQ(r.CurrentDevice(), &r.DefaultDevice());
  // A report without an owner is its own root.
  EXPECT_EQ(r.RootReport(), &r);
}

// The rows run in order on one report, so a row may rest on what an earlier one left. "fr" is
// added before "de" is refused, which is why the next row can select "FR". The last three rows tie
// the two close flags: clearing WantClose clears WantCloseConnection too, and setting the latter
// then turns WantClose back on.
TEST(Quillory, SettersRefuseWithTheirNumbersAndChangeNothing) {
  TQuillory r(nullptr);
  struct Case {
    std::function<void()> call;
    int error;
    std::function<bool()> after;
  };
  const Case cases[] = {
      {[&] { r.SetCopies(0); }, Msg::BadPropertyValue, [&] { return r.Copies() == 1; }},
      {[&] { r.SetCopies(3); }, 0, [&] { return r.Copies() == 3; }},
      {[&] { r.SetStartPage(-1); }, Msg::BadPropertyValue, [&] { return r.StartPage() == 1; }},
      {[&] { r.SetStartPage(0); }, 0, [&] { return r.StartPage() == 1; }},
      {[&] { r.SetEndPage(-2); }, Msg::BadPropertyValue, [&] { return r.EndPage() == 0; }},
      {[&] { r.SetChannel(255); }, 0, [&] { return r.Channel() == chPreview; }},
      {[&] { r.SetModelName("models/Classic"); }, Msg::NotAModelFile,
       [&] { return r.ModelName().empty(); }},
      {[&] { r.SetModelName("Classic"); }, 0, [&] { return r.ModelName() == "Classic"; }},
      {[&] { r.Languages.AddLanguage("fr"), r.SetReportLanguage("de"); }, Msg::LanguageNotSupported,
       [&] { return r.ReportLanguage().empty(); }},
      {[&] { r.SetReportLanguage("FR"); }, 0, [&] { return r.Languages.CurrentLanguage == "FR"; }},
      {[&] { r.SetWantCloseConnection(true), r.SetWantClose(true); }, 0,
       [&] { return r.WantClose() && r.WantCloseConnection(); }},
      {[&] { r.SetWantClose(false); }, 0,
       [&] { return !r.WantClose() && !r.WantCloseConnection(); }},
      {[&] { r.SetWantCloseConnection(true); }, 0, [&] { return r.WantClose(); }},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Refusal(cases[i].call), cases[i].error) << "case " << i;
    // Checked after refused calls as well, to show that the old value survived the error.
    EXPECT_TRUE(cases[i].after()) << "case " << i;
  }
  try {
    r.SetCopies(-1);
  } catch (const ECorvalenError& e) {
    // The copies and page setters share one message number, so the detail is what tells which
    // property was refused.
    EXPECT_EQ(e.Detail(), "Copies");
  }
}

TEST(Quillory, LegacyPropertiesOfFormFilesAreApplied) {
  TQuillory r(nullptr);
  r.SetChannel(chPreview);
  // False moves the channel from preview to printer; True, below, leaves a PDF channel alone.
  EXPECT_TRUE(r.ReadLegacyProperty("WantPreview", "False"));
  EXPECT_EQ(r.Channel(), chPrinter);
  r.SetChannel(chPDF);
  EXPECT_TRUE(r.ReadLegacyProperty("wantpreview", "True"));
  EXPECT_EQ(r.Channel(), chPDF);
  EXPECT_TRUE(r.ReadLegacyProperty("WantColorGradation", "0"));
  EXPECT_FALSE(r.WantColorGradient);
  EXPECT_TRUE(r.ReadLegacyProperty("WantDialog", "FALSE"));
  EXPECT_FALSE(r.WantPrintDialog);
  EXPECT_TRUE(r.ReadLegacyProperty("Translator", "1"));
  EXPECT_TRUE(r.ReadLegacyProperty("DataAccess", "Pipe"));
  EXPECT_EQ(r.LegacyDataAccess(), "Pipe");
  // An unknown name is answered with false, while a known name with an unreadable value raises an
  // error.
  EXPECT_FALSE(r.ReadLegacyProperty("WantCoffee", "1"));
  EXPECT_EQ(Refusal([&] { r.ReadLegacyProperty("WantProgress", "maybe"); }), Msg::BadBooleanValue);
}

TEST(Quillory, OwnedReportsGoWithTheirOwnerAndLeaveItWhenFreedFirst) {
  auto main = std::make_unique<TQuillory>(nullptr);
  // The raw pointer is enough, since the owner frees it; a second owning pointer would free it
  // twice.
  TQuillory* child = main->CreateChildReport(true);
  TQuillory* second = main->CreateChildReport(true);
  EXPECT_EQ(child->Owner(), main.get());
  ASSERT_EQ(main->Components().size(), 2u);
  // The freed child must leave its owner's list, or the owner would delete it again: the count
  // goes from 2 to 1.
  delete second;
  EXPECT_EQ(main->Components().size(), 1u);
  // Created without an owner, so the caller has to free it.
  std::unique_ptr<TQuillory> free(main->CreateChildReport(false));
  EXPECT_EQ(free->Owner(), nullptr);
  auto* linked = new TQuillory(main.get(), {}, rkLinked);
  EXPECT_EQ(linked->RootReport(), main.get());
  main.reset();  // frees `child` and `linked`
}

TEST(Quillory, ModelReportsDoNotFireOnOpen) {
  int opened = 0;
  TQuillory model(nullptr, {}, rkModel);
  model.OnOpen = [&] { ++opened; };
  model.DoOnOpen();
  TQuillory report(nullptr);
  report.OnOpen = [&] { ++opened; };
  report.DoOnOpen();
  // Two calls but one event: the model's handler was set and never ran.
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(model.RootReport(), nullptr);
  EXPECT_FALSE(report.Modified());
  report.SetModified();
  EXPECT_TRUE(report.Modified());
}

}  // namespace
}  // namespace qy

namespace qy {
namespace {

// The accessors that reach the document or the device fail with a number,
// touching nothing, while no report is loaded.
TEST(QuilloryAccessors, DocumentAndDeviceNeedALoadedReport) {
  TQuillory r(nullptr);
  const std::function<void()> calls[] = {
      [&] { r.GetDocumentHeight(); },  [&] { r.GetPaperBin(); },
      [&] { r.SetPaperBin(2); },       [&] { r.GetPaperSizeName(); },
      [&] { r.GetLengthUnit(); },      [&] { r.GetLeftMargin(); },
      [&] { r.GetNumberOfPages(); },   [&] { r.SetPageNumber(3); },
      [&] { r.GetHorzResolution(); },  [&] { r.ColorByName("Red"); },
      [&] { r.SetPaperSliceCount(2); }};
  // Setters given ordinary values, such as bin 2, must report the missing report too.
  for (const auto& call : calls) EXPECT_EQ(Refusal(call), Msg::MissingReportName);
}

TEST(QuilloryAccessors, PrintersByIndexAndParametersByName) {
  TQuillory r(nullptr);
  r.SelectPrinterIndex(2);
  // The index is kept as text in the printer name, and selecting by name then replaces it.
  EXPECT_EQ(r.PrinterName(), "2");
  r.SelectPrinter("Bureau");
  EXPECT_EQ(r.PrinterName(), "Bureau");
  EXPECT_EQ(r.CommonParamCount(), 0);
  // Asking for an unknown name creates the parameter, taking the count from 0 to 1; asking again
  // returns the same object.
  TDataParam& p = r.CommonParamByName("Du");
  EXPECT_EQ(&r.CommonParamByName("Du"), &p);
  EXPECT_EQ(r.CommonParamCount(), 1);
  r.ShowPreviewTool(prZoom, false);
  EXPECT_FALSE(r.GetIsPreviewToolVisible(prZoom));
  EXPECT_TRUE(r.GetIsPreviewToolVisible(prClose));
}

}  // namespace
}  // namespace qy
