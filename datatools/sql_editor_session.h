// The SQL editor's query kept in step without a window: a clone of the
// edited dictionary view, the builder that models its query, the text
// applied to the model and the model written back as text, tables added
// with their dictionary joins, aggregates, undo and redo, and trial runs.
// The editor window drives it and shows what it holds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataengine/sql_builder/sql_builder.h"
#include "datatools/sql_editor_rules.h"

namespace qy {

class TDictEngineDatabase;
class TMetaView;

// A dictionary view as the builder sees it.
class TMetaViewQuery : public TSqlBuilderView {
 public:
  // `local`: the view belongs to a report and may compare a column with :LINK.
  TMetaViewQuery(TMetaView& view, bool local);
  ~TMetaViewQuery() override;

  std::vector<std::string> Sql() const override;
  void SetSql(const std::vector<std::string>& lines) override;
  bool IsLocal() const override { return local_; }
  void SetLinkType(TDataType type) override;
  void Close() override { Opened = false; }
  TCapabilityList InitDefaultRealDataset() override;
  std::string DriverName() const override;
  TEngineDatabase& Database() override;
  std::vector<std::string> TableNames() override;
  const TEngineMetaJoin* NewMetaJoin(const TEngineMetaDataset& table1,
                                     const TEngineMetaDataset& table2, TJoinKind kind,
                                     const std::vector<TEngineJoinItem>& items) override;

  std::string ConnectorName() const;
  std::string DatabaseName() const;
  // The query ran since its text last changed.
  bool Opened = false;

 private:
  TMetaView& view_;
  bool local_;
  std::unique_ptr<TDictEngineDatabase> database_;
  std::string driver_;
};

// The rows of a trial run, each value as text.
struct TSqlRunResult {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

class TSqlEditorSession {
 public:
  // Works on a clone of `given`, which never changes.
  TSqlEditorSession(TMetaView& given, bool local, TSqlEditorWindow* window = nullptr);
  ~TSqlEditorSession();

  TSqlBuilder& Builder() { return *builder_; }
  TMetaView& WorkingView() { return *working_; }
  TMetaViewQuery& Query() { return *query_; }
  // The working view's text, lines joined with CR LF.
  std::string Text() const;
  bool TextChanged() const;

  // Text to model: the text's lines go to the view (empty lines dropped,
  // tabs made blanks), an undo state is saved, and the text is parsed.
  void ApplyText(const std::string& text);
  // Manual mode: the text's lines go to the view as they are typed (empty
  // lines dropped, tabs made blanks), so that a run and OK take them; the
  // model is left as it was and no undo state is saved.
  void TakeUnparsedText(const std::string& text);
  // Parses the working view's text; a failure hides the model and, for a
  // connector that parses locally, is kept as the error text.
  void ParseText();
  // Model to text with an undo state; the builder's refusal comes back as
  // the status text (empty when none), the model is kept.
  std::string ApplyModel();

  // Adds a database table (8104 without one), joined to a query table when
  // the dictionary joins them; the only table gets all its columns.
  TQbTable& AddTable(const std::string& name);
  // Removes a table; the only one clears the query.
  void RemoveTable(TQbTable& table);
  // Replaces each column that fits by its aggregate; false when none fits.
  bool AddAggregate(const std::vector<TQbField*>& columns, TSqlAggregate aggregate);
  void Undo();
  void Redo();

  // Runs the query (199 for a result column name with ",", "\"" or ".");
  // empty builder columns take the result's types; the view's columns
  // become the result's, with the dictionary columns of the SELECT list as
  // models (a text the pages cannot show: the tables' columns of the same
  // names).
  TSqlRunResult Run(std::size_t maxRows = 100000);

  TSqlModeLook Mode() const;
  bool ModelShown = false;
  std::string ErrorText;

  // Hands the working view over (the caller owns it); none when the text
  // did not change.
  TMetaView* TakeView();

 private:
  void DescribeViewColumns(const std::vector<std::string>& columns);
  TMetaView& given_;
  TMetaView* working_;
  std::unique_ptr<TMetaViewQuery> query_;
  std::unique_ptr<TSqlBuilder> builder_;
};

}  // namespace qy
