/*
 * Keeps the descriptions of report languages, databases and dataset fields in step with what the
 * connectors report. Script lines come in through AnalyseScriptParam and InitChild, which place
 * each child in its group. A database then lists its real tables through one cursor, made on
 * demand, and adds or deletes table descriptions; a dataset does the same with its fields. Hidden
 * names record what must not be described again. RealTableNames and ListingValid are shared
 * between listing and lookup, and mean something only after ListRealTables has succeeded.
 */
#include "env/dictionary/meta_database.h"

#include <algorithm>

#include "env/data_connector.h"
#include "env/data_cursor.h"
#include "env/dictionary/dictionary_script.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_join.h"
#include "env/dictionary/meta_parameter.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/repository.h"
#include "env/environment.h"
#include "lib/messages.h"
#include "lib/records.h"
#include "lib/run_context.h"
#include "lib/script.h"

namespace qy {

namespace {

bool Listed(const TStringList& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return SameTextAscii(n, name); });
}

// The longest run of characters found in both names, over the longer length.
double NameSimilarity(const std::string& a, const std::string& b) {
  // Leaves early so that two empty names cannot lead to a division by zero below.
  if (a.empty() || b.empty()) return 0;
  std::size_t best = 0;
  // Each cell holds the length of the common run ending at that pair of characters. It depends
  // only on the diagonal cell of the row before, so two rows are enough. For "CUSTID" and "CUSTNO"
  // the longest run is "CUST", and the result is 4 / 6, about 0.67.
  std::vector<std::size_t> previous(b.size() + 1, 0), current(b.size() + 1, 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      current[j] = a[i - 1] == b[j - 1] ? previous[j - 1] + 1 : 0;
      best = std::max(best, current[j]);
    }
    std::swap(previous, current);
  }
  return static_cast<double>(best) / static_cast<double>(std::max(a.size(), b.size()));
}

// Called from the initialiser list of TMetaDatabase, so it works from the parent. Without a parent
// or a repository the owner is built from a null environment pointer, and the cast gives that null
// its type.
const TDataRouterOwner RouterOwnerOf(const TMetaObject* parent) {
  const TRepository* repository = parent ? parent->Repository() : nullptr;
  return repository ? TDataRouterOwner(&repository->Env)
                    : TDataRouterOwner(static_cast<const TEnvironment*>(nullptr));
}

}  // namespace

// ----- TMetaLanguage ------------------------------------------------------------

TMetaLanguage::TMetaLanguage(const std::string& name, TMetaObject* parent)
    : TRealObject(name, parent) {
  // The code doubles as its own description until Validate finds a better one.
  if (TRepository* repository = Repository()) repository->ReportLangManager.AddLanguage(name, name);
}

TRealObject* TMetaLanguage::New(const std::string& name, TMetaObject* parent) {
  return new TMetaLanguage(name, parent);
}

// Expects the constructor to have registered the language, and raises an internal error otherwise.
// The language's description in its own tongue replaces the one held by the manager; an empty
// translation leaves that one alone.
void TMetaLanguage::Validate(TScript& script) {
  if (TRepository* repository = Repository()) {
    TLangManager& manager = repository->ReportLangManager;
    const int index = manager.IndexOf(Name);
    if (index < 0) RaiseError(Msg::InternalError, "TMetaLanguage.Validate");
    const std::string own = Description.GetTranslation(Name);
    if (!own.empty() && static_cast<std::size_t>(index) < manager.Descriptions.size())
      manager.Descriptions[static_cast<std::size_t>(index)] = own;
  }
  TRealObject::Validate(script);
}

void TMetaLanguage::SetName(const std::string& name) {
  // Taken before the base call overwrites Name, because both the manager and the tree still know
  // the language by its old code.
  const std::string old = Name;
  TRealObject::SetName(name);
  if (old.empty() || SameTextAscii(old, name)) return;
  TRepository* repository = Repository();
  if (!repository || !repository->Root) return;
  TLangManager& manager = repository->ReportLangManager;
  // Replacing the code in place keeps the language's index, so Codes and Descriptions stay
  // aligned.
  if (const int index = manager.IndexOf(old); index >= 0)
    manager.Codes[static_cast<std::size_t>(index)] = name;
  repository->Root->RenameLanguage(old, name);
}

// The current report language cannot be deleted, except while the repository is loading. The tree
// and the manager are cleared of the language before the base Delete, while Name can still be
// read.
void TMetaLanguage::Delete() {
  TRepository* repository = Repository();
  if (repository && !(repository->Flags & RepLoading) && repository->ReportLanguage == this)
    RaiseError(Msg::CantDeleteCurrentLanguage, Name);
  if (repository && repository->Root) {
    repository->Root->DeleteLanguage(Name);
    repository->ReportLangManager.DeleteLanguage(Name);
  }
  TRealObject::Delete();
}

