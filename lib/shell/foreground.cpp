// ForceForegroundWindow on the X server of the session: the window (an X11
// id) mapped when it is minimised or hidden, then made the active window
// through the window manager (_NET_ACTIVE_WINDOW, as a pager asks, which
// focus-stealing prevention lets through), or, without one, raised and
// given the input focus. Xlib is loaded when first needed, so that programs
// without a display never load it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "lib/shell/shell_routines.h"
#include "platform/dynlib.h"

namespace qy {

namespace {

#define QY_XLIB_ENTRIES(X) \
  X(XOpenDisplay)          \
  X(XCloseDisplay)         \
  X(XSetErrorHandler)      \
  X(XSync)                 \
  X(XGetWindowAttributes)  \
  X(XMapRaised)            \
  X(XRaiseWindow)          \
  X(XSetInputFocus)        \
  X(XGetInputFocus)        \
  X(XInternAtom)           \
  X(XGetWindowProperty)    \
  X(XSendEvent)            \
  X(XFree)

struct TXlib {
#define QY_XLIB_FIELD(name) decltype(&::name) name = nullptr;
  QY_XLIB_ENTRIES(QY_XLIB_FIELD)
#undef QY_XLIB_FIELD
  bool loaded = false;
};

const TXlib& Xlib() {
  static const TXlib api = [] {
    TXlib x;
    static DynLib library;
    if (!library.LoadForProcess("libX11.so.6")) return x;
    bool all = true;
#define QY_XLIB_BIND(name) all = library.Bind(x.name, #name) && all;
    QY_XLIB_ENTRIES(QY_XLIB_BIND)
#undef QY_XLIB_BIND
    x.loaded = all;
    return x;
  }();
  return api;
}

// Requests on a window that is gone answer an error, noted here rather
// than ending the program (Xlib's default).
int gXError = 0;
int NoteXError(Display*, XErrorEvent* event) {
  gXError = event->error_code;
  return 0;
}

class TSession {
 public:
  TSession() : x_(Xlib()) {
    if (!x_.loaded) return;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return;
    display_ = x_.XOpenDisplay(nullptr);
    if (display_) previous_ = x_.XSetErrorHandler(NoteXError);
  }
  ~TSession() {
    if (!display_) return;
    x_.XSync(display_, False);
    x_.XSetErrorHandler(previous_);
    x_.XCloseDisplay(display_);
  }
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  Display* Connection() const { return display_; }
  const TXlib& X() const { return x_; }
  Window Root() const { return DefaultRootWindow(display_); }

  bool Attributes(Window window, XWindowAttributes& attributes) const {
    gXError = 0;
    const Status got = x_.XGetWindowAttributes(display_, window, &attributes);
    x_.XSync(display_, False);
    return got && gXError == 0;
  }

  // The window manager's active window; 0 without a window manager.
  Window ActiveWindow() const {
    const Atom active = x_.XInternAtom(display_, "_NET_ACTIVE_WINDOW", True);
    if (active == 0) return 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window window = 0;
    if (x_.XGetWindowProperty(display_, Root(), active, 0, 1, False, XA_WINDOW, &type, &format,
                              &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
      window = Window(*reinterpret_cast<unsigned long*>(data));
    if (data) x_.XFree(data);
    return window;
  }
  bool HasWindowManager() const {
    const Atom check = x_.XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == 0) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool has = x_.XGetWindowProperty(display_, Root(), check, 0, 1, False, XA_WINDOW, &type,
                                           &format, &count, &after, &data) == Success &&
                     data && count == 1;
    if (data) x_.XFree(data);
    return has;
  }
  Window Focus() const {
    Window focus = 0;
    int revert = 0;
    x_.XGetInputFocus(display_, &focus, &revert);
    return focus;
  }
  bool IsForeground(Window window) const {
    return HasWindowManager() ? ActiveWindow() == window : Focus() == window;
  }

 private:
  const TXlib& x_;
  Display* display_ = nullptr;
  int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

}  // namespace

bool ForceForegroundWindow(std::uint64_t window) {
  TSession session;
  Display* display = session.Connection();
  if (!display || window == 0) return false;
  const TXlib& x = session.X();
  const Window w = Window(window);
  XWindowAttributes attributes{};
  if (!session.Attributes(w, attributes)) return false;
  // A minimised (or hidden) window is shown again first.
  if (attributes.map_state != IsViewable) {
    x.XMapRaised(display, w);
    x.XSync(display, False);
  }
  if (session.IsForeground(w)) return true;
  if (session.HasWindowManager()) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = x.XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // asked by a pager: not held back as focus stealing
    event.xclient.data.l[1] = CurrentTime;
    x.XSendEvent(display, session.Root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
                 &event);
    x.XSync(display, False);
    // The window manager answers in its own time: a short while at most.
    for (int i = 0; i < 50 && !session.IsForeground(w); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } else {
    x.XRaiseWindow(display, w);
    x.XSetInputFocus(display, w, RevertToParent, CurrentTime);
    x.XSync(display, False);
  }
  return session.IsForeground(w);
}

}  // namespace qy
