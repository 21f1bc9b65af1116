// The web report server program: serves a site folder's reports over HTTP
// on a loopback address, behind a proxy that holds the TLS side.
//
//   pressvane --root SITE [--port N] [--settings FILE]
//             [--register CONNECTOR DATABASE FOLDER]...
//   pressvane --root SITE --set-password USER   (the password on stdin)
//
// SITE holds Private/, Reports/, Download/, Temp/ and Pages/ (page
// template and pictures). The settings are the name=value lines of the
// configuration keys "Quillory" and "Pressvane"; those of the settings file
// come first and win. The port actually bound is printed as
// "Listening on 127.0.0.1:N".
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "env/dictionary/QyRepository.h"
#include "env/environment.h"
#include "env/formula/environment_functions.h"
#include "env/real_dataset.h"
#include "env/startup.h"
#include "lib/QyLib.h"
#include "lib/config.h"
#include "lib/run_context.h"
#include "platform/app_info.h"
#include "platform/paths.h"
#include "server/http_daemon.h"
#include "server/site_store.h"
#include "server/user_check.h"
#include "server/users/directory.h"
#include "server/users/login.h"
#include "server/users/user_tables.h"

namespace fs = std::filesystem;

namespace {

struct TArguments {
  std::string Root, Settings, SetPasswordOf;
  int Port = 0;
  std::vector<std::array<std::string, 3>> Databases;
};

bool ReadArguments(int argc, char** argv, TArguments& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--root") args.Root = next();
    else if (arg == "--port") args.Port = std::atoi(next().c_str());
    else if (arg == "--settings") args.Settings = next();
    else if (arg == "--set-password") args.SetPasswordOf = next();
    else if (arg == "--register" && i + 3 < argc) {
      args.Databases.push_back({argv[i + 1], argv[i + 2], argv[i + 3]});
      i += 3;
    } else {
      return false;
    }
  }
  return !args.Root.empty();
}

// The suite folder's configuration names the suite folder; the start-up
// fills in the rest (languages, connectors).
void EnsureConfiguration(const std::string& suiteFolder) {
  const fs::path ini = fs::path(suiteFolder) / "bin" / "Lumidesk.ini";
  // None for an installation whose configuration is in the machine's store:
  // the file would hide it.
  if (fs::exists(ini) || !qy::InstallationMachineValue("Path").empty()) return;
  std::ofstream(ini) << "[General]\nPath=" << suiteFolder << "/\n";
}

std::string Slashed(const fs::path& folder) { return (folder / "").string(); }

std::string SettingOf(const std::vector<std::string>& settings, const std::string& name) {
  for (const std::string& line : settings)
    if (const auto eq = line.find('=');
        eq != std::string::npos && qy::web::SameText(line.substr(0, eq), name))
      return line.substr(eq + 1);
  return {};
}

