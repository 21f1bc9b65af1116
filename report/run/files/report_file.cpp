/*
 * Reads a report file into a holder and writes it back. A load tries the report script first,
 * then, if the header is not the expected one and a query source is given, a conversion through a
 * script in memory, and last a paged archive. The number of the error one attempt raises decides
 * whether the next is tried, so changing an error number changes the control flow. Load and save
 * both set the device's IoMode while they work and settle the Modified and Changed flags only once
 * they have succeeded.
 */
#include "report/run/files/report_file.h"

#include "lib/file_script.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/strings/libraries.h"
#include "platform/utf8.h"
#include "report/run/quillory.h"

namespace qy {

namespace {

// Asks the password of a protected report until one digest matches.
void CheckRunPassword(const TDocument& document) {
  if (document.RunPassword == 0) return;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::string answer =
        EnterValue(LangStr(Msg::ReportIsProtected), LangStr(Msg::PasswordLabel), "*", 0);
    if (answer.empty()) RaiseError(Msg::ProcessAborted);
    // The guard is computed from the length of the answer as UTF-8 text, not from its size in
    // bytes. A ScrambleFactor of 0 stands for none and is left out of the comparison, or a digest
    // of 0 would match it.
    const std::int32_t digest = ERPW(answer, ERPWGuard(utf8::Length(answer)));
    if (std::uint32_t(digest) == document.RunPassword ||
        (document.ScrambleFactor != 0 && digest == document.ScrambleFactor))
      return;
  }
  RaiseError(Msg::WrongPassword);
}

// Puts the device's mode back on every exit.
class TIoModeScope {
 public:
  TIoModeScope(TReportDevice& device, TDeviceIoMode mode) : device_(device) {
    device_.IoMode = mode;
  }
  // The mode becomes dvNone, not the one found at construction, so two scopes must not be nested
  // on the same device.
  ~TIoModeScope() { device_.IoMode = dvNone; }
  TIoModeScope(const TIoModeScope&) = delete;
  TIoModeScope& operator=(const TIoModeScope&) = delete;

 private:
  TReportDevice& device_;
};

}  // namespace

std::unique_ptr<TMemScript> ConvertQy2File(const std::string& path, TQy2DataSource& data,
                                           std::string& version) {
  // Each header is tried with a fresh script. Only UnexpectedFileType moves on to the next one;
  // any other error leaves at once, and when neither header fits the result is null.
  for (const char* header : {"Corvalen Quillory", "Version"}) {
    TFileScript file(path, smRead, header);
    try {
      file.Open();
    } catch (const ECorvalenError& e) {
      if (e.Number() == Msg::UnexpectedFileType) continue;
      throw;
    }
    auto converted = std::make_unique<TMemScript>(smCreate);
    try {
      TQy2Document document(*converted, data, true, path);
      file.SetBof();
      file.Load(&document, true);
    } catch (const ECorvalenError&) {
      // A Corvalen error keeps its own number; only the other exceptions become
      // Qy2ConversionFailed.
      throw;
    } catch (const std::exception&) {
      RaiseError(Msg::Qy2ConversionFailed, path);
    }
    version = file.Version;
    // The conversion is written in the old syntax and read back as such.
    converted->Version = version;
    // The script was filled in create mode; it is switched to reading and rewound so that the
    // caller can load from it at once.
    converted->OpenMode = smRead;
    converted->SetBof();
    return converted;
  }
  return nullptr;
}

