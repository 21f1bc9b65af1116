// The preview device over the demo database, through the report component
// as a program drives it: page jumps against the bounded buffer (and the
// one question a far jump behind asks), the "Preview" preference, errors
// in a run, and the links of a page followed under the link policy; the
// desktop's opener is a recorder on PATH.
#include "viewer/preview_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "output/page/cairo_render.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/fonts/font_service.h"
#include "platform/scripted_ui_service.h"
#include "platform/spawn.h"
#include "platform/text.h"
#include "report/model/report_block.h"
#include "report/model/report_field.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"
#include "viewer/link_follower.h"
#include "viewer/preview_commands.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A report over the demo's customers: its title, parameters, data fields
// and blocks.
std::string DemoReport(const std::string& title, const std::string& params,
                       const std::string& fields, const std::string& blocks) {
  return Lines({"Corvalen Report", "Version=4.11", "RESOURCES", "\tLanguages=FR"}) + params +
         Lines({"DOCUMENT", "\tUnit=Cm", "\tDefaultLanguage=FR", "\tTitle=FR, \"" + title + "\"",
                "\tPaperSize=A4", "\tLeftMargin=1", "\tRightMargin=1", "\tTopMargin=1",
                "\tBottomMargin=1", "\tDefaultFieldMargins=0, 0", "\tFont=Arial, 10, Black", "DATA",
                "\tSourceType=Tables", "\tConnector=TextFile", "\tDatabase=Demo",
                "\tDataset=customers"}) +
         fields + "REPORT\r\n" + blocks;
}

// Customers 1 to 40, one a page: a 40-page list.
const std::string kList =
    DemoReport("Liste des clients", "",
               Lines({"\tField=Id, Integer, Data, customers, Id", "\t\tStatus=Selected, Visible",
                      "\t\tSort=0, Asc", "\t\tFilter=<=, Value, 40",
                      "\tField=Nom, String, Data, customers, Nom", "\t\tStatus=Selected, Visible"}),
               Lines({"\tBlock=Detail", "\t\tWidth=19", "\t\tHeight=20",
                      "\t\tField=Nom, String, Data, Nom", "\t\t\tWidth=8", "\t\t\tHeight=0.5"}));

// The list with each customer's number printed beside the name, in two
// report languages.
const std::string kNumbered = [] {
  std::string text = DemoReport(
      "Liste des clients", "",
      Lines({"\tField=Id, Integer, Data, customers, Id", "\t\tStatus=Selected, Visible",
             "\t\tSort=0, Asc", "\t\tFilter=<=, Value, 40",
             "\tField=Nom, String, Data, customers, Nom", "\t\tStatus=Selected, Visible"}),
      Lines({"\tBlock=Detail", "\t\tWidth=19", "\t\tHeight=20", "\t\tField=Id, Integer, Data, Id",
             "\t\t\tWidth=2", "\t\t\tHeight=0.5", "\t\tField=Nom, String, Data, Nom", "\t\t\tX=3",
             "\t\t\tWidth=8", "\t\t\tHeight=0.5"}));
  text.replace(text.find("Languages=FR"), 12, "Languages=FR, EN");
  return text;
}();

// Customer 100, whose name links to this same report.
const std::string kChain = DemoReport(
    "Maillon", "",
    Lines({"\tField=Id, Integer, Data, customers, Id", "\t\tStatus=Selected, Visible",
           "\t\tFilter==, Value, 100", "\tField=Nom, String, Data, customers, Nom",
           "\t\tStatus=Selected, Visible"}),
    Lines({"\tBlock=Detail", "\t\tWidth=19", "\t\tHeight=2", "\t\tField=Next, String, Data, Nom",
           "\t\t\tWidth=6", "\t\t\tHeight=0.5", "\t\t\tInteractive=\"1\"",
           "\t\t\tHyperlinkKind=Report", "\t\t\tHyperlink=\"chain.qnd\""}));

// The same list whose name field fails on customer 12.
const std::string kFailing = DemoReport(
    "Liste", "",
    Lines({"\tField=Id, Integer, Data, customers, Id", "\t\tStatus=Selected, Visible",
           "\t\tSort=0, Asc", "\t\tFilter=<=, Value, 40"}),
    Lines({"\tBlock=Detail", "\t\tWidth=19", "\t\tHeight=20",
           "\t\tField=Nom, String, Calc, Formula",
           "\t\t\tFormula=\"(If(Id = 12, SqlLookUp(\"SELECT x FROM nowhere\"), \"ok\"))\"",
           "\t\t\tWidth=8", "\t\t\tHeight=0.5"}));

// One customer whose name holds quotes and the separator (100), and links
// of every kind; the field "Over" overlaps "Web" from 4 cm to 6 cm.
std::string LinkField(const std::string& name, const std::string& text, const std::string& y,
                      const std::string& x, const std::string& kind, const std::string& link) {
  std::string lines = Lines({"\t\tField=" + name + ", String, Calc, Formula",
                             "\t\t\tFormula=\"(\"" + text + "\")\"", "\t\t\tX=" + x, "\t\t\tY=" + y,
                             "\t\t\tWidth=6", "\t\t\tHeight=0.5"});
  if (!kind.empty())
    lines += Lines({"\t\t\tInteractive=\"1\"", "\t\t\tHyperlinkKind=" + kind,
                    "\t\t\tHyperlink=\"" + link + "\""});
  return lines;
}

