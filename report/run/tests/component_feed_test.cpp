// What programs feed a report through its component: rows pushed into a
// pipe or pulled through the component's events run to CSV as the rows
// given (read back with Python's csv module); misuse of the pipe and of
// batches is refused with its numbered message and changes nothing; a
// batch entry queued from the program's thread reaches a waiting row.
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "env/data_params.h"
#include "env/db_fields.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/dates.h"
#include "lib/messages.h"
#include "lib/progress.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/fonts/font_service.h"
#include "platform/picture/picture.h"
#include "platform/scripted_ui_service.h"
#include "platform/text.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

// A list over the rows the program gives: no source of its own.
const char* const kPipedSales =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Piped sales\"\r\n\tPaperSize=A4\r\n"
    "\tDefaultFieldMargins=0, 0\r\n\tFont=Arial, 10, Black\r\n"
    "DATA\r\n\tDataset=Sales\r\n"
    "\tField=Region, String, Data, Region\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Units, Integer, Data, Units\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Amount, Float, Data, Amount\r\n\t\tStatus=Selected, Visible\r\n"
    "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
    "\t\tField=Region, String, Data, Region\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Units, Integer, Data, Units\r\n\t\t\tX=5\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Amount, Float, Data, Amount\r\n\t\t\tX=8\r\n\t\t\tWidth=4\r\n\t\t\tHeight=0.5\r\n";

// The shop's sales, from its text database.
const char* const kRegions =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Regions\"\r\n\tPaperSize=A4\r\n"
    "\tDefaultFieldMargins=0, 0\r\n\tFont=Arial, 10, Black\r\n"
    "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Shop\r\n"
    "\tDataset=Sales\r\n"
    "\tField=Region, String, Data, Sales, Region\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Amount, Float, Data, Sales, Amount\r\n\t\tStatus=Selected, Visible\r\n"
    "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
    "\t\tField=Region, String, Data, Region\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Amount, Float, Data, Amount\r\n\t\t\tX=8\r\n\t\t\tWidth=4\r\n\t\t\tHeight=0.5\r\n";

// Pushed rows with a picture: the region and its photo.
const char* const kPushedPhotos =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Photos\"\r\n\tPaperSize=A4\r\n"
    "DATA\r\n\tDataset=Photos\r\n"
    "\tField=Region, String, Data, Region\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Photo, Image, Data, Photo\r\n\t\tStatus=Selected, Visible\r\n"
    "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=3\r\n"
    "\t\tField=Region, String, Data, Region\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Photo, Image, Data, Photo\r\n\t\t\tX=6\r\n\t\t\tWidth=3\r\n\t\t\tHeight=2\r\n";

// Pushed rows with a memo: the region and its note.
const char* const kPushedNotes =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Notes\"\r\n\tPaperSize=A4\r\n"
    "\tDefaultFieldMargins=0, 0\r\n\tFont=Arial, 10, Black\r\n"
    "DATA\r\n\tDataset=Notes\r\n"
    "\tField=Region, String, Data, Region\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Note, Memo, Data, Note\r\n\t\tStatus=Selected, Visible\r\n"
    "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
    "\t\tField=Region, String, Data, Region\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Note, Memo, Data, Note\r\n\t\t\tX=6\r\n\t\t\tWidth=12\r\n\t\t\tHeight=0.5\r\n";

struct Sale {
  const char* region;
  int units;
  double amount;
};
// A quote and the separator inside a value, a negative amount.
const Sale kSales[] = {
    {"North", 3, 12.5}, {"Le \"Grand\"; quai", 1, -7.25}, {"South", 12, 100}, {"East", 0, 4.75}};

const char* const kFields[] = {"Region", "Units", "Amount"};
const TDataType kTypes[] = {dtString, dtInteger, dtFloat};

TValue SaleValue(const Sale& s, int field) {
  switch (field) {
    case 0: return TValue::Text(s.region);
    case 1: return TValue::Integer(s.units);
    default: return TValue::Float(s.amount);
  }
}

// The CSV cells of the sales, as JSON; the region blank on `blankRow`.
std::string ExpectedRows(int blankRow = -1) {
  std::string json = "[";
  for (std::size_t i = 0; i < std::size(kSales); ++i) {
    const Sale& s = kSales[i];
    std::string region;
    for (const char* c = s.region; *c; ++c)
      region += *c == '"' ? std::string("\\\"") : std::string(1, *c);
    char amount[32];
    std::snprintf(amount, sizeof amount, "%g", s.amount);
    std::string a = amount;
    for (char& c : a)
      if (c == '.') c = ',';  // the French decimal separator of the run
    if (int(i) == blankRow) region.clear();
    json += std::string(i ? "," : "") + "[\"" + region + "\",\"" + std::to_string(s.units) +
            "\",\"" + a + "\"]";
  }
  return json + "]";
}

