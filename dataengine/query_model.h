// Query object model of a parsed SELECT: query tables and their columns,
// joins made of field pairs, filters (AND-groups of restrictions, OR-ed
// together), restrictions and parameters. Everything belongs to one
// TSqlParser, which fills it from SQL text; its descendants edit or run it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataengine/sql_types.h"
#include "lib/value.h"

namespace qy {

class TSqlParser;
class TQTable;
class TQJoin;
class TQFilter;
class TQRestriction;

// Aggregate of a query column: 0..4 the aggregate functions (keyword code
// minus the code of AVG), 5 an aggregate of an expression, 6 an expression,
// 7 a plain column.
enum TQAggregate : std::uint8_t {
  agAvg = 0,
  agCount = 1,
  agMin = 2,
  agMax = 3,
  agSum = 4,
  agOfExpression = 5,
  agExpression = 6,
  agNone = 7,
};

// A column of a query table (or a computed column of the parser's
// ComputedTable). Created through TSqlParser::NewField; owned by its table.
class TQField {
 public:
  TQField(std::string name, TDataType dataType, TQTable* table);
  virtual ~TQField();
  TQField(const TQField&) = delete;
  TQField& operator=(const TQField&) = delete;

  // Called when an aggregate column is made of `aggregated` (nothing here).
  virtual void AssignSource(TQField* aggregated);
  // Letters, digits, "_", "$" and "%" only (43); unique in the select list (2599).
  virtual void SetAlias(const std::string& alias);
  virtual void SetGrouped(bool grouped);
  // 0 removes the column from ORDER BY, 1 ascending, 2 descending.
  virtual void SetOrder(int direction);
  virtual void SetSelected(bool selected);

  int OrderDirection() const;
  bool IsGrouped() const;
  TQRestriction* FindRestriction(const TQFilter& filter) const;
  // The alias a selected column without "AS" gets after a parse.
  std::string DefaultAlias() const;
  // No other select-list column carries `alias` (without regard to case).
  bool AliasIsFree(std::string_view alias) const;

  TQField* AggregatedField = nullptr;
  std::string Expression;
  std::uint8_t Aggregate = agNone;
  TDataType DataType = dtUnknown;
  std::string Alias;
  int Index = 0;
  int JoinCount = 0;
  std::string Name;
  bool HasAlias = false;
  bool Selected = false;
  TSqlParser* Parser = nullptr;
  TQTable* Table = nullptr;
};

// Raises 1171 unless the two fields may be compared in a join.
void CheckJoinFieldTypes(const TQField* left, const TQField* right);

// A table of the query. Descendants load their columns in LoadFields.
class TQTable {
 public:
  // `registered` tables hold a field list; the parser puts a named registered
  // table in its Tables list (TSqlParser::AddTable).
  TQTable(TSqlParser* parser, bool registered, std::string name);
  virtual ~TQTable();
  TQTable(const TQTable&) = delete;
  TQTable& operator=(const TQTable&) = delete;

  // Creates the table's columns through TSqlParser::NewField.
  virtual void LoadFields() = 0;

  int FieldCount() const { return int(Fields.size()); }
  TQField* GetField(int i) const { return Fields.at(std::size_t(i)).get(); }
  // Without regard to case; a name that begins with the name delimiter loses
  // its delimiters first.
  TQField* FindField(std::string_view name) const;
  // As FindField; an empty name matches any field; the type must equal
  // `dataType` unless it is dtUnknown.
  TQField* FindTypedField(std::string_view name, TDataType dataType) const;
  int JoinCount() const;
  int TableIndex() const;
  // Appends a field made by TSqlParser::NewField; sets its Index.
  TQField* AddField(std::unique_ptr<TQField> field);

  std::vector<std::unique_ptr<TQField>> Fields;  // field order; owned
  TQJoin* LinkJoin = nullptr;  // the join that links this table into the join tree
  std::string Alias;
  TSqlParser* Parser = nullptr;
  std::string Name;  // as the database's table list writes it
  bool Registered = false;
};

// One compared field pair of a join; LeftField belongs to the join's Left.
class TQJoinItem {
 public:
  explicit TQJoinItem(TQJoin* join) : Join(join) {}
  ~TQJoinItem();
  TQJoinItem(const TQJoinItem&) = delete;
  TQJoinItem& operator=(const TQJoinItem&) = delete;

