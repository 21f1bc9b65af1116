// Runs the suite on the demo folder: binds the language library of the suite
// folder, prints a few numbered messages, registers the demo's text-file
// database with the text-file connector, runs a grouped SQL query over it
// through the connector library and prints the rows, and writes a working log
// into the demo's output folder.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "env/data_connector.h"
#include "env/data_cursor.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/QyLib.h"
#include "lib/process_state.h"
#include "lib/records.h"
#include "lib/run_context.h"
#include "platform/app_info.h"
#include "platform/paths.h"
#include "platform/utf8.h"

namespace fs = std::filesystem;

namespace {

// Sales by region and category over the demo database, through TextFileFeed.
void RunDemoQuery(const std::string& suiteFolder, const std::string& dataFolder, const std::string& outFolder) {
  using namespace qy;
  FreeConfiguration();
  ProcessSetup().MainConfig = std::make_unique<TConfig>(paths::Join(outFolder, "Lumidesk.ini"));
  TEnvironment env;
  env.SetPath(suiteFolder);
  ProcessSetup().Env = &env;
  env.Connectors.Add("TextFile");
  {
    TDataCursor cursor;
    cursor.SetConnectorName("TextFile");
    cursor.RegisterDatabase("Demo", dataFolder, "", "", false);
    const std::string sql =
        "SELECT customers.Region, products.Categorie, COUNT(orders.Id) AS Commandes, "
        "SUM(orders.Quantite) AS Articles, SUM(orders.Montant) AS Montant, AVG(orders.Montant) AS Panier "
        "FROM orders, customers, products "
        "WHERE orders.Client = customers.Id AND orders.Produit = products.Id AND orders.Quantite >= :Minimum "
        "GROUP BY customers.Region, products.Categorie HAVING SUM(orders.Montant) > 2000 "
        "ORDER BY customers.Region, products.Categorie";
    std::cout << "\n" << sql << "\n  :Minimum = 2\n\n";
    cursor.SetSqlText(sql);
    cursor.AssignParam(0, dtInteger, "2");
    cursor.Open();
    TQyFieldDefs defs;
    cursor.GetFieldDefs(defs);
    const int widths[] = {28, 12, 10, 9, 11, 8};
    auto cell = [](const std::string& text, int width, bool right) {
      const int pad = std::max(0, width - int(utf8::Length(text)));
      return right ? std::string(std::size_t(pad), ' ') + text : text + std::string(std::size_t(pad), ' ');
    };
    for (int i = 0; i < defs.Count(); ++i) std::cout << cell(defs.GetFieldName(i), widths[i], i >= 2) << " ";
    std::cout << "\n";
    int rows = 0;
    for (cursor.First(); !cursor.Eof(); cursor.Next(), ++rows) {
      for (int i = 0; i < defs.Count(); ++i) {
        std::string v = cursor.GetField(std::uint16_t(i));
        if (defs.GetFieldType(i) == dtFloat) {
          char buf[32];
          std::snprintf(buf, sizeof buf, "%.2f", std::stod(v.empty() ? "0" : v));
          v = buf;
        }
        std::cout << cell(v, widths[i], i >= 2) << " ";
      }
      std::cout << "\n";
    }
    std::cout << rows << " rows\n";
    cursor.Close();
  }
  env.Connectors.Clear();
  ProcessSetup().Env = nullptr;
  FreeConfiguration();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qy;
  const std::string demoFolder = argc > 1 ? argv[1] : "demo";
  const std::string suiteFolder = paths::FolderOf(paths::FolderOf(ProgramFileName()));
  const std::string outFolder = paths::Join(fs::absolute(demoFolder).string(), "out");
  fs::create_directories(outFolder);

  SetApplicationTitle("Quillory");
  CurrentRun().qyMuteMode = true;  // a batch run: no box is ever shown
  OpenWorkingLog(paths::Join(outFolder, "lumidemoLog.txt"));
  LogInfo("Start", true);

  try {
    BindLanguageLibrary(suiteFolder, "fr");
    std::cout << "Language library: " << LanguageLibraryPath() << " ("
              << StandardLanguageDescription(LangStr(Msg::LanguageCode), true) << ")\n";
  } catch (const ECorvalenError& e) {
    std::cout << "No language library, built-in English texts: " << e.what() << "\n";
    LogError(e.what());
  }

  for (int number : {Msg::FileNotFound, Msg::CantOpenFile, Msg::FileLocked, Msg::ProcessAborted,
                     Msg::AbortButton}) {
    std::cout << "[" << number << "] " << MakeMsg(number, "demo", ".", false) << "\n";
  }
  try {
    RaiseError(Msg::DirectoryNotFound, paths::Join(demoFolder, "missing"));
  } catch (const ECorvalenError& e) {
    std::cout << "Raised " << e.Number() << ": " << e.what() << "\n";
    MsgError(e.Number(), e.Detail());  // muted: goes to the working log
  }
  try {
    RunDemoQuery(suiteFolder, paths::Join(fs::absolute(demoFolder).string(), "data"), outFolder);
  } catch (const ECorvalenError& e) {
    std::cout << "Demo query failed: " << e.what() << "\n";
    LogError(e.what());
    return 1;
  }
  LogInfo("Shut down", true);
  std::cout << "Working log: " << Process().qyWorkingLogFileName << "\n";
  return 0;
}
