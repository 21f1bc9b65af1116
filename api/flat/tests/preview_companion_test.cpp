// The display companion's preview window on a private X server, loaded as
// the flat library loads it (dlopen, QyUiConnect) and driven through its
// table with a host of the test's own: the tools enabled as the suite's
// preview window enables them, the split panes, the hand tool's drag, the
// language menu, the page count, the zoom menu, the page entry's keys and
// its delayed entry.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

#include "api/flat/preview_ui_abi.h"

namespace {

// What the window asked of the library.
struct TRecorder {
  std::vector<int> tools;
  std::vector<std::string> languages;
  std::vector<std::pair<int, int>> clicks;
  std::vector<int> zooms;
  std::vector<int> pages;  // typed page entries
  int resized = 0;
  // What the Click callback answers: true makes it return 1, a link took the press, and the window
  // must then neither drag the page nor zoom.
  bool linkUnderPress = false;
};

// The application, the loaded library and its function table are static and shared by a suite's
// tests, while each test opens a window of its own with a fresh recorder. A test changes fields of
// state_ and calls Show() to have the window take them over, then reads the widgets through Qt and
// the window's requests through record_.
class PreviewCompanion : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static and not locals of this function.
    static int argc = 1;
    static char name[] = "preview_companion_test";
    static char* argv[] = {name, nullptr};
    application_ = new QApplication(argc, argv);
    // RTLD_NOW resolves the library's symbols at load, so a missing one fails here, with dlerror's
    // text, and not in the middle of a later test.
    library_ = dlopen(LUMI_SUITE_DIR "/bin/Quillcore41Ui.so", RTLD_NOW);
    ASSERT_NE(library_, nullptr) << dlerror();
    auto* connect = reinterpret_cast<FQyUiConnect*>(dlsym(library_, "QyUiConnect"));
    ASSERT_NE(connect, nullptr);
    // The caller states the size of its table before the call; connect then fills in the entries
    // that the tests call through ui_.
    ui_.Size = sizeof ui_;
    ASSERT_EQ(connect(&ui_), 0) << "the companion connects on the X server";
  }

  void SetUp() override {
    // The callbacks capture nothing, so that they convert to plain function pointers. Data carries
    // the recorder instead and comes back as their first argument; Text gets no such pointer and
    // needs none. host_ and record_ are members, so they outlive the window, which TearDown
    // closes.
    host_.Size = sizeof host_;
    host_.Data = &record_;
    host_.Tool = [](void* data, std::int32_t tool) {
      static_cast<TRecorder*>(data)->tools.push_back(tool);
    };
    host_.Resized = [](void* data) { ++static_cast<TRecorder*>(data)->resized; };
    host_.Click = [](void* data, std::int32_t x, std::int32_t y) -> std::int32_t {
      auto* r = static_cast<TRecorder*>(data);
      r->clicks.emplace_back(x, y);
      return r->linkUnderPress ? 1 : 0;
    };
    host_.Zoom = [](void* data, std::int32_t percent) {
      static_cast<TRecorder*>(data)->zooms.push_back(percent);
    };
    host_.Language = [](void* data, const char* code) {
      static_cast<TRecorder*>(data)->languages.push_back(code);
    };
    host_.GoToPage = [](void* data, std::int32_t page) {
      static_cast<TRecorder*>(data)->pages.push_back(page);
    };
    // A caption is made from its number, such as "T1360;hint", so a check can tell which text a
    // control asked for and that the part after the semicolon is not shown. The string dies when
    // the callback returns, so the sink gets it before that.
    host_.Text = [](std::int32_t number, FQyUiTextSink* sink, void* sinkData) {
      const std::string text = "T" + std::to_string(number) + ";hint";
      sink(sinkData, text.c_str());
    };
    ASSERT_EQ(ui_.OpenWindow(0, &host_, &window_), 0);
    // A page larger than the window (no centring): 1000 x 1600 pixels,
    // white with a dark line every 100.
    page_ = std::vector<std::uint8_t>(std::size_t(kWidth * 4 * 1600), 0xFF);
    // x counts bytes here, four to a pixel. The fourth byte of each pixel keeps 0xFF and the other
    // three become 0, on rows 0, 100 and so on up to 1500: sixteen lines.
    for (int y = 0; y < 1600; y += 100)
      for (int x = 0; x < kWidth * 4; ++x)
        page_[std::size_t(y * kWidth * 4 + x)] = x % 4 == 3 ? 0xFF : 0;
    state_.Page = 1;
    state_.CanNext = 1;
    // (1 << 14) - 1 sets bits 0 to 13, a bit for a tool number: bit 5 is the language tool, bit 11
    // the send tool. Tests start with all of them shown and enabled and clear single bits.
    state_.VisibleTools = (1u << 14) - 1;
    state_.EnabledTools = (1u << 14) - 1;
    state_.Title = "Pages";
    state_.Split = 0;
    // The state has no languages yet (LanguageCount is 0), so there is no current one to point at.
    state_.LanguageIndex = -1;
    state_.ScalePercent = 100;
    state_.PageWidth = kWidth;
    state_.PageHeight = 1600;
    // The search below accepts a visible form, so the page is shown and its events are handled
    // first.
    Show();
    form_ = nullptr;
    // window_ is an opaque handle. The form is reached through Qt's list of top-level widgets,
    // which works because the companion runs on this test's QApplication; the visibility check
    // passes over a form that is hidden.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "TPreviewForm" && w->isVisible()) form_ = w;
    ASSERT_NE(form_, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_));
  }
  // Runs even when SetUp stopped at a failed ASSERT, hence the check of window_. No event loop
  // runs between tests, so deletions that the closing put off are carried out here, while host_
  // and record_ still exist.
  void TearDown() override {
    if (window_) ui_.CloseWindow(window_);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Hands the page and the present state_ to the window. The picture points at page_'s bytes with
  // a stride of 4,000 (1000 pixels of 4 bytes), and 16, 16 are the page's margins. The events are
  // processed before returning, so that layout and scroll ranges are settled when the caller
  // checks them.
  void Show() {
    const QyPagePicture picture{page_.data(), kWidth, 1600, kWidth * 4};
    ui_.ShowPage(window_, &picture, 16, 16, &state_);
    QApplication::processEvents();
  }
  QToolButton* Button(const char* name) { return form_->findChild<QToolButton*>(name); }
  QScrollArea* Pane(const char* name) { return form_->findChild<QScrollArea*>(name); }
  QAction* ZoomItem(const char* name) {
    return Button("btZoom")->menu()->findChild<QAction*>(name);
  }
  // The zoom items checked, by name.
  QStringList CheckedZoomItems() {
    QStringList names;
    for (QAction* item : Button("btZoom")->menu()->actions())
      if (item->isChecked()) names << item->objectName();
    return names;
  }
  // The library shows the scale the window asked.
  void Answer() {
    // A zoom is a request: the window's scale changes when a state with the new percentage is
    // shown, and this plays that answer. It needs a recorded zoom, as back() on an empty vector is
    // undefined. The picture keeps its 1000 x 1600 pixels; the percentage alone changes.
    state_.ScalePercent = record_.zooms.back();
    Show();
  }

  static constexpr int kWidth = 1000;
  static QApplication* application_;
  static void* library_;
  static QyPreviewUi ui_;
  TRecorder record_;
  QyPreviewHost host_{};
  void* window_ = nullptr;
  std::vector<std::uint8_t> page_;
  QyPreviewState state_{};
  QWidget* form_ = nullptr;
};

