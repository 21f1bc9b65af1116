// Running a report: the device of the channel, the order of load, data and
// print, the written files afterwards ("Display", publishing) and the end
// of the run. Each run that needs a temporary folder gets its own, and only
// that folder is deleted once the files are sent.
#include <filesystem>
#include <new>
#include <thread>
#include <utility>

#include "env/data_params.h"
#include "env/dictionary/repository.h"
#include "env/environment.h"
#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/net/email.h"
#include "lib/process_state.h"
#include "lib/progress.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "platform/fd.h"
#include "platform/fonts/font_service.h"
#include "platform/nocase.h"
#include "platform/printers/printers.h"
#include "platform/spawn.h"
#include "platform/text.h"
#include "report/run/data/report_data.h"
#include "report/run/device_report.h"
#include "report/run/devices/archive_device.h"
#include "report/run/devices/brisk_printer_device.h"
#include "report/run/devices/data_device.h"
#include "report/run/devices/dataset_result_rows.h"
#include "report/run/devices/excel_device.h"
#include "report/run/devices/html_device.h"
#include "report/run/devices/image_device.h"
#include "report/run/devices/mail_merge_device.h"
#include "report/run/devices/pdf_device.h"
#include "report/run/devices/printer_device.h"
#include "report/run/devices/rtf_device.h"
#include "report/run/devices/text_device.h"
#include "report/run/devices/word_device.h"
#include "report/run/files/report_file.h"
#include "report/run/masked_options.h"
#include "report/run/preview_control.h"
#include "report/run/queue/dataset_cursor.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

const char* const kChannelNames[] = {
    "Preview", "Printer",           "Text",    "RTF",      "HTML", "Archive",       "BriskPrinter",
    "PDF",     "MS-Word MailMerge", "MS-Word", "MS-Excel", "XML",  "DataWarehouse", "Image"};

std::string ChannelName(TOutputChannel channel) {
  return channel < chNone ? kChannelNames[channel] : std::string();
}

std::string FilePartOf(const std::string& name) {
  return std::filesystem::path(name).filename().string();
}

std::string ExtensionOf(const std::string& name) {
  return std::filesystem::path(name).extension().string();
}

void SetOption(std::vector<std::string>& options, const std::string& name,
               const std::string& value) {
  const int i = IndexOfName(options, name);
  if (i >= 0) options[std::size_t(i)] = name + "=" + value;
  else options.push_back(name + "=" + value);
}

// A paged archive, or the program that shows one, by its name.
bool NamesArchive(const std::string& name) {
  const std::string extension = ExtensionOf(name);
  return nocase::Equal(extension, ".rsl") || nocase::Equal(extension, ".exe");
}

// Reads the report from a script the program holds, the device in `mode`
// meanwhile.
void LoadReportScript(TDeviceReport& holder, TScript& script, TDeviceIoMode mode) {
  TReportDevice& device = holder.Device();
  holder.Clear();
  device.IoMode = mode;
  try {
    script.ErrorList = device.Report().ScriptErrors;
    script.SetBof();
    script.Load(&holder, true);
  } catch (...) {
    device.IoMode = dvNone;
    throw;
  }
  device.IoMode = dvNone;
}

// The channels whose written file "Display" may show.
bool ShowsWrittenFile(TOutputChannel channel) {
  return channel != chPreview && channel != chPrinter && channel != chBriskPrinter &&
         channel != chMS_MailMerge && channel != chDataWarehouse && channel != chNone;
}

// Margins that meet or cross on the page leave nothing to print on: the
// values would land off the sheet. Refused before the device writes
// anything. A document without paper dimensions has nothing to compare.
void CheckMarginsLeaveRoom(const TDocument& document, const std::string& report) {
  const std::int32_t width = document.GetPWidth(), height = document.GetPHeight();
  if ((width > 0 && document.PLeftMargin + document.PRightMargin >= width) ||
      (height > 0 && document.PTopMargin + document.PBottomMargin >= height))
    RaiseError(Msg::MarginsLeaveNoRoom, report);
}

}  // namespace

TDataParams& TQuillory::CommonParams() {
  if (auto* owner = dynamic_cast<TQuillory*>(Owner())) return owner->CommonParams();
  if (!commonParams_) commonParams_ = std::make_unique<TDataParams>();
  return *commonParams_;
}

