// The ad-hoc query pages: "/Query" asks for a database, then a view of it,
// then what the list report does with each field; each page posts to its
// check action, and the last one runs the report "_Query".
#include <mutex>

#include "dataengine/sql_tokens.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/repository.h"
#include "env/environment.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "server/pressvane_builder.h"
#include "server/query_builder.h"
#include "server/user_check.h"
#include "server/web_call.h"

namespace qy::web {

namespace {

// Takes an int because callers add an offset to a first message number, as in a table's column c.
std::string QueryText(int number) { return HtmlEscape(LangStr(std::uint16_t(number))); }

// The heading, hidden fields and body go in as ready markup, so callers escape any plain text
// before passing it.
std::string QueryForm(const std::string& action, const std::string& hidden,
                      const std::string& heading, const std::string& body) {
  return "<form method=\"post\" action=\"/" + action + "\">" + hidden +
         "<table align=\"center\"><tr><td align=\"center\" bgcolor=\"<#TitleColor>\"><b>" +
         heading + "</b></td></tr><tr><td align=\"center\">" + body + "</td></tr></table>" +
         kButtons + "</form>";
}

// No option is preselected, so a post without a pick carries no field of this name, and "/Query"
// then asks the same question again.
std::string ListBox(const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& options) {
  std::string html = "<select name=\"" + name + "\" size=\"10\">";
  for (const auto& [value, caption] : options)
    html += "<option value=\"" + HtmlEscape(value) + "\">" + HtmlEscape(caption) + "</option>";
  return html + "</select>";
}

// The field's filter: an empty choice, then the operators of its type.
std::string OperatorSelect(int index, TDataType type) {
  std::string html = "<select name=\"Operator" + std::to_string(index) +
                     "\" size=\"1\"><option value=\"\" selected></option>";
  // The captions are consecutive messages in the order of TSQLOperator, so a new operator needs
  // its message at the same place. The posted value is the operator's SQL text, which
  // FindQueryOperator turns back into the enum.
  for (int op = 0; op < QueryOperatorCount(type); ++op)
    html += "<option value=\"" + HtmlEscape(std::string(SqlOperatorText(TSQLOperator(op)))) +
            "\">" + QueryText(Msg::OperatorCaptionEqual + op) + "</option>";
  return html + "</select>";
}

std::string ValueInput(int index, TDataType type) {
  const std::string name = "Value" + std::to_string(index);
  // This list has no empty entry, so a boolean field posts a value even when it has no filter;
  // ReadQueryChoices drops it when no operator was chosen.
  if (type == dtBoolean)
    return "<select name=\"" + name + "\" size=\"1\"><option value=\"TRUE\">" +
           QueryText(Msg::QueryYes) + "</option><option value=\"FALSE\">" +
           QueryText(Msg::QueryNo) + "</option></select>";
  // Relies on the order of TDataType: types up to dtDateTime get a text box, and those after it,
  // booleans apart, get an empty cell.
  if (type <= dtDateTime) return "<input type=\"text\" name=\"" + name + "\" size=\"20\">";
  return {};
}

// Whether a params line is a choice of the field page, which a new post of
// the page replaces whole (an unticked box posts nothing).
bool FieldPageChoice(const std::string& name) {
  // Matches by prefix and ignores case, so "Visible12" and "Group" both count. A new param whose
  // name starts with one of these words would be wiped as well by each post of the field page.
  for (const char* prefix : {"Visible", "Total", "Group", "Sort", "Operator", "Value"}) {
    const std::string p = prefix;
    if (name.size() >= p.size() && SameText(name.substr(0, p.size()), p)) return true;
  }
  return false;
}

}  // namespace

// Which page appears depends on the params alone: without a database the database list, with a
// database but no view the view list, with both the field table. The fields of the request are
// merged before that choice is made, and before the login check, so they are in the context even
// when the action ends there.
void TWebApp::QueryAction(TCall& call) {
  auto context = OpenContext(call);
  // Held to the end of the action, since Params, Builder and Path belong to the context and other
  // requests may use the same one.
  std::lock_guard busy(context->Lock);
  MergeFields(*context, call.Fields);
  if (!RequireLogin(call, "Query")) return;
  CheckRight(call, "Command", "Query");
  if (!context->Builder) context->Builder = std::make_shared<TPressvaneBuilder>(*repository_);
  context->Path = "/Query";
  const std::string database = FieldValue(context->Params, "Database");
  const std::string view = FieldValue(context->Params, "View");
  const std::string hidden = HiddenFields(*context, ClientOf(call));
  if (!database.empty() && !view.empty()) {
    // The names come from the context's params and need not have been picked from the filtered
    // lists, so the rights are checked again before the view is opened.
    CheckRight(call, "Database", database);
    CheckRight(call, "View", view);
    const std::string title = LangStr(Msg::QueryFieldsTitle);
    return SendPage(call, title,
                    QueryForm("QueryFieldCheck", hidden, HtmlEscape(title), QueryFieldTable(call)));
  }
  if (!database.empty()) {
    CheckRight(call, "Database", database);
    const std::string title = LangStr(Msg::QueryViewTitle);
    return SendPage(call, title,
                    QueryForm("QueryViewCheck", hidden, HtmlEscape(title), QueryViewList(call)));
  }
  const std::string title = LangStr(Msg::QueryDatabaseTitle);
  SendPage(call, title,
           QueryForm("QueryDatabaseCheck", hidden, HtmlEscape(title), QueryDatabaseList(call)));
}

// Every dictionary but the server's own the client may use.
std::string TWebApp::QueryDatabaseList(const TCall& call) {
  const std::vector<std::string> rights = ClientOf(call).Rights;
  std::vector<std::pair<std::string, std::string>> options;
  {
    // The block limits the repository's lock to reading the dictionary; the error and the HTML
    // below work on copied names.
    std::lock_guard lock(repository_->Lock());
    for (const std::string& name : repository_->DisplayDictionaryNames())
      if (name != "Pressvane" && HasRight(rights, "Database", name))
        options.emplace_back(name, name);
  }
  // An empty list would leave the user nothing to choose, so it ends in an access error.
  if (options.empty()) RaiseError(Msg::AccessDenied, LangStr(Msg::NoDatabaseAllowed));
  return ListBox("Database", options);
}

std::string TWebApp::QueryViewList(const TCall& call) {
  const std::vector<std::string> rights = ClientOf(call).Rights;
  std::vector<std::pair<std::string, std::string>> options;
  std::string caption;
  {
    std::lock_guard lock(repository_->Lock());
    // The reference is used only inside this block, under the lock; the caption and options leave
    // it as strings.
    TMetaDatabase& database =
        LoadQueryDatabase(*repository_, FieldValue(call.Context->Params, "Database"));
    caption = DisplayNameOf(database);
    for (int i = 0; i < database.ViewCount(); ++i) {
      const TMetaView& view = *database.GetViews(i);
      // Rights go by the view's name, which is also the posted value; the display name is only
      // what the user reads.
      if (HasRight(rights, "View", view.Name)) options.emplace_back(view.Name, DisplayNameOf(view));
    }
  }
  if (options.empty()) RaiseError(Msg::AccessDenied, LangStr(Msg::NoViewAllowed));
  return "<p>" + HtmlEscape(caption) + "</p>" + ListBox("View", options);
}

// One row a field of the view: shown, group, sort, total, filter and
// value; then the report model and the output format.
std::string TWebApp::QueryFieldTable(const TCall& call) {
  const TFields& params = call.Context->Params;
  std::vector<TQueryField> fields;
  std::string databaseName, viewName;
  {
    std::lock_guard lock(repository_->Lock());
    TMetaDatabase& database = LoadQueryDatabase(*repository_, FieldValue(params, "Database"));
    TMetaView& view = LoadQueryView(database, FieldValue(params, "View"));
    databaseName = DisplayNameOf(database);
    viewName = DisplayNameOf(view);
    // Empty params are passed because only names, captions and types are needed here: the table
    // opens with its default choices, not with those of an earlier post.
    fields = QueryFieldsOf(view, {});
  }
  // Widths, alignments, the messages from QueryColumnHeading on and the cells of a row share one
  // column index. A new column has to be added to all four, and to the loops that count to 7.
  static const int kWidths[] = {200, 60, 60, 60, 60, 180, 180};
  static const char* const kAligns[] = {"left",   "center", "center", "center",
                                        "center", "left",   "left"};
  std::string html = "<p>" + HtmlEscape(databaseName) + " &mdash; " + HtmlEscape(viewName) +
                     "</p><table align=\"center\" border=\"0\"><tr>";
  for (int c = 0; c < 7; ++c)
    html += "<td width=\"" + std::to_string(kWidths[c]) + "\" align=\"" + kAligns[c] +
            "\" bgcolor=\"<#TitleColor>\"><b>" + QueryText(Msg::QueryColumnHeading + c) +
            "</b></td>";
  html += "</tr>";
  for (int i = 0; i < int(fields.size()); ++i) {
    const TQueryField& field = fields[std::size_t(i)];
    const std::string n = std::to_string(i);
    // Row 2 posts "Visible2" and "Total2", but "Group" with the value 2. The radio buttons of all
    // rows share one name, so at most one group field and one sort field can be chosen;
    // ChosenFieldIndex reads their number back. Totals are offered for numeric fields only.
    const std::string cells[] = {
        HtmlEscape(field.Caption),
        "<input type=\"checkbox\" name=\"Visible" + n + "\" value=\"1\" checked>",
        "<input type=\"radio\" name=\"Group\" value=\"" + n + "\">",
        "<input type=\"radio\" name=\"Sort\" value=\"" + n + "\">",
        field.Type == dtInteger || field.Type == dtFloat
            ? "<input type=\"checkbox\" name=\"Total" + n + "\" value=\"1\">"
            : std::string(),
        field.Type <= dtBoolean ? OperatorSelect(i, field.Type) : std::string(),
        ValueInput(i, field.Type)};
    html += std::string("<tr height=\"30\"") + (i % 2 ? " bgcolor=\"<#SubTitleColor>\"" : "") + ">";
    for (int c = 0; c < 7; ++c)
      html += std::string("<td align=\"") + kAligns[c] + "\">" + cells[c] + "</td>";
    html += "</tr>";
  }
  html += "<tr height=\"10\">";
  for (int c = 0; c < 7; ++c) html += "<td bgcolor=\"<#TitleColor>\"></td>";
  html += "</tr></table><table align=\"center\"><tr><td>" + QueryText(Msg::QueryModelCaption) +
          "</td><td><select name=\"Model\" size=\"1\">";
  std::vector<std::string> models;
  std::string preferred;
  try {
    repository_->Env.GetModelNames(models, "4", true, false);
    preferred = repository_->Env.DefaultModelName();
  } catch (const ECorvalenError&) {
    // No model installed: the list stays empty and the run takes its own.
  }
  for (const std::string& model : models)
    html += "<option value=\"" + HtmlEscape(model) + "\"" +
            (model == preferred ? " selected" : "") + ">" + HtmlEscape(model) + "</option>";
  html += "</select></td></tr><tr><td>" + QueryText(Msg::QueryFormatCaption) +
          "</td><td><select name=\"Format\" size=\"1\">";
  // The order must match the messages from QueryFormatHtml on, which supply the captions. The
  // posted value is the fixed word, whatever the language.
  static const char* const kFormats[] = {"HTML", "PDF", "Archive", "EXE", "TXT", "XML"};
  for (int f = 0; f < 6; ++f)
    html += std::string("<option value=\"") + kFormats[f] + "\"" + (f == 0 ? " selected" : "") +
            ">" + QueryText(Msg::QueryFormatHtml + f) + "</option>";
  return html + "</select></td></tr></table>";
}

void TWebApp::QueryDatabaseCheckAction(TCall& call) {
  auto context = CurrentContext(call);
  std::lock_guard busy(context->Lock);
  // Comes before anything in the context changes, so a refused post leaves the choices as they
  // were.
  RequirePostWithToken(call);
  // A post without the "Ok" field leaves for the context's exit page, and its fields are not
  // merged.
  if (!HasField(call.Fields, "Ok")) return Redirect(call, context->Exit);
  MergeFields(*context, call.Fields);
  Redirect(call, "/Query?Context=" + UrlEncode(context->Id));
}

// Both pages need only their choice merged before "/Query" opens again: with the view now in the
// params, it goes on to the field table.
void TWebApp::QueryViewCheckAction(TCall& call) { QueryDatabaseCheckAction(call); }

void TWebApp::QueryFieldCheckAction(TCall& call) {
  auto context = CurrentContext(call);
  std::lock_guard busy(context->Lock);
  RequirePostWithToken(call);
  if (!HasField(call.Fields, "Ok")) return Redirect(call, context->Exit);
  // Must run before the merge. If "Visible3" was ticked last time and is not now, the new post
  // says nothing about it, and the old line would keep the field in the report. It also comes
  // after the "Ok" test, so leaving the page keeps the earlier choices.
  std::erase_if(context->Params, [](const auto& field) { return FieldPageChoice(field.first); });
  MergeFields(*context, call.Fields);
  // Set after the merge, so that the run takes the query report whatever the post held under this
  // name.
  SetField(context->Params, "Report", kQueryReport);
  context->Path = "/Run";
  Redirect(call, "/Run?Context=" + UrlEncode(context->Id));
}

}  // namespace qy::web
