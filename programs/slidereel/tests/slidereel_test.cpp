// The viewer's rules without a window, and its window driven with QTest on
// programs made of the built body: the demo's SalesByRegion made
// self-displaying by the archive device, and the archives make_programs.py
// appends. Links go to the tree's xdg-open recorder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/fonts/font_service.h"
#include "platform/utf8.h"
#include "programs/slidereel/leafcabinet.h"
#include "programs/slidereel/slide_rules.h"
#include "programs/slidereel/slide_search_form.h"
#include "programs/slidereel/slide_viewer_form.h"
#include "report/run/quillory.h"

namespace qy::slidereel {
namespace {

namespace fs = std::filesystem;

// The programs make_programs.py writes, made once for the whole binary.
const fs::path& Programs() {
  static const fs::path folder = [] {
    const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "test_programs";
    const auto made = testing::RunTool({"/usr/bin/python3", SLIDEREEL_MAKE_PROGRAMS, SLIDEREEL_BODY,
                                        SLIDEREEL_DUMP, out.string()});
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return out;
  }();
  return folder;
}

int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return 0;
}

TEST(SlideRules, TypedZoomIsHeldLikeClicks) {
  const struct {
    const char* typed;
    long double zoom;
  } cases[] = {{"250", 2.5L}, {"9999", 3.0L},    {"5", 0.1L}, {"abc", 1.0L},
               {"0", 1.0L},   {"1 5 0 %", 1.5L}, {"", 1.0L},  {"99999999999999999999", 3.0L}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(double(TypedZoom(c.typed)), double(c.zoom)) << c.typed;
  const struct {
    long double from;
    bool left;
    long double to;
  } clicks[] = {{1.0L, true, 1.1L}, {1.0L, false, 0.9L}, {3.0L, true, 3.0L}, {0.1L, false, 0.1L}};
  for (const auto& c : clicks)
    EXPECT_DOUBLE_EQ(double(ClickedZoom(c.from, c.left)), double(c.to)) << double(c.from);
  EXPECT_EQ(ZoomCaption(2.5L), "250 %");
}

TEST(SlideRules, OnlyWebAndMailLinksOpenAsOneArgument) {
  TSlideLinkOpener opener;
  std::vector<std::string> asked;
  std::vector<std::vector<std::string>> started;
  opener.HandlerOf = [&](const std::string& scheme) {
    asked.push_back(scheme);
    return scheme == "ftp" ? std::string() : "browser.desktop";
  };
  opener.Start = [&](const std::vector<std::string>& argv) {
    started.push_back(argv);
    return true;
  };
  const std::string hostile = "https://example.org/a?q=\"x\";rm -rf ~ $(id)";
  const struct {
    std::string link;
    int message;  // 0: opened
  } cases[] = {{hostile, 0},
               {"HTTP://example.org", 0},
               {"mailto:someone@example.org", 0},
               {"ftp://example.org/f", Msg::InternetToolNotFound},
               {"javascript:alert(1)", Msg::UnsupportedLinkProtocol},
               {"file:///bin/sh", Msg::UnsupportedLinkProtocol},
               {"news:comp.lang", Msg::UnsupportedLinkProtocol},
               {":http://x", Msg::UnsupportedLinkProtocol},
               {"example.org", Msg::UnsupportedLinkProtocol}};
  for (const auto& c : cases) EXPECT_EQ(ErrorOf([&] { opener.Open(c.link); }), c.message) << c.link;
  EXPECT_EQ(asked, (std::vector<std::string>{"http", "https", "ftp", "mailto"}))
      << "each scheme's handler is asked once";
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", hostile}));
}

TEST(SlideReader, GroupNodesAndKeywordSearch) {
  TLeafcabinet reader;
  reader.Open((Programs() / "sales.exe").string());
  EXPECT_EQ(reader.GetTitle(), "Sales");
  const std::vector<TLeafGroup> groups = reader.Groups();
  // Nord 2023, Nord 2024, Sud 2024: the second record adds only its year.
  const std::vector<TGroupNode> nodes = GroupNodes(groups, reader.KeyCount());
  std::vector<std::tuple<int, std::string>> shape;
  for (const TGroupNode& n : nodes) shape.emplace_back(n.Parent, n.Text);
  EXPECT_EQ(shape, (std::vector<std::tuple<int, std::string>>{
                       {-1, "Nord"}, {0, "2023"}, {0, "2024"}, {-1, "Sud"}, {3, "2024"}}));
  EXPECT_EQ(reader.PageOfKeys(*groups[2].Keys), 3);
  // Groups out of key order are walked as the file holds them, and a group's
  // page is still found by its keys.
  reader.Open((Programs() / "file_order.exe").string());
  EXPECT_EQ(reader.GetTitle(), "Ordre|\u00a7du fichier") << "the whole field below version 3";
  const std::vector<TLeafGroup> unordered = reader.Groups();
  shape.clear();
  for (const TGroupNode& n : GroupNodes(unordered, reader.KeyCount()))
    shape.emplace_back(n.Parent, n.Text);
  EXPECT_EQ(shape, (std::vector<std::tuple<int, std::string>>{
                       {-1, "Sud"}, {0, "2024"}, {-1, "Nord"}, {2, "2023"}, {2, "2024"}}));
  for (const TLeafGroup& g : unordered) EXPECT_EQ(reader.PageOfKeys(*g.Keys), g.Page);
  reader.Open((Programs() / "sales.exe").string());
  const struct {
    const char* prefix;
    std::vector<std::string> words;
  } searches[] = {{"", {"alpha", "beta", "Nord"}}, {"B", {"beta"}}, {"n", {"Nord"}}, {"x", {}}};
  for (const auto& s : searches) {
    std::vector<std::string> words;
    for (int i : KeywordsStartingWith(reader.Keywords(), s.prefix))
      words.push_back(reader.Keywords()[std::size_t(i)].Word);
    EXPECT_EQ(words, s.words) << s.prefix;
  }
}

// A keyword's place on a page is where a text holds it as a whole word, as
// the archive's index made it: accents removed, lower case.
TEST(SlideRules, AKeywordIsFoundWhereAPageWritesItAsAWord) {
  page::PageDisplayList sheet;
  auto write = [&](std::int32_t x, std::int32_t y, const std::string& text) {
    page::TextRecord record;
    record.Origin = {x, y};
    record.Text = text;
    record.Font.EmHeight = 16;
    record.Advances.assign(utf8::Length(text), 10);
    sheet.Records.push_back(record);
  };
  write(100, 200, "Valérie Aurélie");
  write(50, 400, "Centre-Val de Loire");
  write(30, 600, "ÉPICERIE \"Chez Loïc\"; dépôt");
  const struct {
    const char* keyword;
    std::optional<page::TRect> place;
  } cases[] = {
      {"aurelie", page::TRect{180, 200, 250, 220}},
      {"AURÉLIE", page::TRect{180, 200, 250, 220}},  // a word kept in another case
      {"val", page::TRect{120, 400, 150, 420}},      // not the start of "Valérie"
      {"epicerie", page::TRect{30, 600, 110, 620}},
      {"loic", page::TRect{180, 600, 220, 620}},
      {"depot", page::TRect{250, 600, 300, 620}},
      {"vale", std::nullopt},  // inside a word only
      {"zinc", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto place = KeywordPlace(sheet, c.keyword);
    EXPECT_EQ(place.has_value(), c.place.has_value()) << c.keyword;
    if (place && c.place) {
      EXPECT_EQ(*place, *c.place) << c.keyword << ": " << place->Left << "," << place->Top << " "
                                  << place->Right << "," << place->Bottom;
    }
  }
}

// ----- The window

bool WaitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }

void Shoot(QWidget& window, const std::string& name) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) return;
  const fs::path folder = fs::path(run) / "screenshots";
  fs::create_directories(folder);
  QApplication::processEvents();
  EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / (name + ".png")).string())));
}

