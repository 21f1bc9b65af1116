/*
 * Loads report scripts from memory into a report holder on a test device, then checks the blocks,
 * fields and document that result, or the error number that stops the load. The fixture keeps one
 * component, device and holder together, and its round trip loads a script and saves it again,
 * leaving the loaded report in the holder for further checks. Tests that expect a refusal or need
 * another kind of component build their own set of the three. An error ends a load unless the
 * script was given an error list, which collects the errors instead.
 */
#include "report/run/device_report.h"

#include <gtest/gtest.h>

#include "lib/messages.h"
#include "platform/nocase.h"
#include "report/run/quillory.h"
#include "report/run/tests/run_test_devices.h"

namespace qy {
namespace {

class DeviceReports : public ::testing::Test {
 protected:
  // The resolution of 600 is the basis of the pixel values checked later. The language has to be
  // added before it can be made the current one.
  DeviceReports() {
    device_.PixelsPerInchX = device_.PixelsPerInchY = 600;
    report_.ReportVersion = "4.11";
    report_.Languages.AddLanguage("EN");
    report_.Languages.SetCurrentLanguage("EN");
    holder_.Data = &data_;
  }
  // Loads the lines into the shared holder and returns what it saves. The device is told which way
  // the data goes before each half and is set back to dvNone at the end. Without an error list the
  // first error leaves this method as an exception.
  std::vector<std::string> RoundTrip(const std::vector<std::string>& lines,
                                     TScriptErrorList* errors = nullptr) {
    TMemScript script(smRead);
    script.Version = report_.ReportVersion;
    script.Lines = lines;
    script.ErrorList = errors;
    // The lines were assigned directly, so the script is put back to its start before it is read.
    script.SetBof();
    device_.IoMode = dvLoad;
    script.Load(&holder_, true);
    device_.IoMode = dvSave;
    TMemScript out(smCreate);
    holder_.SaveToScript(out);
    device_.IoMode = dvNone;
    return out.Lines;
  }
  int LoadError(const std::vector<std::string>& lines) {
    try {
      RoundTrip(lines);
    } catch (const ECorvalenError& e) {
      return e.Number();
    }
    return 0;
  }

  // The order of these members matters: the device refers to the report, and the holder to both,
  // so each is built after what it needs.
  TQuillory report_{nullptr};
  testing::PageTestDevice device_{report_};
  TDeviceReport holder_{device_, report_};
  testing::RecordedData data_;
};

// The script is written exactly as a save writes it, in the same order and with the same number
// formats. A statement added here must keep to that form, or the comparison fails although the
// load was right.
const std::vector<std::string> kReport{
    "RESOURCES",
    "\tLanguages=EN",
    "\tColor=Sand, 240, 220, 130",
    "DOCUMENT",
    "\tUnit=Cm",
    "\tRetouches=3",
    "\tDefaultLanguage=EN",
    "\tTitle=EN, \"Sales\"",
    "\tPaperSize=A4",
    "\tLeftMargin=1",
    "\tRightMargin=1",
    "\tTopMargin=1",
    "\tBottomMargin=1",
    "\tDefaultFieldMargins=0.1, 0.05",
    "\tFont=Arial, 10, Black",
    "\tPen=Black, Solid",
    "\tBrush=Sand, Solid",
    "DATA",
    "\tConnector=TextFile",
    "\t\tDatabase=sales",
    "REPORT",
    "\tBlock=PageHeader",
    "\t\tBrush=Black, Clear",  // blocks take the report's font and pen, not its brush
    "\t\tWidth=19",
    "\t\tHeight=1.5",
    "\t\tX=1",  // fixed blocks keep their place on the page
    "\t\tY=1",
    "\t\tField=Title, String, Const",
    "\t\t\tWidth=6",
    "\t\t\tHeight=0.5",
    "\t\t\tValue=EN, \"Sales\"",
    "\tBlock=Detail",
    "\t\tBrush=Black, Clear",
    "\t\tWidth=19",
    "\t\tHeight=0.5",
    "\t\tField=Amount, Float, Data, AMOUNT",
    "\t\t\tWidth=2",
    "\t\t\tHeight=0.5",
    "\t\tField=Copy, String, Mirror, PageHeader, Title",
    "\t\t\tX=3",
    "\t\t\tWidth=6",
    "\t\t\tHeight=0.5",
};

TEST_F(DeviceReports, AWholeReportLoadsAndSavesBackByteIdentical) {
  EXPECT_EQ(RoundTrip(kReport), kReport);
  EXPECT_EQ(device_.Document().Title(), "Sales");
  // Colours and blocks are found whatever the case of their names: the script says Sand and
  // Detail.
  EXPECT_EQ(device_.ColorByName("sand"), RGB(240, 220, 130));
  EXPECT_EQ(holder_.BlockByName("detail").Kind, bkDetail);
  auto& copy = static_cast<TReportField&>(holder_.BlockByName("Detail").FieldByName("Copy"));
  // The mirror field is linked to the very field object in the page header, not to a copy of it.
  EXPECT_EQ(copy.PrimaryField, holder_.BlockByName("PageHeader").FindField("Title"));
}

TEST_F(DeviceReports, SectionsAreRefusedWithTheirNumbers) {
  // Block names differing only in case count as duplicates, and a mirror field may not name itself
  // as its source. The other cases are section lines with a missing, extra or unwanted value, or
  // with a keyword that is not known at that level.
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"DOCUMENT=A4"}, Msg::InvalidSyntax},
      {{"REPORT=1"}, Msg::InvalidSyntax},
      {{"BUILDER"}, Msg::InvalidSyntax},
      {{"BUILDER=Designer, 2"}, Msg::InvalidSyntax},
      {{"SUMMARY"}, Msg::InvalidKeyword},
      {{"REPORT", "\tBlock=Detail", "\tBlock=DETAIL"}, Msg::DuplicateBlockName},
      {{"BLOCK=Detail"}, Msg::InvalidKeyword},  // without an error list, no section takes it
      {{"REPORT", "\tBlock=Detail", "\t\tField=C, String, Mirror, Detail, C"}, Msg::BadMirrorField},
  };
  for (const auto& [lines, error] : cases) {
    // Each case gets a new component, device and holder, so blocks left by a load that broke off
    // cannot affect the next one.
    TQuillory report(nullptr);
    testing::PageTestDevice device(report);
    TDeviceReport holder(device, report);
    TMemScript script(smRead);
    script.Lines = lines;
    script.SetBof();
    int got = 0;
    try {
      script.Load(&holder, true);
    } catch (const ECorvalenError& e) {
      got = e.Number();
    }
    EXPECT_EQ(got, error) << lines.back();
  }
  try {
    // BlockByName raises an error for an unknown name, whereas FindBlock answers with a null
    // pointer.
    holder_.BlockByName("Totals");
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::UnknownBlock);
  }
}

