/*
 * Starts a main-window program: it makes Qt and the suite configuration ready, builds the
 * environment and the repository on it, fills a table of services, and hands that table to the
 * main window. The services and the window need each other, so the services hold references to
 * pointers that stay null until the window and the report opener exist; calls made earlier do
 * nothing or report failure. Menu hooks are set next, then the program's own SetUp runs, and the
 * message loop starts. Objects shared by the callbacks are locals of one try block, so their
 * declaration order matters.
 */
#include "programs/main_window_program.h"

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "app/live_viewer_form.h"
#include "app/main_menus.h"
#include "app/report_opener.h"
#include "dataengine/engine/data_engine.h"
#include "datatools/gui/data_query_form.h"
#include "datatools/gui/dictionary_form.h"
#include "datatools/gui/sql_editor_form.h"
#include "datatools/gui/warehouse_admin_form.h"
#include "datatools/gui/wizard_dialogs.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_object.h"
#include "env/dictionary/repository.h"
#include "env/formula/environment_functions.h"
#include "env/startup.h"
#include "lib/QyLib.h"
#include "lib/config.h"
#include "lib/gui/qt_ui_service.h"
#include "lib/language.h"
#include "lib/run_context.h"
#include "platform/app_info.h"
#include "platform/paths.h"
#include "platform/printers/printers.h"
#include "programs/report_wizard_host.h"
#include "report/gui/export_dialog.h"
#include "report/gui/print_dialog.h"
#include "report/gui/visual_export_dialog.h"
#include "report/run/design/design_report.h"
#include "report/run/quillory.h"

namespace qy {

namespace fs = std::filesystem;

// Works in two independent steps: the file is created when missing, then the language section is
// appended when the text has none. With "/srv/suite" the first step writes "Path=/srv/suite/". An
// existing file keeps its contents, and a second call stops at the section it finds.
void EnsureSuiteConfiguration(const std::string& suiteFolder) {
  const fs::path ini = fs::path(suiteFolder) / "bin" / "Lumidesk.ini";
  // An installation whose configuration is in the machine's store (the
  // installer's choice) is read there: a file here would hide it.
  if (!fs::exists(ini) && !InstallationMachineValue("Path").empty()) return;
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // next line reads the file back.
  if (!fs::exists(ini)) std::ofstream(ini) << "[General]\nPath=" << suiteFolder << "/\n";
  std::ifstream in(ini);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.find("[Languages]") != std::string::npos) return;
  std::ofstream out(ini, std::ios::app);
  out << "[Languages]\n";
  std::error_code error;
  // The error code keeps a missing lang folder from throwing: the loop then has no entries and
  // just the section heading is written.
  for (const auto& entry : fs::directory_iterator(fs::path(suiteFolder) / "lang", error))
    if (entry.is_directory())
      out << entry.path().filename().string() << "="
          << StandardLanguageDescription(entry.path().filename().string(), true) << "\n";
}

namespace {

// The callbacks keep a reference to the repository, so it must outlive them. The parent window is
// looked up at each call, which puts a dialog over whichever window is active then.
void AddDictionaryServices(TMainFormServices& services, TRepository& repository) {
  services.EditDictionary = [&repository](const std::string& connection) {
    EditDictionary(repository, connection, QApplication::activeWindow());
  };
  services.AdministerDataWarehouse = [&repository](const std::function<void()>& favoritesChanged) {
    AdministerDataWarehouse(repository, QApplication::activeWindow(), favoritesChanged);
  };
  // An inactive repository gives an empty list, and its Root is not touched in that case.
  services.ReportLanguages = [&repository] {
    std::vector<std::string> names;
    if (repository.Active())
      for (int i = 0; i < repository.Root->ReportLanguages->ChildrenCount(); ++i)
        names.push_back(repository.GetReportLanguages(i)->Name);
    return names;
  };
}

// The Tools menu's data warehouse update lists run in a component of the
// program's repository; the tables are the files' names.
void AddDataWarehouse(TMainForm& main, TReportOpener& reports, TRepository& repository,
                      const TEnvironment& env) {
  // Each update runs in a report component of its own, which needs the repository before the
  // update starts. The stem drops the folder and the last extension: "/tmp/sales.dat" becomes
  // "sales".
  main.Menus->UpdateDataWarehouse = [&repository](const std::string& list) {
    TQuillory report(nullptr);
    report.Repository = &repository;
    std::vector<std::string> files, tables;
    report.UpdateDataWarehouse(list, &files);
    for (const std::string& file : files) tables.push_back(fs::path(file).stem().string());
    return tables;
  };
  if (const std::string file = ValueOf(env.MainParams, "ConnectionParamsFile"); !file.empty())
    reports.ConnectionLines = TakeConnectionParamsFile(file);
}

}  // namespace

