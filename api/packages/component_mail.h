// The report component's mail operations in the packaged builds: a
// publishing run's mail handed to mailpost, and a report written to a file
// format and mailed.
#pragma once

#include <string>

namespace qy {

class TQuillory;

// The component's PublishMailer: the run's mail goes to mailpost (TSmtpMail)
// with the run's temporary folder, which the mail deletes once it has gone.
void MailPublication(TQuillory& component);

// Runs the report into a temporary file of `format` ("pdf" or ".pdf") and
// mails it to the ";"-separated recipients with `text` as body, zipped when
// `zip` (always for pictures). 3719 while the component runs, 152 for a
// format that cannot be mailed. The channel and its parameters come back,
// and the temporary files go, whether the run succeeds or fails.
void SendReport(TQuillory& component, const std::string& recipients, const std::string& text,
                const std::string& format, bool zip);

}  // namespace qy
