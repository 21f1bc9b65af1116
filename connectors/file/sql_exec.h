// The SQL executor of the generic readers: a SELECT parser whose model is
// made of executable tables and restrictions. Each run opens the source
// tables, plans a join order of nested index look-ups, keeps the combinations
// that pass WHERE, groups and aggregates them into the reader's output table,
// moves HAVING onto the output table's filter and orders it by an index.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "connectors/file/packed_table.h"
#include "dataengine/sql_parser.h"
#include "lib/formats.h"
#include "lib/value.h"

namespace qy {

class TGenericReader;
class TGenericTable;

// SQL pattern match on texts already upper-cased: "%" any run, "_" one character.
bool LikeMatch(std::string_view subject, std::string_view pattern);

// A restriction that tests the current record of a generic table.
class TQxRestriction : public TQRestriction {
 public:
  TQxRestriction(TQFilter* filter, TQField* field);
  // The equality filter of a table (SetFilter): value converted at once.
  static TQxRestriction* CreateEqual(TGenericTable& table, const std::string& value,
                                     int fieldIndex);
  // A HAVING condition moved onto the output table.
  static TQxRestriction* CreateFrom(TGenericTable& output, const std::vector<std::string>& values,
                                    std::uint8_t valueKind, TSQLOperator op, int column);
  bool Evaluate() override;
  void Prepare() override;

  TGenericTable* GenericTable = nullptr;
  int FieldIndex = 0;
  TDataType DataType = dtUnknown;
  std::vector<std::string> Prepared;
  // The first two prepared values converted to the column's type (texts
  // upper-cased): the operand and, for BETWEEN, the upper bound.
  TValue Operand, Operand2;
  // Where a restriction without a column (HAVING) finds its parameters.
  const TSqlParser* ParamSource = nullptr;

 private:
  bool EvaluateValue();
  // Operand, Operand2, the IN list and zero_ from Prepared.
  void ConvertPrepared();
  // IN lists of numbers and date-times, compared as values (an integer
  // column's list is read as floats: 2.5 matches no integer).
  std::vector<TValue> inValues_;
  // What a nil number of the column reads as.
  TValue zero_;
  // A plain comparison of numbers (1) or none (kNoPlainCompare), and its
  // operands as numbers.
  static constexpr int kNoPlainCompare = 0;
  int plainCompare_ = kNoPlainCompare;
  long double operandLow_ = 0, operandHigh_ = 0;
};

class TSqlExec;

class TQxTable : public TQTable {
 public:
  TQxTable(TSqlExec* exec, std::string name, bool registered);
  ~TQxTable() override;
  void LoadFields() override;

  TGenericTable* GenericTable = nullptr;
  bool Owned = true;
  bool Fresh = false;
  std::string KeyFields;
  TQJoin* Join = nullptr;
  TQxTable* Parent = nullptr;
  TQxTable* Next = nullptr;
};

class TSqlExec : public TSqlParser {
 public:
  explicit TSqlExec(TGenericReader& reader);
  ~TSqlExec() override;

  std::unique_ptr<TQTable> CreateTable(const std::string& name, bool registered) override;
  TQRestriction* CreateRestriction(TQField* field, TQFilter* filter) override;
  std::string GetDatabaseName() override;
  const std::vector<std::string>& GetTableNames() override;
  std::string GetDriverName() override { return {}; }

  void SetSql(const std::string& text);
  void Execute();
  void CloseTables(bool raise);
  void ForgetTable(TGenericTable* table);

  TGenericReader& Reader;
  std::vector<TQField*> AggregateFields;
  std::vector<int> AggregateOutput;  // select-list position of each aggregate
  std::vector<TQxTable*> JoinOrder;
  std::string SortIndex;
  // A master index whose every key field is fixed by a WHERE equality, and
  // the restrictions that fix them, in key order.
  std::string RangeIndex;
  std::vector<TQxRestriction*> RangeValues;
  TQxTable* Master = nullptr;

