// What the flat library and its display companion (Quillcore41Ui.so, Qt)
// hand each other: the companion shows the preview in a window (of its own
// or inside a window of the calling program, by X11 id) and paints a page
// into a drawable of the program (cairo-xlib); the library keeps the run,
// the device and its pages and gives the companion page pictures ready to
// show. Nothing but C types crosses.
//
// Each table starts with its own size: a side built against a shorter
// table uses the entries it knows.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// A page picture: 32-bit premultiplied ARGB pixels (cairo's ARGB32), rows
// `Stride` bytes apart.
typedef struct QyPagePicture {
  const std::uint8_t* Pixels;
  std::int32_t Width, Height, Stride;
} QyPagePicture;

// Receives one text answered by the library.
typedef void FQyUiTextSink(void* sinkData, const char* text);

// The library's side, called by the companion's window while it handles
// the user's gestures (always on the thread that calls the library).
typedef struct QyPreviewHost {
  std::uint32_t Size;
  void* Data;  // handed back to every call
  // The user chose one of the 14 preview tools (TPreviewTool's order).
  void (*Tool)(void* data, std::int32_t tool);
  // The user typed a page number.
  void (*GoToPage)(void* data, std::int32_t page);
  // The user closed the window (the companion hides it; CloseWindow frees it).
  void (*Closed)(void* data);
  // The page view changed its size: the picture is asked again.
  void (*Resized)(void* data);
  // A press of the first button on the page view, in its pixels (the
  // page's corner where the state's picture was placed): answers 1 when a
  // link took it (the hand tool then does not drag).
  std::int32_t (*Click)(void* data, std::int32_t x, std::int32_t y);
  // The hint of a tool, in the library's language.
  void (*Hint)(std::int32_t tool, FQyUiTextSink* sink, void* sinkData);
  // The user chose a report language of the state's list by its code; an
  // empty code: the document's default language (the language tool itself).
  void (*Language)(void* data, const char* code);
  // The page's scale changes (a click on the page, the zoom menu, the page
  // entry's keys): the scale in percent.
  void (*Zoom)(void* data, std::int32_t percent);
  // The texts of a text number in the library's language.
  void (*Text)(std::int32_t number, FQyUiTextSink* sink, void* sinkData);
} QyPreviewHost;

// A link's text, painted over the page in the view's pixels (links are
// not in the page picture).
typedef struct QyLinkText {
  const char* Text;
  std::int32_t X, Y;  // where the text starts
  std::int32_t ClipLeft, ClipTop, ClipRight, ClipBottom;
  const char* FontName;
  std::int32_t FontPixels;
  std::uint8_t Bold, Italic, Underline, Dotted;  // Dotted: a dotted underline
  std::uint32_t Color;                           // 0x00BBGGRR
} QyLinkText;

// What the window shows besides the page.
typedef struct QyPreviewState {
  std::int32_t Page;       // the page shown, 1-based; 0: none
  std::int32_t PageCount;  // 0 while unknown
  std::uint8_t CanPrevious, CanNext;
  std::uint32_t VisibleTools;  // bit n: tool n shows
  std::uint32_t EnabledTools;  // bit n: tool n can be used
  const char* Title;
  const QyLinkText* Links;
  std::int32_t LinkCount;
  // The modes of the window's toggles.
  std::uint8_t HandDown;
  std::int32_t Split;  // 0 none, 1 horizontal (one pane above the other), 2 vertical
  // The report languages for the language tool's menu, the current one
  // checked (-1: none).
  const char* const* LanguageCodes;
  const char* const* LanguageNames;
  std::int32_t LanguageCount;
  std::int32_t LanguageIndex;
  std::int32_t ScalePercent;  // the page's scale
  // The page's size in pixels at 100 % (for the zoom menu's fits); 0: none.
  std::int32_t PageWidth, PageHeight;
} QyPreviewState;

// The visual export dialog: what it shows, as the library's rules say.
typedef struct QyExportDialogState {
  std::int32_t Format;  // 0 PDF, 1 HTML, 2 archive, 3 self-displaying archive, 4 BMP, 5 JPEG, 6 EMF
  std::int32_t Pages;   // 0 all, 1 the range, 2 the page shown
  const char* StartText;
  const char* EndText;
  std::uint8_t Compress;
  const char* FileName;
} QyExportDialogState;

// The user's gestures in the dialog, for the library's rules.
enum QyExportGesture : std::int32_t {
  qeFormat,    // value: the format
  qeCompress,  // value: checked
  qeFileName,  // text: the edited name
  qeAll,       // the pages: all
  qePages,     // the range
  qeCurrent,   // the page shown
  qeStart,     // text: the range's first page
  qeEnd,       // text: its last page
};

// The library's side of one visual export dialog.
typedef struct QyExportDialogHost {
  std::uint32_t Size;
  void* Data;
  std::uint8_t Send;         // mailed: the file name is not asked
  std::uint8_t HtmlAllowed;  // HTML can be chosen
  // The texts of a text number in the library's language.
  void (*Text)(std::int32_t number, FQyUiTextSink* sink, void* sinkData);
  // A gesture, with where the focus was (the page rules depend on it).
  void (*Gesture)(void* data, std::int32_t gesture, std::int32_t value, const char* text,
                  std::uint8_t startFocused, std::uint8_t endFocused, std::uint8_t pagesFocused);
  // What to show now (valid until the next call).
  void (*State)(void* data, QyExportDialogState* state);
  // The file chooser's filter of the format chosen ("" for none).
  void (*BrowseFilter)(void* data, FQyUiTextSink* sink, void* sinkData);
  // OK: 1 when the dialog may close (an existing file is to be replaced).
  std::int32_t (*CloseQuery)(void* data);
} QyExportDialogHost;

