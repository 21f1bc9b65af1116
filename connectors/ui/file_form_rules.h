// The rules of the file connectors' configuration form, without widgets:
// the characters its option lists offer, the choice of an item from the
// reader's value, a table's analysis as the grid shows it, the moves of the
// cell editors, and the report of a structure check.
#pragma once

#include <string>
#include <vector>

#include "platform/text.h"

namespace qy {

// One item of an option list: its text number and the character it stands for.
struct TCharItem {
  int Text;
  const char* Value;
};

const std::vector<TCharItem>& FieldSeparatorItems();
const std::vector<TCharItem>& DecimalSeparatorItems();
const std::vector<TCharItem>& ThousandSeparatorItems();
const std::vector<TCharItem>& DateSeparatorItems();
const std::vector<TCharItem>& TimeSeparatorItems();
const std::vector<std::string>& DateFormatItems();
// The fixed boolean word pairs; the form adds the language's two after them.
const std::vector<std::string>& BooleanFormatItems();

// The item whose character is `value`, else the first.
int ItemIndexOf(const std::vector<TCharItem>& items, const std::string& value);
// The item equal to `value` (without regard to case), else the first.
int TextIndexOf(const std::vector<std::string>& items, const std::string& value);

// A table's analysis as the reader answers it.
struct TFieldView {
  std::string Name;
  int Type = 0;
  unsigned Candidates = 1;  // bit t: type t is offered
};
struct TTableView {
  int Result = 0;  // 0 failure, 1 unchanged, 2 changed, 3 new, 4 no field
  std::vector<TFieldView> Fields;
  std::vector<std::vector<std::string>> Rows;
};
TTableView ParseTableView(const std::string& text);
// The types offered for a field, in type order; its own type always among them.
std::vector<int> OfferedTypes(const TFieldView& field);

// A cell of the grid's editors: column 1.. the fields, row 0 names, 1 types.
struct TEditorCell {
  int Column = 1;
  int Row = 0;
  bool operator==(const TEditorCell&) const = default;
};
// The tab key: the next column on the row, from the last to column 1 on the other row.
TEditorCell NextEditorCell(TEditorCell cell, int fieldCount);
// Shift and tab: the previous column, from column 1 to the last on the other row.
TEditorCell PreviousEditorCell(TEditorCell cell, int fieldCount);

// What a structure check found, each list of table names.
struct TStructureCheck {
  TLines Removed, Added, Restructured, Unrecognised;
  bool Empty() const {
    return Removed.empty() && Added.empty() && Restructured.empty() && Unrecognised.empty();
  }
};
// The report: a heading per non-empty list, a line per table (tab and
// name), an empty line; "no change" alone when nothing was found.
std::string StructureReport(const TStructureCheck& check);

}  // namespace qy