TEST_F(DeviceReports, WithAnErrorListUnknownSectionsAreRecordedAndSkipped) {
  TScriptErrorList errors;
  const std::vector<std::string> saved =
      RoundTrip({"DOCUMENT", "\tPaperSize=A4", "SUMMARY", "\tTotal=1", "\t\tDeep=2", "REPORT",
                 "\tBlock=Detail", "\t\tHeight=1", "\tBlock=Detail"},
                &errors);
  // The two errors are the SUMMARY section and the second Detail block. The statements nested
  // under SUMMARY are passed over with it and add no errors of their own, and reading resumes at
  // REPORT.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(holder_.BlockList().BlockCount(), 1);
}

TEST_F(DeviceReports, AModelReportRefusesADataSection) {
  // The component's kind decides this: the DATA line alone is enough for a model to be refused.
  TQuillory model(nullptr, {}, rkModel);
  testing::PageTestDevice device(model);
  TDeviceReport holder(device, model);
  TMemScript script(smRead);
  script.Lines = {"DATA"};
  script.SetBof();
  try {
    script.Load(&holder, true);
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::NotAModelFile);
  }
}

TEST_F(DeviceReports, BlocksAreIdentifiedAndCreatedByTheirStandardNames) {
  // Names are matched whatever their case, and the digits at the end become the level:
  // GroupFooter12 gives 12, a name without digits gives 0. An unknown name gets kind 15, or the
  // kind passed as second argument.
  const TBlockIdentity header = IdentifyBlockName("groupheader");
  EXPECT_EQ(header.kind, 10);
  EXPECT_EQ(header.kindCode, 12);
  EXPECT_EQ(header.level, 0);
  const TBlockIdentity footer = IdentifyBlockName("GroupFooter12");
  EXPECT_EQ(footer.kind, 9);
  EXPECT_EQ(footer.kindCode, 9);
  EXPECT_EQ(footer.level, 12);
  EXPECT_EQ(IdentifyBlockName("Totals").kind, 15);
  EXPECT_EQ(IdentifyBlockName("Totals", 14).kind, 14);
  RoundTrip({"DOCUMENT", "\tPaperSize=A4"});
  // The block takes the standard spelling of its name, not the caller's.
  EXPECT_EQ(holder_.CreateStandardBlock("pageheader").Name(), "PageHeader");
  EXPECT_EQ(holder_.CreateStandardBlock("groupfooter2").Name(), "GroupFooter2");
  TReportBlock& detail = holder_.CreateStandardBlock("Detail");
  TReportField& field = holder_.CreateProgField("Count", dtInteger, detail);
  // A program field asked for as an integer is held as a float.
  EXPECT_EQ(field.GetDataType(), dtFloat);
  EXPECT_EQ(field.SourceKind(), srProg);
  device_.Queue = {{"Detail"}, {"PageSkip"}, {"Detail"}};
  // Deleting the block also takes its first entry out of the device's queue. The later entry of
  // the same name stays, behind the page skip.
  holder_.DeleteBlock(detail);
  ASSERT_EQ(device_.Queue.size(), 2u);
  EXPECT_EQ(device_.Queue[0].Text, "PageSkip");
  EXPECT_EQ(device_.Queue[1].Text, "Detail");
  EXPECT_EQ(holder_.FindBlock("Detail"), nullptr);
}

