// The mail of a publishing run, handed to the mail program: the publish
// parameters turned into four lists (settings, recipients, body,
// attachments), one `mailpost` started per mail holding one end of a socket
// pair, the lists handed over as copy-data frames on it, and the end report
// that comes back once the mail has gone or failed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qy {

class TSmtpMail : public std::enable_shared_from_this<TSmtpMail> {
 public:
  // The mail program: the suite's program folder + "mailpost".
  TSmtpMail();
  ~TSmtpMail();
  TSmtpMail(const TSmtpMail&) = delete;
  TSmtpMail& operator=(const TSmtpMail&) = delete;

  // The body subtype of a body format: 4 HTML ("htm", "html"), 1 enriched
  // ("rtf"), 0 plain (every other, "0" and "" too); "pdf", "rsl" and "exe"
  // raise 2 "BodyFormatToSubtype".
  static int BodyFormatToSubtype(const std::string& format);

  // Sorts the publish parameters: "Attachment" (";"-separated files, each
  // expanded against the report folder, 4 for a missing one), "Body" (a body
  // line; the format becomes "0"), "Recipient" (";"-separated addresses);
  // every other line is a setting, over the user's mail settings.
  void DispatchParams(const std::vector<std::string>& publishParams, const std::string& reportDir);
  // Fills the lists and the computed settings; raises 1107 without a
  // recipient, 4 for a missing body file or attachment, 2 for a body format
  // that cannot be a body. Nothing is handed over yet.
  // "Report" says what becomes of the run's output: 0 (or none) and 2 attach
  // the files the run wrote (`writtenFiles`, else `outputFile`) first, each
  // once, and a file that is not there raises 4: a mail never leaves
  // without its report; 1 makes the output file the body; any other value
  // leaves the output out of the mail.
  void AssignParams(const std::vector<std::string>& publishParams, const std::string& outputFile,
                    const std::string& reportTitle, const std::string& reportDir,
                    const std::vector<std::string>& writtenFiles = {});
  // The run's own temporary folder, which holds the output: the mail keeps
  // it until the mail has gone, then deletes it.
  void TakeRunTempDir(const std::string& folder);

  // Starts the mail program and hands the lists over; returns once it has
  // been told to send. Raises 4 when the program is missing, 2 "SendEmail"
  // when it does not start or answer, the number of a negative answer. The
  // object lives on (it holds itself) until its end report is handled.
  void Send();
  // The end report: n bytes sent, or minus a message number. Logged always;
  // a failure is shown as an error, a success as 6430 when confirmation was
  // asked; after success the mail's temporary files go.
  void WmEndOfEmail(std::int64_t n);

  // Waits up to timeoutMs for the end reports of every mail handed over by
  // this process; false when some are still out.
  static bool WaitForMails(int timeoutMs);

  std::vector<std::string> Attachments, Body, Recipients, Settings;
  std::uint16_t ConfirmationMessage = 0;
  std::string ProgramPath;
  std::string ReportTitle;
  // Called after the end report was handled (with its number).
  std::function<void(std::int64_t)> OnEndOfMail;

 private:
  void LoadBodyFile(const std::string& name, const std::string& reportDir);
  void SetSetting(const std::string& name, const std::string& value);
  std::string Setting(const std::string& name) const;
  // The mail's folder in the temporary folder: the run's own, else one made
  // for the mail; "DelFile" is kept as a name inside it.
  void PrepareMailFolder();
  void WaitForEndReport(int fd, pid_t pid);

  std::string mailFolder_;
  bool ownsMailFolder_ = false;
};

}  // namespace qy