// ----- TMetaDataset -------------------------------------------------------------

TMetaDataset::TMetaDataset(const std::string& name, TMetaObject* parent)
    : TRealObject(name, parent),
      Fields(new TVirtualObject("Fields", this, TMetaField::New, Msg::FieldsCaption)) {}

// A "Field" line holds the field's name in segment 0 and its type in segment 1; other lines go to
// the base class. Without a repository no field can be loaded, and the result is nullptr.
TQyPersistent* TMetaDataset::InitChild(TScript& script) {
  if (!SameTextAscii(script.ParamName, "Field")) return TRealObject::InitChild(script);
  const TDataType type = SegmentDataType(script, 1);
  TRepository* repository = Repository();
  if (!repository) return nullptr;
  auto* field = static_cast<TMetaField*>(
      repository->LoadObject(script.SegmentAsString(0), Fields, ContextDictionary(script)));
  field->SetDataType(type);
  return field;
}

// Clearing the flag first is what forces a new comparison; otherwise Synchronize would return at
// once.
void TMetaDataset::Open() {
  FieldsSynchronized = false;
  Synchronize();
}

// Works in three passes: described fields are deleted, renumbered or retyped; hidden names without
// a real field are dropped; real fields neither described nor hidden get a description.
// Renumbering and dropping hidden names do not count as changes. The flag is set only at the end,
// so an exception leaves the dataset to be compared again at the next call.
bool TMetaDataset::Synchronize() {
  if (FieldsSynchronized) return false;
  UI().ProcessPendingMessages();
  TRepositoryFlagScope building(Repository(), RepBuilding);
  TQyFieldDefs defs;
  GetRealFieldDefs(defs);
  bool changed = false;
  // Going backwards keeps a deletion from shifting the entries still to be visited. The size is
  // tested again inside the loop in case a Delete removes more than one entry.
  for (std::size_t i = Fields->Children.size(); i-- > 0;) {
    if (i >= Fields->Children.size()) continue;
    auto* field = static_cast<TMetaField*>(Fields->Children[i]);
    const int no = defs.FieldNoByName(field->Name);
    if (no < 0) {
      field->Delete();
      changed = true;
      continue;
    }
    // The position is refreshed even when the type is unchanged, since the real fields may have
    // been reordered.
    field->DataFieldNo = no;
    if (defs.GetFieldType(no) != field->DataType) {
      field->SetDataType(defs.GetFieldType(no));
      field->RetrieveDbProps();
      changed = true;
    }
  }
  std::erase_if(Fields->HiddenNames,
                [&](const std::string& name) { return defs.FieldNoByName(name) < 0; });
  const bool view = dynamic_cast<TMetaView*>(this) != nullptr;
  for (int i = 0; i < defs.Count(); ++i) {
    const std::string& name = defs.GetFieldName(i);
    if (Fields->FindChild(name) || Fields->IsHidden(name)) continue;
    // The constructor attaches the field to Fields, so no other pointer to it needs to be kept
    // here.
    auto* field = new TMetaField(name, Fields);
    // A field added to a view takes the view's dictionary both as its current and as its initial
    // one; a table's field keeps what its constructor set.
    if (view) field->Dictionary = field->InitialDictionary = Dictionary;
    field->SetDataType(defs.GetFieldType(i));
    field->DataFieldNo = i;
    field->RetrieveDbProps();
    changed = true;
  }
  Fields->SortChildren();
  FieldsSynchronized = true;
  return changed;
}

TMetaField* TMetaDataset::GetFields(int index) const {
  return static_cast<TMetaField*>(Fields->GetChildren(index));
}

TMetaField* TMetaDataset::FindField(const std::string& name) const {
  return static_cast<TMetaField*>(Fields->FindChild(name));
}

// For callers that cannot go on without the field: a missing name raises ColumnNotFound, where
// FindField returns nullptr.
TMetaField& TMetaDataset::FieldByName(const std::string& name) const {
  TMetaField* field = FindField(name);
  if (!field) RaiseError(Msg::ColumnNotFound, name);
  return *field;
}

int TMetaDataset::SmallFieldCount() const {
  int count = 0;
  for (int i = 0; i < FieldCount(); ++i) count += GetFields(i)->Standard() ? 1 : 0;
  return count;
}

