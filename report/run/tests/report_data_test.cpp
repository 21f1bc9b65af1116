// A report's data: its DATA section loads into the report's own data engine
// over the demo text database (through the real text-file connector and the
// dictionary), its parameters and local views into the report, and the
// whole report file saves back as it was read.
#include "report/run/data/report_data.h"

#include <filesystem>
#include <fstream>

#include "dataengine/engine/gfield.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "report/model/float_block.h"
#include "report/run/data/qy2_data_source.h"
#include "report/run/files/report_file.h"
#include "report/run/files/save_changes.h"
#include "report/run/model_report.h"
#include "report/run/quillory.h"
#include "report/run/tests/run_test_devices.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

// Sales per customer of the demo database, for the region the user gives.
const char* const kSalesReport =
    "Corvalen Report\r\n"
    "Version=4.11\r\n"
    "RESOURCES\r\n"
    "\tLanguages=FR\r\n"
    "\tParameter=Region, String\r\n"
    "\t\tDescription=FR, \"R\xC3\xA9gion des clients\"\r\n"
    "\tView=BigOrders\r\n"
    "\t\tSql=\"SELECT * FROM orders WHERE Montant > 100\"\r\n"
    "\t\tField=Client, Integer\r\n"
    "\t\t\tModel=orders.Client\r\n"  // the report's data is read later: kept as a name
    "\t\t\tAnalyzable=0\r\n"
    "\t\tField=Montant, Float\r\n"
    "\t\t\tModel=Money\r\n"  // the dictionary's model field
    "\t\t\tComment=\"Hors taxes\"\r\n"
    "DOCUMENT\r\n"
    "\tUnit=Cm\r\n"
    "\tRetouches=3\r\n"
    "\tDefaultLanguage=FR\r\n"
    "\tTitle=FR, \"Ventes par client\"\r\n"
    "\tPaperSize=A4\r\n"
    "\tLeftMargin=1\r\n"
    "\tRightMargin=1\r\n"
    "\tTopMargin=1\r\n"
    "\tBottomMargin=1\r\n"
    "\tDefaultFieldMargins=0, 0\r\n"
    "\tFont=Arial, 10, Black\r\n"
    "\tPen=Black, Solid\r\n"
    "\tBrush=White, Clear\r\n"
    "DATA\r\n"
    "\tSourceType=Tables\r\n"
    "\tConnector=TextFile\r\n"
    "\tDatabase=Demo\r\n"
    "\tDataset=customers\r\n"
    "\tJoin\r\n"
    "\t\tTables=customers, orders\r\n"
    "\t\tKind=Inner\r\n"
    "\t\tItem=Id, =, Client\r\n"
    "\tField=Nom, String, Data, customers, Nom\r\n"
    "\t\tStatus=Selected, Visible\r\n"
    "\t\tSort=0, Asc\r\n"
    "\tField=Montant, Float, Data, orders, Montant\r\n"
    "\t\tStatus=Selected, Visible, Totalized\r\n"
    "\t\tSummary=Sum\r\n"
    "\tField=Double, Float, Calc, Formula\r\n"
    "\t\tDescription=Double du montant\r\n"
    "\t\tStatus=Selected, Visible\r\n"
    "\t\tFormula=\"(Montant * 2)\"\r\n"
    "\tField=Region, String, Data, customers, Region\r\n"
    "\t\tFilter==, Param, Region\r\n"
    "\tKey=Nom\r\n"
    "REPORT\r\n"
    "\tBlock=Detail\r\n"
    "\t\tBrush=Black, Clear\r\n"
    "\t\tWidth=19\r\n"
    "\t\tHeight=0.5\r\n"
    "\t\tField=Client, String, Data, Nom\r\n"
    "\t\t\tWidth=6\r\n"
    "\t\t\tHeight=0.5\r\n";