// The user's page defaults and the visual model a new report takes: its
// page footer shows the page number.
void InstallPlainModel(TEnvironment& env, const fs::path& suite) {
  env.UserPrefs = {"DefaultPaperSize=A4, Portrait", "DefaultMargins=1, 1, 1, 1", "DefaultUnit=Cm"};
  fs::create_directories(suite / "Models");
  std::ofstream(suite / "Models" / "Plain.qnd", std::ios::binary)
      << "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n"
         "\tUnit=Cm\r\n\tPaperSize=A4\r\nREPORT\r\n\tBlock=PageFooter\r\n\t\tWidth=17\r\n"
         "\t\tHeight=0.8\r\n\t\tField=Page, Integer, Calc, PageNumber\r\n"
         "\t\t\tX=14\r\n\t\t\tWidth=2\r\n\t\t\tHeight=0.5\r\n";
}

// The page count pdfinfo reads.
int PdfPageCount(const std::string& pdf) {
  const ToolResult info = RunTool({"pdfinfo", pdf});
  const std::size_t at = info.output.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.output.c_str() + at + 6);
}

class ComponentFeed : public DictionaryTest {
 protected:
  void SetUp() override {
    fonts::FontService::Instance();
    DictionaryTest::SetUp();
    fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "lang", suite_ / "lang");
    MakeShop({{"Sales", "Region;Amount:Float\r\nNorth;1.5\r\nSouth;2\r\nNorth;3\r\n"}});
    repository_->Open();
    env_->LangManager.AddLanguage("fr");
    env_->LangManager.SetCurrentLanguage("fr");
    repository_->SetReportLanguage("fr");
    std::ofstream(folder_ / "piped.qnd", std::ios::binary) << kPipedSales;
    std::ofstream(folder_ / "regions.qnd", std::ios::binary) << kRegions;
    InstallPlainModel(*env_, suite_);
    report_ = std::make_unique<TQuillory>(nullptr);
    report_->Repository = repository_.get();
    report_->ReportDir = folder_.string();
    report_->SetReportName("piped.qnd");
  }
  void TearDown() override {
    report_.reset();
    DictionaryTest::TearDown();
  }
  void DefinePipe(TPipeFeedMode mode) {
    report_->PipeInit(mode);
    for (int i = 0; i < 3; ++i) report_->PipeDefine(kFields[i], kTypes[i]);
    report_->PipeOpen();
  }
  void PushSales() {
    for (const Sale& s : kSales) {
      report_->PipeAppend();
      for (int i = 0; i < 3; ++i) report_->PipeAssign(i, SaleValue(s, i));
    }
  }
  // Runs to CSV and compares what Python's csv module reads with `json`.
  // `params` are the text channel's further options.
  void ExpectCsvRows(const std::string& json, const std::string& what,
                     const std::vector<std::string>& params = {}) {
    report_->SetChannel(chText);
    report_->ChannelParams = {"Separator=Semicolon"};
    report_->ChannelParams.insert(report_->ChannelParams.end(), params.begin(), params.end());
    report_->RunReport();
    ASSERT_EQ(report_->ExportedFiles.size(), 1u) << what;
    std::ofstream(folder_ / "expected.json") << json;
    const ToolResult check =
        RunTool({"/usr/bin/python3", LUMI_TEST_SOURCE_DIR "/csv_equals.py",
                 report_->ExportedFiles.front(), ";", (folder_ / "expected.json").string()});
    EXPECT_EQ(check.exitCode, 0) << what << "\n" << check.output;
  }
  static int ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const ECorvalenError& e) {
      return e.Number();
    }
    return 0;
  }

  std::unique_ptr<TQuillory> report_;
};

TEST_F(ComponentFeed, PushedRowsRunToCsvAsGivenAndAgainOnTheNextRun) {
  DefinePipe(piPush);
  PushSales();
  ExpectCsvRows(ExpectedRows(), "first run");
  // The pipe stays with the component: a second run prints the same rows.
  ExpectCsvRows(ExpectedRows(), "second run");
}

// A picture pushed with its row (as the handle the component gives it)
// reaches the run through the memory connector's table: the PDF holds one
// picture, the row's, whose pixels pdfimages reads back as the PNG's byte
// for byte; the row without one prints none.
TEST_F(ComponentFeed, APushedPicturePrintsWithItsRow) {
  const std::string png = (folder_ / "photo.png").string();
  const std::string made = R"(
import sys
from PIL import Image
image = Image.new("RGB", (7, 5))
image.putdata([(40 * x, 50 * y, 255 - 30 * x) for y in range(5) for x in range(7)])
image.save(sys.argv[1]))";
  ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", made, png}).exitCode, 0);
  std::ofstream(folder_ / "photos.qnd", std::ios::binary) << kPushedPhotos;
  report_->SetReportName("photos.qnd");
  report_->PipeInit(piPush);
  report_->PipeDefine("Region", dtString);
  report_->PipeDefine("Photo", dtImage);
  report_->PipeOpen();
  const std::int32_t photo =
      report_->HoldPipePicture(std::make_shared<Picture>(Picture::LoadFromFile(png)));
  report_->PipeAppend();
  report_->PipeAssign(0, TValue::Text("North"));
  report_->PipeAssign(1, TValue::Integer(photo));
  report_->PipeAppend();
  report_->PipeAssign(0, TValue::Text("Empty"));
  const std::string pdf = (folder_ / "photos.pdf").string();
  report_->SetChannel(chPDF);
  report_->ChannelParams = {"FileName=" + pdf, "Compress=Zlib"};  // the pixels kept as they are
  report_->RunReport();
  ASSERT_EQ(RunTool({"pdfimages", "-png", pdf, (folder_ / "out").string()}).exitCode, 0);
  const std::string same = R"(