int RunMainWindowProgram(int argc, char** argv, const TMainWindowProgram& program) {
  QApplication app(argc, argv);
  // The report and its settings are what Qt's own options (-platform ...)
  // leave.
  SetProgramArguments(std::vector<std::string>(argv + 1, argv + argc));
  const TProductSettings& product = ProductSettings(program.Product);
  QApplication::setApplicationName(product.title);
  SetApplicationTitle(product.title);
  SetUIService(std::make_unique<QtUIService>());
  const QString platform = QGuiApplication::platformName();
  // The platform name is known only once QApplication exists. Mute mode is set before the
  // environment loads, so the whole start runs with it.
  if (platform == "offscreen" || platform == "minimal") CurrentRun().qyMuteMode = true;
  try {
    // Going up twice leads from the program in bin to the suite folder, where bin is appended
    // again to find the configuration. This has to come before the environment is built.
    EnsureSuiteConfiguration(paths::FolderOf(paths::FolderOf(ProgramFileName())));
    TProgramEnvironment env;
    env->SetModuleType(product.moduleType);
    LoadEnvironmentFunctions(*env);
    // Locals are destroyed in reverse order, so the window and opener declared further down go
    // before the repository, and the repository before the environment it refers to.
    TRepository repository(*env);
    TMainFormServices services;
    services.Product = program.Product;
    services.DefaultPrinterExists = [] { return DefaultPrinterExists(); };
    services.OpenRepository = [&] { repository.Open(); };
    // Captured by reference on purpose: a copy would stay null after the opener is made below.
    TReportOpener* opener = nullptr;
    services.OpenReport = [&](const std::string& file, const mainwin::Lines& params,
                              const std::string& format) {
      if (opener) opener->OpenReport(file, params, format);
    };
    if (program.DictionaryServices) {
      AddDictionaryServices(services, repository);
      services.OpenFavoriteReport = [&](const std::string& file, const std::string& mainConnection,
                                        const std::string& otherConnections) {
        if (opener) opener->OpenReport(file, {}, "", mainConnection, otherConnections);
      };
    }
    TMainForm* window = nullptr;
    services.Repository = &repository;
    services.RunWizard = [&window](TDesignReport& report, int startPage, bool isNew) {
      return window && RunMainWindowWizard(*window, report, startPage, isNew);
    };
    services.ProtectReport = [&window](TDocument& document) {
      return window && ProtectWithDialog(*window, document);
    };
    services.SaveView = [&window](TDesignReport& report) {
      if (window) SaveViewWithDialog(*window, report);
    };
    services.NameWarehouseTable = [&window, &repository](std::string& table,
                                                         std::string& description) {
      return window && NameWarehouseTableWithDialog(*window, &repository, table, description);
    };
    services.CreateModel = [&window]() -> std::optional<std::string> {
      if (!window) return std::nullopt;
      return CreateModelWithDialog(*window);
    };
    // The report arrives with its ownership. Without an opener the result is false and the report
    // is destroyed with the parameter.
    services.ShowNewReport = [&opener](std::unique_ptr<TDesignReport> report) {
      return opener && opener->ShowNewReport(std::move(report));
    };
    // Runs after the common services are set, so a program can replace them, and before the
    // window's constructor receives the table.
    if (program.AddServices) program.AddServices(services);
    TMainForm main(*env, ProgramArguments(), services);
    // While the constructor above runs, the services still see a null window; they work from here
    // on.
    window = &main;
    TReportOpener reports(main, &repository);
    opener = &reports;
    main.Menus->EditWithWizard = [&main](TDesignReport& copy, int startPage) {
      return RunMainWindowWizard(main, copy, startPage, false);
    };
    main.Menus->ShowAgain = [&reports](TLiveViewerForm& window) { reports.ShowAgain(window); };
    main.Menus->RunAgain = [&reports](TLiveViewerForm& window) {
      reports.ShowAgain(window, false);
    };
    // A report opened for its preview prints and exports through the dialogs.
    reports.SetUpComponent = [](TQuillory& report) {
      InstallPrintDialog(report);
      InstallExportDialog(report);
      InstallVisualExportDialog(report);
    };
    // Data Query: the extraction query dialog; its edit opens the SQL editor.
    main.Menus->ShowDataQuery = [&main](TDesignReport& report, const std::function<void()>& edit) {
      TDlgDataQueryForm dialog(&main);
      dialog.SetReport(report);
      dialog.EditReport = edit;
      dialog.exec();
      std::optional<TMainMenus::TQueryConnection> chosen;
      // What counts is the dialog's Changed flag, not how it was closed; without a change the
      // caller gets an empty optional.
      if (dialog.Changed) chosen = {dialog.ConnectorName(), dialog.DatabaseName()};
      return chosen;
    };
    // Data Framework: the framework dialog, frameworks looked for beside the report.
    main.Menus->EditFramework = [&main](TDataEngine& engine) {
      return TWizardDialogs(engine.Host.ReportFolder(), &main).EditFramework(engine);
    };
    main.Menus->EditSqlOnCopy = [&main](TDesignReport& copy) {
      // A report without a data engine gives false and opens no editor.
      return copy.DataEngine() && EditReportSqlQuery(*copy.DataEngine(), &main);
    };
    if (program.DataWarehouse) AddDataWarehouse(main, reports, repository, *env);
    // Comes after the common menu hooks, so the program can override them, and before the window
    // is shown.
    if (program.SetUp) program.SetUp(main, reports);
    main.show();
    const int status = app.exec();
    return main.ExitCode != 0 ? main.ExitCode : status;
  } catch (const std::exception& e) {
    // The window and the repository are already destroyed here, but the QApplication lives outside
    // the try block, so the error can still be shown. Standard error gets the text too.
    std::cerr << e.what() << "\n";
    UnRaiseError(e);
    return 1;
  }
}

}  // namespace qy
