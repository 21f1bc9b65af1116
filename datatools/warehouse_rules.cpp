/*
 * Works out the names, paths and stored settings of a warehouse database and reads and writes the
 * lines of its update lists, with no window involved. One word, "DataWarehouse", serves as the
 * base for the database name, the folder and the favourites entry, and as the key of the stored
 * setting. Names that become a file or a key go through CheckWarehousePart before they are used.
 * SaveWarehouseSettings changes the stored configuration and ApplyWarehouseToEnvironment the
 * running environment; neither calls the other, so a caller that wants both to agree calls both.
 */
#include "datatools/warehouse_rules.h"

#include <algorithm>
#include <filesystem>

#include "env/data_params.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/strings/characters.h"
#include "platform/ini_file.h"
#include "report/run/data/report_data.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy {

namespace {

const char* const kWarehouse = "DataWarehouse";
const char* const kUpdatesKey = "DatawareHouse Updates";

bool Taken(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return SameTextLocale(n, name); });
}

// A name that becomes a file or a key of its own stays a single plain part.
void CheckWarehousePart(const std::string& name) {
  // The cast matters where char is signed: the bytes of accented UTF-8 letters are negative there
  // and would pass for control characters.
  const bool control = std::any_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  // Two dots in a row are refused anywhere, so "a..b" fails while "a.b" passes.
  if (name.empty() || control || name.find_first_of("/\\") != std::string::npos ||
      name.find("..") != std::string::npos)
    RaiseError(Msg::ForbiddenCharacter, name);
}

}  // namespace

std::string ProposedWarehouseName(const std::vector<std::string>& textDatabases) {
  std::string name = kWarehouse;
  // With "DataWarehouse" and "datawarehouse1" taken the result is "DataWarehouse2".
  for (int n = 1; Taken(textDatabases, name); ++n) name = kWarehouse + std::to_string(n);
  return name;
}

std::string ProposedWarehouseFolder(const std::string& suiteFolder) {
  const std::string base = (std::filesystem::path(suiteFolder) / kWarehouse).string();
  std::string folder = base;
  // With an error code exists() does not throw; a path that cannot be examined counts as absent
  // and is proposed. Nothing is created here.
  std::error_code ec;
  for (int n = 1; std::filesystem::exists(folder, ec); ++n) folder = base + std::to_string(n);
  return folder;
}

std::string WarehouseNameOfFolder(const std::string& folder) {
  const auto cut = folder.find_last_of("/\\");
  const std::string last = cut == std::string::npos ? folder : folder.substr(cut + 1);
  // Only the last extension goes: "Sales.2.old" gives "Sales.2". Without a dot, rfind returns npos
  // and the whole part is kept.
  return last.substr(0, last.rfind('.'));
}

void CheckNewWarehouse(const std::string& name, const std::vector<std::string>& textDatabases) {
  // The form is checked first, so a malformed name raises ForbiddenCharacter whatever the list
  // holds.
  CheckWarehousePart(name);
  if (Taken(textDatabases, name)) RaiseError(Msg::WarehouseDatabaseExists, name);
}

std::string WarehouseDictionaryFile(const std::string& localDictionaryFolder,
                                    const std::string& name) {
  // This has to come before the join: a name starting with a separator would make the path
  // operator drop the dictionary folder.
  CheckWarehousePart(name);
  return (std::filesystem::path(localDictionaryFolder) / (name + ".dic")).string();
}

std::optional<std::string> WarehouseFavoritesName(
    const std::string& connector, const std::string& database,
    const std::function<std::optional<std::string>(const std::string&)>& connectionOf) {
  // No value means no such folder; a folder with an empty connection still counts as existing.
  const auto existing = connectionOf(kWarehouse);
  if (!existing) return std::string(kWarehouse);
  if (SameTextLocale(*existing, connector + ":" + database)) return std::nullopt;
  // The number follows a space here, unlike in the database name. The loop ends only when
  // connectionOf answers nothing for some number.
  for (int n = 1;; ++n) {
    const std::string name = std::string(kWarehouse) + " " + std::to_string(n);
    if (!connectionOf(name)) return name;
  }
}

void WriteWarehouseFolderIni(const std::string& folder, const std::string& connector,
                             const std::string& database, const std::string& userLanguage,
                             const std::string& userDescription) {
  // The folder must exist before the file is written in it. An existing one is accepted; a failure
  // throws filesystem_error.
  std::filesystem::create_directories(folder);
  IniFile((std::filesystem::path(folder) / "Folder.ini").string()).Update([&](IniDocument& ini) {
    ini.SetValue("Description", "fr", "Entrepôt de données");
    ini.SetValue("Description", "en", "Data Warehouse");
    // Written after the two fixed texts, so a user whose language is "fr" or "en" gets the given
    // description in that entry.
    if (!userLanguage.empty()) ini.SetValue("Description", userLanguage, userDescription);
    // The colon is the form WarehouseFavoritesName compares with; the settings below join the same
    // two parts with a dot.
    ini.SetValue("Connections", "Connection1", connector + ":" + database);
    return true;
  });
}