import glob, sys
from PIL import Image
out = sorted(glob.glob(sys.argv[2] + "-*.png"))
assert len(out) == 1, out
a, b = Image.open(sys.argv[1]).convert("RGB"), Image.open(out[0]).convert("RGB")
assert a.size == b.size and a.tobytes() == b.tobytes(), (a.size, b.size))";
  const ToolResult check =
      RunTool({"/usr/bin/python3", "-c", same, png, (folder_ / "out").string()});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const ToolResult text = RunTool({"pdftotext", pdf, "-"});
  EXPECT_NE(text.output.find("Empty"), std::string::npos) << text.output;
}

// A memo pushed with its row reaches the run as the text given, through
// the memory connector's table (never read as a file's name); the row
// without one prints none, not the note of the row before.
TEST_F(ComponentFeed, APushedMemoPrintsWithItsRow) {
  std::ofstream(folder_ / "notes.qnd", std::ios::binary) << kPushedNotes;
  report_->SetReportName("notes.qnd");
  report_->PipeInit(piPush);
  report_->PipeDefine("Region", dtString);
  report_->PipeDefine("Note", dtMemo);
  report_->PipeOpen();
  const char* const notes[][2] = {{"North", "Livré au quai \"nord\"; deux palettes"},
                                  {"Empty", nullptr},
                                  {"South", "Reste à facturer"}};
  for (const auto& [region, note] : notes) {
    report_->PipeAppend();
    report_->PipeAssign(0, TValue::Text(region));
    if (note) report_->PipeAssign(1, TValue::Text(note, dtMemo));
  }
  ExpectCsvRows(R"([["North","Livré au quai \"nord\"; deux palettes"],["Empty",""],)"
                R"(["South","Reste à facturer"]])",
                "pushed notes", {"MemoFields=1"});
}

TEST_F(ComponentFeed, PulledRowsRunToCsvAndAFieldWhoseHandlerRaisesStaysEmpty) {
  std::size_t row = 0;
  report_->OnPipeAction = [&](TPipeAction action, bool& success) {
    if (action == ppMoveFirst) row = 0;
    if (action == ppMoveNext) ++row;
    if (action == ppMoveFirst || action == ppMoveNext) success = row < std::size(kSales);
  };
  report_->OnPipeRetrieve = [&](std::int32_t field, TValue& value) {
    if (row == 2 && field == 0) throw std::runtime_error("stock server gone");
    value = SaleValue(kSales[row], field);
  };
  DefinePipe(piPull);
  ExpectCsvRows(ExpectedRows(2), "pulled");
}

TEST_F(ComponentFeed, PipeCallsOutOfOrderAreRefusedAndChangeNothing) {
  // Before PipeInit.
  EXPECT_EQ(ErrorOf([&] { report_->PipeDefine("Region", dtString); }), Msg::PipeInitNotCalled);
  EXPECT_EQ(ErrorOf([&] { report_->PipeOpen(); }), Msg::PipeInitNotCalled);
  EXPECT_EQ(ErrorOf([&] { report_->PipeAppend(); }), Msg::PipeNotWaitingForData);
  // No fields, and a pull pipe without its events.
  report_->PipeInit(piPush);
  EXPECT_EQ(ErrorOf([&] { report_->PipeOpen(); }), Msg::PipeFieldsNotDefined);
  report_->PipeInit(piPull);
  report_->PipeDefine("Region", dtString);
  report_->OnPipeAction = [](TPipeAction, bool&) {};
  EXPECT_EQ(ErrorOf([&] { report_->PipeOpen(); }), Msg::PipeEventsNotAssigned);
  report_->OnPipeAction = nullptr;
  // Opened push pipe: no more fields, no value before a row, no such field.
  DefinePipe(piPush);
  EXPECT_EQ(ErrorOf([&] { report_->PipeDefine("More", dtString); }), Msg::PipeAlreadyOpened);
  EXPECT_EQ(ErrorOf([&] { report_->PipeAssign(0, TValue::Text("x")); }),
            Msg::PipeAssignBeforeAppend);
  report_->PipeAppend();
  for (const int index : {-1, 3, 99})
    EXPECT_EQ(ErrorOf([&] { report_->PipeAssign(index, TValue::Integer(1)); }),
              Msg::FieldNumberNotFound)
        << index;
  for (int i = 0; i < 3; ++i) report_->PipeAssign(i, SaleValue(kSales[0], i));
  // The refused calls left the pipe as it was: the rows after them run.
  for (std::size_t r = 1; r < std::size(kSales); ++r) {
    report_->PipeAppend();
    for (int i = 0; i < 3; ++i) report_->PipeAssign(i, SaleValue(kSales[r], i));
  }
  ExpectCsvRows(ExpectedRows(), "after refusals");
}

