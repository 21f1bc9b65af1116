/*
 * Recognises links and e-mail addresses, starts the desktop program for a link, and posts form
 * fields over HTTP with libcurl. Opening a link goes from UrlProtocol, whose result indexes the
 * tool commands, through InternetToolCommand, which builds the argument list, to StartDetached. A
 * post is checked by ParseUrl, then needs a session, whose handle SendHttpRequest uses to send the
 * body from EncodeFormFields. A session can serve several requests, because SendHttpRequest resets
 * the options first and takes its local buffers off the handle afterwards. InternetPost turns the
 * errors of these lower steps into its own messages.
 */
#include "lib/net/internet.h"

#include "lib/messages.h"
#include "lib/net/curl_library.h"
#include "lib/process_state.h"
#include "lib/worklog.h"
#include "platform/app_info.h"
#include "platform/nocase.h"
#include "platform/spawn.h"
#include "platform/text.h"

namespace qy {

namespace {

constexpr std::string_view kMailtoPrefix = "MAILTO:";

std::string WithoutMailto(const std::string& text) {
  return nocase::StartsWith(text, kMailtoPrefix) ? text.substr(kMailtoPrefix.size()) : text;
}

// The words of a command text; double quotes group blanks into one word.
std::vector<std::string> CommandWords(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  // inWord is kept apart from word, so that an empty pair of quotes still gives an empty argument.
  bool quoted = false, inWord = false;
  for (char c : command) {
    if (c == '"') {
      // A quote only switches the state and is dropped, so a"b c"d is the single word ab cd. A
      // quote left open runs to the end of the text.
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// Characters a form value keeps as they are; every other byte is "%XX".
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Works on bytes, not characters: "é" in UTF-8 becomes %C3%A9. A blank becomes %20, and a "+"
// becomes %2B, so it cannot be read back as a blank.
std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

// libcurl's write callback, called once for each piece of the answer, so it appends. Returning
// anything other than size * count would make libcurl abort the transfer.
std::size_t AppendAnswer(char* data, std::size_t size, std::size_t count, void* answer) {
  static_cast<std::string*>(answer)->append(data, size * count);
  return size * count;
}

// The headers of a request, freed with it.
struct THeaderList {
  curl_slist* list = nullptr;
  ~THeaderList() {
    if (list) Curl().slist_free_all(list);
  }
  // slist_append copies the text and returns the head of the list, which must be stored again.
  void Add(const char* header) { list = Curl().slist_append(list, header); }
};

}  // namespace

TInternetProtocol UrlProtocol(const std::string& text) {
  const auto colon = text.find(':');
  // A colon in front names no protocol. A drive letter, as in "C:\a", is looked up like any other
  // name and matches none.
  if (colon == std::string::npos || colon == 0) return ipNone;
  const std::string name = text.substr(0, colon);
  for (int p = ipHttp; p <= ipIts; ++p)
    if (nocase::Equal(name, qyInternetProtocols[p])) return static_cast<TInternetProtocol>(p);
  return ipNone;
}

bool IsEmailAddress(const std::string& text) {
  // Asked of every printed text: looked at in place.
  std::string_view address = text;
  // The prefix goes first, since its own colon would fail the next test.
  if (nocase::StartsWith(address, kMailtoPrefix)) address.remove_prefix(kMailtoPrefix.size());
  if (address.find(':') != std::string_view::npos || address.find(';') != std::string_view::npos)
    return false;
  const auto at = address.find('@');
  // The last dot counts, so dots before the "@" do no harm: "jean.dupont@exemple" gives a = 12 and
  // d = 5 and is refused.
  const auto dot = address.rfind('.');
  // Positions counted from 1, as the rule is written: 0 when absent.
  const std::size_t a = at == std::string::npos ? 0 : at + 1;
  const std::size_t d = dot == std::string::npos ? 0 : dot + 1;
  // The last dot must follow the "@" and not end the text. "jean@exemple." has d = 13 and size 13,
  // so it fails, while an empty name before the "@" passes.
  return a > 0 && a < d && d < address.size();
}

bool IsInternetLink(const std::string& text) {
  return IsEmailAddress(text) || UrlProtocol(text) != ipNone;
}

std::vector<std::string> InternetToolCommand(const std::string& tool, TInternetProtocol protocol,
                                             const std::string& url) {
  // The command is split before the link goes in, so blanks or quotes in the link cannot make
  // further arguments.
  std::vector<std::string> argv = CommandWords(tool);
  for (auto& word : argv) {
    const auto mark = word.find("%1");
    if (mark == std::string::npos) continue;
    // A command written for the address takes it without "mailto:".
    word.replace(mark, 2, protocol == ipMailto ? WithoutMailto(url) : url);
    return argv;
  }
  argv.push_back(url);
  return argv;
}

void ConnectToInternet(const std::string& url) {
  const TInternetProtocol protocol = UrlProtocol(url);
  if (protocol == ipNone) RaiseError(Msg::BadInternetProtocol, url);
  const std::string& tool = Process().qyInternetTools[protocol];
  if (Trim(tool).empty()) RaiseError(Msg::InternetToolNotFound, qyInternetProtocols[protocol]);
  const std::vector<std::string> argv = InternetToolCommand(tool, protocol, url);
  // A program that does not start is only logged; the caller gets no error.
  if (!StartDetached(argv)) LogError("ConnectToInternet: " + argv.front() + " did not start");
}

void ParseUrl(const std::string& url, std::string& server, std::string& object) {
  const auto slashes = url.find("//");
  if (slashes == std::string::npos) RaiseError(Msg::BadFunctionCall, "ParseUrl");
  const std::string rest = url.substr(slashes + 2);
  const auto slash = rest.find('/');
  // Without a slash, npos takes the whole rest as the server.
  server = rest.substr(0, slash);
  object = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
  object = object.substr(0, object.find('?'));
}

TInternetSession::TInternetSession() : handle_(Curl().easy_init()) {
  // The destructor does not run when the constructor raises, and a null handle leaves nothing to
  // free.
  if (!handle_) RaiseError(Msg::InternalError, "OpenInternetSession");
}

TInternetSession::~TInternetSession() { Curl().easy_cleanup(handle_); }

std::unique_ptr<TInternetSession> OpenInternetSession() {
  return std::make_unique<TInternetSession>();
}

void CheckInternetConnection() {
  Curl();  // a missing libcurl is told as such, not as a failed connection
  try {
    // The session is closed again at once. Opening it only creates a libcurl handle and contacts
    // no server.
    OpenInternetSession();
  } catch (const ECorvalenError&) {
    RaiseError(Msg::CantConnectToInternet);
  }
}

std::string EncodeFormFields(const std::vector<std::string>& fields) {
  std::string body;
  for (const auto& line : fields) {
    if (Trim(line).empty()) continue;
    // Tests the body rather than the line's position, so skipped blank lines leave no stray "&".
    if (!body.empty()) body += '&';
    const auto equal = line.find('=');
    // Without "=", npos takes the whole line as a name, sent without "=".
    body += PercentEncode(std::string_view(line).substr(0, equal));
    if (equal != std::string::npos)
      body += "=" + PercentEncode(std::string_view(line).substr(equal + 1));
  }
  return body;
}

THttpAnswer SendHttpRequest(TInternetSession& session, const std::string& url,
                            const std::string& verb, const std::vector<std::string>* fields) {
  const TCurlApi& api = Curl();
  CURL* curl = session.Handle();
  // Clears the options of an earlier request on this handle; libcurl keeps its open connections
  // for reuse.
  api.easy_reset(curl);
  THttpAnswer answer;
  char error[CURL_ERROR_SIZE] = {};
  // libcurl does not copy POSTFIELDS, so the body must live until easy_perform returns.
  const std::string body = fields ? EncodeFormFields(*fields) : std::string();
  const std::string agent = ApplicationTitle();
  THeaderList headers;
  headers.Add("Cache-Control: no-cache");
  headers.Add("Pragma: no-cache");
  if (fields) headers.Add("Content-Type: application/x-www-form-urlencoded");

  api.easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Only web addresses, also after a redirection: a URL from outside never
  // reads a local file or reaches another kind of server.
  api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  api.easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // Keeps libcurl from using signals for its timeouts, which matters in a program with threads.
  api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  api.easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
  api.easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendAnswer);
  api.easy_setopt(curl, CURLOPT_WRITEDATA, &answer.Body);
  if (nocase::Equal(verb, "GET")) {
    api.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    // POSTFIELDS already makes the request a POST. Another verb replaces just the word in the
    // request line, and the body still goes.
    if (!nocase::Equal(verb, "POST")) api.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
    api.easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    api.easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  }
  const CURLcode rc = api.easy_perform(curl);
  // The error buffer and the header list end with this function but the handle does not, so both
  // are detached before anything can raise.
  api.easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  api.easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  if (rc != CURLE_OK)
    RaiseError(Msg::InternalError,
               "HttpSendRequest: " + std::string(error[0] ? error : api.easy_strerror(rc)));
  // An HTTP error status is not a libcurl failure here: a 500 arrives as CURLE_OK, and the caller
  // must look at Status.
  api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.Status);
  return answer;
}

void InternetPost(const std::string& url, const std::vector<std::string>& fields) {
  std::string server, object;
  // Called for its check: a URL without "//" is refused before a session opens. The request itself
  // takes the full URL.
  ParseUrl(url, server, object);
  Curl();  // a missing libcurl is told as such, not as a failed connection
  std::unique_ptr<TInternetSession> session;
  try {
    session = OpenInternetSession();
  } catch (const ECorvalenError&) {
    RaiseError(Msg::CantConnectToInternet);
  }
  THttpAnswer answer;
  try {
    answer = SendHttpRequest(*session, url, "POST", &fields);
  } catch (const ECorvalenError& e) {
    RaiseError(Msg::WebSiteNotAnswering, e.Detail());
  }
  // Stands outside the try block, so the detail is the bare status, such as "500".
  if (answer.Status < 200 || answer.Status > 299)
    RaiseError(Msg::WebSiteNotAnswering, std::to_string(answer.Status));
}

}  // namespace qy
