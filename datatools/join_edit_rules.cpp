/*
 * Changes a dictionary join in place and keeps enough of its former state to undo the edit. A
 * session refers to the caller's join, so drops, grid edits and automatic proposals take effect at
 * once. Restore puts back what the constructor saved, while Accept drops the rows without a left
 * column and marks the fields that remain. The proposal is independent of the session: it pairs
 * columns around each table's keys, scores the pairs by the values they share, and falls back on
 * the dictionary's guess by names.
 */
#include "datatools/join_edit_rules.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "dataengine/sql_parser.h"
#include "datatools/restriction_rules.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_join.h"
#include "env/dictionary/meta_table.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/strings/characters.h"

namespace qy {

// The inner kind stays allowed whatever the list holds. A capability counts against its kind only
// when its value is exactly "0".
std::array<bool, 4> AllowedJoinKinds(const std::vector<std::string>& capabilities) {
  std::array<bool, 4> allowed{true, true, true, true};
  allowed[jkLeftOuter] = CapabilityValue(capabilities, "SupportsLeftOuterJoin") != "0";
  allowed[jkRightOuter] = CapabilityValue(capabilities, "SupportsRightOuterJoin") != "0";
  allowed[jkFullOuter] = CapabilityValue(capabilities, "SupportsFullOuterJoin") != "0";
  return allowed;
}

TJoinKind JoinKindFromBoxes(bool allLeft, bool allRight) {
  if (allLeft && allRight) return jkFullOuter;
  if (allLeft) return jkLeftOuter;
  if (allRight) return jkRightOuter;
  return jkInner;
}

// A left outer join gives {true, false}, a right outer one {false, true} and a full one {false,
// false}.
std::array<bool, 2> LinkCirclesFilled(TJoinKind kind) {
  return {kind == jkInner || kind == jkLeftOuter, kind == jkInner || kind == jkRightOuter};
}

// Without a second table nothing is saved, and Restore then leaves the join as it finds it.
TJoinEditSession::TJoinEditSession(TMetaJoin& join) : join_(join) {
  if (!join.Table2) return;
  saved_ = true;
  savedTable2_ = join.Table2;
  savedKind_ = join.Kind;
  for (const auto& item : join.Items)
    savedItems_.push_back({item->Field1, item->Operator, item->Field2});
}

// A null field gives -1: half-filled items hold null on one side and would otherwise match it.
int TJoinEditSession::PairOf(const TMetaField* field, TJoinSide side) const {
  for (int i = 0; i < join_.ItemCount(); ++i) {
    const TMetaJoinItem& item = join_.GetItems(i);
    if ((side == jsLeft ? item.Field1 : item.Field2) == field && field) return i;
  }
  return -1;
}

bool TJoinEditSession::CanDrop(const TMetaField* dragged, const TMetaField* target) {
  return dragged && target && dragged->DataType == target->DataType;
}

// The left column is looked up first, so it decides when both columns are already paired. With A=X
// and B=Y, dropping A on a free Z changes the first item to A=Z, while dropping a free C on Y
// changes the second to C=Y.
bool TJoinEditSession::Drop(TMetaField* left, TMetaField* right) {
  if (!CanDrop(left, right)) return false;
  if (const int paired = PairOf(left, jsLeft); paired >= 0) {
    join_.GetItems(paired).SetField2(right);
  } else if (const int other = PairOf(right, jsRight); other < 0) {
    // Runs from the end because each deletion shifts the items after it. The empty last row goes
    // too, until EnsureEmptyLast adds it again.
    for (int i = join_.ItemCount() - 1; i >= 0; --i)
      if (!join_.GetItems(i).Field1) join_.DeleteItem(i);
    join_.AddItem(left, joEqual, right);
  } else {
    join_.GetItems(other).SetField1(left);
  }
  return true;
}

namespace {

// The columns that may identify a table's rows, its own key first.
std::vector<TMetaField*> KeyColumns(const TMetaTable& table) {
  std::vector<TMetaField*> keys;
  for (int i = 0; i < table.FieldCount(); ++i)
    if (TMetaField* f = table.GetFields(i); f->Standard() && IdentifierName(f->Name))
      keys.push_back(f);
  // The fallback applies only when no column is named as an identifier, and the first column must
  // itself be a standard one. The result can therefore be empty.
  if (keys.empty() && table.FieldCount() > 0 && table.GetFields(0)->Standard())
    keys.push_back(table.GetFields(0));
  return keys;
}

// The longest run of characters common to both names, ignoring case, divided by the longer length.
// "CustomerId" and "Id" share 2 of 10 characters, so they give 0.2; two empty names give 0.
double Similarity(const std::string& a, const std::string& b) {
  const std::string x = AsciiUpperCase(a), y = AsciiUpperCase(b);
  std::size_t best = 0;
  for (std::size_t i = 0; i < x.size(); ++i)
    for (std::size_t j = 0; j < y.size(); ++j) {
      std::size_t n = 0;
      while (i + n < x.size() && j + n < y.size() && x[i + n] == y[j + n]) ++n;
      best = std::max(best, n);
    }
  const std::size_t longer = std::max(x.size(), y.size());
  return longer ? double(best) / double(longer) : 0;
}

}  // namespace

void ProposeJoin(TMetaJoin& join, TMetaTable& table1, TMetaTable& table2,
                 const TColumnValues& values) {
  const std::vector<TMetaField*> keys1 = KeyColumns(table1), keys2 = KeyColumns(table2);
  // Pairs as (field of table1, field of table2), each once.
  std::vector<std::pair<TMetaField*, TMetaField*>> pairs;
  const auto add = [&](TMetaField* f1, TMetaField* f2) {
    // A boolean column holds so few distinct values that it would match nearly any other boolean,
    // and equal floating values are a poor sign of a link.
    if (f1->DataType != f2->DataType || !f1->Standard() || f1->DataType == dtFloat ||
        f1->DataType == dtBoolean)
      return;
    if (std::find(pairs.begin(), pairs.end(), std::pair{f1, f2}) == pairs.end())
      pairs.emplace_back(f1, f2);
  };
  // Pairs on the second table's keys come first. A later pair must be strictly better to win, so
  // on a full tie the earlier one stays.
  for (TMetaField* key : keys2)
    for (int i = 0; i < table1.FieldCount(); ++i) add(table1.GetFields(i), key);
  for (TMetaField* key : keys1)
    for (int i = 0; i < table2.FieldCount(); ++i) add(key, table2.GetFields(i));
  // Each column is read at most once, though it may appear in many pairs. Map elements do not move
  // on insertion, so the reference to the first set stays valid while the second is read.
  std::map<const TMetaField*, std::set<std::string>> read;
  const auto valuesOf = [&](const TMetaField* f) -> const std::set<std::string>& {
    auto it = read.find(f);
    if (it == read.end()) {
      const std::vector<std::string> list = values(*f);
      it = read.emplace(f, std::set<std::string>(list.begin(), list.end())).first;
    }
    return it->second;
  };
  struct TScore {
    double found = 0, covered = 0;
    bool ownKeys = false;
    double names = 0;
  };
  // Better: more of the smaller set found, then not two tables' own keys,
  // then more of the larger set covered, then names more alike.
  const auto better = [](const TScore& a, const TScore& b) {
    // Exact comparison of these doubles works because the shares found were rounded down to steps
    // of 0.05; near-equal shares then tie and the next criteria decide.
    if (a.found != b.found) return a.found > b.found;
    if (a.ownKeys != b.ownKeys) return !a.ownKeys;
    if (a.covered != b.covered) return a.covered > b.covered;
    return a.names > b.names;
  };
  TMetaField *best1 = nullptr, *best2 = nullptr;
  TScore best;
  try {
    for (const auto& [f1, f2] : pairs) {
      const std::set<std::string>& a = valuesOf(f1);
      const std::set<std::string>& b = valuesOf(f2);
      if (a.empty() || b.empty()) continue;
      std::size_t common = 0;
      // Walks the smaller set and looks its values up in the larger one.
      for (const std::string& v : a.size() < b.size() ? a : b)
        common += (a.size() < b.size() ? b : a).count(v);
      if (common == 0) continue;
      TScore score;
      // A few values of the smaller set left unmatched (rows whose partner
      // went) do not hide the right pair.
      score.found = std::min(1.0, double(common) / double(std::min(a.size(), b.size())) + 0.05);
      // With 97 of 100 values found, 1.02 is capped to 1. With 92 of 100, 0.97 times 20 is 19.4,
      // which rounds down to 19 and gives 0.95.
      score.found = std::floor(score.found * 20) / 20;
      // A foreign key using 50 of 200 customers has all its values found but covers only 0.25 of
      // the larger set.
      score.covered = double(common) / double(std::max(a.size(), b.size()));
      // The name test keeps a first column that merely stands in for a key from counting as the
      // table's own key.
      score.ownKeys = !keys1.empty() && !keys2.empty() && f1 == keys1.front() &&
                      f2 == keys2.front() && IdentifierName(f1->Name) && IdentifierName(f2->Name);
      score.names = Similarity(f1->Name, f2->Name);
      if (!best1 || better(score, best)) {
        best1 = f1;
        best2 = f2;
        best = score;
      }
    }
  } catch (const ECorvalenError&) {
    // One failed read discards even a pair already found, since the remaining pairs were never
    // compared with it.
    best1 = nullptr;  // the values cannot be read: the names decide
  }
  if (!best1) return join.AssignBestBetween(&table1, &table2);
  join.SetTable1(&table1);
  join.SetTable2(&table2);
  join.ClearItems();
  join.AddItem(best1, joEqual, best2);
}

void ProposeJoin(TMetaJoin& join, TMetaTable& table1, TMetaTable& table2) {
  ProposeJoin(join, table1, table2, [](const TMetaField& f) { return LoadPickValues(f); });
}

// Does nothing until both tables are known.
void TJoinEditSession::AutoJoin() {
  if (join_.Table1 && join_.Table2) ProposeJoin(join_, *join_.Table1, *join_.Table2);
}

void TJoinEditSession::Clear() { join_.ClearItems(); }

// Calling it again adds nothing while the last row is still empty. A last row with just one column
// gets a new empty row below it.
void TJoinEditSession::EnsureEmptyLast() {
  const int n = join_.ItemCount();
  if (n == 0 || join_.GetItems(n - 1).Field1 || join_.GetItems(n - 1).Field2)
    join_.AddItem(nullptr, joEqual, nullptr);
}

void TJoinEditSession::ValidateRow(int item) const {
  // With three items, rows 0 and 1 are checked and row 2 is taken for the empty one, so
  // EnsureEmptyLast must have run before.
  if (item < 0 || item >= join_.ItemCount() - 1) return;  // the empty last row
  const TMetaJoinItem& i = join_.GetItems(item);
  if (!i.Field1 || !i.Field2) RaiseError(Msg::JoinPairUndefined);
}

void TJoinEditSession::SetField(int item, TJoinSide side, TMetaField* field) {
  TMetaJoinItem& i = join_.GetItems(item);
  const TMetaField* partner = side == jsLeft ? i.Field2 : i.Field1;
  // A null field clears the side without a type check, and a side whose partner is still empty
  // takes a column of any type.
  if (field && partner && field->DataType != partner->DataType)
    RaiseError(Msg::JoinTypesIncompatible);
  if (side == jsLeft) i.SetField1(field);
  else i.SetField2(field);
}

void TJoinEditSession::SetOperator(int item, TJoinOperator op) {
  join_.GetItems(item).Operator = op;
}

void TJoinEditSession::Insert(int item) {
  join_.AddItem(nullptr, joEqual, nullptr);
  // The new item is appended, then moved into place: A B C with `item` 1 becomes A B C N, then A N
  // B C. `item` may run from 0 to the count before the insertion.
  std::rotate(join_.Items.begin() + item, join_.Items.end() - 1, join_.Items.end());
}

void TJoinEditSession::Delete(int item) { join_.DeleteItem(item); }

void TJoinEditSession::Exchange(int a, int b) {
  std::swap(join_.Items.at(std::size_t(a)), join_.Items.at(std::size_t(b)));
}

void TJoinEditSession::Accept() {
  // Must come before the marking below, so that a right column left without a partner keeps its
  // flags.
  for (int i = join_.ItemCount() - 1; i >= 0; --i)
    if (!join_.GetItems(i).Field1) join_.DeleteItem(i);
  for (const auto& item : join_.Items)
    for (TMetaField* field : {item->Field1, item->Field2})
      if (field) {
        field->SetAnalyzable(true);
        field->SetTotalizable(false);
      }
}

// The items are built anew from the saved fields and operators, because editing may have deleted
// the original ones.
void TJoinEditSession::Restore() {
  if (!saved_) return;
  join_.SetTable2(savedTable2_);
  join_.SetKind(savedKind_);
  join_.ClearItems();
  for (const TSavedItem& item : savedItems_) join_.AddItem(item.field1, item.op, item.field2);
}

}  // namespace qy