  void SetLeftField(TQField* field);
  void SetRightField(TQField* field);

  TQField* LeftField = nullptr;
  TQField* RightField = nullptr;
  TQJoin* Join = nullptr;
  TJoinOperator Operator = joEqual;
};

// A join between two query tables. Created through TSqlParser::NewJoin and
// owned by the parser's Joins list.
class TQJoin {
 public:
  TQJoin(TSqlParser* parser, TQTable* left, TQTable* right);
  virtual ~TQJoin();
  TQJoin(const TQJoin&) = delete;
  TQJoin& operator=(const TQJoin&) = delete;

  // Appends the pair "first op second"; when `first` is not a column of Left,
  // the sides are exchanged and the operator reversed so the item still
  // reads LeftField op RightField.
  TQJoinItem* AddItem(TQField* first, TJoinOperator op, TQField* second);
  void ClearItems();
  TQJoinItem* GetItem(int i) const { return Items.at(std::size_t(i)).get(); }
  int ItemCount() const { return int(Items.size()); }
  int IndexOfField(const TQField* field) const;
  // Raises 2589 for an outer kind that the capabilities exclude.
  void SetKind(TJoinKind kind);
  // Exchanges the tables, the pairs and the direction of an outer join.
  void Reverse();
  // Decides whether this join is a table's link in the join tree.
  void UpdateLink();

  bool Active = false;  // some table's LinkJoin: written as a JOIN clause
  std::vector<std::unique_ptr<TQJoinItem>> Items;
  TJoinKind Kind = jkInner;
  TSqlParser* Parser = nullptr;
  TQTable* Left = nullptr;
  TQTable* Right = nullptr;

 private:
  void Link(TQTable* table);
};

// An AND-group of restrictions. The parser's Filters are OR-ed.
class TQFilter {
 public:
  explicit TQFilter(TSqlParser* parser) : Parser(parser) {}
  ~TQFilter();
  TQFilter(const TQFilter&) = delete;
  TQFilter& operator=(const TQFilter&) = delete;

  // Frees the restrictions.
  void Clear();
  // Leaves the parser's Filters and is freed, unless it is the last filter
  // (or not in Filters at all, as the HAVING filter).
  void DeleteFilter();
  void DeleteFieldRestrictions(const TQField* field);
  bool AllMatch() const;
  void PrepareAll();

  TQRestriction* Add(std::unique_ptr<TQRestriction> restriction);
  // Removes and frees one restriction.
  void Remove(TQRestriction* restriction);
  int Count() const { return int(Restrictions.size()); }
  TQRestriction* GetItem(int i) const { return Restrictions.at(std::size_t(i)).get(); }

  std::vector<std::unique_ptr<TQRestriction>> Restrictions;
  TSqlParser* Parser = nullptr;
};

// Kind of the values of a restriction.
enum TQValueKind : std::uint8_t { vkConstants = 0, vkParameters = 1, vkExpression = 2, vkNone = 3 };

// A restriction on one column. Created through TSqlParser::CreateRestriction.
class TQRestriction {
 public:
  TQRestriction(TQFilter* filter, TQField* field) : Field(field), Filter(filter) {}
  virtual ~TQRestriction() = default;
  TQRestriction(const TQRestriction&) = delete;
  TQRestriction& operator=(const TQRestriction&) = delete;

  virtual bool Evaluate() = 0;
  virtual void Prepare() = 0;
  // Leaves its filter (an emptied filter is deleted) and is freed.
  void Delete();

  TQField* Field = nullptr;
  TQFilter* Filter = nullptr;
  std::uint8_t ValueKind = vkConstants;
  TSQLOperator Operator = sqNone;
  std::vector<std::string> Values;  // as written: delimiters and parameter colon included
};

// A parameter of the statement (":Name").
struct TQParam {
  TQParam(std::string name, TDataType dataType) : DataType(dataType), Name(std::move(name)) {}
  TDataType DataType;
  std::string Name;  // without the colon
  TValue Value;      // null until given
  // Reads a value given as text in the internal format, as the parameter's
  // type (a parameter of no known type keeps the text).
  void SetText(std::string_view text) {
    Value = TValue::FromInternal(text, DataType == dtUnknown ? dtString : DataType);
  }
};

// A text with its object, as the parser's select and order lists hold them.
struct TQFieldEntry {
  std::string Text;
  TQField* Field = nullptr;
};

}  // namespace qy