 private:
  void PlanJoins();
  bool BuildJoinOrder(TQxTable* master, bool createIndexes);
  bool CanJoin(TQxTable* parent, TQxTable* child, bool createIndexes);
  bool ChooseSortIndex(TQxTable* table);
  bool TryRangeIndex(TQxTable* table);
  TQxRestriction* FindEqualityRestriction(const TGenericTable& table, int field) const;
  void LinkTables();
  void PrepareAggregates();
  // Each source table reads only the fields the query uses (ReadAllColumns
  // undoes it); nothing is limited when a column is computed.
  void LimitReadColumns();
  void ReadAllColumns() noexcept;
  void Fetch();
  bool FiltersMatch();
  // Positions the output on the group of the key record's values; false for a new group.
  bool FindGroup();
  void AddOrCountRow(bool newRow);
  // A row of plain columns put into the packed output as its bytes, without
  // the output record in between; false (nothing added) when a value is not
  // of its column's type, which the record's copy converts.
  bool AppendPlainRow();
  // A new group's row put into the packed output as its bytes: its columns
  // and its aggregates as they stand after the group's first row; false
  // (nothing added) when a value is not of its column's type.
  bool AppendGroupRow();
  // A query of plain columns of one table, read in its stored order without
  // condition: the table puts its rows straight into the packed output.
  // False, with nothing read, when the table cannot.
  bool PackSourceRows();
  void Accumulate(std::size_t k);
  // The key expressions of the output's group index and of its order.
  std::string GroupKeyExpression() const;
  std::string OrderKeyExpression() const;
  void SetGroupIndex();
  void SortOutput();
  void PrepareSums();
  // Grouping by hash (a packed output without HAVING): the group of the key
  // values in groupKeys_ positioned, or a new group due; false when a key
  // value cannot be hashed (it is then grouped through the index).
  void PrepareHashGroups();
  bool FindHashGroup(std::int64_t& row);
  void AddHashGroup(std::int64_t row);
  // `rowPending`: the current output row was filled and not yet posted.
  void LeaveHashGroups(bool rowPending);
  // The aggregates of a found group added where its row lies (sums of
  // floats and counts), without reading the row into a record.
  bool CanAccumulateInPlace() const;
  void AccumulateInPlace(std::int64_t row);
  // Per aggregate, what AccumulateInPlace does, worked out once.
  struct TInPlaceStep {
    TQAggregate Aggregate = agCount;
    int Position = 0;                  // the output column
    TDataType Type = dtUnknown;        // and its type
    const TQxTable* Source = nullptr;  // the aggregated column's table, field and type
    int Field = 0;
    TDataType SourceType = dtUnknown;
  };
  std::vector<TInPlaceStep> inPlaceSteps_;
  void PlanInPlace();
  // Per output column, what AppendGroupRow puts, worked out once: a plain
  // column's table, field and type (SameType: the table's field has it), or
  // the aggregate's step. Empty when some column cannot be put so.
  struct TGroupRowColumn {
    TDataType Type = dtUnknown;
    const TQxTable* Table = nullptr;
    int Field = 0;
    bool SameType = false;
    int Step = -1;  // the aggregate's place in inPlaceSteps_, -1 a plain column
  };
  std::vector<TGroupRowColumn> groupRowPlan_;
  void PlanGroupRow();
  std::vector<char*> cells_;  // the cells of the row AccumulateInPlace changes
  // A statement whose aggregates are counts and at most one float sum keeps
  // each group's count and the sum's bytes (as the row's cell holds them)
  // in one entry per output row, read and written there while rows are
  // added: adding to a known group touches this entry and not the row's
  // counter, cell pointers and cells. Count 0: not read from the row yet;
  // -1: added where the row lies (a cell of it is nil). SettleEntries writes
  // them into counts_ and the rows.
  struct TGroupEntry {
    std::int32_t Count = 0;
    unsigned char Sum[TPackedTable::kFloatBytes] = {};
    bool Changed = false;  // since the row was written
  };
  static_assert(sizeof(TGroupEntry) == 16);
  std::vector<TGroupEntry> entries_;
  // Orders of a GROUP BY on word slots whose aggregates the entries keep and
  // whose new rows are put from integer and date columns (with every row so
  // far put so): each order's keys, hash, added value and plain columns are
  // kept, its slot prefetched, and its group found kPendingOrders orders
  // later, in the orders' own sequence. The slots and entries of half a
  // million groups lie outside the caches: the misses of several orders then
  // overlap instead of following one another.
  static constexpr std::size_t kPendingOrders = 16;
  static constexpr std::size_t kPendingPlain = 4;
  struct TPendingOrder {
    std::uint64_t High = 0;
    std::uint32_t Low = 0;
    std::uint32_t Hash = 0;
    long double Value = 0;                    // the sum's addend
    std::uint64_t Plain[kPendingPlain] = {};  // the plain columns' integers or dates' bits
  };
  std::array<TPendingOrder, kPendingOrders> pending_{};
  std::size_t pendingFirst_ = 0, pendingCount_ = 0;
  bool deferOrders_ = false;
  void PlanDeferredOrders();
  bool DeferOrder();
  void TakeOrder(const TPendingOrder& order);
  // Per group key, the order's plain word that holds its value (PlanDeferredOrders;
  // empty when some key is not such a column): the key words without ReadKeyWords.
  std::vector<int> keyPlain_;
  bool KeyWordsOfPlain(const TPendingOrder& order);
  void FlushOrders();
  bool groupEntries_ = false;
  int entrySum_ = -1;  // the aggregate whose sum the entries keep, -1 none
  bool PlanGroupEntries();
  void SettleEntries();
  // The cells of each group row's aggregates, AggregateFields.size() a row,
  // found at the row's first in-place step (null before): a row's bytes stay
  // where they are while its aggregates are added in place.
  std::vector<char*> rowCells_;
  // A joined table whose record alone gives the group (every group field is
  // its own, every join inner): per record read, its own conditions' result
  // and its group row, so that the next combinations with that record test
  // no condition of it and look no group up.
  struct TJoinedMemo {
    std::int64_t Key = 0;  // the record's position + 1; 0: empty slot
    std::int64_t Row = -1;
    std::int8_t Pass = -1;  // its conditions: -1 not yet tested, 0 fail, 1 pass
  };
  void PrepareJoinedMemo();
  // The memo of the joined table's current record (null when it has none),
  // and the place of a record's memo, made when missing (SIZE_MAX: none).
  // A place holds until the next memo is made.
  TJoinedMemo* JoinedMemo();
  std::size_t MemoIndexOf(std::int64_t position);
  // What one master row and the rows it joins give: the WHERE tested, the
  // group found or made, the aggregates added.
  void AddCombination(bool aggregate, bool plainRows);
  // The fetch of a master joined to the memo's table on one integer key;
  // false, nothing read, for any other query.
  bool FetchByJoinKeys(bool aggregate, bool plainRows);
  // Per key value of the master: its joined records not yet counted (-1),
  // none (0), the one at Position (1), or more (2); and that one record's
  // memo once settled (Pass 0, or 1 with its group Row), Pass -1 before.
  struct TKeyJoin {
    bool Used = false;
    std::int8_t Matches = -1;
    std::int8_t Pass = -1;
    std::int32_t Key = 0;
    std::int64_t Position = -1;
    std::int64_t Row = -1;
  };
  TKeyJoin& KeyJoinOf(std::int32_t key);
  std::vector<TKeyJoin> keyJoins_;
  std::size_t keyJoinCount_ = 0;
  bool MemoFiltersMatch(TJoinedMemo& memo);
  TQxTable* memoTable_ = nullptr;
  std::vector<TJoinedMemo> memo_;
  std::size_t memoCount_ = 0;
  // The conditions of the WHERE on the memo's table, and those on tables
  // neither that one nor the master.
  std::vector<TQxRestriction*> memoRestrictions_, otherRestrictions_;
  bool SameGroupKeys(std::int64_t row) const;
  // Puts the packed output in its final order: the ORDER BY, else the groups'.
  void OrderPackedOutput();
  bool Position(TQxTable* t);
  bool Advance(TQxTable* t);
  void SkipRejectedMasterRows();
  bool FetchRow(TQxTable* t);
  void RewindChain(TQxTable* t);