std::string TQuillory::GetTitle() const {
  return currentDevice_ ? currentDevice_->Document().Title() : std::string();
}

// A document reserved to the fast printer, or kept from it.
void TQuillory::CheckPrinterAllows(const TDocument& document) const {
  const TBriskPrinterStatus status = document.BriskPrinterStatus();
  if (channel_ == chPrinter && status == tpExclusive)
    RaiseError(Msg::BriskPrinterOnly, QualifiedReportName());
  if (channel_ == chBriskPrinter && status == tpDisabled)
    RaiseError(Msg::BriskPrinterForbidden, QualifiedReportName());
}

TBriskPrinterStatus TQuillory::DocumentBriskStatus() {
  if (NamesArchive(ReportName())) return tpEnabled;
  return LaidOutReport().Document().BriskPrinterStatus();
}

TDeviceReport& TQuillory::LaidOutReport(TDeviceIoMode mode) {
  TReportDevice& device = HeldInMemory && HeldByCurrentDevice ? *currentDevice_ : *defaultDevice_;
  // A document read alone does not serve a caller that needs the data too.
  const bool documentOnly = defaultReport_ && device.LoadedReport == defaultReport_.get() &&
                            defaultReportMode_ == dvLoadDocument;
  if (device.LoadedReport && !(documentOnly && mode == dvLoadDocumentAndData))
    return *device.LoadedReport;
  defaultReport_.reset();
  defaultReport_ = std::make_unique<TDeviceReport>(*defaultDevice_, *this);
  defaultReport_->MakeArchiveReport = MakeArchiveReport;
  defaultReportMode_ = mode;
  if (Repository) {
    auto data = std::make_unique<TReportData>(*defaultDevice_, Repository->Env, *Repository);
    data->SetCommonParams(&CommonParams());
    AttachDataPipe(data->Engine());
    defaultReport_->AdoptData(std::move(data));
  }
  try {
    LoadReportFile(*defaultReport_, QualifiedReportName(), mode);
  } catch (...) {
    defaultReport_.reset();
    throw;
  }
  return *defaultReport_;
}

std::string TQuillory::QualifiedReportName() const {
  const std::string& name = ReportName();
  if (name.empty() || ReportDir.empty() || name.find('/') != std::string::npos) return name;
  return WithEndSlash(ReportDir) + name;
}

void TQuillory::Abort() {
  PassState = -1;
  if (currentDevice_) {
    if (TPainter* painter = currentDevice_->Painter(); painter && painter->Active()) {
      // The page is closed: what the current block still prints is dropped.
      if (currentDevice_->Canvas == painter->Canvas) currentDevice_->Canvas = nullptr;
      painter->Close(false);
    }
    currentDevice_->Queue.clear();
  }
}

std::unique_ptr<TReportDevice> TQuillory::CreateRunDevice() {
  switch (channel_) {
    case chText: return std::make_unique<TTextDevice>(*this);
    case chHTML: return std::make_unique<THtmlDevice>(*this);
    case chPDF: return std::make_unique<TPdfDevice>(*this);
    case chRTF: return std::make_unique<TRtfDevice>(*this);
    case chMS_Excel: return std::make_unique<TExcelDevice>(*this);
    case chMS_Word: return std::make_unique<TWordDevice>(*this);
    case chMS_MailMerge: return std::make_unique<TMailMergeDevice>(*this);
    case chArchive: return std::make_unique<TArchiveDevice>(*this);
    case chImage: return std::make_unique<TImageDevice>(*this);
    case chXML: return std::make_unique<TXmlDevice>(*this);
    case chDataWarehouse: return std::make_unique<TDataWarehouseDevice>(*this);
    case chNone: return nullptr;
    case chPrinter:
    case chBriskPrinter:
      if (channel_ == chBriskPrinter && (!Process().Env || !Environment().BriskPrinterInstalled()))
        RaiseError(Msg::NoBriskPrinter);
      // The document held now; a report read from its file is checked once
      // the run has read it (reading it here would ask its password twice).
      if (TDeviceReport* held = currentDevice_->LoadedReport) CheckPrinterAllows(held->Document());
      break;
    default: break;
  }
  if (ChannelDevice)
    if (auto device = ChannelDevice(*this, channel_)) return device;
  if (channel_ == chPrinter) return std::make_unique<TPrinterDevice>(*this);
  if (channel_ == chBriskPrinter) return std::make_unique<TBriskPrinterDevice>(*this);
  RaiseError(Msg::FeatureNotSupported, ChannelName(channel_));
}

