// ForceForegroundWindow on a private X server (testkit/run_under_xvfb.sh):
// windows of the test's own, made with Xlib; without a window manager
// (Foreground), and with one the test starts (WindowManager: openbox, whose
// _NET_ACTIVE_WINDOW decides). The two run as two tests, each on its own
// server.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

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

// Polls a condition until it holds or `seconds` pass (the window manager
// answers in its own time).
bool WaitFor(const std::function<bool()>& condition, int seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

extern "C" char** environ;

class WindowManager : public Foreground {
 protected:
  static void SetUpTestSuite() {
    Foreground::SetUpTestSuite();
    char program[] = "openbox";
    char noSession[] = "--sm-disable";
    char* argv[] = {program, noSession, nullptr};
    if (!display_ || posix_spawnp(&manager_, program, nullptr, nullptr, argv, environ) != 0)
      manager_ = 0;
  }
  static void TearDownTestSuite() {
    if (manager_ > 0) {
      kill(manager_, SIGTERM);
      waitpid(manager_, nullptr, 0);
    }
    manager_ = 0;
    Foreground::TearDownTestSuite();
  }
  void SetUp() override {
    Foreground::SetUp();
    if (manager_ <= 0) GTEST_SKIP() << "openbox is not installed";
    ASSERT_TRUE(WaitFor([&] { return Property("_NET_SUPPORTING_WM_CHECK") != 0; }))
        << "the window manager announced itself";
  }
  // A window of the root's property (_NET_ACTIVE_WINDOW...); 0 when none.
  Window Property(const char* name) {
    const Atom atom = XInternAtom(display_, name, False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window window = 0;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), atom, 0, 1, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
      window = Window(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return window;
  }
  // Mapped through the window manager, which frames it first. A request
  // that reaches it while it is still starting is dropped: asked again.
  Window Managed() {
    const Window w = Make();
    bool shown = false;
    for (int i = 0; i < 10 && !shown; ++i) {
      shown = WaitFor([&] { return Viewable(w); }, 1);
      if (!shown) {
        XMapWindow(display_, w);
        XSync(display_, False);
      }
    }
    EXPECT_TRUE(shown);
    return w;
  }
  static pid_t manager_;
};

pid_t WindowManager::manager_ = 0;

TEST_F(WindowManager, TheWindowBecomesTheActiveOneAndAMinimisedOneIsRestored) {
  const Window a = Managed(), b = Managed();
  // Each asked in turn: the window manager makes it the active window.
  for (const Window w : {b, a, b}) {
    EXPECT_TRUE(ForceForegroundWindow(w));
    EXPECT_EQ(Property("_NET_ACTIVE_WINDOW"), w);
  }
  EXPECT_TRUE(ForceForegroundWindow(b));  // already active
  // Minimised by the window manager: restored, then active.
  XIconifyWindow(display_, b, DefaultScreen(display_));
  XSync(display_, False);
  ASSERT_TRUE(WaitFor([&] { return !Viewable(b); }));
  EXPECT_TRUE(ForceForegroundWindow(b));
  EXPECT_TRUE(WaitFor([&] { return Viewable(b); }));
  EXPECT_EQ(Property("_NET_ACTIVE_WINDOW"), b);
}

}  // namespace
}  // namespace qy::testing
