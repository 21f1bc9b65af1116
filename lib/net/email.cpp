/*
 * Builds MIME mail and sends it over SMTP with libcurl. Settings are read from the configuration
 * as name=value lines, EmailAccountFromSettings turns them into an account, ComposeEmail produces
 * the whole text, and the SendEmail that takes a progress function feeds it to libcurl through
 * ReadUpload. The other two SendEmail overloads end in that one. Addresses pass CheckedAddress
 * before they enter a header or the SMTP dialogue, and bad addresses, unreadable attachments and
 * failed transfers are raised as EmailNotSent.
 */
#include "lib/net/email.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <random>

#include "lib/config.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/net/curl_library.h"
#include "lib/run_context.h"
#include "lib/strings.h"
#include "platform/fd.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace qy {

namespace {

// These names are the ones copied from the configuration. EmailAccountFromSettings reads the same
// names, so a new setting has to be added in both places.
constexpr std::string_view kMailSettings[] = {"SenderName", "SenderAddress", "ReplyAddress",
                                              "SmtpHost",   "SmtpUser",      "SmtpSecurity",
                                              "SmtpCaFile"};

// Keeps at most one added entry per name: an existing one is replaced in place, and an empty value
// removes it instead of leaving "name=" behind.
void SetSetting(std::vector<std::string>& list, std::string_view name, const std::string& value) {
  const int index = IndexOfName(list, name);
  if (value.empty()) {
    if (index >= 0) list.erase(list.begin() + index);
  } else if (index >= 0) {
    list[static_cast<std::size_t>(index)] = std::string(name) + "=" + value;
  } else {
    list.push_back(std::string(name) + "=" + value);
  }
}

// Each 3 bytes become 4 digits of 6 bits, and "=" fills the places of missing bytes. The single
// byte "A" (0x41) makes the group 0x410000, whose first two digits are both 16, so the result is
// "QQ==".
std::string Base64(std::string_view data) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    // The cast to unsigned char matters: a negative char would be sign-extended and spill ones
    // over the other bytes of the group.
    std::uint32_t group = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) group |= static_cast<unsigned char>(data[i + 1]) << 8;
    if (i + 2 < data.size()) group |= static_cast<unsigned char>(data[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += i + 1 < data.size() ? kDigits[(group >> 6) & 63] : '=';
    out += i + 2 < data.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

// Base64 in lines of 76 characters, each ended by CR LF.
std::string Base64Lines(std::string_view data) {
  const std::string encoded = Base64(data);
  std::string lines;
  for (std::size_t i = 0; i < encoded.size(); i += 76) lines += encoded.substr(i, 76) + "\r\n";
  return lines;
}

// Accepts 32 to 126, so control characters such as line breaks and tabs fail as well as UTF-8
// bytes. An empty text passes, which is why CheckedAddress tests for it separately.
bool IsPlainAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127;
  });
}

// A header text on one line: a line break from outside never starts a header.
std::string OneLine(std::string_view text) {
  std::string line(text);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return line;
}

// A header word: as it stands when plain ASCII, else RFC 2047 base64.
std::string HeaderWord(std::string_view text) {
  const std::string line = OneLine(text);
  return IsPlainAscii(line) ? line : "=?UTF-8?B?" + Base64(line) + "?=";
}

std::string Mailbox(const std::string& name, const std::string& address) {
  if (name.empty()) return "<" + address + ">";
  const std::string word = HeaderWord(name);
  // An RFC 2047 encoded word is not decoded inside quotes, so it has to stand bare; a plain name
  // is quoted so that a comma in it does not split the address.
  const bool quoted = word.rfind("=?", 0) != 0;
  return (quoted ? "\"" + word + "\"" : word) + " <" + address + ">";
}

// The attachment's file name parameter; RFC 2231 form when not plain.
std::string FileNameParameter(const std::string& name) {
  // Quotes and backslashes would need escaping inside the quoted form, so such names take the
  // encoded form too.
  if (IsPlainAscii(name) && name.find_first_of("\"\\") == std::string::npos)
    return "filename=\"" + name + "\"";
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Works byte by byte on the UTF-8 text: "é" is C3 A9 and becomes "%C3%A9". A line break becomes
  // "%0A" or "%0D" and so cannot end the header.
  std::string encoded;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return "filename*=UTF-8''" + encoded;
}

