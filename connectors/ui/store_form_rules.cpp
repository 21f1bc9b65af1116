/*
 * Turns the grid's table and folder pairs into setting lines, checks on disk that a data folder
 * holds a file of the wanted extension, and edits the row list in place around its last row.
 */
#include "connectors/ui/store_form_rules.h"

#include <filesystem>

#include "connectors/framework/line_lists.h"
#include "lib/messages.h"
#include "lib/strings/characters.h"

namespace qy {

TLines CustomLocationLines(const TLocationRows& rows, TLines& missing) {
  TLines lines;
  for (const auto& [table, folder] : rows) {
    if (table.empty() || folder.empty()) continue;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
      missing.push_back(folder);
      continue;
    }
    SetValue(lines, table, folder);
  }
  return lines;
}

void CheckDataPath(const std::string& folder, const std::string& extension) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) RaiseError(Msg::DirectoryNotFound, folder);
  const std::string wanted = AsciiUpperCase(extension);
  // A folder that cannot be opened gives an end iterator here, so it too ends in
  // NoFileWithExtension.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file(ec) && AsciiUpperCase(entry.path().extension().string()) == wanted)
      return;
  RaiseError(Msg::NoFileWithExtension, wanted);
}

void RemoveLocationRow(TLocationRows& rows, std::size_t row) {
  // Compared as row + 1 because size() - 1 would wrap on an empty list.
  if (row + 1 < rows.size()) rows.erase(rows.begin() + std::ptrdiff_t(row));
}

void GrowLocationRows(TLocationRows& rows, std::size_t row) {
  if (row + 1 == rows.size() && (!rows[row].first.empty() || !rows[row].second.empty()))
    rows.emplace_back();
}

}  // namespace qy
