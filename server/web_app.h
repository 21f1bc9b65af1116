// The web report server's request handling, apart from the HTTP transport:
// clients and their contexts (one page flow each), logins, the report runs
// with their parameter forms and confirmations, and the pages. Handle() is
// called on worker threads, never on the HTTP threads, and may run reports.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/site_store.h"
#include "server/user_check.h"
#include "server/users/login.h"
#include "server/web_text.h"

namespace qy {
class TRepository;
}

namespace qy::web {

class TPressvaneBuilder;

struct TRequest {
  std::string Method = "GET";
  std::string Path;  // the path of the address, without its query
  TFields Fields;    // the posted fields of a POST, else the query's
  TFields Cookies;
  std::string Host, Referer, RemoteAddress;
  bool Https = false;
  // A queued run the server makes itself (never set from HTTP): it runs
  // with the scheduler's rights, its result in the job's own folder.
  std::int64_t JobId = 0;
};

struct TResponse {
  int Status = 200;
  std::string ContentType = "text/html; charset=utf-8";
  std::string Body;
  std::string File;  // when set, the body is this file
  std::vector<std::pair<std::string, std::string>> Headers;
  int Error = 0;  // the number of the error the request ended with (not sent)
};

// One browser, known by its "ClientId" cookie.
struct TClient {
  std::string Id;     // changes at each login
  std::string Token;  // what the client's forms send back with each POST
  std::string RemoteAddress;
  std::string UserId, FullName;
  std::vector<std::string> Rights;
  bool CookiesPending = true;
};

// One page flow of one client.
struct TContext {
  std::mutex Lock;  // held while a request works on the context
  std::string Id;
  std::shared_ptr<TClient> Client;
  TFields Params;
  std::string Exit, Path;
  std::chrono::steady_clock::time_point Expiry;
  std::string Title, Prompt, Message, Next;
  int ConfirmState = 0;   // 0 not decided, 1 asked, 2 confirmed
  std::string RunFolder;  // the context's own folder of output files
  std::string Template;   // the page template file the request chose, else empty
  // The browser's HTML result, one file a page: the output file the pages
  // are named after, their count and the page shown last. Written and read
  // under PictureLock, which also serialises the context's picture requests
  // (a timed lock: a picture never waits for a run).
  std::timed_mutex PictureLock;
  std::string OutputFile;
  int PageCount = 0, CurrentPage = 0;
  // Turned on by a restart with abort: the context's run stops.
  std::atomic<bool> AbortRun = false;
  std::shared_ptr<TPressvaneBuilder> Builder;  // the ad-hoc query's report builder
};

struct TSiteFolders {
  std::string Private, Reports, Download, Temp, Pages;  // each with its closing "/"
};

// The server's settings: `first` (lines given to the program), then the
// name=value lines of the configuration keys "Quillory" and "Pressvane"; a
// look-up takes the first line of a name, so "Quillory" wins over
// "Pressvane" and the program's own lines over both.
std::vector<std::string> ServerSettings(std::vector<std::string> first);
// The name=value lines of a settings file (blank lines and "#" comments left out).
std::vector<std::string> ReadSettingLines(const std::string& file);

class TWebApp {
 public:
  // `settings`: name=value lines; `users`: the login check (for
  // "UserManagement" 1 and 2).
  TWebApp(TSiteFolders folders, std::vector<std::string> settings, TRepository* repository,
          std::unique_ptr<TUserCheck> users);
  ~TWebApp();

  TResponse Handle(const TRequest& request);

