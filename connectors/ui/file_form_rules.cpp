/*
 * Turns reader values into list positions, grid data and report text, keeping no state beyond
 * constant lists built on first use. The lists and the two index functions work together: a value
 * from the reader becomes the index to select, and an unknown one becomes 0. ParseTableView builds
 * the view whose fields OfferedTypes then takes one at a time. The cell moves and the structure
 * report stand on their own.
 */
#include "connectors/ui/file_form_rules.h"

#include "connectors/framework/file_form_wire.h"
#include "connectors/framework/line_lists.h"
#include "lib/messages.h"
#include "lib/strings/characters.h"

namespace qy {

// The order counts: ItemIndexOf answers 0 for a character not listed, so an unknown field
// separator selects the tab.
const std::vector<TCharItem>& FieldSeparatorItems() {
  static const std::vector<TCharItem> items = {
      {877, "\t"}, {875, ";"}, {871, ","}, {878, "!"}, {879, "|"}};
  return items;
}
const std::vector<TCharItem>& DecimalSeparatorItems() {
  static const std::vector<TCharItem> items = {{870, "."}, {871, ","}};
  return items;
}
// The no-break space takes two bytes in UTF-8, so an item has to hold a string and not a single
// character.
const std::vector<TCharItem>& ThousandSeparatorItems() {
  static const std::vector<TCharItem> items = {{876, "\u00A0"}, {870, "."}, {871, ","}};
  return items;
}
const std::vector<TCharItem>& DateSeparatorItems() {
  static const std::vector<TCharItem> items = {{872, "/"}, {873, "-"}};
  return items;
}
const std::vector<TCharItem>& TimeSeparatorItems() {
  static const std::vector<TCharItem> items = {{874, ":"}, {873, "-"}};
  return items;
}
const std::vector<std::string>& DateFormatItems() {
  static const std::vector<std::string> items = {"dd/mm/yyyy", "mm/dd/yyyy", "yyyy/mm/dd"};
  return items;
}
const std::vector<std::string>& BooleanFormatItems() {
  static const std::vector<std::string> items = {"1;0", "True;False", "Yes;No"};
  return items;
}

int ItemIndexOf(const std::vector<TCharItem>& items, const std::string& value) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (value == items[i].Value) return static_cast<int>(i);
  return 0;
}

int TextIndexOf(const std::vector<std::string>& items, const std::string& value) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (AsciiUpperCase(items[i]) == AsciiUpperCase(value)) return static_cast<int>(i);
  return 0;
}

// Lines with other names are skipped, the last Result wins, and fields and rows keep the order of
// the text.
TTableView ParseTableView(const std::string& text) {
  TTableView view;
  for (const std::string& line : SplitLines(text)) {
    const std::string name = NameOfLine(line), value = ValueOfLine(line);
    if (name == "Result") {
      view.Result = std::atoi(value.c_str());
    } else if (name == "Field") {
      const auto parts = filewire::SplitParts(value);
      TFieldView field;
      field.Name = parts[0];
      // Missing parts leave the defaults, type 0 and candidates 1, so a field with only a name is
      // offered type 0 alone.
      if (parts.size() > 1) field.Type = std::atoi(parts[1].c_str());
      if (parts.size() > 2) field.Candidates = unsigned(std::atoi(parts[2].c_str()));
      view.Fields.push_back(field);
    } else if (name == "Row") {
      view.Rows.push_back(filewire::SplitParts(value));
    }
  }
  return view;
}

std::vector<int> OfferedTypes(const TFieldView& field) {
  std::vector<int> types;
  // Type 3 with candidates 5 (bits 0 and 2) gives 0, 2, 3; bits above 6 are not looked at.
  for (int t = 0; t <= 6; ++t)
    if (t == field.Type || (field.Candidates & (1u << t))) types.push_back(t);
  return types;
}

TEditorCell NextEditorCell(TEditorCell cell, int fieldCount) {
  if (cell.Column < fieldCount) return {cell.Column + 1, cell.Row};
  // 1 - Row swaps rows 0 and 1: with three fields, {3, 0} goes to {1, 1} and {3, 1} to {1, 0}.
  return {1, 1 - cell.Row};
}

TEditorCell PreviousEditorCell(TEditorCell cell, int fieldCount) {
  if (cell.Column > 1) return {cell.Column - 1, cell.Row};
  return {fieldCount, 1 - cell.Row};
}

std::string StructureReport(const TStructureCheck& check) {
  if (check.Empty()) return MessageText(Msg::NoStructureChange);
  std::string report;
  // The order of this array is the order of the report; the pointers spare a copy of each list.
  const std::pair<int, const TLines*> parts[] = {
      {Msg::RemovedTablesHeading, &check.Removed},
      {Msg::NewTablesHeading, &check.Added},
      {Msg::RestructuredTablesHeading, &check.Restructured},
      {Msg::UnrecognisedTablesHeading, &check.Unrecognised}};
  for (const auto& [heading, names] : parts) {
    if (names->empty()) continue;
    report += MessageText(heading) + "\n";
    for (const std::string& name : *names) report += "\t" + name + "\n";
    report += "\n";
  }
  return report;
}

}  // namespace qy
