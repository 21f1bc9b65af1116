#include "report/run/devices/printer_device.h"

#include <algorithm>
#include <cmath>

#include "lib/lang_string.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/progress.h"
#include "lib/run_context.h"
#include "output/printer/graphic_printer.h"
#include "report/model/document.h"
#include "report/run/quillory.h"

namespace qy {

namespace {

bool PrintsOnPaper(TOutputChannel channel) {
  return channel == chPrinter || channel == chBriskPrinter;
}

// A4 when the document names no paper.
constexpr std::int32_t kPrinterA4 = 9;

}  // namespace

TPrinterDevice::TPrinterDevice(TQuillory& report, TPrintSystem* system) : TReportDevice(report) {
  if (report.Channel() != chPrinter) return;
  auto printer = std::make_unique<TGraphicPrinter>(report.PrinterName(), &report.ChannelParams,
                                                   system ? *system : CupsPrintSystem());
  // The report's pixels are the printer's from the start: its document
  // is read at this resolution.
  PixelsPerInchX = printer->PixelsPerInchX;
  PixelsPerInchY = printer->PixelsPerInchY;
  SetPainter(std::move(printer));
}

TPrinterDevice::~TPrinterDevice() { CloseProgress(); }

TGraphicPrinter* TPrinterDevice::Printer() const {
  return dynamic_cast<TGraphicPrinter*>(Painter());
}

// Before the painter opens, text is measured at the printer's resolution
// on the component's screen canvas, scaled.
std::int32_t TPrinterDevice::TextHeight() const {
  const std::int32_t h = TReportDevice::TextHeight();
  if (Painter() && Painter()->Active()) return h;
  return Canvas ? std::int32_t(std::lround(h * PixelsPerInchY / double(Canvas->PixelsPerInch())))
                : 0;
}

std::int32_t TPrinterDevice::TextWidth(const std::string& text) const {
  const std::int32_t w = TReportDevice::TextWidth(text);
  if (Painter() && Painter()->Active()) return w;
  return Canvas ? std::int32_t(std::lround(w * PixelsPerInchX / double(Canvas->PixelsPerInch())))
                : 0;
}

bool TPrinterDevice::UpdatePrintEnabled(std::int32_t startPage) {
  PrintEnabled = Painter() && Painter()->Active();
  if (!PrintEnabled) return false;
  TReportDevice::UpdatePrintEnabled(startPage);
  if (PrintEnabled && Report().PageParity != paAll)
    PrintEnabled = (PagesStarted % 2 == 1) == (Report().PageParity == paOdd);
  return PrintEnabled;
}

bool TPrinterDevice::MustChangeDimensions() const {
  const TDocument* document = ReportDocument();
  return document && document->NewDimensionsPending;
}

void TPrinterDevice::ApplyPageSettings(bool firstPage) {
  TDocument* document = ReportDocument();
  TPainter* painter = Painter();
  if (!document || !painter) return;
  document->ApplyNewDimensions();
  // The tray changes only with ChangePaperBin.
  painter->ChangeSettings(document->PaperSize() > 0 ? document->PaperSize() : kPrinterA4,
                          document->PPaperWidth(), document->PPaperHeight(),
                          document->PaperSliceCount(), document->Orientation(),
                          painter->GetPaperBin(), firstPage, !firstPage);
}

void TPrinterDevice::ChangePaperBin(std::int32_t bin) {
  TDocument* document = ReportDocument();
  TPainter* painter = Painter();
  if (!PrintEnabled || Report().PassState <= 0 || FirstPagePending || !document || !painter)
    return NewPage();
  // The document's tray for the other pages is kept for the next copy.
  if (bin != document->FirstPageBin) document->Bin = bin;
  document->NewBin = document->Bin;
  document->ApplyNewDimensions();
  painter->ChangeSettings(document->PaperSize() > 0 ? document->PaperSize() : kPrinterA4,
                          document->PPaperWidth(), document->PPaperHeight(),
                          document->PaperSliceCount(), document->Orientation(), bin, false, true);
  if (PagesStarted > 0) DisplayProgressMessage();
  Canvas = painter->Canvas;
  TReportDevice::NewPage();
}

void TPrinterDevice::InitPrintOut(const std::string& returnContext, TSkipMode skipMode) {
  TReportDevice::InitPrintOut(returnContext, skipMode);
  // Asked once a run, before the first pass.
  if (returnContext.empty() && PrintsOnPaper(Report().Channel()) && !startLabelAsked_) {
    startLabelAsked_ = true;
    AskStartLabel();
  }
}

void TPrinterDevice::NewPage() {
  TQuillory& report = Report();
  TDocument* document = ReportDocument();
  TPainter* painter = Painter();
  if (FirstPagePending) {
    DisplayProgressMessage();
    if (MustChangeDimensions()) ApplyPageSettings(true);
  }
  if (PrintEnabled && report.PassState > 0 && !FirstPagePending && painter) {
    // The first page of each copy on its tray, the others on theirs.
    if (document && document->FirstPageBin > 0 && PagesStarted == 2)
      return ChangePaperBin(otherPagesBin_);
    if (document && document->FirstPageBin > 0 && PagesStarted == 1 && report.PassState > 1)
      return ChangePaperBin(document->FirstPageBin);
    DisplayProgressMessage();
    if (MustChangeDimensions()) ApplyPageSettings(false);
    else painter->NewPage();
  }
  if (painter) Canvas = painter->Canvas;
  // The labels before the start label are skipped by the detail block
  // itself when it prints its first label, as on every other device.
  TReportDevice::NewPage();
}

void TPrinterDevice::OpenDevice() {
  TQuillory& report = Report();
  const TDocument* document = ReportDocument();
  TPainter* painter = Painter();
  if (document) otherPagesBin_ = document->Bin;
  startLabelAsked_ = false;
  if (TGraphicPrinter* printer = Printer()) {
    printer->SelectPrinter(report.PrinterName());
    if (document) {
      printer->SetOptions(document->Duplex,
                          document->FirstPageBin ? document->FirstPageBin : document->Bin,
                          document->ColorMode());
      // The report was laid out at the printer's resolution: its virtual
      // pages are recorded at that resolution, then spread over the sheets.
      printer->VirtualPixelsPerInch = PixelsPerInchX;
      printer->SetVirtualMode(document->PaperSliceCount() != 1 || CrosstabMode() != 0);
    }
  }
  if (painter && document)
    painter->SetDimensions(document->PaperSize() > 0 ? document->PaperSize() : kPrinterA4,
                           document->PPaperWidth(), document->PPaperHeight(),
                           document->PaperSliceCount(), document->Orientation());
  TReportDevice::OpenDevice();
}

void TPrinterDevice::CloseDevice(bool print) {
  CloseProgress();
  TReportDevice::CloseDevice(print);
}

void TPrinterDevice::CloseProgress() {
  if (progress_ && ProgressMessageIsOpen(progress_)) progress_->Close();
  progress_ = nullptr;
}

void TPrinterDevice::DisplayProgressMessage() {
  if (!progress_ || !ProgressMessageIsOpen(progress_)) return;
  const std::string page = std::to_string(std::max(1, PagesStarted));
  if (Report().PassState != 0)
    progress_->Display(caption_,
                       LangStr(PrintEnabled ? Msg::PrintingCaption : Msg::AnalysingCaption),
                       LangStr(Msg::PageWord) + " " + page);
  else progress_->Display(caption_, LangStr(Msg::CountingPages), page);
}

void TPrinterDevice::DoOnAbort(bool& abort) {
  abort = false;
  if (!MsgConfirmation(Msg::PrintAbort)) return;
  abort = true;
  Report().Abort();
}

void TPrinterDevice::Print() {
  TQuillory& report = Report();
  try {
    if (!Opened) OpenDevice();
    // A range that ends before it starts prints nothing: the job opened
    // for it goes unprinted.
    if (report.EndPage() >= 1 && report.EndPage() < report.StartPage()) return CloseDevice(false);
    if (report.WantProgressMessages) {
      progress_ = MsgProgressOpen(0, [this](bool& cancel) { DoOnAbort(cancel); });
      caption_ = Document().Title();
      if (progress_) progress_->Display(caption_, LangStr(Msg::ExtractingData));
    }
    OpenData();
    const bool empty = report.ResultRows ? report.ResultRows->IsEmpty()
                                         : (Data && Data->Active() && (Data->First(), Data->Eof()));
    if (empty && !report.WantEmptyPrintouts) return CloseDevice(false);
    report.ExecOnStart();
    PrintingAllowed = true;
    report.PassState = NumberOfPagesRequired() ? 0 : 1;
    for (;;) {
      if (report.PassState > report.Copies())
        return CloseDevice(PagesStarted >= report.StartPage());
      InitPrintOut({}, skNone);
      if (report.PassState < 0) return CloseDevice(false);  // the start label was not given
      caption_ = Document().Title();
      if (report.Copies() > 1 && report.PassState > 0)
        caption_ += "\n" + LangStr(Msg::CopyNumber) + " " + std::to_string(report.PassState);
      DisplayProgressMessage();
      if (report.PassState == 0) {
        PrintPages(1, 0);
        NumberOfPages = PagesStarted;
        CloseTOCReport();
      } else {
        PrintPages(report.StartPage(), report.EndPage());
      }
      const TDocument* document = ReportDocument();
      if (report.PassState > 0 && document && document->Duplex > 1 && PagesStarted % 2 == 1)
        NewPage();
      if (report.PassState < 0) return CloseDevice(report.PassState == -2);
      ++report.PassState;
      RestoreMainDataContext();
    }
  } catch (...) {
    // Nothing of a failed run is printed.
    try {
      if (Opened) CloseDevice(false);
    } catch (...) {
    }
    throw;
  }
}

}  // namespace qy
