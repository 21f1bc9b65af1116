/*
 * Reads and writes a view that belongs to a report, including fields whose models cannot be found.
 * InitChild finds or makes each field and returns one reused TFieldReader, which passes statements
 * on to the field but sends "Model" to SetFieldModel. A model name that finds nothing is
 * remembered by field and written back by SaveToScript, so the reference survives a save. The
 * connector has to be set before the database.
 */
#include "report/run/data/report_view.h"

#include "env/data_connector.h"
#include "env/dictionary/dictionary_script.h"
#include "env/dictionary/repository.h"
#include "env/environment.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/script.h"
#include "lib/strings/characters.h"
#include "platform/nocase.h"

namespace qy {

// Hands a field's statements to the field, except "Model", which the view
// resolves: the field alone has no repository to look its model up in.
class TReportView::TFieldReader final : public TQyPersistent {
 public:
  TFieldReader(TReportView& view, TMetaField& field) : view_(view), field_(&field) {}
  void Retarget(TMetaField& field) { field_ = &field; }

  bool AnalyseScriptParam(TScript& script) override {
    if (!SameTextAscii(script.ParamName, "Model")) return field_->AnalyseScriptParam(script);
    view_.SetFieldModel(*field_, script.SegmentAsString(0));
    return true;
  }
  void BeginLoad(TScript& script) override { field_->BeginLoad(script); }
  void EndLoad(TScript& script, bool& discard) override { field_->EndLoad(script, discard); }
  TQyPersistent* InitChild(TScript& script) override { return field_->InitChild(script); }
  void Validate(TScript& script) override {
    field_->Validate(script);
    // The loader deals with this reader in place of the field, so the field's result is copied to
    // where it can be seen.
    Validated = field_->Validated;
  }

 private:
  TReportView& view_;
  TMetaField* field_;
};

TReportView::TReportView(const std::string& name, TRepository& repository, TMetaDatabase* database)
    : TMetaView(name, nullptr), repository_(repository) {
  Database = database;
}

// Defined here because reader_ can be destroyed only where TFieldReader is a complete type.
TReportView::~TReportView() = default;

TQyPersistent* TReportView::InitChild(TScript& script) {
  if (!SameTextAscii(script.ParamName, "Field")) return TMetaView::InitChild(script);
  const std::string name = script.SegmentAsString(0);
  auto* field = static_cast<TMetaField*>(Fields->FindChild(name));
  if (!field) field = new TMetaField(name, Fields);
  field->SetDataType(SegmentDataType(script, 1));
  // A field that is defined again starts without a remembered model name from its earlier
  // definition.
  unresolved_.erase(nocase::Upper(name));
  // One reader serves the fields in turn, so a pointer returned earlier acts on the newest field
  // from here on.
  if (reader_) reader_->Retarget(*field);
  else reader_ = std::make_unique<TFieldReader>(*this, *field);
  reader_->Validated = false;
  return reader_.get();
}

bool TReportView::AnalyseScriptParam(TScript& script) {
  if (SameTextAscii(script.ParamName, "Connector"))
    SetLocalViewConnectorName(script.SegmentAsString(0));
  else if (SameTextAscii(script.ParamName, "Database"))
    SetLocalViewDatabaseName(script.SegmentAsString(0));
  else return TMetaView::AnalyseScriptParam(script);
  return true;
}

void TReportView::SetLocalViewConnectorName(const std::string& name) {
  if (!Process().Env || !Process().Env->Connectors.Find(name))
    RaiseError(Msg::ConnectorNotSupported, name);
  LocalConnectorName = name;
}

void TReportView::SetLocalViewDatabaseName(const std::string& name) {
  // The connector's name is needed to load the database, so "Connector" must precede "Database" in
  // the document, the order in which SavePropsToScript writes them.
  if (LocalConnectorName.empty()) RaiseError(Msg::BadConnectorName, name);
  TMetaDatabase* database = repository_.LoadDatabase(name, LocalConnectorName, nullptr);
  if (!database) RaiseError(Msg::InternalError, "TMetaView.ChangeDatabase");
  Database = database;
  // Fields read before the "Database" statement must move to the new database along with the view.
  for (int i = 0; i < FieldCount(); ++i) GetFields(i)->Database = database;
  LocalDatabaseName = name;
}

void TReportView::SavePropsToScript(TScript& script) const {
  // A connector without a database is not written.
  if (!LocalDatabaseName.empty()) {
    script.WriteString("Connector", LocalConnectorName);
    script.WriteString("Database", LocalDatabaseName);
  }
  TMetaView::SavePropsToScript(script);
}

void TReportView::SaveToScript(TScript& script) const {
  SaveHeaderToScript(script);
  const int level = script.GetLevel();
  // With the view at level 1, its properties and the field headers go to level 2 and each field's
  // own lines to level 3.
  script.SetLevel(level + 1);
  SavePropsToScript(script);
  for (int i = 0; i < FieldCount(); ++i) {
    const TMetaField& field = *GetFields(i);
    field.SaveHeaderToScript(script);
    script.SetLevel(level + 2);
    if (const std::string model = UnresolvedModel(field); !model.empty())
      script.WriteString("Model", model);
    field.SavePropsToScript(script);
    script.SetLevel(level + 1);
  }
  script.SetLevel(level);
}

TMetaField* TReportView::FindModelField(const std::string& name) const {
  // The first dot splits the name: "Orders.Total" is field "Total" of table "Orders" in the view's
  // database. A name without a dot is looked up among the repository's models instead.
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) {
    TMetaTable* table = Database ? Database->FindTable(name.substr(0, dot)) : nullptr;
    return table ? table->FindField(name.substr(dot + 1)) : nullptr;
  }
  if (!repository_.Root) return nullptr;
  return dynamic_cast<TMetaField*>(repository_.Root->Models->Fields->FindChild(name));
}

void TReportView::SetFieldModel(TMetaField& field, const std::string& name) {
  const std::string key = nocase::Upper(field.Name);
  unresolved_.erase(key);
  TMetaField* model = name.empty() ? nullptr : FindModelField(name);
  field.SetModel(model);
  // An empty name just clears the model. A name that finds nothing is kept under the field's
  // upper-case name, whose case then does not matter.
  if (!model && !name.empty()) unresolved_[key] = name;
}

std::string TReportView::UnresolvedModel(const TMetaField& field) const {
  const auto found = unresolved_.find(nocase::Upper(field.Name));
  // A model the field has received since outranks the remembered name.
  return found == unresolved_.end() || field.Model ? std::string() : found->second;
}

}  // namespace qy
