// A local view: a view of one report, defined in the report's resources
// and kept outside the dictionary's tree, so that no other report and no
// dictionary save sees it. It reads and writes its own field descriptions.
// A field's model is looked up in the repository (a model field, or
// "Table.Field" of the view's database); a model that cannot be found there
// stays a name, written back as it was read.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_table.h"

namespace qy {

class TReportView final : public TMetaView {
 public:
  // `database`: the database the view's query runs on (none yet: the
  // report's data is read after its resources).
  TReportView(const std::string& name, TRepository& repository, TMetaDatabase* database);
  ~TReportView() override;

  TQyPersistent* InitChild(TScript& script) override;
  bool AnalyseScriptParam(TScript& script) override;
  // The view's own database, apart from the report's: the connector first
  // (1270 when the environment has none of that name), then the database
  // (1018 before a connector), loaded into the repository. Written back as
  // "Connector" and "Database" lines; empty: the report's database.
  std::string LocalConnectorName, LocalDatabaseName;
  void SetLocalViewConnectorName(const std::string& name);
  void SetLocalViewDatabaseName(const std::string& name);
  // The view's line, its own statements and its fields with theirs.
  void SaveToScript(TScript& script) const override;
  void SavePropsToScript(TScript& script) const override;

  // The field's model by name: resolved when the repository knows it, else
  // kept as the name.
  void SetFieldModel(TMetaField& field, const std::string& name);
  // The model name a field keeps without a model object; empty otherwise.
  std::string UnresolvedModel(const TMetaField& field) const;

 private:
  class TFieldReader;

  TMetaField* FindModelField(const std::string& name) const;

  TRepository& repository_;
  std::unique_ptr<TFieldReader> reader_;  // the field whose statements are being read
  // By upper-cased field name: a field the view synchronises away and
  // makes again keeps its model name.
  std::map<std::string, std::string> unresolved_;
};

}  // namespace qy
