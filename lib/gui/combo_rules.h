// The rules of the suite's edit box with a two-column drop-down list
// (TQyCombo) and of its colour combo's new-colour names, in plain C++ so
// that tests drive them without a window. The widget mirrors `Text()` into
// its edit and forwards typing, keys and the drop-down's events here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qy {

// One row of the list: the value (what the edit shows) and its description.
struct TComboItem {
  std::string Value;
  std::string Description;
};

// The keys the combo handles itself; every other key is ckOther.
enum TComboKey : std::uint8_t { ckPageUp, ckPageDown, ckEnd, ckHome, ckUp, ckDown, ckOther };

class TQyComboRules {
 public:
  TQyComboRules();

  // Fired after the item index or the text changed (the edit's change event).
  std::function<void()> OnChange;
  // Shows a text in the description label beside the combo, when there is one.
  std::function<void(const std::string&)> OnDescription;
  // Opens the drop-down list (Alt+Down).
  std::function<void()> OnDropDown;

  // Appends a row; the first item fills the initial empty row.
  void AddItem(const std::string& value, const std::string& description);
  // One empty row, empty text, no index, not filled.
  void Clear();
  std::vector<std::string> GetItems() const;
  int RowCount() const { return static_cast<int>(rows_.size()); }
  const TComboItem& Row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
  bool Filled() const { return filled_; }

  // The drop-down's current row while it is open, else the stored index.
  int GetItemIndex() const;
  // Selects row `index` (its value becomes the text); an index outside the
  // rows selects nothing and empties the text. Fires OnChange.
  void SetItemIndex(int index);

  bool AllowExtraValues() const { return allowExtraValues_; }
  void SetAllowExtraValues(bool allow);
  int DropDownCount = 16;

  // Selects the next item whose value starts with `c` (the first character
  // of a text, ASCII letters compared in upper case), wrapping to the first
  // item; false when extra values are allowed or nothing matches.
  bool MoveToChar(const std::string& c);
  // The key handling of the edit: true when the key was handled here.
  bool KeyDown(TComboKey key, bool altAlone);
  // The edit's text changed by typing.
  void TextEdited(const std::string& text);
  const std::string& Text() const { return text_; }

  // The drop-down list: open/closed, and its current row.
  void ListShown();
  void SetGridRow(int row);
  int GridRow() const { return gridRow_; }
  // A row picked with the mouse or Enter: its value becomes the text and the
  // list closes.
  void PickGridRow();
  // The list closed: its current row becomes the stored index.
  void ListClosed();
  bool DroppedDown() const { return dropped_; }

 private:
  void Change();

  std::vector<TComboItem> rows_;
  std::string text_;
  int storedIndex_ = -1;
  int gridRow_ = 0;
  bool dropped_ = false;
  bool autoSelect_ = true;
  bool filled_ = false;
  bool allowExtraValues_ = false;
};

// The name of a new colour: "Custom" when no name is taken by it, else the
// first of "Custom1", "Custom2"... that is free (names compared ignoring case).
std::string NewColorName(const std::vector<std::string>& names);

// Replaces every "{name}" of `text`, ignoring case, by `value`; the search
// goes on after the inserted text, so a value that holds its own
// placeholder is inserted once.
std::string ReplaceParam(std::string text, const std::string& name, const std::string& value);
// ReplaceParam for every "name=value" line of `params`, first to last.
std::string ReplaceParams(std::string text, const std::vector<std::string>& params);

}  // namespace qy
