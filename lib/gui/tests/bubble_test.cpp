/*
 * Checks the balloons from bare geometry up to real windows. The layout tests feed numbers to
 * TBubbleLayout and need no window; the form tests open balloons with the Display functions and
 * inspect the one OpenBubble returns. That open balloon is shared between tests, so those that
 * show one close it before they end, in the test or in TearDown. Several also save a picture
 * beside the test binary without checking that the save worked.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTableWidget>
#include <QTextBrowser>
#include <filesystem>
#include <fstream>

#include "lib/gui/bubble_form.h"
#include "lib/gui/bubble_layout.h"
#include "lib/gui/bubble_link.h"
#include "lib/help.h"
#include "lib/messages.h"

namespace qy {
namespace {

// A 300-pixel balloon, 142 high (a 100-pixel panel, the 30-pixel tail and
// two 4-pixel margins), on a 1024 x 768 screen.
struct PlacementCase {
  const char* what;
  // p1 and p2 are the target's top-left and bottom-right corners, equal for a point.
  TBubblePoint p1, p2;
  // tailX counts from the balloon's left edge: for the point at 100, left 70 plus 30 puts the tip
  // at 100.
  int left, top, tailX, tailAbove, tailBelow;
};

TEST(BubbleLayoutTest, PlacementKeepsTheBalloonOnScreenWithItsTailOnTheTarget) {
  // The balloon goes below the target, its top at the target's bottom, unless it would pass the
  // screen: 720 + 142 is beyond 768, so it goes above, at 700 - 142 = 558. A target 20 wide has
  // its centre at 110, so left is 110 - 30 = 80. Right alignment gives 1010 - 300 = 710, and the
  // screen's edge 1024 - 300 = 724. When neither side has room, the bottom edge decides: 768 - 142
  // = 626.
  const PlacementCase cases[] = {
      {"a point: the tail tip lies on it", {100, 100}, {100, 100}, 70, 100, 30, 30, 0},
      {"a point near the left edge", {10, 10}, {10, 10}, 0, 10, 30, 30, 0},
      {"a wide target: from its left", {100, 100}, {600, 120}, 100, 120, 30, 30, 0},
      {"a target narrower than the tail: centred", {100, 100}, {120, 120}, 80, 120, 30, 30, 0},
      {"near the right edge: right-aligned on the target",
       {900, 100},
       {1010, 120},
       710,
       120,
       270,
       30,
       0},
      {"a point near the right edge: as far right as the screen allows",
       {1000, 100},
       {1000, 100},
       724,
       100,
       270,
       30,
       0},
      {"near the bottom: above the target, tail below",
       {100, 700},
       {600, 720},
       100,
       558,
       30,
       0,
       30},
      {"the bottom-right corner", {990, 740}, {1000, 750}, 724, 598, 270, 0, 30},
      {"a target beyond the screen is cut to it", {-50, 300}, {1100, 320}, 0, 320, 30, 30, 0},
      {"a target as high as the screen: still on it", {100, 0}, {600, 768}, 100, 626, 30, 30, 0},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.what);
    TBubbleLayout layout;
    layout.Init(300, 0, 1024);
    layout.SetExtPanel(100);
    // The expected tops are worked out for this height, so a wrong one ends the test at once.
    ASSERT_EQ(layout.FormHeight, 142);
    layout.SetPosition(c.p1, c.p2, 1024, 768);
    EXPECT_EQ(layout.Left, c.left);
    EXPECT_EQ(layout.Top, c.top);
    EXPECT_EQ(layout.TailX, c.tailX);
    EXPECT_EQ(layout.TailAbove, c.tailAbove);
    EXPECT_EQ(layout.TailBelow, c.tailBelow);
    EXPECT_EQ(layout.BubbleTop, c.tailAbove + 4);
    EXPECT_GE(layout.Left, 0);
    EXPECT_LE(layout.Left + layout.FormWidth, 1024);
  }
}

TEST(BubbleLayoutTest, SizesFollowTheContent) {
  TBubbleLayout layout;
  layout.Init(900, 26, 1025);
  EXPECT_EQ(layout.FormWidth, 512) << "half the screen, rounded half to even";
  layout.Init(300, 26, 1024);
  EXPECT_EQ(layout.BubbleWidth, 292);
  layout.SetGrid(2, 1000, false, 768);
  // The first column takes a third of 292, 97 after rounding, and the second the remaining 195;
  // three columns get 97 each.
  EXPECT_EQ(layout.ColumnWidths, (std::vector<int>{97, 195}));
  EXPECT_EQ(layout.GridHeight, 384 - 60 - 30)
      << "half the screen less twice the tail and the title";
  EXPECT_EQ(layout.FormHeight, 30 + layout.GridHeight + 30 + 8);
  layout.SetGrid(3, 2, true, 768);
  EXPECT_EQ(layout.ColumnWidths, (std::vector<int>{97, 97, 97}));
  // Two rows need 36 pixels, well under the cap of 294 that 1000 rows ran into.
  EXPECT_EQ(layout.GridHeight, 2 * 16 + 4);

  layout.SetPosition({100, 100}, {100, 100}, 1024, 768);
  TBubbleLayout::Outline shape = layout.Shape();
  EXPECT_EQ(shape.bodyTop, 30);
  EXPECT_EQ(shape.tail[1], (TBubblePoint{30, 0}));
  // The base runs 4 pixels to either side of the tip at x 30, so from 26 to 34.
  EXPECT_EQ(shape.tail[0], (TBubblePoint{26, 30}));
  layout.SetPosition({100, 700}, {100, 700}, 1024, 768);
  shape = layout.Shape();
  EXPECT_EQ(shape.bodyBottom, layout.FormHeight - 30);
  EXPECT_EQ(shape.tail[1], (TBubblePoint{30, layout.FormHeight}));
  // With the tail below, its base lies one pixel inside the body, whose bottom is at FormHeight -
  // 30.
  EXPECT_EQ(shape.tail[2], (TBubblePoint{34, layout.FormHeight - 31}));
}

TEST(BubbleFormTest, OneBalloonAtATimeAndABorrowedPanelGoesBack) {
  QWidget owner;
  auto* panel = new QLabel("Prix unitaire hors taxes", &owner);
  panel->resize(220, 60);

  DisplayListBubble("Client", {"Nom", "Ville", "Courriel"},
                    {"Durand", "Lyon", "durand@example.org"}, nullptr, QRect(200, 150, 0, 0));
  TBubbleForm* list = OpenBubble();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Grid()->rowCount(), 3);
  EXPECT_EQ(list->Grid()->item(2, 1)->text(), "durand@example.org");
  EXPECT_EQ(list->pos(), QPoint(200 - 30, 150)) << "the tail tip on the point";

  // Lists of different lengths: refused, and the open balloon stays.
  EXPECT_THROW(DisplayListBubble("x", {"a"}, {}, nullptr, QRect()), ECorvalenError);
  EXPECT_EQ(OpenBubble(), list);

  // A screenshot for the eye, beside the test binary.
  list->grab().save(QString::fromStdString(std::string(LUMI_TEST_BINARY_DIR) + "/list_bubble.png"));

  DisplayCustomBubble("Aide", panel, &owner, QRect());
  EXPECT_TRUE(ShowingBubble());
  EXPECT_EQ(panel->window(), OpenBubble());
  DisplayCustomBubble("Aide", panel, &owner, QRect());
  EXPECT_EQ(panel->window(), OpenBubble()) << "the first balloon gave it back, the second took it";
  OpenBubble()->grab().save(
      QString::fromStdString(std::string(LUMI_TEST_BINARY_DIR) + "/custom_bubble.png"));
  CloseBubble();
  EXPECT_FALSE(ShowingBubble());
  // By Qt's ownership a panel left in the balloon would be deleted with it; it must be back with
  // its owner, and hidden so that it does not appear there.
  EXPECT_EQ(panel->parentWidget(), &owner);
  EXPECT_TRUE(panel->isHidden());
}

// A bare address gains "mailto:", while a text with a scheme is kept as typed, capitals included.
// A colon alone is not enough, as the "c:" path shows.
TEST(BubbleLinkTest, MailAddressesAndInternetLinksOpen) {
  struct Case {
    std::string text;
    bool opens;
    std::string target;
  } cases[] = {
      {"durand@example.org", true, "mailto:durand@example.org"},
      {"MAILTO:durand@example.org", true, "MAILTO:durand@example.org"},
      {"https://example.org/a?b=1", true, "https://example.org/a?b=1"},
      {"ftp://files.example.org", true, "ftp://files.example.org"},
      {"Lyon", false, ""},
      {"a@b", false, ""},  // no dot after the "@"
      {"c:\\data", false, ""},
  };
  for (const Case& c : cases) {
    const TBubbleLink link = BubbleLinkOf(c.text);
    EXPECT_EQ(link.Opens, c.opens) << c.text;
    EXPECT_EQ(link.Target, c.target) << c.text;
  }
}

TEST(BubbleFormTest, AClickedLinkCellOpensShowsRedAndClosesTheBalloonLater) {
  DisplayListBubble("Client", {"Nom", "Courriel"}, {"Durand", "durand@example.org"}, nullptr,
                    QRect(200, 150, 0, 0));
  TBubbleForm* form = OpenBubble();
  ASSERT_NE(form, nullptr);
  form->SetLinkCell(1, 1);
  std::vector<std::string> opened;
  // The recorder takes the place of the real opener, so no mail program starts.
  form->LinkOpener = [&](const std::string& link) { opened.push_back(link); };
  QTableWidgetItem* mail = form->Grid()->item(1, 1);
  EXPECT_TRUE(mail->font().underline());
  EXPECT_EQ(mail->foreground().color(), QColor(Qt::blue));

  emit form->Grid()->cellClicked(1, 1);
  EXPECT_EQ(opened, (std::vector<std::string>{"mailto:durand@example.org"}));
  EXPECT_EQ(mail->foreground().color(), QColor(Qt::red));
  // The timer's start and length are checked, not its end, so the test does not wait five seconds.
  EXPECT_TRUE(form->LinkTimer().isActive());
  EXPECT_EQ(form->LinkTimer().interval(), 5000);
  form->grab().save(QString::fromStdString(std::string(LUMI_TEST_BINARY_DIR) + "/link_bubble.png"));

  // A plain text is not opened; the clicked cell moves to it.
  emit form->Grid()->cellClicked(0, 1);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(form->ClickedRow(), 0);
  // Red marks the clicked link; once the clicked cell moves, the link is blue again.
  EXPECT_EQ(mail->foreground().color(), QColor(Qt::blue));
  CloseBubble();
}

class HelpBubbleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs at the same time out of each other's folder.
    folder_ =
        std::filesystem::temp_directory_path() / ("help_bubble_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "13001.htm")
        << "<html><body><p>Le champ <b>Nom</b> du client.</p></body></html>";
    help_.HelpFile = folder_.string();
    help_.Opener = [this](const std::string& page) {
      opened_.push_back(page);
      return true;
    };
    help_.InitHelp();
  }
  void TearDown() override {
    // Closed first, while help_ and its folder still exist.
    CloseBubble();
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
  THelp help_;
  std::vector<std::string> opened_;
};

TEST_F(HelpBubbleTest, TheTopicShowsBesideThePointWithALinkToMore) {
  QWidget control;
  control.setGeometry(100, 100, 300, 200);
  DisplayHelpBubble(&control, 40, 20, 13001, 0, help_);
  TBubbleForm* form = OpenBubble();
  ASSERT_NE(form, nullptr);
  // TailX with y 0 is the tip because the balloon lies below the point here.
  EXPECT_EQ(form->pos() + QPoint(form->Layout().TailX, 0), control.mapToGlobal(QPoint(40, 20)))
      << "the tail tip on the point, not on the whole control";
  EXPECT_TRUE(form->HelpText()->toPlainText().contains("du client"));
  ASSERT_NE(form->MoreLink(), nullptr) << "topic 13001 links to 13000";
  EXPECT_FALSE(form->MoreLink()->isHidden());
  form->grab().save(QString::fromStdString(std::string(LUMI_TEST_BINARY_DIR) + "/help_bubble.png"));
  form->ClickMoreLink();
  // Lets work queued by the click run before the result is read.
  QApplication::processEvents();
  EXPECT_EQ(opened_,
            (std::vector<std::string>{help_.TopicPath({}, {})}))  // no page 13000: the home page
      << "the more link opens topic 13000";

  // More help on the same topic: no link; a topic without a page: an empty panel.
  DisplayHelpBubble(nullptr, 300, 300, 42, 42, help_);
  ASSERT_NE(OpenBubble(), nullptr);
  EXPECT_EQ(OpenBubble()->MoreLink(), nullptr);
  EXPECT_TRUE(OpenBubble()->HelpText()->toPlainText().isEmpty());
}

}  // namespace
}  // namespace qy
