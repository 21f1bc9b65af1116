#include "datatools/join_edit_rules.h"

#include <algorithm>

#include "dataengine/sql_parser.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_join.h"
#include "env/dictionary/meta_table.h"
#include "lib/messages.h"
#include "lib/msg_names.h"

namespace qy {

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

std::array<bool, 2> LinkCirclesFilled(TJoinKind kind) {
  return {kind == jkInner || kind == jkLeftOuter, kind == jkInner || kind == jkRightOuter};
}

TJoinEditSession::TJoinEditSession(TMetaJoin& join) : join_(join) {
  if (!join.Table2) return;
  saved_ = true;
  savedTable2_ = join.Table2;
  savedKind_ = join.Kind;
  for (const auto& item : join.Items)
    savedItems_.push_back({item->Field1, item->Operator, item->Field2});
}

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

bool TJoinEditSession::Drop(TMetaField* left, TMetaField* right) {
  if (!CanDrop(left, right)) return false;
  if (const int paired = PairOf(left, jsLeft); paired >= 0) {
    join_.GetItems(paired).SetField2(right);
  } else if (const int other = PairOf(right, jsRight); other < 0) {
    for (int i = join_.ItemCount() - 1; i >= 0; --i)
      if (!join_.GetItems(i).Field1) join_.DeleteItem(i);
    join_.AddItem(left, joEqual, right);
  } else {
    join_.GetItems(other).SetField1(left);
  }
  return true;
}

void TJoinEditSession::AutoJoin() { join_.AssignBestBetween(join_.Table1, join_.Table2); }

void TJoinEditSession::Clear() { join_.ClearItems(); }

void TJoinEditSession::EnsureEmptyLast() {
  const int n = join_.ItemCount();
  if (n == 0 || join_.GetItems(n - 1).Field1 || join_.GetItems(n - 1).Field2)
    join_.AddItem(nullptr, joEqual, nullptr);
}

void TJoinEditSession::ValidateRow(int item) const {
  if (item < 0 || item >= join_.ItemCount() - 1) return;  // the empty last row
  const TMetaJoinItem& i = join_.GetItems(item);
  if (!i.Field1 || !i.Field2) RaiseError(Msg::JoinPairUndefined);
}

void TJoinEditSession::SetField(int item, TJoinSide side, TMetaField* field) {
  TMetaJoinItem& i = join_.GetItems(item);
  const TMetaField* partner = side == jsLeft ? i.Field2 : i.Field1;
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
  std::rotate(join_.Items.begin() + item, join_.Items.end() - 1, join_.Items.end());
}

void TJoinEditSession::Delete(int item) { join_.DeleteItem(item); }

void TJoinEditSession::Exchange(int a, int b) {
  std::swap(join_.Items.at(std::size_t(a)), join_.Items.at(std::size_t(b)));
}

void TJoinEditSession::Accept() {
  for (int i = join_.ItemCount() - 1; i >= 0; --i)
    if (!join_.GetItems(i).Field1) join_.DeleteItem(i);
  for (const auto& item : join_.Items)
    for (TMetaField* field : {item->Field1, item->Field2})
      if (field) {
        field->SetAnalyzable(true);
        field->SetTotalizable(false);
      }
}

void TJoinEditSession::Restore() {
  if (!saved_) return;
  join_.SetTable2(savedTable2_);
  join_.SetKind(savedKind_);
  join_.ClearItems();
  for (const TSavedItem& item : savedItems_) join_.AddItem(item.field1, item.op, item.field2);
}

}  // namespace qy
