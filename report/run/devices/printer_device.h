// The device of the printer channel: runs the print queue and draws every
// page through a printer painter (a CUPS printer here; the archive, image
// and fast-printer devices derive from it and set painters of their own).
// It prints the copies one after the other (collated), adds the blank back
// of a two-sided copy that ends on a front, puts the first page on its own
// paper tray, keeps the pages of the parity asked for, asks for the first
// label of a label sheet, and shows the run's progress with its abort.
#pragma once

#include "report/run/report_device.h"

namespace qy {

class TGraphicPrinter;
class TPrintSystem;
class TProgressMessage;

class TPrinterDevice : public TReportDevice {
 public:
  // On the printer channel the painter is a printer of the print system
  // (none: CUPS) chosen by the component's PrinterName (1079, 1025 without
  // printers).
  explicit TPrinterDevice(TQuillory& report, TPrintSystem* system = nullptr);
  ~TPrinterDevice() override;

  // The painter when it is a CUPS printer.
  TGraphicPrinter* Printer() const;

  bool UpdatePrintEnabled(std::int32_t startPage) override;
  void ChangePaperBin(std::int32_t bin) override;
  void InitPrintOut(const std::string& returnContext, TSkipMode skipMode) override;
  void NewPage() override;
  void OpenDevice() override;
  void CloseDevice(bool print) override;
  void Print() override;
  bool MustChangeDimensions() const override;
  std::int32_t TextHeight() const override;
  std::int32_t TextWidth(const std::string& text) const override;

  void DisplayProgressMessage();
  // The progress window's cancel: asks 3727, then aborts the component.
  void DoOnAbort(bool& abort);

 protected:
  // The pages of one pass: the print queue's run.
  virtual void PrintPages(std::int32_t startPage, std::int32_t endPage) {
    PrintQueue(startPage, endPage);
  }
  // The document's page settings given to the painter: for the first page
  // (the empty page begun is dropped) or as a page change.
  void ApplyPageSettings(bool firstPage);
  // Painters set by subclasses are left to them.
  bool OwnPainter() const { return Printer() != nullptr; }

 private:
  void CloseProgress();
  std::string caption_;
  std::int32_t otherPagesBin_ = 0;  // the document's tray after the first page
  bool startLabelAsked_ = false;
  TProgressMessage* progress_ = nullptr;
};

}  // namespace qy
