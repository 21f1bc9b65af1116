/*
 * Connects a report's data engine to the device that holds the report. THost answers the engine's
 * questions from the device and its component, while TReportData owns the engine, the local views
 * and the framework pop-up view. ClearData makes or empties the engine before a report is read;
 * the document's statements then fill the parameters and the views. The free functions at the end
 * reach this data through the device's loaded report, and take the repository's lock before they
 * read the dictionary.
 */
#include "report/run/data/report_data.h"

#include <algorithm>

#include "env/db_fields.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/repository.h"
#include "lib/conversions.h"
#include "platform/nocase.h"
#include "report/model/report_field.h"
#include "report/run/device_report.h"
#include "report/run/files/load_choices.h"
#include "report/run/quillory.h"
#include "report/run/report_device.h"

namespace qy {

std::string TReportData::THost::ReportFile() const {
  return device_.Report().QualifiedReportName();
}
std::string TReportData::THost::Title() const { return device_.Report().GetTitle(); }
// The host keeps ownership: the caller gets a borrowed pointer, and later calls return the same
// object.
TFormulaReport* TReportData::THost::FormulaReport() {
  if (!formulaReport_) formulaReport_ = std::make_unique<TDeviceFormulaReport>(device_);
  return formulaReport_.get();
}
TPipeEvents* TReportData::THost::PipeEvents() { return &device_.Report().PipeEvents(); }
std::string TReportData::THost::ReportVersion() const { return device_.ReportVersion(); }
bool TReportData::THost::SavingAsModel() const { return device_.IoMode == dvSaveAsModel; }

bool TReportData::THost::HasReportBuilder() const {
  return device_.LoadedReport && device_.LoadedReport->Builder() != nullptr;
}

// A name the user changed while the report loaded: the report is modified
// from the start.
void TReportData::THost::SetModifiedAtLoadTime() {
  device_.ModifiedAtLoadTime = true;
  device_.Modified = true;
}

bool TReportData::THost::CheckOrBrowsePortableFileName(std::string& name,
                                                       const std::string& extension) {
  // The qualification is needed because the member's own name hides the free function.
  return qy::CheckOrBrowsePortableFileName(device_, name, extension);
}

bool TReportData::THost::ChooseDesignDatabase(const std::string& connector, std::string& database) {
  // A chooser set on the component decides alone: when it returns false, the standard choice below
  // is not tried.
  if (const auto& chooser = device_.Report().DatabaseChooser) return chooser(connector, database);
  // Without the qualification this call would find the member itself and recurse without end.
  return qy::ChooseDesignDatabase(connector, database);
}

std::vector<std::string> TReportData::THost::CurrentSql() const {
  return device_.Report().CurrentSqlOf(Link.Engine);
}

const std::string& TReportData::THost::KeywordFilter() const {
  return device_.Report().KeywordFilter;
}

// The component's switch of "$" is settled too: the report read again
// keeps its switch under the design database's name.
void TReportData::THost::DesignDatabaseKnown(const std::string& name) {
  TReportEngineHost::DesignDatabaseKnown(name);
  device_.Report().DataRouter.SetDesignDatabaseName(name);
}

bool TReportData::THost::CurrentConnection(std::string& connector, std::string& database,
                                           std::vector<std::string>& lines) {
  // The router passed is this data's own, not the component's DataRouter that it was first
  // assigned from.
  device_.Report().ConnectionPropsOf(Link.Engine, &Router, connector, database, lines);
  return true;
}

bool TReportData::THost::DatabaseConnectionLines(const std::string& database,
                                                 std::vector<std::string>& lines) {
  device_.Report().GetDatabaseConnectionParams(database, lines);
  return true;
}

// The parameter list is obtained from host_, so host_ has to stay declared before params_.
// ClearData makes the first engine, and AdoptRouter must follow it because it sets a switch on
// that engine.
TReportData::TReportData(TReportDevice& device, TEnvironment& env, TRepository& repository)
    : host_(device, env, repository), repository_(repository), params_(host_.Link.EngineParams()) {
  host_.PopupViews = this;
  ClearData();
  AdoptRouter(device.Report().DataRouter);
}

void TReportData::AdoptRouter(const TDataRouter& router) {
  host_.Router.Assign(router);
  // The switch is worked out afresh on each call, so a router without merged databases turns it
  // off again. An engine must exist by now.
  engine_->MergesDatabases = !router.MergedDatabases.empty();
}

TReportData::~TReportData() {
  frameworkPopup_.reset();  // it reads the engine
  engine_.reset();  // its datasets go back before the host, the parameters and the reports it
                    // refers to
  host_.SetEngine(nullptr);
}

bool TReportData::HasData() const {
  switch (engine_->DataSourceType) {
    case dsTables:
    case dsView:
    case dsSql:
    case dsReport:
    case dsExternal: return true;
    // A source type without a case above, a newly added one included, counts as no data.
    default: return false;
  }
}

// Another report is read: a new engine (nothing of the former description
// survives, not its design database nor its truncation), no parameters and
// no local views.
void TReportData::ClearData() {
  // The rows a program feeds through its pipe stay for the report read next.
  if (engine_ && engine_->Pipe().Status != piNone) {
    // The engine is emptied in place here. The object stays the same, so the host's pointer to it
    // remains valid and SetEngine is not called.
    engine_->Clear(false, true, true, true);
    host_.FreeReferencedReports();
    Params().Clear();
    views_.clear();
    frameworkPopup_.reset();
    return;
  }
  // The order matters: the pop-up view reads the engine and goes first, the host forgets the
  // engine before it is destroyed, and the referenced reports are freed only once the engine's
  // datasets no longer need them.
  frameworkPopup_.reset();
  host_.SetEngine(nullptr);
  engine_.reset();
  host_.FreeReferencedReports();
  engine_ = std::make_unique<TDataEngine>(host_);
  // A new engine knows nothing of the component's settings, so the merge switch and the keyword
  // filter are handed over before the host is given the engine.
  engine_->MergesDatabases = !host_.Router.MergedDatabases.empty();
  engine_->KeywordFilter = host_.KeywordFilter();
  host_.SetEngine(engine_.get());
  Params().Clear();
  views_.clear();
}

TQyPersistent* TReportData::ParameterChild(const std::string& name, int dataType) {
  TDataParam& param = Params().ParamByName(name);
  // A negative dataType leaves the parameter's type as it is.
  if (dataType >= 0) param.SetDataType(TDataType(dataType));
  // Properties left from an earlier definition must not mix with those about to be read.
  param.Props.clear();
  return &param;
}

void TReportData::SaveParameters(TScript& script) const {
  // The list writes its parameters one level below the level it is given.
  const int level = script.GetLevel();
  // With the script at level 2, the list is given level 1 and so writes its parameters at level 2.
  // The caller's level is restored afterwards.
  script.SetLevel(level - 1);
  params_.SaveToScript(script);
  script.SetLevel(level);
}

void TReportData::AssignParameter(const std::string& name, const TValue& value) {
  TDataParam& param = Params().ParamByName(name);
  if (value.IsNull()) {  // a parameter kept empty: its type only
    param.SetDataType(value.Type());
    return;
  }
  // The value's own type picks the setter, whatever type the parameter had before.
  switch (value.Type()) {
    case dtString: param.SetAsString(value.AsText()); break;
    case dtInteger: param.SetAsInteger(value.AsInteger()); break;
    case dtFloat: param.SetAsFloat(value.AsFloat()); break;
    case dtDateTime: param.SetAsDateTime(value.AsDateTime()); break;
    case dtBoolean: param.SetAsBoolean(value.AsBoolean()); break;
    default: break;  // memos, images and untyped values are not query parameters
  }
}

// The pointer is borrowed and stays valid until the view is deleted or ClearData runs. Adding
// views does not disturb it, since a growing vector moves only the owning pointers.
TReportView* TReportData::FindLocalView(const std::string& name) const {
  for (const auto& view : views_)
    if (nocase::Equal(view->Name, name)) return view.get();
  return nullptr;
}

TReportView& TReportData::DefineLocalView(const std::string& name) {
  if (TReportView* view = FindLocalView(name)) return *view;
  // The cast gives null when the engine has no database or one of another kind, and the view then
  // goes to the repository's temporary database.
  const auto* engineDatabase = dynamic_cast<const TDictEngineDatabase*>(engine_->Database);
  TMetaDatabase* database =
      engineDatabase ? &engineDatabase->MetaDatabase() : repository_.TempDatabase;
  views_.push_back(std::make_unique<TReportView>(name, repository_, database));
  return *views_.back();
}

void TReportData::DeleteLocalView(const std::string& name) {
  std::erase_if(views_, [&](const auto& view) { return nocase::Equal(view->Name, name); });
}

TMetaView* TReportData::FindView(const std::string& name) const {
  if (TReportView* view = FindLocalView(name)) return view;
  if (frameworkPopup_ && nocase::Equal(frameworkPopup_->Name, name)) return frameworkPopup_.get();
  return nullptr;
}

// A local view of the report that bears the name is the user's: it stays.
void TReportData::DeleteDocumentView(const std::string& name) {
  if (frameworkPopup_ && nocase::Equal(frameworkPopup_->Name, name)) frameworkPopup_.reset();
}

void TReportData::CreateFrameworkPopupView(const std::string& name, TEngineDatabase&) {
  // Any earlier pop-up view is freed by this assignment, so pointers to it that FindView returned
  // end here.
  frameworkPopup_ = std::make_unique<TFrameworkPopupView>(name, *engine_);
}

std::vector<std::string> TReportData::DisplayViews(TDataType type,
                                                   const TMetaDatabase* database) const {
  std::vector<std::string> names;
  // Case is ignored: with a local view "Clients", a dictionary view "CLIENTS" is left out and the
  // local spelling is shown.
  const auto listed = [&](const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return nocase::Equal(n, name); });
  };
  for (const auto& view : views_)
    if (type == dtUnknown || DataTypesCompatible(view->LinkType, type)) names.push_back(view->Name);
  if (database) {
    const auto views = type == dtUnknown ? database->Views->DisplayChildren(false)
                                         : database->DisplayLinkableViews(type, false);
    for (const auto& [name, view] : views)
      if (!listed(name)) names.push_back(name);
  }
  // Comparing in upper case keeps "alpha" ahead of "Beta", which a plain comparison would reverse.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return nocase::Upper(a) < nocase::Upper(b);
  });
  return names;
}

