// The mail merge device prints one Word document per printed row of a
// block: the user's document or template (".docx", ".dotx"; ".doc" and
// ".dot" converted first) has DOCVARIABLE fields naming report fields
// ("block.field", or "field" of the main detail block); each row gives a
// document whose fields and variables show that row's texts. The
// documents of a run go to PDF in one LibreOffice run and each is sent to
// the printer as a job of its own. No file of the device's own remains.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "report/run/devices/export_device.h"

namespace qy {

class TGraphicPrinter;
class TMergeTemplate;
class TReportField;

class TMailMergeDevice : public TExportDevice {
 public:
  explicit TMailMergeDevice(TQuillory& report);
  ~TMailMergeDevice() override;

  std::int32_t DocumentsPrinted = 0;  // documents made from rows
  std::string TemplateName;           // "FileName"
  std::string PrinterName;  // "Printer", else the component's; empty: the default destination
  TReportBlock* MergeBlock = nullptr;
  // Each variable of the document (as it names it) and the field it shows.
  std::vector<std::pair<std::string, TReportField*>> Variables;

  void OpenDevice() override;
  void Print() override;
  void CloseDevice(bool print) override;
  void ExportElement(TReportElement& element) override;
  bool NumberOfPagesRequired() const override { return false; }
  void PrintElementImage(TReportElement&) override {}
  void PrintBorder(TReportElement&, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t) override {}
  void DrawRectangle(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void DrawRoundRect(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                     std::int32_t) override {}
  void FillColorGradientRect(const page::TRect&, TColor, std::int32_t, std::int32_t, std::int32_t,
                             bool) override {}

 private:
  void OpenTemplate();
  void BindVariables();
  void WriteMergedDocument();
  void PrintDocuments();
  void SendToPrinter(const std::string& pdf, const std::string& title);

  std::unique_ptr<TMergeTemplate> template_;
  // The destination, chosen as the printer channel chooses it (a position
  // or a name prefix; none or an unknown one: the default destination).
  std::unique_ptr<TGraphicPrinter> printer_;
  std::string office_;      // the LibreOffice program
  std::string workFolder_;  // the run's own folder: converted template, documents, PDF files
  std::vector<std::string> documents_;
};

}  // namespace qy