QApplication* PreviewCompanion::application_ = nullptr;
void* PreviewCompanion::library_ = nullptr;
QyPreviewUi PreviewCompanion::ui_{};

TEST_F(PreviewCompanion, TheToolsAreEnabledAsTheSuitesPreviewWindowEnablesThem) {
  struct Case {
    int page;
    bool canPrevious, canNext;
    int split;
    std::uint32_t enabled;
    bool first, next, hand, pageEntry, send;
  };
  // Bits 11 and 12 enable btSend and btPrintToFile; without them the mask goes from 0x3FFF to
  // 0x27FF.
  const std::uint32_t all = (1u << 14) - 1, noExports = all & ~((1u << 11) | (1u << 12));
  // The window does not go by the mask alone. The first row has all bits set, yet First and
  // Previous are off because CanPrevious is 0. The third can move neither way, so the page entry
  // is off as well, and the fourth loses the hand through its split although bit 7 is set.
  const Case cases[] = {
      {1, false, true, 0, all, false, true, true, true, true},
      {2, true, false, 0, all, true, false, true, true, true},
      {1, false, false, 0, noExports, false, false, true, false, false},
      {3, true, true, 1, all, true, true, false, true, true},  // split: no hand
  };
  for (const Case& c : cases) {
    state_.Page = c.page;
    state_.CanPrevious = c.canPrevious;
    state_.CanNext = c.canNext;
    state_.Split = c.split;
    state_.EnabledTools = c.enabled;
    Show();
    const std::string at = "page " + std::to_string(c.page) + " split " + std::to_string(c.split);
    EXPECT_EQ(Button("btFirst")->isEnabled(), c.first) << at;
    EXPECT_EQ(Button("btPrevious")->isEnabled(), c.first) << at;
    EXPECT_EQ(Button("btNext")->isEnabled(), c.next) << at;
    EXPECT_EQ(Button("btLast")->isEnabled(), c.next) << at;
    EXPECT_EQ(Button("btHand")->isEnabled(), c.hand) << at;
    EXPECT_EQ(form_->findChild<QLineEdit*>("ePageNumber")->isEnabled(), c.pageEntry) << at;
    EXPECT_EQ(Button("btSend")->isEnabled(), c.send) << at;
    EXPECT_EQ(Button("btPrintToFile")->isEnabled(), c.send) << at;
    for (const char* always : {"btZoom", "btVSplit", "btHSplit", "btPrint", "btClose"})
      EXPECT_TRUE(Button(always)->isEnabled()) << always << " " << at;
    EXPECT_EQ(Button("btHSplit")->isChecked(), c.split == 1) << at;
  }
  // A click on a tool asks the library to run it.
  state_.Split = 0;
  // The last case left the window split with the hand disabled, and a disabled button ignores
  // clicks, so the unsplit state has to be shown before the hand is clicked.
  Show();
  // The numbers arrive in the order of the clicks: hand 7, vertical split 8, print 10, send 11,
  // language 5.
  for (const char* name : {"btHand", "btVSplit", "btPrint", "btSend", "btLanguage"})
    QTest::mouseClick(Button(name), Qt::LeftButton);
  EXPECT_EQ(record_.tools, (std::vector<int>{7, 8, 10, 11, 5}));
}

