// The component's data pipes, report parameters and data fields: what a
// program reaches of the report's data engine through the component.
#include <filesystem>

#include "dataengine/engine/data_engine.h"
#include "env/data_params.h"
#include "env/db_fields.h"
#include "env/environment.h"
#include "env/real_dataset.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "platform/nocase.h"
#include "report/model/field_files.h"
#include "report/run/data/report_data.h"
#include "report/run/device_report.h"
#include "report/run/formulas/report_queries.h"
#include "report/run/output_channel.h"
#include "report/run/quillory.h"

namespace qy {

namespace {

// The component's pipe events as the engine asks them. A field whose
// handler raises keeps the empty value it was preset to: the row still
// prints.
class TComponentPipeEvents final : public TPipeEvents {
 public:
  // The report is borrowed, not owned. PipeEvents stores this object in the report's own
  // pipeEvents_, which ties its life to the report's.
  explicit TComponentPipeEvents(TQuillory& report) : report_(report) {}
  // Both handlers are needed before the component counts as a source of pipe rows; one alone does
  // not do.
  bool Assigned() const override { return report_.OnPipeAction && report_.OnPipeRetrieve; }
  // With no handler set, success keeps whatever the caller put in it.
  void PipeAction(TPipeAction action, bool& success) override {
    if (report_.OnPipeAction) report_.OnPipeAction(action, success);
  }
  void PipeRetrieve(int fieldIndex, TValue& value) override {
    // The copy is needed because a handler may have changed the value before it raised; restoring
    // it discards such a half-made result.
    const TValue preset = value;
    try {
      report_.OnPipeRetrieve(fieldIndex, value);
    } catch (const std::exception& e) {
      LogError("OnPipeRetrieve " + std::to_string(fieldIndex) + ": " + e.what());
      value = preset;
    }
  }

