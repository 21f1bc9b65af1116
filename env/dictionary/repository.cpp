/*
 * Keeps one tree of dictionary objects under Root and moves it between memory and the ".dic"
 * files. Open builds the tree, adds the native objects, reads "_Global" and creates the temporary
 * database; other databases are read on demand by LoadDatabase. Loading passes through
 * LoadDictionary and ReadDictionaryFile, whose script fills the tree, and ends with
 * synchronisation. Saving writes the tree once per modified dictionary, with the script's context
 * naming the one concerned. Flags tells what kind of work is under way, and CurrentDatabase which
 * database was loaded last. Close must drop the plain pointers into the tree before freeing it.
 */
#include "env/dictionary/repository.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "env/data_connector.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_table.h"
#include "env/environment.h"
#include "lib/file_script.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/periods.h"
#include "lib/run_context.h"
#include "lib/strings/collation.h"
#include "lib/worklog.h"
#include "platform/atomic_file.h"

namespace qy {

namespace {

// The hourglass while the repository works, back to normal on every path.
class TRepositoryHourGlass {
 public:
  TRepositoryHourGlass() { HourGlass(); }
  ~TRepositoryHourGlass() { RestoreCursor(); }
  // A copy would restore the cursor a second time when destroyed.
  TRepositoryHourGlass(const TRepositoryHourGlass&) = delete;
  TRepositoryHourGlass& operator=(const TRepositoryHourGlass&) = delete;
};

// A flag of the repository set for a scope.
class TRepositorySwitch {
 public:
  // The end of the scope writes false, not the earlier value, so two switches on one flag must not
  // be nested: the inner one would clear it for the outer.
  explicit TRepositorySwitch(bool& flag) : flag_(flag) { flag_ = true; }
  ~TRepositorySwitch() { flag_ = false; }
  TRepositorySwitch(const TRepositorySwitch&) = delete;
  TRepositorySwitch& operator=(const TRepositorySwitch&) = delete;

