/*
 * Keeps one report in memory for the interactive programs and replaces it only as a whole. New
 * designs, file loads, undo, redo and the result of a build are each prepared in a fresh report,
 * which Hold then installs in the default device; a failed read therefore leaves the old report in
 * place. The history is a pair of script lists with the newest state in front, and states move
 * between them only after a successful restore. A run works on its own copy, so engine and role
 * lookups turn to that copy while it lasts. Chart and group roles live on the engine's fields and
 * are gathered from there into lists.
 */
#include "report/run/design/design_report.h"

#include <filesystem>
#include <fstream>
#include <utility>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/gfield.h"
#include "dataengine/engine/key_info.h"
#include "env/dictionary/repository.h"
#include "env/environment.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "platform/text.h"
#include "report/model/graphic_block.h"
#include "report/model/report_field.h"
#include "report/run/data/report_data.h"
#include "report/run/design/report_builder.h"
#include "report/run/files/report_file.h"
#include "report/run/queue/dataset_cursor.h"

namespace qy {

namespace {

// The data field a chart field shows: a mirror's mirrored field (its path
// is "block.field"), else the field's own data field.
std::string DataFieldName(const TReportField& field) {
  // For a mirror, "Detail.Amount" gives "Amount". A path without a dot comes back whole, because
  // npos + 1 wraps to 0.
  const std::string& path = field.DbFieldName;
  if (field.SourceKind() == srMirror) return path.substr(path.find('.') + 1);
  return path.empty() ? field.Name() : path;
}

// Each CR LF of a title becomes a blank, so that it fits a caption.
std::string OneLine(std::string text) {
  // Only the pair is replaced: "A\r\nB" becomes "A B", while a lone CR or LF stays.
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " ");
  return text;
}

// The result has one item more than the text has commas, empty ones included: "DL, 1,," gives
// "DL", "1", "" and "", and an empty text gives one empty item. EnvelopeDefaults relies on this
// count.
std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(',', start)) != std::string::npos; start = at + 1)
    items.push_back(Trim(text.substr(start, at - start)));
  items.push_back(Trim(text.substr(start)));
  return items;
}

// The script a restore reads: the device in restore mode meanwhile, the
// script's errors recorded in the component's list.
void ReadState(TDeviceReport& holder, TMemScript& script, TScriptErrorList* errors) {
  // Both the device's mode and the script's open mode are changed for the read and must be put
  // back on either way out: the script is usually an undo state that stays in the history. The
  // holder is emptied first, so callers pass a fresh report and not the held one.
  TReportDevice& device = holder.Device();
  holder.Clear();
  device.IoMode = dvRestore;
  holder.UnValidate();
  const TScriptOpenMode mode = script.OpenMode;
  try {
    script.OpenMode = smRead;
    script.ErrorList = errors;
    // The same state can be restored several times, so reading starts again at its top.
    script.SetBof();
    script.Load(&holder, true);
  } catch (...) {
    script.OpenMode = mode;
    device.IoMode = dvNone;
    throw;
  }
  script.OpenMode = mode;
  device.IoMode = dvNone;
}

}  // namespace

// ----- Retouch report ------------------------------------------------------------

void TRetouchReport::CreateViewerForm() {
  // A form that is already set is kept, so repeated previews share one window.
  if (Channel() == chPreview && !viewerForm_ && MakeLiveViewer)
    SetViewerForm(MakeLiveViewer(*this));
}

void TRetouchReport::DisplayReportTitle() {
  if (viewerForm_) viewerForm_->SetCaption(OneLine(GetTitle()));
}

// ----- Design report -------------------------------------------------------------

std::string ProgramKindName(std::uint8_t kind) {
  // These names are also what CreateBuilder compares with, so a kind added here needs a case there
  // too before it gets a report builder.
  switch (kind) {
    case kDesignerProgram: return "Quillory";
    case kBrowserProgram: return "Tidewell";
    case kReducedBrowserProgram: return "TidewellReader";
    default: return {};
  }
}

TDesignReport::TDesignReport(TComponent* owner, DeviceFactory defaultDevice,
                             std::uint8_t programKind)
    : TRetouchReport(owner, std::move(defaultDevice)), programKind_(programKind) {
  SetWantClose(false);
  WantColorGradient = true;
  WantParams = false;
  // Without an environment both settings keep the values the base gave them.
  if (Process().Env) {
    WantBackground = Environment().Background;
    WantHyperlinks = Environment().Hyperlinks;
  }
}