std::vector<std::pair<std::string, TMetaField*>> TMetaDataset::DisplayFields(
    const std::vector<TDataType>& types, bool useDescriptions, bool analyzableOnly,
    bool totalizableOnly) const {
  std::vector<std::pair<std::string, TMetaField*>> list;
  for (int i = 0; i < FieldCount(); ++i) {
    TMetaField* field = GetFields(i);
    if (!types.empty() && std::find(types.begin(), types.end(), field->DataType) == types.end())
      continue;
    if ((analyzableOnly && !field->Analyzable) || (totalizableOnly && !field->Totalizable))
      continue;
    list.emplace_back(field->Identifier(useDescriptions), field);
  }
  return list;
}

// Only the fields are copied, not the dataset's own settings. The new table hangs in the Tables
// group of the temporary database, so the caller receives a pointer to an object already in the
// tree. Without a temporary database it raises an internal error.
TMetaTable* TMetaDataset::CreateCloneTempTable(const std::string& name) const {
  TRepository* repository = Repository();
  if (!repository || !repository->TempDatabase)
    RaiseError(Msg::InternalError, "TMetaDataset.CreateCloneTempTable");
  auto* clone = new TMetaTable(name, repository->TempDatabase->Tables);
  clone->SetTemporary();
  for (int i = 0; i < FieldCount(); ++i) {
    const TMetaField* field = GetFields(i);
    auto* copy = new TMetaField(field->Name, clone->Fields);
    copy->SetDataType(field->DataType);
    copy->Assign(*field);
  }
  return clone;
}

// Scores every standard field here against the other dataset's fields of the same type, ignoring
// ASCII case. "CustomerId" against "CustomerNo" scores 8 / 10, against "Id" only 2 / 10, so the
// first pair wins. On a tie the earlier pair stays. One shared character is enough for a match;
// when the result is false, field1 and field2 are left untouched.
bool TMetaDataset::FindBestJoinedFields(const TMetaDataset& other, TMetaField*& field1,
                                        TMetaField*& field2) const {
  if (&other == this) return false;
  double best = 0;
  for (int i = 0; i < FieldCount(); ++i) {
    TMetaField* f = GetFields(i);
    if (!f->Standard()) continue;
    const std::string fName = AsciiUpperCase(f->Name);
    for (int j = 0; j < other.FieldCount(); ++j) {
      TMetaField* g = other.GetFields(j);
      if (g->DataType != f->DataType) continue;
      const double score = NameSimilarity(fName, AsciiUpperCase(g->Name));
      if (score > best) {
        field1 = f;
        field2 = g;
        best = score;
      }
    }
  }
  return best > 0;
}

// ----- TMetaDatabase ------------------------------------------------------------

TMetaDatabase::TMetaDatabase(const std::string& name, TMetaObject* parent)
    : TRealObject(name, parent),
      Router(RouterOwnerOf(parent)),
      Tables(new TVirtualObject("Tables", this, TMetaTable::New, Msg::TablesCaption)),
      Views(new TVirtualObject("Views", this, TMetaView::New, Msg::ViewsCaption)),
      Joins(new TVirtualObject("Joins", this, TMetaJoin::New, Msg::JoinsCaption)),
      Parameters(
          new TVirtualObject("Parameters", this, TMetaParameter::New, Msg::ParametersCaption)) {
  // A database is its own enclosing database, which is also what FindParentDatabase answers.
  Database = this;
}

// Defined here because destroying SyncDataset needs the complete TDataCursor, which the header
// only declares.
TMetaDatabase::~TMetaDatabase() = default;

TRealObject* TMetaDatabase::New(const std::string& name, TMetaObject* parent) {
  return new TMetaDatabase(name, parent);
}

bool TMetaDatabase::AnalyseScriptParam(TScript& script) {
  if (SameTextAscii(script.ParamName, "Connector")) {
    // The connector was chosen before the file was read; the line does not change it.
  } else if (SameTextAscii(script.ParamName, "HideNonDescriptedTables")) {
    SetHideNonDescriptedTables(script.SegmentAsBoolean(0));
  } else if (SameTextAscii(script.ParamName, "HiddenTable")) {
    Tables->AddHidden(script.SegmentAsString(0));
  } else {
    return TRealObject::AnalyseScriptParam(script);
  }
  return true;
}