TReportView& TReportData::LocalizeView(const TMetaView& view) {
  // Being a TReportView is not enough, as the view may belong to another report's data. Only an
  // address found among this report's views is returned as it is.
  if (auto* local = dynamic_cast<const TReportView*>(&view))
    for (const auto& own : views_)
      if (own.get() == local) return *own;
  // A local view that already has the name wins and is not overwritten with the contents of
  // `view`.
  if (TReportView* own = FindLocalView(view.Name)) return *own;
  views_.push_back(std::make_unique<TReportView>(view.Name, repository_, view.Database));
  views_.back()->Assign(view);
  return *views_.back();
}

void TReportData::SaveViews(TScript& script) const {
  for (const auto& view : views_) view->SaveToScript(script);
}

namespace {

// Gives null when the device holds no report, when the report has no data, or when its data
// section is of another class.
TReportData* HeldData(TReportDevice& device) {
  TDeviceReport* held = device.LoadedReport;
  return held ? dynamic_cast<TReportData*>(held->Data) : nullptr;
}

// The dictionary database of the report's data (none without a repository;
// the caller holds the repository's lock).
TMetaDatabase* DictionaryDatabase(TQuillory& report) {
  TRepository* repository = report.Repository;
  if (!repository || !repository->Active()) return nullptr;
  // The component's database name comes first; the engine's design database is asked only when
  // that name is empty.
  std::string database = report.DatabaseName;
  if (database.empty())
    if (const TDataEngine* engine = report.ReportEngine()) database = engine->DesignDatabaseName;
  return database.empty() ? nullptr : repository->LoadDatabase(database, "", nullptr);
}

}  // namespace

