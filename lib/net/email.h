// E-mail: the sender's mail account settings and sending a message with
// attachments over SMTP (libcurl), with TLS from the start or STARTTLS, and
// authentication.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qy {

// "SenderName", "SenderAddress", "ReplyAddress", "SmtpHost", "SmtpUser",
// "SmtpSecurity" and "SmtpCaFile" from the "Internet" key of the user's
// configuration, set in `list` as name=value lines; an empty value removes
// the name. Nothing happens without a configuration.
void GetEmailConfiguration(std::vector<std::string>& list);
// The sender address of those settings (empty when none).
std::string GetEmailAddress();

struct TEmailAccount {
  std::string SenderName, SenderAddress, ReplyAddress;
  // "host" or "host:port" (port 25, or 465 with TLS from the start).
  std::string SmtpHost;
  std::string SmtpUser;
  // Never stored with the settings: the caller gets it from the user or
  // from the user's login store.
  std::string Password;
  // "TLS": TLS from the start (smtps); "StartTLS": the connection must turn
  // to TLS; "None": no TLS, also for a password (only when set so). Empty:
  // STARTTLS when the server offers it, and required when a password goes.
  std::string Security;
  // Certificates trusted besides the system's (a private authority).
  std::string CaFile;
};
// The account of name=value settings (GetEmailConfiguration's names).
TEmailAccount EmailAccountFromSettings(const std::vector<std::string>& settings);

struct TEmailMessage {
  std::vector<std::string> Recipients;  // addresses, "mailto:" allowed
  std::string Subject;
  std::string Body;                      // UTF-8
  std::string BodyType = "plain";        // "html", "enriched"; anything else is "plain"
  std::vector<std::string> Attachments;  // file paths
};

// The message as it travels (RFC 5322 with MIME parts; the body and the
// attachments in base64, non-ASCII header words encoded).
std::string ComposeEmail(const TEmailAccount& account, const TEmailMessage& message);

// How far a failed send got.
enum class TEmailFailure {
  None,
  Connection,  // the server was not reached, refused TLS or the login
  Transfer,    // reached, but the mail did not go through
};

// The bytes sent so far and the size of the whole mail; false stops the
// transfer, which then fails.
using TEmailProgress = std::function<bool(std::int64_t sent, std::int64_t total)>;

// Sends the message; 87 on any failure (the server's or transfer's reason as
// detail; a recipient address that holds line breaks or brackets, or an
// attachment that cannot be read, also fail); 11920 when libcurl cannot be
// loaded.
void SendEmail(const TEmailAccount& account, const TEmailMessage& message);
// The same, reporting each packet and, on failure, in `failure` how far it got.
void SendEmail(const TEmailAccount& account, const TEmailMessage& message,
               const TEmailProgress& progress, TEmailFailure* failure);

// The suite's mail call: recipients separated by ";", attachments one path a
// line, the account of GetEmailConfiguration. With `showDialog` and no
// recipient, the recipients are asked (6316); the message then goes at once.
void SendEmail(const std::string& recipients, const std::string& subject,
               const std::string& attachments, const std::string& body, bool showDialog);

}  // namespace qy