std::string LinksReport(const std::string& program, const std::string& files) {
  return DemoReport(
      "Liens", "",
      Lines({"\tField=Id, Integer, Data, customers, Id", "\t\tStatus=Selected, Visible",
             "\t\tFilter==, Value, 100", "\tField=Nom, String, Data, customers, Nom",
             "\t\tStatus=Selected, Visible", "\tField=Ville, String, Data, customers, Ville",
             "\t\tStatus=Selected, Visible"}),
      Lines({"\tBlock=Detail", "\t\tWidth=19", "\t\tHeight=9"}) +
          LinkField("Web", "site A", "0", "0", "Internet", "https://a.example/") +
          LinkField("Over", "site B", "0", "4", "Internet", "https://b.example/") +
          LinkField("Mail", "ada@example.org", "1", "0", "", "") +
          LinkField("Pdf", "en PDF", "2", "0", "Report", "detail.qnd>pdf") +
          Lines({"\t\tField=Linked, String, Data, Nom", "\t\t\tY=3", "\t\t\tWidth=6",
                 "\t\t\tHeight=0.5", "\t\t\tInteractive=\"1\"", "\t\t\tHyperlinkKind=Report",
                 "\t\t\tHyperlink=\"detail.qnd\""}) +
          LinkField("Program", "lancer", "4", "0", "Program", program) +
          LinkField("Files", "ouvrir", "5", "0", "File", files) +
          LinkField("Scheme", "partage", "6", "0", "Internet", "smb://host/share"));
}

// The linked report: the customer whose name the link's filter passes.
const std::string kDetail = DemoReport(
    "D\xC3\xA9tail client", Lines({"\tParameter=Nom, String"}),
    Lines({"\tField=Nom, String, Data, customers, Nom", "\t\tStatus=Selected, Visible",
           "\t\tFilter==, Param, Nom", "\tField=Ville, String, Data, customers, Ville",
           "\t\tStatus=Selected, Visible"}),
    Lines({"\tBlock=Detail", "\t\tWidth=19", "\t\tHeight=0.5",
           "\t\tField=Ville, String, Data, Ville", "\t\t\tWidth=8", "\t\t\tHeight=0.5"}));

// The window a program would show: it only records what it is told.
class RecordingWindow : public TPreviewWindow {
 public:
  TPreviewDevice* device = nullptr;
  int redisplays = 0, resets = 0;
  TPreviewDevice* Device() const override { return device; }
  void SetDevice(TPreviewDevice* d) override { device = d; }
  TPreviewBox ViewBox() const override { return {848, 600, 16, 16}; }
  void ShowPreview() override {}
  void DisplayFirstPage() override {}
  void Redisplay() override { ++redisplays; }
  void ResetWindow() override { ++resets; }
  void ClosePreview() override {}
  bool IsOpen() const override { return true; }
};

