// The base of the devices that write files instead of drawing on a printer
// (text and CSV, PDF and the other formats): the output file's name and its
// optional zipping, the export progress window and its abort confirmation,
// the data opening and empty-data test at the start, and the two-pass
// export run. Lines and text at positions mean nothing for a record file:
// they are dropped here, and subclasses that lay pages out draw them again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "report/run/report_device.h"

namespace qy {

class ReplacementFile;
class TProgressMessage;

// The files an output device writes: each goes to a new hidden file beside
// its name (".name.qy-XXXXXX") that takes the place of the named file when
// the output is placed after a good run, and goes when the run fails or is
// aborted. A run killed meanwhile leaves the previous file whole; its
// temporaries go when the next output opens its first file in that folder,
// whatever its name.
class TOutputFiles {
 public:
  TOutputFiles();
  ~TOutputFiles();
  TOutputFiles(const TOutputFiles&) = delete;
  TOutputFiles& operator=(const TOutputFiles&) = delete;

  // Returns the temporary to write in place of `path`. With `keepContent`
  // it starts as a copy of the current file (a file appended to). Raises 7
  // or 1001 when no file can be made there.
  std::string Open(const std::string& path, bool keepContent = false);
  // The temporary written now in place of `path`, or "" when there is none.
  std::string Pending(const std::string& path) const;
  bool Empty() const { return files_.empty(); }
  // Renames every temporary over its name, in opening order (77 when one
  // cannot be).
  void Place();
  // Removes the temporaries not placed yet.
  void Drop();

 private:
  std::vector<std::unique_ptr<ReplacementFile>> files_;
  std::vector<std::string> cleaned_;  // the folders rid of killed runs' temporaries
};

class TExportDevice : public TReportDevice {
 public:
  // The component's list of written files is emptied for the run.
  explicit TExportDevice(TQuillory& report);
  ~TExportDevice() override;

  bool AbortConfirmed = false;
  bool SourceIsDataset = false;  // the result dataset's rows, not the printed report
  bool PrintAllPages = false;    // the component's start and end page are ignored
  std::string FileName;          // the output file, with its folder
  std::string ZipFolder;         // where the file is written while zipping
  std::string ZipFileName;       // the archive built at close; empty: no zipping
  // The main detail block, printed once outside the queue where a device
  // needs its fields' identifiers (a header line); set with the report.
  TReportElement* DetailBlock = nullptr;

  // Completes FileName (folder "DefaultDir" or the report's, report name,
  // channel extension) and, with "Zip", moves it into a temporary folder.
  void CheckFileName();
  // The progress window's cancel: asks 3726, then aborts the component.
  void DoOnAbort(bool& abort);
  // Opens the progress window and the data; false when there is nothing to
  // write (no row and no empty printouts wanted).
  bool StartDevice();
  // Shows a line in the progress window, when one is open.
  void ShowProgress(const std::string& text, const std::string& caption = {});
  void CloseProgress();

  // Zips the file when asked and registers what was written. A device
  // closed without printing because of an abort or a failure leaves
  // nothing: its partial file is deleted and nothing is registered.
  void CloseDevice(bool print) override;
  void Print() override;
  // Called once before the rows of the real pass.
  virtual void WriteFileHeader() {}

  void DrawLine(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void PrintLine(TReportElement&, std::int32_t, std::int32_t, const std::string&) override {}
  void Write(const std::string&, std::int32_t, std::int32_t) override {}
  bool SupportsRichText() const override { return false; }

 protected:
  // The run failed or was aborted: CloseDevice (False) drops the output.
  bool Failed = false;
  // Closes after a failure (the output dropped), swallowing a second one.
  void CloseAfterFailure();
  // Files and folders written beside FileName (the page files and picture
  // folders of a page export): removed with it when the export fails.
  std::vector<std::string> OutputsBeside;
  // The files registered when the export ends well.
  virtual std::vector<std::string> OutputNames() const { return {FileName}; }
  // Every file a device writes goes through here: returns the name of a new
  // hidden file beside `path` (".name.qy-XXXXXX") to write instead, which
  // takes the place of `path` when the device closes after a good run and
  // goes when the run fails or is aborted. A run killed meanwhile leaves the
  // previous file whole; its temporaries go at the next output to that folder.
  // With `keepContent` the new file starts as a copy of the current one (a
  // file appended to). Raises 7 or 1001 when no file can be made there.
  std::string OpenOutputFile(const std::string& path, bool keepContent = false) {
    return outputs_.Open(path, keepContent);
  }
  // The temporary written now in place of `path` (the last one opened for it
  // through OpenOutputFile), or "" when there is none.
  std::string PendingOutputFile(const std::string& path) const { return outputs_.Pending(path); }
  // The pages of one pass: the print queue's run.
  virtual void PrintPages(std::int32_t startPage, std::int32_t endPage) {
    PrintQueue(startPage, endPage);
  }

 private:
  bool ResultIsEmpty();
  void DropOutput();
  void RegisterOutput();

  TProgressMessage* progress_ = nullptr;
  TOutputFiles outputs_;  // opened, not yet placed
};

}  // namespace qy