// The rows go before the report whose engine they read, while the default device can still be told
// to drop its pointer to them.
TDesignReport::~TDesignReport() {
  ClearScripts();
  CloseDesignRows();
  design_.reset();
  FreeScriptErrors();
}

// The report is made but not yet held: the caller fills it and passes it to Hold. It gets a data
// engine only when there is a repository, and that engine shares this component's common
// parameters instead of having its own.
std::unique_ptr<TDeviceReport> TDesignReport::NewHeldReport() {
  auto report = std::make_unique<TDeviceReport>(DefaultDevice(), *this);
  report->MakeArchiveReport = MakeArchiveReport;
  if (Repository) {
    auto data = std::make_unique<TReportData>(DefaultDevice(), Repository->Env, *Repository);
    data->SetCommonParams(&CommonParams());
    report->AdoptData(std::move(data));
  }
  return report;
}

// Assigning design_ destroys the previous report, so references from Design() and field pointers
// taken from its engine must not be used after this call.
void TDesignReport::Hold(std::unique_ptr<TDeviceReport> report) {
  CloseDesignRows();  // they read the report that goes
  design_ = std::move(report);
  design_->Install();
  HeldInMemory = true;
  HeldByCurrentDevice = false;
}

// The reference is good until the next Hold, that is until the next new design, load, undo, redo
// or built run.
TDeviceReport& TDesignReport::Design() {
  if (!design_) NewDesign();
  return *design_;
}

void TDesignReport::NewDesign() {
  auto report = NewHeldReport();
  report->InitEmptyReport();
  if (ReportVersion < "4") ReportVersion = Process().qyVersionText;
  report->SetBuilder(CreateBuilder(ProgramKindName(programKind_)));
  Hold(std::move(report));
}

void TDesignReport::LoadDesign() {
  auto report = NewHeldReport();
  // A list that is already in use is not emptied here; ResetScriptErrors does that for a caller
  // who wants only this load's errors.
  if (!ScriptErrors) ResetScriptErrors();
  try {
    LoadReportFile(*report, QualifiedReportName(), dvLoad);
  } catch (...) {
    // The half-read report goes first, then the old one is installed in the default device again.
    report.reset();
    if (design_) design_->Install();
    throw;
  }
  Hold(std::move(report));
}

bool TDesignReport::SaveDesign() {
  FolderGiven = true;
  return SaveReportFile(Design(), QualifiedReportName());
}

TDataEngine* TDesignReport::DataEngine() const {
  // During a run, the run's copy of the report is the one with its data open.
  if (CurrentDevice() && CurrentDevice() != &DefaultDevice())
    if (TDataEngine* running = ReportEngine()) return running;
  return HeldEngine();
}

// A second call keeps the open cursor and its current row. The cursor is lent to the default
// device as a plain pointer, so it has to be taken back through CloseDesignRows before the cursor
// or the report goes.
bool TDesignReport::OpenDesignRows() {
  if (designRows_) return true;
  if (CurrentDevice() != &DefaultDevice() || !design_ || !design_->HasData()) return false;
  TDataEngine* engine = HeldEngine();
  if (!engine) return false;
  engine->OpenData(false);
  TRealDataset& rows = engine->FinalDataset();
  if (!rows.GetActive()) return false;
  designRows_ = std::make_unique<TDatasetCursor>(rows);
  DefaultDevice().Data = designRows_.get();
  return true;
}

void TDesignReport::CloseDesignRows() {
  if (!designRows_) return;
  // The device's pointer is cleared only while it still points at this cursor; another one
  // installed since then stays.
  if (DefaultDevice().Data == designRows_.get()) DefaultDevice().Data = nullptr;
  designRows_.reset();
}

TDataEngine* TDesignReport::HeldEngine() const {
  // Data of another class, or none, gives no engine.
  auto* data = design_ ? dynamic_cast<TReportData*>(design_->Data) : nullptr;
  return data ? &data->Engine() : nullptr;
}

// ----- Builder

std::unique_ptr<TCustomBuilder> TDesignReport::CreateBuilder(const std::string& name) {
  // The accepted names narrow from program to program. For example, the browser program given the
  // designer's name finds no match, takes the base's builder, and GetBuilder then reports none for
  // that report. A program kind outside the three falls to the base as well, whatever the name.
  const auto is = [&name](std::uint8_t kind) { return name == ProgramKindName(kind); };
  bool accepted = false;
  switch (programKind_) {
    case kDesignerProgram:
      accepted = is(kDesignerProgram) || is(kBrowserProgram) || is(kReducedBrowserProgram);
      break;
    case kBrowserProgram: accepted = is(kBrowserProgram) || is(kReducedBrowserProgram); break;
    case kReducedBrowserProgram: accepted = is(kReducedBrowserProgram); break;
    default: break;
  }
  if (!accepted) return TRetouchReport::CreateBuilder(name);
  return std::make_unique<TReportBuilder>(*this);
}

