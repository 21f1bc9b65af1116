#include "report/run/devices/page_file_device.h"

#include <filesystem>

#include "lib/files.h"
#include "lib/run_context.h"
#include "lib/zip/zip.h"
#include "output/painter/metafile_painter.h"
#include "platform/text.h"
#include "report/run/quillory.h"

namespace qy {

TPageFileDevice::TPageFileDevice(TQuillory& report) : TPrinterDevice(report) {
  SetPainter(std::make_unique<TMetafilePainter>(&report.ChannelParams));
  report.ExportedFiles.clear();
}

TPageFileDevice::~TPageFileDevice() {
  // A run that never closed leaves no zip folder.
  if (!ZipFolder.empty()) DelTree(ZipFolder, false);
}

TMetafilePainter& TPageFileDevice::Metafiles() const {
  return *static_cast<TMetafilePainter*>(Painter());
}

std::string TPageFileDevice::Option(const std::string& key) const {
  return ValueOf(Report().ChannelParams, key);
}

std::string TPageFileDevice::OutputFileName(const std::string& ext) const {
  std::string name = Option("FileName");
  if (name.empty()) name = Report().QualifiedReportName();
  return std::filesystem::path(name).replace_extension(ext).string();
}

void TPageFileDevice::StartZip(const std::string& zipFileName) {
  ZipFolder = MakeTempDir();
  ZipFileName = zipFileName;
}

void TPageFileDevice::OpenDevice() {
  Report().ExportedFiles.clear();
  TPrinterDevice::OpenDevice();
}

void TPageFileDevice::NewPage() {
  // Only the pages of the real pass, within the range, are kept; the page
  // just finished is saved before the painter starts the next one.
  if (PageOpen()) SavePage(std::exchange(pageNumber_, 0));
  const bool first = FirstPagePending;
  TPrinterDevice::NewPage();
  if (!PrintEnabled || Report().PassState != 1) return;
  // The first kept page starts on a clean picture (pages before the range
  // were laid out on the painter too).
  TPainter& painter = Metafiles();
  if (first || !painter.Active()) painter.NewPage();
  Canvas = painter.Canvas;
  pageNumber_ = PagesStarted;
}

void TPageFileDevice::CloseDevice(bool print) {
  if (print && !Report().AbortRequested()) {
    try {
      Finish();
    } catch (...) {
      Drop();
      TPrinterDevice::CloseDevice(false);
      throw;
    }
  } else {
    Drop();
  }
  TPrinterDevice::CloseDevice(print);
}

void TPageFileDevice::Finish() {
  if (PageOpen()) SavePage(std::exchange(pageNumber_, 0));
  FinishOutput();
  outputs_.Place();
  if (ZipFileName.empty()) {
    for (const std::string& name : OutputNames()) Report().ExportedFiles.push_back(name);
    return;
  }
  // The temporary folder goes in every case, also when zipping fails.
  const std::string folder = std::exchange(ZipFolder, {});
  try {
    ZipDir(folder, outputs_.Open(ZipFileName));
    outputs_.Place();
  } catch (...) {
    DelTree(folder, false);
    throw;
  }
  DelTree(folder, false);
  Report().ExportedFiles.push_back(ZipFileName);
}

void TPageFileDevice::Drop() {
  pageNumber_ = 0;
  outputs_.Drop();
  if (!ZipFolder.empty()) DelTree(ZipFolder, false);
  ZipFolder.clear();
}

}  // namespace qy
