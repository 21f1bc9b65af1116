/*
 * Answers the requests of the report web site. Handle waits out a restart, starts the application
 * if need be and lets Dispatch pick an action by path; the action fills in the response of the
 * call, and errors become a page or a bare status. A context carries the fields of one flow from
 * form to form and belongs to a client, which stands for the browser with its id, token and
 * rights. Actions find or open the context, check login and rights, then send a page, a file or a
 * redirect. The list lock guards both maps and the clients' fields, the context's lock guards a
 * flow while an action works on it. With a shared store, flows and clients are loaded when looked
 * up and saved after the action.
 */
#include "server/web_app.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "lib/QyLib.h"
#include "lib/config.h"
#include "lib/dates.h"
#include "lib/messages.h"
#include "lib/net/email.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "platform/app_info.h"
#include "platform/paths.h"
#include "programs/taskclock/scheduler.h"
#include "report/run/devices/html_device.h"
#include "report/run/quillory.h"
#include "server/pressvane_builder.h"
#include "server/query_builder.h"
#include "server/report_runner.h"
#include "server/scheduler_control.h"
#include "server/sql_filter.h"
#include "server/users/admin_pages.h"
#include "server/users/sessions.h"
#include "server/web_call.h"

namespace fs = std::filesystem;

namespace qy::web {

namespace {

// Used when the template file does not exist, so the site still shows pages. Its two tags are the
// ones SendPage fills with the title and the content.
constexpr const char* kBuiltInTemplate =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title><#PageTitle></title></head>\n"
    "<body><#Report></body></html>\n";

// Fields a context never keeps: buttons and passwords.
bool KeptField(const std::string& name) {
  // The token is left out too: each form posts it afresh and a login replaces it, so a stored copy
  // would go stale. RequirePostWithToken therefore reads it from the request's own fields.
  for (const char* skipped : {"Ok", "Cancel", "Password", "NewPassword1", "NewPassword2", "Token"})
    if (SameText(name, skipped)) return false;
  return true;
}

// A file that cannot be opened gives empty text; callers for whom that matters test for the file
// first.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The user id of the scheduler program's login (exactly so).
constexpr const char* kSchedulerUser = "Scheduler";

bool IsPictureName(const std::string& path) {
  const std::string ext = Upper(fs::path(path).extension().string());
  for (const char* e : {".JPG", ".JPEG", ".GIF", ".BMP", ".TIF", ".TIFF"})
    if (ext == e) return true;
  return false;
}

// Bytes as kilobytes, a half going to the even number.
long long Kilobytes(std::uintmax_t bytes) { return std::llrint(double(bytes) / 1024.0); }

// Local time at fixed width, such as "14/11/2023 22:13:20". WriteOperatingLog cuts this text by
// position, so the widths of the date and time must not change.
std::string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &tm);
  return text;
}

}  // namespace

// The repository is kept as a plain pointer and must outlive this object. The store is made from
// the member `folders_`, because the parameter has been moved from by then.
TWebApp::TWebApp(TSiteFolders folders, std::vector<std::string> settings, TRepository* repository,
                 std::unique_ptr<TUserCheck> users)
    : folders_(std::move(folders)),
      settings_(std::move(settings)),
      repository_(repository),
      users_(std::move(users)),
      store_(MakeFileSiteStore(folders_.Private)) {}

TWebApp::~TWebApp() { StopJobs(); }

// A clock set in `clock_` replaces the steady one. Expiry times are made and compared with this
// function only, so a change of the wall clock does not end flows.
std::chrono::steady_clock::time_point TWebApp::Now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

// The lines given come before those of the configuration. Setting takes the first line of a name,
// so the caller's values win, and "Quillory" lines win over "Pressvane" lines.
std::vector<std::string> ServerSettings(std::vector<std::string> first) {
  if (!Process().MainConfig) return first;
  TConfigCloser closer;
  for (const char* key : {"Quillory", "Pressvane"}) {
    std::vector<std::string> lines;
    GetConfigValues(crUser, key, lines, true, false);
    first.insert(first.end(), lines.begin(), lines.end());
  }
  return first;
}

