// The server's administration pages: the home page of administrators, the
// settings file (secrets masked, keys that load code kept as they are), the
// restart, the working log and the erasing of the two logs. Every page
// needs a login and the right "Command" "Admin".
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "lib/QyLib.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/worklog.h"
#include "platform/fd.h"
#include "platform/text.h"
#include "server/web_app.h"
#include "server/web_call.h"

namespace fs = std::filesystem;

namespace qy::web {

namespace {

constexpr const char* kMask = "********";

// A file's text; empty when it cannot be read.
std::string ReadAdminFile(const std::string& path) { return ReadWholeFile(path).value_or(""); }

std::string SettingName(const std::string& line) {
  const auto eq = line.find('=');
  return eq == std::string::npos ? std::string() : Trim(line.substr(0, eq));
}

bool EndsWithText(const std::string& upper, std::string_view end) {
  return upper.size() >= end.size() &&
         upper.compare(upper.size() - end.size(), end.size(), end) == 0;
}

// Settings whose values are secrets: never shown, kept in the secrets file.
bool IsSecretSetting(const std::string& name) {
  const std::string upper = Upper(name);
  return upper.find("PASSWORD") != std::string::npos || upper.find("SECRET") != std::string::npos ||
         upper.find("TOKEN") != std::string::npos || EndsWithText(upper, "KEY");
}

// Settings that make the server load or start code (a program, a library,
// the outside login checker of user management 2) or choose where the site's
// state lives: not changed from the web.
bool IsLockedSetting(const std::string& name) {
  const std::string upper = Upper(name);
  return EndsWithText(upper, "PROGRAM") || EndsWithText(upper, "LIBRARY") ||
         EndsWithText(upper, "LIBRARIES") || upper == "USERMANAGEMENT" ||
         upper.starts_with("STORAGE");
}

// Writes a whole file through a new file renamed over it, under a lock
// beside it (another process may write it too); error 5 with its name.
void ReplaceFile(const std::string& file, const std::string& text, mode_t mode) {
  const int lock = ::open((file + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  const std::string fresh = file + ".new";
  const int fd = ::open(fresh.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, mode);
  bool written = fd >= 0 && ::fchmod(fd, mode) == 0 &&
                 ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  if (fd >= 0) written = ::close(fd) == 0 && written;
  written = written && ::rename(fresh.c_str(), file.c_str()) == 0;
  if (lock >= 0) ::close(lock);
  if (!written) {
    ::unlink(fresh.c_str());
    RaiseError(Msg::CantOpenFile, file);
  }
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

// ----- Pages and rights

bool TWebApp::RequireAdmin(TCall& call, const std::string& command) {
  if (!RequireLogin(call, command)) return false;
  CheckRight(call, "Command", "Admin");
  return true;
}

// A page of its own, not framed in the site's template.
void TWebApp::SendWholePage(TCall& call, const std::string& title, const std::string& inner) {
  const std::string body = ExpandTags(inner, [&](const std::string& name, const TFields& params) {
    return StandardTag(call, name, params);
  });
  call.Response.Status = 200;
  call.Response.ContentType = "text/html; charset=utf-8";
  call.Response.Body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                       HtmlEscape(title) + "</title></head>\n<body>" + body + "</body></html>\n";
  SendCookies(call);
}

// "/Admin" typed in the address bar (no context) always asks for a login.
void TWebApp::AdminHomeAction(TCall& call) {
  const bool fresh = !HasField(call.Fields, "Context");
  auto context = OpenContext(call);
  std::lock_guard busy(context->Lock);
  if (fresh && userManagement_ != 0) {
    std::lock_guard lock(listLock_);
    context->Client->UserId.clear();
    context->Client->Rights.clear();
  }
  if (!RequireAdmin(call, "Admin")) return;
  const std::string back = UrlEncode("/Admin?Context=" + context->Id);
  const auto link = [](const std::string& href, int text) {
    return "<p><a href=\"" + HtmlEscape(href) + "\"><#LangStr Id=" + std::to_string(text) +
           "></a></p>";
  };
  const auto heading = [](int text) {
    return "<h2><#LangStr Id=" + std::to_string(text) + "></h2>";
  };
  const std::string stats =
      ReportLinkTable(call, folders_.Private, "../Private/", "*.sta", "", false, false, 3);
  SendWholePage(
      call, LangStr(Msg::AdminTitle),
      "<h1><#LangStr Id=10100></h1><p><#LangStr Id=10117> " + HtmlEscape(Process().qyVersionText) +
          "</p>" + heading(10101) +
          "<table border=\"1\"><tr><td><#LangStr Id=10102></td><td><#LangStr Id=10103></td></tr>"
          "<tr><td>" +
          std::to_string(serving_.load()) + "</td><td>" + std::to_string(mostServing_.load()) +
          "</td></tr></table>" + heading(10105) + stats + link("/Scheduler?Exit=" + back, 10121) +
          link("/Erase?File=OperatingLog", 10106) + heading(10107) +
          link("/EditUserList?Exit=" + back, 10108) + link("/EditGroupList?Exit=" + back, 10109) +
          heading(10110) + link("/Config?Exit=" + back, 10111) + link("/ServerLog", 10112) +
          link("/Erase?File=ServerLog", 10113) + "<form method=\"post\" action=\"/Exit\">" +
          HiddenFields(*context, ClientOf(call)) +
          "<p><button type=\"submit\" name=\"Ok\" value=\"1\"><#LangStr Id=10003></button></p>"
          "</form>");
}

// ----- The settings file

void TWebApp::ConfigAction(TCall& call) {
  auto context = OpenContext(call);
  std::lock_guard busy(context->Lock);
  if (!RequireAdmin(call, "Config")) return;
  std::string shown;
  for (const std::string& line :
       SplitLines(settingsFile_.empty() ? std::string() : ReadAdminFile(settingsFile_))) {
    const std::string name = SettingName(line);
    shown += (IsSecretSetting(name) ? name + "=" + kMask : line) + "\n";
  }
  const auto radio = [](const char* value, int text, bool checked) {
    return "<p><input type=\"radio\" name=\"ResetConfig\" value=\"" + std::string(value) + "\"" +
           (checked ? " checked" : "") + "> <#LangStr Id=" + std::to_string(text) + "></p>";
  };
  SendWholePage(call, LangStr(Msg::ConfigTitle),
                "<h1><#LangStr Id=10150></h1><form method=\"post\" action=\"/ConfigCheck\">" +
                    HiddenFields(*context, ClientOf(call)) +
                    "<h2><#LangStr Id=10151></h2><textarea name=\"ConfigFile\" rows=\"15\" "
                    "cols=\"60\">" +
                    HtmlEscape(shown) + "</textarea><h2><#LangStr Id=10153></h2>" +
                    radio("1", 10154, true) + radio("2", 10155, false) + radio("0", 10156, false) +
                    "<p><#LangStr Id=10157> " + std::to_string(serving_.load()) + "</p>" +
                    kButtons + "</form>");
}

void TWebApp::ConfigCheckAction(TCall& call) {
  auto context = CurrentContext(call);
  std::lock_guard busy(context->Lock);
  RequirePostWithToken(call);
  CheckRight(call, "Command", "Admin");
  const std::string exit = context->Exit;
  if (!HasField(call.Fields, "Ok")) return Redirect(call, exit);
  SaveSettingsText(FieldValue(call.Fields, "ConfigFile"));
  const std::string reset = FieldValue(call.Fields, "ResetConfig");
  call.Restart = reset == "1" ? 1 : reset == "2" ? 2 : 0;
  Redirect(call, exit);
}

// The posted text replaces the settings file, except that a masked secret
// keeps its value, a new secret goes to the secrets file, and the lines of
// keys that load code stay as they were.
void TWebApp::SaveSettingsText(const std::string& posted) {
  if (settingsFile_.empty()) RaiseError(Msg::CantOpenFile, "--settings");
  const std::vector<std::string> before = SplitLines(ReadAdminFile(settingsFile_));
  std::vector<std::string> lines, secrets;
  for (const std::string& line : SplitLines(posted)) {
    const std::string name = SettingName(line);
    if (IsLockedSetting(name)) continue;
    if (IsSecretSetting(name)) {
      const std::string value = line.substr(line.find('=') + 1);
      if (value == kMask) {
        for (const std::string& old : before)
          if (SameText(SettingName(old), name)) lines.push_back(old);
      } else {
        secrets.push_back(name + "=" + value);
      }
      continue;
    }
    lines.push_back(line);
  }
  for (const std::string& old : before)
    if (IsLockedSetting(SettingName(old))) lines.push_back(old);
  ReplaceFile(settingsFile_, JoinLines(lines), 0600);
  if (!secrets.empty()) {
    const std::string file = folders_.Private + "Secrets.txt";
    std::vector<std::string> kept;
    for (const std::string& old : SplitLines(ReadAdminFile(file))) {
      bool replaced = false;
      for (const std::string& line : secrets)
        replaced = replaced || SameText(SettingName(old), SettingName(line));
      if (!replaced && !old.empty()) kept.push_back(old);
    }
    kept.insert(kept.end(), secrets.begin(), secrets.end());
    ReplaceFile(file, JoinLines(kept), 0600);
  }
  LogInfo("Pressvane settings saved");
}

// The secrets file counts only while its owner alone may read it.
void TWebApp::LoadSecrets() {
  secrets_.clear();
  const std::string file = folders_.Private + "Secrets.txt";
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return;
  if ((st.st_mode & 077) != 0) {
    LogError("Secrets.txt ignored: others than its owner may read it");
    return;
  }
  secrets_ = ReadSettingLines(file);
}

// Swaps the state for a new one read from the settings: requests under way
// end first (all of them, or without waiting their contexts are dropped),
// new ones wait at the gate.
void TWebApp::RestartServer(bool abort) {
  LogInfo("Pressvane Configuration update");
  {
    std::lock_guard gate(gateLock_);
    restarting_ = true;
  }
  std::unique_lock state(stateLock_, std::defer_lock);
  if (!abort) {
    const int others = serving_.load() - 1;  // this request still counts itself
    if (others > 0)
      LogInfo("Waiting for end of current connections (" + std::to_string(others) + ")");
    if (!state.try_lock_for(std::chrono::minutes(lifetimeMinutes_))) state.lock();
    LogInfo(QyDateTimeToStr(qy::Now()) + "\tReady to restart");
  } else {
    std::size_t busy = 0;
    {
      std::lock_guard lock(listLock_);
      for (const auto& [id, context] : contexts_) {
        if (context->Lock.try_lock()) {
          context->Lock.unlock();
        } else {
          context->AbortRun = true;
          ++busy;
        }
      }
    }
    if (busy > 0) LogInfo(std::to_string(busy) + " connection(s) aborted");
    state.lock();
  }
  StopScheduler();
  {
    std::lock_guard lock(listLock_);
    contexts_.clear();
    clients_.clear();
  }
  if (!settingsFile_.empty()) settings_ = ServerSettings(ReadSettingLines(settingsFile_));
  {
    std::lock_guard lock(startLock_);
    started_ = false;
  }
  try {
    Start();
  } catch (const std::exception& e) {
    // The next request tries again, and shows the error.
    LogError(std::string("Pressvane restart: ") + e.what());
  }
  {
    std::lock_guard gate(gateLock_);
    restarting_ = false;
  }
  gateOpen_.notify_all();
}

// ----- Logs

void TWebApp::ServerLogAction(TCall& call) {
  auto context = OpenContext(call);
  std::lock_guard busy(context->Lock);
  if (!RequireAdmin(call, "ServerLog")) return;
  const std::string& log = Process().qyWorkingLogFileName;
  SendWholePage(
      call, LangStr(Msg::ServerLogTitle),
      "<h1><#LangStr Id=10112></h1><textarea name=\"ServerLog\" rows=\"20\" cols=\"80\">" +
          HtmlEscape(log.empty() ? std::string() : ReadAdminFile(log)) +
          "</textarea><form method=\"post\" action=\"/Exit\">" +
          HiddenFields(*context, ClientOf(call)) +
          "<p><button type=\"submit\" name=\"Ok\" value=\"1\"><#LangStr "
          "Id=10003></button></p></form>");
}

// Erases the operating log or the working log after a confirmation posted
// with the client's token ("Confirm" 0 skips it only in such a post).
void TWebApp::EraseAction(TCall& call) {
  auto context = OpenContext(call);
  std::lock_guard busy(context->Lock);
  MergeFields(*context, call.Fields);
  if (!RequireAdmin(call, "Erase")) return;
  context->Path = "/Erase";
  const std::string file = FieldValue(context->Params, "File");
  const bool operating = SameText(file, "OperatingLog");
  if (!operating && !SameText(file, "ServerLog")) RaiseError(Msg::BadHttpRequest, file);
  const bool posted = call.Request.Method == "POST" &&
                      ConstantTimeEqual(FieldValue(call.Fields, "Token"), ClientOf(call).Token);
  if (context->ConfirmState != 2 && !(posted && FieldValue(context->Params, "Confirm") == "0")) {
    context->ConfirmState = 1;
    context->Prompt = LangStr(Msg::EraseLogTitle);
    context->Message =
        LangStr(operating ? Msg::EraseOperatingLogQuestion : Msg::EraseServerLogQuestion);
    SendWholePage(call, "Pressvane Confirm",
                  "<form method=\"post\" action=\"/ConfirmCheck\">" +
                      HiddenFields(*context, ClientOf(call)) + "<h2><#Prompt></h2><p><#Msg></p>" +
                      kButtons + "</form>");
    return;
  }
  RemoveField(context->Params, "Confirm");
  context->ConfirmState = 0;
  LogInfo("Erase " + HeaderValue(file));
  std::error_code ignored;
  if (operating) {
    store_->EraseOperatingLog();
    LogInfo("Erase operating Log");
  } else {
    if (!Process().qyWorkingLogFileName.empty())
      fs::remove(Process().qyWorkingLogFileName, ignored);
    LogInfo("Erase Server Log");
  }
  Redirect(call, context->Exit);
}

}  // namespace qy::web