 private:
  bool& flag_;
};

std::string LocalDictionaryFolder(const TEnvironment& env) { return env.LocalDictionaryPath(); }

}  // namespace

// ----- TDictionary -----------------------------------------------------------------

TDictionary::TDictionary(TRepository& repository, std::string name)
    : Name(std::move(name)), repository_(repository) {}

// Without a shared folder the local one is used directly, so "Sales" becomes "Sales.dic" in the
// local folder. Otherwise LocalOrSharedFileName chooses between the two places.
std::string TDictionary::StandardFileName(const TEnvironment& env, const std::string& name) {
  const std::string file = name + ".dic";
  if (env.SharedDictionaryPath.empty()) return WithEndSlash(LocalDictionaryFolder(env)) + file;
  return LocalOrSharedFileName(file, LocalDictionaryFolder(env), env.SharedDictionaryPath);
}

std::string TDictionary::FileName() const { return StandardFileName(repository_.Env, Name); }

// Judged by where the file name resolves at this moment, not by a stored mark. Without a shared
// folder the answer is false before any path is compared.
bool TDictionary::IsShared() const {
  const std::string& shared = repository_.Env.SharedDictionaryPath;
  return !shared.empty() && DirContains(shared, FileName());
}

// Setting Modified makes the next Save include this dictionary.
void TDictionary::SetAncestorDictionaryName(const std::string& name) {
  AncestorName = name;
  Modified = true;
}

// ----- TRepositoryFlagScope --------------------------------------------------------

TRepositoryFlagScope::TRepositoryFlagScope(TRepository* repository, std::uint8_t bits)
    : repository_(repository), added_(repository ? bits & ~repository->Flags : 0) {
  // added_ holds just the bits that were not set before. With RepLoading already set, a scope for
  // RepLoading and RepMerging adds RepMerging alone, and its end leaves RepLoading to the outer
  // scope. A null repository makes the scope do nothing.
  if (repository_) repository_->Flags |= added_;
}

TRepositoryFlagScope::~TRepositoryFlagScope() {
  if (repository_) repository_->Flags &= static_cast<std::uint8_t>(~added_);
}

// ----- TRepository -------------------------------------------------------------------

TRepository::TRepository(TEnvironment& env)
    : Env(env), ViewQueries(std::make_unique<TCursorViewQueryRunner>()) {
  ReportLangManager.SetCurrentLanguage(env.GetUserLanguage());
}

TRepository::~TRepository() {
  try {
    // Nothing is saved here, since saving could ask questions; a caller who wants the changes kept
    // must save or close beforehand.
    Close(false);
  } catch (...) {
    // Freeing the tree must not stop the program's end.
  }
}

// The list holds pointers to separately allocated dictionaries, so the returned reference stays
// valid when the list grows. Close clears the list and ends that.
TDictionary& TRepository::NewDictionary(const std::string& name) {
  Dictionaries.push_back(std::make_unique<TDictionary>(*this, name));
  return *Dictionaries.back();
}

// Does nothing when already open. The order matters: the native objects need Root, the "_Global"
// file is read over them, and the report language can be chosen once the languages exist.
void TRepository::Open() {
  if (Active()) return;
  Root = std::make_unique<TRepositoryRoot>(*this);
  InitializeNativeObjects();
  {
    Flags = RepLoading;
    try {
      GlobalDictionary = LoadDictionary("_Global", "", nullptr);
    } catch (const std::exception& e) {
      // A damaged "_Global" file does not prevent opening. LoadDictionary registers the dictionary
      // before it reads the file, so the search below still finds it, with whatever was read up to
      // the error.
      UnRaiseError(e);
      GlobalDictionary = FindDictionary("_Global");
    }
    Flags = 0;
  }
  // Sorted after the file is read, so that native and loaded field models end up in one order.
  Root->Models->Fields->SortChildren();
  TempDatabase = new TTempDatabase(Env.TempPath(), Root->Databases);
  try {
    TempDatabase->SetConnectorName("Memory");
    TDataConnector& connector = *TempDatabase->Connector;
    if (!connector.Active) connector.Activate();
    // The temporary database needs a connector of level 3 or higher. A lower level is raised
    // inside the try block, so it ends as the same fatal error as a failed activation.
    if (connector.MaxLevel < 3) RaiseError(Msg::BadTemporaryDataConnector, connector.Name);
  } catch (const ECorvalenError&) {
    RaiseFatal(Msg::BadTemporaryDataConnector, "Memory");
  }
  try {
    SetReportLanguage(Env.GetUserLanguage());
  } catch (const ECorvalenError&) {
    auto* chosen =
        static_cast<TMetaLanguage*>(Root->ReportLanguages->FindChild(Env.GetUserLanguage()));
    // When the user's language is not among the report languages, the first one in the list is
    // taken, and the messages below tell the user which.
    if (!chosen && Root->ReportLanguages->ChildrenCount() > 0)
      chosen = static_cast<TMetaLanguage*>(Root->ReportLanguages->GetChildren(0));
    if (chosen) SetReportLanguage(chosen->Name);
    MsgMultiReset();
    MsgMultiAdd(MessageText(Msg::ReportLanguageNotSupported) + " " + Env.DefaultReportLanguage());
    MsgMultiAdd(MessageText(Msg::ReportLanguageTaken) + " " +
                (chosen ? chosen->Name : std::string()));
    MsgMultiWarning(false);
  }
}

// Saving comes first, as it needs the tree. With save set, the user is asked about each modified
// dictionary but cannot cancel.
void TRepository::Close(bool save) {
  if (!Active()) return;
  if (save) Save(true, false);
  OnModified = nullptr;
  OnShowVisualObject = nullptr;
  // This and the next three pointers refer to dictionaries or tree objects that are freed below,
  // so they are cleared first. The tree goes before the dictionaries because its objects point to
  // them.
  GlobalDictionary = nullptr;
  CurrentDatabase = nullptr;
  ReportLanguage = nullptr;
  TempDatabase = nullptr;
  Root.reset();
  Dictionaries.clear();
  ReportLangManager.Clear();
}

// Cancel, or refusing the second warning after No, leaves the repository open and unchanged. After
// Yes all modified dictionaries are written without further questions, so closing need not save
// again.
void TRepository::ReOpen() {
  if (Modified()) {
    const int answer = MsgConfirmOrCancel(Msg::SaveDictionaryFirst);
    if (answer == IDCANCEL) return;
    if (answer == IDYES) Save(false, false);
    else if (!MsgWarning(Msg::ChangesWillBeLost, {}, true)) return;
  }
  Close(false);
  Open();
}

// With ask off, all modified dictionaries are written silently. With ask on, a No skips that one
// dictionary, which stays marked as modified.
void TRepository::Save(bool ask, bool canCancel) {
  for (std::size_t i = 0; i < Dictionaries.size(); ++i) {
    TDictionary& dictionary = *Dictionaries[i];
    if (!dictionary.Modified) continue;
    if (ask) {
      MsgMultiReset();
      MsgMultiAdd(MessageText(Msg::DictionaryLabel) + " " + dictionary.Name + " " +
                  MessageText(Msg::DictionaryModified));
      MsgMultiAdd(MessageText(Msg::SaveChangesQuestion));
      if (canCancel) {
        const int answer = MsgMultiConfirmOrCancel();
        // Cancelling leaves by an exception, so the caller's own operation stops as well.
        // Dictionaries already saved in this loop stay saved.
        if (answer == IDCANCEL) RaiseError(Msg::ProcessAborted);
        if (answer != IDYES) continue;
      } else if (!MsgMultiConfirmation()) {
        continue;
      }
    }
    SaveDictionary(dictionary);
  }
}

void TRepository::SaveDictionary(TDictionary& dictionary) {
  if (!Root) return;
  TRepositoryHourGlass hourGlass;
  TRepositorySwitch saving(Saving);
  const std::string fileName = dictionary.FileName();
  std::error_code ec;
  // The error code keeps a failure from throwing here; if the folder is still missing, the script
  // cannot create its file.
  std::filesystem::create_directories(std::filesystem::path(fileName).parent_path(), ec);
  TFileScript script(fileName, smCreate, kDictionaryHeader, 0);
  // The whole tree is asked to save itself, and this context tells its objects which dictionary is
  // being written.
  script.Context = &dictionary;
  script.BackupExtension = kDictionaryBackupExtension;
  script.Open();
  Root->SaveToScript(script);
  script.Close();
  // Cleared after the script has closed, so an exception while writing leaves the dictionary
  // marked as modified.
  dictionary.Modified = false;
}

// Returns the database if it is already loaded, and otherwise builds it and reads its dictionary.
// For a loaded one a given router replaces the old one, but connectorName is ignored.
TMetaDatabase* TRepository::LoadDatabase(const std::string& name, const std::string& connectorName,
                                         const TDataRouter* router) {
  // FindDatabase takes the same lock again further down, so lock_ must allow a second locking by
  // the thread that holds it.
  std::lock_guard lock(lock_);
  if (!Root) RaiseError(Msg::InternalError, "TRepository.LoadDatabase");
  TMetaDatabase* database = FindDatabase(name);
  if (database && database->Loaded) {
    if (router) database->Router.Assign(*router);
    return database;
  }
  TRepositoryHourGlass hourGlass;
  // A load asked for from a message handler waits for the one under way; on
  // one thread that can only end once, so the wait is bounded.
  for (int i = 0; Flags != 0; ++i) {
    // 500 rounds of 10 ms make about five seconds of waiting, plus the time spent on messages,
    // before the error is raised.
    if (i == 500) RaiseError(Msg::InternalError, "TRepository.LoadDatabase");
    UI().ProcessPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Flags = RepLoading;
  // Resets the flags on each way out, including exceptions. Without it a failed load would leave
  // Flags set, and the next LoadDatabase would wait until its limit and fail.
  struct FlagsBackToZero {
    std::uint8_t& flags;
    ~FlagsBackToZero() { flags = 0; }
  } backToZero{Flags};
  // A description whose earlier load did not finish is made again.
  if (database && !database->Temporary) database->Delete();
  database = new TMetaDatabase(name, Root->Databases);
  if (router) database->Router.Assign(*router);
  std::string connector = connectorName;
  // The connector is taken from the argument, else from the database's dictionary file, else
  // "TextFile". It must be known now because it is set before the dictionary is read.
  if (connector.empty()) connector = ExtractConnectorName(name);
  if (connector.empty()) connector = "TextFile";
  database->SetConnectorName(connector);
  TDictionary* dictionary = FindDictionary(database->Name);
  if (!dictionary) dictionary = &NewDictionary(database->Name);
  database->Dictionary = database->InitialDictionary = dictionary;
  // A failure left set would make SynchronizeWhileLoading return at once.
  database->SyncFailed = false;
  LoadDictionary(database->Name, "", database);
  // Links are resolved once the whole dictionary has been read, when the objects they name can
  // exist.
  database->AssignLinkedObjects();
  return database;
}

// Reads a dictionary into the tree, from fileName or, if that is empty, from the standard place. A
// null database serves "_Global". A missing file is no error: the dictionary is registered and
// stays without content from a file.
TDictionary* TRepository::LoadDictionary(const std::string& name, const std::string& fileName,
                                         TMetaDatabase* database) {
  if (name.empty()) RaiseError(Msg::InternalError, "TRepository.LoadDictionary");
  if (!Root) RaiseError(Msg::InternalError, "TRepository.LoadDictionary");
  TDictionary* dictionary = FindDictionary(name);
  if (!dictionary) dictionary = &NewDictionary(name);
  CurrentDatabase = database;
  const std::string file = fileName.empty() ? TDictionary::StandardFileName(Env, name) : fileName;
  if (FileExists(file)) ReadDictionaryFile(*dictionary, file);
  if (CurrentDatabase) {
    // An ancestor's descriptions are not synchronised on their own; that waits for the load of the
    // descendant.
    if (!(Flags & RepLoadingAncestor)) SynchronizeWhileLoading(*CurrentDatabase);
    // Reached even if synchronisation failed with an ECorvalenError, because that is caught and
    // recorded. The database then counts as loaded with the descriptions from its file.
    CurrentDatabase->Loaded = true;
  }
  return dictionary;
}

void TRepository::ReadDictionaryFile(TDictionary& dictionary, const std::string& fileName) {
  // An ancestor's warnings belong to the load of its descendant.
  const bool outermost = !(Flags & RepLoadingAncestor);
  if (outermost) Warnings.clear();
  try {
    TFileScript script(fileName, smRead, kDictionaryHeader, 0);
    script.Context = &dictionary;
    script.Open();
    Root->LoadFromScript(script);
  } catch (...) {
    // The warnings gathered so far are shown even when reading fails, and the error then goes on
    // to the caller.
    if (outermost) ShowWarningLog(dictionary);
    throw;
  }
  if (outermost) ShowWarningLog(dictionary);
}

void TRepository::ShowWarningLog(const TDictionary& dictionary) {
  // A single warning was already shown by MuteWarning when it arose, so the log is worth showing
  // from two on.
  if (Warnings.size() > 1 && OnShowWarningLog) OnShowWarningLog(dictionary.Name, Warnings);
}

std::string TRepository::SaveWarningLog(const std::string& dictionaryName,
                                        const TStringList& lines) const {
  const std::string file =
      WithEndSlash(Env.LocalDictionaryPath()) + "Dictionary_problems_" + dictionaryName + ".txt";
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  // The callback ignores the old content and puts the new text in its place, so an earlier log for
  // the same dictionary is replaced, not extended.
  if (!UpdateFileAtomically(file, [&](std::string& content) {
        content = text;
        return true;
      }))
    RaiseError(Msg::CantCreateFile, file);
  MsgInformation(Msg::ListSavedInFile, file);
  return file;
}

// Finds or creates the object a script describes. An existing one is kept and filled again, so
// later files add to earlier ones. InitialDictionary is set at creation alone, while Dictionary
// follows the latest load.
TRealObject* TRepository::LoadObject(const std::string& name, TMetaObject* parent,
                                     TDictionary* dictionary) {
  TMetaObject* found = parent->FindChild(name);
  // In a merge an existing view is removed and made anew, so nothing of its old definition mixes
  // with the incoming one. Other kinds of object are kept and updated.
  if (found && (Flags & RepMerging) && dynamic_cast<TMetaView*>(found)) {
    found->Delete();
    found = nullptr;
  }
  auto* object = dynamic_cast<TRealObject*>(found);
  if (!object) {
    if (!parent->ChildClass) RaiseError(Msg::InternalError, "TRepository.LoadObject");
    object = parent->ChildClass(name, parent);
    object->InitialDictionary = dictionary;
  }
  // The climb passes real objects that have no dictionary themselves and stops at the first that
  // has one. If none is found, the object's dictionary stays null.
  if (!dictionary)
    // A copy read without a dictionary: the object is stored with its branch.
    for (TMetaObject* above = parent; above && !dictionary; above = above->Parent)
      if (auto* real = dynamic_cast<TRealObject*>(above)) dictionary = real->Dictionary;
  object->Dictionary = dictionary;
  return object;
}

// Reads another dictionary file into the current one. It must be called while RepEditing is set,
// and the result stays in memory, marked as modified, until it is saved.
void TRepository::MergeDictionary(const std::string& fileName, TMetaDatabase* database) {
  if (!(Flags & RepEditing)) RaiseError(Msg::InternalError, "TRepository.MergeDictionary");
  // Chosen before LoadDictionary runs, since that call overwrites CurrentDatabase with the
  // database argument.
  TDictionary* target = CurrentDatabase ? CurrentDatabase->Dictionary : GlobalDictionary;
  if (!target) RaiseError(Msg::InternalError, "TRepository.MergeDictionary");
  TRepositoryFlagScope merging(this, RepLoading | RepMerging);
  LoadDictionary(target->Name, fileName, database);
  Root->AssignLinkedObjects();
  if (database) database->Sort();
  target->Modified = true;
}

// Scans the text of the file without building objects, because the connector is needed before the
// real load. Given "Database=Sales" and then a tab and "Connector=Memory", it returns "Memory". A
// missing file or entry gives an empty string.
std::string TRepository::ExtractConnectorName(const std::string& name) const {
  const auto text = ReadWholeFile(TDictionary::StandardFileName(Env, name));
  if (!text) return {};
  static const TStringList keywords = {"Database", "Connector", "Table",
                                       "View",     "Join",      "Parameter"};
  bool inSection = false;
  for (const std::string& raw : SplitLines(*text)) {
    std::string line = raw.substr(0, 255);
    // Removes the leading tabs of nested lines. A line of nothing but tabs finds no other
    // character and is erased whole.
    line.erase(0, line.find_first_not_of('\t') == std::string::npos ? line.size()
                                                                    : line.find_first_not_of('\t'));
    const std::size_t eq = line.find('=');
    const int keyword = TabIndex(line.substr(0, eq), keywords, 5);
    if (keyword == 0) {
      inSection = true;
    } else if (inSection && keyword == 1) {
      return eq == std::string::npos ? std::string() : line.substr(eq + 1);
    } else if (inSection && keyword >= 2) {
      // A table, view, join or parameter that comes before any connector line ends the search, so
      // the rest of the file is not scanned.
      return {};
    }
  }
  return {};
}

// The name passes through the environment's router first, so the database returned may bear
// another name than the one asked for. The connector the router may give is not used here. Returns
// null when closed or not found.
TMetaDatabase* TRepository::FindDatabase(const std::string& name) const {
  std::lock_guard lock(lock_);
  if (!Root) return nullptr;
  std::string connector;
  std::string database = name;
  Env.DataRouter.RedirectDatabase(connector, database);
  for (TMetaObject* child : Root->Databases->Children)
    if (SameTextAscii(child->Name, database)) return static_cast<TMetaDatabase*>(child);
  return nullptr;
}

TMetaDatabase& TRepository::DatabaseByName(const std::string& name) const {
  TMetaDatabase* database = FindDatabase(name);
  if (!database) {
    // The routing is repeated because FindDatabase does not hand back the routed name, and the
    // message should give the name that was actually searched.
    std::string connector;
    std::string routed = name;
    Env.DataRouter.RedirectDatabase(connector, routed);
    RaiseError(Msg::UnknownDatabase, routed);
  }
  return *database;
}

int TRepository::DatabaseCount() const { return Root ? Root->Databases->ChildrenCount() : 0; }

// Unlike DatabaseCount, this needs an open repository, as Root is used unchecked.
TMetaDatabase* TRepository::GetDatabases(int index) const {
  return static_cast<TMetaDatabase*>(Root->Databases->GetChildren(index));
}

TDictionary* TRepository::FindDictionary(const std::string& name) const {
  for (const auto& dictionary : Dictionaries)
    if (SameTextAscii(dictionary->Name, name)) return dictionary.get();
  return nullptr;
}

bool TRepository::Modified() const {
  return std::any_of(Dictionaries.begin(), Dictionaries.end(),
                     [](const auto& d) { return d->Modified; });
}

TMetaLanguage* TRepository::GetReportLanguages(int index) const {
  return static_cast<TMetaLanguage*>(Root->ReportLanguages->GetChildren(index));
}

// Falls back to the first report language when the default one is absent, and gives null if the
// repository is closed or has no languages.
TMetaLanguage* TRepository::DefaultReportMetaLanguage() const {
  if (!Root) return nullptr;
  if (auto* language = Root->ReportLanguages->FindChild(Env.DefaultReportLanguage()))
    return static_cast<TMetaLanguage*>(language);
  return Root->ReportLanguages->ChildrenCount() > 0 ? GetReportLanguages(0) : nullptr;
}

void TRepository::SetReportLanguage(const std::string& name) {
  auto* language = Root ? Root->ReportLanguages->FindChild(name) : nullptr;
  // Raised before anything is changed, so the previous report language stays in force. A closed
  // repository ends here too.
  if (!language) RaiseError(Msg::LanguageNotSupported, name);
  ReportLanguage = static_cast<TMetaLanguage*>(language);
  ReportLangManager.SetCurrentLanguage(language->Name);
}

TVirtualObject& TRepository::GetGlossary() const { return *Root->Glossary; }

TMetaModels& TRepository::GetModels() const { return *Root->Models; }

// The reference points into the glossary's own object, so it must not be kept beyond Close.
const TLangString& TRepository::GlossaryLangString(const std::string& name) const {
  auto* term = Root ? dynamic_cast<TRealObject*>(Root->Glossary->FindChild(name)) : nullptr;
  if (!term) RaiseError(Msg::ObjectNotInDictionary, name);
  return term->Description;
}

TMetaField& TRepository::SystemMetafield(const std::string& name) const {
  auto* field = Root ? dynamic_cast<TMetaField*>(Root->Models->Fields->FindChild(name)) : nullptr;
  if (!field) RaiseError(Msg::ObjectNotInDictionary, name);
  return *field;
}

TMetaField& TRepository::PeriodModel(TPeriodicity periodicity) const {
  // A periodicity named "Month" is looked up as "_Month", one of the native period fields.
  const std::string name = std::string("_") + PeriodicityName(periodicity);
  auto* field = Root ? dynamic_cast<TMetaField*>(Root->Models->Fields->FindChild(name)) : nullptr;
  if (!field) RaiseError(Msg::ObjectNotInDictionary, "\\Models\\Fields\\" + name);
  return *field;
}

// The first warning of a load is shown at once and later ones are just collected, so a bad
// dictionary does not open a row of message boxes. Adding before testing makes a size of 1 mean
// the first.
void TRepository::MuteWarning(std::int32_t number, const std::string& detail) {
  Warnings.push_back(MakeMsg(number, detail, ".", false));
  if (Warnings.size() == 1) MsgWarning(number, detail);
}

// One failure is enough: once SyncFailed is set, no further attempt is made until LoadDatabase
// clears it. Exceptions other than ECorvalenError pass through.
void TRepository::SynchronizeWhileLoading(TMetaDatabase& database) {
  if (database.SyncFailed) return;
  try {
    database.Synchronize();
  } catch (const ECorvalenError& e) {
    KeepUnsynchronised(database, e);
  }
}

void TRepository::KeepUnsynchronised(TMetaDatabase& database, const ECorvalenError& error) {
  if (!CurrentRun().qyMuteMode)
    LogInfo("Dictionary " + database.Name +
            ": descriptions kept without synchronisation: " + error.Message());
  // The log line above is written for repeated failures too, but the stored error and the warning
  // come from the first.
  if (database.SyncFailed) return;
  database.SyncFailed = true;
  database.SyncError = error.Number();
  MuteWarning(error.Number(), error.Detail());
}

// The local folder is read before the shared one, and a name present in both is listed once.
// "_Global" is left out because it does not describe a database.
TStringList TRepository::DisplayDictionaryNames() const {
  TStringList names;
  auto add = [&](const std::string& folder) {
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (!SameTextAscii(entry.path().extension().string(), ".dic")) continue;
      const std::string name = ExtractFilePrefix(entry.path().filename().string());
      if (SameTextAscii(name, "_Global")) continue;
      if (std::none_of(names.begin(), names.end(),
                       [&](const std::string& n) { return SameTextAscii(n, name); }))
        names.push_back(name);
    }
  };
  add(Env.LocalDictionaryPath());
  add(Env.SharedDictionaryPath);
  std::stable_sort(names.begin(), names.end(), TTextCollator());
  return names;
}

// Joins the native formats of a type with those of the field models of that type, without
// duplicates. When the repository is closed, the native ones alone are returned.
TStringList TRepository::DisplayModelFormats(TDataType dataType) const {
  TStringList formats;
  auto add = [&](const std::string& format) {
    if (std::find(formats.begin(), formats.end(), format) == formats.end())
      formats.push_back(format);
  };
  TStringList native;
  SegmentStringToList(NativeFormats(dataType), "|", native);
  for (const std::string& format : native)
    if (!format.empty()) add(format);
  if (Root)
    for (TMetaObject* child : Root->Models->Fields->Children) {
      const auto* field = static_cast<TMetaField*>(child);
      // Model formats that begin with "[", such as those of the period fields, are left out. The
      // native date formats that begin so are added above and are not affected.
      if (field->DataType == dataType && !field->Format.empty() && field->Format[0] != '[')
        add(field->Format);
    }
  std::sort(formats.begin(), formats.end());
  return formats;
}

// Lists the models an object can take. For a field, models of another data type are dropped; an
// object without a model root raises an error.
TStringList TRepository::DisplayModels(const TRealObject& object) const {
  const TVirtualObject* models = object.ModelRoot();
  if (!models) RaiseError(Msg::BadMethodCall, "TRepository.DisplayModels");
  const auto* field = dynamic_cast<const TMetaField*>(&object);
  TStringList names;
  for (const TMetaObject* child : models->Children) {
    if (!child->Name.empty() && child->Name[0] == '_') continue;
    if (field && static_cast<const TMetaField*>(child)->DataType != field->DataType) continue;
    names.push_back(child->Name);
  }
  std::stable_sort(names.begin(), names.end(), TTextCollator());
  return names;
}

void TRepository::FreeSyncDatasets() {
  if (!Root) return;
  for (TMetaObject* child : Root->Databases->Children)
    static_cast<TMetaDatabase*>(child)->FreeSyncDataset();
}

// Sorts the children of the shared branches and the contents of each database, but leaves the
// order of the databases themselves alone.
void TRepository::Sort() {
  if (!Root) return;
  Root->ReportLanguages->SortChildren();
  Root->Glossary->SortChildren();
  Root->Models->Fields->SortChildren();
  Root->Models->Parameters->SortChildren();
  for (TMetaObject* child : Root->Databases->Children) static_cast<TMetaDatabase*>(child)->Sort();
}

}  // namespace qy