void TQuillory::NameTemporaryOutput() {
  if (!ValueOf(ChannelParams, "FileName").empty()) return;
  // The run's own folder: nothing else lives there, so it can go whole.
  runTempDir_ = MakeTempDir();
  const std::string name =
      runTempDir_ + std::filesystem::path(FilePartOf(ReportName()))
                        .replace_extension(ChannelDefaultExt(channel_, &ChannelParams))
                        .string();
  SetOption(ChannelParams, "FileName", name);
  SetOption(PublishParams, "DelFile", name);
}

// The print and export dialogs of the channel; false when one is cancelled.
bool TQuillory::RunDialogsAccepted() {
  if (channel_ == chPrinter || channel_ == chBriskPrinter) {
    if (!(PrinterInstalled ? PrinterInstalled() : DefaultPrinterExists()))
      RaiseError(Msg::NoPrinterInstalled);
    if (printerName_.empty()) {
      const std::string printer = ValueOf(ChannelParams, "Printer");
      if (!printer.empty()) SetPrinterName(printer);
    }
    const bool report = !NamesArchive(ReportName());
    if (WantPrintDialog && !EnterPrintParams(report, report)) return false;
  }
  if (channel_ == chText && WantExportDialog && !EnterExportParams(true)) return false;
  return true;
}

void TQuillory::RunReport(TScript* script) {
  CheckLocalConnector(ConnectorName);
  if (running_) RaiseError(Msg::ReportAlreadyRunning, ReportName());
  if (savedChannel_ == chNone) savedChannel_ = channel_;
  if (!RunDialogsAccepted()) {
    // Nothing ran: the channel a Print chose goes back.
    channel_ = savedChannel_;
    savedChannel_ = chNone;
    return;
  }
  if (publishing_) {
    const std::int32_t mode = TryQyStrToInt(Trim(ValueOf(PublishParams, "Report"))).value_or(0);
    if (mode == 1) SetOutputFormat(ValueOf(PublishParams, "BodyFormat"));
    if (mode == 2)
      for (const std::string& line : PublishParams) ChannelParams.push_back(line);
    if (channel_ != chNone) NameTemporaryOutput();
  }
  if (FilePartOf(ReportName()).empty() && !HeldInMemory) RaiseError(Msg::MissingReportName);
  if (LogActive())
    LogInfo("RunReport " + QualifiedReportName() + " (" + ChannelName(channel_) + ") " +
            MaskedOptions(ChannelParams));
  std::unique_ptr<TReportDevice> device;
  try {
    device = CreateRunDevice();
  } catch (...) {
    DeleteRunTempDir();
    throw;
  }
  HourGlass();
  // The font service reads the system's font configuration once per process,
  // which takes about as long as opening a small report's data: it starts
  // beside the loading and the data opening, and the first measure waits for
  // it. A service that cannot start says so at that first measure, as before.
  std::jthread fontStart;
  if (device && channel_ != chText)
    fontStart = std::jthread([] {
      try {
        fonts::FontService::Instance();
      } catch (...) {
      }
    });
  running_ = true;
  PassState = 1;
  try {
    if (device) {
      TReportDevice& run = AdoptRunDevice(std::move(device));
      UI().ProcessPendingMessages();
      run.PrintingAllowed = false;
      run.ClearTOCReport();
      LoadAndPrint(run, script);
    }
    // An aborted run wrote nothing to show or send; an archive wrote nothing.
    if (!AbortRequested() && !ranArchive_) {
      if (ShowsWrittenFile(channel_)) {
        const std::string display = ValueOf(ChannelParams, "Display");
        if (nocase::Equal(display, "1") || nocase::Equal(display, "Yes"))
          DisplayExportedFile(false);
        else if (nocase::Equal(display, "2") || nocase::Equal(display, "Prompt"))
          DisplayExportedFile(true);
      }
      if (publishing_ && PublishChannel() == channel_) FinishPublish(false);
    }
  } catch (const std::bad_alloc&) {
    // What the run held is freed with it; the failure is a numbered one.
    EndRun();
    RaiseError(Msg::OutOfSystemResources, QualifiedReportName());
  } catch (...) {
    EndRun();
    throw;
  }
  EndRun();
}