TEST_F(ComponentFeed, APipeNeedsADictionaryAndAReportName) {
  TQuillory bare(nullptr);
  EXPECT_EQ(ErrorOf([&] { bare.PipeInit(piPush); }), Msg::BadFunctionCall);
  report_->SetReportName("");
  EXPECT_EQ(ErrorOf([&] { report_->PipeInit(piPush); }), Msg::PipeBeforeReportName);
}

TEST_F(ComponentFeed, LinkedReportsStackUnderTheMainReportAndReadTheLinksFilter) {
  TQuillory* linked[3];
  for (TQuillory*& l : linked)
    l = report_->CreateLinkedReport(nullptr, (folder_ / "regions").string(), R"(Region = "North")",
                                    "North");
  ASSERT_EQ(report_->LinkedReports().size(), 3u);
  EXPECT_EQ(report_->ParentReport(), nullptr);
  EXPECT_EQ(linked[0]->ParentReport(), report_.get());
  EXPECT_EQ(linked[2]->ParentReport(), linked[1]);
  EXPECT_EQ(linked[2]->RootReport(), report_.get());
  EXPECT_EQ(report_->VisitedLinks.size(), 3u);
  EXPECT_EQ(report_->VisitedLinks.front(),
            (folder_ / "regions.qnd").string() + R"(|Region = "North")");

  // The linked report runs over the rows the filter keeps.
  TQuillory& top = *linked[2];
  top.SetChannel(chText);
  top.ChannelParams = {"Separator=Semicolon"};
  top.RunReport();
  ASSERT_EQ(top.ExportedFiles.size(), 1u);
  std::ofstream(folder_ / "expected.json") << R"([["North","1,5"],["North","3"]])";
  const ToolResult check =
      RunTool({"/usr/bin/python3", LUMI_TEST_SOURCE_DIR "/csv_equals.py", top.ExportedFiles.front(),
               ";", (folder_ / "expected.json").string()});
  EXPECT_EQ(check.exitCode, 0) << check.output;

  report_->CloseLinkedReports(1);
  ASSERT_EQ(report_->LinkedReports().size(), 2u);
  EXPECT_EQ(report_->LinkedReports().back(), linked[1]);
  report_->DestroyLinkedReports();
  EXPECT_TRUE(report_->LinkedReports().empty());
}

// The component's keyword filter reaches the engine of the report it reads:
// only the rows holding every keyword run; cleared, all rows run again.
TEST_F(ComponentFeed, AKeywordFilterKeepsTheRowsHoldingIt) {
  const struct {
    const char* keywords;
    const char* rows;
  } cases[] = {{"north", R"([["North","1,5"],["North","3"]])"},
               {"", R"([["North","1,5"],["South","2"],["North","3"]])"}};
  for (const auto& c : cases) {
    report_->KeywordFilter = c.keywords;
    report_->SetReportName("regions.qnd");
    ExpectCsvRows(c.rows, c.keywords);
  }
}

TEST_F(ComponentFeed, AConfinedRunOpensLinkedReportsOfItsFolderOnly) {
  ProcessSetup().qyWebsiteRootPath = folder_.string();
  fs::create_directories(folder_ / "../elsewhere");
  std::ofstream(folder_ / "../elsewhere/regions.qnd", std::ios::binary) << kRegions;
  for (const std::string& name : {(folder_ / "../elsewhere/regions.qnd").string(),
                                  (folder_.parent_path() / "elsewhere/regions.qnd").string()})
    EXPECT_EQ(ErrorOf([&] { report_->CreateLinkedReport(nullptr, name, "", ""); }),
              Msg::FileOutsideAllowedFolders)
        << name;
  EXPECT_NE(report_->CreateLinkedReport(nullptr, (folder_ / "regions.qnd").string(), "", ""),
            nullptr);
  ProcessSetup().qyWebsiteRootPath.clear();
  EXPECT_EQ(report_->LinkedReports().size(), 1u);
}