class ReportData : public DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    TDataCursor cursor;
    cursor.SetConnectorName("TextFile");
    cursor.RegisterDatabase(
        "Demo", (fs::path(LUMI_TEST_SOURCE_DIR) / "../../../demo/data").string(), "", "", false);
    WriteDic("_Global", "Field=Money, Float\r\n\tFormat=\"# ##0.00\"\r\nDatabase\r\n");
    repository_->Open();
    report_ = std::make_unique<TQuillory>(nullptr);
    device_ = std::make_unique<PageTestDevice>(*report_);
    device_->PixelsPerInchX = device_->PixelsPerInchY = 600;
    holder_ = std::make_unique<TDeviceReport>(*device_, *report_);
    auto data = std::make_unique<TReportData>(*device_, *env_, *repository_);
    data_ = data.get();
    holder_->AdoptData(std::move(data));
  }
  void TearDown() override {
    holder_.reset();  // the engine's datasets go back before the libraries unload
    device_.reset();
    report_.reset();
    DictionaryTest::TearDown();
  }
  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path file = folder_ / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  std::unique_ptr<TQuillory> report_;
  std::unique_ptr<PageTestDevice> device_;
  std::unique_ptr<TDeviceReport> holder_;
  TReportData* data_ = nullptr;
};

TEST_F(ReportData, TheDataSectionLoadsIntoTheReportsEngineAndSavesBackByteIdentical) {
  const fs::path file = Write("sales.qnd", kSalesReport);
  LoadReportFile(*holder_, file.string());

  TDataEngine& engine = data_->Engine();
  EXPECT_EQ(engine.DataSourceType, dsTables);
  ASSERT_NE(engine.Database, nullptr);
  EXPECT_EQ(engine.Database->Name(), "Demo");
  ASSERT_EQ(engine.GDatasetCount(), 2);
  EXPECT_EQ(engine.GetGDatasets(0)->MetaDataset->Name(), "customers");
  EXPECT_EQ(engine.GetGDatasets(1)->MetaDataset->Name(), "orders");
  ASSERT_EQ(engine.FinalGFieldCount(), 3);
  EXPECT_EQ(engine.GetFinalGFields(0)->Name, "Nom");
  EXPECT_EQ(engine.GetFinalGFields(2)->Origin, orCalc);
  ASSERT_NE(engine.FindGFieldFromDbmsName("customers", "Region"), nullptr);
  EXPECT_EQ(engine.FindGFieldFromDbmsName("customers", "Region")->FilterOperator, sqEqual);
  EXPECT_EQ(engine.KeyCount, 1);
  EXPECT_TRUE(holder_->HasData());

  TDataParam* region = data_->Params().FindParam("region");
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->DataType(), dtString);
  ASSERT_NE(data_->FindLocalView("bigorders"), nullptr);
  const TReportView& view = *data_->FindLocalView("BigOrders");
  EXPECT_EQ(view.Sql.size(), 1u);
  ASSERT_EQ(view.FieldCount(), 2);
  EXPECT_EQ(view.GetFields(0)->DataType, dtInteger);
  EXPECT_FALSE(view.GetFields(0)->Analyzable);
  EXPECT_EQ(view.UnresolvedModel(*view.GetFields(0)), "orders.Client");
  ASSERT_NE(view.GetFields(1)->Model, nullptr);
  EXPECT_EQ(view.GetFields(1)->Format, "# ##0.00");  // from its model
  EXPECT_FALSE(device_->Modified);

  ASSERT_TRUE(SaveReportFile(*holder_, file.string()));
  EXPECT_EQ(ReadFile(file), kSalesReport);
}

// A crosstab report lays its columns across as many sheets as the run
// finds they need: it is written without a slice count of its own (", 0"),
// which reads back as one.
TEST_F(ReportData, ACrosstabReportIsWrittenWithoutSlicesOfItsOwn) {
  std::string report = kSalesReport;
  report.replace(
      report.find("\tField=Region"), 0,
      "\tField=Ville, String, Data, customers, Ville\r\n\t\tStatus=Selected, Visible\r\n");
  report.replace(report.find("\tKey=Nom\r\n"), 10,
                 "\tKey=Nom\r\n\tKey=Ville\r\n\t\tCrossTab=Standard\r\n");
  // A crosstab's detail block is as wide as its fields.
  report.replace(report.find("\t\tWidth=19\r\n"), 12, "\t\tWidth=6\r\n");
  const fs::path file = Write("cities.qnd", report);
  LoadReportFile(*holder_, file.string());
  ASSERT_EQ(data_->Engine().CrosstabMode(), crStandard);
  ASSERT_TRUE(SaveReportFile(*holder_, file.string()));
  std::string expected = report;
  expected.replace(expected.find("\tPaperSize=A4\r\n"), 15, "\tPaperSize=A4, 0\r\n");
  EXPECT_EQ(ReadFile(file), expected);
  LoadReportFile(*holder_, file.string());
  EXPECT_EQ(holder_->Document().PaperSliceCount(), 1);
  ASSERT_TRUE(SaveReportFile(*holder_, file.string()));
  EXPECT_EQ(ReadFile(file), expected);
}