// The keyword picks the group that will hold the child. Unknown keywords, and a database outside a
// repository, fall back to the base class.
TQyPersistent* TMetaDatabase::InitChild(TScript& script) {
  TVirtualObject* group = nullptr;
  if (SameTextAscii(script.ParamName, "Table")) group = Tables;
  else if (SameTextAscii(script.ParamName, "View")) group = Views;
  else if (SameTextAscii(script.ParamName, "Join")) group = Joins;
  else if (SameTextAscii(script.ParamName, "Parameter")) group = Parameters;
  TRepository* repository = Repository();
  if (!group || !repository) return TRealObject::InitChild(script);
  return repository->LoadObject(script.SegmentAsString(0), group, ContextDictionary(script));
}

TMetaDatabase* TMetaDatabase::FindParentDatabase() const {
  return const_cast<TMetaDatabase*>(this);
}

void TMetaDatabase::SaveHeaderToScript(TScript& script) const { script.WriteParam("Database"); }

// The hiding flag is written only when set, as false is the default on reading. Hidden tables take
// one line each, which AnalyseScriptParam adds back one by one.
void TMetaDatabase::SavePropsToScript(TScript& script) const {
  TRealObject::SavePropsToScript(script);
  script.WriteString("Connector", GetConnectorName());
  if (HideNonDescriptedTables) script.WriteBoolean("HideNonDescriptedTables", true);
  for (const std::string& name : Tables->HiddenNames) script.WriteString("HiddenTable", name);
}

std::string TMetaDatabase::GetConnectorName() const {
  return Connector ? Connector->Name : std::string();
}

void TMetaDatabase::SetConnector(TDataConnector* connector) {
  if (connector == Connector) return;
  Connector = connector;
  SetModified();
}

// An empty name detaches the connector. An unknown one raises BadConnectorName before anything is
// assigned, so the present connector stays.
void TMetaDatabase::SetConnectorName(const std::string& name) {
  if (name.empty()) return SetConnector(nullptr);
  TRepository* repository = Repository();
  TDataConnector* connector = repository ? repository->Env.Connectors.Find(name) : nullptr;
  if (!connector) RaiseError(Msg::BadConnectorName, name);
  SetConnector(connector);
}

void TMetaDatabase::SetHideNonDescriptedTables(bool hide) {
  if (hide == HideNonDescriptedTables) return;
  HideNonDescriptedTables = hide;
  SetModified();
}

// A lookup with a side effect: the table found is synchronized, which can query the connector and
// change its fields. TableExists tests the name alone.
TMetaTable* TMetaDatabase::FindTable(const std::string& name) {
  auto* table = static_cast<TMetaTable*>(Tables->FindChild(name));
  if (table) table->Synchronize();
  return table;
}

TMetaTable& TMetaDatabase::TableByName(const std::string& name) {
  TMetaTable* table = FindTable(name);
  if (!table) RaiseError(Msg::UnknownTable, name);
  return *table;
}

bool TMetaDatabase::TableExists(const std::string& name) const {
  return Tables->FindChild(name) != nullptr;
}

TMetaView* TMetaDatabase::FindView(const std::string& name) const {
  return static_cast<TMetaView*>(Views->FindChild(name));
}

// A view hides a table of the same name. Only a table is synchronized by this lookup; a view is
// returned as it stands.
TMetaDataset* TMetaDatabase::FindDataset(const std::string& name) {
  if (TMetaView* view = FindView(name)) return view;
  return FindTable(name);
}

TMetaDataset& TMetaDatabase::DatasetByName(const std::string& name) {
  TMetaDataset* dataset = FindDataset(name);
  if (!dataset) RaiseError(Msg::UnknownTableOrView, name);
  return *dataset;
}

TMetaParameter* TMetaDatabase::FindParameter(const std::string& name) const {
  return static_cast<TMetaParameter*>(Parameters->FindChild(name));
}

TMetaTable* TMetaDatabase::GetTables(int index) const {
  return static_cast<TMetaTable*>(Tables->GetChildren(index));
}

TMetaView* TMetaDatabase::GetViews(int index) const {
  return static_cast<TMetaView*>(Views->GetChildren(index));
}

TMetaJoin* TMetaDatabase::GetJoins(int index) const {
  return static_cast<TMetaJoin*>(Joins->GetChildren(index));
}

// Takes the first free number, filling gaps: with the prefix "View" and views View1 and View3
// present, the result is "View2".
std::string TMetaDatabase::DefaultViewName() const {
  std::string prefix = LangStr(Msg::DefaultViewPrefix);
  if (prefix.empty()) prefix = "View";
  for (int n = 1;; ++n)
    if (!Views->FindChild(prefix + std::to_string(n))) return prefix + std::to_string(n);
}

