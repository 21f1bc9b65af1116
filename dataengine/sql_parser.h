// The SELECT parser: turns the text of one SELECT statement into the query
// model (query_model.h), or refuses it with a numbered message that points at
// the offending segment. Abstract: descendants give the table and restriction
// classes and answer questions about their database.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dataengine/query_model.h"
#include "dataengine/sql_tokens.h"
#include "dataengine/sql_types.h"

namespace qy {

class TQClause;
class TSelectClause;
class TFromClause;
class TLogicalClause;
class TGroupClause;
class TOrderClause;
class TJoinClause;

// A capability list: "name=value" lines describing a connector's SQL dialect.
using TCapabilityList = std::vector<std::string>;
// The value of a capability (the rest of the line after the first "="); the
// name is compared without regard to case; empty when the name is missing.
std::string CapabilityValue(const TCapabilityList& list, std::string_view name);

class TSqlParser {
 public:
  TSqlParser();
  virtual ~TSqlParser();
  TSqlParser(const TSqlParser&) = delete;
  TSqlParser& operator=(const TSqlParser&) = delete;

  // --- Virtual operations ---
  // Creates a segment of the text from `start` to `end` and appends it.
  virtual TQSegment* NewSegment(int start, int end);
  // Parses Text into the model; raises the parse messages (2577 to 2599...).
  virtual void Parse();
  // Empties the whole model.
  virtual void Clear();
  // Creates a column of the parser's field class on `table`.
  virtual TQField* NewField(const std::string& name, TDataType dataType, TQTable* table);
  // A new join of the two tables (220 for a self-join the database refuses).
  virtual TQJoin* NewJoin(TQTable* table1, TQTable* table2);
  // A query table of the descendant's class (its fields not loaded yet).
  virtual std::unique_ptr<TQTable> CreateTable(const std::string& name, bool registered) = 0;
  // A restriction of the descendant's class on `field`, appended to `filter`.
  virtual TQRestriction* CreateRestriction(TQField* field, TQFilter* filter) = 0;
  // The database's name; an empty name makes Parse do nothing.
  virtual std::string GetDatabaseName() = 0;
  // The names of the database's tables, in which FROM names are looked up.
  virtual const std::vector<std::string>& GetTableNames() = 0;
  // The database driver whose capabilities apply.
  virtual std::string GetDriverName() = 0;

  // --- Model operations ---
  // Creates a registered table through CreateTable, loads its fields and
  // appends it to Tables.
  TQTable* AddTable(const std::string& name);
  // Removes a table from Tables and frees it.
  void FreeTable(TQTable* table);
  TQJoin* FindJoin(const TQTable* t1, const TQTable* t2) const;
  TQTable* FindTable(std::string_view name) const;
  TQTable* GetTable(int i) const { return Tables.at(std::size_t(i)).get(); }
  int TableCount() const { return int(Tables.size()); }
  // Appends a join made by NewJoin (freeing a join that already links the
  // two tables) and sets its kind to jkInner.
  TQJoin* AddJoin(std::unique_ptr<TQJoin> join);
  // Removes a join from Joins and frees it.
  void FreeJoin(TQJoin* join);
  // A new filter appended to Filters.
  TQFilter* NewFilter();
  // Removes a filter from Filters and frees it.
  void FreeFilter(TQFilter* filter);
  TQParam* FindParam(std::string_view name) const;
  // The first column of that name (without regard to case) in Tables order.
  TQField* FindColumn(std::string_view name);
  // Called when tables or their fields change.
  void ColumnsChanged() { columnIndexValid_ = false; }
  int IndexOfSelectAlias(std::string_view alias) const;
  void Changed() { Parsed = false; }
  [[noreturn]] void RaiseParseError(std::int32_t code, const std::string& detail,
                                    const TQSegment* segment);
  void CreateClauses();
  void FreeClauses();
  void AssignDefaultAliases();

  // --- Tokens and parsing ---
  // Cuts Text into segments (2590 for an unterminated quote).
  void Tokenize();
  void SetCapabilities(const TCapabilityList& list);
  // The name without the default extension and the owner prefix, as the
  // capabilities ask.
  std::string CleanTableName(std::string_view name) const;
  TQSegment* GetSegment(int i) const { return Segments.at(std::size_t(i)).get(); }
  int SegmentCount() const { return int(Segments.size()); }
  TJoinClause* NewJoinClause(TJoinKind kind);

  // --- Model ---
  std::unique_ptr<TQTable> ComputedTable;          // computed select-list columns
  std::vector<std::unique_ptr<TQClause>> Clauses;  // during a parse
  std::vector<std::string> ClauseTexts;  // SELECT, FROM + joins, WHERE, GROUP + HAVING, ORDER
  bool Distinct = false;
  TFromClause* FromClause = nullptr;
  TGroupClause* GroupClause = nullptr;
  std::vector<TQField*> GroupFields;
  TLogicalClause* HavingClause = nullptr;
  std::unique_ptr<TQFilter> HavingFilter;  // one AND-group; not in Filters
  std::vector<TJoinClause*> JoinClauses;
  std::vector<std::unique_ptr<TQJoin>> Joins;
  bool OldNames = false;
  TOrderClause* OrderClause = nullptr;
  std::vector<TQFieldEntry> OrderFields;  // Text "A" or "D"
  std::vector<std::unique_ptr<TQParam>> Params;
  int Current = 0;
  TSelectClause* SelectClause = nullptr;
  std::vector<TQFieldEntry> SelectFields;  // Text: the column alias
  bool SelectStar = false;
  std::vector<std::unique_ptr<TQTable>> Tables;  // FROM order
  TLogicalClause* WhereClause = nullptr;
  std::vector<std::unique_ptr<TQFilter>> Filters;  // OR-ed AND-groups
  int ErrorSegment = -1;
  std::vector<std::unique_ptr<TQSegment>> Segments;
  bool Parsed = false;
  std::string Text;  // the statement

  // --- Capability values ---
  std::string BooleanFormat;
  std::string ConstDelimiter = "\"";
  std::string DateDelimiter = "\"";
  std::string DateFormat;
  std::string DateSeparator;
  std::string DecimalSeparator;
  bool DropDefaultExtensions = false;
  bool DropTableOwner = false;
  std::string FileExtension;  // upper case
  TJoinKinds JoinKinds = 0;
  std::string NameDelimiterOpen = "\"";
  std::string NameDelimiterClose = "\"";
  bool SupportsAutojoins = false;
  bool SupportsFormulae = false;
  std::string ThousandSeparator;
  std::string TimeSeparator;
  // Indexed by TSQLOperator; the sqNone entry holds the DISTINCT capability.
  std::array<bool, kSqlOperatorCount> Supports;

 protected:
  // Frees the whole model without creating a new ComputedTable (for Clear
  // and for destructors, where CreateTable can no longer be called).
  void FreeModel();

 private:
  void Split(TQClause* clause, int first);
  // Upper-cased column name -> first column of that name, built on demand.
  std::unordered_map<std::string, TQField*> columnIndex_;
  bool columnIndexValid_ = false;
  void BuildClauses();
};

}  // namespace qy
