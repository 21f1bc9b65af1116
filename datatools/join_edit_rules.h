// The join editor without a window: the pairs of columns of a dictionary
// join as the user edits them (dropped pairs, the grid's rows, the empty
// last row), the join kinds a connector allows, and the join put back as
// it was on Cancel.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "lib/datatypes.h"

namespace qy {

class TMetaField;
class TMetaJoin;
class TMetaTable;

enum TJoinSide : int { jsLeft, jsRight };

// The kinds a connector's capability list allows ("SupportsLeftOuterJoin",
// "SupportsRightOuterJoin", "SupportsFullOuterJoin" "0" removes one), by
// TJoinKind.
std::array<bool, 4> AllowedJoinKinds(const std::vector<std::string>& capabilities);
// The kind the two "include all" boxes give.
TJoinKind JoinKindFromBoxes(bool allLeft, bool allRight);
// Whether each end of the link is drawn filled (inner, and the side whose
// rows are not all kept).
std::array<bool, 2> LinkCirclesFilled(TJoinKind kind);

// The distinct values of a column, as texts.
using TColumnValues = std::function<std::vector<std::string>(const TMetaField&)>;

// The pair of columns proposed to join `table1` to `table2` (their second
// table set): a foreign key to a key. The keys of a table are its columns
// named as identifiers (IdentifierName), else its first column; its first
// key is its own. Each key of one table is tried against the columns of the
// other of its type, read through `values`: the pair whose values are found
// in each other (the share of the smaller set found in the larger, then of
// the larger) wins; two tables' own keys ("orders.Id" = "customers.Id")
// only when no other pair matches as well; the names break ties. When the
// values cannot be read, or nothing matches, the dictionary's guess by
// names (TMetaJoin::AssignBestBetween, which raises 1170 without a pair).
// The join then holds that one pair, "=".
void ProposeJoin(TMetaJoin& join, TMetaTable& table1, TMetaTable& table2,
                 const TColumnValues& values);
// The same with the values read from the tables' database.
void ProposeJoin(TMetaJoin& join, TMetaTable& table1, TMetaTable& table2);

class TJoinEditSession {
 public:
  // Takes the join as it is, to put it back on Cancel, when its second
  // table is known.
  explicit TJoinEditSession(TMetaJoin& join);

  TMetaJoin& Join() const { return join_; }
  // The item that uses the field on that side, or -1.
  int PairOf(const TMetaField* field, TJoinSide side) const;
  // A drag from one list is accepted over a column of the same type.
  static bool CanDrop(const TMetaField* dragged, const TMetaField* target);
  // The drop of `left` and `right` paired: a paired left column changes
  // partner; else a new pair (left, "=", right) replaces the half items
  // when `right` is free; else `right`'s item takes `left`. False when the
  // types differ (nothing changes).
  bool Drop(TMetaField* left, TMetaField* right);
  void AutoJoin();
  void Clear();

  // ----- The grid's rows (one a item, the last one empty)
  void EnsureEmptyLast();
  // Raises 13970 when an item other than the empty last one lacks a field.
  void ValidateRow(int item) const;
  // A column chosen in the grid: raises 13971 when its type differs from
  // its partner's, before anything is stored (the item keeps its column).
  void SetField(int item, TJoinSide side, TMetaField* field);
  void SetOperator(int item, TJoinOperator op);
  void Insert(int item);
  void Delete(int item);
  void Exchange(int a, int b);

  // OK: the items without a first column go; every paired column becomes
  // analysable and not totalisable.
  void Accept();
  // Cancel: the join as it was.
  void Restore();

 private:
  struct TSavedItem {
    TMetaField* field1;
    TJoinOperator op;
    TMetaField* field2;
  };
  TMetaJoin& join_;
  bool saved_ = false;
  TMetaTable* savedTable2_ = nullptr;
  TJoinKind savedKind_ = jkInner;
  std::vector<TSavedItem> savedItems_;
};

}  // namespace qy