TEST_F(ReportData, ADatabaseThisComputerDoesNotKnowMayBeReplacedByOneTheUserChooses) {
  std::string report = kSalesReport;
  report.replace(report.find("Database=Demo"), 13, "Database=Elsewhere");
  const fs::path file = Write("elsewhere.qnd", report);
  WriteDic("Elsewhere", "Field=Money, NoType\r\n");  // a description that cannot be read
  CurrentRun().qyMuteMode = false;
  ui_->values = {std::string("Demo")};
  LoadReportFile(*holder_, file.string());
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].kind, "EnterValue");
  EXPECT_NE(ui_->asked[0].text.find("Elsewhere"), std::string::npos);
  EXPECT_EQ(data_->Engine().Database->Name(), "Demo");
  EXPECT_TRUE(device_->Modified);  // the change is offered for saving
  // The chooser closed (as the mute service's always is): the load fails.
  ui_->values.clear();
  EXPECT_NE(ErrorOf([&] { LoadReportFile(*holder_, file.string()); }), 0);
}

TEST_F(ReportData, AMissingReportOfAnAssemblyMayBeLookedForWhenTheReportAllowsIt) {
  const std::string assembly =
      "Corvalen Report\r\nVersion=4.11\r\nDOCUMENT\r\n\tRetouches=3\r\n\tPaperSize=A4\r\nDATA\r\n"
      "\tSourceType=Assembly\r\n\tAssembly=part1\r\n\tAssembly=part2\r\nREPORT\r\n\tBlock="
      "Detail\r\n";
  Write("part1.qnd", "");
  fs::create_directories(folder_ / "moved");
  Write("moved/part2.qnd", "");
  report_->ReportDir = folder_.string();
  const fs::path file = Write("assembly.qnd", assembly);
  CurrentRun().qyMuteMode = false;
  struct Case {
    const char* retouches;
    int button;
    std::optional<std::string> chosen;
    int error;  // -1: none
  };
  const Case cases[] = {
      {"3", IDYES, (folder_ / "moved" / "part2.qnd").string(), -1},
      {"3", IDYES, std::nullopt, Msg::FileNotFound},  // the file chooser closed
      {"3", IDNO, std::nullopt, Msg::FileNotFound},
      {"1", IDYES, (folder_ / "moved" / "part2.qnd").string(), Msg::FileNotFound},  // no question
  };
  for (const Case& c : cases) {
    std::string text = assembly;
    text.replace(text.find("Retouches=3"), 11, std::string("Retouches=") + c.retouches);
    Write("assembly.qnd", text);
    ui_->asked.clear();
    ui_->buttons = {c.button};
    ui_->files = {c.chosen};
    EXPECT_EQ(ErrorOf([&] { LoadReportFile(*holder_, file.string()); }), c.error) << c.retouches;
    EXPECT_EQ(ui_->asked.empty(), std::string(c.retouches) == "1");
    if (c.error != -1) continue;
    EXPECT_NE(ui_->asked[0].text.find("part2"), std::string::npos);
    const std::string portable =
        env_->ExtractPortableFileName((folder_ / "moved" / "part2.qnd").string(), folder_);
    EXPECT_EQ(data_->Engine().AssemblyReports, (std::vector<std::string>{"part1", portable}));
    EXPECT_TRUE(device_->Modified);
  }
}

