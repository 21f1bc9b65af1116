// The main window's File New: a report made in memory in a favourites
// folder, shaped by the report wizard and shown in a document window.
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <memory>

#include "app/favorites_tree.h"
#include "app/main_form.h"
#include "app/report_editor.h"
#include "app/training_connection.h"
#include "dataengine/engine/data_engine.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/repository.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/script.h"
#include "lib/worklog.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "report/model/document.h"
#include "report/run/design/design_report.h"
#include "report/run/design/report_builder.h"

namespace qy {

namespace {

// A new report before the wizard: a document (the user's defaults replace
// its page), data read from tables of the folder's database, the builder
// and its Detail block.
const char* const kNewReportLines[] = {"DOCUMENT", "\tUnit=Cm",           "\tPaperSize=A4",
                                       "DATA",     "\tSourceType=Tables", "BUILDER=Quillory",
                                       "REPORT",   "\tBlock=Detail",      "\t\tHeight=0.5"};

// The first folder under the Live root, none when it has no folder.
TFavorite* FirstLiveFolder(const TFavoritesTree& tree) {
  TLiveFolderFavorite* root = tree.LiveRoot();
  for (int i = 0; root && i < root->ChildCount(); ++i)
    if (root->Child(i)->Kind == fkFolder) return root->Child(i);
  return nullptr;
}

// The favourite of that folder in the tree, none when it shows none.
TFavorite* FavoriteAtPath(const TFavoritesTree& favorites, QTreeWidget& tree,
                          const std::string& path) {
  const std::string wanted = WithEndSlash(path);
  for (QTreeWidgetItemIterator it(&tree); *it; ++it)
    if (TFavorite* f = favorites.FavoriteOf(*it); f && WithEndSlash(f->Path) == wanted) return f;
  return nullptr;
}

}  // namespace

std::string TMainForm::DefaultFavoriteDir() const {
  TFavorite* folder = Favorites ? FirstLiveFolder(*Favorites) : nullptr;
  if (!folder) RaiseError(Msg::InternalError, "TMainForm.DefaultFavoriteDir");
  return folder->Path;
}

void TMainForm::SelectTrainingFavorite(std::string& folder) {
  // The folder is looked for in the tree, shown first when it is empty.
  if (Favorites && !Favorites->LiveRoot()) Favorites->LoadFavorites();
  TFavorite* training =
      Favorites ? Favorites->FindFavoriteByRelativePath("Live/Training") : nullptr;
  if (!training || WithEndSlash(training->Path) == WithEndSlash(folder)) return;
  MsgInformation(Msg::TrainingReportFolder, training->Path);
  folder = training->Path;
  if (QTreeWidgetItem* item = Favorites->ItemOf(training)) {
    tvFavorites->scrollToItem(item);
    tvFavorites->setCurrentItem(item);
  }
}

// Proposes the video training to a user who has not turned the proposal
// off; a ticked box turns it off for good.
void TMainForm::ProposeTraining(std::string& folder) {
  if (ValueOf(env_.MainParams, "Training") != "1") return;
  MsgMultiReset();
  MsgMultiAdd(LangStr(Msg::TrainingProposal1) + " " + FBaseTitle);
  MsgMultiAdd(LangStr(Msg::TrainingProposal2));
  MsgMultiAdd("");
  MsgMultiAdd(LangStr(Msg::TrainingProposal3));
  bool dontAsk = false;
  const bool yes = MsgMultiConfirmationAndDontAskAgain(dontAsk);
  if (dontAsk) {
    for (int i; (i = IndexOfName(env_.MainParams, "Training")) >= 0;)
      env_.MainParams.erase(env_.MainParams.begin() + i);
    TConfigCloser closer;
    OpenConfig(crUser, "", false);
    DeleteConfigValue("Training");
  }
  if (!yes) return;
  SelectTrainingFavorite(folder);
  if (Training) Training->StartTraining("");
}

void TMainForm::NewReport(const std::string& folderGiven) {
  if (services_.NewReport) return services_.NewReport(folderGiven);
  try {
    TReportEditScope editing;
    CloseWelcomePage();
    LogInfo("Create report");
    std::string folder = folderGiven;
    if (Training && Training->TrainingActive()) SelectTrainingFavorite(folder);
    else ProposeTraining(folder);
    if (Favorites && !Favorites->LiveRoot()) Favorites->LoadFavorites();
    // New reports go to a favourites folder, which names their database.
    if (Favorites && !FirstLiveFolder(*Favorites)) {
      if (!MsgConfirmation(Msg::CreateFavoriteFolderFirst)) return;
      if (QTreeWidgetItem* live = Favorites->ItemOf(Favorites->LiveRoot()))
        tvFavorites->setCurrentItem(live);
      FavoriteNewFolderClick();
      if (!FirstLiveFolder(*Favorites)) return;
    }
    env_.DefaultModelName();  // 1283 without a visual model
    if (mainwin::SwitchOn(env_.UserPrefs, "HideFavoritesOnRun")) pnFavorites->hide();

    auto report = std::make_unique<TDesignReport>(nullptr, TQuillory::DeviceFactory{},
                                                  ProductSettings(Product()).moduleType);
    report->Repository = services_.Repository;
    if (!folder.empty()) {
      report->ReportDir = folder;
      env_.SetDefaultReportDir(folder);
      if (TFavorite* node =
              Favorites ? FavoriteAtPath(*Favorites, *tvFavorites, folder) : nullptr) {
        env_.DefaultFavoritePath = node->RelativePath;
        if (QTreeWidgetItem* item = Favorites->ItemOf(node)) tvFavorites->setCurrentItem(item);
      }
    } else {
      report->ReportDir = DefaultFavoriteDir();
      env_.SetDefaultReportDir(report->ReportDir);
    }
    // The name is kept for this report: the next one takes the next number.
    const std::string name = env_.DefaultReportName();
    env_.NewReportNames.push_back(name);
    report->SetReportName(paths::NameOf(name));
    report->SetChannel(chPreview);
    TMemScript& start = report->NewUndoScript("");
    start.Lines.assign(std::begin(kNewReportLines), std::end(kNewReportLines));
    report->RestoreScript(start);
    // The report's languages are the dictionary's; its page, unit, font
    // and printer the user's defaults; it speaks the chosen report language.
    std::vector<std::string> languages;
    if (TRepository* repository = services_.Repository) {
      report->Languages.Assign(repository->ReportLangManager);
      if (repository->Active())
        for (int i = 0; i < repository->Root->ReportLanguages->ChildrenCount(); ++i)
          languages.push_back(repository->GetReportLanguages(i)->Name);
    }
    TDeviceReport& design = report->Design();
    design.Document().AssignDefaults();
    const std::string language =
        mainwin::NewReportLanguage(languages, env_.DefaultReportLanguage(), env_.GetUserLanguage());
    if (!language.empty()) {
      design.Document().RegisterReportLanguage(language);
      report->SetReportLanguage(language);
    }
    if (!design.ReportSettings.ModelName.empty())
      report->SetModelName(design.ReportSettings.ModelName);

    if (Training) Training->Link.SendEvent(training::evReportCreationStarted);
    if (!services_.RunWizard || !services_.RunWizard(*report, pgFolder, true)) {
      if (Favorites) Favorites->LoadFavorites();
      return;
    }
    TReportBuilder* builder = report->GetBuilder();
    const bool hasDocument = builder && builder->Style != dsNoDocument;
    if (builder) {
      builder->ClearBuilt();
      builder->BuildReport();
    }
    report->SaveUndo("");
    report->SetModified();
    TDesignReport* shown = report.get();
    if (!services_.ShowNewReport || !services_.ShowNewReport(std::move(report))) return;
    if (!hasDocument) return;
    if (Training) Training->Link.SendEvent(training::evReportRun);
    // The dictionary may learn which column explains the report's keys.
    if (env_.RepositoryFeedMode != rfNone)
      if (TDataEngine* engine = shown->DataEngine()) engine->ProposePossibleExplanatoryFields();
  } catch (const std::exception& e) {
    const auto* error = dynamic_cast<const ECorvalenError*>(&e);
    if (!error || error->Number() != Msg::ProcessAborted) UnRaiseError(e);
  }
}

}  // namespace qy
