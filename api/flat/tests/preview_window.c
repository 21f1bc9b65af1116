/* A C program that hosts the flat library's preview in windows of its own
   (Xlib), with its own prototypes, the library bound at run time.

     preview_window LIBRARY REPORT.qnd FOLDER|headless [LANGUAGES.qnd]

   Writes one line per observation ("name value...") on its output. At
   "shot NAME WINDOW" it waits for a line on its input: the test takes the
   window's picture meanwhile. "headless" runs without a display: the
   preview draws page 1 and ends, a box cannot be painted. LANGUAGES.qnd,
   a report in two languages that counts its pages first, has its tools
   clicked in the program's window: language, splits, hand, print, export;
   at "dialog NAME OK" the test answers the dialog that shows. */
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef void (*Callback)(void);
static int32_t (*QyCreate)(void);
static int32_t (*QyFree)(int32_t component);
static int32_t (*QyGetErrorMsg)(char* buffer);
static int32_t (*QySetStr)(int32_t handle, int32_t number, const char* text);
static int32_t (*QyGetNum)(int32_t handle, int32_t number);
static int32_t (*QySetNum)(int32_t handle, int32_t number, int32_t value);
static int32_t (*QyGetStr)(int32_t handle, int32_t number, char* buffer);
static int32_t (*QyPreview)(int32_t component, const char* report);
static int32_t (*QySetPreviewWindow)(int32_t component, int32_t window, int32_t showTools);
static int32_t (*QySetPreviewBox)(int32_t component, int32_t dc, int32_t width, int32_t height,
                                  int32_t left, int32_t top);
static int32_t (*QyPaintPreviewBox)(int32_t component);
static int32_t (*QyResizePreviewWindow)(int32_t component);
static int32_t (*QyShowPreviewTool)(int32_t component, int32_t tool, int32_t visible);
static int32_t (*QyClickPreviewTool)(int32_t component, int32_t tool);
static int32_t (*QyClosePreview)(int32_t component);
static int32_t (*QyPrint)(int32_t component, const char* report);
static int32_t (*QyTrapEvent)(int32_t component, const char* event, Callback callback);

enum {
  prNext = 3,
  prLast = 4,
  prLanguage = 5,
  prZoom = 6,
  prHand = 7,
  prVSplit = 8,
  prHSplit = 9,
  prPrint = 10,
  prSend = 11,
  prPrintToFile = 12,
  prClose = 13
};
enum { pnRunning = 257, pnPreviewPage = 173, pnPreviewMetaFile = 226, pnLinkedReport = 287 };
enum { pnNumberOfPages = 150, pnWantPrintDialog = 208, pnPreviewScale = 188 };
enum { pnStartPage = 193 };
enum { psReportName = 23, psReportLanguage = 21 };

static int32_t boxDrawable, boxStatus = 99;

static void Say(const char* name, long value) {
  printf("%s %ld\n", name, value);
  fflush(stdout);
}

static void SayError(const char* name, int32_t status) {
  char text[256];
  QyGetErrorMsg(text);
  printf("%s %d %s\n", name, status, text);
  fflush(stdout);
}

static void SayText(const char* name, int32_t handle, int32_t number) {
  char text[256] = "";
  QyGetStr(handle, number, text);
  printf("%s %s\n", name, text);
  fflush(stdout);
}

static void Shot(const char* name, Display* display, Window window) {
  XSync(display, False);
  printf("shot %s %lu\n", name, (unsigned long)window);
  fflush(stdout);
  char line[64];
  if (!fgets(line, sizeof line, stdin)) exit(3);
}

/* The page previewed as a metafile: a descriptor of our own on its bytes,
   which start with an EMF header (record 1, " EMF" at byte 40); the bytes
   are kept in FOLDER/NAME.emf for the test to read. */
static const char* folder;
static void SayMetaFile(int32_t component, const char* name) {
  const int32_t fd = QyGetNum(component, pnPreviewMetaFile);
  static unsigned char bytes[1 << 22];
  long got = 0, n = 0;
  while (fd > 0 && got < (long)sizeof bytes &&
         (n = (long)read(fd, bytes + got, sizeof bytes - got)) > 0)
    got += n;
  if (fd > 0) close(fd);
  printf("metafile %d %d\n", fd > 0,
         got > 44 && bytes[0] == 1 && memcmp(bytes + 40, " EMF", 4) == 0);
  fflush(stdout);
  char path[4096];
  snprintf(path, sizeof path, "%s/%s.emf", folder, name);
  FILE* file = fopen(path, "wb");
  if (file) {
    fwrite(bytes, 1, (size_t)got, file);
    fclose(file);
  }
}

/* ONSTART of a preview run: the preview goes into the program's box. */
static void OnStart(int32_t component) {
  boxStatus = QySetPreviewBox(component, boxDrawable, 560, 420, 20, 20);
}

/* A click of a button at (x, y) of the window the preview made inside
   ours, as the X server would send it. */
