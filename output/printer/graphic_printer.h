// A CUPS printer as a painter. Each page is recorded as a display list and,
// when it ends, drawn by the cairo renderer into the job's PDF file: one
// page is in memory at a time. The report's paper, orientation, paper bin,
// colour and duplex choices become the job's options. In virtual mode the
// page is recorded at screen resolution and stretched onto the paper, over
// several sheets when it is wider than one. A change of paper bin inside a
// run ends the job and goes on in a second one, same title, with the other
// tray. The jobs go to the print system only when the painter closes with
// `commit`: a run that fails or is aborted prints nothing.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output/page/display_list.h"
#include "output/printer/custom_printer.h"
#include "platform/printers/print_system.h"

namespace qy {

// What UpdateHandle derives from the printer's paper and resolution.
struct TPrinterGeometry {
  std::int32_t PixelsPerInchX = 0, PixelsPerInchY = 0;
  long double ScaleX = 1, ScaleY = 1;
  // The resolution virtual pages are recorded at: the screen's, or that of
  // a report laid out before virtual mode was chosen.
  std::int32_t VirtualPixelsPerInch = 96;
  std::int32_t PaperWidth = 0, PaperHeight = 0;  // the sheet, in its orientation
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The paper (hundredths of millimetres, portrait, with its margins) at the
// device's resolution; in virtual mode every size is divided by the scale
// from screen pixels to device pixels and rounded.
TPrinterGeometry ComputePrinterGeometry(const TPrintMedia& media, TPrinterOrientation orientation,
                                        std::int32_t deviceDpi, bool virtualMode,
                                        std::int32_t screenDpi = 96);

// Where slice i of a virtual page lands on its sheet, in device pixels
// from the printable area's corner.
struct TSliceRect {
  std::int32_t Left, Top, Right, Bottom;
};
std::vector<TSliceRect> VirtualPageSlices(const TPainter& painter, long double scaleX,
                                          long double scaleY);

// A user paper of `pixels` at `dpi`, in tenths of a millimetre.
std::int32_t UserPaperTenthsMm(std::int32_t pixels, std::int32_t dpi);

// The job option values of the document's choices.
std::string MediaOption(std::int32_t paperSize, std::int32_t widthTenthsMm,
                        std::int32_t heightTenthsMm);
std::string SidesOption(std::int32_t duplex);     // 1, 2, 3; empty for 0
std::string MediaSourceOption(std::int32_t bin);  // "tray-N"; empty for 0

// Sends a finished PDF file to a printer as one job with its title and
// options (mail merge and other callers holding a PDF). Raises 1022 with
// the print system's reason when the job is refused; returns its number.
std::int32_t PrintPdfFile(const std::string& printer, const std::string& file,
                          const std::string& title, const TPrintOptions& options,
                          TPrintSystem& system = CupsPrintSystem());

class TGraphicPrinter : public TCustomPrinter {
 public:
  // 1079 without a default printer, 1025 without printers. `printerName`:
  // a position in the list, or a name prefix (1022 when no printer's name
  // begins with it).
  TGraphicPrinter(const std::string& printerName, const std::vector<std::string>* params,
                  TPrintSystem& system = CupsPrintSystem());
  ~TGraphicPrinter() override;

  TColorMode ColorMode = cmCurrentSetting;
  std::int32_t Duplex = 0;  // 0 the printer's setting; 1 one-sided; 2, 3 two-sided long, short edge
  std::int32_t PaperBin = 0;  // 0 the printer's tray
  long double ScaleX = 1, ScaleY = 1;
  // The resolution virtual pages are recorded at: the screen's, or that of
  // a report laid out before virtual mode was chosen.
  std::int32_t VirtualPixelsPerInch = 96;
  // The printer's options dialog for Configure: edits the options, true on
  // OK (report/gui gives one); none: Configure returns false.
  std::function<bool(const std::string& printer, TPrintOptions& options)> OptionsDialog;

  const std::string& PrinterName() const { return Printers[printerIndex_]; }
  // The values the printer accepts for an option (the options dialog's
  // choices).
  std::vector<std::string> SupportedValues(const std::string& option) const {
    return system_.Supported(PrinterName(), option);
  }
  // The options the next job is sent with.
  TPrintOptions JobOptions() const;

  std::int32_t GetPaperBin() override { return PaperBin; }
  bool GetVirtualMode() override { return virtualMode_; }
  void SetVirtualMode(bool value) override;
  void ChangeSettings(std::int32_t paperSize, std::int32_t paperWidth, std::int32_t paperHeight,
                      std::int32_t paperSliceCount, TPrinterOrientation orientation,
                      std::int32_t paperBin, bool discardPage, bool startNewPage) override;
  void Close(bool commit) override;
  void NewPage() override;
  void Open(const std::string& title) override;
  void SetDimensions(std::int32_t paperSize, std::int32_t paperWidth, std::int32_t paperHeight,
                     std::int32_t paperSliceCount, TPrinterOrientation orientation) override;
  void SetOptions(std::int32_t duplex, std::int32_t paperBin, TColorMode colorMode) override;
  std::int32_t GetPrinterIndex() const override { return printerIndex_; }
  void SetPrinterIndex(std::int32_t index) override;
  bool Configure(bool allowPageChanges) override;
  void DisplayFonts(std::vector<std::string>& names) override;
  void UpdateHandle();

  // The jobs sent by the last committed Close, in order.
  const std::vector<std::int32_t>& SentJobs() const { return sentJobs_; }

 private:
  struct TJob {
    std::string File;
    std::int32_t Bin = 0;
  };
  void BeginJob();
  void EndJob();
  void BeginPage();
  // Draws the recorded page on the job's PDF and forgets it.
  void FlushPage();
  void OpenVirtualCanvas();
  void CloseVirtualCanvas(bool discard, bool startNewPage);
  void DropJobs();

  TPrintSystem& system_;
  std::int32_t printerIndex_ = 0;
  bool virtualMode_ = false;
  TPrintMedia media_;  // the destination's default paper, with its margins
  std::int32_t deviceDpi_ = 600;
  std::string mediaOption_;  // the report's paper, once set
  std::string title_;
  std::string folder_;  // the run's job files
  std::vector<TJob> jobs_;
  std::vector<std::int32_t> sentJobs_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  page::PageDisplayList page_;
  std::unique_ptr<page::DisplayListCanvas> recorder_;
  bool pageOpen_ = false;
  std::int32_t pagesInJob_ = 0;
};

}  // namespace qy
