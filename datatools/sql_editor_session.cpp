/*
 * Keeps a dictionary view's SQL text and the builder's model of it in step, with no window needed.
 * Edits land on a clone of the given view: typed text goes to the clone and is then parsed into
 * the model, while changes to the model are written back as text. Both directions, like undo and
 * redo, clear the flag saying the query has run, and only a complete run sets it. That flag,
 * whether the model is shown and the kept error text together decide the mode. The builder works
 * through an adapter that refers to the clone, so the clone must outlive both.
 */
#include "datatools/sql_editor_session.h"

#include <algorithm>

#include "dataengine/engine/host/engine_dictionary.h"
#include "env/db_fields.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_join.h"
#include "env/dictionary/meta_table.h"
#include "env/environment.h"
#include "env/real_dataset.h"
#include "lib/messages.h"
#include "platform/utf8.h"

namespace qy {

// --- The view as the builder sees it ----------------------------------------

TMetaViewQuery::TMetaViewQuery(TMetaView& view, bool local)
    : view_(view),
      local_(local),
      database_(std::make_unique<TDictEngineDatabase>(*view.Database)) {}

// Defined here because the header only forward-declares the type held by `database_`, and
// destroying a unique_ptr needs the complete type.
TMetaViewQuery::~TMetaViewQuery() = default;

std::vector<std::string> TMetaViewQuery::Sql() const { return view_.Sql; }

// New text makes an earlier run stale, so the flag drops even when the lines are the same as
// before.
void TMetaViewQuery::SetSql(const std::vector<std::string>& lines) {
  view_.SetSql(lines);
  Opened = false;
}

void TMetaViewQuery::SetLinkType(TDataType type) { view_.LinkType = type; }

std::string TMetaViewQuery::ConnectorName() const { return view_.Database->GetConnectorName(); }
std::string TMetaViewQuery::DatabaseName() const { return view_.Database->Name; }

// Logs in with a short-lived dataset just to read the driver's capabilities. It also fills
// `driver_`, so DriverName() is empty until this has been called.
TCapabilityList TMetaViewQuery::InitDefaultRealDataset() {
  TRealDataset dataset;
  dataset.DoLogin(ConnectorName(), DatabaseName(), nullptr);
  const TLines caps = dataset.MainCursor().DriverCapabilities;
  driver_ = TEnvironment::ValueOf(caps, "Driver");
  dataset.Close();
  return {caps.begin(), caps.end()};
}

std::string TMetaViewQuery::DriverName() const { return driver_; }

TEngineDatabase& TMetaViewQuery::Database() { return *database_; }

std::vector<std::string> TMetaViewQuery::TableNames() {
  std::vector<std::string> names;
  for (const TMetaObject* table : view_.Database->Tables->Children) names.push_back(table->Name);
  return names;
}

// The tables are found again by name in the view's dictionary, and the join is created there
// without a name and marked temporary. The const_casts are needed because the builder hands over
// read-only fields while AddItem takes modifiable ones.
const TEngineMetaJoin* TMetaViewQuery::NewMetaJoin(const TEngineMetaDataset& table1,
                                                   const TEngineMetaDataset& table2, TJoinKind kind,
                                                   const std::vector<TEngineJoinItem>& items) {
  TMetaDatabase& database = *view_.Database;
  auto* join = new TMetaJoin("", database.Joins);
  join->Temporary = true;
  join->SetTable1(&database.TableByName(table1.Name()));
  join->SetTable2(&database.TableByName(table2.Name()));
  join->SetKind(kind);
  for (const TEngineJoinItem& item : items)
    join->AddItem(const_cast<TMetaField*>(item.Column1->DictionaryField()), item.Operator,
                  const_cast<TMetaField*>(item.Column2->DictionaryField()));
  return database_->Adapt(join);
}

// --- The session --------------------------------------------------------------

TSqlEditorSession::TSqlEditorSession(TMetaView& given, bool local, TSqlEditorWindow* window)
    : given_(given), working_(given.CreateClone()) {
  // The order matters: the builder is bound to the query, and the text is parsed before the first
  // undo state is saved.
  query_ = std::make_unique<TMetaViewQuery>(*working_, local);
  builder_ = std::make_unique<TSqlBuilder>(window);
  builder_->AssignMetaDataset(*query_);
  ParseText();
  builder_->SaveUndoState();
}

// Torn down from user to used: builder, adapter, then clone. After TakeView() `working_` is null
// and the view is left to its new owner.
TSqlEditorSession::~TSqlEditorSession() {
  builder_.reset();
  query_.reset();
  if (working_) working_->Delete();
}

std::string TSqlEditorSession::Text() const { return builder_->GetSqlText(); }

bool TSqlEditorSession::TextChanged() const { return working_->Sql != given_.Sql; }

// The undo state is saved before parsing, so text that fails to parse still gets one.
void TSqlEditorSession::ApplyText(const std::string& text) {
  query_->SetSql(CleanSqlLines(text));
  builder_->SaveUndoState();
  ParseText();
}

void TSqlEditorSession::TakeUnparsedText(const std::string& text) {
  query_->SetSql(CleanSqlLines(text));
}

void TSqlEditorSession::ParseText() {
  ErrorText.clear();
  try {
    builder_->Parse();
    // Without ORDER BY the parser orders the rows by the GROUP BY columns
    // (as the file connectors run the query); the editor's model keeps
    // only the clauses the text has, so that writing it adds none.
    if (builder_->ClauseTexts.size() > 4 && builder_->ClauseTexts[4].empty())
      builder_->OrderFields.clear();
    ModelShown = true;  // an empty text is an empty model
  } catch (const ECorvalenError& error) {
    ModelShown = false;
    // With other connectors the error text stays empty: the server may accept SQL that this parser
    // cannot read, so the query waits to be validated by a run.
    if (ParsesLocally(query_->ConnectorName())) ErrorText = utf8::Left(error.what(), 255);
  }
}

// A refusal is returned, not thrown, and the model stays shown so the user can go on correcting
// it.
std::string TSqlEditorSession::ApplyModel() {
  std::string status;
  try {
    builder_->MakeSql();
  } catch (const ECorvalenError& error) {
    status = error.what();
  }
  query_->Opened = false;
  ModelShown = true;
  return status;
}

TQbTable& TSqlEditorSession::AddTable(const std::string& name) {
  if (name.empty()) RaiseError(Msg::SelectTableFirst);
  auto& table = static_cast<TQbTable&>(*builder_->AddTable(name));
  table.AddDictionaryJoin();
  table.ShowVisuals();
  // The count already includes the new table, so 1 means the query was empty before.
  if (builder_->Tables.size() == 1)
    for (const auto& field : table.Fields) field->SetSelected(true);
  // Tables left without a join are offered the dictionary's joins too.
  for (std::size_t i = 1; i < builder_->Tables.size(); ++i) {
    auto* other = static_cast<TQbTable*>(builder_->Tables[i].get());
    if (other == &table || other->Hidden()) continue;
    // Looked up afresh for each table, so a join added earlier in this loop counts. With A joined
    // to the new table C and B joined to nothing, only B is tried again.
    const bool joined =
        std::any_of(builder_->Joins.begin(), builder_->Joins.end(),
                    [&](const auto& j) { return j->Left == other || j->Right == other; });
    if (!joined) other->AddDictionaryJoin();
  }
  builder_->UpdateTableAliases();
  ApplyModel();
  return table;
}

// Hidden tables are neither removed nor counted: with one hidden and one named table, `named` is 1
// and the whole query is cleared. Otherwise the table is freed, so the caller must not use the
// reference afterwards.
void TSqlEditorSession::RemoveTable(TQbTable& table) {
  if (table.Hidden()) return;
  std::size_t named = 0;
  for (const auto& t : builder_->Tables)
    if (!static_cast<TQbTable&>(*t).Hidden()) ++named;
  if (named <= 1) {
    ApplyText("");
    return;
  }
  builder_->FreeTable(&table);
  ApplyModel();
}

bool TSqlEditorSession::AddAggregate(const std::vector<TQbField*>& columns,
                                     TSqlAggregate aggregate) {
  bool added = false;
  for (TQbField* column : columns) {
    if (!AggregateFits(aggregate, column->DataType)) continue;
    // The plain column is unselected first, so the aggregate takes its place instead of appearing
    // beside it.
    column->SetSelected(false);
    column->AddAggregate(aggregate);
    added = true;
  }
  if (added) ApplyModel();
  return added;
}

// Parses directly instead of going through ApplyText(), which would save a new undo state in the
// middle of undoing.
void TSqlEditorSession::Undo() {
  builder_->Undo();
  query_->Opened = false;
  ParseText();
}

void TSqlEditorSession::Redo() {
  builder_->Redo();
  query_->Opened = false;
  ParseText();
}

TSqlRunResult TSqlEditorSession::Run(std::size_t maxRows) {
  TSqlRunResult result;
  try {
    TRealDataset dataset;
    dataset.DoLogin(query_->ConnectorName(), query_->DatabaseName(), nullptr);
    dataset.SetSqlText(Text());
    dataset.Open();
    for (int i = 0; i < dataset.GetFieldCount(); ++i)
      result.columns.push_back(dataset.GetFields(i).Name);
    // Checked before any row is read or any column type filled in, so a refused name leaves the
    // builder's columns untouched.
    if (const std::string* bad = ForbiddenColumnName(result.columns))
      RaiseError(Msg::ForbiddenColumnNameChar, *bad);
    for (int i = 0; i < dataset.GetFieldCount(); ++i) {
      // Columns are matched by position. The result can have more than the model, for instance
      // when the text could not be parsed, and the extra ones are skipped.
      if (std::size_t(i) >= builder_->SelectFields.size()) break;
      TQField& column = *builder_->SelectFields[std::size_t(i)].Field;
      if (column.DataType == dtUnknown) column.DataType = dataset.GetFields(i).DataType;
    }
    // A `maxRows` of 0 still returns the column names, with no rows.
    for (dataset.First(); !dataset.GetEOF() && result.rows.size() < maxRows; dataset.Next()) {
      auto& row = result.rows.emplace_back();
      for (int i = 0; i < dataset.GetFieldCount(); ++i)
        row.push_back(dataset.GetFields(i).GetAsString());
    }
    dataset.Close();
    DescribeViewColumns(result.columns);
  } catch (const ECorvalenError& error) {
    // The text is kept for correction; the caller gets the exception as well as the stored
    // message.
    ModelShown = false;
    ErrorText = utf8::Left(error.what(), 255);
    throw;
  }
  query_->Opened = true;
  return result;
}

void TSqlEditorSession::DescribeViewColumns(const std::vector<std::string>& columns) {
  working_->Open();  // the view's columns become the result's
  if (!ModelShown) {
    working_->AssignDefaultFieldModels();
    return;
  }
  // A query the pages show: each result column's model is the dictionary
  // column the SELECT list has at its place.
  for (std::size_t i = 0; i < columns.size() && i < builder_->SelectFields.size(); ++i) {
    const auto* column = static_cast<const TQbField*>(builder_->SelectFields[i].Field);
    // A column without a dictionary field behind it gives null here, and its view field is then
    // left as Open() made it.
    const TMetaField* model = column->MetaField ? column->MetaField->DictionaryField() : nullptr;
    TMetaField* field = working_->FindField(columns[i]);
    if (model && field) field->SetModel(const_cast<TMetaField*>(model));
  }
}

TSqlModeLook TSqlEditorSession::Mode() const {
  return ComputeSqlMode(ModelShown, query_->Opened, ErrorText.empty());
}

// Call this last: the session's other methods still rely on the view that has been handed over.
TMetaView* TSqlEditorSession::TakeView() {
  if (!TextChanged()) return nullptr;
  TMetaView* view = working_;
  working_ = nullptr;
  return view;
}

}  // namespace qy
