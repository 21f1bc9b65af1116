// The data warehouse's dialogs' rules: proposals numbered past what exists,
// names that never leave their folder, the favourites folder read back by
// configparser, the settings written and removed, the update list lines.
#include "datatools/warehouse_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "lib/config.h"
#include "lib/messages.h"
#include "lib/tests/test_support.h"
#include "platform/ini_file.h"

namespace qy {
namespace {

// Turns the outcome of f into a number: that of the ECorvalenError it throws, or 0 when it returns
// normally, so a table of cases can list 0 for accepted input. An exception of another type is not
// caught here and fails the test.
int WarehouseFailure(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return 0;
}

// One value of an INI file as Python's configparser reads it.
std::string Parsed(const std::string& file, const std::string& section, const std::string& name) {
  const std::string command =
      "/usr/bin/python3 -c \"import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None,strict=False)\n"
      "c.optionxform=str\n"
      "c.read(sys.argv[1],encoding='utf-8')\n"
      "print(c.get(sys.argv[2],sys.argv[3],fallback='<none>'),end='')\" '" +
      file + "' '" + section + "' '" + name + "'";
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  ::pclose(p);
  return out;
}

class WarehouseRulesTest : public testing::FoundationTest {};

TEST_F(WarehouseRulesTest, ProposalsSkipWhatIsTaken) {
  EXPECT_EQ(ProposedWarehouseName({"Ventes"}), "DataWarehouse");
  // Names are compared without regard to case: "datawarehouse" takes the plain name and
  // "DataWarehouse1" the first number, which leaves 2.
  EXPECT_EQ(ProposedWarehouseName({"datawarehouse", "DataWarehouse1"}), "DataWarehouse2");
  const std::string suite = folder_.string();
  EXPECT_EQ(ProposedWarehouseFolder(suite), suite + "/DataWarehouse");
  // The folder proposal depends on what is on disk, so the same call moves on to the numbered name
  // once this directory exists.
  std::filesystem::create_directories(folder_ / "DataWarehouse");
  EXPECT_EQ(ProposedWarehouseFolder(suite), suite + "/DataWarehouse1");
}

TEST_F(WarehouseRulesTest, NamesNeverLeaveTheirFolder) {
  // Slash and backslash both separate, whichever platform the path comes from, and the extension
  // is dropped. A path ending in a separator has no last part and gives an empty name.
  const std::pair<const char*, const char*> folders[] = {
      {"/data/Entrepot", "Entrepot"},
      {"C:\\data\\Entrepot.db", "Entrepot"},
      {"D:\\data\\", ""},
      {"/data/a\\b", "b"},
  };
  for (const auto& [folder, name] : folders) EXPECT_EQ(WarehouseNameOfFolder(folder), name);
  const struct {
    std::string name;
    int message;
  } cases[] = {{"Entrepot", 0},
               {"Ventes", Msg::WarehouseDatabaseExists},
               {"../x", Msg::ForbiddenCharacter},
               {"a/b", Msg::ForbiddenCharacter},
               {"a\\b", Msg::ForbiddenCharacter},
               {"", Msg::ForbiddenCharacter}};
  // The existing list holds "ventes", so "Ventes" is refused as a duplicate despite its capital.
  // The empty name shares its message with the names holding separators.
  for (const auto& c : cases)
    EXPECT_EQ(WarehouseFailure([&] { CheckNewWarehouse(c.name, {"ventes"}); }), c.message)
        << c.name;
  EXPECT_EQ(WarehouseDictionaryFile("/dic", "Entrepot"), "/dic/Entrepot.dic");
  EXPECT_EQ(WarehouseFailure([] { WarehouseDictionaryFile("/dic", "../../etc/x"); }),
            Msg::ForbiddenCharacter);
  // A control character is refused just like a separator, while the space and digits of "Ventes
  // 2024" below pass.
  for (const char* table : {"../t", "a/b", "t\x01"})
    EXPECT_EQ(WarehouseFailure([&] { CheckWarehouseTableName(table); }), Msg::ForbiddenCharacter)
        << table;
  EXPECT_EQ(WarehouseFailure([] { CheckWarehouseTableName("Ventes 2024"); }), 0);
}

TEST_F(WarehouseRulesTest, TheFavoritesFolderIsOfferedOncePerDatabase) {
  std::map<std::string, std::string> live = {};
  // Captures the map by reference, so entries added to live between the calls are seen. It gives a
  // folder's "connector:database" text, or nullopt when the name is free.
  const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
    const auto it = live.find(name);
    if (it == live.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(WarehouseFavoritesName("TextFile", "Entrepot", lookup), "DataWarehouse");
  live["DataWarehouse"] = "TEXTFILE:entrepot";
  // No name comes back because the existing folder already points to this database; connector and
  // database match whatever their case.
  EXPECT_EQ(WarehouseFavoritesName("TextFile", "Entrepot", lookup), std::nullopt);
  live["DataWarehouse 1"] = "TextFile:Autre";
  // Both folders belong to other databases, so the next number is used, here with a space before
  // it, unlike the proposed warehouse names.
  EXPECT_EQ(WarehouseFavoritesName("TextFile", "Stock", lookup), "DataWarehouse 2");

  const std::string folder = (folder_ / "Live" / "DataWarehouse").string();
  WriteWarehouseFolderIni(folder, "TextFile", "Entrepôt", "de", "Datenlager");
  const std::string ini = folder + "/Folder.ini";
  // French and English descriptions are written though the call only supplied the German one.
  EXPECT_EQ(Parsed(ini, "Description", "fr"), "Entrepôt de données");
  EXPECT_EQ(Parsed(ini, "Description", "en"), "Data Warehouse");
  EXPECT_EQ(Parsed(ini, "Description", "de"), "Datenlager");
  EXPECT_EQ(Parsed(ini, "Connections", "Connection1"), "TextFile:Entrepôt");
}

TEST_F(WarehouseRulesTest, ClosingWritesTheWarehouseAndNoneRemovesIt) {
  const std::string file = (folder_ / "Lumidesk.ini").string();
  TConfig config(file);
  SaveWarehouseSettings(config, "TextFile", "Entrepot",
                        {{"Soir", {"[Rapports]Ventes;Overwrite", "Stock;Append"}}, {"Vide", {}}});
  EXPECT_EQ(Parsed(file, "General", "DataWarehouse"), "TextFile.Entrepot");
  // The second line of the list is found under Item1, so items are numbered from zero.
  EXPECT_EQ(config.ReadValue({crMachine, "DatawareHouse Updates\\Soir"}, "Item1", false),
            "Stock;Append");
  // "[Néant]" is the choice of no warehouse. A list is passed along with it on purpose: it must be
  // dropped too, not saved.
  SaveWarehouseSettings(config, "TextFile", "[Néant]", {{"Soir", {"Ventes;Prompt"}}});
  EXPECT_EQ(config.ReadValue({crMachine, ""}, "DataWarehouse", false), "");
  EXPECT_FALSE(config.KeyExists(crMachine, "DatawareHouse Updates\\Soir"));
  EXPECT_FALSE(config.KeyExists(crMachine, "DatawareHouse Updates"));
  // The raw text is searched as well, since a section header left behind without values would
  // still show there.
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.find("Updates"), std::string::npos) << text;
  EXPECT_EQ(text.find("Entrepot"), std::string::npos) << text;
}

TEST_F(WarehouseRulesTest, UpdateLinesReadTheirOptionWord) {
  const struct {
    const char* line;
    const char* report;
    int option;
    const char* stored;
  } cases[] = {
      {"Ventes;Append", "Ventes", 3, "Ventes;Append"},
      {"Ventes;rename", "Ventes", 2, "Ventes;Rename"},
      {"Ventes", "Ventes", 0, "Ventes;Overwrite"},
      {"Ventes;Replace", "Ventes", 0, "Ventes;Overwrite"},
      {"[Rapports]a;b;Prompt", "[Rapports]a", 0, "[Rapports]a;Overwrite"},
      {";Prompt", "", 1, ";Prompt"},
  };
  // The word after the first semicolon is matched without regard to case, and a missing or unknown
  // one counts as 0, Overwrite. In "[Rapports]a;b;Prompt" the report ends at "a" and what follows
  // is no known word, so Prompt is not picked up. Writing a line back always spells the option
  // out.
  for (const auto& c : cases) {
    const TUpdateLine line = ParseUpdateLine(c.line);
    EXPECT_EQ(line.Report, c.report) << c.line;
    EXPECT_EQ(line.Option, c.option) << c.line;
    EXPECT_EQ(UpdateLineText(line), c.stored) << c.line;
  }
  EXPECT_EQ(WarehouseFailure([] {
              CheckUpdateListName("soir", {"Soir", "Matin"});
            }),
            Msg::NameAlreadyExists);
  // A backslash would split the list's name into a further level, as lists are stored under
  // "DatawareHouse Updates\" plus their name.
  EXPECT_EQ(WarehouseFailure([] { CheckUpdateListName("Soir\\x", {}); }), Msg::ForbiddenCharacter);
  EXPECT_EQ(WarehouseFailure([] { CheckUpdateListName("Nuit", {"Soir"}); }), 0);
  // The description follows a change from "Ventes" to "Stock" while it is empty or still equals
  // the old name; a text typed by the user stays.
  EXPECT_EQ(FollowingDescription("", "Ventes", "Stock"), "Stock");
  EXPECT_EQ(FollowingDescription("Ventes", "Ventes", "Stock"), "Stock");
  EXPECT_EQ(FollowingDescription("Mes ventes", "Ventes", "Stock"), "Mes ventes");
}

}  // namespace
}  // namespace qy