  // The user directory whose administration pages the server serves (none:
  // no such pages). It must outlive the app. `changed`, when given, tells
  // whether another process changed the stored tables: the directory is then
  // read again before the request goes on.
  void SetUserDirectory(TUserDirectory* directory, std::function<bool()> changed = {}) {
    directory_ = directory;
    usersChanged_ = std::move(changed);
  }
  // Where the site's state lives (the private folder's files unless set
  // before the first request); a shared store makes this process one node
  // of several: its workers run the queued jobs.
  void SetSiteStore(std::unique_ptr<TSiteStore> store) { store_ = std::move(store); }
  TSiteStore& SiteStore() { return *store_; }
  // Ends the job workers (server end); a job being run ends first.
  void StopJobs();
  // The settings file the program was given: the configuration page shows
  // and rewrites it, and a restart reads it again.
  void SetSettingsFile(std::string file) { settingsFile_ = std::move(file); }
  // A new secret for the scheduler program's login, replacing an earlier one.
  std::string IssueSchedulerSecret();
  // The server's own loopback address ("127.0.0.1:port/"): with the setting
  // "Taskclock" 1 the start-up launches the scheduler program on it.
  void SetLoopbackAddress(std::string address) { loopbackAddress_ = std::move(address); }
  // Ends the scheduler program when the settings have it run (server end).
  void StopScheduler();

  // Contexts alive (for tests).
  std::size_t ContextCount();
  // How many contexts one remote address, and all together, may keep (the
  // oldest give way to new ones).
  void SetContextLimits(std::size_t perAddress, std::size_t total) {
    maxContextsPerAddress_ = perAddress;
    maxContexts_ = total;
  }
  // The clock of lifetimes and login back-offs (tests move it on).
  void SetClock(std::function<std::chrono::steady_clock::time_point()> clock) {
    clock_ = std::move(clock);
  }

 private:
  struct TCall;
  void Start();
  std::chrono::steady_clock::time_point Now() const;
  std::string Setting(const std::string& name, const std::string& byDefault = "") const;

  std::shared_ptr<TContext> FindContext(const TCall& call);
  std::shared_ptr<TContext> CurrentContext(TCall& call);
  std::shared_ptr<TContext> OpenContext(TCall& call);
  std::shared_ptr<TClient> NewClient(const TRequest& request);
  TClient ClientOf(const TCall& call);
  void PurgeContexts(const std::string& address);
  void MergeFields(TContext& context, const TFields& fields);

  void Dispatch(TCall& call);
  void DefaultAction(TCall& call);
  void ExitAction(TCall& call);
  void ErrorCheckAction(TCall& call);
  void LoginAction(TCall& call);
  void LoginCheckAction(TCall& call);
  void ChangePasswordAction(TCall& call);
  void ChangePasswordCheckAction(TCall& call);
  // The login form posted (with a new password when `changePassword`): the
  // client logged in through the login service, re-keyed, sent on.
  void LogInFromForm(TCall& call, bool changePassword);
  // The client's login as the login service sees it.
  static TClientLogin LoginOf(const TClient& client);
  void RunAction(TCall& call);
  void ParamCheckAction(TCall& call);
  void ConfirmCheckAction(TCall& call);
  void AdminAction(TCall& call);
  void JumpAction(TCall& call);
  void ImageAction(TCall& call);
  void CopyAction(TCall& call);
  void CopyCheckAction(TCall& call);
  void DownloadAction(TCall& call);
  void DownloadListAction(TCall& call);
  void MenuAction(TCall& call);
  // The ad-hoc query pages (query_pages.cpp): a database, a view of it,
  // then per field what the list report shows, groups, sorts, totals and
  // filters; the report "_Query" is built from those choices.
  void QueryAction(TCall& call);
  void QueryDatabaseCheckAction(TCall& call);
  void QueryViewCheckAction(TCall& call);
  void QueryFieldCheckAction(TCall& call);
  std::string QueryDatabaseList(const TCall& call);
  std::string QueryViewList(const TCall& call);
  std::string QueryFieldTable(const TCall& call);
  void SendResultPage(TCall& call);
  std::string ResultNavigator(const TContext& context, int page, int count);
  std::string CopyMenu(const TCall& call);
  std::string ReportLinkTable(const TCall& call, const std::string& folder,
                              const std::string& prefix, const std::string& mask,
                              const std::string& title, bool exitLine, bool subFolders,
                              int columns);
  void SchedulerAction(TCall& call);
  void SchedulerCheckAction(TCall& call);
  void AdminHomeAction(TCall& call);
  void ConfigAction(TCall& call);
  void ConfigCheckAction(TCall& call);
  void ServerLogAction(TCall& call);
  void EraseAction(TCall& call);
  bool RequireAdmin(TCall& call, const std::string& command);
  void SendWholePage(TCall& call, const std::string& title, const std::string& inner);
  void SaveSettingsText(const std::string& posted);
  void RestartServer(bool abort);
  void LoadSecrets();
  std::string SchedulerProgram() const;
  void StartScheduler();

