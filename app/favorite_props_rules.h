// The favourite properties dialog and its connection dialogs without
// widgets: which names a favourite, a database or a virtual folder may take,
// the status line, when OK may be pressed, the auto-configuration report,
// the virtual folders grid, the login prompt's OK and the redirect list.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qy::favprops {

// A new file or folder name for a favourite: message 43 with the character
// (or the whole name) when it holds a path separator ("\", "/"), ";", a NUL,
// "." for a folder, or is "." or ".."; so a rename stays in its folder.
void CheckFavoriteName(const std::string& name, bool isFolder);
// A database name given in the new connection dialog: 43 for "\", "/", ".",
// ";" and NUL, the character between double quotes as detail.
void CheckDatabaseName(const std::string& name);
// The name a location proposes: its last path component ("/" or "\")
// without its extension.
std::string DatabaseNameFromLocation(const std::string& location);

// The connector names of the dialog's table: 0 Memory, 1 ADO ... 5 Excel.
const std::vector<std::string>& ConnectorTable();
// The position of a connector in the table (case ignored), 0 when absent
// (the "other connectors" button).
int ConnectorTableIndex(const std::string& connector);

struct TFavoriteStatus {
  bool IsLive = true;
  bool IsReport = false;
  bool IsVirtual = false;
  bool InLiveTree = false;  // shared when true
  bool IsDemo = false;      // a demonstration favourite with training folders shown
};
// "Statut : dossier actif, réel, local[, démonstration]" in the current language.
std::string StatusText(const TFavoriteStatus& status);

struct TOkState {
  bool Modified = false;
  bool IsConnectionFolder = false;
  int ConnectionCount = 0;
  bool DatabaseSelected = false;
  bool OnNewConnectionTab = false;
};
bool OkEnabled(const TOkState& state);

// The lines of a cursor's database preferences before and after an
// automatic configuration, compared by name.
struct TConfigDiff {
  std::vector<std::string> Added;     // name=value
  std::vector<std::string> Modified;  // name=new value
  std::vector<std::string> Removed;   // the old line
  bool Empty() const { return Added.empty() && Modified.empty() && Removed.empty(); }
};
using TNameValues = std::vector<std::pair<std::string, std::string>>;
TConfigDiff DiffConfiguration(const TNameValues& before, const TNameValues& after);
// The information box's lines for a diff (headings and five-space indents).
std::string ConfigDiffReport(const TConfigDiff& diff);

// The virtual folders grid after a choice in its list: row `row` takes
// `name` ("" empties it). A name present in another row raises 34. Empty
// rows are then removed and one empty row kept at the end.
std::vector<std::string> ChooseVirtualFolder(std::vector<std::string> rows, int row,
                                             const std::string& name);
// The grid's names without the trailing empty row.
std::vector<std::string> VirtualFolderNames(const std::vector<std::string>& rows);

// The connection tabs: index of the tab already holding exactly
// "connector:database" other than `current`, -1 when none.
int DuplicateConnection(const std::vector<std::string>& connections, const std::string& connection,
                        int current);

// Login prompt: OK unless a password is typed without a user name.
bool LoginOkEnabled(const std::string& user, const std::string& password);
// The user name "!" stands for no user name.
std::string LoginUserShown(const std::string& stored);
std::string LoginUserStored(const std::string& typed);

// Redirect dialog: the connector's databases without the folder's own
// (case ignored), sorted, after the "no redirection" line (index 0).
std::vector<std::string> RedirectChoices(const std::vector<std::string>& databases,
                                         const std::string& own, const std::string& noneText);
// The line to select for the database the router leads to (0 when none).
int RedirectSelection(const std::vector<std::string>& choices, const std::string& target);

}  // namespace qy::favprops