// Four 32-bit values give 32 hex digits. The zero padding keeps the length fixed, and `part` holds
// 8 digits and the terminator.
std::string RandomToken() {
  std::random_device device;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", device());
    token += part;
  }
  return token;
}

std::string DateHeader() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // The time is broken down in UTC, which is what the fixed "+0000" in the format states.
  gmtime_r(&now, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  return text;
}

// A recipient as the server takes it; 87 for an address that could change
// the conversation with the server.
std::string CheckedAddress(const std::string& text) {
  // The 7 is the length of "MAILTO:". The outer Trim removes blanks left between the prefix and
  // the address.
  const std::string address =
      Trim(nocase::StartsWith(Trim(text), "MAILTO:") ? Trim(text).substr(7) : Trim(text));
  if (address.empty() || address.find_first_of("<>,\r\n\t ") != std::string::npos ||
      !IsPlainAscii(address))
    RaiseError(Msg::EmailNotSent, address);
  return address;
}

// The state ReadUpload keeps between calls. `data` is only a view, so the mail text must outlive
// the transfer.
struct TUpload {
  std::string_view data;
  std::size_t sent = 0;
  const TEmailProgress* progress = nullptr;
};

// libcurl calls this repeatedly for the next piece. Once everything is sent `n` is 0, which tells
// libcurl that the upload is complete.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<TUpload*>(user);
  const std::size_t n = std::min(size * count, upload->data.size() - upload->sent);
  std::copy_n(upload->data.data() + upload->sent, n, buffer);
  upload->sent += n;
  // The pointer may be null and the function empty; both mean nobody follows the progress. A false
  // answer from the function aborts the transfer, and SendEmail then reports it as a Transfer
  // failure.
  if (upload->progress && *upload->progress &&
      !(*upload->progress)(static_cast<std::int64_t>(upload->sent),
                           static_cast<std::int64_t>(upload->data.size())))
    return CURL_READFUNC_ABORT;
  return n;
}

// Failures before the server took the sender and the recipients: no
// connection, no TLS, no login.
bool IsConnectionFailure(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_LOGIN_DENIED:
    case CURLE_URL_MALFORMAT: return true;
    default: return false;
  }
}

// Owns the list for the length of a send, so an address rejected halfway through the recipients
// still frees what was already appended.
struct TRecipientList {
  curl_slist* list = nullptr;
  ~TRecipientList() {
    if (list) Curl().slist_free_all(list);
  }
};

// Owns one libcurl handle and must not be copied, or both copies would clean it up. easy_init can
// return null, so users test `curl` before the first option.
struct TCurlHandle {
  CURL* curl = Curl().easy_init();
  ~TCurlHandle() {
    if (curl) Curl().easy_cleanup(curl);
  }
};

}  // namespace

void GetEmailConfiguration(std::vector<std::string>& list) {
  // Without a main configuration the caller's list stays untouched.
  if (!Process().MainConfig) return;
  try {
    TConfigCloser closer;
    std::vector<std::string> settings;
    // All settings are read into a local list before the first change to `list`, so a failed read
    // cannot leave it half updated.
    GetConfigValues(crUser, "Internet", settings, true, false);
    // A setting that is empty in the configuration also removes the caller's entry of that name.
    for (const auto name : kMailSettings) SetSetting(list, name, ValueOf(settings, name));
  } catch (const std::exception&) {
    // Settings that cannot be read leave the list as it was.
  }
}

std::string GetEmailAddress() {
  std::vector<std::string> list;
  GetEmailConfiguration(list);
  return ValueOf(list, "SenderAddress");
}

// The password is not among these settings, so the account comes back without one and a caller
// that has it sets it afterwards.
TEmailAccount EmailAccountFromSettings(const std::vector<std::string>& settings) {
  TEmailAccount account;
  account.SenderName = ValueOf(settings, "SenderName");
  account.SenderAddress = ValueOf(settings, "SenderAddress");
  account.ReplyAddress = ValueOf(settings, "ReplyAddress");
  account.SmtpHost = ValueOf(settings, "SmtpHost");
  account.SmtpUser = ValueOf(settings, "SmtpUser");
  account.Security = ValueOf(settings, "SmtpSecurity");
  account.CaFile = ValueOf(settings, "SmtpCaFile");
  return account;
}