  // The shared store's client of a cookie, in this process's list with the
  // store's fields (none when the store has no such client).
  std::shared_ptr<TClient> SharedClient(const std::string& id);
  std::shared_ptr<TContext> SharedContext(const TCall& call, const std::string& id);
  // After a request: the context and its client written back to a shared store.
  void SaveShared(const TCall& call);
  void StartJobs();
  void JobWorker(int index);
  // Runs one claimed job as a request of its own; empty, or the error.
  std::string RunJob(const TJob& job);

  bool RequireLogin(TCall& call, const std::string& command);
  void CheckRight(const TCall& call, const std::string& type, const std::string& name);
  void RequirePostWithToken(const TCall& call);
  std::string ResolveReport(TCall& call, const std::string& name);
  std::string ResolveTemplate(const std::string& name);
  void Deliver(TCall& call, const std::string& file, const std::string& title, int mode,
               const std::string& detail);
  void SendMail(const std::string& file, const std::string& title, const std::string& recipients,
                std::int64_t job);
  void AddDownloadRow(const std::string& file, const std::string& title);
  void WriteOperatingLog(const TCall& call);

  void SendPage(TCall& call, const std::string& title, const std::string& inner, int status = 200);
  void ShowMessage(TCall& call, const std::string& prompt, const std::string& message,
                   const std::string& next);
  void ShowError(TCall& call, int number, const std::string& message, bool retry);
  void Redirect(TCall& call, const std::string& target);
  void SendCookies(TCall& call);
  std::string StandardTag(const TCall& call, const std::string& name, const TFields& params);
  std::string ParamForm(TCall& call, const std::string& reportFile);

  TSiteFolders folders_;
  std::vector<std::string> settings_;
  TRepository* repository_;
  std::unique_ptr<TUserCheck> users_;
  TUserDirectory* directory_ = nullptr;
  std::string loopbackAddress_;
  std::function<std::chrono::steady_clock::time_point()> clock_;
  std::mutex startLock_;
  bool started_ = false;
  int userManagement_ = 0;
  int lifetimeMinutes_ = 5;
  int cookieDays_ = 0;
  std::string pageTemplate_;

  std::mutex listLock_;  // the client and context maps
  std::map<std::string, std::shared_ptr<TContext>> contexts_;
  std::map<std::string, std::weak_ptr<TClient>> clients_;
  std::size_t maxContextsPerAddress_ = 1000, maxContexts_ = 50000;
  std::unique_ptr<TSiteStore> store_;
  std::function<bool()> usersChanged_;
  std::string node_;
  int jobLease_ = 60, jobAttempts_ = 3;
  // The site's generation this node runs. The node's own settings change
  // moves it under generationLock_ together with the database's, from the
  // increment to its record here, so that the first job worker, which
  // compares the database's under the same lock, never takes this node's
  // change for another node's and restarts it a second time.
  std::mutex generationLock_;
  std::atomic<std::int64_t> generation_{0};
  std::chrono::steady_clock::time_point lastSweep_{};
  std::mutex jobsLock_;
  std::condition_variable jobsStop_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::atomic<int> serving_{0};      // requests being handled now
  std::atomic<int> mostServing_{0};  // the most requests handled at once so far
  std::string settingsFile_;
  // Secret settings (passwords, keys): a file of the private folder only its
  // owner reads, never shown; looked up before the other settings.
  std::vector<std::string> secrets_;
  // Requests hold it shared; a restart holds it alone while it swaps the
  // settings, contexts and clients. New requests wait (bounded) at the gate
  // while a restart is under way.
  std::shared_timed_mutex stateLock_;
  std::mutex gateLock_;
  std::condition_variable gateOpen_;
  bool restarting_ = false;

  // Logins, anonymous rights and password changes of the users, made at
  // each start-up for its "UserManagement".
  std::unique_ptr<TLoginService> login_;
};

}  // namespace qy::web
