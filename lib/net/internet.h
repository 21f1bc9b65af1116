// Internet links and HTTP form posts: recognising links and e-mail addresses,
// opening a link with the desktop's program for its protocol, and posting
// form fields to a web address (HTTP and HTTPS over libcurl).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/system/internet.h"

// libcurl's easy handle: CURL, as curl_library.h declares it.
struct Curl_easy;

namespace qy {

// The protocol named before the first ":" (ignoring case); ipNone otherwise.
TInternetProtocol UrlProtocol(const std::string& text);
bool IsEmailAddress(const std::string& text);
bool IsInternetLink(const std::string& text);

// Opens the link with the program of its protocol (qyInternetTools): the link
// is one argument of the program, which starts without a shell. 89 when the
// protocol is not one of the suite's, 1314 when no program opens it.
void ConnectToInternet(const std::string& url);
// The program and arguments ConnectToInternet starts for a tool command: its
// words, the first "%1" replaced by the link (without "mailto:" for a mail
// link), or the link added as the last argument when there is no "%1".
std::vector<std::string> InternetToolCommand(const std::string& tool, TInternetProtocol protocol,
                                             const std::string& url);

// Splits "scheme://server/object?query" (6 "ParseUrl" without "//"); the
// server keeps a port written after ":", the object has no leading "/".
void ParseUrl(const std::string& url, std::string& server, std::string& object);

// One HTTP client session (a libcurl handle); message 2 when none can be had.
class TInternetSession {
 public:
  TInternetSession();
  ~TInternetSession();
  TInternetSession(const TInternetSession&) = delete;
  TInternetSession& operator=(const TInternetSession&) = delete;
  Curl_easy* Handle() const { return handle_; }

 private:
  Curl_easy* handle_;
};
std::unique_ptr<TInternetSession> OpenInternetSession();
// Succeeds when a session can be opened (79 otherwise; 11920 when libcurl
// itself cannot be loaded).
void CheckInternetConnection();

// The body of a form post: each non-blank line "name=value" cut at its first
// "=", name and value percent-encoded, joined by "&".
std::string EncodeFormFields(const std::vector<std::string>& fields);

struct THttpAnswer {
  long Status = 0;
  std::string Body;
};
// Sends `verb` to the full URL (http or https only, the port as written) with
// the fields as a form body; redirections are followed within http and https.
// Message 2 with the transfer's error when no answer comes.
THttpAnswer SendHttpRequest(TInternetSession& session, const std::string& url,
                            const std::string& verb, const std::vector<std::string>* fields);

// Posts the fields to the URL: 6 for a URL without "//", 11920 when libcurl
// cannot be loaded, 79 when no session opens, 80 when the site does not
// answer, or answers with a status other than 2xx (the status is the detail).
void InternetPost(const std::string& url, const std::vector<std::string>& fields);

}  // namespace qy
