/*
 * Turns report pages into PDF files and hands them to the print system. Open starts a job file and
 * a page, drawing goes to a recorder, and FlushPage replays the record through cairo when the page
 * ends. Close finishes the last file and, on commit, sends the files in order. UpdateHandle
 * derives resolution, paper size and margins from the selected printer and the report's paper, and
 * has to run again whenever one of these changes. Pixel sizes mean something only together with
 * the current PixelsPerInch, so conversions come before that value is replaced.
 */
#include "output/printer/graphic_printer.h"

#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>

#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "output/page/cairo_render.h"
#include "platform/nocase.h"

namespace qy {

namespace {

constexpr std::int32_t kDefaultDeviceDpi = 600;
constexpr long double kHundredthsMmPerInch = 2540;

// Halves go to the even neighbour.
std::int32_t RoundEven(long double v) { return std::int32_t(std::nearbyint(v)); }

// A4's width of 21000 at 600 dpi is 21000 / 2540 * 600 = 4960.6, so 4961 pixels.
std::int32_t ToPixels(std::int32_t hundredthsMm, std::int32_t dpi) {
  return RoundEven(hundredthsMm / kHundredthsMmPerInch * dpi);
}

// The Windows paper numbers the print system knows by name.
struct TNamedMedia {
  std::int32_t Code;
  const char* Name;
};
constexpr TNamedMedia kNamedMedia[] = {
    {1, "na_letter_8.5x11in"}, {5, "na_legal_8.5x14in"}, {8, "iso_a3_297x420mm"},
    {9, "iso_a4_210x297mm"},   {11, "iso_a5_148x210mm"}, {13, "iso_b5_176x250mm"},
};

// At most one decimal, and none for whole millimetres: 2159 gives "215.9", 2100 gives "210".
std::string MillimetreText(std::int32_t tenthsMm) {
  std::string text = std::to_string(tenthsMm / 10);
  if (tenthsMm % 10) text += "." + std::to_string(tenthsMm % 10);
  return text;
}

// An empty value adds no option, which leaves that choice to the printer. A name already in the
// list gets the new value, so none appears twice.
void SetOption(TPrintOptions& options, const std::string& name, const std::string& value) {
  if (value.empty()) return;
  for (auto& [n, v] : options)
    if (n == name) return void(v = value);
  options.emplace_back(name, value);
}

// A missing option reads as empty, so Configure sees no change when it is missing both before and
// after.
std::string OptionValue(const TPrintOptions& options, const std::string& name) {
  for (const auto& [n, v] : options)
    if (n == name) return v;
  return {};
}

}  // namespace

TPrinterGeometry ComputePrinterGeometry(const TPrintMedia& media, TPrinterOrientation orientation,
                                        std::int32_t deviceDpi, bool virtualMode,
                                        std::int32_t screenDpi) {
  TPrinterGeometry g;
  // Width and height stay those of the portrait sheet in either orientation; only the margins
  // turn. FlushPage swaps the sides itself.
  g.PaperWidth = ToPixels(media.Width, deviceDpi);
  g.PaperHeight = ToPixels(media.Length, deviceDpi);
  const std::int32_t left = ToPixels(media.Left, deviceDpi), top = ToPixels(media.Top, deviceDpi);
  const std::int32_t right = ToPixels(media.Right, deviceDpi),
                     bottom = ToPixels(media.Bottom, deviceDpi);
  // A landscape sheet is the portrait one turned a quarter to the left.
  if (orientation == poLandscape) g.Left = bottom, g.Top = left, g.Right = top, g.Bottom = right;
  else g.Left = left, g.Top = top, g.Right = right, g.Bottom = bottom;
  g.PixelsPerInchX = g.PixelsPerInchY = deviceDpi;
  if (!virtualMode) return g;
  g.PixelsPerInchX = g.PixelsPerInchY = screenDpi;
  // From 96 to 600 dpi the scale is 6.25, and a sheet 4961 device pixels wide becomes 793.76, so
  // 794 virtual ones.
  g.ScaleX = g.ScaleY = static_cast<long double>(deviceDpi) / screenDpi;
  for (std::int32_t* v : {&g.PaperWidth, &g.Left, &g.Right}) *v = RoundEven(*v / g.ScaleX);
  for (std::int32_t* v : {&g.PaperHeight, &g.Top, &g.Bottom}) *v = RoundEven(*v / g.ScaleY);
  return g;
}

std::vector<TSliceRect> VirtualPageSlices(const TPainter& painter, long double scaleX,
                                          long double scaleY) {
  const std::int32_t sheetWidth =
      painter.Orientation == poPortrait ? painter.PaperWidth : painter.PaperHeight;
  // The printable width of one sheet in device pixels, which is how far each further slice moves
  // to the left.
  const std::int32_t step = RoundEven(
      (sheetWidth - painter.LeftNonPrintableMargin - painter.RightNonPrintableMargin) * scaleX);
  std::vector<TSliceRect> slices;
  for (std::int32_t i = 0; i < painter.PaperSliceCount; ++i) {
    // With 800 printable pixels a sheet and a scale of 6.25 the slices start at 0, -5000 and
    // -10000. Each holds the whole page; the clip in FlushPage shows the strip that belongs to its
    // sheet.
    const std::int32_t left = -i * step;
    slices.push_back({left, 0, left + RoundEven(painter.PPrintableWidth() * scaleX),
                      RoundEven(painter.PPrintableHeight() * scaleY)});
  }
  return slices;
}

// 4961 pixels at 600 dpi are 4961 / 600 * 254 = 2100.2, so 2100 tenths or 210 mm.
std::int32_t UserPaperTenthsMm(std::int32_t pixels, std::int32_t dpi) {
  return RoundEven(static_cast<long double>(pixels) / dpi * 254);
}

// A known paper number wins over the size passed with it. Otherwise 1000 by 1500 tenths gives
// "custom_100x150mm", and a size of zero or less gives an empty text, for which SetOption adds
// nothing.
std::string MediaOption(std::int32_t paperSize, std::int32_t widthTenthsMm,
                        std::int32_t heightTenthsMm) {
  for (const TNamedMedia& media : kNamedMedia)
    if (media.Code == paperSize) return media.Name;
  if (widthTenthsMm <= 0 || heightTenthsMm <= 0) return {};
  return "custom_" + MillimetreText(widthTenthsMm) + "x" + MillimetreText(heightTenthsMm) + "mm";
}

std::string SidesOption(std::int32_t duplex) {
  switch (duplex) {
    case 1: return "one-sided";
    case 2: return "two-sided-long-edge";
    case 3: return "two-sided-short-edge";
    default: return {};
  }
}

std::string MediaSourceOption(std::int32_t bin) {
  return bin > 0 ? "tray-" + std::to_string(bin) : std::string();
}

std::int32_t PrintPdfFile(const std::string& printer, const std::string& file,
                          const std::string& title, const TPrintOptions& options,
                          TPrintSystem& system) {
  std::string error;
  const std::int32_t job = system.SendPdfJob(printer, file, title, options, error);
  // Job numbers are positive; zero or less means refused, and the system's reason is added when it
  // gave one.
  if (job <= 0) RaiseError(Msg::PrinterNotConnected, printer + (error.empty() ? "" : ": " + error));
  return job;
}

// ----- TGraphicPrinter

TGraphicPrinter::TGraphicPrinter(const std::string& printerName,
                                 const std::vector<std::string>* params, TPrintSystem& system)
    : TCustomPrinter(printerName, params), system_(system) {
  if (!system_.DefaultExists()) RaiseError(Msg::NoPrinterInstalled);
  std::int32_t defaultIndex = -1;
  Printers = system_.Destinations(defaultIndex);
  if (Printers.empty()) RaiseError(Msg::NoPrinters);
  // Without a marked default the index is still -1, and the first printer stands in. Printers is
  // not empty here, so the index is valid.
  printerIndex_ = std::max(0, defaultIndex);
  DefaultPrinterIndex = printerIndex_;
  UpdateHandle();
  // A number (blanks and thousand separators aside) is a position.
  std::string digits;
  for (char c : printerName)
    if (c != ' ' && c != '.' && c != ',' && c != '\'') digits += c;
  const bool number = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
  // Up to eight digits always fit std::stoi. A longer run of digits is treated as a name.
  // Positions count from 0.
  if (number && digits.size() < 9) {
    SetPrinterIndex(std::stoi(digits));
    return;
  }
  // A name that no printer's begins with is refused: printing on the
  // default printer instead would send the job where nobody asked.
  const bool known = printerName.empty() ||
                     std::any_of(Printers.begin(), Printers.end(), [&](const std::string& printer) {
                       return nocase::StartsWith(printer, printerName);
                     });
  if (!known) RaiseError(Msg::PrinterNotConnected, printerName);
  SelectPrinter(printerName);
}

// Destroying an open painter sends nothing: the surface is released first, then the run's files
// are deleted.
TGraphicPrinter::~TGraphicPrinter() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
  DropJobs();
}

