/*
 * Gathers one mail from lists sent by a client and sends it over SMTP. ApplyList stores settings,
 * recipients, body and attachments, each replacing the list held before, so they have to arrive
 * before Run, which composes the mail from them. Run reports its steps through the callbacks of
 * TMailEvents and returns the size sent, or a negated message number when preparing or sending
 * fails. The archive it may create lives as long as the job: the destructor deletes it, along with
 * the file named by DelFile.
 */
#include "programs/mailpost/mail_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <exception>
#include <fstream>

#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "lib/zip/zip.h"
#include "platform/app_info.h"
#include "platform/fd.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/special_folders.h"
#include "platform/text.h"

namespace qy::mailpost {

namespace {

// A name the client may give for a file of the mail's folder: one plain
// file name, never a path.
bool IsBareName(const std::string& name) {
  // Such a name is appended to MailFolder() and the result is written or unlinked, so a slash or
  // ".." would lead out of that folder.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos &&
         name.find_first_of(kBlanksAndControls.substr(0, 32)) == std::string::npos;
}

// A folder directly in the temporary folder, ours and not a link.
bool IsOwnTempFolder(const std::string& folder) {
  // The end slash has to go before lstat, which would otherwise follow a link and describe its
  // target. The parent must equal the temporary folder exactly: if that is "/tmp/", "/tmp/a/"
  // passes this first test and "/tmp/a/b" does not.
  const std::string dir = WithoutEndSlash(folder);
  if (WithEndSlash(paths::FolderOf(dir)) != GetTempDir()) return false;
  if (!IsBareName(paths::NameOf(dir))) return false;
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// Blanks around the number are accepted. Text that is no integer raises an error, which ApplyList
// turns into -8.
std::int32_t Integer(const std::string& text) {
  const auto value = TryQyStrToInt(Trim(text));
  if (!value) RaiseError(Msg::BadIntegerValue, text);
  return *value;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

// Rounds twice, to whole kilobytes and then to megabytes, and changes unit only above 1024 K. So
// 1048576 bytes stay 1024 K, while 1572864 bytes are 1536 K, or 1.5 M, shown as 2.
std::string FormatByteCount(std::int64_t n) {
  const auto k = static_cast<std::int64_t>(std::llround(static_cast<double>(n) / 1024.0));
  if (k > 1024)
    return std::to_string(std::llround(static_cast<double>(k) / 1024.0)) + " " +
           LangStr(Msg::MegabytesShort);
  return std::to_string(k) + " " + LangStr(Msg::KilobytesShort);
}

std::vector<std::string> ListOfCopyData(const CopyDataMessage& message) {
  if (!message.hasData) return {};
  // The text ends at the first NUL; without one, find gives npos and substr keeps everything.
  const std::string text = message.data.substr(0, message.data.find('\0'));
  return SplitLines(text);
}

// Two levels up from the program file: a program in "suite/bin" gives "suite".
TMailJob::TMailJob() : SuiteFolder(paths::FolderOf(paths::FolderOf(ProgramFileName()))) {}

TMailJob::~TMailJob() {
  if (!archivePath_.empty()) ::unlink(archivePath_.c_str());
  const std::string del = Setting("DelFile");
  // Without the folder test, DelFile alone would be taken relative to the current directory.
  if (!del.empty() && !MailFolder().empty()) ::unlink((MailFolder() + del).c_str());
}

std::string TMailJob::Setting(const std::string& name) const { return ValueOf(settings_, name); }

std::string TMailJob::MailFolder() const {
  const std::string folder = Setting("MailFolder");
  // No folder stays an empty string, which callers test for; otherwise the end slash lets them
  // append a name directly.
  return folder.empty() ? std::string() : WithEndSlash(folder);
}

std::int64_t TMailJob::SetClient() {
  clientKnown_ = true;
  return 1;
}

// Returns 0 when the list was taken, -1 for an unknown code and -8 when it was refused. A message
// without data is a valid empty list and clears the one held.
std::int64_t TMailJob::ApplyList(const CopyDataMessage& message) {
  try {
    std::vector<std::string> lines = ListOfCopyData(message);
    switch (message.code) {
      case 0: ApplySettings(std::move(lines)); break;
      case 1: recipients_ = std::move(lines); break;
      case 2: body_ = std::move(lines); break;
      case 3: attachments_ = std::move(lines); break;
      default: return -1;
    }
    return 0;
  } catch (const std::exception& e) {
    Log("mailpost: " + std::string(e.what()));
    return -8;
  }
}

void TMailJob::ApplySettings(std::vector<std::string> lines) {
  // Checked whole before any is taken: a refused list changes nothing.
  const auto value = [&](const char* name) { return ValueOf(lines, name); };
  // A missing or empty SmtpPort means 25, whereas an explicit 0 is refused by the range test
  // below.
  int port = 25;
  if (!value("SmtpPort").empty()) port = Integer(value("SmtpPort"));
  if (port <= 0 || port > 65535) RaiseError(Msg::BadIntegerValue, value("SmtpPort"));
  int subtype = 0;
  if (!value("BodySubtype").empty()) subtype = Integer(value("BodySubtype"));
  const std::string folder = value("MailFolder");
  if (!folder.empty() && !IsOwnTempFolder(folder)) RaiseError(Msg::InternalError, "MailFolder");
  for (const char* name : {"DelFile", "CompressFileName"})
    if (!value(name).empty() && !IsBareName(value(name))) RaiseError(Msg::InternalError, name);
  // The language is one of the suite's, named by the folder of its library:
  // no library the client names is loaded.
  const std::string language = paths::NameOf(paths::FolderOf(value("LangLibrary")));
  if (!value("LangLibrary").empty()) BindLanguageLibrary(SuiteFolder, language);
  // Setting() reads settings_, so the list must be stored before the account and the working log
  // are taken from it. The language is bound earlier, which lets the title below come out in it.
  settings_ = std::move(lines);
  port_ = port;
  bodySubtype_ = subtype;
  account_ = EmailAccountFromSettings(settings_);
  if (!Setting("WorkingLog").empty()) OpenWorkingLog(Setting("WorkingLog"));
  SetApplicationTitle(LangStr(Msg::EmailServer));
}

std::string TMailJob::Password() const {
  if (account_.SmtpUser.empty()) return {};
  std::string file = Setting("SmtpPasswordFile");
  if (file.empty()) file = special::ConfigHome() + "/lumidesk/smtp-password";
  struct stat st {};
  // A missing file means an empty password, not an error. As lstat does not follow links, a link
  // fails the regular-file test below. Mode 0600 passes the mask, 0640 leaves 040 and is refused.
  if (::lstat(file.c_str(), &st) != 0) return {};
  // A secret that others can read, or a file of someone else, is not used.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    RaiseError(Msg::InternalError, "SmtpPasswordFile");
  const auto text = ReadWholeFile(file);
  if (!text) RaiseError(Msg::CantOpenFile, file);
  const std::vector<std::string> lines = SplitLines(*text);
  return lines.empty() ? std::string() : lines[0];
}

std::string TMailJob::MakeArchive(const TMailEvents& events) {
  if (events.Action) events.Action(LangStr(Msg::Compressing));
  if (events.Event) events.Event(LangStr(Msg::CompressionEvent));
  const std::string base = Setting("CompressFileName");
  // ApplySettings lets an empty CompressFileName through; IsBareName does not, so compressing
  // without a name stops here.
  if (MailFolder().empty() || !IsBareName(base)) RaiseError(Msg::InternalError, "CompressFileName");
  std::string path = MailFolder() + base;
  // An existing file is never overwritten: with "docs.zip" and "docs1.zip" present, the archive
  // becomes "docs2.zip".
  if (FileExists(path + ".zip")) {
    int n = 1;
    while (FileExists(path + std::to_string(n) + ".zip")) ++n;
    path += std::to_string(n);
  }
  path += ".zip";
  std::vector<std::pair<std::string, std::string>> entries;
  for (const std::string& file : attachments_) {
    if (Trim(file).empty()) continue;
    auto content = ReadWholeFile(file);
    if (!content) RaiseError(Msg::FileNotFound, file);
    entries.emplace_back(paths::NameOf(file), std::move(*content));
  }
  if (!ZipWriteEntries(path, entries)) RaiseError(Msg::InternalError, path);
  // Recorded only once written; the file must stay until the mail has gone, because the message
  // refers to it by path.
  archivePath_ = path;
  return path;
}

std::int64_t TMailJob::Run(const TMailEvents& events) {
  const auto event = [&](std::int32_t number, const std::string& detail) {
    if (events.Event) events.Event(LangStr(number) + (detail.empty() ? "" : " " + detail));
  };
  const auto error = [&](std::int32_t number, const std::string& detail) {
    if (events.Event) events.Event("***** " + LangStr(number) + " " + detail);
  };
  TEmailMessage message;
  message.Recipients = recipients_;
  message.Subject = Setting("Subject");
  message.Body = Joined(body_);
  // Any subtype other than 4 and 1, including the default 0, is sent as plain text.
  message.BodyType = bodySubtype_ == 4 ? "html" : bodySubtype_ == 1 ? "enriched" : "plain";
  // A mail whose attachments cannot be prepared does not leave at all.
  try {
    if (Setting("Compress") == "1") {
      message.Attachments = {MakeArchive(events)};
    } else {
      for (const std::string& file : attachments_) {
        if (Trim(file).empty()) continue;
        if (!FileExists(file)) {
          error(Msg::AttachmentNotFound, file);
          // Caught just below, so a missing file gives two error events and the CompressionFailed
          // code, with or without compression.
          RaiseError(Msg::FileNotFound, file);
        }
        message.Attachments.push_back(file);
      }
    }
  } catch (const std::exception& e) {
    error(Msg::CompressionFailed, e.what());
    Log("mailpost: mail not sent: " + MakeMsg(Msg::CompressionFailed, e.what(), ".", true));
    return -static_cast<std::int64_t>(Msg::CompressionFailed);
  }
  if (events.Action) events.Action(LangStr(Msg::Connecting));
  // A copy, so that the port added to the host and the password do not stay in account_, and
  // another Run starts from the settings again.
  TEmailAccount account = account_;
  const bool smtps = nocase::Equal(account.Security, "TLS");
  // Without SmtpPort, "TLS" gives 465 and other modes port_, which is then 25. An explicit 587 is
  // used in both cases.
  account.SmtpHost += ":" + std::to_string(Setting("SmtpPort").empty() && smtps ? 465 : port_);
  // Starts as a connection failure, so an error raised before SendEmail sets it, such as a refused
  // password file, is reported as one.
  TEmailFailure failure = TEmailFailure::Connection;
  std::int64_t total = 0;
  sending_ = true;
  try {
    account.Password = Password();
    // The attachments are encoded (MIME base64) as the mail is composed.
    for (const std::string& file : message.Attachments)
      event(Msg::EncodingEvent, paths::NameOf(file));
    bool started = false;
    SendEmail(
        account, message,
        [&](std::int64_t sent, std::int64_t size) {
          if (!started) {
            // The first bytes go once the host was found and answered.
            started = true;
            event(Msg::ServerFound, "");
            event(Msg::ConnectionEstablished, "");
            event(Msg::TransmissionUnderWay, "");
            if (events.Action) events.Action(LangStr(Msg::Transmitting));
          }
          // Kept from the latest progress call to become Run's result; it stays 0 if no progress
          // is reported.
          total = size;
          if (events.Progress) events.Progress(sent, size);
          // Read again at each progress report; false tells SendEmail not to go on.
          return !cancelled_;
        },
        &failure);
  } catch (const std::exception& e) {
    sending_ = false;
    const bool connection = failure == TEmailFailure::Connection;
    error(connection ? Msg::ConnectionFailed : Msg::EmailNotTransmitted, e.what());
    const std::int32_t code = connection ? Msg::SmtpConnectionFailed : Msg::MailSendFailed;
    Log("mailpost: mail not sent: " + MakeMsg(code, e.what(), ".", true));
    return -static_cast<std::int64_t>(code);
  }
  sending_ = false;
  event(Msg::PublicationSucceeded, "");
  event(Msg::Disconnected, "");
  Log("mailpost: mail sent, " + std::to_string(total) + " bytes: \"" + Setting("Subject") + "\"");
  return total;
}

void TMailJob::Log(const std::string& text) const {
  if (LogActive()) LogInfo(text);
}

}  // namespace qy::mailpost
