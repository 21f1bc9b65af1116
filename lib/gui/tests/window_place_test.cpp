#include "lib/gui/window_place.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace qy {
namespace {

std::string Text(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
         "x" + std::to_string(r.height());
}

// Owner's frame, screen's available area, window's frame -> where the frame
// goes: over the owner's centre when it can, always inside the screen.
TEST(WindowPlace, TheFrameGoesOverItsOwnerAndInsideTheScreen) {
  struct Case {
    const char* what;
    QRect owner, screen;
    QSize frame;
    QRect expected;
  };
  const QRect desk(0, 0, 1600, 1000);
  const std::vector<Case> cases = {
      {"centred over its owner", {100, 100, 800, 600}, desk, {400, 200}, {300, 300, 400, 200}},
      {"the owner maximised", desk, desk, {666, 413}, {467, 293, 666, 413}},
      // The wizard grown wider than the room right of its owner's centre.
      {"pushed left from the right edge",
       {800, 95, 800, 850},
       desk,
       {1168, 477},
       {432, 281, 1168, 477}},
      {"pushed down and right from the top left corner",
       {-200, -100, 300, 200},
       desk,
       {500, 400},
       {0, 0, 500, 400}},
      {"pushed up from the bottom", {100, 900, 400, 300}, desk, {300, 400}, {150, 600, 300, 400}},
      {"larger than the screen: the screen", {100, 100, 800, 600}, desk, {1800, 1200}, desk},
      {"higher than the screen only", {100, 100, 800, 600}, desk, {600, 1100}, {200, 0, 600, 1000}},
      {"no owner: the screen's centre", {}, desk, {800, 900}, {400, 50, 800, 900}},
      {"below a panel at the top",
       {0, 0, 1600, 200},
       {0, 30, 1600, 970},
       {400, 300},
       {600, 30, 400, 300}},
      {"on the second screen",
       {1700, 100, 1200, 800},
       {1600, 0, 1280, 1024},
       {1000, 500},
       {1800, 250, 1000, 500}},
      {"an owner off every screen",
       {3000, 2000, 100, 100},
       {1600, 0, 1280, 1024},
       {300, 200},
       {2580, 824, 300, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QRect placed = PlaceInScreen(c.owner, c.screen, c.frame);
    EXPECT_EQ(Text(placed), Text(c.expected));
    EXPECT_TRUE(c.screen.contains(placed)) << Text(placed);
  }
}

// A content that asks for a size and can be made smaller.
class Hinted : public QWidget {
 public:
  Hinted(QSize hint, QWidget* parent) : QWidget(parent), hint_(hint) {}
  QSize sizeHint() const override { return hint_; }

 private:
  QSize hint_;
};

// A dialog is given the size its content asks for, or the larger size it
// was given, no larger than its owner's screen; all of it opens inside the
// screen, over its owner when there is room.
TEST(WindowPlace, ADialogFitsItsContentAboveItsOwnerInsideTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget owner;
  owner.setGeometry(screen.right() - 300, screen.bottom() - 200, 400, 300);
  owner.show();
  struct Case {
    const char* what;
    QSize content, given;  // given: none when empty
    QSize expected;        // empty: the screen's size
  };
  const QSize large(screen.width() / 2, screen.height() / 2);
  const std::vector<Case> cases = {
      {"the content's size", large, {}, large},
      {"a larger size given", {200, 100}, large, large},
      {"a smaller size given: the content's", large, {100, 50}, large},
      {"content larger than the screen", screen.size() + QSize(300, 300), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDialog dialog(&owner);
    auto* content = new Hinted(c.content, &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    if (!c.given.isEmpty()) dialog.resize(c.given);
    PlaceAboveOwner(dialog, &owner);
    dialog.show();
    // The window manager's frame (the owner's) goes round the size.
    const QSize frame = owner.frameGeometry().size() - owner.size();
    EXPECT_EQ(dialog.frameGeometry().size(),
              c.expected.isEmpty() ? screen.size() : c.expected + frame);
    EXPECT_TRUE(screen.contains(dialog.frameGeometry())) << Text(dialog.frameGeometry());
    // Over its owner as far as the screen lets it: touching the screen's
    // edges on the owner's side.
    EXPECT_EQ(dialog.frameGeometry().right(), screen.right());
    EXPECT_EQ(dialog.frameGeometry().bottom(), screen.bottom());
  }
}

// A shown window that grew past the screen's edge comes back inside.
TEST(WindowPlace, AWindowThatGrewComesBackInside) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget window;
  window.setGeometry(screen.center().x(), screen.center().y(), 200, 100);
  window.show();
  window.resize(screen.width() / 2 + 100, screen.height() / 2 + 50);
  KeepInsideScreen(window);
  EXPECT_TRUE(screen.contains(window.frameGeometry())) << Text(window.frameGeometry());
  EXPECT_EQ(window.size(), QSize(screen.width() / 2 + 100, screen.height() / 2 + 50));
  window.resize(screen.size() + QSize(10, 10));
  KeepInsideScreen(window);
  EXPECT_EQ(window.frameGeometry(), screen);
}

}  // namespace
}  // namespace qy