class SlideWindow : public testing::DictionaryTest {
 protected:
  void SetUp() override {
    fonts::FontService::Instance();  // before the fixture's XDG folders
    DictionaryTest::SetUp();
    UseFrenchLanguage();
    TDataCursor cursor;
    cursor.SetConnectorName("TextFile");
    cursor.RegisterDatabase("Demo", (fs::path(LUMI_SOURCE_DIR) / "demo/data").string(), "", "",
                            false);
    repository_->Open();
    repository_->SetReportLanguage("fr");
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    run_->Language = LanguageTexts(Process().Language);
    fs::copy_file(fs::path(LUMI_SOURCE_DIR) / "demo/SalesByRegion.qnd",
                  folder_ / "SalesByRegion.qnd");
    // The archive device copies the viewer's body from the suite's bin.
    fs::create_symlink(SLIDEREEL_BODY, suite_ / "bin" / "slidereel.dat");
  }
  void TearDown() override {
    run_->Language = {};
    UnbindLanguageLibrary();
    DictionaryTest::TearDown();
  }
  // SalesByRegion as a self-displaying program, pages `first` to `last`
  // (0: to the end).
  std::string MakeSalesProgram(const std::string& name, int first, int last) {
    TQuillory report(nullptr);
    report.Repository = repository_.get();
    report.ReportDir = folder_.string();
    report.SetReportName("SalesByRegion.qnd");
    report.CommonParams().ParamByName("Du").SetAsString("01/01/2024");
    report.CommonParams().ParamByName("Au").SetAsString("30/06/2024");
    report.SetStartPage(first);
    report.SetEndPage(last);
    report.SetChannel(chArchive);
    report.ChannelParams = {"FileName=" + (folder_ / name).string(), "Standalone=1"};
    report.RunReport();
    EXPECT_EQ(report.ExportedFiles.size(), 1u);
    return report.ExportedFiles.empty() ? std::string() : report.ExportedFiles.front();
  }
  // The viewer's window over a program, its errors kept instead of boxes.
  std::unique_ptr<TSlideViewerForm> Show(TLeafcabinet& reader, const std::string& program) {
    reader.Open(program);
    auto form = std::make_unique<TSlideViewerForm>(reader);
    form->ShowError = [this](const std::string& message) { errors_.push_back(message); };
    form->resize(1000, 760);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }
  std::vector<std::string> errors_;
};