 private:
  TQuillory& report_;
};

}  // namespace

// Made on first use and kept, so every later call hands out the same object.
TPipeEvents& TQuillory::PipeEvents() {
  if (!pipeEvents_) pipeEvents_ = std::make_unique<TComponentPipeEvents>(*this);
  return *pipeEvents_;
}

// The engine of the report laid out on the default device: it keeps the
// pipe from PipeInit to the run. Without a dictionary or a report there is
// none (6).
TDataEngine* TQuillory::PipeEngine(const char* operation) {
  // The report is laid out on demand, so a program can start with any pipe call once the name is
  // set. While a run is on nothing is loaded from here, and a report already loaded is kept
  // together with its pipe.
  if (!defaultDevice_->LoadedReport && Repository && !ReportName().empty() && !running_)
    LaidOutReport(dvLoadDocument);
  // Read again here because the call above may just have loaded it.
  TDeviceReport* held = defaultDevice_->LoadedReport;
  auto* data = held ? dynamic_cast<TReportData*>(held->Data) : nullptr;
  // The operation's name goes into the message so that the program learns which of its calls
  // failed.
  if (!data) RaiseError(Msg::BadFunctionCall, std::string("TQuillory.") + operation);
  return &data->Engine();
}

// The checks come before PipeEngine so that each cause gets its own message in place of the
// general one raised there.
void TQuillory::PipeInit(TPipeFeedMode mode) {
  if (!Repository) RaiseError(Msg::BadFunctionCall, "TQuillory.PipeInit");
  if (running_) RaiseError(Msg::PipeDuringRun);
  if (ReportName().empty()) RaiseError(Msg::PipeBeforeReportName);
  PipeEngine("PipeInit")->PipeInit(mode == piPull);
  // Pictures are dropped once the engine has accepted the new pipe. Handles given out before this
  // point are void, and their numbers are used again for the next pictures.
  pipePictures_.clear();
}

void TQuillory::PipeDefine(const std::string& name, TDataType type) {
  PipeEngine("PipeDefine")->PipeDefine(name, type);
}

// Handles count from 1 so that 0 can stand for no picture: the first picture held gets 1, the
// second 2. The shared pointer keeps the picture alive until the next PipeInit.
std::int32_t TQuillory::HoldPipePicture(std::shared_ptr<const Picture> picture) {
  if (!picture) return 0;
  pipePictures_.push_back(std::move(picture));
  return std::int32_t(pipePictures_.size());
}

std::shared_ptr<const Picture> TQuillory::PipePicture(std::int32_t handle) const {
  // The test for values below 1 comes first, since a negative handle cast to an unsigned size
  // would become huge. A handle out of range gives null and raises nothing.
  if (handle < 1 || std::size_t(handle) > pipePictures_.size()) return nullptr;
  return pipePictures_[std::size_t(handle) - 1];
}

void TQuillory::PipeOpen() { PipeEngine("PipeOpen")->PipeOpen(); }

void TQuillory::PipeAppend() { PipeEngine("PipeAppend")->PipeAppend(); }

// The index goes to the engine as it is; PipeFieldType is where the component itself checks it.
void TQuillory::PipeAssign(std::int32_t fieldIndex, const TValue& value) {
  PipeEngine("PipeAssign")->PipeAssign(fieldIndex, value);
}

TDataType TQuillory::PipeFieldType(std::int32_t fieldIndex) {
  // Errors are reported under the name PipeAssign.
  const TDataPipe& pipe = PipeEngine("PipeAssign")->Pipe();
  // While fields are still being defined the list can grow, so types are given out only after that
  // stage.
  if (pipe.Status == piNone || pipe.Status == piDefining) RaiseError(Msg::PipeAssignBeforeAppend);
  // Indexes start at 0: with three fields, 0 to 2 are accepted and 3 is refused.
  if (fieldIndex < 0 || fieldIndex >= pipe.FieldDefs.Count())
    RaiseError(Msg::FieldNumberNotFound, std::to_string(fieldIndex));
  return pipe.FieldDefs.GetFieldType(fieldIndex);
}

// The run's engine reads the rows of the program's pipe; after the run
// the pipe goes back to the laid-out report, for the next run.
void TQuillory::TakePipeForRun(TDataEngine& runEngine) {
  TDeviceReport* held = defaultDevice_->LoadedReport;
  auto* data = held ? dynamic_cast<TReportData*>(held->Data) : nullptr;
  // Nothing moves when no report with data is laid out, when the run uses that very engine, or
  // when no pipe was begun. pipeHolder_ then stays null and GivePipeBack has nothing to do.
  if (!data || &data->Engine() == &runEngine || data->Engine().Pipe().Status == piNone) return;
  runEngine.TakePipe(data->Engine());
  // A plain pointer without ownership: GivePipeBack must be called while the run's engine still
  // exists.
  pipeHolder_ = &runEngine;
}

void TQuillory::GivePipeBack() {
  // A run that took no pipe passes through here unchanged, so the call needs no condition around
  // it.
  if (!pipeHolder_) return;
  TDataEngine* runEngine = pipeHolder_;
  // Cleared before the work below, so that a second call, or one after a failure here, does not
  // touch the run's engine again.
  pipeHolder_ = nullptr;
  TDeviceReport* held = defaultDevice_->LoadedReport;
  auto* data = held ? dynamic_cast<TReportData*>(held->Data) : nullptr;
  if (!data) return;
  // The run's rows are closed before the pipe they were read from moves away.
  runEngine->CloseData(false, true);
  data->Engine().TakePipe(*runEngine);
}

// ----- Report parameters ---------------------------------------------------

TDataParams* TQuillory::GetParams() const {
  // The result points into the report loaded on the current device, so it must not be kept once
  // that report is unloaded. Null means there is no device, no report, or no data of the expected
  // class.
  TDeviceReport* report = currentDevice_ ? currentDevice_->LoadedReport : nullptr;
  auto* data = report ? dynamic_cast<TReportData*>(report->Data) : nullptr;
  return data ? &data->Params() : nullptr;
}

// Null here means that no report data is loaded; the lookup of the name itself is left to the
// parameter list.
TDataParam* TQuillory::ParamByName(const std::string& name) {
  TDataParams* params = GetParams();
  return params ? &params->ParamByName(name) : nullptr;
}

TDataParam* TQuillory::FindParam(const std::string& name) const {
  TDataParams* params = GetParams();
  return params ? params->FindParam(name) : nullptr;
}

// Common parameters belong to the component, so this works with no report loaded.
TDataParam* TQuillory::FindCommonParam(const std::string& name) {
  return CommonParams().FindParam(name);
}

std::int32_t TQuillory::ParamCount() const {
  TDataParams* params = GetParams();
  return params ? params->Count() : 0;
}

// The parameters of the report being output: a sub-report's device
// belongs to the component that runs it.
std::string TQuillory::ParamValues() const {
  const TQuillory& owner = currentDevice_ ? currentDevice_->Report() : *this;
  TDataParams* params = owner.GetParams();
  std::string text;
  // The loop tests the pointer before asking for the count, so a missing list gives an empty text.
  // Entries are joined by line breaks with none at the end.
  for (int i = 0; params && i < params->Count(); ++i)
    text += (i ? "\r\n" : "") + params->GetParam(i)->DescriptionAndValue();
  return text;
}

// ----- Data fields and routing ---------------------------------------------

void TQuillory::SetDataAccess(const std::string& name) {
  // Two names are accepted as aliases: ODBCRDA selects ODBC and SqlText selects TextFile, in any
  // letter case. Other names pass through unchanged, and without an engine the call has no effect.
  std::string connector = name;
  if (nocase::Equal(name, "ODBCRDA")) connector = "ODBC";
  else if (nocase::Equal(name, "SqlText")) connector = "TextFile";
  if (TDataEngine* engine = ReportEngine()) engine->FinalDataset().SetConnectorName(connector);
}

std::string TQuillory::FieldClass(const std::string& name) {
  TDataEngine* engine = ReportEngine();
  TDbField* field = engine ? engine->FinalDataset().FindField(name) : nullptr;
  // A report without an engine and a column that does not exist raise the same error.
  if (!field) RaiseError(Msg::ColumnNotFound, name);
  switch (field->DataType) {
    case dtString: return "TReportStringField";
    // Integers have no class of their own; they share the number field with floats.
    case dtInteger:
    case dtFloat: return "TReportNumField";
    case dtDateTime: return "TReportDateTimeField";
    case dtBoolean: return "TReportBooleanField";
    case dtMemo: return "TReportMemoField";
    case dtImage: return "TReportImageField";
    default: RaiseError(Msg::BadFieldType, name);
  }
}

// ----- The report's data as the engine gives it ---------------------------

TRealDataset* TQuillory::GetDataset() const {
  TDataEngine* engine = ReportEngine();
  return engine && HasData() ? &engine->FinalDataset() : nullptr;
}

bool TQuillory::HasData() const {
  TDataEngine* engine = ReportEngine();
  // This relies on the order of the source types: those placed before dsAssembly count as having
  // rows, so a new type must be put on the right side of it.
  return engine && engine->DataSourceType < dsAssembly;
}

std::int32_t TQuillory::GetDbFieldCount() const {
  TRealDataset* rows = GetDataset();
  return rows ? rows->GetFieldCount() : 0;
}

TDbField& TQuillory::GetDbFields(std::int32_t index) const {
  TRealDataset* rows = GetDataset();
  // Unlike GetDbFieldCount, which answers 0, this cannot return a reference without rows, so that
  // case raises the same error as an index out of range.
  if (!rows || index < 0 || index >= rows->GetFieldCount())
    RaiseError(Msg::FieldNumberNotFound, std::to_string(index));
  return rows->GetFields(index);
}

TDbField& TQuillory::DbFieldByName(const std::string& name) const {
  TRealDataset* rows = GetDataset();
  // Having no rows is reported as a missing column; FindDbField returns null in that case.
  if (!rows) RaiseError(Msg::ColumnNotFound, name);
  return rows->FieldByName(name);
}

TDbField* TQuillory::FindDbField(const std::string& name) const {
  TRealDataset* rows = GetDataset();
  return rows ? rows->FindField(name) : nullptr;
}

std::int32_t TQuillory::GetDataAccessMode() const {
  TDataEngine* engine = ReportEngine();
  return engine ? std::int32_t(engine->DataAccessMode) : 2;
}

std::string TQuillory::GetDesignConnectorName() const {
  TDataEngine* engine = ReportEngine();
  // An empty name stands for no engine, which Login and DefineView count on when they test their
  // last fallback.
  return engine ? engine->DesignConnectorName : std::string();
}

std::string TQuillory::GetDesignDatabaseName() const {
  TDataEngine* engine = ReportEngine();
  return engine ? engine->DesignDatabaseName : std::string();
}

std::string TQuillory::GetSubReportName() const {
  return currentDevice_ && currentDevice_->InSubReport() ? currentDevice_->ContextName
                                                         : std::string();
}

void TQuillory::GetDatabaseConnectionParams(const std::string& database,
                                            std::vector<std::string>& lines) const {
  // The list is replaced, not added to.
  lines.clear();
  const std::string own = database + "_";
  for (const std::string& line : ConnectionLines) {
    // For database Bench, the line Bench_User=ann is handed on as User=ann. Lines beginning with
    // __QyConnect_ apply to every database and keep their prefix; the rest is left out.
    if (nocase::StartsWith(line, own)) lines.push_back(line.substr(own.size()));
    else if (nocase::StartsWith(line, "__QyConnect_")) lines.push_back(line);
  }
}

// ----- Queries ---------------------------------------------------------------

namespace {

TReportData* LoadedReportData(const TReportDevice* device) {
  TDeviceReport* report = device ? device->LoadedReport : nullptr;
  return report ? dynamic_cast<TReportData*>(report->Data) : nullptr;
}

}  // namespace

void TQuillory::SqlExec(const std::string& prefix, const std::string& connector,
                        const std::string& database, const std::string& sql) {
  // Taken by reference so that values set by the query land in the component's own parameters.
  TDataParams& common = CommonParams();
  RunSqlExec(LoadedReportData(currentDevice_), prefix, connector, database, sql,
             [&common](const std::string& name, TDataType type) -> TDataParam& {
               // A parameter that already exists keeps its type; the type of the query's value is
               // applied to a newly made one.
               if (TDataParam* param = common.FindParam(name)) return *param;
               TDataParam& made = common.ParamByName(name);
               made.SetDataType(type);
               return made;
             });
}

TValue TQuillory::SqlLookUp(const std::string& sql) {
  // The lookup object is kept between calls, while the report data is fetched each time because
  // another report may be loaded by then.
  if (!lookup_) lookup_ = std::make_shared<TReportLookup>();
  return lookup_->Value(LoadedReportData(currentDevice_), sql);
}

// ----- The report's data to a file ------------------------------------------

namespace {

// Indexed by the numeric value of TConflictOption, so the order here must follow that type.
const char* const kConflictOptionNames[] = {"Overwrite", "Prompt", "Rename", "Append"};

// The channel a data file's extension names; only the record exports.
TOutputChannel DataFileChannel(const std::string& fileName) {
  const std::string extension = std::filesystem::path(fileName).extension().string();
  // The extension comes with its dot, so orders.xlsx gives .xlsx and then xlsx. An empty one is
  // passed as it is, because substr(1) on an empty string throws.
  const std::string name = extension.empty() ? extension : extension.substr(1);
  TOutputChannel channel = chNone;
  try {
    channel = FormatToChannel(name);
  } catch (const ECorvalenError&) {
    // An unknown extension gets the same error as a known format that exports no records.
    RaiseError(Msg::BadPeriodName, name);
  }
  switch (channel) {
    case chText:
    case chMS_Word:
    case chMS_Excel:
    case chXML:
    case chDataWarehouse: return channel;
    default: RaiseError(Msg::BadPeriodName, name);
  }
}

}  // namespace

void TQuillory::SaveData(const std::string& fileName, const std::string& title,
                         TConflictOption option, bool prompt) {
  // The export runs here only from an idle component.
  if (running_ || currentDevice_ != defaultDevice_.get()) RaiseError(Msg::ReportBeingOutput);
  // When the user is asked, the extension is not examined and text is the starting choice. This
  // line and the next can raise, so they come before any setting is changed.
  const TOutputChannel channel = prompt ? chText : DataFileChannel(fileName);
  const std::string file = ConfineFieldFile(fileName, fileName, defaultDevice_->FileRules());
  // A copy, because ChannelParams is overwritten below while the guard still needs the old lines.
  const std::vector<std::string> savedParams = ChannelParams;
  const TOutputChannel savedChannel = channel_;
  const bool savedDialog = WantExportDialog;
  // The destructor puts the settings back even when Run raises. The guard refers to savedParams,
  // which is declared earlier and therefore outlives it.
  struct TRestore {
    TQuillory& r;
    const std::vector<std::string>& params;
    TOutputChannel channel;
    bool dialog;
    ~TRestore() {
      r.ChannelParams = params;
      r.channel_ = channel;
      r.WantExportDialog = dialog;
    }
  } restore{*this, savedParams, savedChannel, savedDialog};
  WantExportDialog = prompt;
  ChannelParams = {"FileName=" + file, "Source=Dataset", "Header=Descriptions",
                   std::string("ConflictOption=") + kConflictOptionNames[option]};
  // The dictionary update is requested together with a title; an untitled export leaves both lines
  // out.
  if (!title.empty()) {
    ChannelParams.push_back("Title=" + title);
    ChannelParams.push_back("UpdateDic=1");
  }
  channel_ = channel;
  Run();
}

// ----- The user's language -------------------------------------------------

std::string TQuillory::UserLanguage() const { return Environment().GetUserLanguage(); }

void TQuillory::SetUserLanguage(const std::string& name) {
  try {
    // The name is first tried as given, so the two English names matter only after a refusal. Any
    // other refused name raises the original error again.
    Environment().SetUserLanguage(name);
  } catch (const ECorvalenError&) {
    // Programs written for older versions give the language's English name.
    if (nocase::Equal(name, "French")) Environment().SetUserLanguage("fr");
    else if (nocase::Equal(name, "American")) Environment().SetUserLanguage("en");
    else throw;
  }
}

}  // namespace qy
