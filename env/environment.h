// The environment object of a program: where the suite's folders lie, the
// portable form of stored file names, model and framework lists, the names of
// new reports and the running program's preferences.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "env/addin_libraries.h"
#include "env/barcode_image.h"
#include "env/data_connector.h"
#include "env/data_router.h"
#include "env/global_params.h"
#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/formats.h"
#include "lib/help.h"
#include "lib/lang_string.h"
#include "lib/process_state.h"
#include "lib/script.h"
#include "lib/strings.h"

namespace qy {

enum TUserRight { rgDisplay, rgRetouch, rgDesign, rgAdministration, rgConfiguration };
using TUserRights = std::uint8_t;  // a set of TUserRight bits
constexpr TUserRights RightBit(TUserRight r) { return static_cast<TUserRights>(1u << r); }

enum TRepositoryFeedMode { rfNone, rfProposed, rfAuto };

enum TConfigColor {
  clNormalLink,
  clRunningLink,
  clVisitedLink,
  clPopupBubbles,
  clHypercubeData,
  clHypercubeAxes,
  clHypercubeBackground,
};

class TFunctionList;

class TEnvironment {
 public:
  TEnvironment();

  bool ConfigWritable = false;
  std::vector<std::pair<std::string, TStringList>> DataWarehouseUpdates;
  TStringList CalendarNames;
  std::string DefaultDatabase, DefaultFavoritePath, DefaultReportDir;
  std::string DefaultReportExtension = ".qnd";
  std::string DefaultReportPrefix = "Report";
  std::string DefaultBriskPrinter;
  TStringList InternetParams;  // name=value
  std::int32_t ColorGradientRes = 5;
  TStringList MainParams;  // name=value
  std::int32_t Platform = 0;
  std::pair<std::int32_t, std::int32_t> HelpPopupPoint{0, 0};
  std::int32_t PreviewBufferPages = 10;
  std::int32_t PreviewConfirmPage = 20;
  TRepositoryFeedMode RepositoryFeedMode = rfProposed;
  std::string SharedFavoritePath, ServerPath, SharedDictionaryPath, SharedModelPath;
  TStringList NewReportNames;
  TLangManager LangManager;  // installed languages; the current one is the user's
  TStringList UserPrefs;     // name=value
  TStringList UserPrefSegments;
  std::string CurrentUserPrefName;
  TUserRights UserRights = 0;
  bool AnimateIcons = false, Background = false, Hints = false, Hyperlinks = true,
       SyntaxColors = false;
  bool WhatIsThisMode = false;
  // The user's "WeekStartsOnMonday" preference; the user's format settings
  // take it from here (formats keep no process-wide switch).
  bool WeekStartsOnMonday = true;
  // Link and hypercube colours, indexed by TConfigColor; the popup bubble
  // colour is the colour of help balloons.
  std::array<TColor, 7> ConfigColors{};
  // The folders the "[Windows]" and "[System]" aliases of portable names
  // stand for; a Linux installation has none unless one is set.
  std::string WindowsFolder, SystemFolder;

  // The program's version text, taken by every script it creates.
  const std::string& VersionText() const { return Process().qyVersionText; }
  void SetVersionText(const std::string& text) { ProcessSetup().qyVersionText = text; }
  // The default language of new reports, the fallback of multilingual texts.
  const std::string& DefaultReportLanguage() const { return Process().qyDefaultReportLanguage; }
  void SetDefaultReportLanguage(const std::string& code) {
    ProcessSetup().qyDefaultReportLanguage = code;
  }

  // The suite folder (qyLumideskPath, with a trailing "/"), and the folders
  // below it.
  std::string GetPath() const { return Process().qyLumideskPath; }
  void SetPath(const std::string& folder);
  std::string BinPath() const;
  std::string LocalDictionaryPath() const;
  std::string LocalFavoritePath() const;
  std::string LocalModelPath() const;
  std::string TempPath() const;
  std::string LangPath() const;
  std::string BriskPrinterPath() const;
  bool BriskPrinterInstalled() const;
  // The program's own folder, with a trailing "/".
  std::string ExeFolder() const;

  // Reads "ServerPath" and the shared folders of MainParams; creates the
  // local model, dictionary and favourites folders when missing.
  void LoadPathParams();
  std::string LangFileName(const std::string& fileName) const;
  std::string FavoriteLiveFolderPath(const std::string& name) const;
  std::string ModelFileName(const std::string& modelName) const;
  void GetModelNames(TStringList& list, const std::string& version, bool includeShared,
                     bool withExtension) const;
  std::string DefaultModelName() const;
  void GetFrameworkNames(TStringList& list) const;

  std::string DefaultReportName() const;
  bool HasCustomDefaultReportExtension() const { return DefaultReportExtension != ".qnd"; }

  std::string ExpandPortableFileName(const std::string& fileName, const std::string& searchFolders,
                                     const std::string& defaultExt) const;
  std::string ExtractPortableFileName(const std::string& fileName, const std::string& base) const;