// The checker of logins: an add-in library's "CheckUser" for user management
// 2 (the first of the environment's libraries that has one), else the user
// directory's own.
qy::TUserChecker ChooseChecker(qy::TEnvironment& env, qy::TUserDirectory& users,
                               const std::vector<std::string>& settings) {
  if (qy::UserManagementFromSetting(SettingOf(settings, "UserManagement")) !=
      qy::TUserManagement::External)
    return users.Checker();
  std::vector<std::string> libraries;
  for (int i = 0; i < env.MainLibraries.Count(); ++i) {
    try {
      libraries.push_back(env.MainLibraries.FindLibraryFile(env.MainLibraries.NameAt(i)));
    } catch (const qy::ECorvalenError&) {
      // a library without a file of its own offers no checker
    }
  }
  return qy::LoadExternalChecker(libraries);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qy;
  TArguments args;
  if (!ReadArguments(argc, argv, args)) {
    std::cerr << "usage: pressvane --root SITE [--port N] [--settings FILE] "
                 "[--register CONNECTOR DATABASE FOLDER]...\n"
                 "       pressvane --root SITE --set-password USER   (password on stdin)\n";
    return 2;
  }
  const fs::path root = fs::absolute(args.Root);
  if (!args.SetPasswordOf.empty()) {
    // A site whose tables are in the database stores the password there
    // (and in the file).
    const std::vector<std::string> given =
        args.Settings.empty() ? std::vector<std::string>{} : web::ReadSettingLines(args.Settings);
    if (web::SameText(SettingOf(given, "Storage"), "PostgreSQL")) {
      try {
        return SetPasswordCommand(
            std::shared_ptr<TUserStore>(web::MakePgUserStore(SettingOf(given, "StorageDatabase"),
                                                             Slashed(root / "Private"))),
            args.SetPasswordOf);
      } catch (const ECorvalenError& e) {
        std::cerr << "[" << e.Number() << "] " << e.what() << "\n";
        return 1;
      }
    }
    return SetPasswordCommand(Slashed(root / "Private"), args.SetPasswordOf);
  }
  // Signals are taken by sigwait below, not by whichever thread they hit.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  SetApplicationTitle("Pressvane");
  CurrentRun().qyMuteMode = true;
  try {
    const std::string suiteFolder = paths::FolderOf(paths::FolderOf(ProgramFileName()));
    EnsureConfiguration(suiteFolder);
    TProgramEnvironment env(true);
    LoadEnvironmentFunctions(*env);
    for (const auto& [connector, name, folder] : args.Databases) {
      TRealDataset dataset;
      dataset.SetConnectorName(connector);
      dataset.RegisterDatabase(name, folder, "", "", false);
    }
    TRepository repository(*env);
    repository.Open();
    web::TSiteFolders folders{Slashed(root / "Private"), Slashed(root / "Reports"),
                              Slashed(root / "Download"), Slashed(root / "Temp"),
                              Slashed(root / "Pages")};
    const std::vector<std::string> settings = web::ServerSettings(
        args.Settings.empty() ? std::vector<std::string>{} : web::ReadSettingLines(args.Settings));
    // "Storage=PostgreSQL": this process is one node of a site whose state
    // the database at "StorageDatabase" (a libpq connection string) keeps.
    const bool shared = web::SameText(SettingOf(settings, "Storage"), "PostgreSQL");
    std::shared_ptr<web::TPgUserStore> userTables;
    std::unique_ptr<web::TSiteStore> siteStore;
    if (shared) {
      const std::string database = SettingOf(settings, "StorageDatabase");
      siteStore = web::MakePgSiteStore(database, folders.Private);
      userTables = web::MakePgUserStore(database, folders.Private);
    }
    TUserDirectory users(userTables
                             ? std::shared_ptr<TUserStore>(userTables)
                             : std::shared_ptr<TUserStore>(MakeTextUserStore(folders.Private)));
    users.Load();
    web::TWebApp app(folders, settings, &repository,
                     std::make_unique<web::TCheckerLogin>(ChooseChecker(*env, users, settings)));
    if (userTables) {
      app.SetUserDirectory(&users, [userTables] { return userTables->Changed(); });
      app.SetSiteStore(std::move(siteStore));
    } else {
      app.SetUserDirectory(&users);
    }
    if (!args.Settings.empty()) app.SetSettingsFile(fs::absolute(args.Settings).string());
    web::TDaemonOptions options;
    options.Port = args.Port;
    web::THttpDaemon daemon(app, options);
    daemon.Start();
    app.SetLoopbackAddress("127.0.0.1:" + std::to_string(daemon.Port()) + "/");
    std::cout << "Listening on 127.0.0.1:" << daemon.Port() << std::endl;
    int signal = 0;
    sigwait(&signals, &signal);
    daemon.Stop();
    app.StopJobs();
    app.StopScheduler();
  } catch (const ECorvalenError& e) {
    std::cerr << "[" << e.Number() << "] " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
