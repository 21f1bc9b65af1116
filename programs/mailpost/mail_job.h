// The one mail of a mailpost process, without its window: the lists the
// client hands over, the settings they carry, the archive of the
// attachments and the sending run with its end report.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/net/email.h"
#include "platform/copydata.h"

namespace qy::mailpost {

// The hand-over messages besides the lists (whose codes are 0 to 3).
inline constexpr std::uint32_t kSetClient = 1024;     // answer 1
inline constexpr std::uint32_t kStartSending = 1025;  // answer 1 with a client, else 0
// The end report the program posts back: same code as kSetClient, the data
// the decimal number of bytes sent, or minus a message number.
inline constexpr std::uint32_t kEndOfMail = 1024;

// n bytes as kilobytes, or megabytes past 1024 of them ("1024 Ko", "1 Mo").
std::string FormatByteCount(std::int64_t n);

// The lines of a copy-data list: CR LF ends each line, the closing NUL and
// anything after it is not part of the text.
std::vector<std::string> ListOfCopyData(const CopyDataMessage& message);

// What the window shows of a run: event lines, the action line, progress.
struct TMailEvents {
  std::function<void(const std::string& line)> Event;
  std::function<void(const std::string& text)> Action;
  std::function<void(std::int64_t sent, std::int64_t total)> Progress;
};

class TMailJob {
 public:
  TMailJob();
  ~TMailJob();  // deletes the archive and the "DelFile" file
  TMailJob(const TMailJob&) = delete;
  TMailJob& operator=(const TMailJob&) = delete;

  // Applies one list: 0 accepted, -1 for a list code other than 0 to 3, -8
  // when the settings cannot be applied (a port or subtype that is not a
  // number, a language that cannot be bound, a file name that is not a bare
  // name, a folder that is not one of the temporary folder's own).
  std::int64_t ApplyList(const CopyDataMessage& message);
  // The answer to the first message: the client is known from now on.
  std::int64_t SetClient();
  bool ClientKnown() const { return clientKnown_; }

  // The sending run: the attachments prepared, the mail sent. The end report:
  // the bytes sent, or -6328 (attachments not prepared, nothing sent), -1085
  // (no connection), -1088 (sending failed). Every outcome goes to the
  // working log.
  std::int64_t Run(const TMailEvents& events);
  // Stops a run under way from the window (cancel): the transfer fails.
  void Cancel() { cancelled_ = true; }
  bool Sending() const { return sending_; }

  const std::vector<std::string>& Settings() const { return settings_; }
  const std::vector<std::string>& Recipients() const { return recipients_; }
  const std::vector<std::string>& Body() const { return body_; }
  const std::vector<std::string>& Attachments() const { return attachments_; }
  const TEmailAccount& Account() const { return account_; }
  int Port() const { return port_; }
  int BodySubtype() const { return bodySubtype_; }
  const std::string& ArchivePath() const { return archivePath_; }
  std::string Setting(const std::string& name) const;

  // The suite folder whose lang/ holds the languages: the program's own.
  std::string SuiteFolder;

 private:
  void ApplySettings(std::vector<std::string> lines);
  // The archive of every attachment in the mail's folder; raises on failure.
  std::string MakeArchive(const TMailEvents& events);
  // The SMTP password: the first line of the user's private secrets file.
  std::string Password() const;
  std::string MailFolder() const;
  void Log(const std::string& text) const;

  std::vector<std::string> settings_, recipients_, body_, attachments_;
  TEmailAccount account_;
  int port_ = 25;
  int bodySubtype_ = 0;
  bool clientKnown_ = false;
  bool sending_ = false;
  bool cancelled_ = false;
  std::string archivePath_;
};

}  // namespace qy::mailpost