static void ClickWith(Display* display, Window host, int x, int y, unsigned button) {
  Window root = 0, parent = 0, *children = NULL;
  unsigned count = 0;
  XQueryTree(display, host, &root, &parent, &children, &count);
  const Window target = count ? children[count - 1] : host;
  if (children) XFree(children);
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(display, target, root, x, y, &rootX, &rootY, &child);
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xbutton.type = ButtonPress;
  event.xbutton.display = display;
  event.xbutton.window = target;
  event.xbutton.root = root;
  event.xbutton.time = CurrentTime;
  event.xbutton.x = x;
  event.xbutton.y = y;
  event.xbutton.x_root = rootX;
  event.xbutton.y_root = rootY;
  event.xbutton.button = button;
  event.xbutton.same_screen = True;
  XSendEvent(display, target, True, ButtonPressMask, &event);
  event.xbutton.type = ButtonRelease;
  event.xbutton.state = button == Button1 ? Button1Mask : Button3Mask;
  XSendEvent(display, target, True, ButtonReleaseMask, &event);
  XSync(display, False);
}

static void ClickAt(Display* display, Window host, int x, int y) {
  ClickWith(display, host, x, y, Button1);
}

static Window MakeWindow(Display* display, int width, int height) {
  const int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 10, 10, width, height,
                                      0, BlackPixel(display, screen), WhitePixel(display, screen));
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  XEvent event;
  do XNextEvent(display, &event);
  while (event.type != MapNotify);
  return window;
}

