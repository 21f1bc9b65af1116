#include "app/report_opener.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/data_export.h"
#include "app/live_viewer_form.h"
#include "app/main_form.h"
#include "app/report_editor.h"
#include "app/report_saving.h"
#include "dataengine/engine/data_engine.h"
#include "env/data_params.h"
#include "env/environment.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "platform/text.h"
#include "report/run/design/design_report.h"
#include "report/run/design/report_builder.h"
#include "report/run/output_channel.h"
#include "report/run/quillory.h"
#include "viewer/archive_reader.h"
#include "viewer/gui/archive_viewer_form.h"
#include "viewer/gui/device_preview.h"

namespace qy {

TReportOpener::TReportOpener(TMainForm& main, TRepository* repository)
    : main_(main), repository_(repository) {}

// The components go after the windows: a run still open ends first.
TReportOpener::~TReportOpener() {
  for (auto& report : reports_) report->OnEnd = nullptr;
}

int TReportOpener::RunningCount() const {
  return int(
      std::count_if(reports_.begin(), reports_.end(), [](const auto& r) { return r->Running(); }));
}

namespace {

// The working log's line of a failed opening: the message with its number.
std::string FailureText(const std::exception& e) {
  if (const auto* error = dynamic_cast<const ECorvalenError*>(&e))
    return MakeMsg(error->Number(), error->Detail(), ".", true);
  return e.what();
}

bool StopsOpening(const std::exception& e) {
  const auto* error = dynamic_cast<const ECorvalenError*>(&e);
  return error && (error->Number() == Msg::ProcessAborted || error->Number() == Msg::WrongPassword);
}

bool IsCancel(const std::exception& e) {
  const auto* error = dynamic_cast<const ECorvalenError*>(&e);
  return error && error->Number() == Msg::ProcessAborted;
}

}  // namespace

std::vector<std::string> TakeConnectionParamsFile(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  in.close();
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  return lines;
}

void TReportOpener::OpenReport(const std::string& file, const mainwin::Lines& params,
                               const std::string& format, const std::string& mainConnection,
                               const std::string& otherConnections) {
  TEnvironment* env = Process().Env;
  const std::uint8_t rights = env ? env->UserRights : 31;
  // A named format makes a batch run: its failure is the program's.
  const bool batch = !format.empty();
  main_.CloseWelcomePage();
  LogInfo("Open report: " + file);
  // The document window this opening makes, the only one its failure closes.
  auto made = std::make_shared<QPointer<TLiveViewerForm>>();
  auto place = DocumentWindowPlacer(
      [made](QMdiSubWindow* window) { *made = dynamic_cast<TLiveViewerForm*>(window); });
  TQuillory* component = nullptr;
  try {
    // No name part: a new report, made through the wizard.
    if (ExtractFilePrefix(file).empty()) return main_.NewReport("");
    const std::filesystem::path path = std::filesystem::absolute(file);
    // The designer's report is the one the Design tab edits in place, and
    // whose undo states it keeps; the browsing program's gets its builders;
    // the retouching program's only runs and retouches.
    const TProductSettings& product = ProductSettings(main_.Product());
    std::unique_ptr<TQuillory> report;
    TDesignReport* design = nullptr;
    if (main_.Product() == TProduct::Retoucher) {
      report = std::make_unique<TRetouchReport>(nullptr);
    } else {
      auto designed =
          std::make_unique<TDesignReport>(nullptr, TQuillory::DeviceFactory{}, product.moduleType);
      design = designed.get();
      report = std::move(designed);
    }
    component = report.get();
    reports_.push_back(std::move(report));
    TQuillory& run = *component;
    errors_[component].clear();
    // Only the designer lists script errors instead of stopping on them.
    if (product.designOnOpen) run.ScriptErrors = &errors_[component];
    if (!std::filesystem::is_regular_file(path)) RaiseError(Msg::FileNotFound, file);
    run.Repository = repository_;
    run.ReportDir = path.parent_path().string() + "/";
    run.SetReportName(path.filename().string());
    run.ConnectionLines = ConnectionLines;
    // The favourite's connections: "$" is the report's own database.
    if (!mainConnection.empty()) run.SwitchDatabase("$", mainConnection, false);
    if (!otherConnections.empty()) run.MergeDatabases(otherConnections);
    if (env) env->SetDefaultReportDir(run.ReportDir);
    for (const std::string& line : params) {
      const std::size_t equal = line.find('=');
      run.CommonParams().ParamByName(line.substr(0, equal)).SetAsString(line.substr(equal + 1));
    }
    // An unknown format is refused (1285) before anything runs.
    run.SetChannel(batch ? FormatToChannel(format) : chPreview);
    // A workbook or Word table written from the command line starts with a
    // row of its columns' names, as the demo program writes them: the
    // device alone writes no header row.
    if ((run.Channel() == chMS_Excel || run.Channel() == chMS_Word) &&
        ValueOf(run.ChannelParams, "Header").empty())
      run.ChannelParams.push_back("Header=Names");
    if (!batch && SetUpComponent) SetUpComponent(run);
    // A batch run has nobody to answer the print dialog: it prints on the
    // report's printer, or the default one, as it stands.
    if (batch) run.WantPrintDialog = false;
    // A model takes the user's language.
    if (env && LocalOrSharedDirContains(env->LocalModelPath(), env->SharedModelPath, path.string()))
      try {
        run.SetReportLanguage(env->GetUserLanguage());
      } catch (const std::exception&) {
      }
    // A file that is no report script may be an archive, shown in its viewer.
    run.MakeArchiveReport = [this, component] {
      auto archive = std::make_unique<TArchiveReader>();
      archive->OnPreview = [this, component](TArchiveReader& opened) {
        ShowArchive(opened, component);
      };
      return archive;
    };
    // The file as opened is the first undo state.
    if (product.designOnOpen && design) design->SaveUndoFromFile("");
    if (env && mainwin::SwitchOn(env->UserPrefs, "HideFavoritesOnRun")) main_.pnFavorites->hide();
    if (run.Channel() == chPreview) {
      run.ChannelDevice =
          [place, rights](TQuillory& r, TOutputChannel channel) -> std::unique_ptr<TReportDevice> {
        if (channel != chPreview) return nullptr;
        return std::make_unique<TPreviewDevice>(
            r, PreviewWindowFactory([place, &r](TPreviewForm& form) { place(r, form); }, rights));
      };
    }
    try {
      run.RunReport();
    } catch (const std::exception& e) {
      // In the designer a preview opens with what ran, its errors listed; a
      // cancel, wrong passwords, any failure of a batch run and any failure
      // in the other programs end the opening.
      if (batch || StopsOpening(e) || !product.designOnOpen) throw;
      errors_[component].push_back(
          {dynamic_cast<const ECorvalenError*>(&e) ? e.what() : LangStr(Msg::InternalError), 0});
    }
    if (run.Channel() != chPreview) {
      Forget(component);
      return;
    }
    if (TLiveViewerForm* window = *made) {
      window->ShowResult();
      if (run.ScriptErrorCount() > 0) {
        QApplication::beep();
        window->ActivateTab(docwin::tabScript);
        MsgError(Msg::ReportHasErrors);
      }
      main_.RemoveRecentFile(run.QualifiedReportName());
    }
  } catch (const std::exception& e) {
    QApplication::processEvents();
    try {
      if (!made->isNull()) (*made)->close();
      QApplication::processEvents();
    } catch (...) {
    }
    LogError(FailureText(e));
    if (batch) main_.ExitCode = 1;
    if (!IsCancel(e)) UnRaiseError(e);
    if (component && !component->Running()) Forget(component);
  }
}

// The archive viewer in a document window. The run that opened the archive
// ends now and frees it: the window reads the file with an archive of its
// own. Closing the window frees the component too.
void TReportOpener::ShowArchive(TArchiveReader& archive, TQuillory* component) {
  auto owned = std::make_unique<TArchiveReader>();
  owned->Options = archive.Options;
  owned->Open(archive.FileName());
  auto* form = new TArchiveViewerForm(*owned);
  form->Own(std::move(owned));
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->OnAddRecentFile = [this](const std::string& file) { main_.AddRecentFile(file); };
  QMdiSubWindow* window = main_.MdiArea()->addSubWindow(form);
  window->setAttribute(Qt::WA_DeleteOnClose);
  // Bound to the main window's life: a window closed as the program ends,
  // once the main window's destruction has begun, leaves nothing to run.
  QPointer<QObject> alive = main_.AliveContext();
  QObject::connect(form, &QObject::destroyed, window, [this, window, component, alive] {
    window->close();
    if (!alive) return;
    QTimer::singleShot(0, alive.data(), [this, component] {
      Forget(component);
      if (main_.MdiArea()->subWindowList().isEmpty()) main_.ResetToNoDocument();
    });
  });
  // Active, the viewer's toolbar is docked in the main window and the
  // archive's file shows in the status bar.
  const std::string file = archive.FileName();
  auto dock = [this, form, file] { main_.ShowToolBar(form->Preview()->ToolBar, file); };
  QObject::connect(main_.MdiArea(), &QMdiArea::subWindowActivated, form,
                   [dock, window](QMdiSubWindow* active) {
                     if (active == window) dock();
                   });
  window->showMaximized();
  form->InitDisplay();
  dock();  // also shows the viewer's menus (view kind 1)
}

bool TReportOpener::ShowNewReport(std::unique_ptr<TDesignReport> report) {
  TEnvironment* env = Process().Env;
  const std::uint8_t rights = env ? env->UserRights : 31;
  auto made = std::make_shared<QPointer<TLiveViewerForm>>();
  auto place = DocumentWindowPlacer(
      [made](QMdiSubWindow* window) { *made = dynamic_cast<TLiveViewerForm*>(window); });
  TDesignReport& run = *report;
  reports_.push_back(std::move(report));
  errors_[&run].clear();
  run.ScriptErrors = &errors_[&run];
  try {
    run.SetChannel(chPreview);
    if (SetUpComponent) SetUpComponent(run);
    run.ChannelDevice = [place, rights](TQuillory& r,
                                        TOutputChannel channel) -> std::unique_ptr<TReportDevice> {
      if (channel != chPreview) return nullptr;
      return std::make_unique<TPreviewDevice>(
          r, PreviewWindowFactory([place, &r](TPreviewForm& form) { place(r, form); }, rights));
    };
    // The held design runs: the report has no file yet.
    run.Run();
    if (TLiveViewerForm* window = *made) window->ShowResult();
    return !made->isNull();
  } catch (const std::exception& e) {
    QApplication::processEvents();
    if (!made->isNull()) (*made)->close();
    LogError(FailureText(e));
    if (!IsCancel(e)) UnRaiseError(e);
    if (!run.Running()) Forget(&run);
  }
  return false;
}

void TReportOpener::ShowAgain(TLiveViewerForm& window, bool buildBody) {
  auto* shown = dynamic_cast<TDesignReport*>(&window.Report());
  if (!shown || !shown->CurrentScript()) return;
  auto edited =
      std::make_unique<TDesignReport>(nullptr, TQuillory::DeviceFactory{}, shown->ProgramKind());
  edited->Repository = shown->Repository;
  edited->ReportDir = shown->ReportDir;
  edited->SetReportName(shown->ReportName());
  edited->FolderGiven = shown->FolderGiven;
  edited->ReportVersion = shown->ReportVersion;
  edited->Languages.Assign(shown->Languages);
  if (!shown->ReportLanguage().empty()) edited->SetReportLanguage(shown->ReportLanguage());
  // The report's parameter values and connections go on.
  edited->ConnectorName = shown->ConnectorName;
  edited->DatabaseName = shown->DatabaseName;
  edited->ConnectionLines = shown->ConnectionLines;
  TDataParams& params = shown->CommonParams();
  for (int i = 0; i < params.Count(); ++i)
    if (const TDataParam* param = params.GetParam(i))
      edited->CommonParams().ParamByName(param->Name()).SetAsString(param->GetAsString());
  TMemScript& state = edited->NewUndoScript("");
  state.Lines = shown->CurrentScript()->Lines;
  edited->RestoreScript(state);
  // The wizard changed the data: the builder makes the body again.
  if (TReportBuilder* builder = buildBody ? edited->GetBuilder() : nullptr) {
    builder->ClearBuilt();
    builder->BuildReport();
    edited->SaveUndo("");
  }
  edited->Design().Device().Modified = true;
  // The rows an edit read (held by the shown report since) are the run's;
  // those of the shown preview are only lent (see EditReportOnCopy) and
  // pass on once the replacing window shows.
  TDataEngine* held = HeldEngineOf(*shown);
  TDataEngine* preview = shown->DataEngine();
  if (preview == held) preview = nullptr;
  edited->GiveDatasetsToNextRun(held);
  TDesignReport* replacing = edited.get();
  if (!ShowNewReport(std::move(edited))) {
    // The preview keeps its rows and their parameters, as it was; the held
    // engine forgets them (a failed run only borrowed them, and forgets
    // them as it closes its data).
    if (preview && held) preview->TakeBackLentDatasets(*held);
    if (std::any_of(reports_.begin(), reports_.end(),
                    [replacing](const auto& r) { return r.get() == replacing; }))
      replacing->GiveDatasetsToNextRun(nullptr);
    window.ActivateViewers();
    return;
  }
  replacing->GiveDatasetsToNextRun(nullptr);
  if (preview) {
    if (held) preview->TakeBackLentDatasets(*held);
    if (TDataEngine* run = replacing->ReportEngine()) preview->GiveLentDatasets(*run);
  }
  // The history goes on in the new window: its current state (the edit)
  // becomes the report as built.
  const std::vector<std::string> built = replacing->CurrentScript()->Lines;
  replacing->TakeHistory(*shown);
  if (TMemScript* current = replacing->CurrentScript()) current->Lines = built;
  else replacing->SaveUndo("");
  window.FreeViewers();
  window.QuerySaveModified = nullptr;
  window.close();
}

std::function<void(TQuillory&, TPreviewForm&)> TReportOpener::DocumentWindowPlacer(
    const std::function<void(QMdiSubWindow*)>& made) {
  // The save-data items save the report the window shows; their captions
  // come from the program's language (the run has its own context).
  std::vector<std::pair<std::string, std::string>> saveDataItems;
  for (const TDataExportItem& item : DataExportItems())
    saveDataItems.emplace_back(item.name, LangStr(item.caption));
  return [this, made, saveDataItems](TQuillory& report, TPreviewForm& form) {
    auto* window = new TLiveViewerForm(main_, report);
    made(window);
    window->SetPreviewForm(form);
    window->ReadFacts = [window](docwin::TabFacts& facts) {
      const TDataEngine* engine = window->CurrentReport().ReportEngine();
      facts.canShowCube = engine && engine->CanShowCube();
      facts.hasBuilder = engine && engine->Host.HasReportBuilder();
      facts.hasData = window->CurrentReport().HasData();
      facts.canShowChart = engine && engine->CanShowChart();
    };
    // A changed design asks to be saved before its window goes.
    window->QuerySaveModified = [this, window] { return QuerySaveWindowReport(main_, *window); };
    form.OnStatusText = [this](const std::string& text) { main_.SetStatusText(text); };
    form.SetSaveDataItems(saveDataItems, [window](const std::string& name) {
      for (const TDataExportItem& item : DataExportItems())
        if (name == item.name) ExportData(window->CurrentReport(), item);
    });
    form.OnFirstPainted = [this] {
      if (OnFirstPagePainted) OnFirstPagePainted();
    };
    main_.MdiArea()->addSubWindow(window);
    window->showMaximized();
  };
}

void TReportOpener::Forget(TQuillory* report) {
  errors_.erase(report);
  reports_.remove_if([report](const auto& r) { return r.get() == report; });
}

}  // namespace qy