// Raises for a bad address or an unreadable attachment, but not for an empty recipient list, which
// SendEmail checks itself. Attachments are read whole, so the mail and their contents are in
// memory together.
std::string ComposeEmail(const TEmailAccount& account, const TEmailMessage& message) {
  std::string to;
  for (const auto& recipient : message.Recipients) {
    if (Trim(recipient).empty()) continue;
    to += (to.empty() ? "" : ", ") + CheckedAddress(recipient);
  }
  const std::string sender = CheckedAddress(account.SenderAddress);
  // Without an "@", find gives npos, and npos + 1 wraps to 0, so the whole sender serves as the
  // domain. A sender ending in "@" gives an empty domain, and the Message-ID then uses
  // "localhost".
  const std::string domain = sender.substr(sender.find('@') + 1);
  std::string mail = "From: " + Mailbox(account.SenderName, sender) + "\r\n";
  if (!account.ReplyAddress.empty() && account.ReplyAddress != account.SenderAddress)
    mail += "Reply-To: <" + CheckedAddress(account.ReplyAddress) + ">\r\n";
  mail += "To: " + to + "\r\n";
  mail += "Subject: " + HeaderWord(message.Subject) + "\r\n";
  mail += "Date: " + DateHeader() + "\r\n";
  mail += "Message-ID: <" + RandomToken() + "@" + (domain.empty() ? "localhost" : domain) + ">\r\n";
  mail += "MIME-Version: 1.0\r\n";

  // The text subtypes the suite writes; any other word is plain text.
  const std::string type =
      message.BodyType == "html" || message.BodyType == "enriched" ? message.BodyType : "plain";
  // This text starts with header lines and contains the blank line that ends them. It can
  // therefore complete the main header of a simple mail or form the first part of a multipart one.
  const std::string textPart = "Content-Type: text/" + type +
                               "; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                               Base64Lines(message.Body);
  std::vector<std::string> attachments;
  for (const auto& file : message.Attachments)
    if (!Trim(file).empty()) attachments.push_back(file);
  if (attachments.empty()) return mail + textPart;

  // The parts' contents are base64, which has no "-", so no content line can be mistaken for a
  // "--" boundary line.
  const std::string boundary = "=_" + RandomToken();
  mail += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  mail += "--" + boundary + "\r\n" + textPart;
  for (const auto& file : attachments) {
    const auto content = ReadWholeFile(file);
    if (!content) RaiseError(Msg::EmailNotSent, file);
    const std::string name = paths::NameOf(file);
    mail += "--" + boundary + "\r\n";
    mail += "Content-Type: application/octet-stream\r\n";
    mail += "Content-Disposition: attachment; " + FileNameParameter(name) + "\r\n";
    mail += "Content-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(*content);
  }
  // The trailing "--" marks the last boundary; without it a reader would expect a further part.
  return mail + "--" + boundary + "--\r\n";
}

void SendEmail(const TEmailAccount& account, const TEmailMessage& message) {
  SendEmail(account, message, {}, nullptr);
}

