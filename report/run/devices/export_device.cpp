#include "report/run/devices/export_device.h"

#include <filesystem>

#include "env/environment.h"
#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/progress.h"
#include "lib/run_context.h"
#include "lib/zip/zip.h"
#include "platform/text.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

std::string WithExtension(const std::string& name, const std::string& ext) {
  return std::filesystem::path(name).replace_extension(ext).string();
}

std::string FilePart(const std::string& name) {
  return std::filesystem::path(name).filename().string();
}

}  // namespace

TExportDevice::TExportDevice(TQuillory& report) : TReportDevice(report) {
  SetDummyCanvas(true);
  report.ExportedFiles.clear();
}

TExportDevice::~TExportDevice() {
  CloseProgress();
  // A zip folder left by a run that never closed.
  if (!ZipFolder.empty()) DelTree(ZipFolder, false);
}

void TExportDevice::CheckFileName() {
  const TQuillory& report = Report();
  if (FileName.empty()) {
    std::string dir = ValueOf(report.ChannelParams, "DefaultDir");
    if (dir.empty()) dir = report.ReportDir;
    const std::string name = WithExtension(FilePart(report.ReportName()),
                                           ChannelDefaultExt(report.Channel(), &report.ChannelParams));
    FileName = dir.empty() ? name : WithEndSlash(dir) + name;
    if (Process().Env) FileName = Environment().ExpandPortableFileName(FileName, "", "");
  }
  if (QyStrToBool(ValueOf(report.ChannelParams, "Zip"), false, false)) {
    ZipFolder = MakeTempDir();
    ZipFileName = WithExtension(FileName, ".zip");
    FileName = ZipFolder + FilePart(FileName);
  }
}

void TExportDevice::DoOnAbort(bool& abort) {
  abort = false;
  if (!MsgConfirmation(Msg::ExportAbort)) return;
  Report().Abort();
  abort = AbortConfirmed = true;
}

bool TExportDevice::StartDevice() {
  TQuillory& report = Report();
  if (report.WantProgressMessages) {
    CloseProgress();
    progress_ = MsgProgressOpen(0, [this](bool& cancel) { DoOnAbort(cancel); });
  }
  OpenData();
  ShowProgress(LangStr(SourceIsDataset ? Msg::SavingData : Msg::Exporting), Document().Title());
  const bool go = report.WantEmptyPrintouts || !ResultIsEmpty();
  if (go) report.ExecOnStart();
  PrintingAllowed = true;  // cleared by the run until the device opens
  if (!go) CloseProgress();
  return go;
}

bool TExportDevice::ResultIsEmpty() {
  if (Report().ResultRows) return Report().ResultRows->IsEmpty();
  if (!Data || !Data->Active()) return false;  // no data source
  Data->First();
  return Data->Eof();
}

void TExportDevice::ShowProgress(const std::string& text, const std::string& caption) {
  if (progress_ && ProgressMessageIsOpen(progress_)) progress_->Display(caption, text);
}

void TExportDevice::CloseProgress() {
  if (progress_ && ProgressMessageIsOpen(progress_)) progress_->Close();
  progress_ = nullptr;
}

void TExportDevice::Print() {
  TQuillory& report = Report();
  try {
    if (!Opened) OpenDevice();
    if (!StartDevice()) return CloseDevice(false);
    if (NumberOfPagesRequired()) {
      report.PassState = 0;
      InitPrintOut({}, skNone);
      PrintPages(1, 0);
      NumberOfPages = PagesStarted;
      CloseTOCReport();
      CloseProgress();
    }
    InitPrintOut({}, skNone);
    if (!report.AbortRequested()) report.PassState = 1;
    WriteFileHeader();
    if (PrintAllPages) PrintPages(1, 0);
    else PrintPages(report.StartPage(), report.EndPage());
    if (report.AbortRequested()) {
      Failed = true;
      report.Abort();
    }
    CloseDevice(!Failed && report.PassState >= 0);
  } catch (...) {
    CloseAfterFailure();
    throw;
  }
}

void TExportDevice::CloseAfterFailure() {
  Failed = true;
  try {
    CloseDevice(false);
  } catch (...) {
    // The first failure is the one reported.
  }
}

void TExportDevice::CloseDevice(bool print) {
  CloseProgress();
  if (Failed) DropOutput();
  else RegisterOutput();
  TReportDevice::CloseDevice(print);
}

void TExportDevice::DropOutput() {
  std::error_code ec;
  if (!FileName.empty()) std::filesystem::remove(FileName, ec);
  for (const std::string& path : OutputsBeside) std::filesystem::remove_all(path, ec);
  OutputsBeside.clear();
  if (!ZipFolder.empty()) DelTree(ZipFolder, false);
  ZipFolder.clear();
  ZipFileName.clear();
}

void TExportDevice::RegisterOutput() {
  if (ZipFileName.empty()) {
    for (const std::string& name : OutputNames())
      if (!name.empty()) Report().ExportedFiles.push_back(name);
    return;
  }
  // The temporary folder goes in every case, also when zipping fails.
  const std::string folder = ZipFolder;
  ZipFolder.clear();
  try {
    ZipDir(folder, ZipFileName);
  } catch (...) {
    DelTree(folder, false);
    throw;
  }
  DelTree(folder, false);
  Report().ExportedFiles.push_back(ZipFileName);
}

}  // namespace qy