TEST_F(DeviceReports, ANewResolutionScalesThePageAndTheFieldsFollowTheDefaultMargins) {
  RoundTrip(kReport);
  TDocument& document = holder_.Document();
  auto& amount = static_cast<TReportField&>(holder_.BlockByName("Detail").FieldByName("Amount"));
  auto& title = static_cast<TReportField&>(holder_.BlockByName("PageHeader").FieldByName("Title"));
  // A field follows the default margin only while its own margin equals it. Title is moved off the
  // default here, and the check below makes sure that Amount still has it.
  title.LeftMargin = 7;  // a margin of its own
  const std::int32_t width = document.PPaperWidth(), left = document.PLeftMargin;
  ASSERT_EQ(amount.LeftMargin, document.PDefaultFieldLeftMargin());
  // The two directions get different values, so a mix-up of horizontal and vertical scaling would
  // show.
  document.SetResolution(300, 150);
  EXPECT_EQ(device_.PixelsPerInchX, 300);
  EXPECT_EQ(device_.PixelsPerInchY, 150);
  // Going from 600 to 300 halves the width, and adding 1 first rounds an odd width up: 4961 would
  // give 2481.
  EXPECT_EQ(document.PPaperWidth(), (width + 1) / 2);  // rounded to nearest
  EXPECT_EQ(document.PLeftMargin, (left + 1) / 2);
  EXPECT_EQ(document.PDefaultFieldLeftMargin(), 12);  // 0.1 cm: 24 pixels at 600, 12 at 300
  EXPECT_EQ(amount.LeftMargin, 12);
  EXPECT_EQ(amount.TopMargin, document.PDefaultFieldTopMargin());
  EXPECT_EQ(title.LeftMargin, 7);
  // The same resolution again changes nothing.
  document.SetResolution(300, 150);
  EXPECT_EQ(document.PPaperWidth(), (width + 1) / 2);  // rounded to nearest
}

// A designer's component: its builder keeps every statement of its section.
class BuildingBuilder : public TCustomBuilder {
 public:
  std::string name;
  int statements = 0;
  bool AnalyseScriptParam(TScript& script) override {
    // Returning false hands the statement back: REPORT ends the builder's section and the holder
    // reads it as a section of its own.
    if (nocase::Equal(script.ParamName, "Report")) return false;
    ++statements;
    return true;
  }
};
class DesignerComponent : public TQuillory {
 public:
  using TQuillory::TQuillory;
  // The holder calls this when it meets a BUILDER line and passes the name given there; the
  // returned builder then belongs to the holder.
  std::unique_ptr<TCustomBuilder> CreateBuilder(const std::string& name) override {
    auto builder = std::make_unique<BuildingBuilder>();
    builder->name = name;
    return builder;
  }
};

TEST_F(DeviceReports, TheBuilderSectionGoesToTheBuilderTheComponentMakes) {
  DesignerComponent report(nullptr);
  testing::PageTestDevice device(report);
  TDeviceReport holder(device, report);
  TMemScript script(smRead);
  script.Lines = {"BUILDER=Designer", "\tStyle=Forms", "\tColumns=2", "REPORT", "\tBlock=Detail"};
  script.SetBof();
  script.Load(&holder, true);
  auto* builder = dynamic_cast<BuildingBuilder*>(holder.Builder());
  ASSERT_NE(builder, nullptr);
  EXPECT_EQ(builder->name, "Designer");
  // Style and Columns are counted, the BUILDER line itself is not. The Detail block found below
  // shows that the holder went on with the REPORT section.
  EXPECT_EQ(builder->statements, 2);
  EXPECT_NE(holder.FindBlock("Detail"), nullptr);
}

}  // namespace
}  // namespace qy