TEST_F(PreviewCompanion, TheLanguageMenuListsTheReportLanguagesAndShowsWithTwo) {
  // state_ holds pointers to these arrays and not copies, so they have to live through both calls
  // of Show() in this test.
  const char* codes[] = {"FR", "EN"};
  const char* names[] = {"Français", "Anglais"};
  state_.LanguageCodes = codes;
  state_.LanguageNames = names;
  state_.LanguageCount = 2;
  state_.LanguageIndex = 1;
  Show();
  QMenu* menu = form_->findChild<QMenu*>("popLang");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), QString::fromUtf8("Français"));
  EXPECT_FALSE(menu->actions()[0]->isChecked());
  EXPECT_TRUE(menu->actions()[1]->isChecked());
  // The menu shows names but asks by code: the first item reads "Français" and sends "FR", the
  // entry at the same index of the other array.
  menu->actions()[0]->trigger();
  EXPECT_EQ(record_.languages, std::vector<std::string>{"FR"});
  // The library leaves the tool out with one language.
  state_.VisibleTools &= ~(1u << 5);
  // LanguageCount is still 2 here, so it is the cleared bit 5 that hides the button.
  Show();
  EXPECT_FALSE(Button("btLanguage")->isVisible());
}

TEST_F(PreviewCompanion, PaneOneTakesTwoThirdsAndPaneTwoGoesOnWherePaneOneEnds) {
  QScrollArea* pane1 = Pane("pnClient1");
  QScrollArea* pane2 = Pane("pnClient2");
  auto* splitter = form_->findChild<QSplitter*>("Splitter");
  ASSERT_TRUE(pane1 && pane2 && splitter);
  // Unsplit, the page is in pnClient2 alone, which is why the other tests look for it there;
  // pnClient1 joins in when the window is split.
  EXPECT_FALSE(pane1->isVisible());
  // One pane above the other: pane 1 its own vertical bar only.
  state_.Split = 1;
  Show();
  ASSERT_TRUE(pane1->isVisible());
  EXPECT_EQ(splitter->orientation(), Qt::Vertical);
  const int extent = splitter->height();
  // The handle takes part of the extent and the division rounds, so two pixels of difference are
  // allowed. An extent of 600 would give pane 1 about 400.
  EXPECT_NEAR(pane1->height(), extent * 2 / 3, 2);
  EXPECT_EQ(pane1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // The page is taller than both panes: no centring, pane 2 starts where
  // pane 1's visible part ends, past the splitter's handle.
  EXPECT_EQ(pane2->verticalScrollBar()->value(),
            pane1->viewport()->height() + splitter->handleWidth());
  // The splitter moved: pane 2 follows.
  splitter->setSizes({200, extent - 200 - splitter->handleWidth()});
  // QSplitter sends splitterMoved when its handle is dragged and not from setSizes, so the test
  // emits it, with the new position 200 and the index 1 of the handle between the two panes.
  emit splitter->splitterMoved(200, 1);
  // Pane 1 still stands at the top of the page. With a viewport of 200 and a handle of 5, pane 2
  // would start at 205: the rows behind the handle count as passed.
  EXPECT_EQ(pane2->verticalScrollBar()->value(),
            pane1->viewport()->height() + splitter->handleWidth());
  // Side by side: pane 2's vertical bar moves pane 1's page too.
  state_.Split = 2;
  Show();
  EXPECT_EQ(splitter->orientation(), Qt::Horizontal);
  EXPECT_NEAR(pane1->width(), splitter->width() * 2 / 3, 2);
  // Side by side, both panes show the same rows of the page, so moving one vertical bar has to
  // move the other; one above the other, they show different rows.
  pane2->verticalScrollBar()->setValue(300);
  EXPECT_EQ(pane1->verticalScrollBar()->value(), 300);
  // Whole again.
  state_.Split = 0;
  Show();
  EXPECT_FALSE(pane1->isVisible());
}

TEST_F(PreviewCompanion, TheHandDragsThePageUnlessALinkTookThePress) {
  state_.HandDown = 1;
  Show();
  QScrollArea* pane = Pane("pnClient2");
  QWidget* page = form_->findChild<QWidget*>("pbClient2");
  ASSERT_TRUE(pane && page);
  EXPECT_EQ(page->cursor().shape(), Qt::OpenHandCursor);
  // Starting at 400 leaves room to scroll both ways, so neither end of the bar can cut short the
  // moves below.
  pane->verticalScrollBar()->setValue(400);
  // The X server's positions: the screen's do not move with the page.
  const QPoint from(200, 500), screenFrom = page->mapToGlobal(from);
  // Sends a move whose travel is counted from the press, not from the move before. It is built by
  // hand to set both positions: scrolling shifts the page widget under the pointer, so the local
  // position drifts while the screen position stays true. No button changes during a move, and the
  // left one is held.
  const auto moveTo = [&](QPoint travel) {
    QMouseEvent move(QEvent::MouseMove, QPointF(from + travel), QPointF(screenFrom + travel),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &move);
  };
  QTest::mousePress(page, Qt::LeftButton, {}, from);
  moveTo({0, -150});
  EXPECT_EQ(pane->verticalScrollBar()->value(), 550) << "dragged up by 150: the page goes down";
  // 400 + 100 gives 500. Were the travel added to where the last move left the bar, the result
  // would be 650.
  moveTo({0, -100});
  EXPECT_EQ(pane->verticalScrollBar()->value(), 500) << "each move counts from the press";
  // The page has scrolled by 100 since the press, so the same point of the screen, at y = 500 on
  // the widget then, is at y = 600 now; mapFromGlobal works that out.
  QTest::mouseRelease(page, Qt::LeftButton, {}, page->mapFromGlobal(screenFrom));
  EXPECT_EQ(page->cursor().shape(), Qt::OpenHandCursor);
  ASSERT_FALSE(record_.clicks.empty());
  // The press reached the library in the page's own pixels.
  EXPECT_EQ(record_.clicks.back(), std::make_pair(200, 500));
  // A press on a link follows it: no drag.
  record_.linkUnderPress = true;
  const QPoint again = page->mapFromGlobal(screenFrom);
  QTest::mousePress(page, Qt::LeftButton, {}, again);
  QMouseEvent move(QEvent::MouseMove, QPointF(again - QPoint(0, 100)),
                   QPointF(screenFrom - QPoint(0, 100)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(page, &move);
  // The pointer went up by 100, which would have taken the bar to 600 in a drag. Click answered 1
  // this time, so it stays.
  EXPECT_EQ(pane->verticalScrollBar()->value(), 500);
  QTest::mouseRelease(page, Qt::LeftButton, {}, again);
}

TEST_F(PreviewCompanion, WithoutTheHandAClickZoomsByTheStandardSteps) {
  QWidget* page = form_->findChild<QWidget*>("pbClient2");
  ASSERT_NE(page, nullptr);
  // Left in, right out, kept within 10 and 300 %, to a multiple of 10.
  const struct {
    int scale;
    Qt::MouseButton button;
    int zoom;
  } cases[] = {{100, Qt::LeftButton, 110},
               {100, Qt::RightButton, 90},
               {300, Qt::LeftButton, 300},
               {10, Qt::RightButton, 10},
               {125, Qt::LeftButton, 140}};
  for (const auto& c : cases) {
    state_.ScalePercent = c.scale;
    Show();
    QTest::mouseClick(page, c.button, {}, QPoint(300, 300));
    ASSERT_FALSE(record_.zooms.empty());
    EXPECT_EQ(record_.zooms.back(), c.zoom) << c.scale;
  }
  // A link takes the click: no zoom; the hand down: no zoom either.
  const std::size_t zooms = record_.zooms.size();
  record_.linkUnderPress = true;
  QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(300, 300));
  record_.linkUnderPress = false;
  state_.HandDown = 1;
  Show();
  QTest::mouseClick(page, Qt::RightButton, {}, QPoint(300, 300));
  EXPECT_EQ(record_.zooms.size(), zooms);
}

TEST_F(PreviewCompanion, TheZoomMenuOffersTheSuitesItemsAndAsksTheirScales) {
  QMenu* menu = Button("btZoom")->menu();
  ASSERT_NE(menu, nullptr);
  QStringList names;
  // Entries that cannot be checked, such as separators, are passed over. The order is part of the
  // check, since the two lists are compared item by item.
  for (QAction* item : menu->actions())
    if (item->isCheckable()) names << item->objectName();
  EXPECT_EQ(names,
            QStringList({"popZoom_10", "popZoom_20", "popZoom_30", "popZoom_40", "popZoom_50",
                         "popZoom_60", "popZoom_70", "popZoom_80", "popZoom_90", "popZoom_100",
                         "popZoom_120", "popZoom_150", "popZoom_200", "popZoom_300",
                         "popZoom_Normal", "popZoom_FitWidth", "popZoom_FitToPage"}));
  // 100 % fits both popZoom_100 and popZoom_Normal, and the menu checks Normal alone.
  EXPECT_EQ(CheckedZoomItems(), QStringList{"popZoom_Normal"});
  // The text numbered 1360 without its hint, followed by the percentage that the window adds
  // itself.
  EXPECT_EQ(ZoomItem("popZoom_Normal")->text(), "T1360 (100 %)");

  // A percentage item: its scale asked, the item checked once shown.
  for (const auto& [name, percent] : {std::pair{"popZoom_50", 50}, {"popZoom_300", 300}}) {
    ZoomItem(name)->trigger();
    ASSERT_FALSE(record_.zooms.empty());
    EXPECT_EQ(record_.zooms.back(), percent) << name;
    Answer();
    EXPECT_EQ(CheckedZoomItems(), QStringList{name});
  }
  // The fits: the page's width, then the whole page, in the view (the
  // 1000 × 1600 page with the library's margins of 16 and 16 more), to the
  // nearest percent.
  const QSize view = form_->findChild<QSplitter*>("Splitter")->size();
  ZoomItem("popZoom_FitWidth")->trigger();
  const int width = record_.zooms.back();
  // The 48 is the margin of 16 on both sides and the 16 more. A view 848 wide gives 80 %, as 1000
  // * 80 / 100 + 48 = 848. One percent of the width is 10 pixels, so rounding to a whole percent
  // stays within the tolerance.
  EXPECT_NEAR(kWidth * width / 100.0 + 48, view.width(), 10);
  // The item shows its new percentage as soon as it is asked, before Answer() shows the page at
  // that scale.
  EXPECT_EQ(ZoomItem("popZoom_FitWidth")->text(), QString("T1361 (%1 %)").arg(width));
  Answer();
  ZoomItem("popZoom_FitToPage")->trigger();
  const int page = record_.zooms.back();
  // The same sum for the height, where one percent is 16 pixels.
  EXPECT_NEAR(1600 * page / 100.0 + 48, view.height(), 16);
  // The page is higher than wide, so in this view its height limits the whole-page fit, which
  // comes out below the fit to the width.
  EXPECT_LT(page, width);
  Answer();
  EXPECT_EQ(CheckedZoomItems(), QStringList{"popZoom_FitToPage"});

  // A larger window: the checked fit applies its new percentage.
  form_->resize(form_->width() + 200, form_->height() + 300);
  // The new size reaches the panes through events, so they are handled before the page is shown
  // again.
  QApplication::processEvents();
  Show();
  // No item was triggered since the last Answer(): the window asked by itself, because the fit
  // stays in force while it is checked.
  EXPECT_GT(record_.zooms.back(), page);
  Answer();

  // A click on the page checks the item of its percentage, or none; so
  // does a scale of the program's.
  QWidget* pageBox = form_->findChild<QWidget*>("pbClient2");
  // Each row gives the scale shown, the scale a left click then asks, and the item checked after
  // the answer. The menu has items for 60 and 150 but none for 110, so the middle row leaves
  // nothing checked.
  const struct {
    int scale, asked;
    QStringList checked;
  } clicks[] = {{50, 60, {"popZoom_60"}}, {100, 110, {}}, {140, 150, {"popZoom_150"}}};
  for (const auto& c : clicks) {
    state_.ScalePercent = c.scale;
    Show();
    QTest::mouseClick(pageBox, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_EQ(record_.zooms.back(), c.asked) << c.scale;
    Answer();
    EXPECT_EQ(CheckedZoomItems(), c.checked) << c.scale;
  }
  state_.ScalePercent = 70;
  Show();
  EXPECT_EQ(CheckedZoomItems(), QStringList{"popZoom_70"});
  // The zoom tool itself is normal: the library runs it.
  QTest::mouseClick(Button("btZoom"), Qt::LeftButton, {}, QPoint(6, 14));
  // The list holds this one click and nothing else, so the menu items and the page clicks above
  // went out as zoom requests and not as tools. The click is near the button's left edge, not at
  // its middle.
  EXPECT_EQ(record_.tools, std::vector<int>{6});
  state_.ScalePercent = 100;
  Show();
  EXPECT_EQ(CheckedZoomItems(), QStringList{"popZoom_Normal"});

  // The menu open, on the X server's screen.
  menu->popup(Button("btZoom")->mapToGlobal(QPoint(0, Button("btZoom")->height())));
  // popup() returns at once, where exec() would wait for a choice, so the test goes on with the
  // menu open.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  QApplication::processEvents();
  QDir().mkpath("companion_screenshots");
  // The menu is a window of its own and can reach beyond the form, so the picture covers the
  // rectangle around both and is taken from the screen, not from the form.
  const QRect shown = form_->frameGeometry().united(menu->geometry());
  EXPECT_TRUE(form_->screen()
                  ->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height())
                  .save("companion_screenshots/zoom_menu.png"));
  // An open popup takes the application's mouse and key input, so it is closed before the test
  // ends.
  menu->hide();
}

TEST_F(PreviewCompanion, ThePageEntryTakesItsKeysAndATypedPageASecondLater) {
  auto* entry = form_->findChild<QLineEdit*>("ePageNumber");
  QScrollBar* vertical = Pane("pnClient2")->verticalScrollBar();
  ASSERT_TRUE(entry && entry->isEnabled());
  entry->setFocus();
  // A typed page goes to the library once the entry has rested: not at
  // once; before the first page is the first, 0 the last.
  for (const auto& [typed, page] : {std::pair{"3", 3}, {"-2", 1}, {"0", 0}}) {
    record_.pages.clear();
    // With the old text selected, the typed keys replace it instead of adding to it.
    entry->selectAll();
    QTest::keyClicks(entry, typed);
    EXPECT_TRUE(record_.pages.empty()) << typed;
    // qWaitFor runs the event loop, without which the entry's delay could not end. Three seconds
    // leave a wide margin over the delay of one second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !record_.pages.empty(); }, 3000)) << typed;
    // One request for the finished text: "-2" takes two key presses but sends a single 1. The 0
    // goes out unchanged, and it is left to the library to take it as the last page.
    EXPECT_EQ(record_.pages, std::vector<int>{page}) << typed;
    EXPECT_EQ(entry->selectedText(), typed) << "the entry is selected for the next";
  }
  // Its keys: the pages (not back from page 1), the zoom steps, the scroll.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::vector<int> tools;
    // 0 stands for no zoom request.
    int zoom;
  } keys[] = {{Qt::Key_PageDown, {}, {3}, 0},
              {Qt::Key_PageDown, Qt::ControlModifier, {4}, 0},
              {Qt::Key_PageUp, {}, {}, 0},
              {Qt::Key_Up, Qt::ControlModifier, {}, 110},
              {Qt::Key_Down, Qt::ControlModifier, {}, 90}};
  // Page Down sends tool 3 (next) and with Ctrl tool 4 (last); Page Up sends nothing, as
  // CanPrevious is 0 on page 1. Ctrl+Up asks 110, but that answer is not shown, so the scale is
  // still 100 when Ctrl+Down asks 90.
  for (const auto& k : keys) {
    record_.tools.clear();
    record_.zooms.clear();
    QTest::keyClick(entry, k.key, k.modifiers);
    EXPECT_EQ(record_.tools, k.tools) << k.key;
    EXPECT_EQ(record_.zooms.empty() ? 0 : record_.zooms.back(), k.zoom) << k.key;
  }
  EXPECT_EQ(CheckedZoomItems(), QStringList{"popZoom_Normal"})
      << "the keys' zoom checks nothing new";
  // Without Ctrl the arrow scrolls instead of zooming: one press takes the page from the top to 50
  // pixels down.
  QTest::keyClick(entry, Qt::Key_Down);
  EXPECT_EQ(vertical->value(), 50);
  QTest::keyClick(entry, Qt::Key_End);
  EXPECT_EQ(vertical->value(), vertical->maximum());
  QTest::keyClick(entry, Qt::Key_Home);
  EXPECT_EQ(vertical->value(), 0);
}

TEST_F(PreviewCompanion, ThePageCountShowsOnceTheLibraryKnowsIt) {
  auto* count = form_->findChild<QLabel*>("lbPageCount");
  ASSERT_NE(count, nullptr);
  // A PageCount of 0, as state_ starts with, means not known yet, and the label stays empty rather
  // than showing "/ 0".
  EXPECT_TRUE(count->text().isEmpty());
  state_.PageCount = 3;
  Show();
  EXPECT_EQ(count->text().trimmed(), "/ 3");
}

// The library's side of an export dialog: the gestures noted, a state of
// the test's own shown.
struct TExportRecorder {
  // A gesture's code, with its value and text joined by a colon: "4:" is the value 4 with no text,
  // "0:12" the value 0 with the text 12.
  std::vector<std::pair<int, std::string>> gestures;
  QyExportDialogState state{0, 1, "1", "", 0, "/tmp/Pages.pdf"};
  // Backs state.FileName once a format was chosen; until then that pointer refers to the literal
  // above.
  std::string fileName = "/tmp/Pages.pdf";
  int closeQueries = 0;
  // What CloseQuery answers: while false, OK leaves the dialog open.
  bool mayClose = false;
};

class ExportDialog : public PreviewCompanion {
 protected:
  // Runs the dialog, `drive` acting on it once it shows (then it is
  // cancelled, should `drive` leave it open): the dialog's answer.
  int Run(bool send, const std::function<void(QDialog&)>& drive) {
    QyExportDialogHost host{};
    host.Size = sizeof host;
    host.Data = &export_;
    host.Send = send;
    host.HtmlAllowed = 0;
    host.Text = [](std::int32_t number, FQyUiTextSink* sink, void* sinkData) {
      // The captions come as one list split at the semicolons. Counted from 0, "Format" is item 0,
      // item 1 is empty and the formats start at item 2, so rbFormat1 reads item 3, "HTML", and
      // rbFormat4 item 6, "C".
      const std::string text = number == 14502   ? "Format;;PDF;HTML;A;B;C;D;E"
                               : number == 14500 ? "Impression en fichier"
                                                 : "T" + std::to_string(number);
      sink(sinkData, text.c_str());
    };
    host.Gesture = [](void* data, std::int32_t gesture, std::int32_t value, const char* text,
                      std::uint8_t, std::uint8_t, std::uint8_t) {
      auto* r = static_cast<TExportRecorder*>(data);
      r->gestures.emplace_back(gesture, std::to_string(value) + ":" + text);
      if (gesture == qeFormat) {
        r->state.Format = value;
        r->fileName = "/tmp/Pages 1.bmp";
        // Assigning the name can move the string's buffer, so the state's pointer is taken again
        // after it.
        r->state.FileName = r->fileName.c_str();
      }
    };
    host.State = [](void* data, QyExportDialogState* state) {
      *state = static_cast<TExportRecorder*>(data)->state;
    };
    host.CloseQuery = [](void* data) -> std::int32_t {
      auto* r = static_cast<TExportRecorder*>(data);
      ++r->closeQueries;
      return r->mayClose ? 1 : 0;
    };
    // ExportDialog does not return until the dialog closes, so the test's actions have to run
    // inside the dialog's own event loop. A zero timer started before the call fires there.
    // Capturing by reference holds, as Run is still on the stack at that time.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // When Qt names no active modal widget, the visible form is looked up by its object name
      // instead.
      if (!dialog) {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->objectName() == "VisualExportDialogForm" && w->isVisible())
            dialog = qobject_cast<QDialog*>(w);
      }
      if (!dialog) return;
      drive(*dialog);
      // A failed ASSERT in `drive` leaves just that function, with the dialog still open. Without
      // this reject the call below would not return and the test would hang.
      if (dialog->isVisible()) dialog->reject();
    });
    return ui_.ExportDialog(&host);
  }
  TExportRecorder export_;
};