void SendEmail(const TEmailAccount& account, const TEmailMessage& message,
               const TEmailProgress& progress, TEmailFailure* failure) {
  // Set in advance so that an exception thrown before the transfer, for instance for a bad
  // address, leaves Connection in `failure`.
  if (failure) *failure = TEmailFailure::Connection;
  // Composing comes before any contact with the server, so a missing attachment fails without
  // opening a connection.
  const std::string mail = ComposeEmail(account, message);
  if (Trim(account.SmtpHost).empty()) RaiseError(Msg::EmailNotSent, "SmtpHost");
  // "TLS" means encryption from the first byte, hence smtps; the other values start in plain SMTP,
  // and the USE_SSL option below decides on upgrading.
  const bool tls = nocase::Equal(account.Security, "TLS");
  const std::string url = (tls ? "smtps://" : "smtp://") + Trim(account.SmtpHost);
  const std::string from = "<" + CheckedAddress(account.SenderAddress) + ">";
  const TCurlApi& api = Curl();
  // Declared before the handle, so it is destroyed after it: libcurl does not copy the recipient
  // list, which must outlast the handle's use of it.
  TRecipientList recipients;
  for (const auto& recipient : message.Recipients)
    if (!Trim(recipient).empty())
      recipients.list =
          api.slist_append(recipients.list, ("<" + CheckedAddress(recipient) + ">").c_str());
  // Blank recipients were skipped above, so a mail addressed to nobody stops here.
  if (!recipients.list) RaiseError(Msg::EmailNotSent);

  TCurlHandle handle;
  if (!handle.curl) RaiseError(Msg::EmailNotSent, "curl_easy_init");
  CURL* curl = handle.curl;
  char error[CURL_ERROR_SIZE] = {};
  TUpload upload{mail, 0, &progress};
  api.easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Restricts the handle to mail, so the configured host text cannot lead libcurl to another
  // protocol.
  api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Keeps libcurl from using signals for its timeouts, which would affect the whole process and
  // its other threads.
  api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  api.easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  api.easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.list);
  // With an SMTP URL, the upload option makes libcurl send a mail whose text comes from the read
  // function.
  api.easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  api.easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
  api.easy_setopt(curl, CURLOPT_READDATA, &upload);
  api.easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(mail.size()));
  if (!account.CaFile.empty()) api.easy_setopt(curl, CURLOPT_CAINFO, account.CaFile.c_str());
  // A password travels only inside TLS, unless the account says "None".
  const bool plainAllowed = nocase::Equal(account.Security, "None");
  // CURLUSESSL_ALL fails when the server offers no STARTTLS, while CURLUSESSL_TRY carries on in
  // plain text. An empty Security with a password gives ALL, and without a password gives TRY.
  if (!tls && !plainAllowed)
    api.easy_setopt(curl, CURLOPT_USE_SSL,
                    nocase::Equal(account.Security, "StartTLS") || !account.Password.empty()
                        ? static_cast<long>(CURLUSESSL_ALL)
                        : static_cast<long>(CURLUSESSL_TRY));
  if (!account.SmtpUser.empty()) {
    api.easy_setopt(curl, CURLOPT_USERNAME, account.SmtpUser.c_str());
    api.easy_setopt(curl, CURLOPT_PASSWORD, account.Password.c_str());
  }
  const CURLcode rc = api.easy_perform(curl);
  if (failure)
    *failure = rc == CURLE_OK            ? TEmailFailure::None
               : IsConnectionFailure(rc) ? TEmailFailure::Connection
                                         : TEmailFailure::Transfer;
  // The buffer holds the more specific reason when libcurl wrote one; otherwise the general text
  // for the code is used.
  if (rc != CURLE_OK) RaiseError(Msg::EmailNotSent, error[0] ? error : api.easy_strerror(rc));
}

// Takes the account from the user's configuration. Recipients are separated by ";" and attachments
// are listed one path per line.
void SendEmail(const std::string& recipients, const std::string& subject,
               const std::string& attachments, const std::string& body, bool showDialog) {
  std::vector<std::string> settings;
  GetEmailConfiguration(settings);
  TEmailMessage message;
  SegmentStringToList(recipients, ";", message.Recipients);
  // A mail sent through its compose step with nobody to send it to asks
  // for the recipients; none given (or nobody to ask) sends nothing.
  const bool anyone = std::any_of(message.Recipients.begin(), message.Recipients.end(),
                                  [](const std::string& r) { return !Trim(r).empty(); });
  if (showDialog && !anyone) {
    const std::string typed =
        EnterValue(LangStr(Msg::EmailComposeTitle), LangStr(Msg::EmailRecipientsPrompt), "", 0);
    message.Recipients.clear();
    SegmentStringToList(typed, ";", message.Recipients);
  }
  message.Subject = subject;
  message.Body = body;
  message.Attachments = SplitLines(attachments);
  SendEmail(EmailAccountFromSettings(settings), message);
}

}  // namespace qy
