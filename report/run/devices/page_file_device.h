// The base of the devices that run the report like the printer device but
// draw every page into a metafile page (a page display list written as EMF)
// and keep the pages in files: the archive and the page-image devices. The
// files go through temporaries beside their names that take their places
// only when the run ends well; an aborted or failed run registers nothing
// and leaves no file, no temporary and no zip folder behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/run/devices/export_device.h"
#include "report/run/devices/printer_device.h"

namespace qy {

class TMetafilePainter;

class TPageFileDevice : public TPrinterDevice {
 public:
  // The component's list of written files is emptied for the run.
  explicit TPageFileDevice(TQuillory& report);
  ~TPageFileDevice() override;

  TMetafilePainter& Metafiles() const;

  // Each run starts a new output: nothing registered yet.
  void OpenDevice() override;
  void NewPage() override;
  void CloseDevice(bool print) override;

 protected:
  // The page the painter holds, completed, is saved as page `pageNumber`.
  virtual void SavePage(std::int32_t pageNumber) = 0;
  // A good close, after the last page was saved: what completes the output.
  virtual void FinishOutput() {}
  // The files registered at a good close (not zipped).
  virtual std::vector<std::string> OutputNames() const = 0;
  // The channel parameter `key`.
  std::string Option(const std::string& key) const;
  // "FileName", else the report's qualified name; with `ext`.
  std::string OutputFileName(const std::string& ext) const;
  // With "Zip" on: a temporary folder the files are written into and the
  // zip archive made of it at close.
  void StartZip(const std::string& zipFileName);
  std::string OpenOutputFile(const std::string& path) { return outputs_.Open(path); }

  std::string ZipFolder;    // ends with a slash; empty: no zipping
  std::string ZipFileName;  // the archive made at close
  bool PageOpen() const { return pageNumber_ > 0; }

 private:
  void Finish();
  void Drop();

  TOutputFiles outputs_;
  std::int32_t pageNumber_ = 0;  // the run's number of the page drawn now; 0: none
};

}  // namespace qy