TEST_F(ReportData, AReportWithoutDataRefusesDataFieldsAndLoadsItsDataWhenItHasSome) {
  const std::string noData =
      "Corvalen "
      "Report\r\nVersion=4.11\r\nDOCUMENT\r\n\tPaperSize=A4\r\nREPORT\r\n\tBlock=Detail\r\n"
      "\t\tHeight=0.5\r\n\t\tField=Client, String, Data, Nom\r\n";
  const fs::path file = Write("nodata.qnd", noData);
  EXPECT_EQ(ErrorOf([&] { LoadReportFile(*holder_, file.string()); }), Msg::DataFieldWithoutData);
  EXPECT_FALSE(holder_->HasData());
  // The same report with a data description, then without: nothing of the
  // first description stays with the second load.
  LoadReportFile(*holder_, Write("sales.qnd", kSalesReport).string());
  EXPECT_TRUE(holder_->HasData());
  EXPECT_EQ(ErrorOf([&] { LoadReportFile(*holder_, file.string()); }), Msg::DataFieldWithoutData);
  EXPECT_EQ(data_->Engine().GDatasetCount(), 0);
  EXPECT_EQ(data_->Params().Count(), 0);
  EXPECT_TRUE(data_->LocalViews().empty());
}

TEST_F(ReportData, AVersion2ReportConvertsOverItsQueryAndBringsItsParameters) {
  const std::string qy2 =
      "Version=2.5\r\nUnit=Cm\r\nLanguages=Francais\r\nDefaultLanguage=Francais\r\nPaperSize=A4\r\n"
      "DesignAlias=Demo\r\nDesignQuery=\"select * from orders\"\r\n"
      "Parameter=Minimum, Float, \"Montant minimum\"\r\n"
      "Block=Detail\r\n\tHeight=0.5\r\n"
      "\tField=Amount, Data, Montant\r\n\t\tWidth=4\r\n"
      "\tField=Day, Data, Jour\r\n\t\tWidth=4\r\n";
  const fs::path file = Write("old.qy2", qy2);
  TQy2RealDataSource query;
  ui_->values = {std::string("TextFile")};  // the connector of the converted description
  LoadReportFile(*holder_, file.string(), dvLoad, &query);
  EXPECT_TRUE(query.IsOpen());
  // The data fields are typed by the query's columns.
  TReportBlock& detail = holder_->BlockByName("Detail");
  EXPECT_EQ(static_cast<TReportField&>(detail.FieldByName("Amount")).GetDataType(), dtFloat);
  EXPECT_EQ(static_cast<TReportField&>(detail.FieldByName("Day")).GetDataType(), dtDateTime);
  // The query's parameter is the report's, typed and kept empty for the
  // user to fill.
  TDataParam* minimum = data_->Params().FindParam("Minimum");
  ASSERT_NE(minimum, nullptr);
  EXPECT_EQ(minimum->DataType(), dtFloat);
  EXPECT_TRUE(minimum->GetIsNull());
  // The converted data description is the version-3 one, over the query.
  EXPECT_EQ(data_->Engine().DataSourceType, dsSql);
  ASSERT_NE(data_->Engine().Database, nullptr);
  EXPECT_EQ(data_->Engine().SqlLines, (std::vector<std::string>{"select * from orders"}));
}

// The installed visual model: a colour, a format and two fixed blocks.
const char* const kClassicModel =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\n"
    "\tFormat=Money, Float, \"# ##0.00 \xE2\x82\xAC\"\r\n\tColor=Slate, 112, 128, 144\r\n"
    "DOCUMENT\r\n\tUnit=Cm\r\n\tPaperSize=A4\r\n"
    "REPORT\r\n\tBlock=PageHeader\r\n\t\tHeight=1\r\n\tBlock=PageFooter\r\n\t\tHeight=0.5\r\n";

