// The retouching program: the designer's main window reduced to opening
// reports and archives, their preview, retouching, printing and exports
// (its product settings: app/product_rules.h). Started from a network
// share on a machine where the suite is not installed, it offers the
// workstation installation and ends.
//
//   pagemender [REPORT|ARCHIVE [NAME=VALUE ...] [/FORMAT]]
//
// The exit status is 0, or 1 when a command-line run with a format failed
// (the working log says why). On a platform without a screen (offscreen,
// minimal) nobody can answer a box: the program runs as with "Mute".
#include <QApplication>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "app/main_form.h"
#include "app/report_opener.h"
#include "env/dictionary/repository.h"
#include "env/formula/environment_functions.h"
#include "env/startup.h"
#include "lib/QyLib.h"
#include "lib/gui/qt_ui_service.h"
#include "lib/language.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "platform/app_info.h"
#include "platform/paths.h"
#include "platform/printers/printers.h"
#include "programs/pagemender/start_rules.h"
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
  const TProductSettings& product = ProductSettings(TProduct::Retoucher);
  QApplication::setApplicationName(product.title);
  SetApplicationTitle(product.title);
  SetUIService(std::make_unique<QtUIService>());
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal") CurrentRun().qyMuteMode = true;
  try {
    EnsureConfiguration(paths::FolderOf(paths::FolderOf(ProgramFileName())));
    TProgramEnvironment env;
    env->SetModuleType(product.moduleType);
    LoadEnvironmentFunctions(*env);
    TRepository repository(*env);
    TMainFormServices services;
    services.Product = TProduct::Retoucher;
    services.DefaultPrinterExists = [] { return DefaultPrinterExists(); };
    services.OpenRepository = [&] { repository.Open(); };
    TReportOpener* opener = nullptr;
    services.OpenReport = [&](const std::string& file, const mainwin::Lines& params,
                              const std::string& format) {
      if (opener) opener->OpenReport(file, params, format);
    };
    services.NotInstalledHere = [] {
      return pagemender::DecideThisStart(ProgramFileName()).notInstalledHere;
    };
    // The workstation installation dialog opens here once it exists; until
    // then the start on a machine without the suite only says so.
    services.LocalInstallation = [] {
      LogInfo("Workstation installation: the suite is not installed on this machine");
    };
    TMainForm main(*env, ProgramArguments(), services);
    TReportOpener reports(main, &repository);
    opener = &reports;
    reports.SetUpComponent = [](TQuillory& report) {
      InstallPrintDialog(report);
      InstallExportDialog(report);
      InstallVisualExportDialog(report);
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