TEST_F(SlideWindow, SalesByRegionNavigationZoomAndKeywords) {
  // One page: nothing to navigate.
  TLeafcabinet single;
  auto one = Show(single, MakeSalesProgram("One.exe", 1, 1));
  ASSERT_EQ(single.PageCount(), 1);
  for (QWidget* w : std::initializer_list<QWidget*>{one->btFirst, one->btPrevious, one->btNext,
                                                    one->btLast, one->edPage})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  one.reset();

  TLeafcabinet reader;
  auto form = Show(reader, MakeSalesProgram("Sales.exe", 0, 0));
  ASSERT_GT(reader.PageCount(), 2);
  EXPECT_EQ(form->windowTitle().toStdString(), reader.GetTitle());
  EXPECT_EQ(form->CurrentPage(), 1);
  EXPECT_FALSE(form->btPrevious->isEnabled());
  EXPECT_TRUE(form->btNext->isEnabled());
  QTest::mouseClick(form->btLast, Qt::LeftButton);
  EXPECT_EQ(form->CurrentPage(), reader.PageCount());
  EXPECT_FALSE(form->btNext->isEnabled());
  QTest::mouseClick(form->btFirst, Qt::LeftButton);
  EXPECT_EQ(form->CurrentPage(), 1);
  Shoot(*form, "slidereel_sales_100");

  // Typed zoom: as typed up to 300 %, held there beyond.
  const struct {
    const char* typed;
    long double zoom;
    const char* shown;
  } typed[] = {{"250", 2.5L, "250 %"}, {"9999", 3.0L, "300 %"}};
  auto settled = [&] { return !form->tmZoomEntry.isActive() && !form->tmZoomDisplay.isActive(); };
  for (const auto& t : typed) {
    ASSERT_TRUE(WaitFor(settled));
    form->cbZoom->lineEdit()->clear();
    QTest::keyClicks(form->cbZoom->lineEdit(), t.typed);
    EXPECT_TRUE(WaitFor([&] { return form->Zoom() == t.zoom; })) << t.typed;
    EXPECT_TRUE(WaitFor([&] { return form->cbZoom->currentText() == t.shown; }))
        << form->cbZoom->currentText().toStdString();
  }
  // Clicks on the page (outside any area) from 100 %.
  ASSERT_TRUE(WaitFor(settled));
  form->cbZoom->setCurrentIndex(7);  // "100 %" chosen from the list
  emit form->cbZoom->activated(7);
  ASSERT_EQ(form->Zoom(), 1.0L);
  const QPoint inside = form->PageRect().topLeft() + QPoint(5, 5);
  QTest::mouseClick(form->paintBox, Qt::LeftButton, {}, inside);
  EXPECT_DOUBLE_EQ(double(form->Zoom()), 1.1);
  QTest::mouseClick(form->paintBox, Qt::RightButton, {}, inside);
  QTest::mouseClick(form->paintBox, Qt::RightButton, {}, inside);
  EXPECT_DOUBLE_EQ(double(form->Zoom()), 0.9);

  // The search goes to the first page of a word; F3 in the zoom box follows it.
  ASSERT_TRUE(form->btSearch->isEnabled());
  EXPECT_FALSE(form->btSearchNext->isEnabled());
  int chosen = -1;
  for (std::size_t i = 0; i < reader.Keywords().size() && chosen < 0; ++i)
    if (reader.Keywords()[i].Pages.size() >= 3 && reader.Keywords()[i].Pages[0] > 1)
      chosen = int(i);
  ASSERT_GE(chosen, 0);
  const std::vector<std::int32_t> pages = reader.Keywords()[std::size_t(chosen)].Pages;
  form->AskKeyword = [&] { return chosen; };
  QTest::mouseClick(form->btSearch, Qt::LeftButton);
  EXPECT_EQ(form->CurrentPage(), pages[0]);
  EXPECT_TRUE(form->btSearchNext->isEnabled());
  // The zoom box holds the focus after every page shown.
  ASSERT_TRUE(form->focusWidget() == form->cbZoom ||
              form->focusWidget() == form->cbZoom->lineEdit());
  QTest::keyClick(form->cbZoom->lineEdit(), Qt::Key_F3);
  EXPECT_EQ(form->CurrentPage(), pages[1]);
  QTest::keyClick(form->cbZoom->lineEdit(), Qt::Key_F3);
  EXPECT_EQ(form->CurrentPage(), pages[2]);

  // The groups' tree: the title, then the report's groups.
  ASSERT_TRUE(form->tvGroups->isVisible());
  EXPECT_GT(form->tvGroups->topLevelItem(0)->childCount(), 0);
  Shoot(*form, "slidereel_sales_keyword");

  // The search dialog as the user sees it.
  TSlideSearchForm search(reader, form.get());
  search.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&search));
  EXPECT_EQ(search.lbWords->count(), int(reader.Keywords().size()));
  Shoot(search, "slidereel_search");
  EXPECT_TRUE(errors_.empty());
}