void TGraphicPrinter::SetPrinterIndex(std::int32_t index) {
  if (index < 0) index = DefaultPrinterIndex;
  // An index past the end keeps the present printer, so PrinterName always has a valid entry to
  // return.
  if (index < std::int32_t(Printers.size())) printerIndex_ = index;
  UpdateHandle();
}

void TGraphicPrinter::SetVirtualMode(bool value) {
  // BeginPage sized the open page for the current mode and FlushPage would draw it by the new one,
  // so the mode is fixed during a run.
  if (Active()) RaiseError(Msg::InternalError, "TGraphicPrinter.SetVirtualMode");
  virtualMode_ = value;
  UpdateHandle();
}

void TGraphicPrinter::UpdateHandle() {
  const std::string& printer = PrinterName();
  TPrintMedia media;
  // When the printer reports no paper, the last known one stays in media_.
  if (system_.DefaultMedia(printer, media)) media_ = media;
  const std::int32_t dpi = system_.DefaultResolution(printer);
  deviceDpi_ = dpi > 0 ? dpi : kDefaultDeviceDpi;
  // The report's paper replaces the printer's, its margins stay.
  TPrintMedia paper = media_;
  // PaperWidth and PaperHeight are still in pixels of the old resolution, so they are turned into
  // lengths before the new values are stored below. 4800 pixels at 600 dpi become 20320 hundredths
  // of a millimetre, and 768 pixels once virtual mode works at 96 dpi.
  if (PaperSize != 0 && PaperWidth > 0 && PaperHeight > 0) {
    paper.Width =
        RoundEven(static_cast<long double>(PaperWidth) / PixelsPerInchX * kHundredthsMmPerInch);
    paper.Length =
        RoundEven(static_cast<long double>(PaperHeight) / PixelsPerInchY * kHundredthsMmPerInch);
  }
  const TPrinterGeometry g =
      ComputePrinterGeometry(paper, Orientation, deviceDpi_, virtualMode_, VirtualPixelsPerInch);
  PixelsPerInchX = g.PixelsPerInchX;
  PixelsPerInchY = g.PixelsPerInchY;
  ScaleX = g.ScaleX;
  ScaleY = g.ScaleY;
  PaperWidth = g.PaperWidth;
  PaperHeight = g.PaperHeight;
  LeftNonPrintableMargin = g.Left;
  TopNonPrintableMargin = g.Top;
  RightNonPrintableMargin = g.Right;
  BottomNonPrintableMargin = g.Bottom;
}