// A preview shown in a window of the program, or in its own window that is
// still open (the window is not modal), ends once that window is gone;
// every other run ends now.
void TQuillory::EndRun() {
  ranArchive_ = false;
  auto* preview = dynamic_cast<TPreviewControl*>(runDevice_.get());
  if (channel_ == chPreview && preview && (!ownWindowPreview_ || preview->HasPreviewWindow()) &&
      !preview->BoxMode() && runDevice_->Opened)
    SetFinishTimer();
  else FinishRun();
}

bool TQuillory::LoadRunReport(TReportDevice& device, TScript* script) {
  const std::string file = QualifiedReportName();
  if (!script && NamesArchive(file) && channel_ != chPreview && channel_ != chPrinter)
    RaiseError(Msg::BadArchiveChannel, ChannelName(channel_));
  runReport_ = std::make_unique<TDeviceReport>(device, *this);
  runReport_->MakeArchiveReport = MakeArchiveReport;
  if (Repository) {
    auto data = std::make_unique<TReportData>(device, Repository->Env, *Repository);
    data->SetCommonParams(&CommonParams());
    TakePipeForRun(data->Engine());
    AttachDataPipe(data->Engine());
    runReport_->AdoptData(std::move(data));
  }
  if (script) {
    LoadReportScript(*runReport_, *script, dvLoad);
    GiveHeldPictures(heldPictures_, *runReport_);
    heldPictures_.clear();
  } else {
    LoadReportFile(*runReport_, file, dvLoad);
    if (runReport_->Archive()) {
      RunArchiveReport();
      return false;
    }
  }
  CheckPrinterAllows(runReport_->Document());
  CheckMarginsLeaveRoom(runReport_->Document(), QualifiedReportName());
  // The report speaks the language asked for, else the one it was saved in.
  const std::string& language =
      ReportLanguage().empty() ? runReport_->ReportSettings.DefaultLanguage : ReportLanguage();
  if (!language.empty()) Languages.SetCurrentLanguage(language);
  if (auto* exportDevice = dynamic_cast<TExportDevice*>(&device))
    exportDevice->DetailBlock = runReport_->MainDetailBlock();
  return true;
}

void TQuillory::LoadAndPrint(TReportDevice& device, TScript* script) {
  {
    // The shared dictionary is read (and loaded) while the report loads and
    // its data opens: one run at a time there (TRepository::Lock).
    std::unique_lock<std::recursive_mutex> dictionary;
    if (Repository) dictionary = std::unique_lock(Repository->Lock());
    if (!LoadRunReport(device, script)) {
      ranArchive_ = true;
      return;
    }
    device.ClearDataContexts(true);
    OpenReportData(device);
  }
  device.Print();
}

void TQuillory::OpenReportData(TReportDevice& device) {
  auto* data = dynamic_cast<TReportData*>(runReport_->Data);
  if (!data || !data->HasData()) return;
  TDataEngine& engine = data->Engine();
  // Datasets handed over by an edit are this run's: the data open as they
  // stand, no parameter asked again.
  TDataEngine* donor = std::exchange(datasetDonor_, nullptr);
  if (donor && donor != &engine && donor->DataAccessMode != daNone) {
    donor->LendDatasets(engine);
    donor->GiveLentDatasets(engine);
    engine.OpenData(false);
  } else {
    engine.OpenData(WantParams);
  }
  TRealDataset& rows = engine.FinalDataset();
  runRows_ = std::make_unique<TDatasetCursor>(rows);
  runResultRows_ = std::make_unique<TDatasetResultRows>(rows);
  device.Data = runRows_.get();
  givenResultRows_ = ResultRows;
  ResultRows = runResultRows_.get();
}

void TQuillory::AttachDataPipe(TDataEngine& engine) {
  engine.PipeCheckPushedData();
  engine.AttachPipeDataset();
}