  TGenericTable* output_ = nullptr;
  // Per output row: the number of source rows merged into it and the exact
  // running sums of its SUM and AVG columns.
  std::vector<int> counts_;
  // The running sums, sumStride_ per output row: of AVG columns, and of SUM
  // columns whose output does not hold the exact sum itself.
  std::vector<long double> sums_;
  std::vector<int> sumSlot_;  // per aggregate: its place in a row's sums, -1 none
  std::size_t sumStride_ = 0;
  // The output when it is a packed table, and whether its rows are put in
  // order at the end instead of through an index.
  TPackedTable* packed_ = nullptr;
  bool ordersRows_ = false;
  bool hashGroups_ = false;
  bool inPlace_ = false;
  // Hash grouping: the group key values of the current row (output types),
  // the output column of each, and an open-addressing table of output rows
  // (row + 1, 0 empty).
  TQyFieldDefs groupKeyDefs_;
  std::unique_ptr<TDataRecord> groupKeys_;
  // The current row's group key values, seen as packed values.
  std::vector<TPackedValue> keyValues_;
  // Each group key's type, and whether its source field has that type and
  // a value of it is seen where it lies (a number, date, boolean or text),
  // worked out once with the columns.
  struct TGroupKeyRead {
    TDataType Type;
    bool Direct;
  };
  std::vector<TGroupKeyRead> keyReads_;
  void ReadGroupKeys();
  // Keys that are all integers and dates are also kept as words, a group's
  // beside its row, so that a look-up compares words and reads no row:
  // the current row's words (false, word keys left for good, when a value
  // is nil, of another type or not a number), and keyCount words a group.
  bool ReadKeyWords();
  bool wordKeys_ = false;
  std::vector<std::uint64_t> keyWords_;
  std::vector<std::uint64_t> groupWords_;
  std::vector<int> groupColumns_;
  // A slot: its output row + 1 (0: empty) and the low bits of the row's
  // key hash, so that growing the table and passing other keys read no row.
  struct TGroupSlot {
    std::uint32_t Row = 0;
    std::uint32_t Hash = 0;
  };
  std::vector<TGroupSlot> slots_;
  // One or two word keys, one of them an integer (whose word has 32 bits),
  // lie in the slot itself: a look-up of a known group reads one slot and
  // nothing else. The integer's word goes in Low (none for one key), the
  // other in High. Used in place of slots_ and groupWords_ while wordKeys_
  // holds; when it stops, the slots are spread into slots_ (SpreadWordSlots).
  struct TWordSlot {
    std::uint32_t Row = 0;
    std::uint32_t Low = 0;
    std::uint64_t High = 0;
  };
  std::vector<TWordSlot> wordSlots_;
  int lowKey_ = -1, highKey_ = -1;
  // The hash FindHashGroup gives the keys of these words (HashOfKey's).
  [[gnu::always_inline]] inline std::size_t HashOfWords(const std::uint64_t* words) const;
  void AddWordSlot(std::int64_t row);
  void SpreadWordSlots();
  std::size_t groupCount_ = 0;
  std::size_t keyHash_ = 0;
  // Row number of each output record identifier, when they differ.
  std::unordered_map<std::int32_t, std::size_t> rowOf_;
  // The output record of each group the group index has found, by the bytes
  // of its key values: the next rows of that group are counted without a
  // search of the index.
  std::unordered_map<std::string, std::int64_t> groupRows_;
  std::string groupKey_;
  std::size_t RowOf(std::int32_t recNo) const;
};

}  // namespace qy