// A report on that model (whose font and pen it keeps): it has a page footer
// of its own and takes the model's header.
const char* const kReportOnModel =
    "Corvalen Report\r\n"
    "Version=4.11\r\n"
    "RESOURCES\r\n"
    "\tLanguages=FR\r\n"
    "DOCUMENT\r\n"
    "\tUnit=Cm\r\n"
    "\tRetouches=3\r\n"
    "\tDefaultLanguage=FR\r\n"
    "\tModelFixedBlocks=1\r\n"
    "\tNonInherited=PageFooter\r\n"
    "\tModel=Classic\r\n"
    "\tPaperSize=A4\r\n"
    "\tLeftMargin=1\r\n"
    "\tRightMargin=1\r\n"
    "\tTopMargin=1\r\n"
    "\tBottomMargin=1\r\n"
    "\tDefaultFieldMargins=0, 0\r\n"
    "\tBrush=Slate, Solid\r\n"
    "REPORT\r\n"
    "\tBlock=PageFooter\r\n"
    "\t\tBrush=Black, Clear\r\n"
    "\t\tWidth=19\r\n"
    "\t\tHeight=0.75\r\n"
    "\t\tX=1\r\n"  // a fixed block writes its place (the footer's against the bottom margin)
    "\t\tY=27.95\r\n"
    "\tBlock=Detail\r\n"
    "\t\tBrush=Black, Clear\r\n"
    "\t\tWidth=19\r\n"
    "\t\tHeight=0.5\r\n";

TEST_F(ReportData, AReportInheritsItsModelsResourcesAndFixedBlocksWithoutSavingThem) {
  fs::create_directories(suite_ / "Models");
  std::ofstream(suite_ / "Models" / "Classic.qnd", std::ios::binary) << kClassicModel;
  const fs::path file = Write("onmodel.qnd", kReportOnModel);
  LoadReportFile(*holder_, file.string());
  ASSERT_NE(holder_->Model(), nullptr);
  EXPECT_EQ(report_->ModelName(), "Classic");
  EXPECT_EQ(holder_->Document().ColorByName("slate"), RGB(112, 128, 144));
  EXPECT_EQ(holder_->Document().RealFormat(":Money"), "# ##0.00 \xE2\x82\xAC");
  // The header comes from the model; the report's own footer stays its own.
  ASSERT_NE(holder_->FindBlock("PageHeader"), nullptr);
  EXPECT_TRUE(holder_->FindBlock("PageHeader")->BelongsToModel());
  EXPECT_FALSE(holder_->FindBlock("PageFooter")->BelongsToModel());
  EXPECT_NEAR(double(holder_->FindBlock("PageFooter")->GetHeight()), 0.75, 0.01);
  ASSERT_TRUE(SaveReportFile(*holder_, file.string()));
  EXPECT_EQ(ReadFile(file), kReportOnModel);
  // Dropping the model drops the inherited blocks.
  holder_->LoadModel("");
  EXPECT_EQ(holder_->Model(), nullptr);
  EXPECT_EQ(holder_->FindBlock("PageHeader"), nullptr);
  EXPECT_FALSE(holder_->Document().FindColor("slate"));
}

TEST_F(ReportData, AChangedModelIsOfferedForSavingInTheLocalModelFolder) {
  fs::create_directories(suite_ / "Models");
  const fs::path modelFile = suite_ / "Models" / "Classic.qnd";
  std::ofstream(modelFile, std::ios::binary) << kClassicModel;
  LoadReportFile(*holder_, Write("onmodel.qnd", kReportOnModel).string());
  CurrentRun().qyMuteMode = false;
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  run_->Language = LanguageTexts(Process().Language);
  TDeviceReport& model = holder_->Model()->Report();
  for (const int button : {IDNO, IDYES}) {
    model.FindBlock("PageHeader")->SetHeight(2);  // edited through the report
    model.BlockList().Changed = true;
    ui_->buttons = {button};
    ui_->asked.clear();
    SaveModelChanges(*holder_);
    ASSERT_EQ(ui_->asked.size(), 1u);
    EXPECT_NE(ui_->asked[0].text.find("mod\xC3\xA8le: Classic ?"), std::string::npos)
        << ui_->asked[0].text;
    EXPECT_NE(ui_->asked[0].text.find("tous les rapports"), std::string::npos);
    EXPECT_EQ(ReadFile(modelFile) != kClassicModel, button == IDYES);
    EXPECT_FALSE(model.BlockList().Changed);
  }
  // The model is read at the report's resolution (600 pixels an inch here).
  EXPECT_NE(ReadFile(modelFile).find("\tBlock=PageHeader\r\n\t\tWidth=21\r\n\t\tHeight=2\r\n"),
            std::string::npos)
      << ReadFile(modelFile);
  // A report that keeps its own fixed blocks is not asked about its model.
  holder_->ReportSettings.ModelFixedBlocks = false;
  model.BlockList().Changed = true;
  ui_->asked.clear();
  SaveModelChanges(*holder_);
  EXPECT_TRUE(ui_->asked.empty());
}

