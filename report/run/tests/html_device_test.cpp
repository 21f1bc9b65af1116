/*
 * Exercises the HTML export by building a small report in memory, printing it through the HTML
 * device and checking what lands on disk. A shared fixture owns the report, the device and a
 * scratch folder; a test adds fields and blocks, sets a callback that prints the rows of each
 * page, then runs the export with a list of options. The written pages are read back as plain
 * text, through an HTML parser run as a separate program, or in a headless browser. Some tests
 * skip the export and call the device's cell, navigator and file name functions directly. Others
 * make a run fail on purpose and compare the folder with what it held before.
 */
#include "report/run/devices/html_device.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <regex>

#include "lib/language.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/fd.h"
#include "platform/picture/picture.h"
#include "platform/text.h"
#include "report/model/document.h"
#include "report/run/tests/export_test_report.h"

namespace qy {
namespace {

namespace fs = std::filesystem;
using testing::ExportReport;
using testing::QueueDevice;
using testing::RunTool;
using testing::ScratchDir;

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// What html5lib (Debian's, under its python3) makes of pages: element names, attributes, body text,
// and relative links naming no file or pictures Pillow cannot open.
struct HtmlDom {
  // Attributes are kept as "element name=value", for example "img width=30", and stay in the order
  // in which the script printed them.
  std::vector<std::string> tags, attributes, problems;
  std::string text;
};

// Runs the parser script on one page file and sorts its output lines by their prefix. The exit
// code is checked with EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
HtmlDom ParseHtml(const std::string& page) {
  const auto result = RunTool({"/usr/bin/python3", LUMI_TEST_SOURCE_DIR "/html_dom.py", page});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  HtmlDom dom;
  // A line with none of the three prefixes counts as a problem, so an unexpected message from the
  // script also makes a test fail that wants no problems.
  for (const std::string& line : SplitLines(result.output)) {
    if (line.rfind("TAG ", 0) == 0) dom.tags.push_back(line.substr(4));
    else if (line.rfind("ATTR ", 0) == 0) dom.attributes.push_back(line.substr(5));
    else if (line.rfind("TEXT ", 0) == 0) dom.text = line.substr(5);
    else dom.problems.push_back(line);
  }
  return dom;
}

// A page in Debian's chromium without a display; the browser's own folder
// in the build tree.
testing::ToolResult Chromium(const std::vector<std::string>& args) {
  // The caller's arguments follow the fixed ones, so the page address can come last on the command
  // line.
  std::vector<std::string> command = {"chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                      "--user-data-dir=" LUMI_TEST_BINARY_DIR "/chromium_profile"};
  command.insert(command.end(), args.begin(), args.end());
  return RunTool(command);
}

// The fixture's defaults are a paper 800 pixels wide and a detail block from 40 to 740, which
// leaves 40 pixels free on the left and 60 on the right. The expected column widths in the tests
// rest on these numbers.
class HtmlExport : public ::testing::Test {
 protected:
  HtmlExport() {
    // Page files and picture folders are named in the user's language.
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    // The texts belong to the current run, not to the fixture, so they outlive it unless the
    // destructor clears them.
    CurrentRun().Language = LanguageTexts(Process().Language);
    report_.SetChannel(chHTML);
    report_.SetReportName("Sales.qnd");
    report_.ReportDir = dir_.Path().string();
    report_.WantProgressMessages = false;
    holder_.holder.Document().SetPPaperWidth(800);
    Place(*holder_.detail, 40, 0, 700, 20);
    // The callback reads pages_ and onPage_ only when it is called, so a test may set or change
    // them at any time before Export. Pages count from 1, and without onPage_ each page is started
    // but stays blank.
    device_.Pages = [this](QueueDevice<THtmlDevice>& d) {
      for (int page = 1; page <= pages_; ++page) {
        d.StartPage();
        if (onPage_) onPage_(d, page);
      }
    };
  }
  // Undoes the constructor in reverse order, so that the next test does not start with these
  // language texts.
  ~HtmlExport() override {
    CurrentRun().Language = {};
    UnbindLanguageLibrary();
  }
  // Field positions are relative to their block, while a block's position is on the page.
  static void Place(TReportElement& e, std::int32_t x, std::int32_t y, std::int32_t w,
                    std::int32_t h) {
    e.PX = x;
    e.SetPY(y);
    e.SetPWidth(w);
    e.SetPHeight(h);
  }
  // Without a block the field goes to the detail block. The order in which fields are added
  // matters, because Row hands over its values in that order.
  TReportField& Field(const std::string& name, std::int32_t x, std::int32_t y, std::int32_t w,
                      std::int32_t h, TReportBlock* block = nullptr, TDataType type = dtString) {
    TReportField& f = holder_.AddField(name, type, block);
    Place(f, x, y, w, h);
    return f;
  }
  // The vertical position starts at 0 because Row sets it each time the block is printed.
  TReportBlock& Block(const std::string& name, std::int32_t x, std::int32_t w, std::int32_t h) {
    TReportBlock& b = holder_.holder.CreateBlock(name);
    Place(b, x, 0, w, h);
    return b;
  }
  // The block printed at `y` with the values of its fields.
  void Row(TReportDevice& d, TReportBlock& block, std::int32_t y,
           const std::vector<std::string>& values) {
    // The block must be moved before the export, since its fields take their place on the page
    // from it.
    block.SetPY(y);
    holder_.ExportRow(d, values, &block);
  }
  // Replaces the options as a whole and empties the file list, so nothing carries over from an
  // earlier export in the same test. An error from the run passes straight to the caller.
  std::string Export(const std::vector<std::string>& options) {
    report_.ChannelParams = options;
    report_.ExportedFiles.clear();
    device_.Print();
    return device_.FileName;
  }
  // The page's rows, each "<tr>" line to "</tr>", as one text a row.
  static std::vector<std::string> TableRows(const std::string& file) {
    std::vector<std::string> rows;
    // A file that cannot be read counts as empty text and gives no rows, so the caller's check on
    // the number of rows fails.
    for (const std::string& line : SplitLines(ReadWholeFile(file).value_or(""))) {
      // Matching relies on the exact indentation: two blanks before a row tag, four before a cell.
      // A change of layout in the device's output would make the rows vanish here.
      if (line == "  <tr>") rows.emplace_back();
      else if (!rows.empty() && line != "  </tr>" && line.rfind("    <td", 0) == 0)
        rows.back() += line + "\n";
    }
    return rows;
  }

  // The order of these members matters: the device is built on the report and the holder on both,
  // and they are destroyed the other way round.
  ScratchDir dir_;
  TQuillory report_{nullptr};
  QueueDevice<THtmlDevice> device_{report_};
  ExportReport holder_{device_, report_};
  int pages_ = 1;
  std::function<void(QueueDevice<THtmlDevice>&, int)> onPage_;
};

// ----- Cells

// One cell for one field, its mark-up before and after the page grid adds
// its size: background, borders, alignment, font, link and value.
TEST_F(HtmlExport, AFieldCellWritesItsValueBackgroundFontAndLink) {
  const struct {
    const char* what;
    std::function<void(TReportField&)> setup;
    std::string value;
    std::vector<std::string> expected;  // parts of BrushDef + BorderDef + Def
    // Tells an empty value from a blank one. Both are written as &nbsp; but only the cell without
    // any value counts as empty.
    bool empty;
  } cases[] = {
      {"plain", {}, "Lyon", {R"( align="Left" valign="top">Lyon</td>)"}, false},
      {"one blank", {}, " ", {">&nbsp;</td>"}, false},
      {"nothing", {}, "", {">&nbsp;</td>"}, true},
      {"two lines", {}, "3, rue Haute\r\nLyon", {">3, rue Haute<br>Lyon</td>"}, false},
      {"solid red",
       [](TReportField& f) {
         f.Brush = {RGB(255, 0, 0), page::TBrushStyle::bsSolid};
       },
       "x",
       {R"( bgcolor="#FF0000")"},
       false},
      {"hatched red is lightened",
       [](TReportField& f) {
         // A hatched brush is shown as a paler plain colour: red stays at FF while green and blue
         // rise from 00 to 80, about half way to white.
         f.Brush = {RGB(255, 0, 0), page::TBrushStyle::bsCross};
       },
       "x",
       {R"( bgcolor="#FF8080")"},
       false},
      {"right aligned, centred",
       [](TReportField& f) {
         f.SetAlignment(faRight);
         f.SetVertAlignment(vaCenter);
       },
       "12",
       {R"( align="Right" valign="middle">12</td>)"},
       false},
      {"bold and larger",
       [](TReportField& f) { f.Font.Style = page::fsBold, f.Font.Size = 14; },
       "T",
       {"><big><b>T</b></big></td>"},
       false},
      {"another face and colour",
       [](TReportField& f) { f.Font.Name = "Courier New", f.Font.Color = RGB(0, 0, 255); },
       "T",
       {R"(<font face="Courier New" color="#0000FF">T</font>)"},
       false},
      {"a web link",
       [](TReportField& f) {
         // The ampersand in the address has to come out as &amp; inside the attribute, while the
         // browser still reads the original address.
         f.SetInteractive(true);
         f.Hyperlink = "http://example.org/?a=1&b=2";
       },
       "site",
       {R"(<a href="http://example.org/?a=1&amp;b=2">site</a>)"},
       false},
      {"a script address is no link",
       [](TReportField& f) {
         // Only the link is dropped; the value is still printed as ordinary text.
         f.SetInteractive(true);
         f.Hyperlink = "javascript:alert(1)";
       },
       "site",
       {">site</td>"},
       false},
      {"a server link",
       [](TReportField& f) {
         // For a server link the leading slash goes and the subtitle becomes the query. Blanks
         // turn into %20, the ampersand into %26 and each double quote into %7C, a vertical bar.
         // The context at the end is the device's ContextId, "C 1", written as C%201.
         f.SetInteractive(true);
         f.Hyperlink = "/Orders.qnd";
         f.HyperlinkSubTitle = "Le \"Nord\" & co";
       },
       "n",
       {R"(<a href="Orders.qnd?Le%20%7CNord%7C%20%26%20co&amp;context=C%201">n</a>)"},
       false},
      {"markup is text",
       {},
       "<b>\"1\" & 2</b>",
       {">&lt;b&gt;&quot;1&quot; &amp; 2&lt;/b&gt;</td>"},
       false},
  };
  // No export runs in this test, so the context and the page width are set by hand.
  device_.ContextId = "C 1";
  device_.PageWidth = 800;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new field, named after the number of fields so far, so that no brush, font
    // or link is left over from the case before.
    TReportField& f =
        Field(std::string("F") + std::to_string(holder_.fields.size()), 0, 0, 100, 20);
    if (c.setup) c.setup(f);
    f.SetAsString(c.value);
    // Font sizes are read after the setup has changed the font and before the cell is built,
    // because the cell's mark-up depends on them.
    device_.ReadFontSizes();
    THtmlCell& cell = THtmlCell::OfField(device_, f, -1);
    // Puts the parts together with all four sides of the border asked for, so the plain case also
    // shows that a field without a border writes none.
    const std::string def = cell.BrushDef() + cell.BorderDef(true, true, true, true) + cell.Def;
    for (const std::string& part : c.expected) EXPECT_TRUE(Holds(def, part)) << def;
    EXPECT_EQ(cell.Empty, c.empty);
  }
  // Empty space: no alignment, border or background.
  THtmlCell& space = THtmlCell::Space(device_, 0, 12, 340, 10);
  EXPECT_EQ(space.Def, ">&nbsp;</td>");
  EXPECT_TRUE(space.Empty);
  EXPECT_EQ(space.BrushDef() + space.BorderDef(true, true, true, true), "");
  space.PX = 340;
  // Both numbers are padded to five digits so that comparing the keys as text gives the numeric
  // order: 00012 comes before 00100, whereas "100" would come before "12".
  EXPECT_EQ(space.SortKey(), "00012;00340");
  // Edges beyond 32 bits are a numbered error, not a wrapped number.
  space.PX = INT_MAX - 5;
  // The space is 340 wide, so its right edge would be INT_MAX + 335.
  try {
    (void)space.PRight();
    FAIL() << "no overflow reported";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::RangeError);
  }
  device_.ClearCells();
}

TEST_F(HtmlExport, TouchingBordersAreDrawnOnceAndABlockBorderReachesItsEdgeFields) {
  TReportBlock& detail = *holder_.detail;
  // The block's border is wider than the fields' and has another colour, so each edge in the
  // output shows whose border was used.
  detail.Border().SetWidths(0, 5);
  detail.Pen.Color = RGB(0, 128, 0);
  TReportField& a = Field("A", 0, 0, 300, 20);
  TReportField& b = Field("B", 300, 0, 400, 20);
  for (TReportField* f : {&a, &b}) f->Border().SetWidths(0, 3), f->Pen.Color = RGB(255, 0, 0);
  onPage_ = [&](QueueDevice<THtmlDevice>& d, int) { Row(d, detail, 100, {"a", "b"}); };
  const auto rows = TableRows(Export({"Margins=0"}));
  ASSERT_EQ(rows.size(), 1u);
  // Keeps only the two field cells; the row also holds cells for the empty space beside the block.
  std::vector<std::string> cells;
  for (const std::string& cell : SplitLines(rows[0]))
    if (Holds(cell, ">a</td>") || Holds(cell, ">b</td>")) cells.push_back(cell);
  ASSERT_EQ(cells.size(), 2u) << rows[0];
  const int block = detail.Border().GetPWidths(1), own = a.Border().GetPWidths(1);
  // With equal pixel widths the checks below could not tell the block's border from a field's own.
  ASSERT_NE(block, own);
  // The left field has the block's left edge, the block's width and pen;
  // its right side is the neighbour's left border, written by the neighbour.
  EXPECT_TRUE(Holds(cells[0], "border-left: " + std::to_string(block) + "px solid;")) << cells[0];
  EXPECT_FALSE(Holds(cells[0], "border-right")) << cells[0];
  // The edge at 300 lies inside the block, so it keeps the field's own width. The right field ends
  // at 700, the block's full width, so its right side takes the block's border.
  EXPECT_TRUE(Holds(cells[1], "border-left: " + std::to_string(own) + "px solid;")) << cells[1];
  EXPECT_TRUE(Holds(cells[1], "border-right: " + std::to_string(block) + "px")) << cells[1];
  EXPECT_TRUE(Holds(cells[0], R"(bordercolor="#008000")")) << cells[0];
}

// ----- Rows

TEST_F(HtmlExport, GapsOfTwoPixelsAreAbsorbedAndLargerOnesGetARow) {
  // Each pair is a gap in pixels and the number of table rows expected: two for the fields, and a
  // third for the gap once it is too large to absorb.
  for (const auto& [gap, rows] : {std::pair{2, 2u}, std::pair{3, 3u}}) {
    SCOPED_TRACE(gap);
    ScratchDir dir;
    // Every turn builds its own report, device and folder, because fields added for the first gap
    // would otherwise still be there for the second.
    TQuillory report(nullptr);
    report.SetChannel(chHTML);
    report.SetReportName("Gaps.qnd");
    report.ReportDir = dir.Path().string();
    report.WantProgressMessages = false;
    QueueDevice<THtmlDevice> device(report);
    ExportReport holder(device, report);
    holder.holder.Document().SetPPaperWidth(800);
    Place(*holder.detail, 0, 0, 800, 40 + gap);
    Place(holder.AddField("Top", dtString), 0, 0, 800, 20);
    Place(holder.AddField("Below", dtString), 0, 20 + gap, 800, 20);
    device.Pages = [&](QueueDevice<THtmlDevice>& d) {
      d.StartPage();
      holder.ExportRow(d, {"one", "two"});
    };
    report.ChannelParams = {};
    device.Print();
    const auto written = TableRows(device.FileName);
    ASSERT_EQ(written.size(), rows);
    // The extra row stands between the two field rows and is exactly as high as the gap.
    if (gap == 3) {
      EXPECT_TRUE(Holds(written[1], R"(height="3")")) << written[1];
    }
  }
}

TEST_F(HtmlExport, AnEmptyRowUnderThreeColumnsIsSplitIntoTheirWidths) {
  TReportBlock& header = Block("GroupHeader1", 40, 700, 20);
  // This block has no fields, so nothing in it suggests any columns; the widths must come from the
  // row above.
  TReportBlock& gap = Block("GroupFooter1", 40, 700, 10);
  Field("A", 0, 0, 200, 20, &header);
  Field("B", 200, 0, 300, 20, &header);
  Field("C", 500, 0, 200, 20, &header);
  onPage_ = [&](QueueDevice<THtmlDevice>& d, int) {
    Row(d, header, 0, {"a", "b", "c"});
    // The header is 20 high, so the footer at 20 follows directly and no gap row comes between
    // them.
    Row(d, gap, 20, {});
  };
  const std::string file = Export({});
  const auto rows = TableRows(file);
  ASSERT_EQ(rows.size(), 2u);
  auto widths = [](const std::string& row) {
    std::vector<std::string> found;
    const std::regex width(R"(width="(\d+)%")");
    for (std::sregex_iterator it(row.begin(), row.end(), width), end; it != end; ++it)
      found.push_back((*it)[1]);
    return found;
  };
  EXPECT_EQ(widths(rows[1]), widths(rows[0]));
  // Shares of the 800 pixel paper: the left margin 40 is 5%, the fields 200, 300 and 200 are 25%,
  // 37.5% and 25%, and the remaining 60 are 7.5%. Each is rounded by itself, so the numbers add up
  // to 101.
  EXPECT_EQ(widths(rows[0]), (std::vector<std::string>{"5", "25", "38", "25", "8"}));
  // The same columns: one table.
  EXPECT_EQ(Occurrences(ReadWholeFile(file).value_or(""), "<table"), 1u);
}

TEST_F(HtmlExport, DetailFieldsChainedAtTheTopMakeOneTable) {
  TReportField& a = Field("A", 0, 0, 200, 20);
  TReportField& b = Field("B", 200, 0, 300, 20);
  // The second field hangs on the first, which makes the two a chain of columns.
  b.SetAnchor(&a, asLeft);
  onPage_ = [&](QueueDevice<THtmlDevice>& d, int) {
    for (int i = 0; i < 3; ++i) Row(d, *holder_.detail, 20 * i, {"a" + std::to_string(i), "b"});
  };
  Export({});
  // The device keeps its choice of layout after the export, so it can be looked at here.
  EXPECT_TRUE(device_.TabularMode);
  EXPECT_EQ(device_.ColumnFields, (std::vector<TReportField*>{&a, &b}));
  // A field below the top: no table layout.
  a.SetPY(5);
  ScratchDir dir;
  Export({"FileName=" + dir.File("Again.htm")});
  EXPECT_FALSE(device_.TabularMode);
}

// ----- Pages, navigator, template

TEST_F(HtmlExport, TheNavigatorShowsAWindowOfPageNumbers) {
  // The labels come from the bound language library, so the expected text follows the language
  // instead of being fixed here.
  const std::string prev = LangStr(Msg::PreviousPage), next = LangStr(Msg::NextPage),
                    page = LangStr(Msg::PageText);
  auto link = [&](int n, const std::string& text) {
    return "<a href=\"r_" + page + std::to_string(n) + ".htm\">" + text + "</a>";
  };
  const std::string middle = THtmlDevice::MakeNavigator("/x/r.htm", 15, 30, 20, prev, next);
  std::string numbers;
  // A window of 20 numbers around page 15 runs from 6 to 25. Pages 1 and 30 lie outside it and are
  // linked separately, set off by dots.
  for (int i = 6; i <= 25; ++i)
    numbers += " | " + (i == 15 ? "<strong>15</strong>" : link(i, std::to_string(i)));
  EXPECT_EQ(middle, "<p align=\"center\">[ " + link(14, prev) + " | " + link(1, "1") + " | ..." +
                        numbers + " | ... | " + link(30, "30") + " | " + link(16, next) + " ]</p>");
  // A single page has nowhere to go, so only the brackets remain.
  EXPECT_EQ(THtmlDevice::MakeNavigator("r.htm", 1, 1, 20, prev, next),
            "<p align=\"center\">[  ]</p>");
  // The first page has no link back, and as the window covers both pages there are no dots and no
  // separate links to the first and last page.
  EXPECT_EQ(THtmlDevice::MakeNavigator("r.htm", 1, 2, 20, prev, next),
            "<p align=\"center\">[ <strong>1</strong> | " + link(2, "2") + " | " + link(2, next) +
                " ]</p>");
  // With both flags on, the name keeps its folder and gets the page number; with both off it loses
  // both. The picture folder follows the same pattern and ends with a slash.
  EXPECT_EQ(THtmlDevice::PageFileName("/x/r.htm", 3, true, true), "/x/r_" + page + "3.htm");
  EXPECT_EQ(THtmlDevice::PageFileName("/x/r.htm", 3, false, false), "r.htm");
  EXPECT_EQ(THtmlDevice::ImageDir("/x/r.htm", 3, true, true),
            "/x/r_" + page + "3_" + LangStr(Msg::FilesText) + "/");
  EXPECT_EQ(THtmlDevice::ImageDir("/x/r.htm", 3, false, false),
            "r_" + LangStr(Msg::FilesText) + "/");
}

TEST_F(HtmlExport, APageExportWritesAFileAPageEachWithItsNavigator) {
  Field("Name", 0, 0, 300, 20);
  onPage_ = [&](QueueDevice<THtmlDevice>& d, int page) {
    Row(d, *holder_.detail, 50, {"Page " + std::to_string(page)});
  };
  pages_ = 30;
  Export({"MultiPage=1", "Navigator=7"});  // 7 acts as 3: top and bottom
  const std::string page = LangStr(Msg::PageText);
  ASSERT_EQ(report_.ExportedFiles.size(), 30u);
  // The list counts from 0, so entry 14 is page 15.
  EXPECT_EQ(report_.ExportedFiles[14], dir_.File("Sales_" + page + "15.htm"));
  EXPECT_FALSE(fs::exists(dir_.File("Sales.htm")));
  const std::string fifteen = ReadWholeFile(report_.ExportedFiles[14]).value_or("");
  EXPECT_EQ(Occurrences(fifteen, "<p align=\"center\">[ "), 2u);
  const HtmlDom dom = ParseHtml(report_.ExportedFiles[14]);
  EXPECT_TRUE(dom.problems.empty()) << dom.problems.front();
  std::vector<std::string> targets;
  for (const std::string& a : dom.attributes)
    if (a.rfind("a href=", 0) == 0) targets.push_back(a.substr(7));
  auto file = [&](int n) { return "Sales_" + page + std::to_string(n) + ".htm"; };
  // The links of one navigator in the order written: previous, first, the window without the
  // current page, last, next. That makes 2 + 19 + 2 = 23.
  std::vector<std::string> expected = {file(14), file(1)};
  for (int i = 6; i <= 25; ++i)
    if (i != 15) expected.push_back(file(i));
  expected.push_back(file(30));
  expected.push_back(file(16));
  // The navigator at the bottom repeats the same links, so only the first set is compared. Taking
  // the smaller size keeps resize from padding a short list with empty strings.
  targets.resize(std::min(targets.size(), expected.size()));
  EXPECT_EQ(targets, expected);
  EXPECT_TRUE(Holds(dom.text, "Page 15")) << dom.text;
  EXPECT_TRUE(Holds(fifteen, " " + page + " 15</title>")) << fifteen.substr(0, 400);

  // One page exported page by page: its file, and brackets for a navigator.
  pages_ = 1;
  ScratchDir one;
  Export({"MultiPage=1", "Navigator=1", "FileName=" + one.File("report.htm")});
  // The page number is part of the name even when there is just one page.
  ASSERT_EQ(report_.ExportedFiles, std::vector<std::string>{one.File("report_" + page + "1.htm")});
  EXPECT_TRUE(
      Holds(ReadWholeFile(report_.ExportedFiles[0]).value_or(""), "<p align=\"center\">[  ]</p>"));
}

TEST_F(HtmlExport, ATemplateHoldsThePagesWhereItsPlaceholderStands) {
  Field("Name", 0, 0, 300, 20);
  onPage_ = [&](QueueDevice<THtmlDevice>& d, int page) {
    Row(d, *holder_.detail, 50, {"Row " + std::to_string(page)});
  };
  pages_ = 2;
  // The stream is a temporary that closes at the end of this statement, so the whole template is
  // on disk before the export reads it.
  std::ofstream(dir_.File("site.htm"))
      << "<!DOCTYPE html>\n<html><head><title>Site</title></head>\n"
         "<body><h1>Our sales</h1><div id=\"r\"><#Report></div>\n<p>Tail</p>"
         "</body></html>\n";
  const std::string file = Export({"Template=" + dir_.File("site.htm")});
  const std::string text = ReadWholeFile(file).value_or("");
  // A result of 0 from this search means that the text begins with the template's head. The
  // template's plain line feeds come out as CR LF.
  EXPECT_EQ(text.rfind("<!DOCTYPE html>\r\n<html><head><title>Site</title></head>\r\n"
                       "<body><h1>Our sales</h1><div id=\"r\">\r\n",
                       0),
            0u)
      << text.substr(0, 300);
  EXPECT_TRUE(Holds(text, "</table></div>\r\n</div>\r\n<p>Tail</p></body></html>\r\n"));
  EXPECT_EQ(Occurrences(text, "<br>"), 5u);  // between the two pages
  const HtmlDom dom = ParseHtml(file);
  EXPECT_TRUE(Holds(dom.text, "Our sales Row 1 Row 2 Tail")) << dom.text;
}

// A template that cannot be read or has no placeholder, a font the size
// steps cannot show, a run that fails half-way: an error with its number
// and nothing left on disk, the page files and picture folders too.
TEST_F(HtmlExport, AFailedExportLeavesNoPageNorPicture) {
  TReportField& name = Field("Name", 0, 0, 300, 20);
  TReportField& picture = Field("Logo", 300, 0, 100, 20, nullptr, dtImage);
  picture.AssignImage(std::make_shared<Picture>(8, 8, Picture::PixelFormat::pf24bit, 0xFF0000));
  // The picture's rectangle is in page coordinates: the block starts at 40 and the field at 300,
  // hence 340, with 8 pixels each way for the picture.
  picture.ImageRect = {340, 50, 348, 58};
  onPage_ = [&](QueueDevice<THtmlDevice>& d, int page) {
    // The font size is what breaks the run. It changes on page 2, so page 1 and its picture have
    // already been printed when the error comes.
    if (page == 2) name.Font.Size = 300;
    d.PrintElementImage(picture);
    Row(d, *holder_.detail, 50, {"Row " + std::to_string(page), ""});
  };
  std::ofstream(dir_.File("bare.htm")) << "<html><body></body></html>";
  pages_ = 3;
  const struct {
    std::vector<std::string> options;
    int number;
  } cases[] = {
      {{"Template=missing.htm"}, Msg::FileNotFound},
      {{"Template=" + dir_.File("bare.htm")}, Msg::ReportTagNotFound},
      {{"MultiPage=1", "Navigator=3"}, Msg::InternalError},
      {{}, Msg::InternalError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "one file" : c.options[0]);
    // The failing cases leave the size at 300, and without this the next one would already break
    // on its first page.
    name.Font.Size = 10;
    try {
      Export(c.options);
      ADD_FAILURE() << "no error";
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), c.number);
      if (c.number == Msg::InternalError) {
        EXPECT_TRUE(Holds(e.what(), "THtmlDevice.RelativeFontSize"));
      }
    }
    // The listing includes hidden names and folders, so a leftover working file would show up too.
    // The template made above is the one entry that may remain.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_.Path()))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"bare.htm"});
    EXPECT_TRUE(report_.ExportedFiles.empty());
  }
}

// A run that fails after it wrote pictures leaves the previous export whole:
// its pages and every picture they show. The next good run replaces both,
// and the pictures only the earlier one showed go.
TEST_F(HtmlExport, AFailedExportLeavesThePreviousOneWhole) {
  TReportField& name = Field("Name", 0, 0, 300, 20);
  TReportField& picture = Field("Logo", 300, 0, 100, 20, nullptr, dtImage);
  picture.AssignImage(std::make_shared<Picture>(8, 8, Picture::PixelFormat::pf24bit, 0xFF0000));
  picture.ImageRect = {340, 50, 348, 58};
  bool fail = false;
  onPage_ = [&](QueueDevice<THtmlDevice>& d, int page) {
    // Set on every page, so that the size goes back to normal on pages and runs that should
    // succeed.
    name.Font.Size = fail && page == 2 ? 300 : 10;
    d.PrintElementImage(picture);
    Row(d, *holder_.detail, 50, {"Row " + std::to_string(page), ""});
  };
  // Checks that a page shows a picture and that the parser could open each one it names. Without
  // the second check a page that had lost its pictures would pass as well.
  const auto whole = [](const std::vector<std::string>& pages) {
    for (const std::string& page : pages) {
      const HtmlDom dom = ParseHtml(page);
      EXPECT_TRUE(dom.problems.empty()) << page << ": " << dom.problems.front();
      EXPECT_TRUE(Holds(ReadWholeFile(page).value_or(""), "<img src=")) << page;
    }
  };
  const std::string folder = dir_.File("Sales_" + LangStr(Msg::FilesText));
  for (const bool multiPage : {false, true}) {
    SCOPED_TRACE(multiPage ? "a file a page" : "one file");
    const std::vector<std::string> options = {multiPage ? "MultiPage=1" : "MultiPage=0"};
    pages_ = 3;
    fail = false;
    Export(options);
    // A copy is needed because the next Export empties the list.
    const std::vector<std::string> pages = report_.ExportedFiles;
    ASSERT_EQ(pages.size(), multiPage ? 3u : 1u);
    std::vector<std::string> texts;
    for (const std::string& page : pages) texts.push_back(ReadWholeFile(page).value_or(""));

    fail = true;
    EXPECT_THROW(Export(options), ECorvalenError);
    // Reading gives no value for a missing file, which differs from any text, so a deleted page
    // fails here just like a changed one.
    for (std::size_t i = 0; i < pages.size(); ++i)
      EXPECT_EQ(ReadWholeFile(pages[i]), texts[i]) << pages[i];
    whole(pages);

    // The good run has one page instead of three, so pictures that only the earlier pages showed
    // are no longer needed.
    pages_ = 1;
    fail = false;
    report_.PassState = 1;  // the failed run left it aborted
    device_.ForgetFailure();
    Export(options);
    whole({report_.ExportedFiles.front()});
    // The folder looked at here belongs to the single file. With a file a page, each page has a
    // folder named after its own number.
    if (!multiPage) {
      std::vector<std::string> pictures;
      for (const auto& entry : fs::directory_iterator(folder))
        pictures.push_back(entry.path().filename().string());
      EXPECT_EQ(pictures, std::vector<std::string>{"Detail_Logo.bmp"});
    }
    for (const auto& entry : fs::directory_iterator(dir_.Path()))
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
}

// A run serving a web site reads its template in the report's folder only.
TEST_F(HtmlExport, AConfinedRunRefusesATemplateOutsideItsFolders) {
  // The root path is a setting of the whole process, so a destructor takes it back however the
  // test ends; otherwise later tests would be confined as well.
  struct SiteRun {
    explicit SiteRun(const std::string& root) { ProcessSetup().qyWebsiteRootPath = root; }
    ~SiteRun() { ProcessSetup().qyWebsiteRootPath.clear(); }
  } site(dir_.Path().string() + "/");
  // This template exists and has its placeholder, so its place is the only reason to refuse it.
  ScratchDir other;
  std::ofstream(other.File("site.htm")) << "<html><body><#Report></body></html>";
  // One name is absolute, the other climbs out of the folder. The second file is never created
  // here, yet the error is about the folder, so the place is checked before the file is looked
  // for.
  for (const std::string& name : {other.File("site.htm"), std::string("../site.htm")}) {
    SCOPED_TRACE(name);
    try {
      Export({"Template=" + name});
      ADD_FAILURE() << "read";
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), Msg::FileOutsideAllowedFolders);
    }
    EXPECT_TRUE(fs::is_empty(dir_.Path()));
  }
}

TEST_F(HtmlExport, PicturesGoBesideThePageNumberedWhenTheirNameRepeats) {
  TReportField& logo = Field("Logo", 0, 0, 100, 40, nullptr, dtImage);
  logo.AssignImage(std::make_shared<Picture>(30, 20, Picture::PixelFormat::pf24bit, 0x2060C0));
  logo.ImageRect = {40, 0, 70, 20};
  onPage_ = [&](QueueDevice<THtmlDevice>& d, int) {
    // The same field is printed twice on one page, so both pictures would have the same name; the
    // second one gets a 1 after it.
    for (int row = 0; row < 2; ++row) {
      // The second rectangle is 40 lower, from 40 to 60, in line with the row printed next.
      logo.ImageRect = {40, 40 * row, 70, 40 * row + 20};
      d.PrintElementImage(logo);
      Row(d, *holder_.detail, 40 * row, {""});
    }
  };
  for (const char* ext : {".bmp", ".jpg"}) {
    SCOPED_TRACE(ext);
    const std::string file =
        Export({std::string("BmpAsJpg=") + (ext == std::string(".jpg") ? "1" : "0")});
    const std::string folder = LangStr(Msg::FilesText);
    for (const char* n : {"", "1"})
      EXPECT_TRUE(fs::exists(dir_.File("Sales_" + folder + "/Detail_Logo" + n + ext))) << n;
    const HtmlDom dom = ParseHtml(file);
    EXPECT_TRUE(dom.problems.empty()) << dom.problems.front();
    // The second picture must be shown exactly once: sharing the first file for both rows would
    // give 0.
    EXPECT_EQ(std::count(dom.attributes.begin(), dom.attributes.end(),
                         "img src=Sales_" + folder + "/Detail_Logo1" + ext),
              1);
    // The width comes from the picture's rectangle, 70 - 40 = 30, and not from the field, which is
    // 100 wide.
    EXPECT_NE(std::find(dom.attributes.begin(), dom.attributes.end(), "img width=30"),
              dom.attributes.end());
  }
}

// Data written to fool a browser stays text: html5lib's DOM holds no
// element or attribute that came from the data, and chromium runs nothing
// (the scripts would write words that appear nowhere in the data).
TEST_F(HtmlExport, HostileDataIsShownAsTextAndNothingRuns) {
  const std::vector<std::string> values = {
      "<script>document.write(String.fromCharCode(80,87,78,69,68))</script>",
      "\"><img src=x onerror=\"document.body.append(String.fromCharCode(88,83,83,82,65,78))\">",
      "Fish & chips <b>",
      std::string("bell\x07 nul\x01 \xff\xfe end"),
  };
  TReportField* fields[4];
  // Four fields of 20 pixels stacked one under the other, which is why the detail block is made 80
  // high further down.
  for (int i = 0; i < 4; ++i) fields[i] = &Field("F" + std::to_string(i), 0, 20 * i, 700, 20);
  fields[2]->SetInteractive(true);
  fields[2]->HyperlinkKind = lkInternet;
  fields[2]->Hyperlink = "javascript:document.write(String.fromCharCode(76,73,78,75,69,68))";
  fields[3]->SetInteractive(true);
  // Browsers drop tabs from an address before they read its scheme, so this one would act as a
  // javascript address if it were written as a link.
  fields[3]->Hyperlink = "java\tscript:alert(1)";
  Place(*holder_.detail, 40, 0, 700, 80);
  holder_.holder.Document().Title.SetValue("<script>x</script> Sales");
  onPage_ = [&](QueueDevice<THtmlDevice>& d, int) { Row(d, *holder_.detail, 40, values); };
  // The quote and bracket at the start would end an attribute and its tag if the option were
  // copied into the page as it is.
  const std::string file = Export({"ContextId=\"><script>y</script>"});
  const HtmlDom dom = ParseHtml(file);
  // These are the elements the page itself may use. There is no a, b, img or script among them, so
  // one made from the data is reported.
  const std::set<std::string> allowed = {"html",     "head", "title",        "meta",  "body",
                                         "basefont", "div",  "table",        "tbody", "tr",
                                         "td",       "br",   "DOCUMENT_ROOT"};
  for (const std::string& tag : dom.tags) EXPECT_TRUE(allowed.count(tag)) << tag;
  for (const std::string& a : dom.attributes) {
    // Cuts off the element name, so "td width=5" is checked as "width=5". Names starting with "on"
    // are event handlers, and no link is expected because both addresses above are scripts.
    const std::string name = a.substr(a.find(' ') + 1);
    EXPECT_NE(name.rfind("on", 0), 0u) << a;
    EXPECT_NE(name.rfind("href", 0), 0u) << a;
  }
  // The two control characters come out as the replacement character U+FFFD, while the bytes FF
  // and FE are read as single characters and become ÿ and þ.
  for (const char* text : {"<script>document.write(String.fromCharCode(80,87,78,69,68))</script>",
                           "\"><img src=x onerror=", "Fish & chips <b>",
                           "bell\xEF\xBF\xBD nul\xEF\xBF\xBD \xC3\xBF\xC3\xBE end"})
    EXPECT_TRUE(Holds(dom.text, text)) << text << " in " << dom.text;

  // The browser prints the page as it stands after loading, so anything a script had added would
  // be in this output.
  const auto dump = Chromium({"--dump-dom", "file://" + file});
  ASSERT_EQ(dump.exitCode, 0) << dump.output;
  // Shows that the page was really loaded; an empty output would also hold none of the words
  // looked for next.
  EXPECT_TRUE(Holds(dump.output, "Fish &amp; chips")) << dump.output;
  for (const char* ran : {"PWNED", "XSSRAN", "LINKED"})
    EXPECT_FALSE(Holds(dump.output, ran)) << ran;
  const std::string shot = LUMI_TEST_BINARY_DIR "/html_hostile_data.png";
  // Removes the picture of an earlier run, which would otherwise pass for a new one.
  fs::remove(shot);
  const auto screenshot =
      Chromium({"--screenshot=" + shot, "--window-size=900,400", "file://" + file});
  EXPECT_EQ(screenshot.exitCode, 0) << screenshot.output;
  // The size is asked for only when the file exists, because file_size throws for a missing one. A
  // missing file then counts as 0 and fails the check.
  EXPECT_GT(fs::exists(shot) ? fs::file_size(shot) : 0, 1000u);
}

}  // namespace
}  // namespace qy
