/*
 * Decides what a favourite's properties may be and how they read as text, working on plain values
 * without touching a widget. Refused input leaves through RaiseError, while the other answers come
 * back as return values. Nothing is kept between calls except the constant connector table. Some
 * results feed one another: a configuration diff goes on to its report, and the redirect list goes
 * on to the lookup of the row to select.
 */
#include "app/favorite_props_rules.h"

#include <algorithm>

#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "lib/strings/characters.h"
#include "lib/strings/collation.h"

namespace qy::favprops {

namespace {

// Raises 43 for the first character of `name` found in `forbidden`.
void RefuseCharacters(const std::string& name, const std::string& forbidden) {
  for (char c : name)
    if (forbidden.find(c) != std::string::npos)
      RaiseError(Msg::ForbiddenCharacter, c == '\0' ? std::string("\\0") : std::string(1, c));
}

}  // namespace

void CheckFavoriteName(const std::string& name, bool isFolder) {
  // Tested apart because the forbidden sets below are built from literals, which end at their
  // terminator and so can't contain a NUL.
  if (name.find('\0') != std::string::npos) RaiseError(Msg::ForbiddenCharacter, "\\0");
  RefuseCharacters(name, isFolder ? "\\/;." : "\\/;");
  // Matters for non-folders, whose names may contain dots; for a folder the dot was already
  // refused above.
  if (name == "." || name == "..") RaiseError(Msg::ForbiddenCharacter, name);
}

void CheckDatabaseName(const std::string& name) {
  for (char c : name)
    if (c == '\\' || c == '/' || c == '.' || c == ';' || c == '\0')
      RaiseError(Msg::ForbiddenCharacter, "\"" + std::string(c ? 1 : 0, c) + "\"");
}

// Cuts at the last separator of either kind, then at the last dot: "C:\data\sales.v2.mdb" gives
// "sales.v2". A leading dot is kept, so ".cfg" stays whole, and a location ending in a separator
// gives an empty name.
std::string DatabaseNameFromLocation(const std::string& location) {
  const std::size_t slash = location.find_last_of("/\\");
  std::string last = slash == std::string::npos ? location : location.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  if (dot != std::string::npos && dot > 0) last.erase(dot);
  return last;
}

const std::vector<std::string>& ConnectorTable() {
  static const std::vector<std::string> table{"Memory", "ADO", "ODBC", "BDE", "TextFile", "Excel"};
  return table;
}

// Starts at 1, so 0 is the answer both for "Memory" and for a connector outside the table. The
// positions match the dialog's radio buttons, so the table's order must not change alone.
int ConnectorTableIndex(const std::string& connector) {
  const auto& table = ConnectorTable();
  for (std::size_t i = 1; i < table.size(); ++i)
    if (SameTextAscii(table[i], connector)) return int(i);
  return 0;
}

std::string StatusText(const TFavoriteStatus& s) {
  // Live adds 1 and report adds 2, so a live report is 3; the array below must keep that order.
  const int kind = (s.IsLive ? 1 : 0) + (s.IsReport ? 2 : 0);
  static const std::uint16_t kinds[] = {Msg::StatusArchiveFolder, Msg::StatusLiveFolder,
                                        Msg::StatusArchiveReport, Msg::StatusLiveReport};
  std::string text = LangStr(Msg::StatusCaption) + " " + LangStr(kinds[kind]) + ", " +
                     LangStr(s.IsVirtual ? Msg::StatusVirtual : Msg::StatusReal) + ", " +
                     LangStr(s.InLiveTree ? Msg::StatusShared : Msg::StatusLocal);
  if (s.IsDemo) text += ", " + LangStr(Msg::StatusDemonstration);
  return text;
}

bool OkEnabled(const TOkState& s) {
  if (!s.Modified) return false;
  if (!s.IsConnectionFolder) return true;
  return s.ConnectionCount > 0 && (s.DatabaseSelected || s.OnNewConnectionTab);
}

// A name with an empty value counts as lost when it had one before, but not as new when it gains
// one: "A=" then "A=1" is Modified, "A=1" then "A=" is Removed with the old value. Values are
// compared exactly, names through SameTextAscii.
TConfigDiff DiffConfiguration(const TNameValues& before, const TNameValues& after) {
  auto find = [](const TNameValues& lines, const std::string& name) -> const std::string* {
    for (const auto& [n, v] : lines)
      if (SameTextAscii(n, name)) return &v;
    return nullptr;
  };
  TConfigDiff diff;
  for (const auto& [name, value] : after) {
    const std::string* old = find(before, name);
    if (!old && !value.empty()) diff.Added.push_back(name + "=" + value);
    else if (old && !value.empty() && *old != value) diff.Modified.push_back(name + "=" + value);
  }
  for (const auto& [name, value] : before) {
    const std::string* now = find(after, name);
    // A name that had no value loses nothing.
    if (!value.empty() && (!now || now->empty())) diff.Removed.push_back(name + "=" + value);
  }
  return diff;
}

std::string ConfigDiffReport(const TConfigDiff& diff) {
  std::string text = LangStr(Msg::AutoConfigDone);
  if (diff.Empty()) return text + "\n" + LangStr(Msg::AutoConfigNoChange);
  text += "\n" + LangStr(Msg::AutoConfigChanges);
  const std::pair<std::uint16_t, const std::vector<std::string>*> groups[] = {
      {Msg::AutoConfigAdded, &diff.Added},
      {Msg::AutoConfigModified, &diff.Modified},
      {Msg::AutoConfigRemoved, &diff.Removed}};
  for (const auto& [heading, lines] : groups) {
    if (lines->empty()) continue;
    text += "\n\n" + LangStr(heading);
    for (const std::string& line : *lines) text += "\n     " + line;
  }
  return text;
}

std::vector<std::string> ChooseVirtualFolder(std::vector<std::string> rows, int row,
                                             const std::string& name) {
  // With no current row the list is returned as it came, without packing.
  if (row < 0) return rows;
  if (std::size_t(row) >= rows.size()) rows.resize(std::size_t(row) + 1);
  // Checked before the row is written; an empty name skips the check, since clearing a row can't
  // clash.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (int(i) != row && !name.empty() && SameTextAscii(rows[i], name))
      RaiseError(Msg::NameAlreadyExists, name);
  rows[std::size_t(row)] = name;
  // Packs out the gaps and leaves one blank row at the end for the next choice: clearing row 0 of
  // {"A", "B", ""} gives {"B", ""}.
  std::vector<std::string> kept = VirtualFolderNames(rows);
  kept.emplace_back();
  return kept;
}

std::vector<std::string> VirtualFolderNames(const std::vector<std::string>& rows) {
  std::vector<std::string> names;
  for (const std::string& row : rows)
    if (!row.empty()) names.push_back(row);
  return names;
}

// Skips the entry at current, so a connection doesn't clash with itself; -1 means no duplicate.
int DuplicateConnection(const std::vector<std::string>& connections, const std::string& connection,
                        int current) {
  for (std::size_t i = 0; i < connections.size(); ++i)
    if (int(i) != current && SameTextAscii(connections[i], connection)) return int(i);
  return -1;
}

bool LoginOkEnabled(const std::string& user, const std::string& password) {
  return !(user.empty() && !password.empty());
}

// An empty user is stored as "!", so a typed "!" also comes back blank.
std::string LoginUserShown(const std::string& stored) { return stored == "!" ? "" : stored; }
std::string LoginUserStored(const std::string& typed) { return typed.empty() ? "!" : typed; }

std::vector<std::string> RedirectChoices(const std::vector<std::string>& databases,
                                         const std::string& own, const std::string& noneText) {
  std::vector<std::string> list;
  for (const std::string& db : databases)
    if (!SameTextAscii(db, own)) list.push_back(db);
  std::stable_sort(list.begin(), list.end(), TTextCollator());
  // Inserted after the sort so that it stays at index 0, which RedirectSelection returns for an
  // empty or unlisted target.
  list.insert(list.begin(), noneText);
  return list;
}

int RedirectSelection(const std::vector<std::string>& choices, const std::string& target) {
  for (std::size_t i = 1; i < choices.size(); ++i)
    if (!target.empty() && SameTextAscii(choices[i], target)) return int(i);
  return 0;
}

}  // namespace qy::favprops
