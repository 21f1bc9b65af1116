// The administration pages of users, groups and rights: each action applies
// the request's edit ("Do" "Delete" or "Post": only in a POST carrying the
// client's token, else 1272) and gives back its whole HTML page. Values are
// HTML-escaped in text and URL-encoded in links; deleting is a form posting
// the token, never a link. The caller checks "Command Admin" first.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "server/users/directory.h"
#include "server/users/login.h"

namespace qy {

// Request fields in request order; names are looked up ignoring case, the
// last field of a name counts.
using TFields = std::vector<std::pair<std::string, std::string>>;

struct TAdminRequest {
  std::string Method;  // "GET", "POST"...
  TFields Fields;
  const TClientLogin* Client = nullptr;  // the logged-in administrator
  std::string ContextId;
  std::string TitleColor = "#A6CAF0", SubTitleColor = "#DCE6FA";
};

struct TAdminAnswer {
  std::string Html;
  // Context params the action consumed, to be removed from the context.
  std::vector<std::string> DroppedParams;
};

TAdminAnswer EditUserListAction(TUserDirectory& directory, const TAdminRequest& request);
TAdminAnswer EditUserAction(TUserDirectory& directory, const TAdminRequest& request);
TAdminAnswer EditGroupListAction(TUserDirectory& directory, const TAdminRequest& request);
TAdminAnswer EditGroupAction(TUserDirectory& directory, const TAdminRequest& request);
TAdminAnswer EditRightAction(TUserDirectory& directory, const TAdminRequest& request);

}  // namespace qy