void SaveWarehouseSettings(TConfig& config, const std::string& connector,
                           const std::string& database, const TUpdateLists& lists) {
  const TConfigKey root{crMachine, ""};
  // An empty database counts as none chosen, like an entry in brackets; only the first character
  // is looked at.
  const bool chosen = !database.empty() && database[0] != '[';
  // The whole key goes before anything is rewritten. Otherwise a list cut from three lines to one
  // would keep its old Item1 and Item2, and a removed list would stay.
  config.DeleteKey(crMachine, kUpdatesKey);
  if (!chosen) {
    config.DeleteValueAt(root, kWarehouse);
    return;
  }
  config.WriteValue(root, kWarehouse, connector + "." + database);
  for (const auto& [name, lines] : lists) {
    CheckWarehousePart(name);
    // The backslash opens one level below the updates key, so a separator inside the name would
    // open another; the check above prevents that.
    const TConfigKey key{crMachine, std::string(kUpdatesKey) + "\\" + name};
    config.CheckKey(key, false);
    for (std::size_t i = 0; i < lines.size(); ++i)
      config.WriteValue(key, "Item" + std::to_string(i), lines[i]);
  }
}

void ApplyWarehouseToEnvironment(const std::string& connector, const std::string& database,
                                 const TUpdateLists& lists) {
  if (!Process().Env) return;
  TEnvironment& env = Environment();
  const std::string prefix = std::string(kWarehouse) + "=";
  // Old entries are removed in any case of letters, so at most one remains after the push below.
  // The "=" in the prefix spares parameters whose names merely begin with the same word.
  std::erase_if(env.MainParams, [&](const std::string& line) {
    return line.size() >= prefix.size() && SameTextLocale(line.substr(0, prefix.size()), prefix);
  });
  const bool chosen = !database.empty() && database[0] != '[';
  if (chosen) env.MainParams.push_back(prefix + connector + "." + database);
  env.DataWarehouseUpdates.assign(lists.begin(), lists.end());
}

TUpdateLine ParseUpdateLine(const std::string& line) {
  const auto cut = line.find(';');
  // "Sales;rename" gives report "Sales" and option 2. The cut is at the first semicolon; without
  // one, npos as the length keeps the whole line as the report.
  TUpdateLine result{line.substr(0, cut), 0};
  const std::string word = cut == std::string::npos ? "" : line.substr(cut + 1);
  for (int i = 0; i < static_cast<int>(std::size(kConflictWords)); ++i)
    if (SameTextLocale(word, kConflictWords[i])) result.Option = i;
  return result;
}

std::string UpdateLineText(const TUpdateLine& line) {
  // An index outside the table is written as "Overwrite", the same option 0 that ParseUpdateLine
  // falls back to.
  const int option = line.Option >= 0 && line.Option < static_cast<int>(std::size(kConflictWords))
                         ? line.Option
                         : 0;
  return line.Report + ";" + kConflictWords[option];
}

void CheckUpdateListName(const std::string& name, const std::vector<std::string>& otherLists) {
  CheckWarehousePart(name);
  if (Taken(otherLists, name)) RaiseError(Msg::NameAlreadyExists, name);
}

// The entry keeps the spelling of the name first added. An untyped parameter added after a typed
// one changes nothing, so untyped and typed uses mix in either order.
void TUpdateListParams::Add(const std::string& name, TDataType dataType) {
  for (auto& [known, type] : params_) {
    if (!SameTextLocale(known, name)) continue;
    if (type == dtUnknown) type = dataType;
    else if (dataType != dtUnknown && dataType != type) RaiseError(Msg::ParamTypesDiffer, name);
    return;
  }
  params_.emplace_back(name, dataType);
}

TReportParamTypes UpdateListReportParams(const std::string& report, TRepository* repository) {
  // Without an environment the name cannot be expanded and is taken as the file itself.
  const std::string file =
      Process().Env ? Environment().ExpandPortableFileName(report, "", ".qnd") : report;
  CheckFileExists(file);
  TQuillory loader(nullptr);
  loader.Repository = repository;
  loader.SetReportName(file);
  TDeviceReport& held = loader.LaidOutReport(dvLoadDocumentAndData);
  if (!held.HasData()) RaiseError(Msg::ReportHasNoData, file);
  // The cast is to a reference, so data of another class throws std::bad_cast instead of giving
  // null.
  TDataParams& params = dynamic_cast<TReportData&>(*held.Data).Params();
  TReportParamTypes types;
  for (int i = 0; i < params.Count(); ++i)
    types.emplace_back(params.GetParam(i)->Name(), params.GetParam(i)->DataType());
  // Names and types were copied into the list, so the result outlives the loader, which is
  // destroyed on return.
  return types;
}

void CheckWarehouseTableName(const std::string& name) { CheckWarehousePart(name); }

std::string FollowingDescription(const std::string& description, const std::string& previousName,
                                 const std::string& newName) {
  // The comparison is exact, case included. "Sales" described as "Sales" and renamed "Orders"
  // becomes "Orders"; a description typed by the user stays.
  return description.empty() || description == previousName ? newName : description;
}

}  // namespace qy