TEST_F(ComponentFeed, SaveDataWritesTheRowsUnderTheirDescriptionsOrRefusesTheFormat) {
  report_->SetReportName("regions.qnd");
  const struct {
    const char* file;
    int error;
  } refused[] = {{"out.pdf", Msg::BadPeriodName},
                 {"out.csv", Msg::BadPeriodName},
                 // Their devices need what this environment lacks: the XML
                 // connector, a data warehouse.
                 {"out.xml", Msg::InternalError},
                 {"out.dw", Msg::NoDataWarehouse}};
  for (const auto& c : refused)
    EXPECT_EQ(
        ErrorOf([&] { report_->SaveData((folder_ / c.file).string(), "", coOverwrite, false); }),
        c.error)
        << c.file;
  report_->ChannelParams = {"Kept=1"};
  const std::string text = (folder_ / "out.txt").string();
  report_->SaveData(text, "", coOverwrite, false);
  EXPECT_EQ(report_->ChannelParams, std::vector<std::string>{"Kept=1"});
  std::ofstream(folder_ / "expected.json")
      << R"([["Region","Amount"],["North","1,5"],["South","2"],["North","3"]])";
  const ToolResult check = RunTool({"/usr/bin/python3", LUMI_TEST_SOURCE_DIR "/csv_equals.py", text,
                                    "TAB", (folder_ / "expected.json").string()});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // The workbook through the office device, read back as CSV by LibreOffice.
  const std::string book = (folder_ / "out.xls").string();
  report_->SaveData(book, "", coOverwrite, false);
  const ToolResult converted = RunTool({"soffice", "--headless", "--convert-to", "csv", "--outdir",
                                        (folder_ / "converted").string(), book});
  ASSERT_EQ(converted.exitCode, 0) << converted.output;
  std::ofstream(folder_ / "expected.json")
      << R"([["Region","Amount"],["North","1.5"],["South","2"],["North","3"]])";
  const ToolResult sheet = RunTool({"/usr/bin/python3", LUMI_TEST_SOURCE_DIR "/csv_equals.py",
                                    (folder_ / "converted" / "out.csv").string(), ",",
                                    (folder_ / "expected.json").string()});
  EXPECT_EQ(sheet.exitCode, 0) << sheet.output;
  // A confined run writes in the report's folder only.
  ProcessSetup().qyWebsiteRootPath = folder_.string();
  EXPECT_EQ(ErrorOf([&] {
              report_->SaveData((folder_ / "../out.txt").string(), "", coOverwrite, false);
            }),
            Msg::FileOutsideAllowedFolders);
  ProcessSetup().qyWebsiteRootPath.clear();
}

TEST_F(ComponentFeed, SqlExecStoresTheFirstRowAndSqlLookUpReadsTheFirstValue) {
  // No report loaded: nothing to default to.
  EXPECT_EQ(ErrorOf([&] { report_->SqlExec("C", "", "", "SELECT Region FROM Sales"); }),
            Msg::BadMethodCall);
  report_->SqlExec("C", "TextFile", "Shop",
                   R"(SELECT Region, Amount FROM Sales WHERE Region = "South")");
  ASSERT_NE(report_->FindCommonParam("C_Region"), nullptr);
  EXPECT_EQ(report_->FindCommonParam("C_Region")->GetAsString(), "South");
  EXPECT_EQ(report_->FindCommonParam("C_Amount")->GetAsFloat(), 2);
  // The first row only.
  report_->SqlExec("", "TextFile", "Shop", "SELECT Region FROM Sales");
  EXPECT_EQ(report_->FindCommonParam("Region")->GetAsString(), "North");
  EXPECT_EQ(ErrorOf([&] { report_->SqlLookUp("SELECT Region FROM Sales"); }),
            Msg::SqlLookUpForbidden);
  // A report over the shop's database: both default to it.
  report_->SetReportName("regions.qnd");
  report_->Open();
  EXPECT_EQ(report_->SqlLookUp(R"(SELECT Amount FROM Sales WHERE Region = "South")").AsFloat(), 2);
  EXPECT_EQ(report_->SqlLookUp("SELECT Region FROM Sales").AsText(), "North");
  report_->SqlExec("D", "", "", R"(SELECT Amount FROM Sales WHERE Amount > 2)");
  EXPECT_EQ(report_->FindCommonParam("D_Amount")->GetAsFloat(), 3);
}