TEST_F(ExportDialog, TheGesturesGoToTheRulesAndTheDialogShowsTheirAnswer) {
  const int answer = Run(false, [&](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Impression en fichier");
    auto* html = dialog.findChild<QRadioButton*>("rbFormat1");
    auto* bmp = dialog.findChild<QRadioButton*>("rbFormat4");
    auto* file = dialog.findChild<QLineEdit*>("eFileName");
    ASSERT_TRUE(html && bmp && file);
    EXPECT_EQ(bmp->text().toStdString(), "C") << "the formats' captions follow the group's";
    EXPECT_FALSE(html->isEnabled()) << "HTML not allowed";
    EXPECT_EQ(file->text().toStdString(), "/tmp/Pages.pdf");
    // On the button's mark: a radio button answers clicks on its mark and text.
    QTest::mouseClick(bmp, Qt::LeftButton, {}, QPoint(6, bmp->height() / 2));
    EXPECT_EQ(file->text().toStdString(), "/tmp/Pages 1.bmp") << "the rules' file name shows";
    auto* start = dialog.findChild<QLineEdit*>("eStartPage");
    start->setFocus();
    // The field holds the state's "1". End puts the cursor after it, so typing 2 makes "12", the
    // text the start gesture is expected to carry.
    QTest::keyClick(start, Qt::Key_End);
    QTest::keyClicks(start, "2");
    auto* compress = dialog.findChild<QCheckBox*>("chCompress");
    QTest::mouseClick(compress, Qt::LeftButton, {}, QPoint(6, compress->height() / 2));
    // OK while the rules keep it open (a file not to be replaced), then OK.
    auto* ok = dialog.findChild<QPushButton*>("btOK");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    // The rules now agree, so the same click that left the dialog open closes it.
    export_.mayClose = true;
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  // 1 is the answer for OK, and two close queries were made: the refused one and the accepted one.
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(export_.closeQueries, 2);
  // In the order of the actions: format 4, start page text 12, compression on. The OK clicks are
  // not among them, as they go through CloseQuery.
  const std::vector<std::pair<int, std::string>> gestures = {
      {qeFormat, "4:"}, {qeStart, "0:12"}, {qeCompress, "1:"}};
  EXPECT_EQ(export_.gestures, gestures);
}

TEST_F(ExportDialog, InSendModeNoFileNameIsAskedAndCancelAnswersZero) {
  const int answer = Run(true, [&](QDialog& dialog) {
    EXPECT_FALSE(dialog.findChild<QGroupBox*>("gbFileName")->isVisible());
    QTest::mouseClick(dialog.findChild<QPushButton*>("btCancel"), Qt::LeftButton);
  });
  EXPECT_EQ(answer, 0);
  // Cancel closes without asking the rules; mayClose is false here and would have kept the dialog
  // open.
  EXPECT_EQ(export_.closeQueries, 0);
}

// The library's side of a print dialog: the gestures noted, a state of the
// test's own shown (the rows the suite hides for it: the fast printer's
// mode shown but not usable, no options button, one language).
struct TPrintRecorder {
  std::vector<std::pair<int, std::string>> gestures;
  // state points into this object's own arrays, so a copied recorder would still refer to the
  // arrays of the first one. It stays in place as a member of the fixture.
  const char* printers[2] = {"Alpha", "Beta"};
  const char* languages[1] = {"Français"};
  std::string start = "", end = "";
  QyPrintDialogState state{};
  TPrintRecorder() {
    state.Printers = printers;
    state.PrinterCount = 2;
    state.PrinterIndex = 1;
    // Shown and enabled are separate flags: the mode buttons must be visible but greyed.
    state.ModeShown = 1;
    state.ModeEnabled = 0;
    state.AllSelected = 1;
    state.Parity = 0;
    state.Copies = 1;
    state.Languages = languages;
    state.LanguageCount = 1;
    // The layout the rules give without options and language row.
    state.PrinterList = {120, 28, 241, 21};
    state.PrintGroupHeight = 112;
    state.OkTop = 151;
    state.CancelTop = 180;
    state.FormWidth = 390;
    state.FormHeight = 220;
  }
};

class PrintDialog : public PreviewCompanion {
 protected:
  // Works as the export dialog's Run does: the timer's function acts inside the dialog's event
  // loop, while the call at the end waits for the answer.
  int Run(const std::function<void(QDialog&)>& drive) {
    QyPrintDialogHost host{};
    host.Size = sizeof host;
    host.Data = &print_;
    host.Text = [](std::int32_t number, FQyUiTextSink* sink, void* sinkData) {
      const std::string text =
          number == 3700 ? "Impression" : "T" + std::to_string(number) + ";hint";
      sink(sinkData, text.c_str());
    };
    host.Gesture = [](void* data, std::int32_t gesture, std::int32_t value, const char* text) {
      auto* r = static_cast<TPrintRecorder*>(data);
      r->gestures.emplace_back(gesture, std::to_string(value) + ":" + text);
      // As the rules answer: typing selects the range.
      if (gesture == qpStart) r->start = text, r->state.AllSelected = 0;
      if (gesture == qpEnd) r->end = text, r->state.AllSelected = 0;
      if (gesture == qpCopies) r->state.Copies = value;
    };
    host.State = [](void* data, QyPrintDialogState* state) {
      auto* r = static_cast<TPrintRecorder*>(data);
      // The gestures assign to start and end, which can move their buffers, so the pointers are
      // taken afresh each time the dialog asks for the state.
      r->state.StartText = r->start.c_str();
      r->state.EndText = r->end.c_str();
      *state = r->state;
    };
    QTimer::singleShot(0, [&] {
      QDialog* dialog = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "PrintDialogForm" && w->isVisible())
          dialog = qobject_cast<QDialog*>(w);
      if (!dialog) return;
      drive(*dialog);
      // Ends the dialog's loop if `drive` left it open, for instance after a failed ASSERT.
      if (dialog->isVisible()) dialog->reject();
    });
    return ui_.PrintDialog(&host);
  }
  TPrintRecorder print_;
};

TEST_F(PrintDialog, ItShowsTheRulesStateAndLayoutAndForwardsTheGestures) {
  const int answer = Run([&](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Impression");
    EXPECT_EQ(dialog.size(), QSize(390, 220)) << "the form's size as the rules laid it out";
    auto* printers = dialog.findChild<QComboBox*>("cbPrinters");
    ASSERT_TRUE(printers);
    EXPECT_EQ(printers->count(), 2);
    // PrinterIndex is 1, counted from 0, so the second printer is the current one.
    EXPECT_EQ(printers->currentText(), "Beta");
    EXPECT_EQ(printers->geometry(), QRect(120, 28, 241, 21));
    EXPECT_EQ(dialog.findChild<QGroupBox*>("gbPrint")->height(), 112);
    EXPECT_EQ(dialog.findChild<QPushButton*>("btOk")->y(), 151);
    EXPECT_EQ(dialog.findChild<QPushButton*>("btCancel")->y(), 180);
    EXPECT_FALSE(dialog.findChild<QPushButton*>("btOptions")->isVisible());
    EXPECT_FALSE(dialog.findChild<QComboBox*>("cbLang")->isVisible()) << "one language: no row";
    auto* graphic = dialog.findChild<QRadioButton*>("rbGraphicMode");
    EXPECT_TRUE(graphic->isVisible());
    EXPECT_FALSE(graphic->isEnabled()) << "the document does not let the mode change";
    EXPECT_TRUE(graphic->isChecked());
    EXPECT_EQ(graphic->text(), "T3716") << "captions without their hints";
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("rbAll")->isChecked());
    // Parity 0 selects the first entry, whose caption is text 3712 without its hint.
    EXPECT_EQ(dialog.findChild<QComboBox*>("cbParity")->currentText(), "T3712");
    // Typed in the first page field: the range is selected.
    auto* start = dialog.findChild<QAbstractSpinBox*>("eStartPage");
    ASSERT_TRUE(start);
    start->setFocus();
    QTest::keyClicks(start, "2");
    // The dialog did not decide this alone: the start gesture set AllSelected to 0 in the
    // recorder, and the dialog shows the state it was given back.
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("rbPages")->isChecked());
    // The last page's up arrow steps from its blank (0) to 1: a typing.
    auto* end = dialog.findChild<QAbstractSpinBox*>("eEndPage");
    end->stepUp();
    EXPECT_EQ(end->text(), "1");
    auto* copies = dialog.findChild<QSpinBox*>("eCopies");
    copies->setValue(3);
    printers->setFocus();
    // The list stands on Beta, index 1, so one press of Up moves to Alpha and reports the printer
    // gesture with the value 0.
    QTest::keyClick(printers, Qt::Key_Up);
    QTest::mouseClick(dialog.findChild<QPushButton*>("btOk"), Qt::LeftButton);
  });
  EXPECT_EQ(answer, 1);
  // One gesture for each change. The end page and the copies were changed by calls and not by
  // typing, and they are reported like typed values, the page as text and the copies as a value.
  const std::vector<std::pair<int, std::string>> gestures = {
      {qpStart, "0:2"}, {qpEnd, "0:1"}, {qpCopies, "3:"}, {qpPrinter, "0:"}};
  EXPECT_EQ(print_.gestures, gestures);
}