TEST_F(ReportData, AMissingModelIsReplacedWithAWarning) {
  fs::create_directories(suite_ / "Models");
  std::ofstream(suite_ / "Models" / "Classic.qnd", std::ios::binary) << kClassicModel;
  std::string report = kReportOnModel;
  report.replace(report.find("Model=Classic"), 13, "Model=Corporate");
  const fs::path file = Write("corporate.qnd", report);
  CurrentRun().qyMuteMode = false;
  LoadReportFile(*holder_, file.string());
  ASSERT_NE(holder_->Model(), nullptr);
  EXPECT_EQ(holder_->Model()->Component().ReportName(), "Classic.qnd");
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_NE(ui_->asked[0].text.find("Corporate"), std::string::npos) << ui_->asked[0].text;
  EXPECT_NE(ui_->asked[0].text.find("Classic"), std::string::npos) << ui_->asked[0].text;
  // No model at all: 1283.
  fs::remove(suite_ / "Models" / "Classic.qnd");
  EXPECT_EQ(ErrorOf([] { FindOrReplaceModelName("Corporate"); }), Msg::NoVisualModelInstalled);
  // A model that cannot be read leaves the report with the one it had.
  TModelReport* former = holder_->Model();
  EXPECT_EQ(ErrorOf([&] { holder_->LoadModel("Other"); }), Msg::NoVisualModelInstalled);
  EXPECT_EQ(holder_->Model(), former);
  EXPECT_EQ(report_->ModelName(), "Corporate");
  EXPECT_EQ(holder_->Document().ColorByName("slate"), RGB(112, 128, 144));
}

// A visual model whose user block "Bande" gives the blocks and fields that
// name it their look: a grey ground and spacing for the block, a bold serif
// font, a frame, a centred number format for its first field.
const char* const kBandModel =
    "Corvalen Report\r\nVersion=4.11\r\nDOCUMENT\r\n\tUnit=Cm\r\n\tPaperSize=A4\r\n"
    "\tFont=Arial, 9, Black\r\n"
    "REPORT\r\n\tBlock=Bande, User\r\n\t\tHeight=0.6\r\n\t\tBrush=Silver, Solid\r\n"
    "\t\tSpacing=0, 0.2, 0, 0.1\r\n"
    "\t\tField=Valeur, Float, Prog\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n"
    "\t\t\tFont=DejaVu Serif, 11, Navy, Bold\r\n\t\t\tBorder=2\r\n"
    "\t\t\tFormat=\"# ##0.00\"\r\n\t\t\tAlignment=Center\r\n"
    "\t\tField=Second, String, Prog\r\n\t\t\tX=3\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n"
    "\t\t\tFont=Arial, 20, Red\r\n";