TReportBuilder* TDesignReport::GetBuilder() const {
  return design_ ? dynamic_cast<TReportBuilder*>(design_->Builder()) : nullptr;
}

TReportBuilder* TDesignReport::RoleBuilder() const {
  if (TReportBuilder* held = GetBuilder()) return held;
  TReportDevice* device = CurrentDevice();
  TDeviceReport* loaded = device ? device->LoadedReport : nullptr;
  return loaded ? dynamic_cast<TReportBuilder*>(loaded->Builder()) : nullptr;
}

TQuillory* TDesignReport::CreateChildReport(bool owned) {
  // The child has the same program kind, so it accepts the same builder names as its parent.
  return new TDesignReport(owned ? this : nullptr, {}, programKind_);
}

// ----- Undo and redo

TMemScript& TDesignReport::NewUndoScript(const std::string& description) {
  auto script = std::make_unique<TMemScript>(smCreate);
  // A new state ends the redo history.
  redo_.clear();
  // Dropping before inserting keeps the limit exact: with 21 states the oldest goes, 20 remain,
  // and the new one makes 21 again.
  if (undo_.size() >= std::size_t(kMaxUndoStates)) undo_.pop_back();
  undo_.insert(undo_.begin(), TDesignState{description, std::move(script)});
  return *undo_.front().Script;
}

void TDesignReport::SaveUndo(const std::string& description) {
  // The device may still have a sub-report's data context swapped in; the main one is brought back
  // before the report is written.
  DefaultDevice().RestoreMainDataContext();
  TDeviceReport& report = Design();
  TMemScript& script = NewUndoScript(description);
  report.SaveToScript(script);
}