  // Fills UserPrefs with the values of `key` in the user root of the
  // configuration and applies them; the colours are read from the same key.
  // The window preferences ("DefaultWindowSize", "FavoriteWidth") belong to
  // the main window, which applies them itself.
  void LoadUserPrefs(const std::string& key);
  // Applies the preferences held in UserPrefs (the program's preference key).
  void ApplyUserPrefs();
  // Writes the default folders, the default database and the last reports
  // ("LastReport0" to "LastReport5" of UserPrefs) to the program's key.
  void SaveLastUserPrefs();
  void SetRepositoryFeedMode(TRepositoryFeedMode mode);
  void SetDefaultReportDir(const std::string& folder);
  bool DecodeUserPref(const std::string& name);
  std::string UserPrefAsString(std::uint8_t index) const;
  std::int32_t UserPrefAsInteger(std::uint8_t index) const;
  long double UserPrefAsFloat(std::uint8_t index) const;
  // Full configuration path of a preference, the detail of error 31.
  std::string UserPrefPath() const;

  TColor ReadBasicColor(const std::string& name, TColor defaultColor) const;
  std::string GetUserLanguage() const { return LangManager.CurrentLanguage; }
  std::string UserLanguageLibName() const;
  // The number by which the engine tells which program runs (4 the
  // designer); each program sets its own at start.
  std::uint8_t ModuleType() const { return moduleType_; }
  void SetModuleType(std::uint8_t type) { moduleType_ = type; }

  bool DataWarehouseExists() const;
  void GetDataWarehouse(std::string& connector, std::size_t connectorLength, std::string& database,
                        std::size_t databaseLength) const;

  // The value of `name` in a name=value list (ignoring case), empty when absent.
  static std::string ValueOf(const TStringList& list, const std::string& name);

 private:
  std::uint8_t moduleType_ = 4;
  std::string SubFolder(const std::string& name) const;

 public:
  // Data access: the connectors, the data router and the global parameters.
  TConnectors Connectors;  // sorted by name; owns the connectors
  TDataRouter DataRouter{this};
  TGlobalParamList GlobalParams;  // in load order; owns the parameters
  // Main parameters the data access layer reads.
  std::string TraceData() const { return ValueOf(MainParams, "TraceData"); }
  std::string ConnectionParams() const { return ValueOf(MainParams, "ConnectionParams"); }
  void LoadGlobalParams();
  void SaveGlobalParams();
  void ClearGlobalParams();
  TGlobalParam* FindGlobalParam(const std::string& name) const;
  TGlobalParam* GetGlobalParams(int index) const;
  int GlobalParamCount() const;

  // The barcode library, bound once by LoadBarcodeLibrary (4, 12, 30) and
  // kept until the environment goes.
  TBarcodeLibrary BarcodeLibrary;
  void LoadBarcodeLibrary();
  // The optional image-format library, bound the same way.
  TExtImageLibrary ExtImageLibrary;
  void LoadExtImageLibrary();

  // --- Start-up (startup.cpp) ---
  // Formula add-in libraries: those the configuration names ("Libraries",
  // "CustomLibrary"), and the working list that reports add to.
  TMainLibraries MainLibraries;
  TSecondaryLibraries SecondaryLibraries{MainLibraries};
  // The libraries of the "Libraries" list given, then "CustomLibrary"'s,
  // each on the working list too (start-up, and a changed configuration).
  void LoadConfiguredLibraries(const std::string& libraries);
  // The formulas' function list over those libraries, built once after
  // start-up by LoadEnvironmentFunctions (env/formula/environment_functions.h)
  // and immutable afterwards. Held by a shared pointer, whose deleter comes
  // with it, so the environment needs neither the type nor the formula
  // library; declared after the libraries so that it goes before them.
  std::shared_ptr<const TFunctionList> FunctionList;
  // Lists replaced when the configuration's libraries changed, kept for the
  // formulas compiled over them.
  std::vector<std::shared_ptr<const TFunctionList>> RetiredFunctionLists;
  // The user's display formats: the default formats, period formats and
  // period separator the configuration sets.
  TFormatSettings UserFormat = TFormatSettings::French();
  // The program's help pages in the user language.
  THelp Help;

  // Reads the configuration, the main parameters and the program arguments,
  // binds the user language and registers the connectors. `serverProgram`:
  // a program without a user at the screen (a password given among its
  // arguments is refused).
  void SetUp(bool serverProgram = false);
  void LoadMainParams();
  void ReadCommandLineParams();
  void CreateConnectors();
  void AssignUserRights();
  void SetUserLanguage(const std::string& code);
  // The value of `name` in MainParams; else the new-user default; else
  // `defaultValue`, which then becomes the new-user default. The value is
  // written to the user root.
  std::string ReadAutoConfigValue(const std::string& name, const std::string& defaultValue);
  // End of the program: closes the connectors, empties the temporary folder,
  // unloads the libraries and logs "Shut down".
  void ShutDown();
  bool ServerProgram = false;
  // Folders the automatic configuration searches for the suite ("/" unless
  // set before SetUp).
  std::vector<std::string> AutoConfigurationRoots{"/"};

 private:
  class TMainParamsRun;
  // The LoadMainParams under way, which gathers the values it writes.
  TMainParamsRun* mainParamsRun_ = nullptr;
};

// The program's environment is Process().Env; none until the program (or the
// first report component of a library) creates it.
// *Env; internal error 2 ("Env") when there is none.
TEnvironment& Environment();

}  // namespace qy
