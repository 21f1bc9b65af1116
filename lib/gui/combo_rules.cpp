/*
 * Keeps the rows, text and current index of a drop-down box in step and runs the callbacks when a
 * selection is made. Typed text goes through Change to MoveToChar, which looks for a row by first
 * character; SetItemIndex then sets index and text and enters Change again with autoSelect_ off,
 * which runs the handlers. While the list is open gridRow_ is the current index, and ListClosed
 * copies it to storedIndex_. The free functions at the end use none of this state.
 */
#include "lib/gui/combo_rules.h"

#include <algorithm>

#include "lib/strings/lists.h"
#include "platform/nocase.h"

namespace qy {

TQyComboRules::TQyComboRules() { Clear(); }

void TQyComboRules::AddItem(const std::string& value, const std::string& description) {
  // A lone row with an empty value counts as the placeholder left by Clear and is overwritten.
  if (rows_.size() > 1 || !rows_.front().Value.empty()) rows_.push_back({value, description});
  else rows_.front() = {value, description};
  filled_ = true;
}

void TQyComboRules::Clear() {
  // One row always remains, so front() and gridRow_ 0 refer to a real row.
  rows_.assign(1, TComboItem{});
  text_.clear();
  storedIndex_ = -1;
  gridRow_ = 0;
  if (OnDescription) OnDescription({});
  filled_ = false;
}

std::vector<std::string> TQyComboRules::GetItems() const {
  std::vector<std::string> items;
  for (const TComboItem& row : rows_) items.push_back(row.Value);
  return items;
}

int TQyComboRules::GetItemIndex() const { return dropped_ ? gridRow_ : storedIndex_; }

void TQyComboRules::SetItemIndex(int index) {
  // With autoSelect_ on, Change would search again from this row and move on to the next one with
  // the same first letter.
  autoSelect_ = false;
  if (index >= 0 && index < RowCount()) {
    gridRow_ = index;
    storedIndex_ = index;
    text_ = rows_[static_cast<std::size_t>(index)].Value;
  } else {
    storedIndex_ = -1;
    text_.clear();
  }
  Change();
  autoSelect_ = true;
}

void TQyComboRules::SetAllowExtraValues(bool allow) {
  allowExtraValues_ = allow;
  if (filled_) SetItemIndex(GetItemIndex());
}

bool TQyComboRules::MoveToChar(const std::string& c) {
  if (allowExtraValues_ || c.empty()) return false;
  const std::string wanted = nocase::Upper(c);
  const auto matches = [&](int i) {
    const std::string& v = rows_[static_cast<std::size_t>(i)].Value;
    return !v.empty() && nocase::StartsWith(v, wanted);
  };
  const int n = RowCount();
  // Starting after the current row makes a repeated letter cycle: with Red, Rose, Blue and Red
  // current, "r" picks Rose, then Red again.
  for (int i = GetItemIndex() + 1; i < n; ++i)
    if (matches(i)) return SetItemIndex(i), true;
  for (int i = 0; i < n; ++i)
    if (matches(i)) return SetItemIndex(i), true;
  return false;
}

bool TQyComboRules::KeyDown(TComboKey key, bool altAlone) {
  const int i = GetItemIndex();
  const int n = RowCount();
  const int d = DropDownCount;
  switch (key) {
    // A page moves DropDownCount - 1 rows: with 16, row 20 goes up to row 5.
    case ckPageUp: SetItemIndex(Sup(i - d + 1, 0)); return true;
    case ckPageDown: SetItemIndex(Inf(i + d - 1, n - 1)); return true;
    case ckEnd: SetItemIndex(n - 1); return true;
    case ckHome: SetItemIndex(0); return true;
    case ckUp: SetItemIndex(Sup(i - 1, 0)); return true;
    case ckDown:
      if (altAlone) {
        if (OnDropDown) OnDropDown();
        SetItemIndex(i);
      } else {
        SetItemIndex(Inf(i + 1, n - 1));
      }
      return true;
    case ckOther: return false;
  }
  return false;
}

void TQyComboRules::TextEdited(const std::string& text) {
  text_ = text;
  Change();
}

void TQyComboRules::Change() {
  if (autoSelect_ && !allowExtraValues_ && !text_.empty()) {
    // The first character of the text, whole when it is a UTF-8 sequence.
    std::size_t len = 1;
    while (len < text_.size() && (static_cast<unsigned char>(text_[len]) & 0xC0) == 0x80) ++len;
    // Without a match the current row's value replaces what was typed; with no current row the
    // text is emptied.
    if (!MoveToChar(text_.substr(0, len))) SetItemIndex(GetItemIndex());
    return;  // the selection above has run the change handling
  }
  const int i = GetItemIndex();
  if (OnDescription)
    OnDescription(i < 0 || allowExtraValues_ ? std::string()
                                             : rows_[static_cast<std::size_t>(i)].Description);
  if (OnChange) OnChange();
}

void TQyComboRules::ListShown() {
  dropped_ = true;
  gridRow_ = Sup(0, storedIndex_);
}

void TQyComboRules::SetGridRow(int row) {
  if (row >= 0 && row < RowCount()) gridRow_ = row;
}

void TQyComboRules::PickGridRow() {
  autoSelect_ = false;
  text_ = rows_[static_cast<std::size_t>(gridRow_)].Value;
  // Closing first lets the handlers run by Change see the list closed and the index stored.
  ListClosed();
  Change();
  autoSelect_ = true;
}

void TQyComboRules::ListClosed() {
  // A second close must not overwrite an index set since the first.
  if (!dropped_) return;
  dropped_ = false;
  storedIndex_ = gridRow_;
}

std::string NewColorName(const std::vector<std::string>& names) {
  const auto taken = [&](const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return nocase::Equal(n, name); });
  };
  std::string name = "Custom";
  // "custom" and "Custom1" taken gives "Custom2".
  for (int i = 1; taken(name); ++i) name = "Custom" + std::to_string(i);
  return name;
}

std::string ReplaceParam(std::string text, const std::string& name, const std::string& value) {
  const std::string pattern = nocase::Upper("{" + name + "}");
  std::size_t from = 0;
  for (;;) {
    // The position found in the upper-cased copy is applied to the text itself, so Upper must keep
    // byte lengths.
    const std::size_t at = nocase::Upper(text).find(pattern, from);
    if (at == std::string::npos) return text;
    text.replace(at, pattern.size(), value);
    from = at + value.size();
  }
}

std::string ReplaceParams(std::string text, const std::vector<std::string>& params) {
  for (const std::string& line : params) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Later lines also act on values already inserted: "a={b}" then "b=1" turns "{a}" into "1".
    text = ReplaceParam(std::move(text), line.substr(0, eq), line.substr(eq + 1));
  }
  return text;
}

}  // namespace qy
