#include "report/run/devices/export_device.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "env/environment.h"
#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/progress.h"
#include "lib/run_context.h"
#include "lib/zip/zip.h"
#include "platform/atomic_file.h"
#include "platform/fd.h"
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

// Mode of a new output: the file it replaces keeps its permissions, a new
// one gets what the process's umask leaves of rw-rw-rw-.
mode_t OutputFileMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  // umask() cannot be read without being set, which other threads would see.
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0)
      mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 0666 & ~mask;
}

bool CopyContent(const std::string& from, int to) {
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.IsOpen()) return errno == ENOENT;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ReadUpTo(in.Get(), buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(to, buffer, static_cast<std::size_t>(n))) return false;
  }
}

}  // namespace

TOutputFiles::TOutputFiles() = default;
TOutputFiles::~TOutputFiles() = default;

std::string TOutputFiles::Open(const std::string& path, bool keepContent) {
  if (path.empty() || std::filesystem::is_directory(path)) RaiseError(Msg::BadFilePath, path);
  // What runs killed in that folder left goes before anything is written there.
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (std::find(cleaned_.begin(), cleaned_.end(), folder) == cleaned_.end()) {
    RemoveStaleTemporariesIn(folder);
    cleaned_.push_back(folder);
  }
  auto file = std::make_unique<ReplacementFile>(path, true);
  if (file->Fd() < 0) RaiseError(errno == ENOENT ? Msg::BadFilePath : Msg::FileLocked, path);
  if (::fchmod(file->Fd(), OutputFileMode(path)) != 0 ||
      (keepContent && !CopyContent(path, file->Fd())))
    RaiseError(Msg::DiskFull, path);
  files_.push_back(std::move(file));
  return files_.back()->TempName();
}

std::string TOutputFiles::Pending(const std::string& path) const {
  for (auto file = files_.rbegin(); file != files_.rend(); ++file)
    if ((*file)->Path() == path) return (*file)->TempName();
  return {};
}

void TOutputFiles::Place() {
  // In opening order: each file replaces its previous version whole.
  for (auto& file : files_) {
    const std::string temp = file->TempName();
    if (!file->Place()) RaiseError(Msg::DiskFull, temp);
  }
  files_.clear();
}

void TOutputFiles::Drop() { files_.clear(); }

TExportDevice::TExportDevice(TQuillory& report) : TReportDevice(report) {
  SetDummyCanvas(true);
  report.ExportedFiles.clear();
}

TExportDevice::~TExportDevice() {
  CloseProgress();
  outputs_.Drop();  // the unplaced files of a run that never closed go
  // A zip folder left by a run that never closed.
  if (!ZipFolder.empty()) DelTree(ZipFolder, false);
}

void TExportDevice::CheckFileName() {
  const TQuillory& report = Report();
  if (FileName.empty()) {
    std::string dir = ValueOf(report.ChannelParams, "DefaultDir");
    if (dir.empty()) dir = report.ReportDir;
    const std::string name = WithExtension(
        FilePart(report.ReportName()), ChannelDefaultExt(report.Channel(), &report.ChannelParams));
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
  if (Failed) {
    DropOutput();
  } else {
    try {
      outputs_.Place();
    } catch (...) {
      Failed = true;
      DropOutput();
      TReportDevice::CloseDevice(false);
      throw;
    }
    RegisterOutput();
  }
  TReportDevice::CloseDevice(print);
}

void TExportDevice::DropOutput() {
  std::error_code ec;
  // The files written through OpenOutputFile go unplaced, the previous
  // ones staying; a device writing its file in place loses it. What the
  // export wrote beside it directly (picture folders) goes too.
  if (outputs_.Empty() && !FileName.empty()) std::filesystem::remove(FileName, ec);
  outputs_.Drop();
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
    ZipDir(folder, OpenOutputFile(ZipFileName));
    outputs_.Place();
  } catch (...) {
    outputs_.Drop();
    DelTree(folder, false);
    throw;
  }
  DelTree(folder, false);
  Report().ExportedFiles.push_back(ZipFileName);
}

}  // namespace qy