std::vector<std::string> ReadSettingLines(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "#" starts a comment only as the very first character; later in a line it belongs to the
    // value.
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

// The secrets are searched before the settings and the first match wins. The value is all that
// follows the first "=", so "MailMessage=a=b" gives "a=b". A line "Name=" gives an empty value,
// not the default.
std::string TWebApp::Setting(const std::string& name, const std::string& byDefault) const {
  for (const auto* lines : {&secrets_, &settings_}) {
    for (const std::string& line : *lines) {
      const auto eq = line.find('=');
      if (eq != std::string::npos && SameText(line.substr(0, eq), name)) return line.substr(eq + 1);
    }
  }
  return byDefault;
}

// Once under a lock; a start that fails is tried again by the next request.
void TWebApp::Start() {
  std::lock_guard lock(startLock_);
  // The flag is set at the very end, so a step that throws leaves it false and the steps run
  // again. Handle calls this for each request, and later calls end here.
  if (started_) return;
  for (const std::string* folder :
       {&folders_.Private, &folders_.Reports, &folders_.Download, &folders_.Temp})
    if (!fs::is_directory(*folder)) RaiseError(Msg::DirectoryNotFound, *folder);
  // Must come before the first Setting call, which looks in the secrets first.
  LoadSecrets();
  // A value out of range moves to the nearest limit and an unreadable one counts as 0, which turns
  // user management off: "7" gives 2, "x" gives 0.
  userManagement_ = std::clamp(TryQyStrToInt(Setting("UserManagement")).value_or(0), 0, 2);
  auto login = std::make_unique<TLoginService>(TUserManagement(userManagement_),
                                               users_ ? users_->Checker() : TUserChecker{},
                                               [this] { return Now(); });
  // At a restart the old service hands the scheduler's secret to the new one before it is
  // destroyed; a scheduler still running could not log in otherwise.
  if (login_) login->TakeSchedulerSecret(*login_);
  login_ = std::move(login);
  // In minutes. Unreadable text becomes 0 and is then raised to 5; "90" is cut to 60.
  lifetimeMinutes_ = std::clamp(TryQyStrToInt(Setting("TempFileDuration", "5")).value_or(0), 5, 60);
  // Only the upper limit is enforced here. Zero and negative values mean a cookie for the browser
  // session, as SendCookies adds an age only above 0.
  cookieDays_ = std::min(TryQyStrToInt(Setting("CookieDuration", "0")).value_or(0), 30);
  const std::string templateFile = folders_.Pages + Setting("DefaultTemplate", "Template.htm");
  pageTemplate_ = fs::exists(templateFile) ? ReadFile(templateFile) : kBuiltInTemplate;
  // The other nodes' flows keep their folders in a shared temporary folder.
  std::error_code ignored;
  // Without a shared store the temporary folder serves this process alone, so what is found there
  // is removed. Errors are ignored: a folder that cannot be deleted must not keep the site from
  // starting.
  if (!store_->Shared())
    for (const auto& entry : fs::directory_iterator(folders_.Temp, ignored))
      fs::remove_all(entry.path(), ignored);
  // The node's name and its jobs' lease and attempts hold from the first
  // start on: the workers read them while they run.
  if (node_.empty()) {
    jobLease_ = std::clamp(TryQyStrToInt(Setting("JobLease", "60")).value_or(60), 1, 3600);
    jobAttempts_ = std::clamp(TryQyStrToInt(Setting("JobAttempts", "3")).value_or(3), 1, 100);
    std::string node = Setting("NodeName");
    if (node.empty()) {
      // Zeroed and filled to one less than its size, so a host name that is cut off still ends
      // with a null character. The process id tells several servers on one host apart, as in
      // "web1:4312".
      char host[256] = {};
      ::gethostname(host, sizeof host - 1);
      node = std::string(host) + ":" + std::to_string(::getpid());
    }
    node_ = node;
  }
  // Read only while still 0. After a restart asked for on this node, Handle has already stored the
  // number it made itself.
  if (generation_ == 0) generation_ = store_->Generation();
  StartJobs();
  StartScheduler();
  LogInfo("Pressvane successfully started.");
  started_ = true;
}

std::size_t TWebApp::ContextCount() {
  std::lock_guard lock(listLock_);
  return contexts_.size();
}

// ----- Clients and contexts

// A client is shared by its contexts, which requests use at once: its
// fields are read and written under the list lock.
TClient TWebApp::ClientOf(const TCall& call) {
  std::lock_guard lock(listLock_);
  // Returned as a copy, so callers can read it after the lock is gone; what they change in it does
  // not reach the client. The call must have a context.
  return *call.Context->Client;
}

// Returns null alike for a missing id, an unknown one and one that belongs to another browser, so
// the answer does not reveal that a foreign flow exists.
std::shared_ptr<TContext> TWebApp::FindContext(const TCall& call) {
  const std::string id = FieldValue(call.Fields, "Context");
  if (id.empty()) return nullptr;
  if (store_->Shared()) return SharedContext(call, id);
  std::lock_guard lock(listLock_);
  const auto found = contexts_.find(id);
  if (found == contexts_.end()) return nullptr;
  // A context serves only the browser that owns it.
  if (!ConstantTimeEqual(FieldValue(call.Request.Cookies, "ClientId"), found->second->Client->Id))
    return nullptr;
  return found->second;
}

// For pages that continue a form: where OpenContext would begin a new flow, this raises an error,
// which ShowError turns into the start page.
std::shared_ptr<TContext> TWebApp::CurrentContext(TCall& call) {
  call.Context = FindContext(call);
  if (!call.Context) RaiseError(Msg::ReportContextNotFound, "");
  return call.Context;
}

std::shared_ptr<TClient> TWebApp::NewClient(const TRequest& request) {
  auto client = std::make_shared<TClient>();
  client->Id = RandomId();
  client->Token = RandomId();
  client->RemoteAddress = request.RemoteAddress;
  // Without user management everybody gets the same rights to run and query reports.
  // Administration is added only for a browser on the server's own machine.
  if (userManagement_ == 0) {
    client->Rights = {"Command\tRun", "Command\tQuery", "Report\t*",
                      "Dest\t*",      "Database\t*",    "View\t*"};
    if (IsLoopbackAddress(request.RemoteAddress)) client->Rights.push_back("Command\tAdmin");
  } else if (login_) {
    // Before any login a browser has the rights of the group "*".
    TClientLogin anonymous = LoginOf(*client);
    // The service works on a copy and only the rights are taken back, so the client keeps the id
    // and token made above. OpenContext enters the client in the list later.
    login_->LoginAnonymously(anonymous);
    client->Rights = std::move(anonymous.Rights);
  }
  return client;
}

void TWebApp::MergeFields(TContext& context, const TFields& fields) {
  for (const auto& [name, value] : fields)
    if (KeptField(name)) SetField(context.Params, name, value);
}

// Returns the request's flow with a renewed expiry, or starts a new one. The request's fields join
// the parameters of a new flow only; for an existing flow the action must call MergeFields itself,
// under the context's lock.
std::shared_ptr<TContext> TWebApp::OpenContext(TCall& call) {
  if (auto context = FindContext(call)) {
    std::lock_guard lock(listLock_);
    context->Expiry = Now() + std::chrono::minutes(lifetimeMinutes_);
    call.Context = context;
    return context;
  }
  std::shared_ptr<TClient> client;
  const std::string cookie = FieldValue(call.Request.Cookies, "ClientId");
  if (call.Request.JobId != 0) {
    // A queued run has no browser: it runs with the scheduler's rights.
    client = std::make_shared<TClient>();
    client->Id = RandomId();
    client->Token = RandomId();
    client->RemoteAddress = "127.0.0.1";
    client->UserId = kSchedulerUser;
    client->Rights = {"Command\tRun", "Dest\t*", "Report\t*"};
    client->CookiesPending = false;
  } else if (store_->Shared()) {
    // A cookie names a client only when a node of the site made it.
    if (!cookie.empty()) client = SharedClient(cookie);
  } else {
    // A cookie names a client only when this server made it: an unknown
    // one is never adopted.
    std::lock_guard lock(listLock_);
    // The list holds weak pointers. An entry whose last context is gone gives null here, and the
    // browser then gets a new client.
    const auto found = clients_.find(cookie);
    if (found != clients_.end()) client = found->second.lock();
  }
  if (client && HasField(call.Fields, "UserId")) {
    std::lock_guard lock(listLock_);
    client->UserId.clear();
  }
  if (!client) client = NewClient(call.Request);
  auto context = std::make_shared<TContext>();
  context->Id = RandomId();
  context->Client = client;
  std::string exit = FieldValue(call.Fields, "Exit");
  // Where the flow leads at its end: the "Exit" field, else the page the browser came from. A
  // target outside this host becomes "/", so a link cannot use the site to send a browser
  // elsewhere.
  if (exit.empty()) exit = call.Request.Referer;
  context->Exit = IsLocalTarget(exit, call.Request.Host) ? exit : "/";
  // Set before the merge, so that the flow's parameters hold the new id and not an outdated one
  // the request came with.
  SetField(call.Fields, "Context", context->Id);
  MergeFields(*context, call.Fields);
  // Kept as the way back: after a login the browser is sent to this path.
  context->Path = call.Request.Path;
  context->Expiry = Now() + std::chrono::minutes(lifetimeMinutes_);
  // A job's result sits in a folder named after the job.
  context->RunFolder = call.Request.JobId != 0
                           ? folders_.Temp + "Jobs/" + std::to_string(call.Request.JobId) + "/"
                           : folders_.Temp + context->Id + "/";
  // Called before the new context is entered, so the limits leave room for it, and without the
  // list lock, which it takes itself.
  PurgeContexts(client->RemoteAddress);
  {
    std::lock_guard lock(listLock_);
    contexts_[context->Id] = context;
    clients_[client->Id] = client;
  }
  call.Context = context;
  return context;
}

// Drops the expired contexts, then, to make room for one more, the oldest
// of `address` past its share and the oldest of all past the total: a
// flood of requests keeps a bounded number of flows (clients live only as
// long as their contexts).
void TWebApp::PurgeContexts(const std::string& address) {
  // Contexts are taken off the list under the lock but their folders are deleted afterwards. These
  // pointers keep them alive meanwhile, and waiting for a long run does not block other requests.
  std::vector<std::shared_ptr<TContext>> expired;
  {
    std::lock_guard lock(listLock_);
    const auto now = Now();
    for (auto it = contexts_.begin(); it != contexts_.end();) {
      if (it->second->Expiry <= now) {
        expired.push_back(it->second);
        it = contexts_.erase(it);
      } else {
        ++it;
      }
    }
    // Removes one context a round until fewer than `limit` are left: with a limit of 3 and 3
    // contexts one goes, which makes room for the new one. The oldest is the one that expires
    // first, that is, the one renewed longest ago.
    const auto dropOldest = [&](bool sameAddress, std::size_t limit) {
      for (;;) {
        auto oldest = contexts_.end();
        std::size_t count = 0;
        for (auto it = contexts_.begin(); it != contexts_.end(); ++it) {
          if (sameAddress && it->second->Client->RemoteAddress != address) continue;
          ++count;
          if (oldest == contexts_.end() || it->second->Expiry < oldest->second->Expiry) oldest = it;
        }
        // The second test matters for a limit of 0 with nothing left, where erasing the end of the
        // map would be undefined.
        if (count < limit || oldest == contexts_.end()) return;
        expired.push_back(oldest->second);
        contexts_.erase(oldest);
      }
    };
    // The address that asks gives up its own flows first; only then may the total cost others
    // theirs.
    dropOldest(true, maxContextsPerAddress_);
    dropOldest(false, maxContexts_);
    // `expired` still holds the contexts just dropped and through them their clients, so the
    // entries of those clients go at a later purge.
    std::erase_if(clients_, [](const auto& entry) { return entry.second.expired(); });
  }
  std::error_code ignored;
  if (store_->Shared()) {
    // Another node may have kept a flow alive: its folder goes only with
    // the stored context.
    const auto now = Now();
    bool sweep = false;
    {
      std::lock_guard lock(listLock_);
      if (now - lastSweep_ > std::chrono::minutes(1)) {
        // Set under the lock, so of several requests at the same moment only one sweeps the store,
        // at most once a minute in this process.
        lastSweep_ = now;
        sweep = true;
      }
    }
    if (sweep) store_->DropExpiredContexts();
    for (const auto& context : expired) {
      // Waits for a run that still writes to the folder. The list lock is taken inside the
      // context's lock; code that needs both must keep this order, or two requests could block
      // each other.
      std::lock_guard busy(context->Lock);
      std::string clientId;
      {
        std::lock_guard lock(listLock_);
        clientId = context->Client->Id;
      }
      if (!store_->LoadContext(context->Id, clientId)) fs::remove_all(context->RunFolder, ignored);
    }
    return;
  }
  for (const auto& context : expired) {
    std::lock_guard busy(context->Lock);  // a run still going ends first
    fs::remove_all(context->RunFolder, ignored);
  }
}

// ----- The shared store's clients and contexts

std::shared_ptr<TClient> TWebApp::SharedClient(const std::string& id) {
  // The store is read before the list lock is taken, so a slow answer does not hold up requests
  // that only need the lists.
  const std::optional<TStoredClient> stored = store_->LoadClient(id);
  std::lock_guard lock(listLock_);
  const auto found = clients_.find(id);
  std::shared_ptr<TClient> client = found == clients_.end() ? nullptr : found->second.lock();
  // The store no longer knows the client, for instance after a restart made it forget them all.
  // The local entry goes too, so rights kept in memory do not survive it.
  if (!stored) {
    if (found != clients_.end()) clients_.erase(found);
    return nullptr;
  }
  // An existing object is refilled instead of replaced, so the contexts that share it see the new
  // user and rights as well.
  if (!client) {
    client = std::make_shared<TClient>();
    client->Id = id;
    clients_[id] = client;
  }
  client->Token = stored->Token;
  client->RemoteAddress = stored->RemoteAddress;
  client->UserId = stored->UserId;
  client->FullName = stored->FullName;
  client->Rights = stored->Rights;
  client->CookiesPending = stored->CookiesPending;
  return client;
}

// The flow as the store has it, in this process's list. A flow a request of
// this process works on now keeps the fields it has (they are the newest:
// that request writes them back when it ends).
std::shared_ptr<TContext> TWebApp::SharedContext(const TCall& call, const std::string& id) {
  // Read once a request: a command that goes on into another (a confirmed
  // run) keeps what the first one changed.
  if (call.Context && call.Context->Id == id) return call.Context;
  const std::string cookie = FieldValue(call.Request.Cookies, "ClientId");
  if (cookie.empty()) return nullptr;
  // The cookie goes along with the flow's id, as FindContext compares the two only for flows kept
  // in memory.
  const std::optional<TStoredContext> stored = store_->LoadContext(id, cookie);
  if (!stored) return nullptr;
  std::shared_ptr<TClient> client = SharedClient(cookie);
  if (!client) return nullptr;
  std::shared_ptr<TContext> context;
  {
    std::lock_guard lock(listLock_);
    // A reference into the map, valid only under the lock; the pointer is copied to `context`
    // before the lock ends.
    std::shared_ptr<TContext>& slot = contexts_[id];
    if (!slot) {
      slot = std::make_shared<TContext>();
      slot->Id = id;
      slot->Client = client;
      slot->RunFolder = folders_.Temp + id + "/";
    }
    context = slot;
    context->Expiry = Now() + std::chrono::minutes(lifetimeMinutes_);
  }
  // Tries the lock and does not wait, as the holder may be a report run that takes long. In that
  // case the flow is returned as it stands in memory.
  std::unique_lock busy(context->Lock, std::try_to_lock);
  if (!busy.owns_lock()) return context;
  {
    std::lock_guard lock(listLock_);
    context->Client = client;
  }
  context->Params = stored->Params;
  context->Exit = stored->Exit;
  context->Path = stored->Path;
  context->Title = stored->Title;
  context->Prompt = stored->Prompt;
  context->Message = stored->Message;
  context->Next = stored->Next;
  context->Template = stored->Template;
  context->ConfirmState = stored->ConfirmState;
  // Output file and page numbers have a lock of their own. If it is taken, these three keep their
  // present values together instead of being replaced one by one.
  std::unique_lock pictures(context->PictureLock, std::try_to_lock);
  if (pictures.owns_lock()) {
    context->OutputFile = stored->OutputFile;
    context->PageCount = stored->PageCount;
    context->CurrentPage = stored->CurrentPage;
  }
  return context;
}

void TWebApp::SaveShared(const TCall& call) {
  // Nothing to do for a private store or a call without a flow. A job's flow is not stored either,
  // since no browser will come back to it.
  if (!store_->Shared() || !call.Context || call.Request.JobId != 0) return;
  TContext& context = *call.Context;
  // Handle calls this after the action has returned and released its lock, so a lock still held
  // belongs to another request.
  std::unique_lock busy(context.Lock, std::try_to_lock);
  if (!busy.owns_lock()) return;  // the request working on it writes it back
  const TClient client = ClientOf(call);
  TStoredContext stored;
  stored.Id = context.Id;
  stored.ClientId = client.Id;
  stored.Params = context.Params;
  stored.Exit = context.Exit;
  stored.Path = context.Path;
  stored.Title = context.Title;
  stored.Prompt = context.Prompt;
  stored.Message = context.Message;
  stored.Next = context.Next;
  stored.Template = context.Template;
  stored.ConfirmState = context.ConfirmState;
  {
    std::lock_guard pictures(context.PictureLock);
    stored.OutputFile = context.OutputFile;
    stored.PageCount = context.PageCount;
    stored.CurrentPage = context.CurrentPage;
  }
  // The client is written before the context that names it. After a login it has a new id;
  // FormerClientId tells the store which one it had before.
  store_->SaveClient({client.Id, client.Token, client.RemoteAddress, client.UserId, client.FullName,
                      client.Rights, client.CookiesPending},
                     call.FormerClientId);
  store_->SaveContext(stored, lifetimeMinutes_ * 60);
}

// ----- Dispatch

TResponse TWebApp::Handle(const TRequest& request) {
  // Requests being served, for the operating log.
  struct TBusy {
    // Counts in the constructor and back in the destructor, so the number is right again also when
    // serving ends in an exception.
    std::atomic<int>& count;
    explicit TBusy(std::atomic<int>& c) : count(c) { ++count; }
    ~TBusy() { --count; }
  };
  // A restart under way: wait for it (bounded), then meet the new state.
  {
    std::unique_lock gate(gateLock_);
    // The result of this wait is not tested: after 30 seconds the request goes on to the state
    // lock, which is tried for another 30 before the 503.
    gateOpen_.wait_for(gate, std::chrono::seconds(30), [this] { return !restarting_; });
  }
  std::shared_lock state(stateLock_, std::defer_lock);
  if (!state.try_lock_for(std::chrono::seconds(30)))
    return TResponse{503, "text/plain", "", "", {{"Retry-After", "5"}}};
  // The call gets its own copy of the fields, which actions may change; the request itself stays
  // as it came.
  TCall call{request, request.Fields, {}, nullptr};
  {
    TBusy busy(serving_);
    const int now = serving_;
    int most = mostServing_;
    // Raises the highest count without a lock. A failed exchange loads the value another thread
    // stored: with most 4 and now 6, a stored 7 makes `most` 7 and ends the loop, since 6 is not
    // above it.
    while (now > most && !mostServing_.compare_exchange_weak(most, now)) {
    }
    int error = 0;
    try {
      Start();
      // Another node's edit of the users, groups or rights holds here too.
      if (directory_ && usersChanged_ && usersChanged_()) directory_->Load();
      Dispatch(call);
      SaveShared(call);
    } catch (const ECorvalenError& e) {
      error = e.Number();
      // The bare `throw` passes the first error to the inner handler. A lost database and an error
      // raised while the error page is made thus both end as a plain 503.
      try {
        // The site's database away: no page of the flow can be kept.
        if (e.Number() == Msg::DatabaseConnectionFailed ||
            e.Number() == Msg::DatabaseConnectionLost)
          throw;
        ShowError(call, e.Number(), e.what(), false);
        SaveShared(call);
      } catch (const ECorvalenError& again) {
        // The store itself failed (the database gone): the bare message.
        call.Response = TResponse{503,
                                  "text/plain; charset=utf-8",
                                  "[" + std::to_string(again.Number()) + "] " + again.what(),
                                  "",
                                  {{"Retry-After", "5"}}};
      }
    } catch (const std::exception& e) {
      // No message number fits here, so -1 marks an internal error. The text goes to the log only;
      // the browser gets an empty body.
      error = -1;
      LogError("Internal error: command=" + request.Path + " message=\"" + e.what() + "\"");
      call.Response = TResponse{500, "text/plain", "", "", {}};
    }
    call.Response.Error = error;
  }
  if (call.Restart != 0) {
    // The request gives up its share of the state lock first, so it does not stand in the way of
    // the restart it asked for itself. The response is already complete.
    state.unlock();
    // Every node of a shared store restarts with this one, and every
    // browser logs in again.
    if (store_->Shared()) {
      try {
        // The clients are forgotten before the generation moves on, so a node that notices the new
        // number finds no old logins. If the store fails, the error is logged and this node
        // restarts all the same.
        store_->ForgetClients();
        std::lock_guard lock(generationLock_);
        generation_ = store_->NextGeneration();
      } catch (const ECorvalenError& e) {
        LogError(std::string("Pressvane restart: ") + e.what());
      }
    }
    RestartServer(call.Restart == 2);
  }
  return call.Response;
}

void TWebApp::Dispatch(TCall& call) {
  const std::string path = call.Request.Path;
  using TAction = void (TWebApp::*)(TCall&);
  // Paths are compared whole with SameText and the first match is taken. The five administration
  // pages share one action, which looks at the path again; a new one needs an entry here and in
  // the page table of AdminAction.
  static const std::pair<const char*, TAction> kActions[] = {
      {"/Exit", &TWebApp::ExitAction},
      {"/ErrorCheck", &TWebApp::ErrorCheckAction},
      {"/Login", &TWebApp::LoginAction},
      {"/logincheck", &TWebApp::LoginCheckAction},
      {"/ChangePassword", &TWebApp::ChangePasswordAction},
      {"/ChangePasswordCheck", &TWebApp::ChangePasswordCheckAction},
      {"/Run", &TWebApp::RunAction},
      {"/ParamCheck", &TWebApp::ParamCheckAction},
      {"/ConfirmCheck", &TWebApp::ConfirmCheckAction},
      {"/EditUserList", &TWebApp::AdminAction},
      {"/EditUser", &TWebApp::AdminAction},
      {"/EditGroupList", &TWebApp::AdminAction},
      {"/EditGroup", &TWebApp::AdminAction},
      {"/EditRight", &TWebApp::AdminAction},
      {"/jump", &TWebApp::JumpAction},
      {"/image", &TWebApp::ImageAction},
      {"/Copy", &TWebApp::CopyAction},
      {"/CopyCheck", &TWebApp::CopyCheckAction},
      {"/Download", &TWebApp::DownloadAction},
      {"/DownloadList", &TWebApp::DownloadListAction},
      {"/menu", &TWebApp::MenuAction},
      {"/Admin", &TWebApp::AdminHomeAction},
      {"/Config", &TWebApp::ConfigAction},
      {"/ConfigCheck", &TWebApp::ConfigCheckAction},
      {"/ServerLog", &TWebApp::ServerLogAction},
      {"/Erase", &TWebApp::EraseAction},
      {"/Scheduler", &TWebApp::SchedulerAction},
      {"/SchedulerCheck", &TWebApp::SchedulerCheckAction},
      {"/Query", &TWebApp::QueryAction},
      {"/QueryDatabaseCheck", &TWebApp::QueryDatabaseCheckAction},
      {"/QueryViewCheck", &TWebApp::QueryViewCheckAction},
      {"/QueryFieldCheck", &TWebApp::QueryFieldCheckAction},
  };
  for (const auto& [name, action] : kActions) {
    if (SameText(path, name)) {
      (this->*action)(call);
      return;
    }
  }
  DefaultAction(call);
}

void TWebApp::DefaultAction(TCall& call) {
  const std::string& path = call.Request.Path;
  std::string name;
  // The prefix has 10 characters and a name must follow: "/ResImage/logo.gif" gives "logo.gif".
  if (path.size() > 10 && SameText(path.substr(0, 10), "/ResImage/")) {
    name = path.substr(10);
  } else if (IsPictureName(path)) {
    name = path.substr(1);
    // Without the prefix only a picture directly at the root is served. "/img/a.gif" clears the
    // name, still enters the branch below and ends as 404, not as the start page.
    if (name.find('/') != std::string::npos) name.clear();
  }
  std::string clean;
  if (!name.empty() || IsPictureName(path)) {
    // Decoded before it is checked, so "%2e%2e" is judged as the ".." it stands for.
    const std::string decoded = UrlDecode(name, false);
    if (CleanRelativeName(decoded, clean) && fs::is_regular_file(folders_.Pages + clean)) {
      call.Response.File = folders_.Pages + clean;
      call.Response.ContentType = ContentTypeOf(clean);
    } else {
      call.Response = TResponse{404, "text/plain", "", "", {}};
    }
    return;
  }
  // Any other path shows the start page. Tags other than the two handled here are replaced by
  // nothing.
  call.Response.Body = ExpandTags(pageTemplate_, [&](const std::string& tag, const TFields&) {
    if (SameText(tag, "PageTitle")) return std::string("Pressvane");
    if (SameText(tag, "Report"))
      return std::string("<h1>Pressvane</h1><p>") + std::string("Lumidesk web report server") +
             "</p>";
    return std::string();
  });
}

void TWebApp::ExitAction(TCall& call) {
  OpenContext(call);
  Redirect(call, call.Context->Exit);
}

void TWebApp::ErrorCheckAction(TCall& call) {
  OpenContext(call);
  // `Next` is what ShowMessage stored with the message the user has just confirmed; without it the
  // flow ends at its exit.
  Redirect(call, call.Context->Next.empty() ? call.Context->Exit : call.Context->Next);
}

// ----- Logins and rights

void TWebApp::RequirePostWithToken(const TCall& call) {
  // For requests that change something: a foreign page can make a browser send its cookies but
  // does not know the token. The method is compared exactly, and the call must already have its
  // context.
  if (call.Request.Method != "POST" ||
      !ConstantTimeEqual(FieldValue(call.Fields, "Token"), ClientOf(call).Token))
    RaiseError(Msg::BadHttpRequest, call.Request.Path);
}

// False means that the login page is already in the response, so the caller must return at once.
// Without user management the answer is true straight away.
bool TWebApp::RequireLogin(TCall& call, const std::string& command) {
  if (userManagement_ == 0) return true;
  const TClient client = ClientOf(call);
  if (!client.UserId.empty()) return true;
  // The rights of the group "*" may be enough for the command and what the
  // request names.
  const TFields& params = call.Context->Params;
  // Lets the service look up the request's fields by name without knowing the context. The pointer
  // leads into the flow's parameters and is null when the field is absent, which differs from an
  // empty value.
  const TFieldLookup field = [&params](std::string_view name) -> const std::string* {
    for (const auto& [n, v] : params)
      if (SameText(n, std::string(name))) return &v;
    return nullptr;
  };
  if (login_ && login_->MayGoOnWithoutLogin(LoginOf(client), command, field)) return true;
  // LogInFromForm sends the browser to this path once the login succeeds, so the interrupted
  // command goes on there.
  call.Context->Path = "/" + command;
  LoginAction(call);
  return false;
}

void TWebApp::CheckRight(const TCall& call, const std::string& type, const std::string& name) {
  // The error ends the action; ShowError answers it with status 403 and names the right that is
  // missing.
  if (!HasRight(ClientOf(call).Rights, type, name))
    RaiseError(Msg::AccessDenied, type + " " + name);
}

void TWebApp::LoginAction(TCall& call) {
  // RequireLogin comes here with the flow it interrupted, which must be kept; only a direct visit
  // opens one.
  if (!call.Context) OpenContext(call);
  const TContext& context = *call.Context;
  SendPage(call, "Login",
           "<form method=\"post\" action=\"/logincheck\">" + HiddenFields(context, ClientOf(call)) +
               "<table><tr><td>User</td><td><input type=\"text\" name=\"UserId\" value=\"" +
               HtmlEscape(FieldValue(call.Request.Cookies, "DefaultUserId")) +
               "\"></td></tr><tr><td>Password</td><td><input type=\"password\" "
               "name=\"Password\"></td></tr></table>" +
               kButtons + "</form>" +
               (Setting("CanChangePassword", "1") == "1"
                    ? "<p>" + HtmlEscape(LangStr(Msg::ChangePasswordQuestion)) +
                          "&nbsp;<a href=\"/ChangePassword?Context=" + UrlEncode(context.Id) +
                          "\">" + HtmlEscape(LangStr(Msg::ClickHere)) + "</a></p>"
                    : std::string()));
}

void TWebApp::ChangePasswordAction(TCall& call) {
  auto context = CurrentContext(call);
  SendPage(call, LangStr(Msg::ChangePasswordTitle),
           "<form method=\"post\" action=\"/ChangePasswordCheck\">" +
               HiddenFields(*context, ClientOf(call)) +
               "<table><tr><td>User</td><td><input type=\"text\" name=\"UserId\" value=\"" +
               HtmlEscape(FieldValue(call.Request.Cookies, "DefaultUserId")) +
               "\"></td></tr><tr><td>Password</td><td><input type=\"password\" "
               "name=\"Password\"></td></tr><tr><td>" +
               HtmlEscape(LangStr(Msg::NewPasswordCaption)) +
               "</td><td><input type=\"password\" name=\"NewPassword1\"></td></tr><tr><td>" +
               HtmlEscape(LangStr(Msg::ConfirmPasswordCaption)) +
               "</td><td><input type=\"password\" name=\"NewPassword2\"></td></tr></table>" +
               kButtons + "</form>");
}

// A copy for the login service to work on. Nothing reaches the client until the caller writes the
// result back under the list lock, so a refused login changes nothing.
TClientLogin TWebApp::LoginOf(const TClient& client) {
  TClientLogin login;
  login.Id = client.Id;
  login.Token = client.Token;
  login.UserId = client.UserId;
  login.FullName = client.FullName;
  login.Rights = client.Rights;
  login.Loopback = IsLoopbackAddress(client.RemoteAddress);
  login.CookiesPending = client.CookiesPending;
  return login;
}

void TWebApp::LoginCheckAction(TCall& call) { LogInFromForm(call, false); }

void TWebApp::ChangePasswordCheckAction(TCall& call) { LogInFromForm(call, true); }

// Handles both forms. The order counts: flow and token are checked first, Cancel leaves before a
// password is read, and the client is changed only after the service has accepted the login.
void TWebApp::LogInFromForm(TCall& call, bool changePassword) {
  auto context = CurrentContext(call);
  std::lock_guard busy(context->Lock);
  RequirePostWithToken(call);
  if (!HasField(call.Fields, "Ok")) return Redirect(call, context->Exit);
  const std::string userId = FieldValue(call.Fields, "UserId");
  const std::string password = FieldValue(call.Fields, "Password");
  // For a plain login both sides of the comparison below are empty, so it passes, and the empty
  // text tells the service that no change is wanted.
  const std::string newPassword = changePassword ? FieldValue(call.Fields, "NewPassword1") : "";
  if (newPassword != (changePassword ? FieldValue(call.Fields, "NewPassword2") : ""))
    RaiseError(Msg::PasswordsDiffer);
  TClientLogin login = LoginOf(ClientOf(call));
  bool done = false;
  if (login_ &&
      !userId.empty()) {  // The service throttles the user id, checks it (changing its password
    // when asked; the scheduler's secret and machine) and gives the client a
    // new id and token. No id is no login: the anonymous rights the client
    // has already.
    try {
      login_->Login(login, userId, password, newPassword);
      done = true;
    } catch (const ECorvalenError&) {
    }
  }
  // An empty user id, an unknown user and a wrong password all end in the same message, so the
  // answer does not tell which user ids exist. The log line goes through HeaderValue to stay on
  // one line.
  if (!done) {
    LogInfo("Login refused: " + HeaderValue(userId));
    RaiseError(Msg::BadUserOrPassword, "");
  }
  TClient& client = *context->Client;
  {
    // A new id at each login: a cookie known before it is worth nothing after.
    std::lock_guard lock(listLock_);
    const auto self = clients_.find(client.Id);
    std::shared_ptr<TClient> keep = self == clients_.end() ? nullptr : self->second.lock();
    // The list is keyed by the id, so the old entry must go before the id changes. Everything down
    // to the new entry happens under one lock, and no request sees the new id with the old rights.
    if (self != clients_.end()) clients_.erase(self);
    call.FormerClientId = client.Id;
    client.Id = login.Id;
    client.Token = login.Token;
    client.UserId = login.UserId;
    client.FullName = login.FullName;
    client.Rights = login.Rights;
    client.CookiesPending = login.CookiesPending;
    clients_[client.Id] = context->Client;
  }
  SetField(context->Params, "Context", context->Id);
  // A flow that began at a login page has nothing to return to and goes to "/", otherwise the user
  // would meet the login form again.
  const std::string path = context->Path.empty() || SameText(context->Path, "/logincheck") ||
                                   SameText(context->Path, "/Login")
                               ? std::string("/")
                               : context->Path;
  // The browser needs the new id before it follows the redirect: the flow now belongs to that id,
  // and the old cookie would no longer open it.
  SendCookies(call);
  call.Response.Status = 303;
  call.Response.Headers.emplace_back("Location", path + "?Context=" + UrlEncode(context->Id));
}

// The scheduler program logs in through the login service with the secret
// issued to it (the latest one only).
std::string TWebApp::IssueSchedulerSecret() {
  // The login service exists only after the start, and this may be called before the first
  // request.
  Start();
  return login_->IssueSchedulerSecret();
}

// ----- User administration

// The user, group and right pages: whole pages of the users library, over
// the context's fields with the request's own last (its token among them).
void TWebApp::AdminAction(TCall& call) {
  if (!directory_) RaiseError(Msg::BadHttpRequest, call.Request.Path);
  auto context = OpenContext(call);
  std::lock_guard busy(context->Lock);
  // Needed for a flow that existed before, where OpenContext has not added the request's fields.
  MergeFields(*context, call.Fields);
  if (!RequireLogin(call, "Admin")) return;
  CheckRight(call, "Command", "Admin");
  const TClient client = ClientOf(call);
  TClientLogin login;
  login.Id = client.Id;
  login.Token = client.Token;
  login.UserId = client.UserId;
  login.FullName = client.FullName;
  login.Rights = client.Rights;
  // The fields begin with the flow's parameters and the request's own are added behind them, so a
  // name can occur twice, with the newer value last.
  TAdminRequest request{call.Request.Method, context->Params, &login, context->Id};
  request.Fields.insert(request.Fields.end(), call.Fields.begin(), call.Fields.end());
  using TPage = TAdminAnswer (*)(TUserDirectory&, const TAdminRequest&);
  static const std::pair<const char*, TPage> kPages[] = {{"/EditUserList", &EditUserListAction},
                                                         {"/EditUser", &EditUserAction},
                                                         {"/EditGroupList", &EditGroupListAction},
                                                         {"/EditGroup", &EditGroupAction},
                                                         {"/EditRight", &EditRightAction}};
  TAdminAnswer answer;
  // An edit is done once: its "Do" leaves the flow even when it fails.
  const auto dropEdit = [&] {
    std::erase_if(context->Params, [](const auto& f) { return SameText(f.first, "Do"); });
  };
  for (const auto& [name, page] : kPages) {
    if (!SameText(call.Request.Path, name)) continue;
    try {
      answer = page(*directory_, request);
    } catch (...) {
      // Also on failure: left in the flow, the "Do" would be carried into the next page and the
      // edit tried again.
      dropEdit();
      throw;
    }
  }
  dropEdit();
  // The page names the fields it has finished with, so they do not fill in the next form of the
  // same flow.
  for (const std::string& dropped : answer.DroppedParams)
    std::erase_if(context->Params, [&](const auto& f) { return SameText(f.first, dropped); });
  call.Response.Body = answer.Html;
  SendCookies(call);
}

// ----- Runs

std::string TWebApp::ResolveReport(TCall& call, const std::string& name) {
  // Turns a report name into a file and checks the right to it. "../Private/" is not followed as a
  // path but picks the private folder: its downloads report needs only the right to that report,
  // the others there need administration.
  std::string clean;
  if (name.size() > 11 && SameText(name.substr(0, 11), "../Private/")) {
    if (SameText(name, kDownloadsReport)) CheckRight(call, "Report", kDownloadsReport);
    else CheckRight(call, "Command", "Admin");
    if (!CleanRelativeName(name.substr(11), clean)) RaiseError(Msg::BadHttpRequest, name);
    return folders_.Private + clean;
  }
  if (!CleanRelativeName(name, clean)) RaiseError(Msg::BadHttpRequest, name);
  // Checked on the cleaned name, the one that is opened, so another spelling of the same file
  // cannot ask for a different right.
  CheckRight(call, "Report", clean);
  return folders_.Reports + clean;
}

namespace {

// "$$UserID", "$$ToDay", "$$Yesterday" and "$$Now" (any case) stand for the
// logged-in user and the dates of the run; any other value stays.
std::string ExpandParamValue(const std::string& value, const std::string& userId) {
  if (!value.starts_with("$$")) return value;
  const std::string word = value.substr(2);
  const TDateTime now = Now();
  if (SameText(word, "UserID")) return userId;
  if (SameText(word, "ToDay")) return QyDateToStr(now);
  // A TDateTime counts in days, so one less is the same time yesterday.
  if (SameText(word, "Yesterday")) return QyDateToStr(now - 1);
  if (SameText(word, "Now")) return QyDateTimeToStr(now);
  return value;
}

}  // namespace

// A page template the request names: a file of the pages folder (".htm"
// when the name has none).
std::string TWebApp::ResolveTemplate(const std::string& name) {
  // An empty result makes SendPage use the site's own template. A name such as "offer" becomes
  // "offer.htm", and a missing file is reported before the run starts.
  if (name.empty()) return {};
  std::string clean;
  if (!CleanRelativeName(name, clean)) RaiseError(Msg::BadHttpRequest, name);
  if (fs::path(clean).extension().empty()) clean += ".htm";
  if (!fs::is_regular_file(folders_.Pages + clean)) RaiseError(Msg::FileNotFound, clean);
  return folders_.Pages + clean;
}

void TWebApp::RunAction(TCall& call) {
  auto context = OpenContext(call);
  // Held until the response is made: a second request of the same flow would otherwise delete the
  // folder this run writes to.
  std::unique_lock busy(context->Lock);
  // The request's fields join the flow's (a later one of a name wins).
  MergeFields(*context, call.Fields);
  // A copy on paper may be asked as the format PRINT; a copy link naming a
  // format alone no longer goes to the printer an earlier copy went to.
  const std::string asked = FieldValue(context->Params, "Dest");
  if (SameText(FieldValue(context->Params, "Format"), "PRINT")) {
    // With the format removed the run takes "htm" below, and the new destination makes it a
    // printer run. Left in place, "PRINT" would be looked up as a file format.
    RemoveField(context->Params, "Format");
    SetField(context->Params, "Dest", "Printer");
  } else if (HasField(call.Fields, "Format") && !HasField(call.Fields, "Dest") &&
             Upper(asked.substr(0, asked.find(':'))) == "PRINTER") {
    RemoveField(context->Params, "Dest");
  }
  // The scheduler program posts its login with each run.
  if (call.Request.Method == "POST" && FieldValue(call.Fields, "UserId") == kSchedulerUser) {
    TClientLogin login = LoginOf(ClientOf(call));
    try {
      login_->Login(login, kSchedulerUser, FieldValue(call.Fields, "Password"));
    } catch (const ECorvalenError&) {
      RaiseError(Msg::BadUserOrPassword, "");
    }
    // Only user and rights are taken over, so this flow keeps the id and token it started with.
    std::lock_guard lock(listLock_);
    context->Client->UserId = login.UserId;
    context->Client->Rights = login.Rights;
  }
  if (!RequireLogin(call, "Run")) return;
  // The confirmation page looks at this path to decide whether a run or the erasing of a log goes
  // on.
  context->Path = "/Run";
  CheckRight(call, "Command", "Run");
  const TFields& params = context->Params;
  const std::string report = FieldValue(params, "Report");
  if (report.empty()) RaiseError(Msg::MissingReportName, "/Run");
  // "_Query" is the list report of the ad-hoc query pages, built from the
  // context's choices; any other name is a report file.
  const bool query = report == kQueryReport;
  if (query) CheckRight(call, "Command", "Query");
  const std::string file = query ? std::string() : ResolveReport(call, report);
  // The error names the report as asked, not where the server keeps it.
  if (!query && !fs::is_regular_file(file)) RaiseError(Msg::FileNotFound, report);
  // Becomes a file name in the run's folder: the report "north/sales.rep" gives "sales", the view
  // "north/orders" gives "north_orders" once its slash is replaced.
  std::string baseName = query ? FieldValue(params, "View") : fs::path(report).stem().string();
  std::replace_if(
      baseName.begin(), baseName.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
  const std::string format =
      FieldValue(params, "Format").empty() ? "htm" : FieldValue(params, "Format");
  // Preview, printer and office channels are refused as formats, since the server has no screen to
  // show them on; printing is asked for through the destination instead.
  const TOutputChannel channel = FormatToChannel(format);
  for (const TOutputChannel refused :
       {chPreview, chPrinter, chBriskPrinter, chMS_MailMerge, chMS_Word, chMS_Excel})
    if (channel == refused) RaiseError(Msg::UnknownFileFormat, "");

  context->Template = ResolveTemplate(FieldValue(params, "Template"));
  const std::string dest = FieldValue(params, "Dest");
  // The destination is a kind with an optional detail: "File:out/a.pdf" gives "FILE" and
  // "out/a.pdf". Without a colon the whole text is the kind, and an empty one means the browser.
  const auto colon = dest.find(':');
  const std::string kind = Upper(dest.substr(0, colon));
  std::string detail = colon == std::string::npos ? std::string() : dest.substr(colon + 1);
  // 0 shows the result in the browser, 1 stores it for download, 2 mails it, 3 and 4 print it. The
  // number also selects the right in the table below and the branch in Deliver.
  int mode = 0;
  if (kind == "FILE") {
    mode = 1;
    if (detail.empty()) detail = baseName + ChannelDefaultExt(channel);
    std::string clean;
    if (!CleanRelativeName(detail, clean)) RaiseError(Msg::BadHttpRequest, detail);
    detail = clean;
    // Prompt and message serve twice: first in the question before the run, then in the notice
    // Deliver shows after it.
    context->Prompt = LangStr(Msg::DownloadFileTitle);
    context->Message = LangStr(Msg::DownloadFileMessage) + " " + detail;
  } else if (kind == "MAIL") {
    mode = 2;
    if (detail.empty()) RaiseError(Msg::BadMailRecipient, dest);
    // A detail without "@" names a file of recipients in the private folder, one a line. They are
    // joined with ";" because SendMail splits its list there.
    if (detail.find('@') == std::string::npos) {
      std::string clean;
      if (!CleanRelativeName(detail, clean)) RaiseError(Msg::BadHttpRequest, detail);
      const std::string list = folders_.Private + clean;
      if (!fs::is_regular_file(list)) RaiseError(Msg::FileNotFound, clean);
      context->Message = LangStr(Msg::MailToListMessage) + " " + clean;
      std::ifstream in(list);
      std::string joined;
      for (std::string line; std::getline(in, line);) {
        line = HeaderValue(line);
        if (!line.empty()) joined += (joined.empty() ? "" : ";") + line;
      }
      detail = joined;
    } else {
      context->Message = LangStr(Msg::MailToAddressMessage) + " " + detail;
    }
    context->Prompt = LangStr(Msg::MailPublishTitle);
  } else if (kind == "PRINTER" || kind == "BRISKPRINTER") {
    // The server's default printer or its fast text printer; the detail is
    // only shown.
    mode = kind == "PRINTER" ? 3 : 4;
    context->Prompt = LangStr(Msg::ServerPrintTitle);
    context->Message = LangStr(Msg::ServerPrintMessage) +
                       (detail.empty() ? std::string(".") : " (" + detail + ").");
  } else if (!kind.empty() && kind != "CLIENT") {
    RaiseError(Msg::UnknownFileFormat, detail.empty() ? kind : detail);
  }
  if (mode != 0) {
    static const char* const kDestRights[] = {"", "File", "Mail", "Printer", "BriskPrinter"};
    CheckRight(call, "Dest", kDestRights[mode]);
    // Only the scheduler, which nobody watches, may skip the question; a
    // queued run has nobody to ask.
    const bool unattended = call.Request.JobId != 0 || (ClientOf(call).UserId == kSchedulerUser &&
                                                        FieldValue(params, "Confirm") == "0");
    // The state goes from 0 to 1 when the question is shown and from 1 to 2 when
    // ConfirmCheckAction accepts the answer. Only 2 lets the run pass.
    if (context->ConfirmState != 2 && !unattended) {
      context->ConfirmState = 1;
      SendPage(call, context->Prompt,
               "<form method=\"post\" action=\"/ConfirmCheck\">" +
                   HiddenFields(*context, ClientOf(call)) + "<h2><#Prompt></h2><p><#Msg></p>" +
                   kButtons + "</form>");
      return;
    }
  }
  // The confirmation is used up, so the next run of this flow asks again.
  context->ConfirmState = 0;

  const std::vector<TReportParam> wanted =
      query ? std::vector<TReportParam>() : ReportParameters(*repository_, file);
  TRunOrder order;
  for (const TReportParam& param : wanted) {
    // Tests for presence, not content: a value left empty on purpose is accepted, one never asked
    // for brings up the form.
    if (!HasField(params, "PARAM_" + param.Name)) {
      // Nobody reads the scheduler's answers: a form would drop its run
      // without a trace, so the missing value goes to the working log.
      if (ClientOf(call).UserId == kSchedulerUser) {
        LogError("Scheduled run of " + HeaderValue(report) + ": " +
                 LangStr(Msg::ParamValueMissing) + " " + param.Name);
        RaiseError(Msg::ParamValueMissing, param.Name);
      }
      SendPage(call, report, ParamForm(call, file));
      return;
    }
    // The words are expanded before the type checks, so "$$ToDay" is a valid answer for a date
    // parameter.
    const std::string value =
        ExpandParamValue(FieldValue(params, "PARAM_" + param.Name), ClientOf(call).UserId);
    if (!value.empty() &&
        ((param.Date && !TryQyStrToDateTime(value)) || (param.Number && !TryQyStrToFloat(value)))) {
      // The value is asked again: the error page's Ok runs the report,
      // which brings the form back.
      RemoveField(context->Params, "PARAM_" + param.Name);
      ShowMessage(call, LangStr(Msg::ErrorTitle),
                  LangStr(Msg::BadParamValue) + ": " + param.Caption,
                  "/Run?Context=" + UrlEncode(context->Id));
      return;
    }
    order.Params.emplace_back(param.Name, value);
  }
  if (HasField(params, "Filter")) order.Filter = CheckedSqlFilter(FieldValue(params, "Filter"));
  order.Keywords = FieldValue(params, "Keywords");
  // Vertical bars stand for double quotes, which a link cannot hold plainly;
  // the title also reaches the mail subject, so it keeps no line break.
  order.SubTitle = FieldValue(params, "SubTitle");
  std::replace(order.SubTitle.begin(), order.SubTitle.end(), '|', '"');
  order.Title = HeaderValue(FieldValue(params, "Title"));
  std::replace(order.Title.begin(), order.Title.end(), '|', '"');
  order.Database = FieldValue(params, "Database");
  if (!order.Database.empty()) {
    // The server's own tables are for administrators.
    if (SameText(order.Database, "PRESSVANE") && !SameText(report, kDownloadsReport))
      CheckRight(call, "Command", "Admin");
    CheckRight(call, "Database", order.Database);
  }
  // No name holds a control character: the one logged is the one run.
  order.View = HeaderValue(FieldValue(params, "View"));
  if (!order.View.empty()) CheckRight(call, "View", order.View);
  if (query) {
    // The context's builder makes the report of its choices, which reads the
    // view over its database itself.
    if (!context->Builder) context->Builder = std::make_shared<TPressvaneBuilder>(*repository_);
    // Cleared only after the rights to both have been checked above.
    order.Database.clear();
    order.View.clear();
    const std::string folder = context->RunFolder + "query/";
    fs::create_directories(folder);
    // The function holds its own copy of the parameters and a share of the builder, so it does not
    // depend on the locals of this method.
    order.MakeComponent = [builder = context->Builder, params, folder](TRepository&) {
      return builder->MakeComponent(params, folder);
    };
  }
  // A single page sets both ends of the range: Page=3 gives 3 to 3. Without numbers both ends are
  // 0.
  const std::string page = FieldValue(params, "Page");
  order.StartPage =
      TryQyStrToInt(page.empty() ? FieldValue(params, "StartPage") : page).value_or(0);
  order.EndPage = TryQyStrToInt(page.empty() ? FieldValue(params, "EndPage") : page).value_or(0);
  order.Model = FieldValue(params, "Model");
  order.Language = FieldValue(params, "Language");
  order.ReportFile = file;
  // Printing replaces only the channel of the order; `channel` itself keeps the format, which the
  // lines below still test.
  order.Channel = mode == 3 ? chPrinter : mode == 4 ? chBriskPrinter : channel;
  order.UserId = ClientOf(call).UserId;
  // The browser's result pages stay while copies of them are made.
  const bool pages = mode == 0 && channel == chHTML && !call.Copy;
  const std::string folder = context->RunFolder + (pages ? "pages/" : "copy/");
  if (pages) {
    // The old result is withdrawn before its files are deleted, so a request for a page or picture
    // does not look for files that are going away.
    std::lock_guard pictures(context->PictureLock);
    context->OutputFile.clear();
    context->PageCount = context->CurrentPage = 0;
  }
  std::error_code ignored;
  // Files of an earlier run must go, or leftover pages would be counted below. If the folder
  // cannot be made, the next line raises the error.
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  const std::string output = folder + HeaderValue(baseName) + ChannelDefaultExt(channel);
  // A printed run writes no file of its own.
  if (mode < 3) order.ChannelParams = {"FileName=" + output};
  // Parameters are added from here on; the assignment above replaces the whole list and has to
  // stay first.
  if (channel == chText) order.ChannelParams.push_back("Header=FieldDescriptions");
  if (channel == chPDF) order.ChannelParams.push_back("EmbedFonts=1");
  // The PDF's own title is written before the run starts.
  if (channel == chPDF && !order.Title.empty())
    order.ChannelParams.push_back("Title=" + order.Title);
  if (pages) {
    // One file a page, its pictures and navigator named through this server.
    for (const std::string& line :
         {std::string("MultiPage=1"), std::string("BmpAsJpg=1"),
          "Navigator=" + Setting("NavBarPosition", "3"), "ContextId=" + context->Id})
      order.ChannelParams.push_back(line);
    if (!context->Template.empty()) order.ChannelParams.push_back("Template=" + context->Template);
  }
  TRunOutcome outcome;
  // The run gets the address of the flow's own flag, so the context must live until the run ends;
  // `context` sees to that.
  order.AbortSwitch = &context->AbortRun;
  try {
    outcome = RunReportFile(*repository_, order);
  } catch (...) {
    RemoveField(context->Params, "Page");  // a page asked for holds for one run
    throw;
  }
  RemoveField(context->Params, "Page");
  context->Title = outcome.Title;
  if (pages) {
    WriteOperatingLog(call);
    // Pages are numbered from 1 without gaps, so the first missing file ends the count: with files
    // for 1, 2 and 3 the result is 3.
    int count = 0;
    while (fs::is_regular_file(THtmlDevice::PageFileName(output, count + 1, true, true))) ++count;
    {
      // File, count and current page change together under the lock, so a reader does not meet the
      // new file with the old count.
      std::lock_guard pictures(context->PictureLock);
      context->OutputFile = output;
      context->PageCount = count;
      context->CurrentPage = 1;
    }
    return SendResultPage(call);
  }
  // The run may report the files it wrote; the first of them is delivered, else the name planned
  // above.
  Deliver(call, outcome.Files.empty() ? output : outcome.Files.front(), outcome.Title, mode,
          detail);
}

std::string TWebApp::ParamForm(TCall& call, const std::string& reportFile) {
  const TContext& context = *call.Context;
  std::string rows;
  for (const TReportParam& param : ReportParameters(*repository_, reportFile)) {
    const std::string name = HtmlEscape("PARAM_" + param.Name);
    const std::string caption = "<b>" + HtmlEscape(param.Caption) + "</b>";
    std::string input;
    // The kind picks the control: 4 a check box, 5 radio buttons, 6 and 7 a list, the others up to
    // 7 a text field. A kind above 7 gets its caption but no control.
    switch (param.Kind) {
      case 4:
        input = "<input type=\"checkbox\" name=\"" + name + "\" value=\"1\"" +
                (QyStrToBool(param.Value, false, false) ? " checked" : "") + "> " + caption;
        break;
      case 5:
        input = caption + "<br>";
        for (const auto& [value, text] : param.Choices)
          input += "<input type=\"radio\" name=\"" + name + "\" value=\"" + HtmlEscape(value) +
                   "\"" + (value == param.Value ? " checked" : "") + "> " +
                   HtmlEscape(text.empty() ? value : text) + "<br>";
        break;
      case 6:
      case 7:
        input = "<select name=\"" + name + "\">";
        for (const auto& [value, text] : param.Choices)
          input += "<option value=\"" + HtmlEscape(value) + "\"" +
                   (value == param.Value ? " selected" : "") + ">" +
                   HtmlEscape(text.empty() ? value : value + ": " + text) + "</option>";
        input += "</select>";
        break;
      default:
        if (param.Kind > 7) break;
        input = "<input type=\"text\" size=\"20\" name=\"" + name + "\" value=\"" +
                HtmlEscape(param.Value) + "\">";
    }
    // Check boxes and radio buttons already carry the caption in their own cell, so they span both
    // columns.
    rows += param.Kind == 4 || param.Kind == 5
                ? "<tr><td colspan=\"2\">" + input + "</td><td></td></tr>"
                : "<tr><td>" + caption + "</td><td>" + input + "</td></tr>";
  }
  return "<form method=\"post\" action=\"/ParamCheck\">" + HiddenFields(context, ClientOf(call)) +
         "<table border=\"1\"><tr><th colspan=\"2\" bgcolor=\"<#TitleColor>\">" +
         HtmlEscape(fs::path(reportFile).stem().string()) + "</th></tr>" + rows + "</table>" +
         kButtons + "</form>";
}

void TWebApp::ParamCheckAction(TCall& call) {
  auto context = CurrentContext(call);
  std::lock_guard busy(context->Lock);
  RequirePostWithToken(call);
  if (!HasField(call.Fields, "Ok")) return Redirect(call, context->Exit);
  // The answers are stored in the flow and the browser is redirected to the run, so reloading the
  // result does not post the form again.
  MergeFields(*context, call.Fields);
  context->Path = "/Run";
  Redirect(call, "/Run?Context=" + UrlEncode(context->Id));
}

void TWebApp::ConfirmCheckAction(TCall& call) {
  auto context = CurrentContext(call);
  {
    // The lock must end with this block: the action called below takes the same lock and would
    // otherwise wait for itself.
    std::lock_guard busy(context->Lock);
    RequirePostWithToken(call);
    // A state other than 1 means that no question is open, for example when the form is sent a
    // second time after its run. It is treated like Cancel, so the command is not carried out
    // twice.
    if (!HasField(call.Fields, "Ok") || context->ConfirmState != 1) {
      context->ConfirmState = 0;
      return Redirect(call, context->Exit);
    }
    context->ConfirmState = 2;
  }
  // The confirmed command goes on: a run, or the erasing of a log.
  if (SameText(context->Path, "/Erase")) return EraseAction(call);
  RunAction(call);
}

void TWebApp::Deliver(TCall& call, const std::string& file, const std::string& title, int mode,
                      const std::string& detail) {
  TContext& context = *call.Context;
  WriteOperatingLog(call);
  if (mode == 1) {
    const std::string target = folders_.Download + detail;
    const std::string folder = fs::path(target).parent_path().string();
    // The target folder is not created; a destination with an unknown subfolder is refused.
    if (!fs::is_directory(folder)) RaiseError(Msg::DirectoryNotFound, folder);
    // Copied under a temporary name and then renamed, so somebody who downloads at that moment
    // gets the old file or the new one, not half of it.
    fs::copy_file(file, target + ".part", fs::copy_options::overwrite_existing);
    fs::rename(target + ".part", target);
    // After the rename, because the row records the size of the finished file.
    AddDownloadRow(detail, title);
    return ShowMessage(call, context.Prompt, context.Message, context.Exit);
  }
  if (mode == 2) {
    SendMail(file, title, detail, call.Request.JobId);
    return ShowMessage(call, context.Prompt, context.Message, context.Exit);
  }
  if (mode >= 3) return ShowMessage(call, context.Prompt, context.Message, context.Exit);
  SendCookies(call);
  // A page in one file goes into the body so the browser shows it; other formats are sent as a
  // file to be saved under its name.
  if (Upper(fs::path(file).extension().string()) == ".HTM") {
    call.Response.Body = ReadFile(file);
    return;
  }
  call.Response.File = file;
  call.Response.ContentType = ContentTypeOf(file);
  call.Response.Headers.emplace_back("Content-Disposition",
                                     AttachmentName(fs::path(file).filename().string()));
}

void TWebApp::SendMail(const std::string& file, const std::string& title,
                       const std::string& recipients, std::int64_t job) {
  TEmailAccount account;
  account.SmtpHost = Setting("MailSmtpHost");
  if (!Setting("MailSmtpPort").empty()) account.SmtpHost += ":" + Setting("MailSmtpPort");
  account.SmtpUser = Setting("MailSmtpUser");
  account.Password = Setting("MailSmtpPassword");  // from the secrets file
  // A private authority's certificate, for a relay whose certificate the
  // system does not trust.
  account.CaFile = Setting("MailCaFile");
  account.SenderName = HeaderValue(Setting("MailSenderName"));
  account.SenderAddress = HeaderValue(Setting("MailSenderAddress"));
  account.ReplyAddress = HeaderValue(Setting("MailReplyAddress"));
  TEmailMessage message;
  std::string list = recipients;
  // Splits at semicolons and skips empty parts: "a;;b" gives a and b. HeaderValue is applied to
  // each part, as it ends up in a mail header.
  for (std::size_t at = 0; at <= list.size();) {
    const auto semi = list.find(';', at);
    const std::string one =
        HeaderValue(list.substr(at, semi == std::string::npos ? semi : semi - at));
    if (!one.empty()) message.Recipients.push_back(one);
    if (semi == std::string::npos) break;
    at = semi + 1;
  }
  message.Subject = HeaderValue(title);
  message.Body = Setting("MailMessage");
  message.Attachments = {file};
  // A job run again mails only those its earlier runs did not reach.
  store_->MailOnce(job, message.Recipients, [&](const std::vector<std::string>& left) {
    message.Recipients = left;
    std::string failure;
    // Up to three attempts directly after each other. Only the last failure is logged and raised,
    // which also tells the store that this mail did not go out.
    for (int attempt = 0; attempt < 3; ++attempt) {
      try {
        SendEmail(account, message);
        return;
      } catch (const std::exception& e) {
        failure = e.what();
      }
    }
    LogError("Email failure. MailTo: " + recipients + ". [" + failure + "]");
    RaiseError(Msg::MailSendFailed, failure);
  });
}

// One line a delivered run in the site's operating log.
void TWebApp::WriteOperatingLog(const TCall& call) {
  // Off unless the setting says otherwise; a setting that is missing or unreadable counts as off.
  if (!QyStrToBool(Setting("OperatingLog"), false, false)) return;
  const TClient client = ClientOf(call);
  const TFields& params = call.Context->Params;
  const std::string stamp = NowText();
  // Characters 0 to 9 of the stamp are the date, those from 11 the time. The path loses its
  // leading slash, and the test for an empty path avoids a substr beyond its end. The number of
  // requests being served includes this one.
  std::vector<std::string> cells = {stamp.substr(0, 10),
                                    stamp.substr(11),
                                    std::to_string(serving_.load()),
                                    client.RemoteAddress,
                                    client.UserId,
                                    call.Context->Path.substr(call.Context->Path.empty() ? 0 : 1)};
  for (const char* name : {"Report", "Database", "View", "Format", "Dest"})
    cells.push_back(FieldValue(params, name));
  store_->AppendOperatingLog(cells);
}

void TWebApp::AddDownloadRow(const std::string& file, const std::string& title) {
  // The size is read from the download folder, so the file must already be in place.
  store_->AddDownload({file, title, Kilobytes(fs::file_size(folders_.Download + file)), NowText()});
}

// ----- Pages

std::string TWebApp::StandardTag(const TCall& call, const std::string& name,
                                 const TFields& params) {
  const TContext* context = call.Context.get();
  if (SameText(name, "LangStr")) {
    const int id = TryQyStrToInt(FieldValue(params, "Id")).value_or(0);
    // The id is narrowed to 16 bits below; without this limit 65536 would wrap to 0 and fetch
    // another text.
    if (id <= 0 || id > 65535) return {};
    return PadCentered(HtmlEscape(LangStr(std::uint16_t(id))),
                       TryQyStrToInt(FieldValue(params, "MinLength")).value_or(0));
  }
  if (SameText(name, "TitleColor")) return "#A6CAF0";
  if (SameText(name, "SubTitleColor")) return "#DCE6FA";
  // The tags below read the flow. They are escaped here, because titles and messages can hold text
  // from a request.
  if (!context) return {};
  if (SameText(name, "Context")) return HtmlEscape(context->Id);
  if (SameText(name, "Title")) return HtmlEscape(context->Title);
  if (SameText(name, "Prompt")) return HtmlEscape(context->Prompt);
  if (SameText(name, "Msg")) return HtmlEscape(context->Message);
  if (SameText(name, "NextDirection")) return HtmlEscape(context->Next);
  return {};
}

void TWebApp::SendPage(TCall& call, const std::string& title, const std::string& inner,
                       int status) {
  // The content is expanded first and then set into the frame. Values built into `inner` must be
  // escaped by the caller; this also keeps a "<#" in them from being taken for a tag.
  const std::string body = ExpandTags(inner, [&](const std::string& name, const TFields& params) {
    return StandardTag(call, name, params);
  });
  call.Response.Status = status;
  call.Response.ContentType = "text/html; charset=utf-8";
  // A template the run asked for is read anew for each page; the site's own was read at the start.
  const std::string frame = call.Context && !call.Context->Template.empty()
                                ? ReadFile(call.Context->Template)
                                : pageTemplate_;
  call.Response.Body = ExpandTags(frame, [&](const std::string& name, const TFields& params) {
    if (SameText(name, "PageTitle")) return HtmlEscape(title);
    if (SameText(name, "Report")) return body;
    return StandardTag(call, name, params);
  });
  if (call.Context) SendCookies(call);
}

void TWebApp::ShowMessage(TCall& call, const std::string& prompt, const std::string& message,
                          const std::string& next) {
  TContext& context = *call.Context;
  // The texts go into the flow because the form below names them only as tags, which StandardTag
  // fills from there. `next` waits for ErrorCheckAction.
  context.Prompt = prompt;
  context.Message = message;
  context.Next = next;
  SendPage(call, prompt,
           "<form method=\"post\" action=\"/ErrorCheck\">" + HiddenFields(context, ClientOf(call)) +
               "<h2><#Prompt></h2><p><#Msg></p><p><button type=\"submit\" name=\"Ok\" "
               "value=\"1\"><#LangStr Id=10000 MinLength=12></button></p></form>");
}

void TWebApp::ShowError(TCall& call, int number, const std::string& message, bool retry) {
  if (number == Msg::ReportContextNotFound) {
    call.Response = {};
    // The flow could not be found, so nothing is kept of it and the start page is sent without its
    // tags or cookies.
    call.Context.reset();
    return DefaultAction(call);
  }
  if (!call.Context) {
    // No flow to come back to: the bare message.
    call.Response =
        TResponse{number == Msg::BadHttpRequest ? 400 : 403, "text/plain", message, "", {}};
    return;
  }
  // Headers and body that the failed action had already set are thrown away before the error page
  // is made.
  call.Response = {};
  ShowMessage(call, LangStr(Msg::ErrorTitle), message,
              retry ? call.Context->Id : call.Context->Exit);
  // A refused request says so in its status too.
  if (number == Msg::BadHttpRequest) call.Response.Status = 400;
  // Set after ShowMessage, because SendPage writes its own status.
  if (number == Msg::AccessDenied) call.Response.Status = 403;
}

// Checks the target once more, so an outside address leads to "/" whoever passes it. Status 303
// makes the browser fetch the target with GET also after a form was posted.
void TWebApp::Redirect(TCall& call, const std::string& target) {
  std::string where = IsLocalTarget(target, call.Request.Host) ? target : std::string("/");
  if (call.Context) SendCookies(call);
  call.Response.Status = 303;
  call.Response.Body.clear();
  call.Response.Headers.emplace_back("Location", HeaderValue(where));
}

void TWebApp::SendCookies(TCall& call) {
  std::lock_guard lock(listLock_);
  TClient& client = *call.Context->Client;
  // Nothing is sent when the browser already shows the right id and no change waits to be told.
  if (!client.CookiesPending && FieldValue(call.Request.Cookies, "ClientId") == client.Id) return;
  std::string flags = "; Path=/; HttpOnly; SameSite=Lax";
  if (call.Request.Https) flags += "; Secure";
  // In seconds: 30 days give 2592000. Without this attribute the cookie ends with the browser
  // session.
  if (cookieDays_ > 0) flags += "; Max-Age=" + std::to_string(cookieDays_ * 86400);
  // An action may come here twice for one response; the earlier cookies are dropped so that each
  // name is set once.
  std::erase_if(call.Response.Headers, [](const auto& h) { return h.first == "Set-Cookie"; });
  call.Response.Headers.emplace_back("Set-Cookie", "ClientId=" + client.Id + flags);
  if (!client.UserId.empty())
    call.Response.Headers.emplace_back("Set-Cookie",
                                       "DefaultUserId=" + UrlEncode(client.UserId) + flags);
  client.CookiesPending = false;
}

}  // namespace qy::web

// ----- The scheduler program and its page

namespace qy::web {

std::string TWebApp::SchedulerProgram() const {
  // Without a setting the scheduler program is expected in the folder of the server program.
  return Setting("TaskclockProgram", paths::FolderOf(ProgramFileName()) + "/taskclock");
}

// At start-up, when the settings ask for it and none of this user answers;
// the program's folder holds its task file.
void TWebApp::StartScheduler() {
  // A scheduler that already answers is left running, so a restart of the site does not start a
  // second one. Without a known loopback address it could not reach the server and is not started.
  if (Setting("Taskclock") != "1" || loopbackAddress_.empty() || SchedulerListening()) return;
  const std::string program = SchedulerProgram();
  if (!fs::is_regular_file(program)) RaiseError(Msg::FileNotFound, program);
  if (!StartSchedulerProgram(program, loopbackAddress_, login_->IssueSchedulerSecret(),
                             store_->SchedulerConnection()))
    RaiseError(Msg::CantLoad, program);
  // Asks up to 101 times with 50 milliseconds between, about five seconds, as the program needs
  // time before it listens. The final test below decides whether the start has failed.
  for (int attempt = 0; attempt < 101 && !SchedulerListening(); ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!SchedulerListening()) RaiseError(Msg::CantLoad, program);
  LogInfo("Taskclock launched.");
}

void TWebApp::StopScheduler() {
  if (Setting("Taskclock") != "1" || !SchedulerListening()) return;
  LogInfo("Unload Taskclock");
  // Only logged: a scheduler that does not stop must not keep the server from going on.
  if (!StopSchedulerProgram()) LogInfo("Error : Can't free Taskclock");
}

void TWebApp::SchedulerAction(TCall& call) {
  auto context = OpenContext(call);
  std::lock_guard busy(context->Lock);
  MergeFields(*context, call.Fields);
  if (!RequireLogin(call, "Admin")) return;
  CheckRight(call, "Command", "Admin");
  const std::string folder = paths::FolderOf(SchedulerProgram()) + "/";
  const bool active = Setting("Taskclock") == "1" && SchedulerListening();
  const std::string taskFile = folder + "Taskclock.ini";
  // The site's tasks when the store keeps them, else the task file.
  const std::optional<std::string> siteTasks = store_->TaskText();
  // The store's tasks come first, then the task file, then an empty text, so the form also opens
  // on a new installation.
  const std::string tasks = siteTasks              ? *siteTasks
                            : fs::exists(taskFile) ? ReadFile(taskFile)
                                                   : std::string();
  std::optional<std::string> schedule;
  // The plan kept by the store is preferred; only without one is the running program asked. While
  // inactive the table is built from empty text.
  if (active) schedule = store_->ScheduleText();
  if (active && !schedule) schedule = RequestSchedule(folder);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char time[16];
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  SendPage(call, LangStr(Msg::SchedulerTitle),
           "<h1>" + HtmlEscape(LangStr(Msg::SchedulerTitle)) + "</h1><p>" +
               HtmlEscape(LangStr(Msg::SchedulerStateCaption)) + " <b>" +
               HtmlEscape(LangStr(active ? Msg::SchedulerActive : Msg::SchedulerInactive)) +
               "</b></p><p>" + HtmlEscape(LangStr(Msg::ServerTimeCaption)) + " " + time +
               "</p><form method=\"post\" action=\"/SchedulerCheck\">" +
               HiddenFields(*context, ClientOf(call)) + "<h2>" +
               HtmlEscape(LangStr(Msg::TaskFileHeading)) +
               "</h2><textarea name=\"TaskSchedulingFile\" rows=\"10\" cols=\"80\">" +
               HtmlEscape(tasks) + "</textarea><h2>" + HtmlEscape(LangStr(Msg::NextTasksHeading)) +
               "</h2>" + ScheduleTableHtml(schedule.value_or(std::string())) + kButtons +
               "</form>");
}

// Saving takes effect at the scheduler's next poll; the file is replaced
// under the lock the scheduler takes to delete a one-shot entry.
void TWebApp::SchedulerCheckAction(TCall& call) {
  auto context = CurrentContext(call);
  std::lock_guard busy(context->Lock);
  // Token and right are both tested before the form is read, so even Cancel needs a valid form.
  RequirePostWithToken(call);
  CheckRight(call, "Command", "Admin");
  if (HasField(call.Fields, "Ok")) {
    const std::string taskFile = paths::FolderOf(SchedulerProgram()) + "/Taskclock.ini";
    // Written first and then read back for the shared store, so the site's tasks are exactly the
    // entries the file yields. If writing fails, the store keeps its former tasks.
    if (!taskclock::WriteTaskFileText(taskFile, FieldValue(call.Fields, "TaskSchedulingFile")))
      RaiseError(Msg::CantOpenFile, taskFile);
    // The file's entries become the site's tasks (the file stays this
    // node's copy of them).
    if (store_->Shared()) store_->ReplaceTasks(taskclock::ReadTaskFile(taskFile));
  }
  Redirect(call, context->Exit);
}

}  // namespace qy::web
