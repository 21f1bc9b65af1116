// The start-up of a program's environment: the main parameters from the
// configuration and the command line, the languages and the user language,
// the connectors of the suite's library folder, formats, add-in libraries,
// rights, the internet settings and the data switches; and its end.
#include "env/startup.h"

#include <algorithm>

#include "lib/config.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/periods.h"
#include "lib/progress.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "platform/app_info.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/utf8.h"
#include "support/lang/qylang_abi.h"

namespace qy {

namespace {

// Names of arguments and settings that hold a password: never logged, and a
// server program takes none from its command line.
bool IsSecretName(const std::string& name) {
  // "PASSWORD" and "PASSWD" count anywhere in the name, "PWD" only at its end: "UserPwd" is
  // secret, "PwdFile" is not.
  const std::string upper = AsciiUpperCase(name);
  return upper.find("PASSWORD") != std::string::npos || upper.find("PASSWD") != std::string::npos ||
         upper.ends_with("PWD");
}

// Without a "=", find returns npos and the whole line is taken as the name.
std::string StartupLineName(const std::string& line) { return line.substr(0, line.find('=')); }

std::string JoinNames(const TStringList& lines, bool namesOnly) {
  std::string joined;
  for (const auto& line : lines) {
    if (!joined.empty()) joined += ",";
    joined += namesOnly ? StartupLineName(line) : line;
  }
  return joined;
}

// The folder of the program's help pages: "<Program>Help" in the user's
// language folder, else the English one, else the French one.
std::string FindHelpFolder(const TEnvironment& env) {
  const std::string name = ModuleName() + "Help";
  const std::string lang = WithEndSlash(env.GetPath() + "lang");
  for (const std::string& folder : {env.LangPath(), lang + "en/", lang + "fr/"}) {
    // A file that bears the name is passed over and the next folder is tried. When no folder has
    // the pages, the result is empty.
    const std::string found = paths::FindInFolderNoCase(paths::ResolveNoCase(folder), name);
    if (!found.empty() && DirExists(found)) return WithEndSlash(found);
  }
  return {};
}

}  // namespace

// One run of LoadMainParams: what it wrote to the stores (reported at the
// end) and whether it had to look for the suite itself.
class TEnvironment::TMainParamsRun {
 public:
  // While this object lives, ReadAutoConfigValue can reach it through mainParamsRun_ and add to
  // UserLines. The destructor clears the pointer on every way out of LoadMainParams, exceptions
  // included. Copying is forbidden because the end of a copy would clear the pointer too early.
  explicit TMainParamsRun(TEnvironment& env) : env_(env) { env_.mainParamsRun_ = this; }
  ~TMainParamsRun() { env_.mainParamsRun_ = nullptr; }
  TMainParamsRun(const TMainParamsRun&) = delete;
  TMainParamsRun& operator=(const TMainParamsRun&) = delete;

  // "Name = value" lines: MainLines for what went to the machine root, UserLines for what
  // ReadAutoConfigValue wrote to the user root.
  TStringList MainLines, UserLines;

  // Steps inside the guard; false when no suite was found.
  bool LoadSteps();
  void ReportWrittenValues();

 private:
  void ReadConfigurationValues();
  void ApplySwitches();
  bool FindSuitePath();
  void BeginAutoConfiguration();
  void FindLanguages(TStringList& languages);
  void ApplyFormats();
  void LoadDataWarehouseUpdates();

