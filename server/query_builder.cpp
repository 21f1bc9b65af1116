#include "server/query_builder.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>

#include "connectors/framework/line_lists.h"
#include "dataengine/engine/data_engine.h"
#include "env/data_cursor.h"
#include "env/data_params.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/repository.h"
#include "env/environment.h"
#include "lib/messages.h"
#include "report/run/design/design_report.h"
#include "report/run/design/report_builder.h"

namespace qy::web {

TMetaDatabase& LoadQueryDatabase(TRepository& repository, const std::string& choice) {
  if (choice.empty()) RaiseError(Msg::BadPropertyValue, "TContext.LoadMetaDatabase");
  const auto slash = choice.find('/');
  const std::string connector =
      slash == std::string::npos ? std::string() : choice.substr(0, slash);
  const std::string name = slash == std::string::npos ? choice : choice.substr(slash + 1);
  TMetaDatabase* database = repository.LoadDatabase(name, connector, nullptr);
  if (!database) RaiseError(Msg::UnknownTableOrView, choice);
  return *database;
}

TMetaView& LoadQueryView(TMetaDatabase& database, const std::string& name) {
  TMetaView* view = database.FindView(name);
  if (!view) RaiseError(Msg::UnknownTableOrView, name);
  // A view described by its query alone learns its fields from it.
  if (view->FieldCount() == 0) view->Synchronize();
  return *view;
}

std::vector<TQueryField> QueryFieldsOf(const TMetaView& view, const TFields& params) {
  std::vector<TQueryField> fields;
  for (int i = 0; i < view.FieldCount(); ++i) {
    const TMetaField& meta = *view.GetFields(i);
    TQueryField field;
    field.Name = meta.Name;
    field.Caption = meta.GetDescription();
    field.Type = meta.DataType;
    ReadQueryChoices(field, i, params);
    fields.push_back(std::move(field));
  }
  return fields;
}

std::string DisplayNameOf(const TMetaDatabase& database) { return database.GetDescription(); }
std::string DisplayNameOf(const TMetaView& view) { return view.GetDescription(); }

namespace {

const char* ScriptTypeName(TDataType type) {
  static const char* const kNames[] = {"String",  "Integer", "Float", "DateTime",
                                       "Boolean", "Memo",    "Image"};
  return type < dtUnknown ? kNames[type] : "String";
}

// A text of the script: a quoted segment runs to the end of its line, so
// quotes inside stay as they are and line breaks become blanks.
std::string ScriptText(const std::string& text) {
  std::string quoted = "\"" + text + "\"";
  std::replace_if(
      quoted.begin(), quoted.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return quoted;
}

// How the view's connector writes constants.
TDriverCapabilities CapabilitiesOf(const std::string& connector, const std::string& database) {
  TDataCursor cursor;
  cursor.SetConnectorName(connector);
  cursor.SetDatabaseName(database);
  return ReadCapabilities(cursor.DriverCapabilities);
}

}  // namespace

TQueryReport MakeQueryReport(TRepository& repository, const TFields& params) {
  std::lock_guard lock(repository.Lock());
  TMetaDatabase& database = LoadQueryDatabase(repository, FieldValue(params, "Database"));
  TMetaView& view = LoadQueryView(database, FieldValue(params, "View"));
  std::vector<TQueryField> fields = QueryFieldsOf(view, params);
  if (std::none_of(fields.begin(), fields.end(), [](const auto& f) { return f.Visible; }))
    RaiseError(Msg::NoFieldSelected);
  const int count = int(fields.size());
  const int group = ChosenFieldIndex(params, "Group", count);
  int sort = ChosenFieldIndex(params, "Sort", count);
  if (sort == group) sort = -1;
  TQueryReport query;
  query.BaseName = view.Name;
  query.Filter =
      QueryFilterText(fields, CapabilitiesOf(database.GetConnectorName(), database.Name));
  query.Sort = QuerySortText(group < 0 ? nullptr : &fields[std::size_t(group)],
                             sort < 0 ? nullptr : &fields[std::size_t(sort)]);
  // A language code of letters only: the request's text goes into the script.
  std::string language = FieldValue(params, "Language");
  if (language.empty() || language.size() > 8 ||
      !std::all_of(language.begin(), language.end(),
                   [](unsigned char c) { return std::isalpha(c) != 0; }))
    language = "FR";
  std::string& s = query.Script;
  s = "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=" + language +
      "\r\nDOCUMENT\r\n\tUnit=Cm\r\n\tDefaultLanguage=" + language + "\r\n\tTitle=" + language +
      ", " + ScriptText(DisplayNameOf(view)) +
      "\r\n\tRepeatGroupHeaders=True\r\nDATA\r\n\tSourceType=Sql\r\n\tConnector=" +
      database.GetConnectorName() + "\r\n\tDatabase=" + database.Name +
      "\r\n\tSql=" + ScriptText(JoinLines(view.Sql)) + "\r\n";
  int level = 0;
  for (int i = 0; i < count; ++i) {
    const TQueryField& field = fields[std::size_t(i)];
    s += "\tField=" + field.Name + ", " + ScriptTypeName(field.Type) + ", Data, " + field.Name +
         "\r\n\t\tStatus=Selected" + (field.Visible || i == group ? ", Visible" : "") +
         (field.Total && field.Visible ? ", Totalized" : "") + "\r\n";
    if (i == group) s += "\t\tSort=0, Asc\r\n";
    if (i == sort) s += "\t\tSort=" + std::to_string(group < 0 ? 0 : 1) + ", Asc\r\n";
    level += i == group;
  }
  s += "BUILDER=Quillory\r\n\tStyle=List\r\n";
  if (level > 0) s += "\tLayout=Paragraph\r\n";
  s += "REPORT\r\n\tBlock=Detail\r\n\t\tHeight=0.5\r\n";
  return query;
}

std::unique_ptr<TQuillory> NewQueryComponent(TRepository& repository, const TQueryReport& query,
                                             const std::string& folder) {
  const std::string name = query.BaseName + ".qnd";
  {
    std::ofstream out(folder + name, std::ios::binary | std::ios::trunc);
    out << query.Script;
    if (!out) RaiseError(Msg::CantOpenFile, folder + name);
  }
  auto report = std::make_unique<TDesignReport>(nullptr);
  report->Repository = &repository;
  report->ReportDir = folder.substr(0, folder.size() - 1);
  // Reading the report looks its data up in the dictionary, which other
  // requests share.
  std::lock_guard lock(repository.Lock());
  report->SetReportName(name);
  report->LoadDesign();
  TReportBuilder* builder = report->GetBuilder();
  if (!builder) RaiseError(Msg::InternalError, "TPressvaneBuilder");
  builder->ClearBuilt();
  builder->BuildReport();
  if (!query.Filter.empty())
    report->CommonParams().ParamByName("_SqlFilter").SetAsString(query.Filter);
  if (!query.Sort.empty()) report->CommonParams().ParamByName("_SqlSort").SetAsString(query.Sort);
  return report;
}

}  // namespace qy::web