std::vector<std::string> PopUpViewNames(TReportDevice& device, const TReportField& field) {
  TQuillory& report = device.Report();
  const TDbField* column =
      field.SourceKind() == srData ? report.FindDbField(field.DbFieldName) : nullptr;
  const TDataType type = column ? column->DataType : field.GetDataType();
  TReportData* data = HeldData(device);
  if (!data) return {};
  TRepository* repository = report.Repository;
  // Declared outside the condition so that the lock lasts until DisplayViews has finished reading
  // the dictionary. Without an active repository it stays empty, and DictionaryDatabase gives
  // null.
  std::unique_lock<std::recursive_mutex> lock;
  if (repository && repository->Active()) lock = std::unique_lock(repository->Lock());
  return data->DisplayViews(type, DictionaryDatabase(report));
}

// FindView searches only the document's own views, so the repository's lock is not taken.
TMetaView* FindDocumentView(const TQuillory& report, const std::string& name) {
  TReportDevice* device = report.CurrentDevice();
  TReportData* data = device ? HeldData(*device) : nullptr;
  return data ? data->FindView(name) : nullptr;
}

void LocalizePopUpView(TReportDevice& device, const std::string& name) {
  TReportData* data = HeldData(device);
  // A name that is already local needs no copy, so this returns before the repository is locked.
  if (!data || name.empty() || data->FindLocalView(name)) return;
  TRepository* repository = device.Report().Repository;
  if (!repository || !repository->Active()) return;
  // The lock has to cover the copying too, because LocalizeView still reads the dictionary's view.
  std::lock_guard lock(repository->Lock());
  if (TMetaDatabase* base = DictionaryDatabase(device.Report()))
    if (TMetaView* view = base->FindView(name)) data->LocalizeView(*view);
}

}  // namespace qy
