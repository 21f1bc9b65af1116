/*
 * Mails what a report run has produced, along two paths. MailPublication passes the files of a
 * finished publishing run to a mail object and gives up the run's temporary folder only once
 * sending has succeeded. SendReport borrows the component for a run of its own: it redirects the
 * output into a temporary folder, runs, optionally zips, and sends, while a local guard object
 * puts the component's settings back and deletes the folders on every way out.
 */
#include "api/packages/component_mail.h"

#include <filesystem>
#include <memory>

#include "api/packages/smtp_mail.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/net/email.h"
#include "lib/worklog.h"
#include "lib/zip/zip.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "report/run/output_channel.h"
#include "report/run/quillory.h"

namespace qy {

namespace {

// Replaces the line when the name is already there, so a user's own setting does not compete with
// the one made for the mail.
void SetParam(std::vector<std::string>& lines, const std::string& name, const std::string& value) {
  const int index = IndexOfName(lines, name);
  if (index >= 0) lines[static_cast<std::size_t>(index)] = name + "=" + value;
  else lines.push_back(name + "=" + value);
}

// The default also turns down chNone, which SendReport relies on for unknown formats.
bool CanBeMailed(TOutputChannel channel) {
  switch (channel) {
    case chText:
    case chRTF:
    case chHTML:
    case chArchive:
    case chPDF:
    case chMS_Word:
    case chMS_Excel:
    case chXML:
    case chImage: return true;
    default: return false;
  }
}

}  // namespace

void MailPublication(TQuillory& component) {
  auto mail = std::make_shared<TSmtpMail>();
  try {
    mail->AssignParams(component.PublishParams, ValueOf(component.ChannelParams, "FileName"),
                       component.GetTitle(), component.ReportDir, component.ExportedFiles);
    // The mail learns of the folder before Send, but the component keeps its own claim until the
    // last line of this function. If Send throws, that line is not reached.
    if (!component.RunTempDir().empty()) mail->TakeRunTempDir(component.RunTempDir());
    mail->Send();
  } catch (const std::exception& e) {
    // Nothing was handed over: the log says so, as it says the outcome of
    // a mail that left.
    LogInfo("E-mail \"" + ValueOf(component.PublishParams, "Subject") + "\" not sent: " + e.what());
    throw;
  }
  // Handed over: the folder is the mail's now.
  component.TakeRunTempDir();
}

void SendReport(TQuillory& component, const std::string& recipients, const std::string& text,
                const std::string& format, bool zip) {
  // Checked before the guard below exists, so a running component's channel and parameters are not
  // touched.
  if (component.Running()) RaiseError(Msg::ReportAlreadyRunning, component.ReportName());
  // Both "pdf" and ".pdf" become ".pdf".
  const std::string dotted = !format.empty() && format[0] == '.' ? format : "." + format;
  TOutputChannel channel = chNone;
  try {
    // An unknown format throws and leaves chNone, so it ends in the same error as a known format
    // that cannot be mailed.
    channel = FormatToChannel(dotted);
  } catch (const ECorvalenError&) {
  }
  if (!CanBeMailed(channel)) RaiseError(Msg::FormatCannotBeMailed, dotted);
  // Whatever happens, the component's channel and its parameters come back
  // and the files written for the mail go.
  struct TRestore {
    TQuillory& component;
    std::vector<std::string> params;
    std::uint8_t channel;
    std::string folder, zipFolder;
    // Runs on return and on exceptions alike. The folder names stay empty until the folders are
    // made, so an early failure deletes nothing.
    ~TRestore() {
      component.ChannelParams = params;
      component.SetChannel(channel);
      if (!folder.empty()) DelTree(folder, false);
      if (!zipFolder.empty()) DelTree(zipFolder, false);
    }
  } restore{
      component, component.ChannelParams, static_cast<std::uint8_t>(component.Channel()), {}, {}};
  component.SetChannel(channel);
  restore.folder = MakeTempDir();
  // The report's own folder is dropped and its extension swapped: "/reports/sales.rep" with "pdf"
  // gives "sales.pdf" in the temporary folder.
  const std::string output =
      restore.folder + std::filesystem::path(paths::NameOf(component.ReportName()))
                           .replace_extension(dotted)
                           .string();
  SetParam(component.ChannelParams, "FileName", output);
  // The format is the caller's text, so it is compared without regard to case.
  if (nocase::Equal(dotted, ".EXE")) SetParam(component.ChannelParams, "Standalone", "1");
  SetParam(component.ChannelParams, "Index", "1");
  SetParam(component.ChannelParams, "Compress", "1");
  component.Run();
  std::string file = output;
  if (channel == chImage || zip) {
    // The archive lies outside the folder it packs.
    restore.zipFolder = MakeTempDir();
    file = restore.zipFolder +
           std::filesystem::path(paths::NameOf(output)).replace_extension(".zip").string();
    // The whole folder is packed, not just the named output, so further files the run wrote there
    // go along.
    ZipDir(restore.folder, file);
  }
  SendEmail(recipients, component.GetTitle(), file, text, false);
}

}  // namespace qy