TEST_F(PrintDialog, CancelAnswersZero) {
  const int answer = Run([&](QDialog& dialog) {
    QTest::mouseClick(dialog.findChild<QPushButton*>("btCancel"), Qt::LeftButton);
  });
  EXPECT_EQ(answer, 0);
  // Filling the fields from the state when the dialog opens is not reported as gestures either.
  EXPECT_TRUE(print_.gestures.empty());
}

TEST_F(PreviewCompanion, ThePrinterOptionsOfferTheAcceptedValuesAndHandTheChoicesOverOnOk) {
  const char* names[] = {"media", "sides"};
  // The current values, in the order of the names. "custom-side" is not among the choices for
  // sides, so the form has to add it to that list.
  const char* values[] = {"iso_a4_210x297mm", "custom-side"};
  const char* media[] = {"iso_a4_210x297mm", "na_letter_8.5x11in"};
  const char* sides[] = {"one-sided", "two-sided-long-edge"};
  // One list for each option, with its length at the same index of `counts`, since plain pointers
  // carry no length.
  const char* const* choices[] = {media, sides};
  const std::int32_t counts[] = {2, 2};
  std::vector<std::string> chosen;
  QyPrinterOptionsHost host{};
  host.Size = sizeof host;
  host.Data = &chosen;
  host.Printer = "LumiPdf";
  host.Count = 2;
  host.Names = names;
  host.Values = values;
  host.ChoiceCounts = counts;
  host.Choices = choices;
  host.Text = [](std::int32_t number, FQyUiTextSink* sink, void* sinkData) {
    sink(sinkData, ("T" + std::to_string(number) + ";hint").c_str());
  };
  host.Chosen = [](void* data, std::int32_t option, const char* value) {
    static_cast<std::vector<std::string>*>(data)->push_back(std::to_string(option) + "=" + value);
  };
  // The same choices are made twice, left by Cancel the first time and by OK the second, so the
  // button alone makes the difference.
  for (const bool ok : {false, true}) {
    chosen.clear();
    QTimer::singleShot(0, [&] {
      QDialog* form = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "PrinterOptionsForm" && w->isVisible())
          form = qobject_cast<QDialog*>(w);
      ASSERT_TRUE(form);
      EXPECT_EQ(form->windowTitle(), "LumiPdf");
      auto* paper = form->findChild<QComboBox*>("media");
      auto* side = form->findChild<QComboBox*>("sides");
      ASSERT_TRUE(paper && side);
      EXPECT_EQ(paper->count(), 2);
      EXPECT_EQ(side->count(), 3) << "a current value the printer does not list comes first";
      EXPECT_EQ(side->currentText(), "custom-side");
      // The current paper is among its choices, so nothing was put before them and index 1 is
      // na_letter_8.5x11in.
      paper->setCurrentIndex(1);
      // The buttons are told apart by their captions: text 501 is OK, text 502 is Cancel.
      for (QPushButton* button : form->findChildren<QPushButton*>())
        if (button->text() == (ok ? "T501" : "T502")) QTest::mouseClick(button, Qt::LeftButton);
      if (form->isVisible()) form->reject();
    });
    EXPECT_EQ(ui_.PrinterOptions(&host), ok ? 1 : 0);
    // OK hands over both options, the untouched one with its current value too. Cancel hands over
    // nothing, although another paper had been picked.
    const std::vector<std::string> expected =
        ok ? std::vector<std::string>{"0=na_letter_8.5x11in", "1=custom-side"}
           : std::vector<std::string>{};
    EXPECT_EQ(chosen, expected);
  }
}

}  // namespace
