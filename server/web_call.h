// One request as the web application's actions see it: the request, its
// fields (merged and changed by the actions), the answer being built and the
// context it works on. Private to the files of TWebApp.
#pragma once

#include <memory>

#include "server/web_app.h"

namespace qy::web {

// The private folder's report listing the stored results: every client with
// the rights "/Run" checks may run it, not administrators only.
inline constexpr const char* kDownloadsReport = "../Private/Downloads.qnd";

struct TWebApp::TCall {
  const TRequest& Request;
  TFields Fields;
  TResponse Response;
  std::shared_ptr<TContext> Context;
  // A copy of the result ("/CopyCheck"): an HTML copy is one file sent
  // whole, not pages kept for the browser.
  bool Copy = false;
};

}  // namespace qy::web