  TEnvironment& env_;
  // Set by BeginAutoConfiguration. It selects the heading of the final report and decides whether
  // the report is shown on the screen.
  bool automatic_ = false;
};

void TEnvironment::SetUp(bool serverProgram) {
  // Must be set before LoadMainParams, since ReadCommandLineParams uses it to refuse passwords.
  ServerProgram = serverProgram;
  // Comes before the other steps, because LoadMainParams raises an internal error when there is no
  // main configuration.
  InitConfiguration({}, ConfigWritable);
  FindInternetTools();
  UpdateConfiguration();
  LoadMainParams();
}

void TEnvironment::LoadConfiguredLibraries(const std::string& libraries) {
  MainLibraries.AddConfiguredLibraries(libraries);
  MainLibraries.AddConfiguredLibraries(ValueOf(MainParams, "CustomLibrary"));
  // Runs over the whole main list, so libraries that were in it before this call are handed to the
  // secondary list as well.
  for (int i = 0; i < MainLibraries.Count(); ++i)
    SecondaryLibraries.AddLibrary(MainLibraries.LibraryAt(i).FileName, {});
}

void TEnvironment::LoadMainParams() {
  TMainParamsRun run(*this);
  try {
    // Without a suite the start-up ends here without an exception, and the data switches are not
    // loaded. FindSuitePath has already closed the progress message and restored the cursor.
    if (!run.LoadSteps()) return;
    run.ReportWrittenValues();
  } catch (const std::exception& e) {
    // The steps may have stopped anywhere, with a progress message, the wait cursor or the
    // configuration still open. These are put right before the error is reported.
    MsgProgressCloseAll();
    RestoreCursor();
    CloseConfig();
    LogError(e.what());  // the cause, also when no box can show it
    UnRaiseError(e);
    RaiseFatal(Msg::BadInstallation);
    return;  // fatal errors are off (tests): the start-up stops here
  }
  // From here on the code is outside the guard: an error goes to the caller as it is, not as a bad
  // installation.
  DataRouter.Switches.clear();
  GetConfigValues(crUser, "DataSwitches", DataRouter.Switches, true, false);
  CloseConfig();
  if (LogActive()) {
    MsgMultiReset();
    MsgMultiAdd(MessageText(Msg::WorkingLogActive));
    MsgMultiAdd(MessageText(Msg::WorkingLogNotice));
    MsgMultiInfo();
  }
}

// The order of the steps matters. Command-line parameters join the configuration values before the
// switches are read, the suite path is needed to look for languages and connectors, and the
// language must be bound before the later steps use its texts.
bool TEnvironment::TMainParamsRun::LoadSteps() {
  HourGlass();
  env_.MainParams.clear();
  ReadConfigurationValues();
  env_.ReadCommandLineParams();
  ApplySwitches();
  if (!FindSuitePath()) return false;
  env_.LoadPathParams();

  TStringList languages;
  GetConfigValues(crMachine, "Languages", languages, true, false);
  // The folder search is only for a configuration that lists no language; what it finds is stored,
  // so the next start reads the list.
  if (languages.empty()) FindLanguages(languages);
  for (const auto& line : languages)
    env_.LangManager.AddLanguage(StartupLineName(line), ValueOfLine(line));
  LogInfo("Languages = " + JoinNames(languages, true));

  const auto& codes = env_.LangManager.Codes;
  const bool hasFrench = std::any_of(codes.begin(), codes.end(),
                                     [](const std::string& c) { return nocase::Equal(c, "fr"); });
  // French is the default when it is listed, or when nothing is; otherwise the first code is.
  // Codes "de" and "en" give "de", while "en" and "fr" give "fr". The test for an empty list also
  // keeps front() from being called on it.
  const std::string userLanguage =
      env_.ReadAutoConfigValue("UserLanguage", hasFrench || codes.empty() ? "fr" : codes.front());
  env_.SetUserLanguage(userLanguage);
  // The user language is the fallback for the report language, so it has to be settled first.
  env_.SetDefaultReportLanguage(env_.ReadAutoConfigValue("DefaultReportLanguage", userLanguage));
  LogInfo("User Language = " + userLanguage);

  // Connectors that are already there are kept, so another load does not add them twice.
  if (env_.Connectors.Count() == 0) env_.CreateConnectors();
  // The memory connector is indispensable: without it the start-up fails, and the error names the
  // library file expected in the bin folder.
  if (!env_.Connectors.Find("Memory"))
    RaiseAndLogError(Msg::FileNotFound, env_.BinPath() + "MemoryFeed.so");

  ApplyFormats();
  env_.LoadConfiguredLibraries(ValueOf(env_.MainParams, "Libraries"));
  LoadDataWarehouseUpdates();
  env_.AssignUserRights();
  env_.DefaultBriskPrinter = ValueOf(env_.MainParams, "DefaultBriskPrinter");

  env_.InternetParams.clear();
  GetConfigValues(crUser, "Internet", env_.InternetParams, true, false);
  // The sender's address stands in for a missing reply address in this list only; the stored
  // settings are not changed.
  if (ValueOf(env_.InternetParams, "ReplyAddress").empty())
    SetValue(env_.InternetParams, "ReplyAddress", ValueOf(env_.InternetParams, "SenderAddress"));

  if (const std::string required = ValueOf(env_.MainParams, "RequiredResources");
      !required.empty()) {
    const auto percent = static_cast<std::uint8_t>(QyStrToInt(required, false));
    ProcessSetup().ReqSystemResources = ProcessSetup().ReqGdiResources =
        ProcessSetup().ReqUserResources = percent;
  }
  env_.LoadGlobalParams();
  CloseConfig();
  MsgProgressCloseAll();
  RestoreCursor();
  return true;
}

// The user root, filled from the new-user defaults on a first start, then the
// machine root over it: a machine value wins, an empty one removes the name.
void TEnvironment::TMainParamsRun::ReadConfigurationValues() {
  TStringList& params = env_.MainParams;
  if (!Process().MainConfig) RaiseError(Msg::InternalError, "TEnvironment.LoadMainParams");
  // A first start: the user root of the main store is still empty (the
  // local file's own values do not count).
  if (Process().MainConfig->ValueNames({crUser, ""}).empty()) CopyConfigRoot(crNewUser, crUser);
  GetConfigValues(crUser, "", params, true, false);
  GetConfigValues(crMachine, "", params, true, false);
  // Done after both reads: cleaning the list any earlier would leave the machine root's empty
  // values in it.
  std::erase_if(params, [](const std::string& line) { return ValueOfLine(line).empty(); });
  CloseConfig();
}

// Runs after the command line has been read, so that an argument such as "Trace=2" can act as a
// switch too. A switch that is absent leaves the current setting alone.
void TEnvironment::TMainParamsRun::ApplySwitches() {
  const TStringList& params = env_.MainParams;
  if (ValueOf(params, "Mute") == "1") CurrentRun().qyMuteMode = true;
  if (ValueOf(params, "DisplayErrorIDs") == "1") ProcessSetup().qyDisplayErrorIDs = true;
  // A missing, unreadable, zero or negative number keeps the present limit. The shift by 20 turns
  // megabytes into bytes, so 64 gives 67108864. Widening to 64 bits first lets 4096 and more fit.
  if (const auto megabytes = TryQyStrToInt(ValueOf(params, "MaxUnzipMegabytes"));
      megabytes && *megabytes > 0)
    ProcessSetup().qyMaxUnzipBytes = std::uint64_t(*megabytes) << 20;
  if (const auto megabytes = TryQyStrToInt(ValueOf(params, "MaxFormulaTextMegabytes"));
      megabytes && *megabytes > 0)
    ProcessSetup().qyMaxFormulaTextBytes = std::uint64_t(*megabytes) << 20;
  if (ValueOf(params, "WorkingLog") == "1") {
    OpenWorkingLog();
    LogInfo("Start-up", true);
  }
  const std::string trace = ValueOf(params, "Trace");
  // An empty value or "0" means no trace. Any other value opens it, and only "2" also records
  // exceptions.
  if (!trace.empty() && trace != "0") {
    OpenTrace(false, false);
    ProcessSetup().qyTraceExceptions = trace == "2";
    LogInfo("Trace = " + trace);
  }
}

// A configured path is taken without looking for the programs in it. Only without one are the
// search roots tried in turn, and the first program found decides.
bool TEnvironment::TMainParamsRun::FindSuitePath() {
  std::string path = ValueOf(env_.MainParams, "Path");
  if (!path.empty()) {
    // Converted before the test below, so that IsLocal sees the path in this platform's form.
    path = paths::FromWindows(path);
    if (!IsLocal(env_.ExeFolder()) && IsLocal(path)) RaiseFatal(Msg::RemoteStartRefused);
    // A folder is reached by the same name from every computer here: its
    // physical location is the folder itself.
    env_.SetPath(path);
    LogInfo("Lumidesk Path = " + env_.GetPath());
    return true;
  }
  BeginAutoConfiguration();
  for (const auto& root : env_.AutoConfigurationRoots) {
    for (const char* program : {"Tidewell", "Quillory", "TextFileFeed.so"}) {
      const std::string found = SearchFile(root, "bin", program);
      if (found.empty()) continue;
      // The program lies in the suite's bin folder, so the suite is one level up: a hit in
      // "/opt/x/bin" makes the path "/opt/x".
      env_.SetPath(ParentDir(paths::FolderOf(found)));
      TConfigCloser closer;
      OpenConfig(crMachine, "", false);
      // Stored in the machine root, so that the next start finds a path and needs no search.
      WriteStringConfig("Path", env_.GetPath());
      MainLines.push_back("Path = " + env_.GetPath());
      LogInfo("Lumidesk Path = " + env_.GetPath());
      return true;
    }
  }
  // Takes back the progress message and the wait cursor of BeginAutoConfiguration before the
  // caller gives up.
  MsgProgressCloseAll();
  RestoreCursor();
  return false;
}

void TEnvironment::TMainParamsRun::BeginAutoConfiguration() {
  // Both FindSuitePath and FindLanguages call this, but the user is told once per run. When
  // another progress message is already open, nothing is shown and automatic_ stays false.
  if (automatic_ || ProgressMessageCount() > 0) return;
  // The search exists to store what it finds, so it is refused when the configuration cannot be
  // written.
  if (!env_.ConfigWritable) RaiseFatal(Msg::BadInstallation);
  MsgError(Msg::ConfigurationNotFound);
  MsgProgressOpen(Msg::AutoConfigurationRunning, [](bool& cancel) {
    // Stopping the search ends the program, after a confirmation.
    cancel = MsgConfirmation(Msg::ConfirmStopAutoConfiguration);
    if (cancel) RaiseFatal(Msg::ProcessAborted);
  });
  automatic_ = true;
  HourGlass();
}

// Every language library below the "lang" folder: its folder is its code.
void TEnvironment::TMainParamsRun::FindLanguages(TStringList& languages) {
  BeginAutoConfiguration();
  const std::string langFolder = WithEndSlash(paths::ResolveNoCase(env_.GetPath() + "lang"));
  TStringList files;
  SearchFiles(langFolder, "", QYLANG_FILE_NAME, files);
  if (files.empty()) RaiseFatal(Msg::NoLanguageLibrary);
  // Makes the result independent of the order in which the file system lists the folders; it
  // matters because the first code can become the default language.
  std::sort(files.begin(), files.end());
  TConfigCloser closer;
  OpenConfig(crMachine, "Languages", false);
  for (const auto& file : files) {
    const std::string code =
        WithoutBeginSlash(ExtractRelativePath(paths::FolderOf(file), langFolder, true));
    // Only folders directly below "lang" count. A library in "lang/de/" gives "de"; one in "lang"
    // itself gives an empty code, and one in "lang/old/de/" gives "old/de". The last two are
    // skipped.
    if (code.empty() || code.find('/') != std::string::npos) continue;
    const std::string description = StandardLanguageDescription(code, true);
    WriteStringConfig(code, description);
    // Same "code=description" form as the lines read from the configuration, so LoadSteps treats
    // both sources alike.
    languages.push_back(code + "=" + description);
  }
  MainLines.push_back("Languages = " + JoinNames(languages, true));
}

// Removes from a date format the characters whose capitals are among the
// capitals of `letters`, then the doubled and leading separators.
std::string RemoveFormatLetters(const std::string& letters, const std::string& format) {
  // ApplyFormats derives the month and year formats with this. "dd/mm/yyyy" without "d" becomes
  // "/mm/yyyy", then "mm/yyyy"; without "dm" it becomes "//yyyy", then "yyyy". "mm/dd/yyyy"
  // without "d" passes through "mm//yyyy" to "mm/yyyy".
  const std::string upperLetters = AsciiUpperCase(letters);
  std::string result;
  for (char c : format)
    if (upperLetters.find(AsciiUpperCase(std::string(1, c))) == std::string::npos) result += c;
  // Each pass removes one slash and searches again from the start, so longer runs also shrink to a
  // single one.
  for (auto pos = result.find("//"); pos != std::string::npos; pos = result.find("//"))
    result.erase(pos, 1);
  if (!result.empty() && result[0] == '/') result.erase(0, 1);
  return result;
}

void TEnvironment::TMainParamsRun::ApplyFormats() {
  TFormatSettings& format = env_.UserFormat;
  const TStringList& params = env_.MainParams;
  if (const std::string boolean = ValueOf(params, "DefaultBooleanFormat"); !boolean.empty())
    format.DefaultFormats[dtBoolean] = boolean;
  // The day, month and year formats all derive from the user's short date, while week and longer
  // periods change only when a parameter gives a format.
  const std::string shortDate = format.ShortDateFormat;
  format.DefaultFormats[dtDateTime] = shortDate;
  if (const std::string separator = ValueOf(params, "PeriodSeparator"); !separator.empty())
    format.PeriodSeparator = utf8::Left(separator, 1);
  auto& periods = format.DefaultPeriodFormats;
  periods[prDay] = "[Day]" + shortDate;
  periods[prMonth] = "[Month]" + RemoveFormatLetters("d", shortDate);
  periods[prYear] = "[Year]" + RemoveFormatLetters("dm", shortDate);
  if (const std::string week = ValueOf(params, "DefaultWeekFormat"); !week.empty())
    periods[prWeek] = "[Week]" + ExtractFormat(week);
  if (const std::string period = ValueOf(params, "DefaultPeriodFormat"); !period.empty()) {
    // One parameter serves four period types; only the name in brackets differs.
    const std::string f = ExtractFormat(period);
    periods[pr2Months] = "[2Months]" + f;
    periods[prQuarter] = "[Quarter]" + f;
    periods[pr4Months] = "[4Months]" + f;
    periods[prSemester] = "[Semester]" + f;
  }
}

void TEnvironment::TMainParamsRun::LoadDataWarehouseUpdates() {
  // This spelling is part of the stored key: with another one the entries would not be found.
  const std::string base = "DatawareHouse Updates";
  TStringList names;
  GetConfigKeyNames(crMachine, base, names, false);
  // Emptied first, so that a repeated load replaces the entries instead of doubling them.
  env_.DataWarehouseUpdates.clear();
  for (const auto& name : names) {
    TStringList updates, valueNames;
    const std::string key = base + "\\" + name;
    // The names are collected first, then each value is read under the same key. One subkey
    // becomes one entry: its name and the list of its values.
    GetConfigValues(crMachine, key, valueNames, false, false);
    TConfigCloser closer;
    OpenConfig(crMachine, key, true);
    for (const auto& valueName : valueNames) updates.push_back(ConfigAsString(valueName, true));
    env_.DataWarehouseUpdates.emplace_back(name, std::move(updates));
  }
  CloseConfig();
}

// The values start-up wrote, as one pending multi-line message; it goes to
// the working log, and to the screen after an automatic configuration.
void TEnvironment::TMainParamsRun::ReportWrittenValues() {
  // A start that wrote nothing has nothing to report, which is the normal case once the
  // configuration is complete.
  if (MainLines.empty() && UserLines.empty()) return;
  MsgMultiReset();
  MsgMultiAdd(MessageText(automatic_ ? Msg::AutoConfigurationDone : Msg::BadSoftwareConfiguration));
  auto addLines = [](const TStringList& lines) {
    for (const auto& line : lines) MsgMultiAdd("     " + line);
  };
  const TConfig& main = *Process().MainConfig;
  // An ini file holds both roots, so its location is given once above all lines. Otherwise each
  // root has its own key, and a root without new lines is left out.
  if (main.Mode() == cfIniFile) {
    MsgMultiAdd("");
    MsgMultiAdd(MessageText(Msg::ConfigurationFileLabel));
    MsgMultiAdd(main.Location());
    MsgMultiAdd("");
    addLines(MainLines);
    addLines(UserLines);
  } else {
    for (const auto& [root, lines] :
         {std::pair{crMachine, &MainLines}, std::pair{crUser, &UserLines}}) {
      if (lines->empty()) continue;
      MsgMultiAdd("");
      MsgMultiAdd(MessageText(Msg::ConfigurationRegistryKeyLabel));
      MsgMultiAdd(main.AbsolutePath(root, "", true));
      MsgMultiAdd("");
      addLines(*lines);
    }
  }
  for (const auto& line : *CurrentRun().MsgMultiLines) LogInfo(line);
  if (automatic_) MsgMultiInfo();
}

// Looks in MainParams, then in the new-user defaults, and last takes defaultValue, which it also
// stores as the new-user default. The value found goes to the user root, so later starts find it
// in MainParams. Without write access it is only returned.
std::string TEnvironment::ReadAutoConfigValue(const std::string& name,
                                              const std::string& defaultValue) {
  std::string value = ValueOf(MainParams, name);
  if (!value.empty()) return value;
  TConfigCloser closer;
  OpenConfig(crNewUser, "", false);
  value = ConfigAsString(name, false);
  if (value.empty()) {
    value = defaultValue;
    if (ConfigWritable) WriteStringConfig(name, value);
  }
  if (ConfigWritable) {
    OpenConfig(crUser, "", false);
    WriteStringConfig(name, value);
    // The pointer is null outside LoadMainParams; the value is then stored but not reported.
    if (mainParamsRun_) mainParamsRun_->UserLines.push_back(name + " = " + value);
  }
  return value;
}

void TEnvironment::ReadCommandLineParams() {
  const std::vector<std::string> arguments = ProgramArguments();
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Tested first, so "/A=1" is a parameter and not a format. The arguments "/reports/sales" and
    // "/PDF" give "Object=/reports/sales" and "Format=PDF".
    if (argument.find('=') != std::string::npos) {
      if (ServerProgram && IsSecretName(StartupLineName(argument))) {
        LogError("Argument refused: " + StartupLineName(argument) +
                 " (a server program takes no password from its command line)");
        continue;
      }
      MainParams.push_back(argument);
    } else if (i > 0 && !argument.empty() && (argument[0] == '/' || argument[0] == '>')) {
      // The first argument is the object (a report's absolute path begins
      // with "/"); a later "/PDF" or ">PDF" names the format.
      MainParams.push_back("Format=" + argument.substr(1));
    } else if (i == 0 || MainParams.empty()) {
      MainParams.push_back("Object=" + argument);
    } else {
      // A later word without "=" continues the line before it: "Title=Year" followed by "end"
      // gives "Title=Year end".
      MainParams.back() += " " + argument;
    }
  }
}

