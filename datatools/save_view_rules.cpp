/*
 * Stores the query behind a report as a dictionary view. The name is checked first, then the query
 * lines are collected according to the engine's data source, and only then is a view of the same
 * name replaced. The new view is opened to get its columns, which then receive their models.
 */
#include "datatools/save_view_rules.h"

#include <algorithm>
#include <sstream>

#include "dataengine/engine/data_engine.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_table.h"
#include "lib/messages.h"
#include "lib/msg_names.h"

namespace qy {

void CheckViewName(const std::string& name) {
  if (name.empty()) RaiseError(Msg::ObjectNameMissing);
  if (name.size() > kViewNameLimit) RaiseError(Msg::ViewNameTooLong, name.substr(0, 40) + "...");
  // The test for c >= 0 lets bytes above 127 through where char is signed; they would otherwise
  // count as control characters, and accented names would be refused.
  if (std::any_of(name.begin(), name.end(),
                  [](char c) { return c == '=' || c == '"' || (c >= 0 && c < ' '); }))
    RaiseError(Msg::ForbiddenCharacter, name);
}

std::vector<std::string> EngineQueryLines(TDataEngine& engine) {
  switch (engine.DataSourceType) {
    case dsSql: return engine.SqlLines;
    case dsView:
      if (const TEngineMetaDataset* view = engine.MainMetaDataset()) return view->SqlLines();
      return {};
    default: break;
  }
  std::string sql;
  engine.MakeSqlQuery(sql);
  std::vector<std::string> lines;
  std::istringstream in(sql);
  for (std::string line; std::getline(in, line);) {
    // getline cuts at the line feed only, so the carriage return of a CR LF pair is removed here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

TMetaView* SaveEngineQueryAsView(TDataEngine& engine, TMetaDatabase& database,
                                 const std::string& name, const std::string& description,
                                 bool& modelsAssigned) {
  CheckViewName(name);
  // The lines are copied before the existing view is deleted, since the report may itself be built
  // on that view.
  const std::vector<std::string> lines = EngineQueryLines(engine);
  if (TMetaView* existing = database.FindView(name)) existing->Delete();
  auto* view = new TMetaView(name, database.Views);
  view->SetDescription(description);
  view->SetSql(lines);
  view->Open();  // its columns and link type are the query's
  modelsAssigned = true;
  if (engine.DataSourceType == dsTables) {
    // Columns are paired by position, the view's i-th with the report's i-th final field, up to
    // the shorter of the two.
    for (int i = 0; i < view->FieldCount() && i < engine.FinalGFieldCount(); ++i) {
      const TEngineMetaField* meta = engine.GetFinalGFields(i)->MetaField;
      const TMetaField* model = meta ? meta->DictionaryField() : nullptr;
      try {
        // Raised only to reach the catch below: a column without a dictionary field and one whose
        // model is refused both clear modelsAssigned, and the loop goes on.
        if (!model) RaiseError(Msg::ObjectTakesNoModel, view->GetFields(i)->Name);
        view->GetFields(i)->SetModel(const_cast<TMetaField*>(model));
      } catch (const ECorvalenError&) {
        modelsAssigned = false;
      }
    }
  } else {
    modelsAssigned = view->AssignDefaultFieldModels();
  }
  view->SetModified();
  return view;
}

}  // namespace qy