void TGraphicPrinter::SetDimensions(std::int32_t paperSize, std::int32_t paperWidth,
                                    std::int32_t paperHeight, std::int32_t paperSliceCount,
                                    TPrinterOrientation orientation) {
  // A paper of the user's is one a printer can take: from 1 mm to 10 m.
  const auto outOfRange = [](std::int32_t tenthsMm) { return tenthsMm < 10 || tenthsMm > 100000; };
  // Checked before anything is stored, so a refused paper leaves the old settings whole.
  if (paperSize == kUserPaperSize && (outOfRange(UserPaperTenthsMm(paperWidth, PixelsPerInchX)) ||
                                      outOfRange(UserPaperTenthsMm(paperHeight, PixelsPerInchY))))
    RaiseError(Msg::BadPaperSize, std::to_string(paperWidth) + " x " + std::to_string(paperHeight));
  TPainter::SetDimensions(paperSize, paperWidth, paperHeight, paperSliceCount, orientation);
  // The sizes passed in are in pixels of the present resolution, which UpdateHandle may replace,
  // so the option is made first.
  mediaOption_ = MediaOption(paperSize, UserPaperTenthsMm(paperWidth, PixelsPerInchX),
                             UserPaperTenthsMm(paperHeight, PixelsPerInchY));
  UpdateHandle();
}

