#include "api/packages/smtp_mail.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "env/environment.h"
#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/net/email.h"
#include "lib/process_state.h"
#include "lib/progress.h"
#include "lib/run_context.h"
#include "lib/strings/characters.h"
#include "lib/worklog.h"
#include "platform/app_info.h"
#include "platform/copydata.h"
#include "platform/fd.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/spawn.h"
#include "platform/text.h"

namespace qy {

namespace {

constexpr std::size_t kMaxText = 255;
// The hand-over messages besides the lists, and the end report.
constexpr std::uint32_t kSetClient = 1024;
constexpr std::uint32_t kStartSending = 1025;
constexpr std::uint32_t kEndOfMail = 1024;
// The mail program answers each message once its window exists; starting
// a Qt program on a loaded machine takes a few seconds at most.
constexpr int kAnswerTimeoutMs = 60000;
// The descriptor the mail program finds its end of the socket pair on.
constexpr int kHandoverFd = 3;

// Mails handed over and not yet reported.
struct TMailsInFlight {
  std::mutex lock;
  std::condition_variable done;
  int count = 0;
};
TMailsInFlight& InFlight() {
  static TMailsInFlight mails;
  return mails;
}

std::string Cut(const std::string& text) { return text.substr(0, kMaxText); }

// The mails of this process leave one after the other: while one is still
// out, the next waits (pending messages processed, progress window 6432 with
// a cancel button; cancelled: 21), then takes the free place.
void ReserveMailServer() {
  {
    std::lock_guard<std::mutex> guard(InFlight().lock);
    if (InFlight().count == 0) {
      ++InFlight().count;
      return;
    }
  }
  bool cancelled = false;
  TProgressMessage* progress = MsgProgressOpen(Msg::MailServerBusy, [&](bool& cancel) {
    if (cancel) cancelled = true;
  });
  if (progress) progress->SetCanCancel(true);
  struct TCloseProgress {
    TProgressMessage* p;
    ~TCloseProgress() {
      if (p && ProgressMessageIsOpen(p)) p->Close();
    }
  } close{progress};
  for (;;) {
    UI().ProcessPendingMessages();
    if (cancelled) RaiseError(Msg::ProcessAborted);
    std::unique_lock<std::mutex> guard(InFlight().lock);
    if (InFlight().done.wait_for(guard, std::chrono::milliseconds(50),
                                 [] { return InFlight().count == 0; })) {
      ++InFlight().count;
      return;
    }
  }
}

// Gives the place back when the mail was not handed over.
void ReleaseMailServer() {
  std::lock_guard<std::mutex> guard(InFlight().lock);
  --InFlight().count;
  InFlight().done.notify_all();
}

// The extension of a file's name with its dot; empty without one.
std::string DottedExtension(const std::string& file) {
  const std::string name = paths::NameOf(file);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool ContainsNoCase(const std::string& text, const std::string& part) {
  return AsciiUpperCase(text).find(AsciiUpperCase(part)) != std::string::npos;
}

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

std::vector<std::string> Pieces(const std::string& value) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  for (;;) {
    const std::size_t semi = value.find(';', at);
    const std::string piece = Trim(value.substr(at, semi == std::string::npos ? semi : semi - at));
    if (!piece.empty()) pieces.push_back(piece);
    if (semi == std::string::npos) break;
    at = semi + 1;
  }
  return pieces;
}

std::string ExpandedName(const std::string& name, const std::string& reportDir) {
  if (Process().Env) return Environment().ExpandPortableFileName(name, reportDir, "");
  return name.starts_with('/') || reportDir.empty() ? name : WithEndSlash(reportDir) + name;
}

// A list as it travels: each line followed by CR LF, closed by a NUL; an
// empty list travels as no data.
CopyDataMessage ListMessage(std::uint32_t code, const std::vector<std::string>& lines) {
  CopyDataMessage message{code, !lines.empty(), {}};
  for (const std::string& line : lines) message.data += line + "\r\n";
  if (message.hasData) message.data += '\0';
  return message;
}

// Sends one message; a negative answer raises its number, no answer 2.
std::int64_t SendToServer(int fd, const CopyDataMessage& message) {
  const auto answer = SendCopyDataOn(fd, message, kAnswerTimeoutMs);
  if (!answer) RaiseError(Msg::InternalError, "SendEmail");
  if (*answer < 0) RaiseError(static_cast<std::int32_t>(-*answer));
  return *answer;
}

// Reaps a mail program that was never told to send: it ends once its end of
// the socket pair is closed.
void ReapLater(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

TSmtpMail::TSmtpMail() {
  const std::string bin =
      Process().Env ? Environment().BinPath() : paths::FolderOf(ProgramFileName());
  ProgramPath = WithEndSlash(bin) + "mailpost";
}

TSmtpMail::~TSmtpMail() = default;

int TSmtpMail::BodyFormatToSubtype(const std::string& format) {
  static const char* const kFormats[] = {"htm", "rtf", "txt", "pdf", "rsl", "exe"};
  std::string f = format;
  for (int i = 0; i < 2 && !f.empty() && f[0] == '.'; ++i) f.erase(0, 1);
  f = f.substr(0, 3);
  int index = 2;  // a format not in the table is text
  for (int i = 0; i < 6; ++i)
    if (nocase::Equal(f, kFormats[i])) index = i;
  if (index >= 3) RaiseError(Msg::InternalError, "BodyFormatToSubtype");
  return index == 0 ? 4 : index == 1 ? 1 : 0;
}

std::string TSmtpMail::Setting(const std::string& name) const { return ValueOf(Settings, name); }

void TSmtpMail::SetSetting(const std::string& name, const std::string& value) {
  const int index = IndexOfName(Settings, name);
  const std::string line = name + "=" + value;
  if (index >= 0) Settings[static_cast<std::size_t>(index)] = line;
  else Settings.push_back(line);
}

void TSmtpMail::DispatchParams(const std::vector<std::string>& publishParams,
                               const std::string& reportDir) {
  Recipients.clear();
  Body.clear();
  Attachments.clear();
  Settings.clear();
  GetEmailConfiguration(Settings);
  for (const std::string& line : publishParams) {
    const std::size_t eq = line.find('=');
    const std::string name = Cut(line.substr(0, eq));
    const std::string value = eq == std::string::npos ? "" : Cut(line.substr(eq + 1));
    if (nocase::Equal(name, "Attachment")) {
      for (const std::string& piece : Pieces(value)) {
        const std::string file = ExpandedName(piece, reportDir);
        if (HasLineBreak(file) || !FileExists(file)) RaiseError(Msg::FileNotFound, file);
        Attachments.push_back(file);
      }
    } else if (nocase::Equal(name, "Body")) {
      Body.push_back(value);
      SetSetting("BodyFormat", "0");
    } else if (nocase::Equal(name, "Recipient")) {
      for (const std::string& piece : Pieces(value)) {
        // An address is one line of the list it travels in, and one line
        // of the conversation with the server.
        if (piece.find_first_of(std::string(kBlanksAndControls.substr(0, 32)) + "<>,") !=
            std::string::npos)
          RaiseError(Msg::EmailNotSent, piece);
        Recipients.push_back(piece);
      }
    } else if (!name.empty() && !HasLineBreak(line)) {
      // A password never travels in the lists: the mail program reads it
      // from the user's secrets file.
      if (ContainsNoCase(name, "Password") && !nocase::Equal(name, "SmtpPasswordFile")) continue;
      SetSetting(name, value);
    }
  }
}

void TSmtpMail::LoadBodyFile(const std::string& name, const std::string& reportDir) {
  const std::string file = ExpandedName(name, reportDir);
  const auto text = FileExists(file) ? ReadWholeFile(file) : std::nullopt;
  if (!text) RaiseError(Msg::FileNotFound, file);
  Body = SplitLines(*text);
  if (Setting("BodyFormat").empty()) SetSetting("BodyFormat", DottedExtension(file));
}

void TSmtpMail::AssignParams(const std::vector<std::string>& publishParams,
                             const std::string& outputFile, const std::string& reportTitle,
                             const std::string& reportDir,
                             const std::vector<std::string>& writtenFiles) {
  DispatchParams(publishParams, reportDir);
  ReportTitle = Cut(reportTitle);
  const auto integer = [&](const std::string& name) {
    return TryQyStrToInt(Trim(ValueOf(publishParams, name))).value_or(0);
  };
  ConfirmationMessage = integer("Confirmation") != 0 ? Msg::EmailSent : 0;
  if (Recipients.empty()) RaiseError(Msg::NoPublishRecipient);
  if (!Setting("BodyFileName").empty()) LoadBodyFile(Setting("BodyFileName"), reportDir);
  const int report = TryQyStrToInt(Trim(Setting("Report"))).value_or(0);
  if (report == 1 && !outputFile.empty()) LoadBodyFile(outputFile, reportDir);
  if (report == 0 || report == 2) {
    std::vector<std::string> written = writtenFiles;
    if (written.empty() && !outputFile.empty()) written.push_back(outputFile);
    // The report goes first, in the order it was written.
    auto at = Attachments.begin();
    for (const std::string& file : written) {
      if (HasLineBreak(file) || !FileExists(file)) RaiseError(Msg::FileNotFound, file);
      if (std::find(Attachments.begin(), Attachments.end(), file) != Attachments.end()) continue;
      at = Attachments.insert(at, file) + 1;
    }
  }
  if (!Setting("BodyFormat").empty())
    SetSetting("BodySubtype", std::to_string(BodyFormatToSubtype(Setting("BodyFormat"))));
  std::string base = paths::NameOf(outputFile);
  if (base.empty() && !Attachments.empty()) base = paths::NameOf(Attachments.front());
  if (!base.empty()) SetSetting("CompressFileName", base.substr(0, base.find('.')));
  SetSetting("ApplicationTitle", ApplicationTitle());
  SetSetting("ReportTitle", ReportTitle);
  if (Process().Env) SetSetting("LangLibrary", Environment().UserLanguageLibName());
  if (LogActive()) SetSetting("WorkingLog", Process().qyWorkingLogFileName);
}

void TSmtpMail::TakeRunTempDir(const std::string& folder) { mailFolder_ = WithEndSlash(folder); }

void TSmtpMail::PrepareMailFolder() {
  if (mailFolder_.empty()) {
    mailFolder_ = MakeTempDir();
    ownsMailFolder_ = true;
  }
  SetSetting("MailFolder", mailFolder_);
  // The file the program deletes is named inside the mail's folder, never
  // elsewhere.
  const std::string del = Setting("DelFile");
  if (!del.empty()) {
    const int index = IndexOfName(Settings, "DelFile");
    if (paths::FolderOf(del) == WithoutEndSlash(mailFolder_))
      Settings[static_cast<std::size_t>(index)] = "DelFile=" + paths::NameOf(del);
    else Settings.erase(Settings.begin() + index);
  }
}

void TSmtpMail::Send() {
  if (!FileExists(ProgramPath)) RaiseError(Msg::FileNotFound, ProgramPath);
  ReserveMailServer();
  struct TPlace {
    bool handedOver = false;
    ~TPlace() {
      if (!handedOver) ReleaseMailServer();
    }
  } place;
  PrepareMailFolder();
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    RaiseError(Msg::InternalError, "SendEmail");
  UniqueFd mine(ends[0]);
  const pid_t pid = SpawnProgramWithFd({ProgramPath, "--handover=" + std::to_string(kHandoverFd)},
                                       ends[1], kHandoverFd);
  ::close(ends[1]);
  if (pid < 0) RaiseError(Msg::InternalError, "SendEmail");
  try {
    SendToServer(mine.Get(), {kSetClient, true, std::to_string(::getpid()) + '\0'});
    SendToServer(mine.Get(), ListMessage(0, Settings));
    SendToServer(mine.Get(), ListMessage(1, Recipients));
    SendToServer(mine.Get(), ListMessage(2, Body));
    SendToServer(mine.Get(), ListMessage(3, Attachments));
    if (SendToServer(mine.Get(), {kStartSending, false, {}}) != 1)
      RaiseError(Msg::InternalError, "SendEmail");
  } catch (...) {
    // A program that was not told to send ends when its socket closes.
    mine.Reset();
    ReapLater(pid);
    if (ownsMailFolder_) DelTree(mailFolder_, false);
    throw;
  }
  place.handedOver = true;
  LogInfo("E-mail handed to " + ProgramPath + ": " + std::to_string(Recipients.size()) +
          " recipient(s), " + std::to_string(Attachments.size()) + " attachment(s)");
  std::thread([self = shared_from_this(), fd = mine.Release(), pid] {
    self->WaitForEndReport(fd, pid);
  }).detach();
}

void TSmtpMail::WaitForEndReport(int fd, pid_t pid) {
  // The report is handled in a run context of its own, without boxes: the
  // program's thread goes on meanwhile.
  TRunContext context;
  context.qyMuteMode = true;
  TRunScope scope(context);
  const auto report = ReadCopyDataOn(fd, -1);
  ::close(fd);
  std::int64_t n = -Msg::MailSendFailed;
  if (report && report->code == kEndOfMail)
    n = TryQyStrToInt(report->data.substr(0, report->data.find('\0'))).value_or(n);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  WmEndOfEmail(n);
  std::lock_guard<std::mutex> guard(InFlight().lock);
  --InFlight().count;
  InFlight().done.notify_all();
}

void TSmtpMail::WmEndOfEmail(std::int64_t n) {
  const std::string subject = Setting("Subject");
  if (n < 0) {
    LogInfo("E-mail \"" + subject +
            "\" not sent: " + MakeMsg(static_cast<std::int32_t>(-n), "", ".", true));
    MsgError(static_cast<std::int32_t>(-n));
    // The output stays for another try; a folder made for the mail alone
    // goes when nothing is left in it.
    if (ownsMailFolder_) ::rmdir(mailFolder_.c_str());
  } else {
    LogInfo("E-mail \"" + subject + "\" sent: " + std::to_string(n) + " bytes");
    if (ConfirmationMessage != 0) MsgInformation(ConfirmationMessage);
    if (!mailFolder_.empty() && IsTempDir(mailFolder_)) DelTree(mailFolder_, false);
  }
  if (OnEndOfMail) OnEndOfMail(n);
}

bool TSmtpMail::WaitForMails(int timeoutMs) {
  std::unique_lock<std::mutex> guard(InFlight().lock);
  return InFlight().done.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [] { return InFlight().count == 0; });
}

}  // namespace qy