std::vector<std::pair<std::string, TMetaObject*>> TMetaDatabase::DisplayLinkableViews(
    TDataType type, bool useDescriptions) const {
  auto list = Views->DisplayChildren(useDescriptions);
  std::erase_if(list,
                [&](const auto& e) { return static_cast<TMetaView*>(e.second)->LinkType != type; });
  return list;
}

std::vector<std::pair<std::string, TMetaObject*>> TMetaDatabase::DisplayVisibleViews(
    bool useDescriptions) const {
  auto list = Views->DisplayChildren(useDescriptions);
  std::erase_if(list,
                [](const auto& e) { return !static_cast<TMetaView*>(e.second)->VisibleInWizard; });
  return list;
}

// Creates the cursor once and keeps it until FreeSyncDataset. The connector and database names are
// read only at creation, so later changes to them reach a new cursor, not the existing one.
void TMetaDatabase::CheckSyncDataset() {
  if (SyncDataset) return;
  try {
    SyncDataset = std::make_unique<TDataCursor>();
    std::string connector = GetConnectorName();
    std::string database = Name;
    // The router works on local copies, so a redirection affects the cursor but not the names kept
    // and saved by the dictionary.
    Router.RedirectDatabase(connector, database);
    SyncDataset->SetConnectorName(connector);
    SyncDataset->SetDatabaseName(database);
  } catch (...) {
    // Without this, a half-prepared cursor would pass the test at the top of the next call.
    SyncDataset.reset();
    throw;
  }
}

void TMetaDatabase::FreeSyncDataset() { SyncDataset.reset(); }

void TMetaDatabase::ListRealTables(TStringList* descriptions) {
  // Cleared before anything that can raise, so a failed listing never leaves older names marked as
  // valid.
  ListingValid = false;
  CheckSyncDataset();
  SyncDataset->GetTableNames(RealTableNames, descriptions);
  ListingValid = true;
}

// False means either that the table is listed or that nothing is known, so it must not be read as
// proof that the table exists.
bool TMetaDatabase::KnownAbsent(const std::string& realName) const {
  return ListingValid && !Listed(RealTableNames, realName);
}

// With tables A (with a dictionary), B (without) and C (new) all real and HideNonDescriptedTables
// set, A stays, B is deleted, and B and C end up among the hidden names. With the flag off, B
// stays and C gets a description, unless its name is hidden.
void TMetaDatabase::Synchronize() {
  TRepositoryFlagScope building(Repository(), RepBuilding);
  TStringList descriptions;
  ListRealTables(&descriptions);
  // Only a listing that succeeded removes anything.
  const TStringList names = RealTableNames;
  // Runs backwards and tests the size again for the same reason as the field loop, and reads a
  // copy of the listing so that nothing done during a Delete can alter it.
  for (std::size_t i = Tables->Children.size(); i-- > 0;) {
    if (i >= Tables->Children.size()) continue;
    auto* table = static_cast<TMetaTable*>(Tables->Children[i]);
    // Compares the real name, which can differ from the name shown in the dictionary.
    if (!Listed(names, table->RealName()) || (HideNonDescriptedTables && !table->Dictionary))
      table->Delete();
  }
  std::erase_if(Tables->HiddenNames, [&](const std::string& n) { return !Listed(names, n); });
  const bool rich = Connector && Connector->RichDefs;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (Tables->IsHidden(name) || Tables->FindChild(name)) continue;
    if (HideNonDescriptedTables) {
      Tables->AddHidden(name);
      continue;
    }
    auto* table = new TMetaTable(name, Tables);
    // Descriptions match names by index, and the list may be shorter. Only new tables receive one,
    // so a description already in the dictionary is not overwritten.
    if (rich && i < descriptions.size() && !descriptions[i].empty())
      table->SetDescription(descriptions[i]);
  }
  Tables->SortChildren();
}

// Looks for the address among the children without following Joins, because the group may already
// be freed while the database is being deleted. Callers must be ready for nullptr.
TVirtualObject* TMetaDatabase::LiveJoins() const {
  return std::find(Children.begin(), Children.end(), Joins) != Children.end() ? Joins : nullptr;
}

// Joins are left out and keep their present order.
void TMetaDatabase::Sort() {
  Tables->SortChildren();
  Views->SortChildren();
  Parameters->SortChildren();
}

// ----- TTempDatabase ------------------------------------------------------------

TTempDatabase::TTempDatabase(const std::string& name, TMetaObject* parent)
    : TMetaDatabase(name, parent) {
  // Its connector is set by the repository: a constructor that raised would
  // leave its parent holding a freed child.
  SetTemporary();
}

}  // namespace qy