TEST_F(ComponentFeed, TheReportsDataFieldsAndConnectionLines) {
  EXPECT_EQ(report_->GetDataset(), nullptr);
  EXPECT_EQ(report_->GetDbFieldCount(), 0);
  EXPECT_EQ(report_->GetDataAccessMode(), 2);
  report_->SetReportName("regions.qnd");
  report_->Open();
  ASSERT_TRUE(report_->HasData());
  ASSERT_EQ(report_->GetDbFieldCount(), 2);
  EXPECT_EQ(report_->GetDbFields(1).Name, "Amount");
  EXPECT_EQ(report_->FindDbField("region"), &report_->GetDbFields(0));
  EXPECT_EQ(report_->FindDbField("City"), nullptr);
  EXPECT_EQ(report_->GetDesignDatabaseName(), "Shop");
  const struct {
    const char* name;
    const char* fieldClass;
    int error;
  } classes[] = {{"REGION", "TReportStringField", 0},
                 {"Amount", "TReportNumField", 0},
                 {"City", "", Msg::ColumnNotFound}};
  for (const auto& c : classes) {
    std::string got;
    EXPECT_EQ(ErrorOf([&] { got = report_->FieldClass(c.name); }), c.error) << c.name;
    EXPECT_EQ(got, c.fieldClass) << c.name;
  }
  report_->ConnectionLines = {"Shop_User=anne", "Other_User=bob", "__QyConnect_Timeout=5",
                              "shop_Password=x"};
  std::vector<std::string> lines;
  report_->GetDatabaseConnectionParams("Shop", lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"User=anne", "__QyConnect_Timeout=5", "Password=x"}));

  // The host's own connection and logins: each call replaces what it sets.
  report_->SetConnection("shop", 42);
  EXPECT_EQ(
      report_->ConnectionLines,
      (std::vector<std::string>{"Other_User=bob", "__QyConnect_Timeout=5", "shop_Handle=42"}));
  report_->SetLoginParams("Other", "carl", "secret");
  EXPECT_EQ(report_->ConnectionLines,
            (std::vector<std::string>{"__QyConnect_Timeout=5", "shop_Handle=42", "Other_User=carl",
                                      "Other_Password=secret"}));
  report_->UseConnection("Shop", 0x7FFF00001234);
  EXPECT_EQ(report_->ConnectionLines, std::vector<std::string>{"Shop_Handle=140733193392692"});
  // A login through the report's connector: the text files take any.
  report_->Login("Shop", "anne", "pw");
  EXPECT_EQ(report_->ConnectionLines,
            (std::vector<std::string>{"Shop_User=anne", "Shop_Password=pw"}));
  EXPECT_EQ(ErrorOf([&] { report_->Login("", "anne", "pw"); }), Msg::DatabaseNotDefined);
  EXPECT_NE(ErrorOf([&] { report_->Login("Nowhere", "anne", "pw"); }), 0);
}

// A connector component of the report's owner: hands in its lines.
class LocalConnector final : public TLocalConnectorComponent {
 public:
  using TLocalConnectorComponent::TLocalConnectorComponent;
  void AttachReport(TQuillory& report) override {
    report.ConnectionLines.push_back("__QyConnect_Attached=1");
  }
};

TEST_F(ComponentFeed, SwitchesAndMergesRouteTheReportsDataToAnotherDatabase) {
  // A branch database: the shop's table with other rows.
  const fs::path branch = folder_ / "branch";
  fs::create_directories(branch);
  std::ofstream(branch / "Sales.csv", std::ios::binary) << "Region;Amount\r\nEast;7\r\nWest;8\r\n";
  for (const char* cvn : {"Shop.cvn", "Branch.cvn"})
    fs::copy_file(data_ / "Shop.cvn", branch / cvn, fs::copy_options::overwrite_existing);
  TDataCursor cursor;
  cursor.SetConnectorName("TextFile");
  cursor.RegisterDatabase("Branch", branch.string(), "", "", false);
  report_->SetReportName("regions.qnd");
  const std::string shop = R"([["North","1,5"],["South","2"],["North","3"]])";
  const std::string east = R"([["East","7"],["West","8"]])";
  ExpectCsvRows(shop, "no switch");
  // "$" stands for the design database until the report is read.
  report_->SwitchDatabase("$", "TextFile:Branch", false);
  ExpectCsvRows(east, "the design database switched");
  report_->SwitchDatabase("Shop", ":", false);
  ExpectCsvRows(shop, "the switch removed");
  // The component's own database comes before the design one.
  report_->DatabaseName = "Branch";
  ExpectCsvRows(east, "DatabaseName");
  std::string connector, database;
  std::vector<std::string> lines;
  report_->Open();  // the design connector comes from the report read
  report_->GetCurrentConnectionProps(connector, database, lines);
  EXPECT_EQ(connector + ":" + database, "TextFile:Branch");
  report_->DatabaseName.clear();
  // A global switch goes by the environment's router, under the report's.
  report_->SwitchDatabase("Shop", "Branch", true);
  ExpectCsvRows(east, "global switch");
  report_->SwitchDatabase("Shop", "", true);
  report_->MergeDatabases("TextFile:Branch");
  report_->SetChannel(chText);
  report_->RunReport();
  ASSERT_EQ(report_->ExportedFiles.size(), 1u);
  std::ifstream merged(report_->ExportedFiles.front());
  const std::string text((std::istreambuf_iterator<char>(merged)), {});
  for (const char* region : {"North", "South", "East", "West"})
    EXPECT_NE(text.find(region), std::string::npos) << region << " in the merged rows";
}

