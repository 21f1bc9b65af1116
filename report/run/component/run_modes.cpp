// The ways into a run: from the report's file or from the report held in
// memory, on the preview, on the printer the document allows, for
// publishing; opening the data alone; and a paged archive given as the
// report, previewed or printed as it stands.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "dataengine/engine/data_engine.h"
#include "lib/messages.h"
#include "platform/nocase.h"
#include "platform/printers/print_system.h"
#include "platform/text.h"
#include "report/model/report_block.h"
#include "report/run/data/report_data.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

const char* const kRunModeChannelNames[] = {
    "Preview", "Printer",           "Text",    "RTF",      "HTML", "Archive",       "BriskPrinter",
    "PDF",     "MS-Word MailMerge", "MS-Word", "MS-Excel", "XML",  "DataWarehouse", "Image"};

void SetRunModeOption(std::vector<std::string>& options, const std::string& name,
                      const std::string& value) {
  const int i = IndexOfName(options, name);
  if (i >= 0) options[std::size_t(i)] = name + "=" + value;
  else options.push_back(name + "=" + value);
}

}  // namespace

// The report held in memory written as a script, the way a file holds it:
// the page setup the device asked for applied first, then checked.
std::unique_ptr<TMemScript> HeldReportScript(TReportDevice& device) {
  TDeviceReport* held = device.LoadedReport;
  if (!held) RaiseError(Msg::InternalError, "TQuillory.Run");
  auto script = std::make_unique<TMemScript>(smCreate);
  if (device.MustChangeDimensions()) held->Document().ApplyNewDimensions();
  held->SaveToScript(*script);
  script->OpenMode = smRead;
  script->SetBof();
  held->Document().Validate(*script);
  script->SetBof();
  return script;
}

std::vector<THeldPicture> HeldPictures(const TDeviceReport& report) {
  std::vector<THeldPicture> pictures;
  const TReportBlockList& blocks = report.BlockList();
  for (int b = 0; b < blocks.BlockCount(); ++b) {
    const TReportBlock& block = blocks.Blocks(b);
    if (block.Image()) pictures.push_back({block.Name(), "", block.Image()});
    for (int f = 0; f < block.FieldCount(); ++f)
      if (const TReportElement& field = block.Fields(f); field.Image())
        pictures.push_back({block.Name(), field.Name(), field.Image()});
  }
  return pictures;
}

void GiveHeldPictures(const std::vector<THeldPicture>& pictures, TDeviceReport& report) {
  for (const THeldPicture& held : pictures) {
    TReportBlock* block = report.BlockList().FindBlock(held.block);
    TReportElement* target = !block || held.field.empty() ? block : block->FindField(held.field);
    if (target && !target->Image()) target->AssignImage(held.picture);
  }
}

void TQuillory::Run() {
  if (!HeldInMemory) return RunReport();
  TReportDevice& held = HeldByCurrentDevice ? *currentDevice_ : *defaultDevice_;
  auto script = HeldReportScript(held);
  heldPictures_ = HeldPictures(*held.LoadedReport);
  RunReport(script.get());
}

void TQuillory::Publish() {
  if (!HeldInMemory) return PublishReport();
  TReportDevice& held = HeldByCurrentDevice ? *currentDevice_ : *defaultDevice_;
  auto script = HeldReportScript(held);
  heldPictures_ = HeldPictures(*held.LoadedReport);
  PublishReport(script.get());
}

// Refused before the channel is touched: a refused call changes nothing.
void TQuillory::Preview() {
  if (running_) RaiseError(Msg::ReportAlreadyRunning, ReportName());
  savedChannel_ = channel_;
  channel_ = chPreview;
  Run();
}

void TQuillory::Print() {
  if (running_) RaiseError(Msg::ReportAlreadyRunning, ReportName());
  savedChannel_ = channel_;
  const TBriskPrinterStatus status = DocumentBriskStatus();
  channel_ = status == tpPreferred || status == tpExclusive ? chBriskPrinter : chPrinter;
  Run();
}

namespace {

// Whether a printer stored in a report is one of this machine's (a position
// is taken as it stands). A report written where other printers are installed
// prints on the default printer here, as it always did: only a name the caller
// gives is refused when no printer has it.
bool StoredPrinterInstalled(const std::string& name) {
  if (std::any_of(name.begin(), name.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
      std::all_of(name.begin(), name.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == ' ' || c == '.' || c == ',' ||
               c == '\'';
      }))
    return true;
  std::int32_t defaultIndex = -1;
  const std::vector<std::string> printers = CupsPrintSystem().Destinations(defaultIndex);
  return std::any_of(printers.begin(), printers.end(),
                     [&](const std::string& printer) { return nocase::StartsWith(printer, name); });
}

}  // namespace

void TQuillory::Open() {
  TDeviceReport& report = LaidOutReport(dvLoadDocumentAndData);
  const TDocumentSettings& stored = report.ReportSettings;
  if (ModelName().empty() && !stored.ModelName.empty()) SetModelName(stored.ModelName);
  if (PrinterName().empty() && !stored.PrinterName.empty() &&
      StoredPrinterInstalled(stored.PrinterName))
    SetPrinterName(stored.PrinterName);
  if (ReportLanguage().empty() && !stored.DefaultLanguage.empty())
    SetReportLanguage(stored.DefaultLanguage);
  TDataEngine* engine = ReportEngine();
  if (!engine) return;
  auto* data = dynamic_cast<TReportData*>(report.Data);
  // A report without data has only its parameters to enter.
  if (engine->DataSourceType >= dsAssembly) {
    if (data) data->Params().Enter(false);
    return;
  }
  // Rows the program gives: its parameters are entered before the rows open.
  if (engine->DataSourceType == dsExternal) {
    if (data) data->Params().Enter(false);
    AttachDataPipe(*engine);
  }
  // The engine swallows the errors the report records as run-time errors.
  engine->OpenData(WantParams);
}

void TQuillory::RunArchiveReport() {
  TArchiveReport* archive = runReport_ ? runReport_->Archive() : nullptr;
  if (!archive) RaiseError(Msg::InternalError, "TQuillory.RunArchiveReport");
  const char* const parities[] = {"All", "Odd", "Even"};
  SetRunModeOption(archive->Options, "StartPage", std::to_string(StartPage()));
  SetRunModeOption(archive->Options, "EndPage", std::to_string(EndPage()));
  SetRunModeOption(archive->Options, "PageParity", parities[PageParity]);
  SetRunModeOption(archive->Options, "Copies", std::to_string(Copies()));
  if (!PrinterName().empty()) SetRunModeOption(archive->Options, "Printer", PrinterName());
  if (channel_ == chPreview) archive->Preview();
  else if (channel_ == chPrinter) archive->Print();
  else RaiseError(Msg::BadArchiveChannel, channel_ < chNone ? kRunModeChannelNames[channel_] : "");
}

}  // namespace qy
