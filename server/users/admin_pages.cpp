/*
 * Builds the HTML pages on which users, groups and their rights are managed, and applies the edits
 * posted from them. The two list actions and the group action work in the same order: WantsEdit
 * looks for an edit and has its token checked, the directory applies it, and the page is then
 * drawn from the directory, so it shows the new state. The pages for one user and for one right
 * change nothing themselves; their forms post to the user list and the group action. Small helpers
 * escape values as they enter the markup, while captions, titles and bodies are passed around as
 * finished markup.
 */
#include "server/users/admin_pages.h"

#include <charconv>

#include "lib/messages.h"
#include "lib/strings/characters.h"
#include "lib/strings/text_routines.h"
#include "server/users/sessions.h"

namespace qy {

namespace {

// Runs through all fields without stopping, so the last of several equal names wins. The pointer
// leads into the caller's list and holds only while that list is unchanged; null means that no
// name matched.
const std::string* FindField(const TFields& fields, std::string_view name) {
  const std::string* found = nullptr;
  for (const auto& [n, v] : fields)
    if (SameTextAscii(n, name)) found = &v;
  return found;
}

// A missing field and an empty one look the same to the caller, which is why a blank id can stand
// for a new entry.
std::string FieldOf(const TFields& fields, std::string_view name) {
  const std::string* v = FindField(fields, name);
  return v ? *v : std::string();
}

// Reads a whole number, or gives -1 when the field is missing, empty, too large for an int or
// followed by other text: 12 gives 12, 12x gives -1.
int IndexField(const TFields& fields, std::string_view name) {
  const std::string text = FieldOf(fields, name);
  int n = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The end check is needed because from_chars succeeds on a leading number and merely stops at
  // the first character it can't use.
  return error == std::errc() && end == text.data() + text.size() ? n : -1;
}

// Text and attribute values.
std::string Esc(std::string_view text) { return HtmlEntities(text); }

// A value inside a link's query.
std::string UrlValue(std::string_view text) { return PercentEncoded(text); }

// The result is already escaped, so it goes into the helpers' caption arguments as it is; escaping
// it again would show entities to the reader.
std::string T(std::int32_t number) { return Esc(MessageText(number)); }

// A link's address: the action, then name=value pairs, values URL-encoded;
// the whole escaped for its attribute.
std::string Href(std::string_view action,
                 const std::vector<std::pair<std::string, std::string>>& query) {
  // Values are percent-encoded one by one, so an ampersand in a value can't start a new pair.
  // Escaping the joined address afterwards turns the separators into entities: EditUser with
  // Context 7 and UserId JO becomes EditUser?Context=7&amp;UserId=JO. Names are not
  // percent-encoded and must be plain words.
  std::string url(action);
  char sep = '?';
  for (const auto& [name, value] : query) {
    url += sep + name + "=" + UrlValue(value);
    sep = '&';
  }
  return Esc(url);
}

// The caption goes in as markup, so the caller must escape it first.
std::string Link(std::string_view action,
                 const std::vector<std::pair<std::string, std::string>>& query,
                 const std::string& caption) {
  return "<a href=\"" + Href(action, query) + "\">" + caption + "</a>";
}

std::string Hidden(std::string_view name, std::string_view value) {
  return "<input type=\"hidden\" name=\"" + Esc(name) + "\" value=\"" + Esc(value) + "\">";
}

// An empty value becomes a non-breaking space, so that the bordered table still has content in
// that cell.
std::string Cell(std::string_view text) {
  return "<td>" + (text.empty() ? "&nbsp;" : Esc(text)) + "</td>";
}

// Every form that posts an edit needs both fields: the context id and the token that WantsEdit
// passes on for comparison. Without a client the token field is sent empty.
std::string TokenFields(const TAdminRequest& r) {
  return Hidden("Context", r.ContextId) +
         Hidden(kTokenField, r.Client ? r.Client->Token : std::string());
}

// Deleting changes the tables: a form posting the client's token, never a link.
std::string DeleteForm(std::string_view action, const TAdminRequest& r,
                       const std::vector<std::pair<std::string, std::string>>& fields) {
  // The fields given by the caller name the row to delete, and the action must be the one that
  // handles Delete for that kind of row.
  std::string form = "<form method=\"post\" action=\"" + Esc(action) + "\">" + TokenFields(r) +
                     Hidden("Do", "Delete");
  for (const auto& [name, value] : fields) form += Hidden(name, value);
  return form + "<button type=\"submit\" name=\"Ok\">" + T(Msg::WebDeleteLink) + "</button></form>";
}

// The colour is escaped because it lands inside an attribute; the caption is taken as markup, and
// an empty one heads a column of links or buttons.
std::string HeaderCell(const TAdminRequest& r, const std::string& caption) {
  return "<th style=\"background-color:" + Esc(r.TitleColor) + "\">" + caption + "</th>";
}

std::string Heading(const TAdminRequest& r, const std::string& text) {
  return "<h2 style=\"background-color:" + Esc(r.TitleColor) + "\">" + text + "</h2>\n";
}

std::string CloseButton(const TAdminRequest& r) {
  return "<form method=\"post\" action=\"Exit\">" + Hidden("Context", r.ContextId) +
         Hidden("Command", "Close") + "<button type=\"submit\" name=\"Ok\">" +
         T(Msg::WebCloseCaption) + "</button></form>\n";
}

// Neither the title nor the body is escaped here, so both must arrive as finished markup.
std::string WholePage(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head>\n<body>\n<img src=\"ResImage/CorvalenLogo.jpg\" alt=\"\">\n" + body +
         "</body></html>\n";
}

// Edits come only from a POST holding the client's token.
bool WantsEdit(const TAdminRequest& r, std::string& what) {
  // Set even when the answer is false. An empty value means that the page is just being shown, and
  // then no token is asked for, so plain links to these actions work.
  what = FieldOf(r.Fields, "Do");
  if (what.empty()) return false;
  // No result is looked at here, so a refusal has to leave by an exception; otherwise the caller
  // would go on to the edit.
  RequireTokenPost(r.Method, r.Client ? r.Client->Token : std::string(),
                   FieldOf(r.Fields, kTokenField));
  return true;
}

// Gives a pointer into the caller's vector, or null. The vector must outlive the pointer, so pass
// a named one and not the directory's returned list directly.
const TUserRow* FindUserRow(const std::vector<TUserRow>& users, std::string_view id) {
  for (const TUserRow& u : users)
    if (SameTextLocale(u.UserId, id)) return &u;
  return nullptr;
}

const TGroupRow* FindGroupRow(const std::vector<TGroupRow>& groups, std::string_view id) {
  for (const TGroupRow& g : groups)
    if (SameTextLocale(g.GroupId, id)) return &g;
  return nullptr;
}

// ----- Users -----

std::string UserListPage(TUserDirectory& directory, const TAdminRequest& r) {
  // The conditional makes a temporary string, which this reference keeps alive until the function
  // ends.
  const std::string& self = r.Client ? r.Client->UserId : std::string();
  std::string html = Heading(r, T(Msg::UserListHeading)) + "<table border=\"1\">\n<tr>";
  // The eight captions have consecutive message numbers: the id, the two names and five groups.
  // The rows below write three cells and then one per group, so the columns line up as long as
  // Groups holds five entries.
  for (int i = 0; i < 8; ++i) html += HeaderCell(r, T(Msg::UserIdCaption + i));
  html += HeaderCell(r, {}) + HeaderCell(r, {}) + "</tr>\n";
  for (const TUserRow& u : directory.Users()) {
    html += "<tr>" + Cell(u.UserId) + Cell(u.LastName) + Cell(u.FirstName);
    // The link carries the row's values along with the id; UserPage uses the names from it if the
    // id is no longer in the table.
    std::vector<std::pair<std::string, std::string>> query{{"Context", r.ContextId},
                                                           {"UserId", u.UserId},
                                                           {"LastName", u.LastName},
                                                           {"FirstName", u.FirstName}};
    for (std::size_t g = 0; g < u.Groups.size(); ++g) {
      html += Cell(u.Groups[g]);
      query.emplace_back("Group" + std::to_string(g + 1), u.Groups[g]);
    }
    html += "<td>" + Link("EditUser", query, T(Msg::WebModifyLink)) + "</td><td>";
    // The client's own row gets an empty cell in place of the delete button. Ids are compared
    // without regard to case, and with no client self is empty.
    if (!SameTextLocale(u.UserId, self))
      html += DeleteForm("EditUserList", r, {{"UserId", u.UserId}});
    html += "</td></tr>\n";
  }
  // The last row offers a new user. Its link carries the context alone, so UserPage opens with an
  // empty id.
  html += "<tr>";
  for (int i = 0; i < 8; ++i) html += "<td>&nbsp;</td>";
  html += "<td>" + Link("EditUser", {{"Context", r.ContextId}}, T(Msg::AddUserLink)) +
          "</td><td>&nbsp;</td></tr>\n</table>\n" + CloseButton(r);
  return WholePage(T(Msg::UserListHeading), html);
}

std::string GroupSelect(const std::vector<TGroupRow>& groups, int n, const std::string& current) {
  std::string html =
      "<select name=\"Group" + std::to_string(n) + "\" size=\"1\"><option value=\"\"></option>";
  for (const TGroupRow& g : groups) {
    // The group named * is not offered as a membership to choose.
    if (g.GroupId == "*") continue;
    // The stored group is matched in any case. If none matches, no option is marked and the
    // browser shows the blank first one.
    html += "<option value=\"" + Esc(g.GroupId) + "\"" +
            (LocaleUpperCase(g.GroupId) == LocaleUpperCase(current) ? " selected" : "") + ">" +
            Esc(g.GroupId) + "</option>";
  }
  return html + "</select>";
}

// The caption is markup, while name and value are escaped here. Password rows ask the browser not
// to fill in a saved password.
std::string InputRow(const std::string& caption, std::string_view name, std::string_view value,
                     std::string_view type = "text") {
  return "<tr><td>" + caption + "</td><td><input type=\"" + std::string(type) + "\" name=\"" +
         Esc(name) + "\" value=\"" + Esc(value) + "\"" +
         (type == "password" ? " autocomplete=\"new-password\"" : "") + "></td></tr>\n";
}

std::string UserPage(TUserDirectory& directory, const TAdminRequest& r) {
  const std::string id = FieldOf(r.Fields, "UserId");
  const std::vector<TUserRow> users = directory.Users();
  const TUserRow* row = FindUserRow(users, id);
  // A stored row wins over the names in the request, which serve for an id that isn't in the
  // table. The copy lets the form be filled in the same way for both cases.
  TUserRow user =
      row ? *row
          : TUserRow{id, FieldOf(r.Fields, "LastName"), FieldOf(r.Fields, "FirstName"), {}, {}};
  // OldUserId keeps the id the page was opened with beside the editable UserId, so a changed id is
  // posted together with the earlier one. For a new user it is empty.
  std::string html = Heading(r, T(Msg::UserTitle)) +
                     "<form method=\"post\" action=\"EditUserList\">" + TokenFields(r) +
                     Hidden("Do", "Post") + Hidden("OldUserId", id) + "\n<table>\n" +
                     InputRow(T(Msg::UserIdCaption), "UserId", id) +
                     InputRow(T(Msg::LastNameCaption), "LastName", user.LastName) +
                     InputRow(T(Msg::FirstNameCaption), "FirstName", user.FirstName) +
                     InputRow(T(Msg::NewPasswordCaption), "NewPassword1", {}, "password") +
                     InputRow(T(Msg::ConfirmPasswordCaption), "NewPassword2", {}, "password");
  const std::vector<TGroupRow> groups = directory.Groups();
  // Field names count from 1 and the array from 0, so Group1 shows Groups[0]. The list action maps
  // them back in the same way.
  for (int n = 1; n <= 5; ++n)
    html += "<tr><td>" + T(Msg::FirstGroupCaption + n - 1) + "</td><td>" +
            GroupSelect(groups, n, user.Groups[static_cast<std::size_t>(n - 1)]) + "</td></tr>\n";
  html += "</table>\n<button type=\"submit\" name=\"Ok\">" + T(Msg::WebOkCaption) + "</button> " +
          Link("EditUserList", {{"Context", r.ContextId}}, T(Msg::WebCancelCaption)) + "</form>\n";
  return WholePage(T(Msg::UserTitle), html);
}

// ----- Groups -----

std::string GroupListPage(TUserDirectory& directory, const TAdminRequest& r) {
  std::string html = Heading(r, T(Msg::GroupListHeading)) + "<table border=\"1\">\n<tr>" +
                     HeaderCell(r, T(Msg::GroupIdCaption)) +
                     HeaderCell(r, T(Msg::GroupDescriptionCaption)) + HeaderCell(r, {}) +
                     HeaderCell(r, {}) + "</tr>\n";
  for (const TGroupRow& g : directory.Groups()) {
    html += "<tr>" + Cell(g.GroupId) + Cell(g.Description) + "<td>" +
            Link("EditGroup",
                 {{"Context", r.ContextId}, {"GroupId", g.GroupId}, {"Description", g.Description}},
                 T(Msg::WebModifyLink)) +
            "</td><td>";
    // ADMIN, in any case, and * get no delete button.
    if (!SameTextLocale(g.GroupId, "ADMIN") && g.GroupId != "*")
      html += DeleteForm("EditGroupList", r, {{"GroupId", g.GroupId}});
    html += "</td></tr>\n";
  }
  html += "<tr><td>&nbsp;</td><td>&nbsp;</td><td>" +
          Link("EditGroup", {{"Context", r.ContextId}}, T(Msg::AddGroupLink)) +
          "</td><td>&nbsp;</td></tr>\n</table>\n" + CloseButton(r);
  return WholePage(T(Msg::GroupListHeading), html);
}

// Splits at the first tab, so later tabs stay in the name. Without a tab the whole line is the
// type and the name is empty.
std::pair<std::string, std::string> SplitRight(const std::string& line) {
  const std::size_t tab = line.find('\t');
  if (tab == std::string::npos) return {line, {}};
  return {line.substr(0, tab), line.substr(tab + 1)};
}

std::string RightListTable(TUserDirectory& directory, const TAdminRequest& r,
                           const std::string& groupId, const std::string& description) {
  std::string html = Heading(r, T(Msg::RightsHeading)) + "<table border=\"1\">\n<tr>" +
                     HeaderCell(r, T(Msg::ResourceTypeCaption)) +
                     HeaderCell(r, T(Msg::ResourceNameCaption)) + HeaderCell(r, {}) +
                     HeaderCell(r, {}) + "</tr>\n";
  // An empty id means a group that isn't saved yet, so the directory isn't asked for its rights.
  const TRightLines rights = groupId.empty() ? TRightLines() : directory.RightsOf(groupId);
  for (std::size_t i = 0; i < rights.size(); ++i) {
    const auto [type, name] = SplitRight(rights[i]);
    // The line's position in the list from RightsOf is its identity: it comes back as RightIndex
    // and goes to DeleteRight or PostRight. Sorting or filtering the lines here would make the
    // numbers point at other rights.
    const std::string index = std::to_string(i);
    html += "<tr>" + Cell(type) + Cell(name) + "<td>" +
            Link("EditRight",
                 {{"Context", r.ContextId},
                  {"GroupId", groupId},
                  {"Description", description},
                  {"ResType", type},
                  {"ResName", name},
                  {"RightIndex", index}},
                 T(Msg::WebModifyLink)) +
            "</td><td>" +
            DeleteForm("EditGroup", r, {{"GroupId", groupId}, {"RightIndex", index}}) +
            "</td></tr>\n";
  }
  // This link has no RightIndex. RightPage then posts an empty one, which IndexField reads as -1,
  // and that marks a right without a place in the list.
  if (!groupId.empty())
    html += "<tr><td>&nbsp;</td><td>&nbsp;</td><td>" +
            Link("EditRight",
                 {{"Context", r.ContextId}, {"GroupId", groupId}, {"Description", description}},
                 T(Msg::AddRightLink)) +
            "</td><td>&nbsp;</td></tr>\n";
  html += "</table>\n";
  if (groupId.empty()) html += "<p><i>" + T(Msg::SaveGroupBeforeRights) + "</i></p>\n";
  return html;
}

std::string GroupPage(TUserDirectory& directory, const TAdminRequest& r) {
  const std::string id = FieldOf(r.Fields, "GroupId");
  const std::vector<TGroupRow> groups = directory.Groups();
  const TGroupRow* row = FindGroupRow(groups, id);
  // The stored description wins; the one in the request is used for a group that isn't in the
  // table.
  const std::string description = row ? row->Description : FieldOf(r.Fields, "Description");
  // The rights table comes after the closing form tag because its delete buttons are forms of
  // their own, and HTML doesn't allow a form inside another.
  std::string html =
      Heading(r, T(Msg::GroupTitle)) + "<form method=\"post\" action=\"EditGroupList\">" +
      TokenFields(r) + Hidden("Do", "Post") + Hidden("OldGroupId", id) + "\n<table>\n" +
      InputRow(T(Msg::GroupIdCaption), "GroupId", id) +
      InputRow(T(Msg::GroupDescriptionCaption), "Description", description) +
      "</table>\n<button type=\"submit\" name=\"Ok\">" + T(Msg::WebOkCaption) + "</button> " +
      Link("EditGroupList", {{"Context", r.ContextId}}, T(Msg::WebCancelCaption)) + "</form>\n" +
      RightListTable(directory, r, id, description);
  return WholePage(T(Msg::GroupTitle), html);
}

// ----- One right -----

struct TResourceType {
  // Serves as the radio button's value and as the start of the input's field name, so it must
  // match what EditGroupAction reads.
  const char* Name;
  std::int32_t Caption;
  std::vector<const char*> Options;  // a select box; none: a text input
};

// Works from the request alone: the link from the group page brings the right's type, name and
// index, and an add link leaves them empty.
std::string RightPage(const TAdminRequest& r) {
  const std::string type = FieldOf(r.Fields, "ResType"), name = FieldOf(r.Fields, "ResName");
  const std::string groupId = FieldOf(r.Fields, "GroupId"),
                    description = FieldOf(r.Fields, "Description");
  // The captions have consecutive message numbers, so the order here must follow the order of the
  // messages.
  const TResourceType types[] = {
      {"Command", Msg::FirstResourceTypeName, {"Admin", "Download", "Query", "Run", "*"}},
      {"Dest", Msg::FirstResourceTypeName + 1, {"File", "Mail", "Printer", "BriskPrinter", "*"}},
      {"Report", Msg::FirstResourceTypeName + 2, {}},
      {"File", Msg::FirstResourceTypeName + 3, {}},
      {"Database", Msg::FirstResourceTypeName + 4, {}},
      {"View", Msg::FirstResourceTypeName + 5, {}}};
  std::string html =
      Heading(r, T(Msg::RightHeading)) + "<form method=\"post\" action=\"EditGroup\">" +
      TokenFields(r) + Hidden("Description", description) + Hidden("Do", "Post") +
      Hidden("GroupId", groupId) + Hidden("RightIndex", FieldOf(r.Fields, "RightIndex")) + "\n<p>" +
      T(Msg::RightGroupLabel) + " " + Esc(groupId + " (" + description + ")") + "</p>\n<p>" +
      T(Msg::RightResourceLabel) + "</p>\n<table>\n";
  for (const TResourceType& t : types) {
    // An empty or unknown type checks no button and leaves every input hidden and without a chosen
    // value.
    const bool chosen = SameTextAscii(type, t.Name);
    // Hidden inputs are still posted, so each type needs a field name of its own, such as
    // ReportResName. The server then takes the one that belongs to the checked type.
    const std::string field = std::string(t.Name) + "ResName";
    html += "<tr><td><input type=\"radio\" name=\"ResType\" value=\"" + std::string(t.Name) + "\"" +
            (chosen ? " checked" : "") + "> " + T(t.Caption) +
            "</td><td style=\"visibility:" + (chosen ? "visible" : "hidden") + "\">";
    if (t.Options.empty()) {
      html += "<input type=\"text\" name=\"" + field + "\" value=\"" + (chosen ? Esc(name) : "") +
              "\">";
    } else {
      html += "<select name=\"" + field + "\" size=\"1\">";
      for (const char* option : t.Options)
        html += "<option value=\"" + Esc(option) + "\"" +
                (chosen && SameTextAscii(name, option) ? " selected" : "") + ">" + Esc(option) +
                "</option>";
      html += "</select>";
    }
    html += "</td></tr>\n";
  }
  html += "</table>\n<button type=\"submit\" name=\"Ok\">" + T(Msg::WebOkCaption) + "</button> " +
          Link("EditGroup",
               {{"Context", r.ContextId}, {"GroupId", groupId}, {"Description", description}},
               T(Msg::WebCancelCaption)) +
          "</form>\n";
  return WholePage(T(Msg::GroupTitle), html);
}

}  // namespace

TAdminAnswer EditUserListAction(TUserDirectory& directory, const TAdminRequest& request) {
  TAdminAnswer answer;
  std::string what;
  // An unknown value in Do passes through the same token check but changes nothing, and the list
  // is shown as usual.
  if (WantsEdit(request, what)) {
    const TFields& f = request.Fields;
    if (SameTextAscii(what, "Delete")) {
      directory.DeleteUser(FieldOf(f, "UserId"));
      answer.DroppedParams = {"Do"};
    } else if (SameTextAscii(what, "Post")) {
      TUserForm form{FieldOf(f, "UserId"),
                     FieldOf(f, "OldUserId"),
                     FieldOf(f, "LastName"),
                     FieldOf(f, "FirstName"),
                     {},
                     FieldOf(f, "NewPassword1"),
                     FieldOf(f, "NewPassword2")};
      // Group1 to Group5 fill the array from index 0; a missing field leaves its place empty.
      for (std::size_t g = 0; g < form.Groups.size(); ++g)
        form.Groups[g] = FieldOf(f, "Group" + std::to_string(g + 1));
      // Both typed passwords go to the directory as they are; nothing is compared here.
      directory.PostUser(form);
      answer.DroppedParams = {"Do",     "OldUserId", "UserId", "LastName", "FirstName",
                              "Group1", "Group2",    "Group3", "Group4",   "Group5"};
    }
  }
  // Must come after the edit, or the list would still show the old rows.
  answer.Html = UserListPage(directory, request);
  return answer;
}

TAdminAnswer EditUserAction(TUserDirectory& directory, const TAdminRequest& request) {
  // Changes nothing, so it needs no token check; the form it draws posts to the user list.
  return {UserPage(directory, request), {}};
}

TAdminAnswer EditGroupListAction(TUserDirectory& directory, const TAdminRequest& request) {
  TAdminAnswer answer;
  std::string what;
  if (WantsEdit(request, what)) {
    const TFields& f = request.Fields;
    if (SameTextAscii(what, "Delete")) {
      directory.DeleteGroup(FieldOf(f, "GroupId"));
      answer.DroppedParams = {"Do"};
    } else if (SameTextAscii(what, "Post")) {
      // The old id goes along so that the directory can tell which group the form was opened for.
      directory.PostGroup(FieldOf(f, "GroupId"), FieldOf(f, "OldGroupId"),
                          FieldOf(f, "Description"));
      answer.DroppedParams = {"Do", "OldGroupId", "GroupId", "Description"};
    }
  }
  answer.Html = GroupListPage(directory, request);
  return answer;
}

// The edits handled here concern one right of the group; the group's own id and description are
// posted to the group list action. After the edit the group's page is drawn again with its rights.
TAdminAnswer EditGroupAction(TUserDirectory& directory, const TAdminRequest& request) {
  TAdminAnswer answer;
  std::string what;
  if (WantsEdit(request, what)) {
    const TFields& f = request.Fields;
    const std::string group = FieldOf(f, "GroupId");
    const int index = IndexField(f, "RightIndex");
    if (SameTextAscii(what, "Delete")) {
      directory.DeleteRight(group, index);
    } else if (SameTextAscii(what, "Post")) {
      const std::string type = FieldOf(f, "ResType");
      // The checked type picks the input to read: with ResType Report the name comes from
      // ReportResName. With no button checked the type is empty and nothing is stored.
      if (!type.empty()) directory.PostRight(group, index, type, FieldOf(f, type + "ResName"));
    }
    answer.DroppedParams = {"Do", "GroupId", "RightIndex"};
  }
  answer.Html = GroupPage(directory, request);
  return answer;
}

// The directory parameter is there for the common signature; the page needs just the request.
TAdminAnswer EditRightAction(TUserDirectory&, const TAdminRequest& request) {
  return {RightPage(request), {}};
}

}  // namespace qy