TEST_F(ComponentFeed, ALocalConnectorIsAListedConnectorOrAComponentOfTheOwner) {
  report_->CheckLocalConnector("");
  report_->CheckLocalConnector("TextFile");
  EXPECT_EQ(ErrorOf([&] { report_->CheckLocalConnector("Branch"); }), Msg::ConnectorNotSupported);
  TComponent owner(nullptr);
  auto* owned = new TQuillory(&owner);
  EXPECT_EQ(ErrorOf([&] { owned->CheckLocalConnector("Branch"); }), Msg::BadPropertyValue);
  auto* local = new LocalConnector(&owner);
  local->Name = "Branch";
  owned->CheckLocalConnector("Branch");
  EXPECT_EQ(owned->ConnectionLines, std::vector<std::string>{"__QyConnect_Attached=1"});
  // A run checks the component's connector first.
  report_->ConnectorName = "Nowhere";
  EXPECT_EQ(ErrorOf([&] { report_->RunReport(); }), Msg::ConnectorNotSupported);
}

TEST(BatchEntry, ThePrintCommandFollowsTheFirstEntryTheModeAndTheCopies) {
  const struct {
    bool first;
    std::uint8_t mode;
    std::int32_t copies;
    const char* command;
  } cases[] = {{true, 0, 1, "//a.qnd"},   {true, 1, 3, "//a.qnd*3"}, {false, 0, 1, "a.qnd"},
               {false, 1, 3, "/a.qnd*3"}, {false, 2, 1, "//a.qnd"},  {false, 2, 2, "//a.qnd*2"}};
  for (const auto& c : cases) {
    TBatchReport entry;
    entry.FirstEntry = c.first;
    entry.Mode = c.mode;
    entry.Copies = c.copies;
    entry.ReportName = "a.qnd";
    EXPECT_EQ(entry.PrintCommand(), c.command) << c.first << int(c.mode) << c.copies;
  }
}

TEST_F(ComponentFeed, BatchCallsWithoutABatchOrANameAreRefused) {
  EXPECT_EQ(ErrorOf([&] { report_->AddBatch("piped.qnd", false, 1, false); }),
            Msg::BatchNotStarted);
  EXPECT_EQ(ErrorOf([&] { report_->SetBatchFilter("x"); }), Msg::BatchNotStarted);
  EXPECT_EQ(ErrorOf([&] { report_->BatchParamByName("x"); }), Msg::BatchNotStarted);
  report_->BeginBatch("");
  EXPECT_EQ(report_->GetTitle(), "Batch");
  EXPECT_EQ(ErrorOf([&] { report_->AddBatch("", true, 2, false); }), Msg::NoValueGiven);
  EXPECT_EQ(report_->BatchCount(), 0);
  // 0 copies print once; the first entry starts the batch's first page.
  report_->AddBatch("piped.qnd", true, 0, true);
  report_->EndBatch();
  ASSERT_EQ(report_->BatchCount(), 2);
  EXPECT_EQ(report_->BatchEntry(0)->PrintCommand(), "//piped.qnd");
  EXPECT_EQ(report_->BatchEntry(1)->ReportName, "*End");
  report_->CloseBatch();
  EXPECT_FALSE(report_->BatchActive());
  EXPECT_EQ(report_->BatchCount(), 0);
}

// The demo's reports queued from the program's thread while the batch
// report prints to PDF.
class DemoBatch : public DictionaryTest {
 protected:
  void SetUp() override {
    fonts::FontService::Instance();
    DictionaryTest::SetUp();
    fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "lang", suite_ / "lang");
    repository_->Open();
    env_->LangManager.AddLanguage("fr");
    env_->LangManager.SetCurrentLanguage("fr");
    repository_->SetReportLanguage("fr");
    InstallPlainModel(*env_, suite_);
    TDataCursor demo;
    demo.SetConnectorName("TextFile");
    demo.RegisterDatabase("Demo", LUMI_DEMO_DIR "/data", "", "", false);
    for (const char* file : {"SalesByRegion.qnd", "Invoices.qnd", "logo.png"})
      fs::copy_file(fs::path(LUMI_DEMO_DIR) / file, folder_ / file);
  }
  void TearDown() override { DictionaryTest::TearDown(); }

  static std::string PageText(const std::string& pdf, int page) {
    return RunTool({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), "-layout",
                    pdf, "-"})
        .output;
  }
  // The number each page of the PDF shows last: its footer's page number.
  std::vector<int> FooterPageNumbers(const std::string& pdf, int pages) {
    std::vector<int> numbers;
    for (int page = 1; page <= pages; ++page) {
      const std::string text = PageText(pdf, page);
      const std::size_t end = text.find_last_of("0123456789");
      std::size_t start = end;
      while (start != std::string::npos && start > 0 && std::isdigit(text[start - 1])) --start;
      numbers.push_back(end == std::string::npos ? 0 : std::atoi(text.c_str() + start));
    }
    return numbers;
  }
};