class PreviewTest : public DictionaryTest {
 protected:
  void SetUp() override {
    fonts::FontService::Instance();  // before the fixture's XDG folders (see report_to_files_test)
    DictionaryTest::SetUp();
    UseFrenchLanguage();
    TDataCursor cursor;
    cursor.SetConnectorName("TextFile");
    cursor.RegisterDatabase("Demo", (fs::path(LUMI_TEST_SOURCE_DIR) / "../../demo/data").string(),
                            "", "", false);
    repository_->Open();
    repository_->SetReportLanguage("fr");
    // The questions go to the scripted service, in French.
    CurrentRun().qyMuteMode = false;
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    run_->Language = LanguageTexts(Process().Language);
    // The desktop's opener is the recorder.
    record_ = folder_ / "opened.txt";
    setenv("XDG_OPEN_RECORD", record_.c_str(), 1);
    const char* path = getenv("PATH");
    setenv(
        "PATH",
        ((fs::path(LUMI_TEST_SOURCE_DIR) / "recorder").string() + ":" + (path ? path : "")).c_str(),
        1);
    Write("list.qnd", kList);
    Write("failing.qnd", kFailing);
    Write("numbered.qnd", kNumbered);
    Write("chain.qnd", kChain);
    Write("detail.qnd", kDetail);
    report_ = std::make_unique<TQuillory>(nullptr);
    report_->Repository = repository_.get();
    report_->ReportDir = folder_.string();
    // Previews draw into the program's box, as an embedding program's do:
    // the run then stays open for the page jumps.
    report_->ChannelDevice = [](TQuillory& q,
                                TOutputChannel channel) -> std::unique_ptr<TReportDevice> {
      if (channel != chPreview) return nullptr;
      auto device = std::make_unique<TPreviewDevice>(q);
      device->SetPreviewBoxMode(true);
      device->BoxCanvasGiven = true;
      device->SetPreviewBox(848, 16, 16, 600);
      return device;
    };
  }
  void TearDown() override {
    if (report_) report_->ClosePreview();
    report_.reset();
    DictionaryTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  TPreviewDevice& Preview(const std::string& name) {
    report_->SetReportName(name);
    report_->SetChannel(chPreview);
    report_->RunReport();
    auto* device = dynamic_cast<TPreviewDevice*>(report_->CurrentDevice());
    if (!device) throw std::runtime_error("no preview device");
    return *device;
  }
  // Boxes asked whose text starts with message `number`'s.
  int Asked(std::int32_t number) const {
    const std::string text = MessageText(number).substr(0, 20);
    return int(
        std::count_if(ui_->asked.begin(), ui_->asked.end(),
                      [&](const ScriptedUIService::Asked& a) { return a.text.starts_with(text); }));
  }
  // The lines the opener recorded, once it recorded `count` (it runs
  // detached), or what it holds after a long wait.
  std::vector<std::string> Opened(std::size_t count) {
    std::vector<std::string> lines;
    for (int wait = 0; wait < 1500; ++wait) {
      std::ifstream in(record_);
      lines.clear();
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= count) return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return lines;
  }

  std::unique_ptr<TQuillory> report_;
  fs::path record_;
};

TEST_F(PreviewTest, JumpsKeepTheBufferEndingOnThePageAndOnlyAFarJumpBehindAsks) {
  TPreviewDevice& device = Preview("list.qnd");
  EXPECT_EQ(device.GetPreviewPageNumber(), 1);
  const std::pair<int, std::vector<std::int32_t>> jumps[] = {
      {25, {16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
      {15, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {40, {31, 32, 33, 34, 35, 36, 37, 38, 39, 40}},
      {25, {16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
  };
  for (const auto& [page, buffer] : jumps) {
    report_->SetPreviewPageNumber(page);
    EXPECT_EQ(device.GetPreviewPageNumber(), page);
    EXPECT_EQ(device.Buffer().Numbers(), buffer) << "after page " << page;
  }
  EXPECT_EQ(Asked(Msg::PageNoLongerBuffered), 1);  // the last jump only: 25 > 20, behind 40
  // Each page holds its customer's name, drawn on its own page.
  const page::PageDisplayList* shown = device.GetPreviewMetaFile();
  ASSERT_NE(shown, nullptr);
  EXPECT_GT(shown->Width, 700);
  EXPECT_FALSE(shown->Records.empty());
  // A "No" leaves everything as it was; page 1 never asks.
  ui_->buttons.push_back(IDNO);
  report_->SetPreviewPageNumber(5);  // behind 25, buffer 16-25, 5 <= 20: no question
  EXPECT_EQ(Asked(Msg::PageNoLongerBuffered), 1);
  report_->SetPreviewPageNumber(40);
  report_->SetPreviewPageNumber(22);
  EXPECT_EQ(Asked(Msg::PageNoLongerBuffered), 2);
  EXPECT_EQ(device.GetPreviewPageNumber(), 40);
  report_->SetPreviewPageNumber(1);
  EXPECT_EQ(device.GetPreviewPageNumber(), 1);
  EXPECT_EQ(Asked(Msg::PageNoLongerBuffered), 2);
  // The last page, then past the end: the last page stays; no next page.
  EXPECT_EQ(device.PageCount(), 0);  // not known before the run reached the end
  report_->SetPreviewPageNumber(0);
  EXPECT_EQ(device.GetPreviewPageNumber(), 40);
  EXPECT_FALSE(device.CanPrintNextPage());
  EXPECT_EQ(device.PageCount(), 40);
  report_->SetPreviewPageNumber(999);
  report_->SetPreviewPageNumber(-3);
  EXPECT_EQ(device.GetPreviewPageNumber(), 40);
}

// The demo's chart report previewed: its page, as page images and archives
// keep it, holds the charts as drawings whose texts give each region's total
// as sqlite3 sums it; the page is left as a PNG beside the test.
TEST_F(PreviewTest, ChartsAreDrawnIntoThePageKept) {
  fs::copy_file(fs::path(LUMI_TEST_SOURCE_DIR) / "../../demo/SalesChart.qnd",
                folder_ / "chart.qnd");
  report_->CommonParams().ParamByName("Du").SetAsDateTime(QyStrToDateTime("01/01/2024", true));
  report_->CommonParams().ParamByName("Au").SetAsDateTime(QyStrToDateTime("30/06/2024", true));
  TPreviewDevice& device = Preview("chart.qnd");
  const page::PageDisplayList* shown = device.GetPreviewMetaFile();
  ASSERT_NE(shown, nullptr);
  page::SavePageAsPng(*shown,
                      (fs::path(LUMI_TEST_BINARY_DIR) / "sales_chart_preview.png").string());
  std::vector<std::string> texts;
  for (const auto& r : shown->Records)
    if (const auto* t = std::get_if<page::TextRecord>(&r)) texts.push_back(t->Text);
  const fs::path data = fs::path(LUMI_TEST_SOURCE_DIR) / "../../demo/data";
  std::ofstream(folder_ / "sums.sql")
      << ".mode csv\n.separator ;\n"
         "CREATE TABLE customers(Id INTEGER, Nom TEXT, Adresse TEXT, CodePostal TEXT, Ville TEXT, "
         "Region TEXT);\n"
         "CREATE TABLE orders(Id INTEGER, Client INTEGER, Produit INTEGER, Quantite INTEGER, "
         "Montant REAL, Jour TEXT);\n"
      << ".import --skip 1 " << (data / "customers.csv").string() << " customers\n"
      << ".import --skip 1 " << (data / "orders.csv").string() << " orders\n"
      << ".mode list\nSELECT Region || '  ' || replace(printf('%.2f', SUM(Montant)), '.', ',') "
         "FROM orders JOIN customers ON orders.Client = customers.Id WHERE substr(Jour, 7, 4) || "
         "substr(Jour, 4, 2) || substr(Jour, 1, 2) BETWEEN '20240101' AND '20240630' "
         "GROUP BY Region;\n";
  const ToolResult sums =
      RunTool({"sqlite3", ":memory:", ".read " + (folder_ / "sums.sql").string()});
  ASSERT_EQ(sums.exitCode, 0) << sums.output;
  int regions = 0;
  for (const std::string& line : SplitLines(sums.output)) {
    if (line.empty()) continue;
    ++regions;
    EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end()) << line;
  }
  EXPECT_EQ(regions, 7);
}

TEST_F(PreviewTest, AFarSearchShowsItsProgressAndStopsAtThePageBreakWhenAborted) {
  TPreviewDevice& device = Preview("list.qnd");
  // The user presses the progress window's abort while customer 25 is laid
  // out (customer 1 was, before the jump).
  int rows = 1;
  report_->OnDetail = [&](TReportElement&) {
    if (++rows == 25) device.CancelLastPage();
  };
  report_->SetPreviewPageNumber(30);  // more than 10 pages beyond page 1
  ASSERT_FALSE(ui_->progress.empty());
  EXPECT_TRUE(ui_->progress.back().canCancel);
  EXPECT_EQ(ui_->progress.back().label.rfind(LangStr(Msg::PageText) + " 25", 0), 0u)
      << ui_->progress.back().label;
  EXPECT_TRUE(ui_->progress.back().destroyed);
  EXPECT_EQ(device.GetPreviewPageNumber(), 25);  // the newest page drawn
  EXPECT_TRUE(device.CanPrintNextPage());
  // The run goes on from there on the next jump.
  report_->SetPreviewPageNumber(30);
  EXPECT_EQ(device.GetPreviewPageNumber(), 30);
  EXPECT_EQ(device.Buffer().Numbers(),
            (std::vector<std::int32_t>{21, 22, 23, 24, 25, 26, 27, 28, 29, 30}));
}

TEST_F(PreviewTest, ThePreviewPreferenceSizesTheBufferAndTheQuestion) {
  const std::pair<const char*, std::pair<int, int>> prefs[] = {
      {"0,5", {1, 5}}, {"abc,-3", {1, -3}}, {"4,x", {4, 0}}, {"12", {12, 20}}, {"", {10, 20}}};
  for (const auto& [value, expected] : prefs) {
    env_->UserPrefs = {std::string("Preview=") + value};
    const TPreviewSettings settings = TPreviewSettings::FromEnvironment();
    EXPECT_EQ(settings.BufferSize, expected.first) << value;
    EXPECT_EQ(settings.ConfirmThreshold, expected.second) << value;
  }
  env_->UserPrefs = {"Preview=0,5"};
  TPreviewDevice& device = Preview("list.qnd");
  report_->SetPreviewPageNumber(9);
  EXPECT_EQ(device.Buffer().Numbers(), (std::vector<std::int32_t>{9}));
  report_->SetPreviewPageNumber(5);  // behind, within 5: no question
  EXPECT_EQ(device.Buffer().Numbers(), (std::vector<std::int32_t>{5}));
  report_->SetPreviewPageNumber(9);
  report_->SetPreviewPageNumber(6);  // above 5: asks
  EXPECT_EQ(Asked(Msg::PageNoLongerBuffered), 1);
  EXPECT_EQ(device.Buffer().Numbers(), (std::vector<std::int32_t>{6}));
}

TEST_F(PreviewTest, AnErrorMidRunIsReportedAndThePagesDrawnStay) {
  TPreviewDevice& device = Preview("failing.qnd");
  // Customer 12's formula fails while its row is laid out, before its page
  // starts; pages 2 to 10 would leave the buffer before page 20 and are
  // laid out undrawn.
  report_->SetPreviewPageNumber(20);
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_NE(ui_->asked.front().text.find("nowhere"), std::string::npos) << ui_->asked.front().text;
  EXPECT_EQ(device.Buffer().Numbers(), (std::vector<std::int32_t>{1, 11}));
  EXPECT_EQ(device.GetPreviewPageNumber(), 11);
  report_->SetPreviewPageNumber(1);  // still usable
  EXPECT_EQ(device.GetPreviewPageNumber(), 1);
}

// Areas by mode over a page of the list: one block (Detail) and its field.
TEST_F(PreviewTest, EachModeGivesItsAreas) {
  bool retouch = false, inspection = false;
  const auto factory = report_->ChannelDevice;
  report_->ChannelDevice = [&](TQuillory& q, TOutputChannel channel) {
    auto device = factory(q, channel);
    auto* preview = static_cast<TPreviewDevice*>(device.get());
    preview->RetouchMode = retouch;
    preview->InspectionMode = inspection;
    return device;
  };
  struct Count {
    int retouch = 0, selected = 0, inspection = 0, links = 0;
    bool operator==(const Count&) const = default;
  };
  const auto count = [](const TPreviewDevice& device) {
    Count c;
    for (const auto& area : device.Buffer().Page(device.CurrentPage()).Areas) {
      if (auto* r = dynamic_cast<TRetouchArea*>(area.get())) ++c.retouch, c.selected += r->Selected;
      if (dynamic_cast<TInspectionArea*>(area.get())) ++c.inspection;
      if (dynamic_cast<TFieldArea*>(area.get())) ++c.links;
    }
    return c;
  };
  EXPECT_EQ(count(Preview("list.qnd")), (Count{0, 0, 0, 0}));
  report_->ClosePreview();
  retouch = true;
  TPreviewDevice& retouched = Preview("list.qnd");
  EXPECT_EQ(count(retouched), (Count{2, 0, 0, 0}));
  // The field's area is its printed rectangle on the page.
  const TActiveArea& field = *retouched.Buffer().Page(retouched.CurrentPage()).Areas.back();
  EXPECT_EQ(field.Right - field.Left, retouched.XToPx(8));
  report_->ClosePreview();
  retouch = false;
  inspection = true;
  TPreviewDevice& inspected = Preview("list.qnd");
  EXPECT_EQ(count(inspected), (Count{0, 0, 1, 0}));
  auto* block = dynamic_cast<TInspectionArea*>(inspected.Areas().SearchInspection(50, 50));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->LabelCaption(),
            "[list.qnd] Detail : D\xC3\xA9tail");  // its caption differs from its name
  // A search: the field that holds the value is framed on its page.
  inspected.InitSearch("girard");
  report_->SetPreviewPageNumber(2);
  EXPECT_EQ(count(inspected), (Count{1, 1, 1, 0}));
}

TEST_F(PreviewTest, ABoxWithoutCanvasIsRefused) {
  report_->ChannelDevice = [](TQuillory& q, TOutputChannel) -> std::unique_ptr<TReportDevice> {
    auto device = std::make_unique<TPreviewDevice>(q);
    device->SetPreviewBoxMode(true);
    return device;
  };
  report_->SetReportName("list.qnd");
  report_->SetChannel(chPreview);
  EXPECT_EQ(ErrorOf([&] { report_->RunReport(); }), Msg::ExternalPreviewNotInitialized);
}

class LinkTest : public PreviewTest {
 protected:
  void SetUp() override {
    PreviewTest::SetUp();
    fs::create_directories(folder_ / "tools");
    std::ofstream(folder_ / "tools" / "tool.sh") << "#!/bin/sh\n";
    fs::permissions(folder_ / "tools" / "tool.sh", fs::perms::owner_exec, fs::perm_options::add);
    std::ofstream(folder_ / "notes.txt") << "notes";
    fs::create_directories(folder_ / "sub");
  }
  TPreviewDevice& PreviewLinks(const std::string& program, const std::string& files) {
    Write("links.qnd", LinksReport(program, files));
    TPreviewDevice& device = Preview("links.qnd");
    follower_ = &device.Links();
    follower_->Hooks().StartProgram = [this](const std::vector<std::string>& argv) {
      started_.push_back(argv);
      return true;
    };
    return device;
  }
  // Clicks the middle of the link area of the field `name`.
  TClickResult Click(TPreviewDevice& device, const std::string& name, std::int32_t dx = 0) {
    for (TFieldArea* link : device.Areas().LinkAreas())
      if (link->Field() && link->Field()->Name() == name)
        return device.Areas().LeftClick(false, false, 0, (link->Left + link->Right) / 2 + dx,
                                        (link->Top + link->Bottom) / 2);
    std::string asked;
    for (const auto& a : ui_->asked) asked += a.text + "\n";
    ADD_FAILURE() << "no link area for " << name << " among " << device.Areas().LinkAreas().size()
                  << " on page " << device.GetPreviewPageNumber() << "; asked: " << asked;
    return crNothing;
  }
  TFieldArea* Area(TPreviewDevice& device, const std::string& name) {
    for (TFieldArea* link : device.Areas().LinkAreas())
      if (link->Field() && link->Field()->Name() == name) return link;
    return nullptr;
  }

  RecordingWindow window_;  // outlives the preview closed at the end
  LinkFollower* follower_ = nullptr;
  std::vector<std::vector<std::string>> started_;
};

TEST_F(LinkTest, WebAndMailLinksOpenAndTheAreaMadeLastWins) {
  TPreviewDevice& device = PreviewLinks("", "");
  // Link lines are painted over the page by the window, not drawn into it.
  const std::vector<TLinkPaint> texts = device.LinkTexts();
  ASSERT_EQ(texts.size(), 6u);  // links without an address ("Program", "Files") are plain text
  EXPECT_EQ(texts.front().Text, "site A");
  EXPECT_TRUE(texts.front().Font.Style & page::fsUnderline);
  TFieldArea* web = Area(device, "Web");
  TFieldArea* over = Area(device, "Over");
  ASSERT_TRUE(web && over);
  ASSERT_LT(over->Left, web->Right);
  // Inside both: the later field's link.
  EXPECT_EQ(device.Areas().LeftClick(false, false, 0, (over->Left + web->Right) / 2, web->Top + 2),
            crFollowedLink);
  EXPECT_EQ(Opened(1), (std::vector<std::string>{"https://b.example/"}));
  EXPECT_EQ(over->Status, faRunning);
  EXPECT_EQ(Click(device, "Web", -20), crFollowedLink);
  // The opener runs detached: let it record this one before the next starts.
  EXPECT_EQ(Opened(2).size(), 2u);
  EXPECT_EQ(Click(device, "Mail"), crFollowedLink);  // an address shown as text links by itself
  EXPECT_EQ(Opened(3), (std::vector<std::string>{"https://b.example/", "https://a.example/",
                                                 "mailto:ada@example.org"}));
  EXPECT_EQ(Area(device, "Mail")->Kind, lkInternet);
  // Visited once refreshed.
  device.UpdateActiveFieldStatus();
  EXPECT_EQ(Area(device, "Web")->Status, faVisited);
  EXPECT_EQ(Area(device, "Scheme")->Status, faNormal);
}

TEST_F(LinkTest, AReportLinkWithAFormatWritesThatFileAndShowsIt) {
  TPreviewDevice& device = PreviewLinks("", "");
  // This link passes no filter: the linked report asks for its parameter.
  ui_->values.push_back("Martin");
  EXPECT_EQ(Click(device, "Pdf"), crFollowedLink);
  EXPECT_EQ(std::count_if(ui_->asked.begin(), ui_->asked.end(),
                          [](const ScriptedUIService::Asked& a) { return a.kind == "EnterValue"; }),
            1);
  const fs::path pdf = folder_ / "detail.pdf";
  EXPECT_TRUE(fs::exists(pdf));
  EXPECT_EQ(Opened(1), (std::vector<std::string>{pdf.string()}));
  // A file the link names is written beside the report only.
  TFieldArea* area = Area(device, "Pdf");
  area->Name = "detail.qnd>../escaped.pdf";
  ui_->asked.clear();
  area->Run(device.Services(), mbLeft, 0, 0, 0);
  EXPECT_FALSE(fs::exists(folder_.parent_path() / "escaped.pdf"));
  EXPECT_EQ(Asked(Msg::FileOutsideAllowedFolders), 1);
}

TEST_F(LinkTest, AReportLinkOpensTheLinkedReportInTheSameWindowWithTheRowAsFilter) {
  TPreviewDevice& device = PreviewLinks("", "");
  RecordingWindow& window = window_;
  device.SetWindow(&window);
  window.SetDevice(&device);
  TFieldArea* linked = Area(device, "Linked");
  ASSERT_NE(linked, nullptr);
  // The row's values, quoted: customer 100's name holds quotes and ";".
  EXPECT_NE(linked->Filter.find(";Nom=\"\xC3\x89picerie \"\"Chez Lo\xC3\xAF"
                                "c\"\"; d\xC3\xA9p\xC3\xB4t\""),
            std::string::npos)
      << linked->Filter;
  const std::string key = linked->VisitedKey();
  EXPECT_EQ(Click(device, "Linked"), crFollowedLink);
  ASSERT_EQ(follower_->LinkedReports().size(), 1u);
  TPreviewDevice* shown = window.Device();
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(shown, &device);
  EXPECT_EQ(shown->Report().GetTitle(), "D\xC3\xA9tail client");
  EXPECT_EQ(shown->GetPreviewPageNumber(), 1);
  EXPECT_EQ(window.resets, 1);
  // The filter reached the linked report's query whole: customer 100's
  // town alone (an unquoted filter would cut the name at its ";").
  std::vector<std::string> towns;
  for (const page::PageRecord& record : shown->GetPreviewMetaFile()->Records)
    if (const auto* text = std::get_if<page::TextRecord>(&record)) towns.push_back(text->Text);
  EXPECT_EQ(towns, (std::vector<std::string>{"Paris"}));
  EXPECT_EQ(report_->VisitedLinks, (std::vector<std::string>{key}));
  // Back from the link: the root's device shows again, the link visited.
  follower_->CloseLinkedReports();
  device.ReturnFromHyperlink();
  EXPECT_EQ(window.Device(), &device);
  EXPECT_EQ(Area(device, "Linked")->Status, faVisited);
}

TEST_F(LinkTest, AMissingLinkedReportMayBeReplacedAndChangesAreOfferedForSavingFirst) {
  TPreviewDevice& device = PreviewLinks("", "");
  RecordingWindow& window = window_;
  device.SetWindow(&window);
  window.SetDevice(&device);
  TFieldArea* linked = Area(device, "Linked");
  ASSERT_NE(linked, nullptr);
  // Not looked for: the missing file is the error, nothing opens.
  linked->Name = "gone.qnd";
  ui_->buttons = {IDNO};
  EXPECT_EQ(Click(device, "Linked"), crFollowedLink);
  // The offer to look for it, then the error: both start "Fichier non trouvé".
  EXPECT_EQ(Asked(Msg::FileNotFound), 2);
  EXPECT_TRUE(follower_->LinkedReports().empty());
  EXPECT_EQ(linked->Field()->GetHyperlink(), "detail.qnd");
  EXPECT_FALSE(report_->Modified());
  // Looked for: the file picked becomes the link's, the report is changed
  // and the user is asked whether to save it before the linked one shows.
  ui_->buttons = {IDYES, IDNO};
  ui_->files = {(folder_ / "detail.qnd").string()};
  EXPECT_EQ(Click(device, "Linked"), crFollowedLink);
  EXPECT_EQ(linked->Name, "detail.qnd");
  EXPECT_EQ(linked->Field()->GetHyperlink(), "detail.qnd");
  EXPECT_EQ(Asked(Msg::SaveReportChanges) + Asked(Msg::SaveReportDefinition), 1);
  ASSERT_EQ(follower_->LinkedReports().size(), 1u);
  EXPECT_EQ(window.Device()->Report().GetTitle(), "D\xC3\xA9tail client");
  follower_->CloseLinkedReports();
  device.ReturnFromHyperlink();
}

TEST_F(LinkTest, ProgramsAndRiskyLinksStartNothingUnconfirmed) {
  // A shell line: its program runs only as an argument vector, after the
  // user saw it.
  const std::string outside = folder_.filename().string() + "-outside.txt";
  std::ofstream(folder_.parent_path() / outside) << "x";
  TPreviewDevice& device =
      PreviewLinks("/bin/sh -c \"touch pwned\"", "../" + outside + ";tools/tool.sh");
  ui_->buttons = {IDNO};
  Click(device, "Program");
  EXPECT_TRUE(started_.empty());
  ASSERT_EQ(Asked(Msg::ConfirmStartProgram), 1);
  EXPECT_NE(ui_->asked.back().text.find("/bin/sh -c \"touch pwned\""), std::string::npos)
      << ui_->asked.back().text;
  ui_->buttons = {IDYES};
  Click(device, "Program");
  EXPECT_EQ(started_, (std::vector<std::vector<std::string>>{{"/bin/sh", "-c", "touch pwned"}}));
  // Unknown schemes and files outside the report's folder ask; "No" opens nothing.
  ui_->buttons = {IDNO, IDNO};
  Click(device, "Scheme");
  Click(device, "Files");
  EXPECT_EQ(Asked(Msg::ConfirmOpenLink), 2) << [&] {
    std::string t;
    for (const auto& a : ui_->asked) t += a.text + "\n---\n";
    return t;
  }();
  // In batch (and under "Mute") nothing that asks runs, and nobody is
  // asked: the refusal is reported.
  follower_->Policy().Batch = true;
  Click(device, "Program");
  Click(device, "Scheme");
  EXPECT_EQ(started_.size(), 1u);
  EXPECT_EQ(Asked(Msg::ConfirmStartProgram), 2);
  EXPECT_EQ(Asked(Msg::ConfirmOpenLink), 2);
  EXPECT_EQ(Asked(Msg::LinkRefused), 2);
  // A web link still opens in batch; it is the only thing the opener saw.
  Click(device, "Web", -20);
  EXPECT_EQ(Opened(1), (std::vector<std::string>{"https://a.example/"}));
  EXPECT_TRUE(report_->VisitedLinks.size() >= 1u);
}

TEST_F(LinkTest, TrustedProgramsStartWithoutAQuestion) {
  // The administrator's configuration beside the program trusts "tools".
  std::ofstream(suite_ / "bin" / "Lumidesk.ini")
      << "[General]\nTrustedLinkFolders=/nowhere;" << (folder_ / "tools").string() << "\n";
  TPreviewDevice& device = PreviewLinks("tools/tool.sh --day \"a b\"", "notes.txt");
  EXPECT_EQ(follower_->Policy().TrustedFolders.size(), 2u);
  Click(device, "Program");
  EXPECT_EQ(Asked(Msg::ConfirmStartProgram), 0);
  EXPECT_EQ(started_, (std::vector<std::vector<std::string>>{
                          {(folder_ / "tools" / "tool.sh").string(), "--day", "a b"}}));
  Click(device, "Files");  // a plain file beside the report opens at once
  EXPECT_EQ(Opened(1), (std::vector<std::string>{(folder_ / "notes.txt").string()}));
}

// The preview's commands that run the report again.
class PreviewCommandTest : public PreviewTest {
 protected:
  // Fields of the page shown framed as search hits.
  std::vector<std::string> FramedFields(TPreviewDevice& device) {
    std::vector<std::string> names;
    if (const auto* areas = device.Areas().Areas())
      for (const auto& area : *areas)
        if (auto* retouch = dynamic_cast<TRetouchArea*>(area.get()); retouch && retouch->Selected)
          if (auto* element = dynamic_cast<TReportElement*>(retouch->Element))
            names.push_back(element->Name());
    return names;
  }
  // Boxes asked, whatever their text, and the last one's text.
  std::string LastAsked() const { return ui_->asked.empty() ? "" : ui_->asked.back().text; }
};

TEST_F(PreviewCommandTest, ANumberStopsOnItsPageFramedAndSearchNextEndsTheSearch) {
  TPreviewDevice& device = Preview("numbered.qnd");
  ASSERT_TRUE(preview::StartSearch(device, "12"));
  EXPECT_EQ(device.GetPreviewPageNumber(), 12);
  EXPECT_EQ(FramedFields(device), std::vector<std::string>{"Id"});
  EXPECT_EQ(device.PageCount(), 0);  // the run stopped there, the end not reached
  EXPECT_FALSE(preview::SearchNext(device));
  EXPECT_EQ(Asked(Msg::SearchEnded), 1);
  EXPECT_FALSE(device.Searching());
  // Not found from page 1; then, between quotes, the digits are text and
  // no name holds them.
  for (const std::string value : {"999", "\"12\""}) {
    EXPECT_FALSE(preview::StartSearch(device, value)) << value;
    EXPECT_FALSE(device.Searching());
  }
  EXPECT_EQ(Asked(Msg::SearchValueNotFound), 2);
  // Ended by the button: page 1 again, nothing framed.
  ASSERT_TRUE(preview::StartSearch(device, "3"));
  EXPECT_EQ(device.GetPreviewPageNumber(), 3);
  preview::EndSearch(device);
  EXPECT_EQ(device.GetPreviewPageNumber(), 1);
  EXPECT_TRUE(FramedFields(device).empty());
}

TEST_F(PreviewCommandTest, ALanguageChangeBeyondTheThresholdShowsPageOne) {
  TPreviewDevice& device = Preview("numbered.qnd");
  const std::pair<std::int32_t, std::int32_t> cases[] = {{25, 1}, {15, 15}, {20, 20}};
  const char* codes[] = {"EN", "FR", "EN"};
  int i = 0;
  for (const auto& [from, shown] : cases) {
    report_->SetPreviewPageNumber(from);
    ASSERT_EQ(device.GetPreviewPageNumber(), from);
    preview::ChangeReportLanguage(*report_, device, codes[i++]);
    EXPECT_EQ(device.GetPreviewPageNumber(), shown) << "from page " << from;
  }
  EXPECT_EQ(report_->ReportLanguage(), "EN");
}

TEST_F(PreviewCommandTest, ARetouchBeyondPageTenLeavesNoPageDrawnBeforeIt) {
  TPreviewDevice& device = Preview("numbered.qnd");
  report_->SetPreviewPageNumber(12);
  ASSERT_EQ(device.Buffer().Numbers(),
            (std::vector<std::int32_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  int laidOut = 0;
  report_->OnDetail = [&](TReportElement&) { ++laidOut; };
  preview::RefreshRetouches(device);
  // Run again from page 1 to page 12 (row 13 starts the page it stops
  // before): every buffered page is new.
  EXPECT_EQ(laidOut, 13);
  EXPECT_EQ(device.GetPreviewPageNumber(), 12);
  EXPECT_EQ(device.Buffer().Numbers(),
            (std::vector<std::int32_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  report_->SetPreviewPageNumber(11);
  EXPECT_EQ(laidOut, 13);  // "previous" shows a page of the new run
  // Beyond the threshold the run asks first; refused, page 1 shows.
  report_->SetPreviewPageNumber(25);
  ui_->buttons.push_back(IDNO);
  preview::RefreshRetouches(device);
  EXPECT_EQ(Asked(Msg::PageNoLongerBuffered), 1);
  EXPECT_EQ(device.GetPreviewPageNumber(), 1);
}

TEST_F(PreviewCommandTest, RunToPdfWritesTheFileLogsAndReturnsToPageOne) {
  TPreviewDevice& device = Preview("numbered.qnd");
  report_->SetPreviewPageNumber(7);
  const std::string pdf = (folder_ / "numbered.pdf").string();
  OpenWorkingLog((folder_ / "log.txt").string());
  preview::RunToChannel(*report_, device, chPDF,
                        [&](TQuillory& run) { run.FileOpener = [](const std::string&) {}; });
  EXPECT_EQ(device.GetPreviewPageNumber(), 1);
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(RunProgram({"qpdf", "--check", pdf}), 0);
  std::ifstream log(folder_ / "log.txt");
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(text.find("Run to channel: PDF"), std::string::npos) << text;
  EXPECT_NE(text.find("Back from channel: PDF"), std::string::npos) << text;
  // A run that fails is reported and the preview comes back all the same.
  report_->SetPreviewPageNumber(5);
  preview::RunToChannel(*report_, device, chPDF,
                        [&](TQuillory& run) { run.SetReportName("missing.qnd"); });
  EXPECT_FALSE(ui_->asked.empty());
  EXPECT_EQ(device.GetPreviewPageNumber(), 1);
}

TEST_F(PreviewCommandTest, ARetouchedReportRunsToAnotherChannelAsItIsShown) {
  TPreviewDevice& device = Preview("numbered.qnd");
  const std::string pdf = (folder_ / "numbered.pdf").string();
  const auto pdfText = [&] {
    preview::RunToChannel(*report_, device, chPDF,
                          [&](TQuillory& run) { run.FileOpener = [](const std::string&) {}; });
    const ToolResult text = RunTool({"pdftotext", pdf, "-"});
    return text.output;
  };
  // One customer a page, its number first: page 7 begins with a form feed and "7".
  EXPECT_NE(pdfText().find("\f7\n"), std::string::npos);
  // The number is hidden on the page: the PDF leaves it out too.
  ASSERT_NE(device.LoadedReport, nullptr);
  device.LoadedReport->FindBlock("Detail")->FieldByName("Id").AsField()->SetVisible(false);
  device.SetModified(true);
  EXPECT_EQ(pdfText().find("\f7\n"), std::string::npos);
}

TEST_F(PreviewCommandTest, VisualExportRunsThePagesChosenAndShowsTheFileOrDoesNothing) {
  TPreviewDevice& device = Preview("numbered.qnd");
  const std::string pdf = (folder_ / "chosen.pdf").string();
  bool accept = false;
  report_->VisualExportDialog = [&](TVisualExportChoice& choice) {
    choice.FileName = pdf;
    choice.StartPage = 3;
    choice.EndPage = 5;
    return accept;
  };
  std::vector<std::string> shown;
  report_->FileOpener = [&](const std::string& file) { shown.push_back(file); };
  preview::VisualExport(*report_, device, false);  // cancelled
  EXPECT_FALSE(fs::exists(pdf));
  accept = true;
  ui_->buttons.push_back(IDYES);  // "do you want to see it?"
  preview::VisualExport(*report_, device, false);
  ASSERT_TRUE(fs::exists(pdf));
  const ToolResult info = RunTool({"pdfinfo", pdf});
  EXPECT_NE(info.output.find("Pages:           3"), std::string::npos) << info.output;
  const ToolResult text = RunTool({"pdftotext", pdf, "-"});
  EXPECT_EQ(text.output.rfind("3\n", 0), 0u) << text.output.substr(0, 40);
  EXPECT_EQ(shown, std::vector<std::string>{pdf});
  EXPECT_EQ(device.GetPreviewPageNumber(), 1);
}

TEST_F(LinkTest, ThreeLinkedReportsGiveTagsOneTwoThreeAndTheTagClosesThatMany) {
  TPreviewDevice& root = Preview("chain.qnd");
  root.SetWindow(&window_);
  window_.SetDevice(&root);
  for (int i = 0; i < 3; ++i) {
    TPreviewDevice& shown = *window_.Device();
    follower_ = &shown.Links();
    ASSERT_EQ(Click(shown, "Next"), crFollowedLink) << i;
  }
  std::vector<TQuillory*> chain = preview::LinkedReportChain(root);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(&window_.Device()->Report(), chain[2]);
  std::vector<std::string> titles;
  for (TQuillory* linked : chain) titles.push_back(linked->GetTitle());
  const auto items = preview::PreviousReportItems(titles, report_->GetTitle());
  std::vector<int> tags;
  for (const auto& item : items) tags.push_back(item.Tag);
  EXPECT_EQ(tags, (std::vector<int>{1, 2, 3}));
  // Tag 2: back to the first linked report, shown in the window again.
  preview::CloseLinkedReports(root, 2);
  chain = preview::LinkedReportChain(root);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(&window_.Device()->Report(), chain[0]);
  preview::CloseLinkedReports(root, 1);
  EXPECT_TRUE(preview::LinkedReportChain(root).empty());
  EXPECT_EQ(window_.Device(), &root);
}

// The print button's run on the private CUPS server's default capture
// printer (the test viewer_print_to_cups starts it); skipped elsewhere.
TEST_F(PreviewCommandTest, PrintsThroughThePrinterDeviceAndComesBackToPageOne) {
  const char* run = std::getenv("LUMI_CUPS_RUN");
  if (!run) GTEST_SKIP() << "needs the private CUPS server (viewer_print_to_cups)";
  auto runFile = [&](const std::string& name) {
    std::ifstream in(fs::path(run) / name);
    std::string line;
    std::getline(in, line);
    return line;
  };
  if (const std::string why = runFile("unavailable"); !why.empty())
    GTEST_SKIP() << "no CUPS server can run here: " << why;
  setenv("CUPS_SERVER", runFile("cups.server").c_str(), 1);
  unsetenv("PRINTER");
  unsetenv("LPDEST");
  const fs::path jobs = fs::path(run) / "jobs";
  auto captured = [&] {
    std::set<std::string> files;
    if (fs::exists(jobs))
      for (const auto& entry : fs::directory_iterator(jobs))
        if (entry.path().extension() == ".pdf") files.insert(entry.path().string());
    return files;
  };
  const std::set<std::string> before = captured();
  TPreviewDevice& device = Preview("numbered.qnd");
  report_->SetPreviewPageNumber(4);
  int dialogs = 0;
  report_->PrintDialog = [&](TQuillory&, bool, bool) { return ++dialogs > 0; };
  preview::RunToChannel(*report_, device, chPrinter);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(device.GetPreviewPageNumber(), 1);
  std::string job;
  for (int wait = 0; wait < 600 && job.empty(); ++wait) {
    for (const std::string& file : captured())
      if (!before.contains(file)) job = file;
    if (job.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(job.empty()) << "no job reached " << jobs;
  EXPECT_EQ(RunProgram({"qpdf", "--check", job}), 0);
  const std::string text = (fs::path(folder_) / "job.txt").string();
  ASSERT_EQ(RunProgram({"pdftotext", "-f", "12", "-l", "12", job, text}), 0);
  std::ifstream in(text);
  const std::string page((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(page.find("12"), std::string::npos) << page;
}

TEST(PreviousReports, ThreeLinkedReportsGiveTagsOneTwoThree) {
  const auto items = preview::PreviousReportItems({"A", "B", "C"}, "Root");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Caption, "B");
  EXPECT_EQ(items[0].Tag, 1);
  EXPECT_EQ(items[1].Caption, "A");
  EXPECT_EQ(items[1].Tag, 2);
  EXPECT_EQ(items[2].Caption, "Root");
  EXPECT_EQ(items[2].Tag, 3);
  const auto one = preview::PreviousReportItems({"A"}, "Root");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].Tag, 1);
}

}  // namespace
}  // namespace qy::testing