// A report whose Detail block takes the model's "Bande": its price follows
// the model's first field; its name keeps a font of its own (a text field
// takes neither the number format nor the alignment); the note is free of
// any model. Only what differs from the model is written.
const char* const kReportOnBand =
    "Corvalen Report\r\n"
    "Version=4.11\r\n"
    "RESOURCES\r\n"
    "\tLanguages=FR\r\n"
    "DOCUMENT\r\n"
    "\tUnit=Cm\r\n"
    "\tRetouches=3\r\n"
    "\tDefaultLanguage=FR\r\n"
    "\tModel=Bandes\r\n"
    "\tPaperSize=A4\r\n"
    "\tLeftMargin=1\r\n"
    "\tRightMargin=1\r\n"
    "\tTopMargin=1\r\n"
    "\tBottomMargin=1\r\n"
    "\tDefaultFieldMargins=0, 0\r\n"
    "\tFont=Arial, 10, Black\r\n"
    "\tBrush=White, Clear\r\n"
    "REPORT\r\n"
    "\tBlock=Detail\r\n"
    "\t\tModel=Bande\r\n"
    "\t\tWidth=19\r\n"
    "\t\tHeight=0.5\r\n"
    "\t\tField=Prix, Float, Const, \"12.5\"\r\n"
    "\t\t\tWidth=3\r\n"
    "\t\t\tHeight=0.5\r\n"
    "\t\tField=Nom, String, Const\r\n"
    "\t\t\tX=3\r\n"
    "\t\t\tWidth=6\r\n"
    "\t\t\tFont=Arial, 10, Black\r\n"
    "\t\t\tHeight=0.5\r\n"
    "\t\t\tFormat=\"\"\r\n"  // a model of another data type: always written
    "\t\t\tAlignment=Left\r\n"
    "\t\t\tValue=FR, \"Dupont\"\r\n"
    "\t\tField=Note, String, Const\r\n"
    "\t\t\tModel=\r\n"
    "\t\t\tX=9\r\n"
    "\t\t\tWidth=4\r\n"
    "\t\t\tBrush=Black, Clear\r\n"  // without model: against the block's grey
    "\t\t\tHeight=0.5\r\n"
    "\t\t\tValue=FR, \"Libre\"\r\n";

TEST_F(ReportData, BlocksAndFieldsTakeTheLookOfTheirModelBlockAndSaveOnlyTheirOwn) {
  fs::create_directories(suite_ / "Models");
  std::ofstream(suite_ / "Models" / "Bandes.qnd", std::ios::binary) << kBandModel;
  const fs::path file = Write("onband.qnd", kReportOnBand);
  LoadReportFile(*holder_, file.string());
  ASSERT_NE(holder_->Model(), nullptr);
  TReportBlock& band = *holder_->Model()->Report().FindBlock("Bande");
  auto& detail = dynamic_cast<TFloatBlock&>(holder_->BlockByName("Detail"));
  EXPECT_EQ(detail.Model(), &band);
  EXPECT_EQ(detail.Brush.Style, page::TBrushStyle::bsSolid);
  EXPECT_EQ(detail.Brush.Color, band.Brush.Color);
  EXPECT_EQ(detail.TopSpacing, device_->YToPy(0.2));
  EXPECT_EQ(detail.BottomSpacing, device_->YToPy(0.1));
  const auto field = [&](const char* name) -> TReportField& {
    return *detail.FieldByName(name).AsField();
  };
  TReportField& price = field("Prix");
  EXPECT_EQ(price.Model(), &band.Fields(0));
  EXPECT_EQ(price.Font.Name, "DejaVu Serif");
  EXPECT_EQ(price.Font.Size, 11);
  EXPECT_TRUE(price.Font.Style & page::fsBold);
  EXPECT_EQ(price.Format(), "# ##0.00");
  EXPECT_EQ(price.Alignment(), faCenter);
  EXPECT_EQ(price.Border().GetWidths(0), 2);
  TReportField& name = field("Nom");
  EXPECT_EQ(name.Model(), &band.Fields(0));
  EXPECT_EQ(name.Font.Name, "Arial");
  EXPECT_EQ(name.Font.Size, 10);
  EXPECT_EQ(name.Format(), "");
  EXPECT_EQ(name.Alignment(), faLeft);
  EXPECT_EQ(field("Note").Model(), nullptr);
  EXPECT_EQ(field("Note").Font.Name, "Arial");
  ASSERT_TRUE(SaveReportFile(*holder_, file.string()));
  EXPECT_EQ(ReadFile(file), kReportOnBand);

  // The model changed and applied again: what the fields still take from it
  // follows, their own font stays.
  band.Fields(0).Font.Size = 14;
  static_cast<TFloatBlock&>(band).TopSpacing = device_->YToPy(0.4);
  detail.TopSpacing = device_->YToPy(0.3);  // written straight: the block's own now
  detail.ApplyModel();
  EXPECT_EQ(price.Font.Size, 14);
  EXPECT_EQ(name.Font.Size, 10);
  EXPECT_EQ(detail.TopSpacing, device_->YToPy(0.3));
  EXPECT_EQ(detail.BottomSpacing, device_->YToPy(0.1));

  // A second copy of the report for the same component (as a run makes one
  // while the designer holds the report): the component already names the
  // model, the copy reads it too and its fields have the same look.
  PageTestDevice runDevice(*report_);
  runDevice.PixelsPerInchX = runDevice.PixelsPerInchY = 600;
  TDeviceReport run(runDevice, *report_);
  LoadReportFile(run, file.string());
  EXPECT_EQ(report_->ModelName(), "Bandes");
  ASSERT_NE(run.Model(), nullptr);
  const TReportField& copied = *run.BlockByName("Detail").FieldByName("Prix").AsField();
  EXPECT_EQ(copied.Font.Name, "DejaVu Serif");
  EXPECT_EQ(copied.Format(), "# ##0.00");

  // The model dropped: no element is left on it, each keeps the look it has.
  holder_->LoadModel("");
  EXPECT_EQ(detail.Model(), nullptr);
  EXPECT_EQ(price.Model(), nullptr);
  EXPECT_EQ(price.Font.Name, "DejaVu Serif");
}