// The viewer as a person starts it, maximised on a desktop (its own test
// runs it on Xvfb at 1600x1000 with a window manager, which maximises the
// window after it has shown).
class SlideDesktop : public SlideWindow {};

// The longest run of white pixels of an image's row.
int WhiteRun(const QImage& image, int y) {
  int longest = 0, run = 0;
  for (int x = 0; x < image.width(); ++x) {
    run = image.pixelColor(x, y) == Qt::white ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

TEST_F(SlideDesktop, OpensWithItsWholeSheetAndSearchBringsEachHitIntoView) {
  TLeafcabinet reader;
  reader.Open(MakeSalesProgram("Sales.exe", 0, 0));
  TSlideViewerForm form(reader);
  form.ShowError = [this](const std::string& message) { errors_.push_back(message); };
  form.setWindowState(Qt::WindowMaximized);  // as the program shows it
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QRect screen = form.screen()->availableGeometry();
  ASSERT_TRUE(WaitFor([&] { return form.width() >= screen.width() * 9 / 10; }))
      << form.width() << " on " << screen.width();
  QScrollBar* across = form.scrollBox->horizontalScrollBar();
  QWidget* view = form.scrollBox->viewport();
  const int sheetWidth = int(std::lround(reader.Page().Width * double(form.Zoom())));
  // At 100 %: the whole sheet on the box, its top row white from edge to
  // edge, and the box's width within reach of the scroll bar.
  auto whole = [&] {
    const QImage box = form.paintBox->grab().toImage();
    const QRect sheet = form.PageRect();
    return QRect(QPoint(0, 0), form.paintBox->size()).contains(sheet) &&
           std::abs(WhiteRun(box, sheet.top() + 4) - sheetWidth) <= 2 &&
           across->maximum() == std::max(0, form.paintBox->width() - view->width());
  };
  EXPECT_DOUBLE_EQ(double(form.Zoom()), 1.0);
  EXPECT_TRUE(WaitFor(whole)) << "sheet " << form.PageRect().left() << "-"
                              << form.PageRect().right() << " on a box " << form.paintBox->width()
                              << " wide, view " << view->width() << ", white "
                              << WhiteRun(form.paintBox->grab().toImage(),
                                          form.PageRect().top() + 4)
                              << " of " << sheetWidth;
  Shoot(form, "slidereel_desktop_open");

  // The search shows a word's page with the word in view: "centrale" ends
  // page 41, then opens page 42.
  int chosen = -1;
  for (std::size_t i = 0; i < reader.Keywords().size(); ++i)
    if (reader.Keywords()[i].Word == "centrale") chosen = int(i);
  ASSERT_GE(chosen, 0);
  const std::vector<std::int32_t> pages = reader.Keywords()[std::size_t(chosen)].Pages;
  ASSERT_GE(pages.size(), 2u);
  auto hitInView = [&] {
    const auto place = KeywordPlace(reader.Page(), "centrale");
    if (!place) return false;
    const QRect hit = form.BoxRect(*place);
    return view->rect().contains(QRect(form.paintBox->mapTo(view, hit.topLeft()), hit.size()));
  };
  form.AskKeyword = [&] { return chosen; };
  QTest::mouseClick(form.btSearch, Qt::LeftButton);
  ASSERT_EQ(form.CurrentPage(), pages[0]);
  EXPECT_TRUE(hitInView()) << "page " << pages[0] << " scrolled to "
                           << form.scrollBox->verticalScrollBar()->value();
  Shoot(form, "slidereel_desktop_hit");
  QTest::mouseClick(form.btSearchNext, Qt::LeftButton);
  ASSERT_EQ(form.CurrentPage(), pages[1]);
  EXPECT_TRUE(hitInView()) << "page " << pages[1] << " scrolled to "
                           << form.scrollBox->verticalScrollBar()->value();
  Shoot(form, "slidereel_desktop_next_hit");

  // The group tree widened until the view is narrower than the sheet: the
  // scroll bar reaches the sheet's right edge, no further.
  form.splitter->setSizes({form.splitter->width() - 500, 500});
  EXPECT_TRUE(WaitFor([&] {
    return view->width() < sheetWidth && across->isVisible() &&
           across->maximum() == sheetWidth + 32 - view->width();
  })) << "view "
      << view->width() << ", bar up to " << across->maximum();
  Shoot(form, "slidereel_desktop_narrow");
  EXPECT_TRUE(errors_.empty());
}

// Counts the pixels of the page near a colour inside a rectangle.
int PixelsNear(const QImage& image, const QRect& r, QColor colour) {
  int count = 0;
  for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
    for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
          std::abs(c.blue() - colour.blue()) < 40)
        ++count;
    }
  return count;
}