// Works in two passes: first the connectors the configuration lists, then the libraries found in
// the bin folder that the first pass did not add.
void TEnvironment::CreateConnectors() {
  TConfigCloser closer;
  TStringList names;
  GetConfigKeyNames(crMachine, "DataConnectors", names, false);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return AsciiUpperCase(a) < AsciiUpperCase(b);
  });
  TStringList listed;
  // The connectors are added from the last name to the first. Inserting each name at the front of
  // `listed` brings the log line back to alphabetical order.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const std::string& name = *it;
    // An entry whose library is not in the bin folder is passed over; its configuration key stays.
    if (paths::FindInFolderNoCase(BinPath(), name + "Feed.so").empty()) continue;
    if (!ConnectorSupported(name)) {
      LogInfo("Connector not supported: " + name);
      continue;
    }
    TDataConnector& connector = Connectors.Add(name);
    OpenConfig(crMachine, "DataConnectors\\" + name, false);
    connector.Description = ConfigAsString("Description", false);
    if (connector.Description.empty()) connector.Description = connector.Name;
    const auto level = TryQyStrToInt(ConfigAsString("MaxLevel", false));
    // A missing or unreadable level counts as 0.
    connector.MaxLevel = level.value_or(0);
    listed.insert(listed.begin(), connector.Name);
  }
  CloseConfig();
  LogInfo("Connectors = " + JoinNames(listed, false));

  // Connector libraries of the bin folder that the configuration does not
  // list yet: activated now and registered for the next start.
  TStringList files;
  GetFileNames(BinPath(), "*Feed.so", "", files, false);
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    const std::string fileName = paths::NameOf(file);
    // "Feed.so" has 7 characters. "MemoryFeed.so" gives the name "Memory", and a file called just
    // "Feed.so" has no name left and is skipped.
    if (fileName.size() <= 7 || !nocase::Equal(fileName.substr(fileName.size() - 7), "Feed.so"))
      continue;
    const std::string name = fileName.substr(0, fileName.size() - 7);
    if (Connectors.Find(name) || !ConnectorSupported(name)) continue;
    TDataConnector& connector = Connectors.Add(name);
    // Activated before Capabilities is read, as the configuration has no description yet.
    connector.Activate();
    connector.Description = ValueOf(connector.Capabilities, "Description");
    if (connector.Description.empty()) connector.Description = connector.Name;
    LogInfo("Connector registered: " + connector.Name);
    // Without write access the connector still serves this run, and the next start finds it in the
    // folder again.
    if (ConfigWritable) {
      OpenConfig(crMachine, "DataConnectors\\" + connector.Name, false);
      WriteStringConfig("Description", connector.Description);
      WriteStringConfig("MaxLevel", std::to_string(connector.MaxLevel));
    }
  }
}

