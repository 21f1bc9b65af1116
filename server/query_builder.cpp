/*
 * Turns the database and view names held in a context's params into dictionary objects, and a
 * view's fields into TQueryField records. The steps build on each other: the database is loaded
 * first, the view is looked up in it, and the fields are read from the view. A name that leads
 * nowhere raises an error, so callers get references and need no null test.
 */
#include "server/query_builder.h"

#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/repository.h"
#include "lib/messages.h"

namespace qy::web {

TMetaDatabase& LoadQueryDatabase(TRepository& repository, const std::string& choice) {
  if (choice.empty()) RaiseError(Msg::BadPropertyValue, "TContext.LoadMetaDatabase");
  // Only the first slash splits: "a/b/c" gives connector "a" and name "b/c", while "b" gives an
  // empty connector.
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
    // The position in the view is the number in the posted names, so the field page and the run
    // must see the fields in the same order.
    ReadQueryChoices(field, i, params);
    fields.push_back(std::move(field));
  }
  return fields;
}

std::string DisplayNameOf(const TMetaDatabase& database) { return database.GetDescription(); }
std::string DisplayNameOf(const TMetaView& view) { return view.GetDescription(); }

}  // namespace qy::web
