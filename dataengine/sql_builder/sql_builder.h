// TSqlBuilder: the SELECT parser behind the visual SQL editor. It ties the
// query model to the dictionary (tables are dictionary tables, columns
// dictionary columns, joins may come from dictionary joins), writes the SQL
// text of the model back into the view it edits, and keeps the undo and redo
// history of that text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataengine/engine/engine_services.h"
#include "dataengine/sql_parser.h"

namespace qy {

class TSqlBuilder;
class TQbTable;

// "Avg", "Count", "Min", "Max", "Sum" for aggregate codes 0 to 4.
std::string_view AggregateName(int code);

// The dictionary view whose SQL a builder edits, with its database.
class TSqlBuilderView {
 public:
  virtual ~TSqlBuilderView() = default;
  virtual std::vector<std::string> Sql() const = 0;
  virtual void SetSql(const std::vector<std::string>& lines) = 0;
  // The view belongs to a report: its query may compare one column with :LINK.
  virtual bool IsLocal() const = 0;
  // The type of the view's link parameter, dtUnknown for none.
  virtual void SetLinkType(TDataType type) = 0;
  virtual void Close() = 0;
  // Binds the view's real dataset; the capability list of its main cursor.
  virtual TCapabilityList InitDefaultRealDataset() = 0;
  // The driver of the main cursor of the view's real dataset.
  virtual std::string DriverName() const = 0;
  virtual TEngineDatabase& Database() = 0;
  // The names of the database's tables.
  virtual std::vector<std::string> TableNames() = 0;
  // A new dictionary join with an empty name between two tables of the
  // database, of that kind and with those column pairs.
  virtual const TEngineMetaJoin* NewMetaJoin(const TEngineMetaDataset& table1,
                                             const TEngineMetaDataset& table2, TJoinKind kind,
                                             const std::vector<TEngineJoinItem>& items) = 0;
};

// A visual part of a query table made by the SQL editor (its select, from
// and where parts); the builder only tells it to show, hide and refresh.
// The editor's classes hold the control that shows the part.
class TVisualTableAncestor {
 public:
  explicit TVisualTableAncestor(TQbTable* table) : Table(table) {}
  virtual ~TVisualTableAncestor() = default;
  virtual void Show() {}
  virtual void Hide() {}
  virtual void Refresh() {}

  TQbTable* Table = nullptr;
};

// What the builder needs of the SQL editor window.
class TSqlEditorWindow {
 public:
  virtual ~TSqlEditorWindow() = default;
  // Gives a new named table its three visual parts.
  virtual void AddVisualTables(TQbTable& table) = 0;
};

class TQbField : public TQField {
 public:
  TQbField(const std::string& name, TDataType dataType, TQTable* table);
  ~TQbField() override;

  void AssignSource(TQField* aggregated) override;
  // Accents removed and other characters than ASCII letters, digits, "$"
  // and "%" made "_"; a cleaned alias counts as explicit.
  void SetAlias(const std::string& alias) override;
  void SetGrouped(bool grouped) override;
  void SetOrder(int direction) override;
  void SetSelected(bool selected) override;

  // A new selected column of the computed table: aggregate `mode` (0 to 4) of this one.
  TQbField* AddAggregate(int mode);
  std::string SqlName() const;
  std::string SqlText() const;
  // The dictionary column's description in the current language, else the name.
  std::string DisplayName() const;
  // As the editor's order lists show the column.
  std::string Caption() const;
  TSqlBuilder& Builder() const;

  // The dictionary column; none for a column of the computed table.
  const TEngineMetaField* MetaField = nullptr;
};

class TQbTable : public TQTable {
 public:
  // A named table's dictionary table must exist (39 "Table inconnue").
  TQbTable(TSqlBuilder* builder, bool registered, const std::string& name);
  ~TQbTable() override;

  void LoadFields() override;
  // The first character of the name, numbered while it is taken.
  void UpdateAlias();
  std::string SqlName() const;
  // A join to another query table from the dictionary's joins; true when found.
  bool AddDictionaryJoin();
  // The computed table has no name.
  bool Hidden() const { return Name.empty(); }
  void ShowVisuals();
  void HideVisuals();
  void RefreshVisuals();
  TSqlBuilder& Builder() const;

  TEngineMetaDataset* MetaDataset = nullptr;
  std::unique_ptr<TVisualTableAncestor> FromPart, SelectPart, WherePart;
};

// A Windows colour value (red in the low byte).
using TColorRef = std::uint32_t;
constexpr int kJoinColorCount = 12;
// The colours join lines take in turn.
extern const std::array<TColorRef, kJoinColorCount> kJoinColors;

class TQbJoin : public TQJoin {
 public:
  TQbJoin(TSqlBuilder* builder, TQTable* left, TQTable* right);