void TEnvironment::AssignUserRights() {
  // Starts with all five rights and takes some away. An administrator keeps them all, whatever
  // "Check" says.
  UserRights = RightBit(rgDisplay) | RightBit(rgRetouch) | RightBit(rgDesign) |
               RightBit(rgAdministration) | RightBit(rgConfiguration);
  if (IsCurrentUserAdministrator()) return;
  // From the administrator's machine store alone: a user's own store, a
  // "Check=" argument or a CONFIG= file of the user's would otherwise give
  // back the rights it withdraws.
  const int check = TryQyStrToInt(InstallationMachineValue("Check")).value_or(0);
  // The place in this array is the bit number in `check`, so the order must not change. A value of
  // 5 has bits 0 and 2 set and removes administration and design. Display is not in the array and
  // therefore always stays.
  const TUserRight removed[] = {rgAdministration, rgRetouch, rgDesign, rgConfiguration};
  for (int bit = 0; bit < 4; ++bit)
    if (check & (1 << bit))
      UserRights = static_cast<TUserRights>(UserRights & ~RightBit(removed[bit]));
}

void TEnvironment::SetUserLanguage(const std::string& code) {
  // Nothing can be bound before the suite path is known, and nothing needs to be when the same
  // language is already bound.
  if (GetPath().empty() || (!GetUserLanguage().empty() && nocase::Equal(code, GetUserLanguage()) &&
                            LanguageLibraryBound()))
    return;
  const auto& codes = LangManager.Codes;
  if (std::none_of(codes.begin(), codes.end(),
                   [&](const std::string& c) { return nocase::Equal(c, code); }))
    RaiseAndLogError(Msg::LanguageNotSupported, code);
  const std::string file =
      paths::ResolveNoCase(GetPath() + "lang/" + code + "/" + QYLANG_FILE_NAME);
  // The code becomes one folder name in the path, so a slash in it is refused even if such a file
  // exists.
  if (code.find('/') != std::string::npos || !FileExists(file))
    RaiseAndLogError(Msg::LanguageNotSupported, code);

  // Kept for the way back: binding the new library replaces the current one, and its own check
  // comes only afterwards.
  const std::string previous = LanguageLibraryBound() ? GetUserLanguage() : std::string();
  try {
    BindLanguageLibrary(GetPath(), code);
    // The library states its own language code; a mismatch shows that the wrong library lies in
    // this folder.
    if (!nocase::Equal(LangStr(Msg::LanguageCode), code))
      RaiseAndLogError(Msg::FileCorrupted, LanguageLibraryPath());
  } catch (const ECorvalenError&) {
    // The previous language stays: its library is bound again.
    if (previous.empty()) {
      UnbindLanguageLibrary();
    } else {
      try {
        BindLanguageLibrary(GetPath(), previous);
      } catch (const ECorvalenError&) {
        UnbindLanguageLibrary();
      }
    }
    throw;
  }

  // Reached only with the new library bound and checked, so a failed change leaves the current
  // language and the calendar names as they were.
  LangManager.SetCurrentLanguage(code);
  CalendarNames.clear();
  // Both ends are included, which makes 38 names; the text of message n is at index n - 1800.
  for (std::uint16_t n = 1800; n <= 1837; ++n) CalendarNames.push_back(LangStr(n));
  if (Help.HelpActive()) {
    Help.CloseHelpWindows();
    Help.FreeHelp();
    Help.InitHelp();
  }
  // Looked up after the language has changed, because the search begins in the folder LangPath()
  // gives.
  Help.HelpFile = FindHelpFolder(*this);
  MainLibraries.SetLanguage(code, LangPath());
}

TProgramEnvironment::TProgramEnvironment(bool serverProgram)
    : env_(std::make_unique<TEnvironment>()) {
  // Published before SetUp, so that code run during the start-up can already reach the
  // environment.
  ProcessSetup().Env = env_.get();
  try {
    env_->SetUp(serverProgram);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the pointer has to be cleared here or
    // it would outlive the environment.
    ProcessSetup().Env = nullptr;
    throw;
  }
}

TProgramEnvironment::~TProgramEnvironment() {
  env_->ShutDown();
  // Cleared after ShutDown, which may still need it, and before env_ itself is destroyed at the
  // end of this destructor.
  ProcessSetup().Env = nullptr;
}

void TEnvironment::ShutDown() {
  // Waiting messages are handled first, while the connectors and the language library are still
  // there.
  UI().ProcessPendingMessages();
  CloseConfig();
  Connectors.Clear();
  if (DirExists(TempPath())) {
    try {
      EmptyTree(TempPath());
    } catch (const std::exception&) {
      // A file another program still holds stays for the next clean-up.
    }
  }
  // Comes after the steps that might still need a text in the user's language; the log line below
  // is a fixed text and needs none.
  UnbindLanguageLibrary();
  LogInfo("Shut down", true);
}

}  // namespace qy
