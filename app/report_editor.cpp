#include "app/report_editor.h"

#include "dataengine/engine/data_engine.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "report/run/data/report_data.h"
#include "report/run/design/design_report.h"

namespace qy {

namespace {

bool editRunning = false;

}  // namespace

bool ReportEditRunning() { return editRunning; }

TReportEditScope::TReportEditScope() {
  if (editRunning) RaiseError(Msg::WizardAlreadyOpen);
  editRunning = true;
}

// Clears the running mark however the edit ends.
TReportEditScope::~TReportEditScope() { editRunning = false; }

TDataEngine* HeldEngineOf(TDesignReport& report) {
  if (!report.HasDesign()) return nullptr;
  auto* data = dynamic_cast<TReportData*>(report.Design().Data);
  return data ? &data->Engine() : nullptr;
}

bool EditReportOnCopy(TDesignReport& open, const std::function<bool(TDesignReport& copy)>& edit,
                      bool needsBuilder, bool keepDatasets) {
  if (editRunning) RaiseError(Msg::WizardAlreadyOpen);
  if (!open.HasDesign()) open.LoadDesign();
  if (needsBuilder && !open.GetBuilder()) RaiseError(Msg::ReportTooOldForWizard);
  TReportEditScope scope;
  // A report of a script version below 4 starts a fresh history.
  if (open.ReportVersion < "4") open.ClearScripts();
  open.InitUndo();

  TDesignReport copy(nullptr, {}, open.ProgramKind());
  copy.Repository = open.Repository;
  copy.ReportDir = open.ReportDir;
  copy.SetReportName(open.ReportName());
  copy.ReportVersion = open.ReportVersion;
  TMemScript& start = copy.NewUndoScript("");
  start.Lines = open.CurrentScript()->Lines;
  copy.RestoreScript(start);
  // The copy speaks the open report's language.
  if (const std::string& language = open.ReportLanguage();
      !language.empty() && (copy.Languages.Codes.empty() || copy.Languages.IndexOf(language) >= 0))
    copy.SetReportLanguage(language);
  // The copy reads the open report's data (its preview's, while one runs)
  // instead of reading them again. Cancelled, they go back; confirmed, the
  // with `keepDatasets` the copy keeps them and hands them to the open
  // report's held engine, from which the edited report's next run takes
  // them (so it does not read them again either).
  TDataEngine* lender = open.DataEngine();
  TDataEngine* borrower = copy.DataEngine();
  struct TLending {
    TDataEngine* lender;
    TDataEngine* borrower;
    ~TLending() {
      if (lender && borrower) lender->TakeBackLentDatasets(*borrower);
    }
  } lending{lender && lender != borrower && lender->DataAccessMode != daNone ? lender : nullptr,
            borrower};
  if (lending.lender && borrower) lending.lender->LendDatasets(*borrower);
  if (!edit(copy)) return false;

  // The held engine's rows are given before the open report takes the new
  // state, which replaces that engine. A preview's rows stay its own: the
  // held engine only borrows them, and they pass on once the replacing run
  // has shown (TReportOpener::ShowAgain), so that a replacing run that fails
  // leaves the preview as it was.
  if (keepDatasets && lending.lender && borrower && lending.lender == HeldEngineOf(open)) {
    lending.lender->GiveLentDatasets(*borrower);
    lending.lender = nullptr;
  }
  copy.SaveUndo("");
  TMemScript& state = open.NewUndoScript("");
  state.Lines = copy.CurrentScript()->Lines;
  open.RestoreScript(state);
  if (TDataEngine* held = HeldEngineOf(open);
      keepDatasets && held && borrower && held != borrower && borrower->DataAccessMode != daNone) {
    borrower->LendDatasets(*held);
    borrower->GiveLentDatasets(*held);
  }
  open.SetModified();
  return true;
}

void RebindReportConnection(TDesignReport& report, const std::string& database,
                            const std::string& connector) {
  if (editRunning) RaiseError(Msg::WizardAlreadyOpen);
  if (!report.HasDesign()) report.LoadDesign();
  // The held report's engine, not a running preview's copy.
  auto* data = dynamic_cast<TReportData*>(report.Design().Data);
  TDataEngine* engine = data ? &data->Engine() : nullptr;
  if (!engine) return;
  report.InitUndo();
  // The state written with the chosen connection; the held report keeps its
  // own until the state has been read.
  TMemScript rebound(smCreate);
  {
    const std::string heldConnector = engine->DesignConnectorName;
    const std::string heldDatabase = engine->DesignDatabaseName;
    engine->DesignConnectorName = connector;
    engine->DesignDatabaseName = database;
    report.DefaultDevice().RestoreMainDataContext();
    report.Design().SaveToScript(rebound);
    engine->DesignConnectorName = heldConnector;
    engine->DesignDatabaseName = heldDatabase;
  }
  report.RestoreScript(rebound);  // a fresh engine loads the new database
  TMemScript& state = report.NewUndoScript("");
  state.Lines = rebound.Lines;
  report.SetModified();
}

}  // namespace qy