void TDesignReport::SaveUndoFromFile(const std::string& description) {
  if (design_ && design_->IsArchive()) return;
  std::ifstream file(QualifiedReportName(), std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    // The file is read in binary mode, so lines ending in CR LF still carry their CR, which script
    // lines must not have.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  TMemScript& script = NewUndoScript(description);
  if (lines.size() > 2) script.Lines.assign(lines.begin() + 2, lines.end());
}

void TDesignReport::InitUndo() {
  // This first state is the baseline: CanUndo stays false until a second state is saved on top of
  // it.
  if (undo_.empty()) SaveUndo("");
}

TMemScript* TDesignReport::CurrentScript() const {
  return undo_.empty() ? nullptr : undo_.front().Script.get();
}

// The first `count` states of `from` go, one at a time from its front, to
// the front of `to`: the newest of them ends deepest.
void TDesignReport::MoveFront(std::vector<TDesignState>& from, std::vector<TDesignState>& to,
                              int count) {
  for (int i = 0; i < count; ++i) {
    to.insert(to.begin(), std::move(from.front()));
    from.erase(from.begin());
  }
}

// Entry 0 is the current state, so the target is entry `steps` + 1. With undo C, B, A (C current),
// Undo(0) restores B and leaves undo B, A and redo C; Undo(1) restores A and leaves undo A and
// redo B, C. Three states thus allow steps 0 and 1 only.
void TDesignReport::Undo(int steps) {
  if (steps < 0 || steps >= int(undo_.size()) - 1)
    RaiseError(Msg::InternalError, "TDesignReport.Undo");
  try {
    RestoreScript(*undo_[std::size_t(steps) + 1].Script);
  } catch (const ECorvalenError&) {
    // The report was left as it was: both histories still describe it.
    RaiseError(Msg::CantUndo);
  }
  MoveFront(undo_, redo_, steps + 1);
}

// The redo list does not contain the current state, so the target is entry `steps` itself. With
// undo A and redo B, C, Redo(1) restores C, and moving B and then C gives undo C, B, A. The move
// comes last, so a restore that raises leaves both lists alone.
void TDesignReport::Redo(int steps) {
  if (steps < 0 || steps >= int(redo_.size())) RaiseError(Msg::InternalError, "TDesignReport.Redo");
  RestoreScript(*redo_[std::size_t(steps)].Script);
  MoveFront(redo_, undo_, steps + 1);
}

void TDesignReport::RestoreScript(TMemScript& script) {
  SetModelName("");
  // Read into a new report so that a failure leaves the held one whole.
  auto fresh = NewHeldReport();
  try {
    ReadState(*fresh, script, ScriptErrors);
  } catch (...) {
    fresh.reset();
    if (design_) design_->Install();
    throw;
  }
  // A state written without a builder would cost the report its builder, and with it the wizard
  // pages and group levels; when the held report has one, the new report gets one of this
  // program's kind.
  if (!fresh->Builder() && design_ && design_->Builder())
    fresh->SetBuilder(CreateBuilder(ProgramKindName(programKind_)));
  Hold(std::move(fresh));
}

void TDesignReport::RestoreLayoutInto(TDeviceReport& holder) {
  const TMemScript* state = CurrentScript();
  if (!state) return;
  // The state without its data section: the run keeps its own data.
  TMemScript layout(smCreate);
  // The lines are copied into a script of their own, so the undo state keeps its data section;
  // they are read under the version they were written with.
  layout.Version = state->Version;
  bool data = false;
  for (const std::string& line : state->Lines) {
    // A line that starts without a blank or tab opens a section. From "DATA" on, lines are skipped
    // until the next such line, which is kept unless it is "DATA" again. An empty line opens
    // nothing and follows the section it stands in.
    const bool section = !line.empty() && line[0] != '\t' && line[0] != ' ';
    if (section) data = line == "DATA";
    if (!data) layout.Lines.push_back(line);
  }
  TReportDevice& device = holder.Device();
  // Only the layout is cleared, unlike in ReadState, because the holder's data belongs to the run.
  holder.ClearLayout();
  device.IoMode = dvRestore;
  try {
    layout.OpenMode = smRead;
    layout.ErrorList = ScriptErrors;
    layout.SetBof();
    layout.Load(&holder, true);
  } catch (...) {
    device.IoMode = dvNone;
    throw;
  }
  device.IoMode = dvNone;
}

void TDesignReport::ClearScripts() {
  undo_.clear();
  redo_.clear();
}

void TDesignReport::TakeHistory(TDesignReport& other) {
  // Without this test the clearing below would wipe the report's own history.
  if (&other == this) return;
  undo_ = std::move(other.undo_);
  redo_ = std::move(other.redo_);
  other.undo_.clear();
  other.redo_.clear();
}

// ----- Script errors

void TDesignReport::ResetScriptErrors() {
  // The list object is reused, so pointers to it stay good after a reset; only its entries go.
  if (!scriptErrors_) scriptErrors_ = std::make_unique<TScriptErrorList>();
  scriptErrors_->clear();
  ScriptErrors = scriptErrors_.get();
}

void TDesignReport::FreeScriptErrors() {
  // ScriptErrors may point at a list set from elsewhere, which is then left in place.
  if (ScriptErrors == scriptErrors_.get()) ScriptErrors = nullptr;
  scriptErrors_.reset();
}

// ----- Field roles

void TDesignReport::ResetChartSettings() {
  ChartSettings = {"Axis=1",  "Grid=1",        "Marks=0",      "LegendShadow=1",
                   "Walls=1", "Depth=30",      "Legend=Right", "LegendText=Description",
                   "Look=3D", "DisplayTitle=0"};
  ChartKind = 0;
  TReportBuilder* builder = RoleBuilder();
  TDataEngine* engine = DataEngine();
  if (!builder || !engine) return;
  const int count = engine->FinalGFieldCount();
  std::vector<TGField*> marked;
  // Roles are 0 for none, 1 for the label and 2 for a value. All are cleared first, and the fields
  // marked as chart values are collected on the way.
  for (int i = 0; i < count; ++i) {
    TGField* field = engine->GetFinalGFields(i);
    if (field->ChartValue) marked.push_back(field);
    field->ChartRole = 0;
  }
  // The label is the first sort field of a grouped report, else the first key's field, else the
  // first text, integer or date field not marked as a value. It may stay none.
  TGField* label = nullptr;
  if (engine->SortCount() > 0 && builder->Groups()) {
    label = engine->GetSortGFields(0);
  } else if (engine->Keys[0] && engine->Keys[0]->MemGField()) {
    label = engine->Keys[0]->MemGField();
  } else {
    for (int i = 0; i < count && !label; ++i) {
      TGField* field = engine->GetFinalGFields(i);
      const TDataType type = field->DataType();
      if ((type == dtString || type == dtInteger || type == dtDateTime) && !field->ChartValue)
        label = field;
    }
  }
  if (label) label->ChartRole = 1;
  // Without marked fields, each field that can be totalled becomes a value, apart from the label
  // and collective fields. With a text field Region and a totalizable decimal field Amount, and
  // neither groups nor keys, Region gets role 1 and Amount role 2.
  if (marked.empty())
    for (int i = count; i-- > 0;) {
      TGField* field = engine->GetFinalGFields(i);
      if (field != label && field->GetTotalizable() && !field->Collective())
        marked.push_back(field);
    }
  for (TGField* field : marked)
    if (!field->Collective()) field->ChartRole = 2;
}

// The lists are emptied before the early return, so they never keep fields of a report that is
// gone. They point at fields the engine owns; call this again after the held report has been
// replaced or a run has brought its own copy.
void TDesignReport::UpdateFieldRoles() {
  GroupFields.clear();
  GroupTitleFields.clear();
  ChartLabelField = nullptr;
  ChartValueFields.clear();
  TReportBuilder* builder = RoleBuilder();
  TDataEngine* engine = DataEngine();
  if (!builder || !engine) return;
  const int count = engine->FinalGFieldCount();
  // The roles are given on the held report's fields: a run's copy of the
  // report has fields of its own, which take them by name.
  if (TDataEngine* held = HeldEngine(); held && held != engine)
    for (int i = 0; i < count; ++i) {
      TGField* field = engine->GetFinalGFields(i);
      if (const TGField* given = held->FindGField(field->Name)) {
        field->ChartRole = given->ChartRole;
        field->ChartValue = given->ChartValue;
      }
    }
  // The title of a group field: the final field the dictionary names as the
  // column that explains it (of its own dataset or of a joined one).
  const auto titleOf = [&](TGField* group) -> TGField* {
    const TEngineMetaField* explained =
        group->MetaField ? group->MetaField->ExplanatoryField() : nullptr;
    for (int i = 0; explained && i < count; ++i)
      if (engine->GetFinalGFields(i)->MetaField == explained) return engine->GetFinalGFields(i);
    return nullptr;
  };
  const int levels = builder->GroupLevels();
  // Levels without a sort field are left out: three group levels over two sort fields give two
  // groups. A group without a title still adds an empty entry, which keeps both lists parallel.
  for (int level = 0; level < levels && level < engine->SortCount(); ++level) {
    TGField* group = engine->GetSortGFields(level);
    GroupFields.push_back(group);
    GroupTitleFields.push_back(titleOf(group));
  }
  for (int i = 0; i < count; ++i) {
    TGField* field = engine->GetFinalGFields(i);
    // With several label fields the last one wins.
    if (field->ChartRole == 1) ChartLabelField = field;
    if (field->ChartRole != 2) continue;
    // A pie keeps the first value in field order. The later ones lose their role on the field
    // itself, so switching to another chart kind afterwards does not bring them back.
    if (ChartKind == kPieChart && !ChartValueFields.empty()) field->ChartRole = 0;
    else ChartValueFields.push_back(field);
  }
}

TGField* TDesignReport::GetGroupFields(int index) const {
  return index >= 0 && index < int(GroupFields.size()) ? GroupFields[std::size_t(index)] : nullptr;
}

// ----- Of the programs

void TDesignReport::DoOnLoaded() {
  TReportDevice* device = CurrentDevice();
  TDeviceReport* loaded = device ? device->LoadedReport : nullptr;
  if (!loaded) return;
  // A generated report always has a body to lay out.
  if (!loaded->MainDetailBlock() && loaded->Builder()) {
    loaded->Builder()->Style = dsNoDocument;
    loaded->CreateStandardBlock("Detail");
  }
  // The chart block's label and value fields give the engine fields of
  // the same names their chart roles; the chart's kind and settings are
  // the report's.
  auto* chart = dynamic_cast<TGraphicBlock*>(loaded->FindBlock("Chart"));
  auto* data = dynamic_cast<TReportData*>(loaded->Data);
  // Without a chart block or report data the chart kind and settings stay as they were.
  if (!chart || !data) return;
  TDataEngine* engine = &data->Engine();
  // A chart field the builder made carries the data field's name, also
  // when it mirrors a field named otherwise.
  const auto fieldOf = [engine](const TReportField* field) -> TGField* {
    if (!field) return nullptr;
    if (TGField* named = engine->FindGField(field->Name())) return named;
    return engine->FindGField(DataFieldName(*field));
  };
  // The roles are only set on the engine's fields here; UpdateFieldRoles gathers them into the
  // lists.
  if (TGField* label = fieldOf(chart->XField())) label->ChartRole = 1;
  chart->UpdateYFieldList();
  for (int i = 0; i < chart->YFieldCount(); ++i)
    if (TGField* value = fieldOf(chart->GetYFields(i))) value->ChartRole = 2;
  ChartKind = chart->GraphicType;
  ChartSettings = chart->ChartParams;
}

void TDesignReport::SetReportName(const std::string& name) {
  if (Process().Env && FavoritesChanged) {
    const std::string favorites = Environment().LocalFavoritePath();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The hook gets the folder the report lies in, which may be a subfolder of the favourites, and
    // it is called before the base takes the new name.
    if (!favorites.empty() && name.rfind(favorites, 0) == 0)
      FavoritesChanged(std::filesystem::path(name).parent_path().string());
  }
  TRetouchReport::SetReportName(name);
}

void TDesignReport::Run() {
  // A build kept from an earlier run must not be restored after this one. KeepBuiltReport fills
  // built_ during the run; when it stays empty, the held report is not touched.
  built_.reset();
  TRetouchReport::Run();
  // The build happened in the run's copy of the report: the held report
  // becomes what was built (the builder that ran is freed only now).
  if (auto built = std::move(built_)) RestoreScript(*built);
}

void TDesignReport::Print() {
  TMemScript* state = CurrentScript();
  if (!state) return TRetouchReport::Print();
  // The run may change the report language, and the state's script has to be opened for reading.
  // Both are put back whether the run succeeds or raises, since the script remains the current
  // undo state.
  const std::string language = ReportLanguage();
  // Parameters left from an earlier channel must not reach the printer channel chosen below.
  ChannelParams.clear();
  const TBriskPrinterStatus status = Design().Document().BriskPrinterStatus();
  SetChannel(status == tpPreferred || status == tpExclusive ? chBriskPrinter : chPrinter);
  const TScriptOpenMode mode = state->OpenMode;
  state->OpenMode = smRead;
  try {
    RunReport(state);
  } catch (...) {
    state->OpenMode = mode;
    SetReportLanguage(language);
    throw;
  }
  state->OpenMode = mode;
  Design().Document().UpdateSharedResources();
  SetReportLanguage(language);
}

bool TDesignReport::WizardPageAllowed(TWizardPage page) const {
  // A builder found here also means that a report is held, so design_ can be used without a test
  // of its own.
  if (!GetBuilder() || design_->Document().IsProtected()) return false;
  const TDataEngine* engine = DataEngine();
  const int kind = engine ? int(engine->DataSourceType) : int(dsNone);
  // The data source kind decides the pages. Kind 5 has folder, data source and assembly; kind 6
  // has the folder only; kind 2 has folder, data source, process and document. Other kinds have
  // every page but assembly.
  switch (page) {
    case pgFolder: return true;
    case pgDatasource: return kind != 6;
    case pgSelect: return kind != 2 && kind != 5 && kind != 6;
    case pgProcess:
    case pgDocument: return kind != 5 && kind != 6;
    case pgAssembly: return kind == 5;
  }
  return false;
}

TEnvelopeDefaults TDesignReport::EnvelopeDefaults() const {
  const std::string text =
      Process().Env ? TEnvironment::ValueOf(Environment().UserPrefs, "DefaultEnvelope") : "";
  const std::vector<std::string> items = SplitAtCommas(text);
  // The preference's lengths are taken as they stand. A setting that is no number becomes 0 and
  // does not reject the other items.
  if (!text.empty() && items.size() == 6)
    return {items[0],
            TryQyStrToInt(items[1]).value_or(0),
            QyStrToFloat(items[2], true),
            QyStrToFloat(items[3], true),
            QyStrToFloat(items[4], true),
            QyStrToFloat(items[5], true)};
  // The built-in lengths are centimetres and are converted to the held report's unit; with no
  // report held they stay centimetres.
  const auto cm = [this](long double length) {
    return design_ ? design_->Document().CmToUnit(length) : length;
  };
  return {"DL", 1, cm(9.5L), cm(3), cm(11), cm(5.5L)};
}

void TDesignReport::ShowData() {
  TDataEngine* engine = DataEngine();
  if (!engine) return;
  // The data are opened before the hook is called, and also when no viewer is set.
  engine->OpenData(false);
  if (ShowDataViewer) ShowDataViewer(*engine);
}

}  // namespace qy