// The print dialog: what it shows, as the library's rules say.
typedef struct QyPrintDialogBox {
  std::int32_t Left, Top, Width, Height;
} QyPrintDialogBox;

typedef struct QyPrintDialogState {
  // The printers (or the fast printer's drivers) of the mode chosen.
  const char* const* Printers;
  std::int32_t PrinterCount;
  std::int32_t PrinterIndex;  // -1: none
  // The two mode radios (graphic, fast printer): shown, usable, the fast
  // printer chosen.
  std::uint8_t ModeShown, ModeEnabled, BriskMode;
  std::uint8_t OptionsShown;  // the printer options button
  // The page range: "Tout" (all) or "Pages" with the two fields' texts.
  std::uint8_t AllSelected;
  const char* StartText;
  const char* EndText;
  std::int32_t Parity;  // 0 all, 1 odd, 2 even pages
  std::int32_t Copies;
  // The report languages; the row shows with more than one.
  const char* const* Languages;
  std::int32_t LanguageCount;
  std::int32_t LanguageIndex;
  // The form's layout once rows are hidden: the printer list, the print
  // group's height, the two buttons' tops and the form's client size.
  QyPrintDialogBox PrinterList;
  std::int32_t PrintGroupHeight, OkTop, CancelTop, FormWidth, FormHeight;
} QyPrintDialogState;

// The user's gestures in the print dialog, for the library's rules.
enum QyPrintGesture : std::int32_t {
  qpPrinter,   // value: the printer's position in the list
  qpMode,      // value: 1 the fast printer, 0 graphic printing
  qpOptions,   // the printer options button
  qpAll,       // the pages: all
  qpPages,     // the range
  qpStart,     // text: the range's first page
  qpEnd,       // text: its last page
  qpParity,    // value: the parity
  qpCopies,    // value: the copies
  qpLanguage,  // value: the language's position
};

// The library's side of one print dialog.
typedef struct QyPrintDialogHost {
  std::uint32_t Size;
  void* Data;
  // The texts of a text number in the library's language.
  void (*Text)(std::int32_t number, FQyUiTextSink* sink, void* sinkData);
  void (*Gesture)(void* data, std::int32_t gesture, std::int32_t value, const char* text);
  // What to show now (valid until the next call).
  void (*State)(void* data, QyPrintDialogState* state);
} QyPrintDialogHost;

// The options of a printer behind the print dialog's "Options..." button:
// one list per option, offering the values the printer accepts.
typedef struct QyPrinterOptionsHost {
  std::uint32_t Size;
  void* Data;
  const char* Printer;  // the form's title
  std::int32_t Count;   // the options
  const char* const* Names;
  const char* const* Values;  // their current values
  const std::int32_t* ChoiceCounts;
  const char* const* const* Choices;  // the values each option accepts
  // The texts of a text number in the library's language.
  void (*Text)(std::int32_t number, FQyUiTextSink* sink, void* sinkData);
  // On OK, once per option: the value chosen.
  void (*Chosen)(void* data, std::int32_t option, const char* value);
} QyPrinterOptionsHost;

typedef struct QyPreviewUi {
  std::uint32_t Size;
  // A preview window inside the X11 window `parent` (filling it), or a
  // window of its own for 0. Answers 0 and the window, or a message number
  // (153 for an id that names no window).
  std::int32_t (*OpenWindow)(std::uint64_t parent, const QyPreviewHost* host, void** window);
  // Shows the page picture (copied) at (x, y) of the view, and the state.
  void (*ShowPage)(void* window, const QyPagePicture* picture, std::int32_t x, std::int32_t y,
                   const QyPreviewState* state);
  // The window fills its parent again (the parent changed its size).
  void (*FitToParent)(void* window);
  // The page view's size, in pixels.
  void (*ViewSize)(void* window, std::int32_t* width, std::int32_t* height);
  // Closes and frees the window; no host call comes from it afterwards.
  void (*CloseWindow)(void* window);
  // Paints the picture into the program's drawable (a window or a pixmap)
  // at (left, top), within a box of width x height. Answers 0, or 1266 when
  // the id names no drawable.
  std::int32_t (*PaintBox)(std::uint64_t drawable, const QyPagePicture* picture, std::int32_t left,
                           std::int32_t top, std::int32_t width, std::int32_t height);
  // Handles what waits for the windows (paints, clicks) and makes sure
  // what was painted reached the X server.
  void (*ProcessEvents)(void);
  // Shows the visual export dialog until the user closes it: 1 on OK, 0
  // on Cancel.
  std::int32_t (*ExportDialog)(const QyExportDialogHost* host);
  // Shows the print dialog until the user closes it: 1 on OK, 0 on Cancel.
  std::int32_t (*PrintDialog)(const QyPrintDialogHost* host);
  // Shows a printer's options (over the print dialog) until the user
  // closes them: 1 on OK (the choices handed over first), 0 on Cancel.
  std::int32_t (*PrinterOptions)(const QyPrinterOptionsHost* host);
} QyPreviewUi;

// The companion's export "QyUiConnect": fills the table (its Size first)
// and answers 0, or a message number when no window can be shown (no
// display).
typedef std::int32_t FQyUiConnect(QyPreviewUi* ui);

}  // extern "C"
