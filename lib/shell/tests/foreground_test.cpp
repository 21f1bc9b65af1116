// ForceForegroundWindow on a private X server without a window manager
// (testkit/run_under_xvfb.sh): windows of the test's own, made with Xlib.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lib/shell/shell_routines.h"

// Xlib's names (None, Bool...) after gtest's headers, which use them.
#include <X11/Xlib.h>

namespace qy::testing {
namespace {

class Foreground : public ::testing::Test {
 protected:
  // One connection for the whole program: the X server resets when its last
  // client leaves, and refuses connections meanwhile.
  static void SetUpTestSuite() { display_ = XOpenDisplay(nullptr); }
  static void TearDownTestSuite() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(display_, nullptr) << "the test runs on an X server"; }
  Window Make() {
    const int screen = DefaultScreen(display_);
    const Window w =
        XCreateSimpleWindow(display_, RootWindow(display_, screen), 10, 10, 200, 100, 0,
                            BlackPixel(display_, screen), WhitePixel(display_, screen));
    XMapWindow(display_, w);
    XSync(display_, False);
    return w;
  }
  Window Focus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
  }
  bool Viewable(Window w) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, w, &attributes);
    return attributes.map_state == IsViewable;
  }
  static Display* display_;
};

Display* Foreground::display_ = nullptr;

TEST_F(Foreground, TheWindowTakesTheFocusAndAHiddenOneShowsFirst) {
  const Window a = Make(), b = Make();
  XSetInputFocus(display_, b, RevertToParent, CurrentTime);
  XSync(display_, False);
  EXPECT_TRUE(ForceForegroundWindow(a));
  EXPECT_EQ(Focus(), a);
  EXPECT_TRUE(ForceForegroundWindow(a));  // already in front
  // Minimised (unmapped, without a window manager): shown again, then in front.
  XUnmapWindow(display_, b);
  XSync(display_, False);
  EXPECT_FALSE(Viewable(b));
  EXPECT_TRUE(ForceForegroundWindow(b));
  EXPECT_TRUE(Viewable(b));
  EXPECT_EQ(Focus(), b);
}

TEST_F(Foreground, NoWindowOrNoDisplayIsFalse) {
  const Window gone = Make();
  XDestroyWindow(display_, gone);
  XSync(display_, False);
  EXPECT_FALSE(ForceForegroundWindow(gone));
  EXPECT_FALSE(ForceForegroundWindow(0));
  const std::string name = std::getenv("DISPLAY");
  ::unsetenv("DISPLAY");
  EXPECT_FALSE(ForceForegroundWindow(Make()));
  ::setenv("DISPLAY", name.c_str(), 1);
}

}  // namespace
}  // namespace qy::testing
