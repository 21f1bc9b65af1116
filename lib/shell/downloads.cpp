// HTTP GET with the form fields as the query, and downloads that leave
// either the whole file or none.
#include <unistd.h>

#include <cerrno>

#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/net/internet.h"
#include "lib/process_state.h"
#include "lib/shell/shell_routines.h"
#include "platform/atomic_file.h"
#include "platform/nocase.h"

namespace qy {

namespace {

bool Success(const THttpAnswer& answer) { return answer.Status >= 200 && answer.Status <= 299; }

// write may take fewer bytes than offered, so the loop goes on from what is done: if 4096 of 10000
// bytes went out, the next call offers the other 5904. An interrupted call is repeated; a result
// of 0 counts as failure, which keeps the loop from spinning.
bool WriteAll(int fd, const std::string& data) {
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

}  // namespace

std::string InternetGet(const std::string& url, const std::vector<std::string>& fields) {
  std::string server, object;
  ParseUrl(url, server, object);
  std::unique_ptr<TInternetSession> session;
  try {
    session = OpenInternetSession();
  } catch (const ECorvalenError&) {
    RaiseError(Msg::CantConnectToInternet);
  }
  const std::string query = EncodeFormFields(fields);
  // A URL that already has a "?" gets its fields after "&", so p?a=1 with b=2 becomes p?a=1&b=2.
  const std::string full =
      query.empty() ? url : url + (url.find('?') == std::string::npos ? "?" : "&") + query;
  THttpAnswer answer;
  try {
    answer = SendHttpRequest(*session, full, "GET", nullptr);
  } catch (const ECorvalenError& e) {
    RaiseError(Msg::WebSiteNotAnswering, e.Detail());
  }
  if (!Success(answer)) RaiseError(Msg::WebSiteNotAnswering, std::to_string(answer.Status));
  return answer.Body;
}

// A bare file name goes under qyLumideskPath. Failure is raised, so the only value returned is
// true.
bool DownloadFile(const std::string& url, const std::string& fileName) {
  const std::string target =
      fileName.find('/') == std::string::npos ? Process().qyLumideskPath + fileName : fileName;
  std::unique_ptr<TInternetSession> session;
  try {
    session = OpenInternetSession();
  } catch (const ECorvalenError&) {
    RaiseError(Msg::CantConnectToInternet);
  }
  THttpAnswer answer;
  try {
    answer = SendHttpRequest(*session, url, "GET", nullptr);
  } catch (const ECorvalenError& e) {
    RaiseError(Msg::DownloadFailed, e.Detail());
  }
  if (!Success(answer)) RaiseError(Msg::DownloadFailed, url + ": " + std::to_string(answer.Status));
  // The target is touched only after a 2xx answer is fully in memory, and Place runs only if every
  // byte was written.
  ReplacementFile file(target);
  if (file.Fd() < 0 || !WriteAll(file.Fd(), answer.Body) || !file.Place())
    RaiseError(Msg::DownloadFailed, target);
  return true;
}

// Returns false only when the user declines the download; a failed download raises.
bool DownloadFileIfNotExists(const std::string& fileName, const std::string& siteUrl) {
  if (FileExists(fileName)) return true;
  std::string site = siteUrl;
  if (!site.empty() && site.back() == '/') site.pop_back();
  // The length of the scheme prefix, which is also where the host name starts; 0 marks a site with
  // neither scheme.
  const std::size_t scheme = nocase::StartsWith(site, "http://")    ? 7
                             : nocase::StartsWith(site, "https://") ? 8
                                                                    : 0;
  if (scheme == 0) RaiseError(Msg::InternalError, "DownloadFileIfNotExists");
  const std::string host = site.substr(scheme, site.find('/', scheme) - scheme);
  MsgMultiReset();
  MsgMultiAdd(MessageText(Msg::FileNotFoundColon) + " " + fileName);
  MsgMultiAdd(MessageText(Msg::DownloadFromSiteQuestion) + " " + host + " ?");
  if (!MsgMultiConfirmation()) return false;
  // Only the last part of the name is added to the site, while the file is saved under the full
  // fileName.
  const std::size_t slash = fileName.rfind('/');
  return DownloadFile(site + "/" + fileName.substr(slash == std::string::npos ? 0 : slash + 1),
                      fileName);
}

}  // namespace qy
