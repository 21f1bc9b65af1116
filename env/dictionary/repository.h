// The data dictionary of a program: TRepository owns the tree of dictionary
// objects and the dictionary files (".dic", one TDictionary each) that store
// them. A dictionary may name an ancestor whose objects it inherits: a
// descendant file holds only the objects changed or added in it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "env/dictionary/meta_object.h"
#include "lib/datatypes.h"
#include "lib/formats.h"
#include "lib/lang_string.h"

namespace qy {

class ECorvalenError;
class TDataRouter;
class TEnvironment;
class TMetaDatabase;
class TMetaField;
class TMetaLanguage;
class TTempDatabase;
class TViewQueryRunner;

// Bits of TRepository::Flags: what the repository is doing now.
enum TRepositoryFlag : std::uint8_t {
  RepLoading = 1,          // nothing read is marked modified; problems become warnings
  RepLoadingAncestor = 2,  // an ancestor file: no synchronisation at its end
  RepMerging = 4,          // views met again are replaced whole; no warning 1323
  RepBuilding = 8,         // native objects and synchronisation: nothing marked modified
  RepEditing = 16,         // the dictionary editor is open
};

class TDictionary {
 public:
  TDictionary(TRepository& repository, std::string name);

  TDictionary* Ancestor = nullptr;
  std::string AncestorName;
  bool Modified = false;
  std::string Name;

  std::string FileName() const;
  bool IsShared() const;
  void SetAncestorDictionaryName(const std::string& name);
  // Name + ".dic" in the local dictionary folder when it is there, else in
  // the shared folder when it is there, else in the local folder.
  static std::string StandardFileName(const TEnvironment& env, const std::string& name);

 private:
  TRepository& repository_;
};

// The header word of dictionary files and the backup extension of the file
// a save replaces.
inline constexpr const char* kDictionaryHeader = "Corvalen Dictionary";
inline constexpr const char* kDictionaryBackupExtension = ".~di";

class TRepository {
 public:
  // `env` gives the folders, the connectors and the user language.
  explicit TRepository(TEnvironment& env);
  ~TRepository();
  TRepository(const TRepository&) = delete;
  TRepository& operator=(const TRepository&) = delete;

  TEnvironment& Env;
  bool ShowDatasetFields = true;
  std::vector<std::unique_ptr<TDictionary>> Dictionaries;  // in creation order
  std::function<void()> OnModified;
  std::function<void(TMetaObject*)> OnShowVisualObject;
  // Shows the warnings of a load that met more than one (dictionary name,
  // lines); set by a program with windows. Without it the lines stay in
  // Warnings and the working log.
  std::function<void(const std::string&, const TStringList&)> OnShowWarningLog;
  TDictionary* GlobalDictionary = nullptr;
  std::uint8_t Flags = 0;
  TLangManager ReportLangManager;
  TMetaDatabase* CurrentDatabase = nullptr;
  TMetaLanguage* ReportLanguage = nullptr;
  std::unique_ptr<TRepositoryRoot> Root;
  bool Saving = false;
  TTempDatabase* TempDatabase = nullptr;
  TStringList Warnings;
  // The settings whose default display formats fields take by type.
  TFormatSettings Formats = TFormatSettings::French();
  // Opens the queries of views to learn their fields; the dictionary's own
  // runner reads them through a data cursor until the datasets take over.
  std::unique_ptr<TViewQueryRunner> ViewQueries;

  // Runs on several threads share one repository (a web server's requests,
  // the flat library's callers). Its tree and its synchronisation cursors
  // change while descriptions load and datasets synchronise on first use, so
  // every load and lookup holds this lock, and a report run holds it while
  // it loads its report and opens its data (the phase that reads the
  // dictionary); printing goes on beside the other runs.
  std::recursive_mutex& Lock() const { return lock_; }

  bool Active() const { return Root != nullptr; }
  void Open();
  void Close(bool save);
  void ReOpen();
  // Saves every modified dictionary, asking first with `ask`.
  void Save(bool ask, bool canCancel);
  void SaveDictionary(TDictionary& dictionary);
  TMetaDatabase* LoadDatabase(const std::string& name, const std::string& connectorName,
                              const TDataRouter* router);
  TDictionary* LoadDictionary(const std::string& name, const std::string& fileName,
                              TMetaDatabase* database);
  // The object of a file's line: an existing child of that name or a new one.
  TRealObject* LoadObject(const std::string& name, TMetaObject* parent, TDictionary* dictionary);
  void MergeDictionary(const std::string& fileName, TMetaDatabase* database);
  std::string ExtractConnectorName(const std::string& name) const;
  TMetaDatabase* FindDatabase(const std::string& name) const;
  TMetaDatabase& DatabaseByName(const std::string& name) const;
  int DatabaseCount() const;
  TMetaDatabase* GetDatabases(int index) const;
  TDictionary* FindDictionary(const std::string& name) const;
  bool Modified() const;
  TMetaLanguage* GetReportLanguages(int index) const;
  TMetaLanguage* DefaultReportMetaLanguage() const;
  void SetReportLanguage(const std::string& name);
  TVirtualObject& GetGlossary() const;
  TMetaModels& GetModels() const;
  const TLangString& GlossaryLangString(const std::string& name) const;
  TMetaField& SystemMetafield(const std::string& name) const;
  TMetaField& PeriodModel(TPeriodicity periodicity) const;
  // Records a warning of the load under way; the first one is also shown.
  void MuteWarning(std::int32_t number, const std::string& detail);
  // Synchronises a database while its dictionary is read: a failure (the
  // connector missing, the database out of reach) keeps every description,
  // is said once per load and stops further attempts of that load.
  void SynchronizeWhileLoading(TMetaDatabase& database);
  // A description whose real dataset could not be reached stays as it was.
  void KeepUnsynchronised(TMetaDatabase& database, const ECorvalenError& error);
  TStringList DisplayDictionaryNames() const;
  TStringList DisplayModelFormats(TDataType dataType) const;
  TStringList DisplayModels(const TRealObject& object) const;
  void FreeSyncDatasets();
  void Sort();
  void InitializeNativeObjects();
  // Writes the warnings of the last load to
  // "<local dictionary folder>Dictionary_problems_<name>.txt"; returns the file.
  std::string SaveWarningLog(const std::string& dictionaryName, const TStringList& lines) const;

  // The display formats offered for a data type ("|"-separated).
  static const char* NativeFormats(TDataType type);

 private:
  mutable std::recursive_mutex lock_;
  TDictionary& NewDictionary(const std::string& name);
  void ReadDictionaryFile(TDictionary& dictionary, const std::string& fileName);
  void ShowWarningLog(const TDictionary& dictionary);
};

// Sets bits of the repository's flags for a scope and clears them on every path.
class TRepositoryFlagScope {
 public:
  TRepositoryFlagScope(TRepository* repository, std::uint8_t bits);
  ~TRepositoryFlagScope();
  TRepositoryFlagScope(const TRepositoryFlagScope&) = delete;
  TRepositoryFlagScope& operator=(const TRepositoryFlagScope&) = delete;

 private:
  TRepository* repository_;
  std::uint8_t added_;
};

}  // namespace qy