// The reports of the demonstration and the installed model name no visual
// model: written by hand, they are saved once in the writer's order, and
// that saved file loads and saves back byte for byte.
TEST_F(ReportData, TheDemoReportsAndTheInstalledModelSaveBackByteIdentical) {
  const fs::path source = fs::path(LUMI_TEST_SOURCE_DIR) / "../../..";
  for (const fs::path& original :
       {source / "demo/SalesByRegion.qnd", source / "demo/Invoices.qnd",
        source / "demo/SalesChart.qnd", source / "support/models/Classic.qnd"}) {
    LoadReportFile(*holder_, original.string());
    EXPECT_EQ(holder_->Model(), nullptr) << original;
    const fs::path saved = folder_ / original.filename();
    ASSERT_TRUE(SaveReportFile(*holder_, saved.string())) << original;
    const std::string first = ReadFile(saved);
    EXPECT_EQ(first.find("Model="), std::string::npos) << original;
    LoadReportFile(*holder_, saved.string());
    ASSERT_TRUE(SaveReportFile(*holder_, saved.string())) << original;
    EXPECT_EQ(ReadFile(saved), first) << original;
  }
}

TEST_F(ReportData, AnEmptyReportTakesTheUsersDefaults) {
  env_->UserPrefs = {"DefaultPaperSize=A5, Landscape", "DefaultMargins=1, 1.5, 1, 2",
                     "DefaultUnit=Cm", "DefaultCustomColor1=Sand, 240, 220, 130"};
  fs::create_directories(suite_ / "Models");
  std::ofstream(suite_ / "Models" / "Classic.qnd", std::ios::binary) << kClassicModel;
  LoadReportFile(*holder_, Write("sales.qnd", kSalesReport).string());
  holder_->InitEmptyReport();
  TDocument& document = holder_->Document();
  EXPECT_EQ(document.PaperSize(), 11);
  EXPECT_EQ(document.Orientation(), poLandscape);
  EXPECT_EQ(device_->PixelsPerInchX, 96);
  EXPECT_EQ(document.PTopMargin, device_->YToPy(1.5));
  EXPECT_EQ(document.ColorByName("sand"), RGB(240, 220, 130));
  EXPECT_TRUE(document.Title.IsNull());  // nothing of the report read before
  EXPECT_EQ(data_->Engine().GDatasetCount(), 0);
  ASSERT_EQ(holder_->BlockList().BlockCount(), 1);
  EXPECT_EQ(holder_->BlockList().Blocks(0).Name(), "Detail");
  EXPECT_TRUE(report_->HeldInMemory);
  EXPECT_EQ(holder_->ReportSettings.ModelName, "Classic");
  device_->Opened = true;
  EXPECT_EQ(ErrorOf([&] { holder_->InitEmptyReport(); }), Msg::ReportAlreadyRunning);
  device_->Opened = false;
}

}  // namespace
}  // namespace qy::testing