void TGraphicPrinter::SetOptions(std::int32_t duplex, std::int32_t paperBin, TColorMode colorMode) {
  TPainter::SetOptions(duplex, paperBin, colorMode);
  PaperBin = paperBin;
  ColorMode = colorMode;
  Duplex = duplex;
}

// Reads the current PaperBin, which is why Close sets it to each job's own bin before calling
// this.
TPrintOptions TGraphicPrinter::JobOptions() const {
  TPrintOptions options;
  SetOption(options, "media", mediaOption_);
  SetOption(options, "orientation-requested", Orientation == poLandscape ? "4" : "3");
  SetOption(options, "media-source", MediaSourceOption(PaperBin));
  SetOption(options, "sides", SidesOption(Duplex));
  if (ColorMode != cmCurrentSetting)
    SetOption(options, "print-color-mode", ColorMode == cmColor ? "color" : "monochrome");
  return options;
}

// ----- The job

void TGraphicPrinter::Open(const std::string& title) {
  if (Active()) return;
  TPainter::Open(title);
  title_ = title;
  // SentJobs then tells of this run only, even if it never commits.
  sentJobs_.clear();
  if (folder_.empty()) folder_ = MakeTempDir();
  BeginJob();
  // Opens the page in virtual mode and does nothing otherwise; the next line covers the other
  // case, so one page is begun either way.
  OpenVirtualCanvas();
  if (!virtualMode_) BeginPage();
}

void TGraphicPrinter::BeginJob() {
  TJob job;
  // The name is joined without a separator, so folder_ has to end in one. Otherwise the file would
  // lie beside the folder and DropJobs would miss it.
  job.File = folder_ + "job" + std::to_string(jobs_.size() + 1) + ".pdf";
  // Kept with the job because ChangeSettings may change PaperBin before the job is sent.
  job.Bin = PaperBin;
  // The first page's size is set when it is drawn.
  surface_ = cairo_pdf_surface_create(job.File.c_str(), 595, 842);
  cr_ = cairo_create(surface_);
  jobs_.push_back(job);
  pagesInJob_ = 0;
}

void TGraphicPrinter::EndJob() {
  if (!surface_) return;
  cairo_destroy(cr_);
  cr_ = nullptr;
  // Finishing writes out the rest of the PDF, so a full disk may show only in the status read
  // after it.
  cairo_surface_finish(surface_);
  const bool ok = cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface_);
  // Both pointers are cleared before the error is raised, so the destructor does not release them
  // a second time.
  surface_ = nullptr;
  if (!ok) RaiseError(Msg::CantCreateFile, jobs_.back().File);
  // The file itself goes with the folder, and the next job may take over its name.
  if (pagesInJob_ == 0) jobs_.pop_back();  // nothing to print in it
}

void TGraphicPrinter::BeginPage() {
  page_ = {};
  // Outside virtual mode a page is one sheet wide. A virtual page spans the printable width of all
  // its slices.
  page_.Width = PWidth() / std::max(1, PaperSliceCount);
  page_.Height = PHeight();
  page_.PixelsPerInchX = PixelsPerInchX;
  page_.PixelsPerInchY = PixelsPerInchY;
  if (virtualMode_) page_.Width = PPrintableWidth(), page_.Height = PPrintableHeight();
  // This destroys the previous page's recorder, so a Canvas pointer kept from before NewPage or
  // ChangeSettings must not be used.
  recorder_ = std::make_unique<page::DisplayListCanvas>(page_);
  Canvas = recorder_.get();
  pageOpen_ = true;
}