void TQuillory::ReopenRunData(bool wantParams) {
  if (!running_ || !runReport_ || !runDevice_) return;
  auto* data = dynamic_cast<TReportData*>(runReport_->Data);
  if (!data || !data->HasData()) return;
  TDataEngine& engine = data->Engine();
  // The values first, while the rows stand: a cancelled entry (21) leaves
  // the run as it was. The values typed become the report's too.
  if (TRealDataset* rows = wantParams ? engine.PrimaryDataset().Real() : nullptr) {
    TDataParams& params = rows->GetParams();
    params.AskAllParams = true;
    struct TAskedOnce {
      TDataParams& params;
      ~TAskedOnce() { params.AskAllParams = false; }
    } once{params};
    params.Enter(true);
  }
  // The run's cursor reads the rows about to be replaced.
  CloseReportData();
  TReportDevice& device = *runDevice_;
  device.ClearDataContexts(true);
  engine.CloseData(false, true);
  const bool held = std::exchange(WantParams, false);
  try {
    OpenReportData(device);
  } catch (...) {
    WantParams = held;
    throw;
  }
  WantParams = held;
}

// The rows go before the report whose engine holds their dataset.
void TQuillory::CloseReportData() {
  if (!runRows_) return;
  if (currentDevice_ && currentDevice_->Data == runRows_.get()) currentDevice_->Data = nullptr;
  ResultRows = givenResultRows_;
  givenResultRows_ = nullptr;
  runResultRows_.reset();
  runRows_.reset();
}

void TQuillory::FinishRun() {
  MsgProgressCloseAll();
  progressMessage_ = nullptr;
  // A preview drawn into the program's box stays until ClosePreview; a
  // linked report's preview until its owner frees it.
  auto* preview = dynamic_cast<TPreviewControl*>(runDevice_.get());
  const bool boxPreview = preview && preview->BoxMode();
  if (running_ && kind_ != rkLinked && channel_ != chNone && !boxPreview) {
    ReleaseRunDevice();
    running_ = false;
    if (savedChannel_ != chNone) channel_ = savedChannel_;
  }
  if (channel_ == chNone) {
    ReleaseRunDevice();
    running_ = false;
  }
  // A batch ends with the run that printed it.
  if (!running_) CloseBatch();
  RestoreCursor();
  if (publishing_) {
    publishing_ = false;
    if (savedChannel_ != chNone) channel_ = savedChannel_;
  }
  savedChannel_ = chNone;
  // A run that published nothing (aborted, failed) leaves no folder either.
  DeleteRunTempDir();
}

// The rows first, then the data (when the component closes it after each
// run), then the report and its device.
void TQuillory::ReleaseRunDevice() {
  CloseReportData();
  GivePipeBack();
  if (runReport_ && WantClose()) Close();
  runReport_.reset();
  FreeRunDevice();
}

void TQuillory::DeleteRunTempDir() {
  if (runTempDir_.empty()) return;
  DelTree(runTempDir_, false);
  runTempDir_.clear();
}

bool TQuillory::DisplayExportedFile(bool prompt) {
  if (ExportedFiles.empty()) return false;
  const std::string& first = ExportedFiles.front();
  if (nocase::Equal(ExtensionOf(first), ".zip")) {
    MsgInformation(Msg::FileCreated, first);
    return false;
  }
  if (prompt) {
    MsgMultiReset();
    if (ExportedFiles.size() == 1) {
      MsgMultiAdd(LangStr(Msg::FileCreatedPrompt));
      MsgMultiAdd(first);
      MsgMultiAdd("");
      MsgMultiAdd(LangStr(Msg::WantToSeeIt));
    } else {
      MsgMultiAdd(std::to_string(ExportedFiles.size()) + " " + LangStr(Msg::FilesCreated));
      MsgMultiAdd("   " + first);
      MsgMultiAdd(LangStr(Msg::FilesCreatedTo));
      MsgMultiAdd("   " + ExportedFiles.back());
      MsgMultiAdd("");
      MsgMultiAdd(LangStr(Msg::WantToSeeFirst));
    }
    if (!MsgMultiConfirmation()) return false;
  }
  DisplayFile(first);
  return true;
}