TEST_F(SlideWindow, AClickedLinkReachesTheOpenerAndTurnsRedThenPurple) {
  const fs::path record = folder_ / "opened.txt";
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (std::string(SLIDEREEL_FAKES) + ":" + LUMI_RECORDER + ":" + path).c_str(), 1);
  setenv("XDG_OPEN_RECORD", record.c_str(), 1);
  TLeafcabinet reader;
  auto form = Show(reader, (Programs() / "v4.exe").string());
  ASSERT_EQ(reader.Areas().size(), 3u);
  const TSlideActiveArea web = reader.Areas()[0];
  const QRect area(QPoint(form->PageX(web.Left), form->PageY(web.Top)),
                   QPoint(form->PageX(web.Right), form->PageY(web.Bottom)));
  EXPECT_GT(PixelsNear(form->paintBox->grab().toImage(), area, Qt::blue), 0);
  QTest::mouseClick(form->paintBox, Qt::LeftButton, {}, area.center());
  EXPECT_EQ(reader.Areas()[0].State, TSlideActiveArea::asJustClicked);
  EXPECT_GT(PixelsNear(form->paintBox->grab().toImage(), area, Qt::red), 0);
  EXPECT_DOUBLE_EQ(double(form->Zoom()), 1.0) << "a click on a link keeps the zoom";
  Shoot(*form, "slidereel_link_clicked");
  EXPECT_TRUE(WaitFor([&] { return fs::exists(record); }));
  std::ifstream in(record);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, web.Link);
  EXPECT_FALSE(std::getline(in, line)) << line;
  EXPECT_TRUE(WaitFor([&] { return reader.Areas()[0].State == TSlideActiveArea::asVisited; }));
  EXPECT_GT(PixelsNear(form->paintBox->grab().toImage(), area, QColor(128, 0, 128)), 0);

  // A file link is refused with its message; nothing is started.
  const TSlideActiveArea file = reader.Areas()[2];
  QTest::mouseClick(
      form->paintBox, Qt::LeftButton, {},
      QPoint(form->PageX((file.Left + file.Right) / 2), form->PageY((file.Top + file.Bottom) / 2)));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], ECorvalenError(Msg::UnsupportedLinkProtocol, file.Link).Message());
  EXPECT_EQ(reader.Areas()[2].State, TSlideActiveArea::asNotVisited);
  // A page shown again keeps the link purple.
  QTest::mouseClick(form->btNext, Qt::LeftButton);
  QTest::mouseClick(form->btFirst, Qt::LeftButton);
  EXPECT_EQ(reader.Areas()[0].State, TSlideActiveArea::asVisited);
  setenv("PATH", path.c_str(), 1);
}

}  // namespace
}  // namespace qy::slidereel