  // The items and kind of a dictionary join between the two tables.
  void AssignFromMetaJoin(const TEngineMetaJoin& join);
  // Stores the join in the dictionary (a self-join only where the database
  // supports it: 220).
  const TEngineMetaJoin* MakeMetaJoin() const;
  TQTable* OtherTable(const TQTable* table) const;
  // The condition as the builder writes it.
  std::string ConditionText() const;

  TColorRef Color = 0;
  std::int32_t Offset = 0;
};

class TQbRestriction : public TQRestriction {
 public:
  using TQRestriction::TQRestriction;
  bool Evaluate() override { return true; }
  void Prepare() override {}

  // The values from what the user typed: parameter names cleaned and given
  // their colon, constants checked against the column's type and written in
  // the connection's format between its delimiters.
  void SetDisplayValues(const std::vector<std::string>& texts);
  // The reverse, in the user's formats.
  void GetDisplayValues(std::vector<std::string>& list) const;
  // The caption of the condition for the editor.
  std::string MakeConditionText() const;
  // The condition after the column in SQL: operator and values.
  std::string SqlCondition() const;
};

class TSqlBuilder : public TSqlParser {
 public:
  // The undo list keeps this many texts.
  static constexpr std::size_t kUndoDepth = 21;

  explicit TSqlBuilder(TSqlEditorWindow* editor = nullptr);
  ~TSqlBuilder() override;

  // Binds the builder to the view it edits.
  void AssignMetaDataset(TSqlBuilderView& view);
  // The view's SQL lines as one text.
  std::string GetSqlText() const;

  void Parse() override;
  TQField* NewField(const std::string& name, TDataType dataType, TQTable* table) override;
  TQJoin* NewJoin(TQTable* table1, TQTable* table2) override;
  std::unique_ptr<TQTable> CreateTable(const std::string& name, bool registered) override;
  TQRestriction* CreateRestriction(TQField* field, TQFilter* filter) override;
  std::string GetDatabaseName() override;
  const std::vector<std::string>& GetTableNames() override;
  std::string GetDriverName() override;

  // Writes the view's SQL from the model and saves an undo state.
  void MakeSql();
  // Tokenizes `text` without touching the model (raises tokenizer errors).
  void CheckSqlText(const std::string& text);
  // The segments of the last CheckSqlText (after a failure, those scanned
  // up to it); the model's own segments stay in Segments.
  const std::vector<std::unique_ptr<TQSegment>>& ScannedSegments() const {
    return scratchSegments_;
  }

  void SaveUndoState();
  void Undo();
  void Redo();
  bool CanUndo() const { return UndoList.size() > 1; }
  bool CanRedo() const { return !RedoList.empty(); }

  TQbTable* GetQbTable(int index) const;
  void SetLinkField(TQbField* field);
  // Two free parameter names, each cut to its maximum length.
  void ProposeParamNames(std::string& first, std::size_t firstMax, std::string& second,
                         std::size_t secondMax);
  void UpdateTableAliases();

  bool IsReservedWord(std::string_view word) const;
  const std::string& OperatorCaption(TSQLOperator op) const { return operatorCaptions_.at(op); }
  TSqlBuilderView* View() const { return view_; }

  TSqlEditorWindow* EditorWindow = nullptr;
  std::int32_t JoinColorCounter = -1;
  std::vector<std::string> PreviousClauseTexts;
  TQbField* LinkField = nullptr;
  TEngineDatabase* Database = nullptr;
  std::vector<std::string> TableNames;
  // 0 SELECT, 1 FROM with joins, 2 WHERE, 3 GROUP BY with HAVING, 4 ORDER BY; -1 none.
  std::int32_t FirstChangedClause = -1;
  std::vector<std::string> RedoList;  // newest first
  std::vector<std::string> UndoList;  // newest first

 private:
  void SetViewText(const std::string& text);
  void CheckLinkParameter();

  TSqlBuilderView* view_ = nullptr;
  std::vector<std::string> reservedWords_;  // upper case, sorted
  std::array<std::string, kSqlOperatorCount> operatorCaptions_;
  std::vector<std::unique_ptr<TQSegment>> scratchSegments_;
};

// The ORDER BY of a view's query: for each entry its direction ("A" or "D")
// and its column's position in the select list. False on any failure (the
// list then holds what was found so far).
bool FindSqlQueryOrderCriteria(TSqlBuilderView& view,
                               std::vector<std::pair<std::string, int>>& list);

}  // namespace qy