// One sheet of the job: its size in points, then the drawing in device
// pixels from the printable area's corner.
void TGraphicPrinter::FlushPage() {
  // To discard a page, callers clear this flag first; the record is then never drawn.
  if (!pageOpen_) return;
  pageOpen_ = false;
  // Paper sizes are kept as portrait, so a landscape sheet swaps them here.
  const long double sheetW = Orientation == poPortrait ? PaperWidth : PaperHeight;
  const long double sheetH = Orientation == poPortrait ? PaperHeight : PaperWidth;
  const double ptX = 72.0 / PixelsPerInchX, ptY = 72.0 / PixelsPerInchY;
  const std::vector<TSliceRect> slices =
      virtualMode_ ? VirtualPageSlices(*this, ScaleX, ScaleY)
                   : std::vector<TSliceRect>{{0, 0, PPrintableWidth(), PPrintableHeight()}};
  const double devX = virtualMode_ ? double(ScaleX) : 1.0,
               devY = virtualMode_ ? double(ScaleY) : 1.0;
  for (const TSliceRect& slice : slices) {
    // Cairo wants the page size before anything is drawn on that page, so it is set for each
    // sheet.
    cairo_pdf_surface_set_size(surface_, double(sheetW) * ptX, double(sheetH) * ptY);
    cairo_save(cr_);
    // In virtual mode 72 / 96 / 6.25 = 0.12 points, the same as 72 / 600 for one device pixel.
    cairo_scale(cr_, ptX / devX, ptY / devY);  // device pixels
    cairo_translate(cr_, LeftNonPrintableMargin * devX, TopNonPrintableMargin * devY);
    // The clip is set before the move to the slice. Set after it, it would travel with the slice
    // and every sheet would show the page's first strip.
    cairo_rectangle(cr_, 0, 0, PPrintableWidth() / std::max(1, PaperSliceCount) * devX,
                    PPrintableHeight() * devY);
    cairo_clip(cr_);
    cairo_translate(cr_, slice.Left, slice.Top);
    // An empty page would divide by zero, so it is left unscaled.
    if (page_.Width > 0 && page_.Height > 0)
      cairo_scale(cr_, double(slice.Right - slice.Left) / page_.Width,
                  double(slice.Bottom - slice.Top) / page_.Height);
    // The whole record is replayed for each slice, so it may be cleared only after the loop.
    page::RenderPage(page_, cr_, 1.0);
    cairo_restore(cr_);
    cairo_show_page(cr_);
    // Counts sheets, not report pages; EndJob only asks whether there were any.
    ++pagesInJob_;
  }
  page_.Records.clear();
}

void TGraphicPrinter::OpenVirtualCanvas() {
  if (virtualMode_) BeginPage();
}

void TGraphicPrinter::CloseVirtualCanvas(bool discard, bool startNewPage) {
  if (!virtualMode_) return;
  // With the flag cleared FlushPage returns at once, and the page leaves no sheet.
  if (discard) pageOpen_ = false;
  FlushPage();
  (void)startNewPage;  // the next page begins when it is opened
}

void TGraphicPrinter::NewPage() {
  if (!Active()) return;
  if (virtualMode_) {
    CloseVirtualCanvas(false, true);
    OpenVirtualCanvas();
    return;
  }
  FlushPage();
  BeginPage();
}

