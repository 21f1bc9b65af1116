// The designer program: its environment from the suite folder, the main
// window (an MDI frame) and the message loop. A report named on the command
// line opens in its preview, or runs to the output its "Format" names.
//
//   quillory [REPORT [NAME=VALUE ...]]
//
// The exit status is 0, or 1 when a command-line run with a "Format" failed
// (the working log says why). On a platform without a screen (offscreen,
// minimal) nobody can answer a box: the program runs as with "Mute".
//
// LUMI_BENCH_FIRST_PAGE=1 prints the time from the start of the run to the
// first page painted, then quits (the benchmark's measure).
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "app/cube_viewer_form.h"
#include "app/design_tab.h"
#include "app/main_form.h"
#include "app/main_menus.h"
#include "app/report_opener.h"
#include "app/script_viewer_form.h"
#include "datatools/gui/dictionary_form.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_object.h"
#include "env/dictionary/repository.h"
#include "env/formula/environment_functions.h"
#include "env/startup.h"
#include "lib/QyLib.h"
#include "lib/gui/qt_ui_service.h"
#include "lib/language.h"
#include "lib/run_context.h"
#include "platform/app_info.h"
#include "platform/paths.h"
#include "platform/printers/printers.h"
#include "report/gui/export_dialog.h"
#include "report/gui/print_dialog.h"
#include "report/gui/visual_export_dialog.h"
#include "report/run/quillory.h"

namespace fs = std::filesystem;

namespace {

// The suite folder's configuration names the suite folder and its
// languages (a library per folder of lang/), so that a start finds them
// without the first-start search and its message.
void EnsureConfiguration(const std::string& suiteFolder) {
  const fs::path ini = fs::path(suiteFolder) / "bin" / "Lumidesk.ini";
  if (!fs::exists(ini))
    std::ofstream(ini) << "[General]\nPath=" << suiteFolder << "/\nWorkingLog=1\n";
  std::ifstream in(ini);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.find("[Languages]") != std::string::npos) return;
  std::ofstream out(ini, std::ios::app);
  out << "[Languages]\n";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path(suiteFolder) / "lang", error))
    if (entry.is_directory())
      out << entry.path().filename().string() << "="
          << qy::StandardLanguageDescription(entry.path().filename().string(), true) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qy;
  const auto started = std::chrono::steady_clock::now();
  QApplication app(argc, argv);
  // The report and its settings are what Qt's own options (-platform ...)
  // leave.
  SetProgramArguments(std::vector<std::string>(argv + 1, argv + argc));
  QApplication::setApplicationName("Quillory");
  SetApplicationTitle("Quillory");
  SetUIService(std::make_unique<QtUIService>());
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal") CurrentRun().qyMuteMode = true;
  try {
    EnsureConfiguration(paths::FolderOf(paths::FolderOf(ProgramFileName())));
    TProgramEnvironment env;
    LoadEnvironmentFunctions(*env);
    TRepository repository(*env);
    std::vector<std::string> arguments = ProgramArguments();
    TMainFormServices services;
    services.DefaultPrinterExists = [] { return DefaultPrinterExists(); };
    services.OpenRepository = [&] { repository.Open(); };
    services.EditDictionary = [&](const std::string& connection) {
      EditDictionary(repository, connection, QApplication::activeWindow());
    };
    services.ReportLanguages = [&] {
      std::vector<std::string> names;
      if (repository.Active())
        for (int i = 0; i < repository.Root->ReportLanguages->ChildrenCount(); ++i)
          names.push_back(repository.GetReportLanguages(i)->Name);
      return names;
    };
    TReportOpener* opener = nullptr;
    services.OpenReport = [&](const std::string& file, const mainwin::Lines& params,
                              const std::string& format) {
      if (opener) opener->OpenReport(file, params, format);
    };
    services.OpenFavoriteReport = [&](const std::string& file, const std::string& mainConnection,
                                      const std::string& otherConnections) {
      if (opener) opener->OpenReport(file, {}, "", mainConnection, otherConnections);
    };
    TMainForm main(*env, arguments, services);
    TReportOpener reports(main, &repository);
    RegisterDesignTab(main);
    RegisterScriptTab(main);
    RegisterCubeTab();
    opener = &reports;
    // The Tools menu's data warehouse update lists run in a component of
    // the program's repository; the tables are the files' names.
    main.Menus->UpdateDataWarehouse = [&](const std::string& list) {
      TQuillory report(nullptr);
      report.Repository = &repository;
      std::vector<std::string> files, tables;
      report.UpdateDataWarehouse(list, &files);
      for (const std::string& file : files)
        tables.push_back(std::filesystem::path(file).stem().string());
      return tables;
    };
    // A report opened for its preview prints and exports through the dialogs.
    reports.SetUpComponent = [](TQuillory& report) {
      InstallPrintDialog(report);
      InstallExportDialog(report);
      InstallVisualExportDialog(report);
    };
    if (const std::string file = ValueOf(env->MainParams, "ConnectionParamsFile"); !file.empty())
      reports.ConnectionLines = TakeConnectionParamsFile(file);
    if (std::getenv("LUMI_BENCH_FIRST_PAGE"))
      reports.OnFirstPagePainted = [&] {
        const auto ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
        std::cout << "first page painted after " << ms.count() << " ms\n";
        QTimer::singleShot(0, &app, &QApplication::quit);
      };
    main.show();
    const int status = app.exec();
    return main.ExitCode != 0 ? main.ExitCode : status;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    UnRaiseError(e);
    return 1;
  }
}
