// The data warehouse's dialogs without a window: the names and folder a new
// warehouse database is proposed, its favourites folder, the settings its
// administration writes when it closes, the lines of an update list, and
// the table name the report's data are saved under.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/datatypes.h"

namespace qy {

class TConfig;
class TRepository;

// ----- Administration
// "DataWarehouse", else "DataWarehouse" followed by the first number from 1
// that no text-file database has (case ignored).
std::string ProposedWarehouseName(const std::vector<std::string>& textDatabases);
// The suite folder's "DataWarehouse", else the same path followed by the
// first number from 1 that is not there.
std::string ProposedWarehouseFolder(const std::string& suiteFolder);
// The database name a typed folder gives: its last part after either
// separator, without extension ("" for a folder ending with a separator).
std::string WarehouseNameOfFolder(const std::string& folder);
// A new database's name: ForbiddenCharacter for a name that would leave the
// dictionary folder, WarehouseDatabaseExists for a taken one.
void CheckNewWarehouse(const std::string& name, const std::vector<std::string>& textDatabases);
// The stale local dictionary a new database of that name replaces: always
// inside the dictionary folder (ForbiddenCharacter otherwise).
std::string WarehouseDictionaryFile(const std::string& localDictionaryFolder,
                                    const std::string& name);

// The favourites folder a warehouse database is offered below "Live":
// "DataWarehouse" when there is none; nothing when it already points at
// this database; else "DataWarehouse " and the first free number.
// `connectionOf` answers the "Connection1" of a folder below "Live", or
// nothing when there is no such folder.
std::optional<std::string> WarehouseFavoritesName(
    const std::string& connector, const std::string& database,
    const std::function<std::optional<std::string>(const std::string&)>& connectionOf);
// Writes the folder's "Folder.ini" in one write: its description in French,
// English and the user's language, and its connection.
void WriteWarehouseFolderIni(const std::string& folder, const std::string& connector,
                             const std::string& database, const std::string& userLanguage,
                             const std::string& userDescription);

// What the administration writes on closing: "DataWarehouse" = connector +
// "." + database and each list's lines below "DatawareHouse Updates" for a
// database chosen; nothing of either for an entry in brackets ("[Néant]").
using TUpdateLists = std::vector<std::pair<std::string, std::vector<std::string>>>;
void SaveWarehouseSettings(TConfig& config, const std::string& connector,
                           const std::string& database, const TUpdateLists& lists);

// The same settings in the environment: its "DataWarehouse" main parameter
// and its update lists.
void ApplyWarehouseToEnvironment(const std::string& connector, const std::string& database,
                                 const TUpdateLists& lists);

// ----- Update lists
// The stored words of the conflict options, by index.
inline constexpr const char* kConflictWords[] = {"Overwrite", "Prompt", "Rename", "Append"};
struct TUpdateLine {
  std::string Report;
  int Option = 0;
};
// "report;word": a missing or unknown word is option 0.
TUpdateLine ParseUpdateLine(const std::string& line);
std::string UpdateLineText(const TUpdateLine& line);
// A list's name: not empty, no separator (it names a configuration key),
// not another list's (NameAlreadyExists; case ignored).
void CheckUpdateListName(const std::string& name, const std::vector<std::string>& otherLists);

// The parameters the reports of one list share, by name (case ignored): an
// untyped one (dtUnknown) takes the first type met; a typed one meeting
// another type raises ParamTypesDiffer.
using TReportParamTypes = std::vector<std::pair<std::string, TDataType>>;
class TUpdateListParams {
 public:
  void Add(const std::string& name, TDataType dataType);

 private:
  TReportParamTypes params_;
};
// A list's report (its portable name) loaded with its data as the update
// run loads it: its query parameters. FileNotFound, ReportHasNoData.
TReportParamTypes UpdateListReportParams(const std::string& report, TRepository* repository);

// ----- Save to the warehouse
// The table name becomes a text database's file: ForbiddenCharacter for
// separators, "..", control characters.
void CheckWarehouseTableName(const std::string& name);
// The description after the table name changed: an empty one, or one still
// equal to the previous name, follows the name.
std::string FollowingDescription(const std::string& description, const std::string& previousName,
                                 const std::string& newName);

}  // namespace qy
