// One request as the web application's actions see it: the request, its
// fields (merged and changed by the actions), the answer being built and the
// context it works on. Private to the files of TWebApp.
#pragma once

#include <memory>
#include <string>

#include "server/web_app.h"

namespace qy::web {

// The private folder's report listing the stored results: every client with
// the rights "/Run" checks may run it, not administrators only.
inline constexpr const char* kDownloadsReport = "../Private/Downloads.qnd";
// The report the ad-hoc query pages build from their choices.
inline constexpr const char* kQueryReport = "_Query";

// The context and the client's token, which every form posts back.
inline std::string HiddenFields(const TContext& context, const TClient& client) {
  return "<input type=\"hidden\" name=\"Context\" value=\"" + HtmlEscape(context.Id) +
         "\"><input type=\"hidden\" name=\"Token\" value=\"" + HtmlEscape(client.Token) + "\">";
}

inline constexpr const char* kButtons =
    "<p><button type=\"submit\" name=\"Ok\" value=\"1\"><#LangStr Id=10000 MinLength=12></button> "
    "<button type=\"submit\" name=\"Cancel\" value=\"1\"><#LangStr Id=10001 "
    "MinLength=12></button></p>";

struct TWebApp::TCall {
  const TRequest& Request;
  TFields Fields;
  TResponse Response;
  std::shared_ptr<TContext> Context;
  // A copy of the result ("/CopyCheck"): an HTML copy is one file sent
  // whole, not pages kept for the browser.
  bool Copy = false;
  // A restart the request asked for, done once its answer is ready: 1
  // waiting for the other requests, 2 without waiting.
  int Restart = 0;
  // The client's id before a login gave it a new one (a shared store
  // forgets it).
  std::string FormerClientId = {};
};

}  // namespace qy::web