namespace {

// A script that holds nothing past its header (no section at all) is no
// report: the data reader refuses it the same way.
bool HasSection(const std::string& path) {
  TFileScript file(path, smRead);
  file.Open();
  while (!file.Eof()) {
    file.ReadRecord();
    // A section starts in the first column: a line "Detail" counts, while "\tDetail", " Detail"
    // and an empty line do not.
    if (!file.Line.empty() && file.Line[0] != '\t' && file.Line[0] != ' ') return true;
  }
  return false;
}

void LoadQndFile(TDeviceReport& holder, const std::string& path, TDeviceIoMode mode,
                 TQy2DataSource* qy2) {
  TReportDevice& device = holder.Device();
  TQuillory& report = device.Report();
  holder.Clear();
  TIoModeScope scope(device, mode);
  TDocument& document = holder.Document();
  // Cleared before the read and copied into Modified after it, so a report that the load itself
  // had to change counts as modified from the start.
  device.ModifiedAtLoadTime = false;
  TFileScript script(path, smRead);
  script.ErrorList = report.ScriptErrors;
  try {
    script.Open();
  } catch (const ECorvalenError& e) {
    if (e.Number() != Msg::UnexpectedFileType || !qy2) throw;
    std::string version;
    std::unique_ptr<TMemScript> converted;
    try {
      converted = ConvertQy2File(path, *qy2, version);
    } catch (const std::exception&) {
      // Whatever made the conversion fail, the error raised below is UnexpectedFileType, which
      // still lets LoadReportFile try the file as an archive.
      converted.reset();
    }
    if (!converted) RaiseError(Msg::UnexpectedFileType, path);
    report.ReportVersion = version;
    if (holder.Data)
      for (const auto& [name, value] : qy2->ParameterValues())
        holder.Data->AssignParameter(name, value);
    converted->Load(&holder, true);
    device.Modified = device.ModifiedAtLoadTime;
    holder.BlockList().Changed = device.Modified;
    return;
  }
  if (!HasSection(path)) RaiseError(Msg::FileCorrupted, path);
  document.VersionComment = script.Comment;
  document.ScrambleFactor = script.Factor;
  document.ProtectedAtLoad = script.Factor != 0;
  report.ReportVersion = script.Version;
  script.SetBof();
  script.Load(&holder, true);
  script.Close();
  CheckRunPassword(document);
  device.Modified = device.ModifiedAtLoadTime;
  holder.BlockList().Changed = device.Modified;
}

// A file that is no report script may be a paged archive. When it is no
// archive either, the report's error stands, unless the archive is damaged.
void OpenAsArchive(TDeviceReport& holder, const std::string& path,
                   const std::exception_ptr& loadError) {
  std::unique_ptr<TArchiveReport> archive = holder.MakeArchiveReport();
  try {
    archive->Open(path);
  } catch (const ECorvalenError& e) {
    if (e.Number() == Msg::DamagedArchive) throw;
    std::rethrow_exception(loadError);
  } catch (const std::exception&) {
    std::rethrow_exception(loadError);
  }
  // The holder gets the archive only after Open succeeded; on every failure above it stays without
  // one.
  holder.SetArchive(std::move(archive));
}

}  // namespace

void LoadReportFile(TDeviceReport& holder, const std::string& path, TDeviceIoMode mode,
                    TQy2DataSource* qy2) {
  holder.SetArchive(nullptr);
  try {
    LoadQndFile(holder, path, mode, qy2);
  } catch (const ECorvalenError& e) {
    const bool notAScript =
        e.Number() == Msg::FileCorrupted || e.Number() == Msg::UnexpectedFileType;
    if (!notAScript || !holder.MakeArchiveReport) throw;
    // The script's error is captured here because OpenAsArchive may have to raise it again from
    // inside the handler of another exception.
    OpenAsArchive(holder, path, std::current_exception());
    return;  // an archive holds pages, no blocks
  }
  // A report read for its rows prints them in its Detail block; one read
  // for its document alone needs none.
  const bool documentOnly = mode == dvLoadDocument || mode == dvLoadDocumentAndData;
  // Without a data engine the mode counts as 2, so the Detail test below is skipped. The test
  // stands outside the try block, so its FileCorrupted never leads to the archive attempt.
  const int accessMode = holder.Data ? holder.Data->DataAccessMode() : 2;
  if (!holder.FindBlock("Detail") && accessMode == 0 && !documentOnly)
    RaiseError(Msg::FileCorrupted, path);
}

bool SaveReportFile(TDeviceReport& holder, const std::string& path) {
  TReportDevice& device = holder.Device();
  TQuillory& report = device.Report();
  const TDocument& document = holder.Document();
  try {
    TIoModeScope scope(device, report.IsModel() ? dvSaveAsModel : dvSave);
    TFileScript script(path, smCreate, {}, document.ScrambleFactor);
    script.Comment = document.VersionComment;
    // Versions are compared as text: "2.1" and "3.02" sort below "4" and are written as "3.03b",
    // while "4.1" is kept.
    script.Version = report.ReportVersion < "4" ? "3.03b" : report.ReportVersion;
    if (report.ReportVersion < "3") script.BackupExtension = ".qy2";
    script.Open();
    holder.SaveToScript(script);
    script.Close();
  } catch (const ECorvalenError& e) {
    UnRaiseError(e);
    return false;
  }
  device.Modified = false;
  holder.BlockList().Changed = false;
  // From here on the report carries the program's version, so a caller that needs the version the
  // file had must read it before saving.
  if (!Process().qyVersionText.empty()) report.ReportVersion = Process().qyVersionText;
  return true;
}

}  // namespace qy