void TGraphicPrinter::ChangeSettings(std::int32_t paperSize, std::int32_t paperWidth,
                                     std::int32_t paperHeight, std::int32_t paperSliceCount,
                                     TPrinterOrientation orientation, std::int32_t paperBin,
                                     bool discardPage, bool startNewPage) {
  if (virtualMode_) {
    CloseVirtualCanvas(discardPage, startNewPage);
  } else {
    if (!Active()) RaiseError(Msg::InternalError, "TGraphicPrinter.ChangeSettings");
    // The finished page is drawn before the new dimensions are set, because FlushPage reads the
    // current orientation, paper size and margins.
    if (discardPage) pageOpen_ = false;
    FlushPage();
  }
  // Each PDF page has its own size and orientation; another tray is
  // another job.
  TPainter::SetDimensions(paperSize, paperWidth, paperHeight, paperSliceCount, orientation);
  mediaOption_ = MediaOption(paperSize, UserPaperTenthsMm(paperWidth, PixelsPerInchX),
                             UserPaperTenthsMm(paperHeight, PixelsPerInchY));
  if (!virtualMode_) UpdateHandle();
  // Bin 0 or the same bin stays in the current file. A change from tray 1 to tray 2 closes
  // job1.pdf and starts job2.pdf, or reuses the first name when no page was drawn yet.
  if (paperBin > 0 && paperBin != PaperBin) {
    PaperBin = paperBin;
    EndJob();
    BeginJob();
  }
  BeginPage();
}

void TGraphicPrinter::Close(bool commit) {
  if (!Active()) return;
  // Without commit the page in the recorder is dropped, but EndJob below still runs to release the
  // surface and its file.
  if (commit) FlushPage();
  pageOpen_ = false;
  // Canvas points into the recorder, so it is cleared before the recorder goes.
  Canvas = nullptr;
  recorder_.reset();
  EndJob();
  if (commit) {
    // Every job is complete before the first is sent: a failure while
    // printing leaves nothing half printed.
    const std::int32_t bin = PaperBin;
    try {
      for (const TJob& job : jobs_) {
        // JobOptions takes the tray from PaperBin: a job with bin 2 goes out with "tray-2". The
        // painter's own value is put back on success and on failure.
        PaperBin = job.Bin;
        sentJobs_.push_back(PrintPdfFile(PrinterName(), job.File, title_, JobOptions(), system_));
      }
    } catch (...) {
      PaperBin = bin;
      DropJobs();
      throw;
    }
    PaperBin = bin;
  }
  DropJobs();
}

void TGraphicPrinter::DropJobs() {
  jobs_.clear();
  if (!folder_.empty()) {
    std::error_code ec;
    // The form with an error code does not throw when a file can't be removed. This also runs in
    // the destructor and while Close handles an error, where another exception would do harm.
    std::filesystem::remove_all(folder_, ec);
    // An empty name makes the next Open create a fresh folder.
    folder_.clear();
  }
}

// ----- Options and fonts

bool TGraphicPrinter::Configure(bool allowPageChanges) {
  const std::string& printer = PrinterName();
  TPrintOptions options = system_.Options(printer);
  if (options.empty()) RaiseError(Msg::ConfigValueNotFound, printer);
  // The values before the dialog, kept because the dialog edits `options` in place.
  const std::string orientation = OptionValue(options, "orientation-requested");
  const std::string media = OptionValue(options, "media");
  // No dialog and a cancelled one end alike: false, with nothing saved.
  if (!OptionsDialog || !OptionsDialog(printer, options)) return false;
  // Checked before anything is saved: a refused change leaves the user's
  // defaults as they were.
  if (!allowPageChanges) {
    if (OptionValue(options, "orientation-requested") != orientation)
      RaiseError(Msg::OrientationFixedByReport);
    if (OptionValue(options, "media") != media) RaiseError(Msg::PaperFixedByReport);
  }
  if (!system_.SaveUserDefaults(printer, options))
    RaiseError(Msg::CantChangePrinterOptions, printer);
  // The saved defaults can bring another paper or resolution, so the geometry is derived again.
  UpdateHandle();
  MsgWarning(Msg::PrinterOptionsForAllApps);
  return true;
}

void TGraphicPrinter::DisplayFonts(std::vector<std::string>& names) { names = FontFamilyNames(); }

}  // namespace qy