void TQuillory::DisplayFile(const std::string& name) {
  CheckFileExists(name);
  // Programs of the suite are started directly; every other file goes to
  // the desktop's opener. Neither passes through a shell.
  if (FileOpener) return FileOpener(name);
  const std::string extension = ExtensionOf(name);
  if (nocase::Equal(extension, ".exe")) {
    StartDetached({name});
  } else if (nocase::Equal(extension, ".rsl")) {
    // An archive is shown by a component of its own, as any report preview.
    TQuillory viewer(nullptr);
    viewer.ChannelDevice = ChannelDevice;
    viewer.MakeArchiveReport = MakeArchiveReport;
    viewer.SetReportName(name);
    viewer.Preview();
  } else {
    OpenDocument(name);
  }
}

// ----- Publishing

void TQuillory::PublishReport(TScript* script) {
  const std::string fileName = ValueOf(ChannelParams, "FileName");
  const std::string printer = printerName_;
  const bool printDialog = WantPrintDialog, exportDialog = WantExportDialog;
  WantPrintDialog = WantExportDialog = false;
  publishing_ = true;
  auto restore = [&] {
    WantPrintDialog = printDialog;
    WantExportDialog = exportDialog;
    SetOption(ChannelParams, "FileName", fileName);
    printerName_ = printer;
  };
  try {
    RunReport(script);
  } catch (...) {
    publishing_ = false;
    restore();
    throw;
  }
  restore();
}

TOutputChannel TQuillory::PublishChannel() const {
  const std::string body = ValueOf(PublishParams, "BodyFormat");
  if (ValueOf(PublishParams, "Report") == "1" && !body.empty()) return FormatToChannel(body);
  return channel_;
}

void TQuillory::FinishPublish(bool direct) {
  publishing_ = false;
  if (PublishMailer) return PublishMailer(*this);
  std::string attachments;
  if (direct) {
    attachments = ValueOf(PublishParams, "Attachment");
    for (char& c : attachments)
      if (c == ';') c = '\n';
  } else {
    for (const std::string& file : ExportedFiles) attachments += file + "\n";
  }
  std::string subject = ValueOf(PublishParams, "Subject");
  if (subject.empty()) subject = GetTitle();
  std::string body = ValueOf(PublishParams, "Body");
  const std::string bodyFile = ValueOf(PublishParams, "BodyFileName");
  if (!bodyFile.empty()) {
    auto text = ReadWholeFile(bodyFile);
    if (!text) RaiseError(Msg::CantOpenFile, bodyFile);
    body = *text;
  }
  const std::string recipients = ValueOf(PublishParams, "Recipient");
  if (MailTransport) MailTransport(recipients, subject, attachments, body);
  else SendEmail(recipients, subject, attachments, body, false);
}

void TQuillory::SendOrPublishExportedFiles() {
  struct TempFolderCleanup {
    TQuillory& q;
    ~TempFolderCleanup() { q.DeleteRunTempDir(); }
  } cleanup{*this};
  if (QyStrToBool(ValueOf(PublishParams, "Direct"), false, false)) {
    std::string joined;
    for (const std::string& file : ExportedFiles) joined += (joined.empty() ? "" : ";") + file;
    SetOption(PublishParams, "Attachment", joined);
    SetOption(PublishParams, "Report", "0");
    if (ExportedFiles.size() > 1) SetOption(PublishParams, "zip", "1");
    FinishPublish(true);
  } else {
    FinishPublish(false);
  }
}

void TQuillory::RequestPublication(const std::string&, const std::string&, const std::string&,
                                   const std::string&) {
  RaiseError(Msg::FeatureNotSupported);
}

void TQuillory::SetOutputFormat(const std::string& format) {
  if (format.empty()) return;
  const TOutputChannel channel = FormatToChannel(format);
  if (channel == chBriskPrinter) {
    // The fast printer writes to a file through its file driver.
    const std::string driver =
        WithEndSlash(Process().Env ? Environment().BriskPrinterPath() : "") + "File.bpr";
    if (!FileExists(driver)) RaiseError(Msg::FileNotFound, driver);
    SetOption(ChannelParams, "Printer", "File.bpr");
  }
  channel_ = channel;
  if (channel_ == chArchive && nocase::Equal(format, "EXE"))
    SetOption(ChannelParams, "Standalone", "1");
}

}  // namespace qy
