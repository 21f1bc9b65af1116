// The data browsing program: the designer's main window without designer,
// script or site builder (its product settings: app/product_rules.h). A
// report named on the command line opens in its preview, or runs to the
// output its "Format" names.
//
//   tidewell [REPORT [NAME=VALUE ...]]
//
// The exit status is 0, or 1 when a command-line run with a "Format" failed
// (the working log says why). On a platform without a screen (offscreen,
// minimal) nobody can answer a box: the program runs as with "Mute".
#include <QApplication>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "app/cube_viewer_form.h"
#include "app/main_form.h"
#include "app/main_menus.h"
#include "app/report_opener.h"
#include "datatools/gui/dictionary_form.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_object.h"
#include "env/dictionary/repository.h"
#include "env/formula/environment_functions.h"
#include "env/startup.h"
#include "lib/QyLib.h"
#include "lib/gui/qt_ui_service.h"
#include "lib/language.h"
#include "lib/process_state.h"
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
// languages, so that a start finds them without the first-start search.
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
  QApplication app(argc, argv);
  SetProgramArguments(std::vector<std::string>(argv + 1, argv + argc));
  const TProductSettings& product = ProductSettings(TProduct::Browser);
  QApplication::setApplicationName(product.title);
  SetApplicationTitle(product.title);
  SetUIService(std::make_unique<QtUIService>());
  // Group bands are chapters and paragraphs here.
  ProcessSetup().qyChapterBandWords = true;
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal") CurrentRun().qyMuteMode = true;
  try {
    EnsureConfiguration(paths::FolderOf(paths::FolderOf(ProgramFileName())));
    TProgramEnvironment env;
    env->SetModuleType(product.moduleType);
    LoadEnvironmentFunctions(*env);
    TRepository repository(*env);
    TMainFormServices services;
    services.Product = TProduct::Browser;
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
    TMainForm main(*env, ProgramArguments(), services);
    TReportOpener reports(main, &repository);
    // Document, hypercube and data views: no script or design tab.
    RegisterCubeTab();
    opener = &reports;
    main.Menus->UpdateDataWarehouse = [&](const std::string& list) {
      TQuillory report(nullptr);
      report.Repository = &repository;
      std::vector<std::string> files, tables;
      report.UpdateDataWarehouse(list, &files);
      for (const std::string& file : files) tables.push_back(fs::path(file).stem().string());
      return tables;
    };
    reports.SetUpComponent = [](TQuillory& report) {
      InstallPrintDialog(report);
      InstallExportDialog(report);
      InstallVisualExportDialog(report);
    };
    if (const std::string file = ValueOf(env->MainParams, "ConnectionParamsFile"); !file.empty())
      reports.ConnectionLines = TakeConnectionParamsFile(file);
    main.show();
    const int status = app.exec();
    return main.ExitCode != 0 ? main.ExitCode : status;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    UnRaiseError(e);
    return 1;
  }
}