TEST_F(DemoBatch, AProgramThreadQueuesTwoReportsThenEndsTheBatch) {
  TQuillory batch(nullptr);
  batch.Repository = repository_.get();
  batch.ReportDir = folder_.string();
  batch.SetReportName("batch.qnd");
  batch.BeginBatch("Month end");
  const std::string pdf = (folder_ / "batch.pdf").string();
  batch.SetChannel(chPDF);
  batch.ChannelParams = {"FileName=" + pdf};
  // The program queues while the batch prints: the rows wait for it.
  std::thread program([&] {
    // The period reaches the sales report's query through its entry.
    batch.BatchParamByName("Du").SetAsDateTime(EncodeDate(2024, 1, 1));
    batch.BatchParamByName("Au").SetAsDateTime(EncodeDate(2024, 12, 31));
    batch.AddBatch("SalesByRegion.qnd", true, 1, true);
    batch.AddBatch("Invoices.qnd", true, 3, true);
    batch.EndBatch();
  });
  batch.Run();
  program.join();
  EXPECT_FALSE(batch.BatchActive());  // the run that printed it closed it
  ASSERT_TRUE(fs::exists(pdf));

  // Every invoice printed, as when the report runs alone.
  TQuillory alone(nullptr);
  alone.Repository = repository_.get();
  alone.ReportDir = folder_.string();
  alone.SetReportName("Invoices.qnd");
  alone.SetChannel(chPDF);
  const std::string invoices = (folder_ / "invoices.pdf").string();
  alone.ChannelParams = {"FileName=" + invoices};
  alone.Run();
  const auto countOf = [](const std::string& fileOrText, const std::string& word) {
    const bool file = fileOrText.ends_with(".pdf");
    const std::string text = file ? RunTool({"pdftotext", fileOrText, "-"}).output : fileOrText;
    int count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
      ++count;
    return count;
  };
  // Three copies of every invoice, each copy numbered from 1, after the
  // sales numbered from 1.
  const int invoicePages = PdfPageCount(invoices);
  ASSERT_GT(invoicePages, 1);
  EXPECT_EQ(countOf(pdf, "FACTURE"), 3 * countOf(invoices, "FACTURE"));
  const int pages = PdfPageCount(pdf);
  const int salesPages = pages - 3 * invoicePages;
  ASSERT_GT(salesPages, 1);
  EXPECT_EQ(countOf(PageText(pdf, salesPages), "FACTURE"), 0);
  EXPECT_EQ(countOf(PageText(pdf, salesPages + 1), "FACTURE"), 1);
  std::vector<int> expected;
  for (int p = 1; p <= salesPages; ++p) expected.push_back(p);
  for (int copy = 0; copy < 3; ++copy)
    for (int p = 1; p <= invoicePages; ++p) expected.push_back(p);
  EXPECT_EQ(FooterPageNumbers(pdf, pages), expected);
}

// The user gives up the wait of a batch whose program never ends it.
class CancelTheWait : public ScriptedUIService {
 public:
  void ProcessPendingMessages() override {
    ++pendingProcessed;
    TProgressMessage* window = FirstProgressMessage();
    if (cancelled_ || !window || !window->CanCancel()) return;
    cancelled_ = true;
    window->btCancelClick();
  }

 private:
  bool cancelled_ = false;
};

TEST_F(DemoBatch, ABatchNeverEndedEndsCleanlyWhenTheUserGivesUpTheWait) {
  CurrentRun().qyMuteMode = false;
  auto service = std::make_unique<CancelTheWait>();
  CancelTheWait& ui = *service;
  SetUIService(std::move(service));
  TQuillory batch(nullptr);
  batch.Repository = repository_.get();
  batch.ReportDir = folder_.string();
  batch.SetReportName("batch.qnd");
  batch.BeginBatch("Unfinished");
  batch.WantProgressMessages = false;  // the wait's window is the only one
  const std::string pdf = (folder_ / "batch.pdf").string();
  batch.SetChannel(chPDF);
  batch.ChannelParams = {"FileName=" + pdf};
  batch.AddBatch("Invoices.qnd", true, 1, true);
  batch.Run();
  EXPECT_TRUE(ui.asked.empty());
  SetUIService(nullptr);
  CurrentRun().qyMuteMode = true;
  EXPECT_FALSE(batch.BatchActive());
  EXPECT_FALSE(batch.Running());
  EXPECT_EQ(ProgressMessageCount(), 0);
  // The report queued before the wait printed whole, its last footer too.
  const int pages = PdfPageCount(pdf);
  ASSERT_GT(pages, 1);
  const std::vector<int> numbers = FooterPageNumbers(pdf, pages);
  EXPECT_EQ(numbers.back(), pages);
}

}  // namespace
}  // namespace qy::testing