#define BIND(name)                              \
  do {                                          \
    *(void**)(&name) = dlsym(library, #name);   \
    if (!name) {                                \
      fprintf(stderr, "no export %s\n", #name); \
      return 2;                                 \
    }                                           \
  } while (0)

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  folder = argv[3];
  void* library = dlopen(argv[1], RTLD_NOW);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  BIND(QyCreate);
  BIND(QyFree);
  BIND(QyGetErrorMsg);
  BIND(QySetStr);
  BIND(QyGetNum);
  BIND(QySetNum);
  BIND(QyGetStr);
  BIND(QyPreview);
  BIND(QySetPreviewWindow);
  BIND(QySetPreviewBox);
  BIND(QyPaintPreviewBox);
  BIND(QyResizePreviewWindow);
  BIND(QyShowPreviewTool);
  BIND(QyClickPreviewTool);
  BIND(QyClosePreview);
  BIND(QyPrint);
  BIND(QyTrapEvent);

  const int32_t c = QyCreate();
  QySetStr(c, 23, argv[2]);

  if (strcmp(argv[3], "headless") == 0) {
    /* No window: page 1 is drawn and the run ends; a box has nothing to paint on. */
    SayError("preview", QyPreview(c, ""));
    Say("running", QyGetNum(c, pnRunning));
    boxDrawable = 12345;
    QyTrapEvent(c, "ONSTART", (Callback)OnStart);
    SayError("boxpreview", QyPreview(c, ""));
    Say("boxset", boxStatus);
    Say("running", QyGetNum(c, pnRunning));
    QyFree(c);
    return 0;
  }

  Display* display = XOpenDisplay(NULL);
  if (!display) return 2;

  /* A window id that names no window any more. */
  Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(display, gone);
  XSync(display, False);
  QySetPreviewWindow(c, (int32_t)gone, 1);
  SayError("badwindow", QyPreview(c, ""));
  Say("running", QyGetNum(c, pnRunning));

  /* The preview inside our window, with its tools. */
  Window host = MakeWindow(display, 800, 600);
  SayError("setwindow", QySetPreviewWindow(c, (int32_t)host, 1));
  SayError("preview", QyPreview(c, ""));
  Say("running", QyGetNum(c, pnRunning));
  Say("page", QyGetNum(c, pnPreviewPage));
  SayMetaFile(c, "window_page1");
  SayError("again", QySetPreviewWindow(c, (int32_t)host, 1));
  Shot("window_page1", display, host);
  QyClickPreviewTool(c, prNext);
  Say("page", QyGetNum(c, pnPreviewPage));
  QyShowPreviewTool(c, prPrint, 0);
  XResizeWindow(display, host, 700, 560);
  XSync(display, False);
  SayError("resize", QyResizePreviewWindow(c));
  Shot("window_page2", display, host);
  /* The link of the page: the linked report shows in the window, a
     component of the library with a handle of its own. */
  Say("linked", QyGetNum(c, pnLinkedReport));
  ClickAt(display, host, 150, 180);
  SayError("pump", QyPaintPreviewBox(c));
  const int32_t linked = QyGetNum(c, pnLinkedReport);
  char name[256] = "";
  QyGetStr(linked, psReportName, name);
  printf("linkedname %d %s\n", linked > 0 && linked != c, name);
  fflush(stdout);
  Shot("window_linked", display, host);
  SayError("close", QyClosePreview(c));
  Say("running", QyGetNum(c, pnRunning));
  Say("metafile_after", QyGetNum(c, pnPreviewMetaFile));

  /* The preview painted into a box of another window of ours. */
  Window box = MakeWindow(display, 600, 460);
  boxDrawable = (int32_t)box;
  const int32_t b = QyCreate();
  QySetStr(b, 23, argv[2]);
  QyTrapEvent(b, "ONSTART", (Callback)OnStart);
  SayError("boxpreview", QyPreview(b, ""));
  Say("boxset", boxStatus);
  Say("running", QyGetNum(b, pnRunning));
  Say("page", QyGetNum(b, pnPreviewPage));
  SayMetaFile(b, "box_page1");
  Shot("box_page1", display, box);
  QyClickPreviewTool(b, prLast);
  Say("page", QyGetNum(b, pnPreviewPage));
  SayError("paint", QyPaintPreviewBox(b));
  Shot("box_last", display, box);
  SayError("close", QyClosePreview(b));
  Say("running", QyGetNum(b, pnRunning));

  /* A box whose drawable is gone: 1266, the run stays until closed. */
  boxDrawable = (int32_t)gone;
  SayError("badbox", QyPreview(b, ""));
  Say("running", QyGetNum(b, pnRunning));
  SayError("close", QyClosePreview(b));
  Say("running", QyGetNum(b, pnRunning));
  QyFree(b);

  /* A window of its own; its closing tool ends the run. */
  QySetPreviewWindow(c, 0, 1);
  SayError("ownpreview", QyPreview(c, ""));
  Say("running", QyGetNum(c, pnRunning));
  Shot("own_window", display, DefaultRootWindow(display));
  QyClickPreviewTool(c, prClose);
  Say("running", QyGetNum(c, pnRunning));

  if (argc > 4) {
    /* The tools in our window, clicked as the user would; the window in
       front of the box's. */
    XRaiseWindow(display, host);
    XSync(display, False);
    const int32_t t = QyCreate();
    QySetStr(t, psReportName, argv[4]);
    QySetStr(t, psReportLanguage, "EN");
    QySetNum(t, pnWantPrintDialog, 0);
    QySetPreviewWindow(t, (int32_t)host, 1);
    SayError("toolpreview", QyPreview(t, ""));
    Say("pagecount", QyGetNum(t, pnNumberOfPages));
    SayText("language", t, psReportLanguage);
    QyClickPreviewTool(t, prNext);
    QyClickPreviewTool(t, prLanguage);
    SayText("language", t, psReportLanguage);
    Say("toolpage", QyGetNum(t, pnPreviewPage));
    Shot("window_tools", display, host);
    QyClickPreviewTool(t, prHSplit);
    Shot("window_hsplit", display, host);
    QyClickPreviewTool(t, prVSplit);
    Shot("window_vsplit", display, host);
    QyClickPreviewTool(t, prVSplit);
    Shot("window_whole", display, host);
    /* A click on the page beside its texts zooms in by 10 %, the right
       button out again. */
    Say("scale", QyGetNum(t, pnPreviewScale));
    ClickAt(display, host, 450, 300);
    QyPaintPreviewBox(t);
    Say("scale", QyGetNum(t, pnPreviewScale));
    ClickWith(display, host, 450, 300, Button3);
    QyPaintPreviewBox(t);
    Say("scale", QyGetNum(t, pnPreviewScale));
    QyClickPreviewTool(t, prHand);
    /* The print tool asks the companion's print dialog (208 on), answered
       by the test: Cancel prints nothing and the preview goes on; then
       pages 2 to 3 typed in it and OK, printed on the print server's
       default printer; the preview goes on from page 1. */
    QySetNum(t, pnWantPrintDialog, 1);
    Say("dialog print_cancel", 0);
    SayError("printcancel", QyClickPreviewTool(t, prPrint));
    Say("toolrunning", QyGetNum(t, pnRunning));
    Say("dialog print_pages", 1);
    SayError("print", QyClickPreviewTool(t, prPrint));
    Say("toolpage", QyGetNum(t, pnPreviewPage));
    Say("toolrunning", QyGetNum(t, pnRunning));
    /* The export tools ask the companion's dialog, answered by the test:
       OK on the file it proposes, then the file is shown; the mail's
       dialog cancelled, nothing is sent. */
    Say("dialog printtofile", 1);
    SayError("printtofile", QyClickPreviewTool(t, prPrintToFile));
    Say("dialog send", 0);
    SayError("send", QyClickPreviewTool(t, prSend));
    Say("toolrunning", QyGetNum(t, pnRunning));
    SayError("toolclose", QyClosePreview(t));
    Say("toolrunning", QyGetNum(t, pnRunning));
    /* QyPrint asks the dialog too: cancelled, the run ends without
       printing and answers 0. */
    Say("dialog qyprint_cancel", 0);
    SayError("qyprintcancel", QyPrint(t, ""));
    Say("printstart", QyGetNum(t, pnStartPage));
    QyFree(t);
  }

  SayError("free", QyFree(c));
  XCloseDisplay(display);
  Say("done", 1);
  return 0;
}
