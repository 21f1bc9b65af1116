/*
 * Builds a deployable site in a folder under the suite. The build first settles which connectors
 * are needed, then erases the old tree, makes the folders, copies programs, reports, models,
 * drivers, data and dictionaries, and writes the INI configuration last. One builder object
 * carries the shared state from step to step: the folder names, the connector map, the list of
 * copied reports and a flag for the dictionary heading. Path translation, INI text, sample page
 * and report protection are free functions that the builder calls. Errors travel as exceptions up
 * to the two entry points at the end, which differ only in whether they let them through.
 */
#include "app/site_build.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "lib/file_script.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "lib/strings/characters.h"
#include "lib/strings/libraries.h"
#include "lib/strings/text_routines.h"
#include "lib/zip/zip.h"
#include "platform/utf8.h"

namespace qy::site {

namespace fs = std::filesystem;

// Fields that don't belong to the kind stay empty strings, so a step must use only the folders of
// its own kind. With the suite "/opt/q" a web site gets Root "/opt/q/Website/", Base
// "/opt/q/Website/Lumidesk/" and Cgi "/opt/q/Website/cgi-bin/", while for a user site Root and
// Base are both "/opt/q/UserSite/".
TSiteFolders SiteFolders(const std::string& suite, TSiteKind kind) {
  TSiteFolders f;
  const std::string s = WithEndSlash(suite);
  f.Root = s + (kind == skUser ? "UserSite/" : "Website/");
  f.Base = kind == skUser ? f.Root : f.Root + "Lumidesk/";
  f.Bin = f.Base + "bin/";
  f.Reports = (kind == skUser ? f.Root : f.Base) + "Reports/";
  f.Models = f.Base + "Models/";
  f.Drivers = f.Base + "BriskPrinter/";
  f.Dic = f.Base + "Dic/";
  if (kind == skUser) {
    f.Common = f.Root + "Common/";
    f.System = f.Root + "System/";
    f.ConfigFile = f.Bin + "Lumidesk.ini";
  } else {
    f.Private = f.Base + "Private/";
    f.Download = f.Base + "Download/";
    f.Temp = f.Base + "Temp/";
    f.Data = f.Root + "Data/";
    f.Cgi = f.Root + "cgi-bin/";
    f.Htdocs = f.Root + "htdocs/";
    f.ConfigFile = f.Cgi + "Lumidesk.ini";  // never under htdocs: it names the databases
  }
  return f;
}

// Starts from the chosen rows and adds what every site needs. The result drives both the connector
// libraries that CopyPrograms copies and the sections that MakeConfig writes, so a connector
// missing here is missing from both.
TUsedConnectors UsedConnectors(const TSiteChoices& choices, const TSiteSource& source) {
  TUsedConnectors used;
  // Asks the installation about the connector before the map entry is created, so an unknown one
  // raises instead of being entered. The returned set is the connector's own, and calling it again
  // for the same connector just returns that set.
  auto add = [&](const std::string& connector) -> std::set<std::string>& {
    std::string description;
    int level = 0;
    if (!source.ConnectorInfo || !source.ConnectorInfo(connector, description, level))
      RaiseError(Msg::RequiredConnectorMissing, connector);
    return used[connector];
  };
  // Rows with one half blank are skipped; the wizard's grid hands over its empty last row as well.
  for (const auto& [connector, database] : choices.Databases)
    if (!connector.empty() && !database.empty()) add(connector).insert(database);
  // Entered with no database name, which is enough to have its library copied and its section
  // written.
  add("Memory");
  if (choices.Kind == skWeb) {
    add("TextFile").insert("Pressvane");
    // Runs after all entries are in, so the check sees the complete map. The site's own
    // "Pressvane" database is exempt, and without a LoginRequired callback nothing is refused.
    for (const auto& [connector, databases] : used)
      for (const std::string& database : databases)
        if (database != "Pressvane" && source.LoginRequired &&
            source.LoginRequired(connector, database))
          RaiseError(Msg::WebDatabaseNeedsSavedLogin, database);
  }
  return used;
}

// Only values holding a slash or backslash count as paths; a plain name or number comes back
// unchanged. What a path turns into depends on whether it exists on the building machine, so one
// that is neither a file nor a folder there is kept as it stands.
std::string TranslateDatabasePath(const std::string& value, const std::string& connector,
                                  const std::string& suite, TSiteKind kind) {
  if (value.find_first_of("/\\") == std::string::npos) return value;
  const fs::path path(value);
  const std::string name = path.filename().string();
  if (kind == skWeb) {
    if (FileExists(value)) return "//Data/" + connector + "/" + name;
    // The end slash has to go first, because filename() of a path ending in "/" is empty.
    // "/srv/data/Sales/" thus becomes "//Data/Sales".
    if (DirExists(value)) return "//Data/" + fs::path(WithoutEndSlash(value)).filename().string();
    return value;
  }
  const std::string s = WithEndSlash(suite);
  // The suite prefix is compared with its end slash, so a sibling folder whose name merely begins
  // like the suite's doesn't match. The substring starts one character early to keep that slash:
  // with "/opt/q/" (7 characters) the value "/opt/q/Demo/x" is cut at 6 and gives
  // "<LumideskPath>/Demo/x".
  if (value.size() >= s.size() && value.compare(0, s.size(), s) == 0)
    return "<LumideskPath>" + value.substr(s.size() - 1);
  if (FileExists(value)) return "<File:" + connector + ":" + name + ">";
  if (DirExists(value))
    return "<Path:" + connector + ":" + fs::path(WithoutEndSlash(value)).filename().string() + ">";
  return value;
}

// Makes the named section the target of the Value calls that follow. Names are compared without
// regard to ASCII case, and the spelling of the first use is the one written out.
void TIniText::Section(const std::string& name) {
  const std::string section = name.empty() ? "General" : name;
  for (std::size_t i = 0; i < sections_.size(); ++i)
    if (SameTextAscii(sections_[i].first, section)) {
      current_ = i;  // values of a section used again join its first place
      return;
    }
  sections_.push_back({section, {}});
  current_ = sections_.size() - 1;
}

// Appends without looking for an earlier line of the same name, so a name given twice is written
// twice. A value that comes before any section opens "General".
void TIniText::Value(const std::string& name, const std::string& value) {
  if (sections_.empty()) Section("General");
  sections_[current_].second.push_back(name + "=" + value);
}

std::string TIniText::Text() const {
  std::string text;
  for (const auto& [section, lines] : sections_) {
    if (!text.empty()) text += "\n";
    text += "[" + section + "]\n";
    // A section that was opened but got no values still leaves its header line in the text, which
    // is why MakeConfig opens the optional ones only once it has something to put in them.
    for (const std::string& line : lines) text += line + "\n";
  }
  return text;
}

namespace {

// The values and sub-keys of a key of the machine store (none when missing).
std::vector<std::pair<std::string, std::string>> SiteKeyValues(const TConfig* store,
                                                               const std::string& key) {
  // A missing store and a failing read both give an empty list, so callers treat an absent
  // registration as one without values.
  if (!store) return {};
  try {
    return store->Values({crMachine, key});
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<std::string> SiteSubKeys(const TConfig* store, const std::string& key) {
  if (!store) return {};
  try {
    return store->KeyNames({crMachine, key}, false);
  } catch (const std::exception&) {
    return {};
  }
}

// A key and everything below it, each key a section of its own.
void WriteSubtree(TIniText& ini, const TConfig* store, const std::string& key) {
  // A key without values gets no section, but its sub-keys are still visited. Each level adds a
  // backslash and the sub-key name, so the section names are full key paths.
  const auto values = SiteKeyValues(store, key);
  if (!values.empty()) {
    ini.Section(key);
    for (const auto& [name, value] : values) ini.Value(name, value);
  }
  for (const std::string& sub : SiteSubKeys(store, key)) WriteSubtree(ini, store, key + "\\" + sub);
}

}  // namespace

// Puts the text together in a fixed order: general values, the program's own section, languages,
// connectors, databases, global parameters and labels. It reads the machine store but writes no
// file; WriteConfig does that. The connectors argument is expected to come from UsedConnectors,
// and savedLogins may be null.
std::string MakeConfig(const TSiteChoices& choices, const TSiteSource& source,
                       const TUsedConnectors& connectors, std::vector<std::string>* savedLogins) {
  const bool web = choices.Kind == skWeb;
  TIniText ini;
  ini.Section("General");
  if (!web) ini.Value("AutoInstall", "1");
  ini.Value("Path", web ? "//Lumidesk" : "<LumideskPath>");
  ini.Value("UserLanguage", source.UserLanguage);
  ini.Value("WeekStartsOnMonday", source.WeekStartsOnMonday ? "1" : "0");
  ini.Value("PeriodSeparator", source.PeriodSeparator);
  ini.Value("DefaultWeekFormat", source.DefaultWeekFormat);
  ini.Value("DefaultPeriodFormat", source.DefaultPeriodFormat);
  ini.Value("DefaultReportlanguage", source.DefaultReportLanguage);
  ini.Value("DefaultBriskPrinter", source.DefaultBriskPrinter);
  if (choices.WithBrowser) {
    ini.Value("Training", "1");
    ini.Value("TrainingToDo", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19");
  }
  if (web) {
    ini.Section("Pressvane");
    // The sample site names its own template as the default; CopyData extracts that file into the
    // language folders under the same condition, so the two must change together.
    const std::pair<const char*, std::string> values[] = {
        {"WebsiteRoot", "/.."},
        {"DefaultTemplate", choices.WebSample ? "Sample_Template.htm" : "Template.htm"},
        {"OperatingLog", "1"},
        {"Taskclock", "0"},
        {"UserManagement", "1"},
        {"CanChangePassword", "1"},
        {"WantReportMargins", "1"},
        {"TempFileDuration", "15"},
        {"CookieDuration", "1"},
        {"TitleColor", "166,202,240"},
        {"SubTitleColor", "220,230,250"},
        {"ReplaceModel:Classic", "Web"},
        {"ReplaceModel:Corporate", "Web"},
        {"ReplaceModel:Letter", "Web"},
        {"DecimalSeparator", "."},
        {"DateSeparator", "/"},
        {"DateFormat", "dd/mm/yyyy"},
        {"DefaultPaperSize", source.PaperSize},
        {"DefaultUnit", source.Unit}};
    for (const auto& [name, value] : values) ini.Value(name, value);
    // These mail settings can't be known at build time, so each one gets the localized marker for
    // a missing parameter.
    for (const char* name : {"MailSmtpHost", "MailSmtpUser", "MailSenderName", "MailSenderAddress",
                             "MailReplyAddress"})
      ini.Value(name, LangStr(Msg::MissingParameterMark));
    ini.Value("MailMessage", LangStr(Msg::WebAutoMailMessage));
  } else {
    ini.Section("Tidewell");
    ini.Value("DefaultPaperSize", source.PaperSize);
    ini.Value("DefaultUnit", source.Unit);
  }
  ini.Section("Languages");
  for (const auto& [code, name] : source.Languages) ini.Value(code, name);

  const std::string root = source.ConnectorsKey + "\\";
  for (const auto& [connector, databases] : connectors) {
    std::string description;
    int level = 0;
    if (source.ConnectorInfo) source.ConnectorInfo(connector, description, level);
    ini.Section(root + connector);
    ini.Value("Description", description);
    ini.Value("MaxLevel", std::to_string(level));
    // The registered values hold the stored location of each database. They are read once per
    // connector and searched for each database below, ignoring ASCII case.
    const auto registered = SiteKeyValues(source.Machine, root + connector + "\\Databases");
    for (const std::string& database : databases) {
      std::string value;
      bool found = false;
      for (const auto& [name, v] : registered)
        if (SameTextAscii(name, database)) value = v, found = true;
      // This database belongs to the site itself, so its location is fixed to the Private folder
      // whatever the machine store says, and it is written even when it isn't registered at all.
      if (web && connector == "TextFile" && database == "Pressvane") {
        value = "//Lumidesk/Private";
        found = true;
      }
      if (!found) continue;
      // Opened inside the loop, so a connector with no registered database gets no empty section.
      // Later databases of the same connector rejoin the section through TIniText.
      ini.Section(root + connector + "\\Databases");
      ini.Value(database, TranslateDatabasePath(value, connector, source.Suite, choices.Kind));
    }
    WriteSubtree(ini, source.Machine, root + connector + "\\Capabilities");
  }
  // A second pass keeps the detailed keys of single databases after the sections of all
  // connectors. Values that hold paths are translated here as well.
  for (const auto& [connector, databases] : connectors)
    for (const std::string& database : databases) {
      const std::string key = root + connector + "\\Databases\\" + database;
      const auto values = SiteKeyValues(source.Machine, key);
      if (values.empty()) continue;
      ini.Section(key);
      bool login = false;
      for (const auto& [name, value] : values) {
        ini.Value(name, TranslateDatabasePath(value, connector, source.Suite, choices.Kind));
        // Only a login with a value counts; an empty one doesn't put the database on the saved
        // list.
        if (SameTextAscii(name, "Login") && !value.empty()) login = true;
      }
      if (login && savedLogins) savedLogins->push_back(connector + ":" + database);
      // Custom locations go only into a user site, and they are copied as stored, without path
      // translation.
      if (web) continue;
      const auto custom = SiteKeyValues(source.Machine, key + "\\CustomLocations");
      if (custom.empty()) continue;
      ini.Section(key + "\\CustomLocations");
      for (const auto& [name, value] : custom) ini.Value(name, value);
    }
  for (const TGlobalParamEntry& p : source.GlobalParams) {
    // Parameters owned by SYSTEM, in any ASCII case, stay out of the site.
    if (SameTextAscii(p.Owner, "SYSTEM")) continue;
    ini.Section("GlobalParams\\" + p.Name);
    ini.Value("Description", p.Description);
    ini.Value("Type", p.Type);
    ini.Value("Owner", p.Owner);
    ini.Value("Value", p.Value);
  }
  if (!web && !source.Labels.empty()) {
    ini.Section("Labels");
    for (const auto& [name, value] : source.Labels) ini.Value(name, value);
  }
  return ini.Text();
}

// Builds the page in memory; CopyData writes it only for a real web site, since the sample site
// takes its pages from the archive. The administration link comes first, then one link per report
// in the order given.
std::string MakeSampleHtml(const std::vector<std::string>& reports) {
  auto link = [](const std::string& href, const std::string& text) {
    return "<p><a href=\"" + HtmlEntities(href) + "\">" + HtmlEntities(text) + "</a></p>\n";
  };
  std::string html = "<html>\n<head>\n<title>Pressvane</title>\n</head>\n<body>\n";
  html += link("/cgi-bin/Pressvane.dll/admin", LangStr(Msg::WebAdministrationLink));
  html += "<p>&nbsp;</p>\n";
  for (const std::string& entry : reports) {
    const std::string prefix = ExtractFilePrefix(fs::path(entry).filename().string());
    if (prefix.empty() || prefix.find_first_of("?*") != std::string::npos) continue;
    html += link("/cgi-bin/Pressvane.dll/run?report=" + PercentEncoded(prefix), prefix);
  }
  return html + "</body>\n</html>\n";
}

// Rewrites the file in place: the file's stored factor is compared with the code derived from the
// password, and only a factor of 0, meaning not yet protected, leads to a rewrite. Exceptions
// don't leave this function; they come back as prFailed, so the caller can go on with the next
// report.
TProtectResult ProtectReport(const std::string& file, const std::string& password) {
  try {
    const std::int32_t code = ERPW(password, ERPWGuard(utf8::Length(password)));
    TFileScript in(file, smRead);
    in.Open();
    if (in.Factor == code) return prDone;
    if (in.Factor != 0) return prOtherPassword;
    // All records have to be in memory before the file is opened again with smCreate, because
    // source and target are the same file.
    std::vector<std::string> lines;
    while (!in.Eof()) {
      in.ReadRecord();
      // Reaching the end together with an empty line means there was no further record; a last
      // line that has text is still kept.
      if (!in.Eof() || !in.Line.empty()) lines.push_back(in.Line);
    }
    const std::string version = in.Version, comment = in.Comment, header = in.Header;
    in.Close();
    // A report without any record is reported as failed before the file is opened for writing, so
    // it stays as it was.
    if (lines.empty()) return prFailed;
    TFileScript out(file, smCreate, header, code);
    out.Version = version;
    out.Comment = comment;
    out.Open();
    for (const std::string& line : lines) {
      out.Line = line;
      out.WriteRecord();
    }
    out.Close();
    std::error_code ec;
    // The error code overload makes a missing sibling harmless: the report is already written, so
    // the result stays prDone.
    fs::remove(fs::path(file).replace_extension(".~qn"), ec);
    return prDone;
  } catch (const std::exception&) {
    return prFailed;
  }
}

namespace {

// One build: the choices, the source, the folders and the memo.
class TSiteBuilder {
 public:
  // Choices and source are kept by reference, so both must outlive the builder. The folder names
  // are computed once here and don't change during the build.
  TSiteBuilder(const TSiteChoices& choices, const TSiteSource& source)
      : c_(choices), s_(source), f_(SiteFolders(source.Suite, choices.Kind)) {}

  bool Run();

 private:
  bool Web() const { return c_.Kind == skWeb; }
  void Progress(const std::string& line) const {
    if (s_.Progress) s_.Progress(line);
  }
  void MakeFolders() const;
  void CopyPrograms() const;
  void CopyReports();
  void ProtectReports() const;
  void CopyModelsAndDrivers() const;
  void CopyData() const;
  void CopyDictionaries();
  void CopyDictionary(const std::string& name);
  void WriteConfig() const;
  void CopyTreeInside(const std::string& from, const std::string& to) const;

  const TSiteChoices& c_;
  const TSiteSource& s_;
  TSiteFolders f_;
  TUsedConnectors connectors_;
  // Full paths of the copies inside the site, filled by CopyReports and read by ProtectReports.
  std::vector<std::string> copiedReports_;
  bool dictionaryLine_ = false;
};

// The connectors are checked before the question and the deletion, so a missing one raises while
// the old site is still whole. Without an Ask callback an existing site is erased unasked. Later
// steps rely on earlier ones: for a web site, WriteConfig writes into the cgi-bin folder that
// CopyPrograms makes.
bool TSiteBuilder::Run() {
  connectors_ = UsedConnectors(c_, s_);
  if (DirExists(f_.Root) && s_.Ask &&
      !s_.Ask(MakeMsg(Msg::EraseFolderQuestion, WithoutEndSlash(f_.Root), "", false)))
    return false;
  DelTree(f_.Root, true);
  MakeFolders();
  CopyPrograms();
  CopyReports();
  CopyModelsAndDrivers();
  CopyData();
  CopyDictionaries();
  WriteConfig();
  return true;
}

// Makes the folders that several steps share, parents before children. The remaining ones, such as
// Reports, Dic and Data, are made by the steps that fill them.
void TSiteBuilder::MakeFolders() const {
  for (const std::string* dir : {&f_.Root, &f_.Base, &f_.Bin}) MakeDir(*dir);
  MakeDir(f_.Base + "lang");
  if (Web())
    for (const std::string* dir : {&f_.Private, &f_.Download, &f_.Temp, &f_.Htdocs}) MakeDir(*dir);
  else MakeDir(f_.Common);
}

// Connector libraries are found by name alone: "TextFile" is copied as "TextFileFeed.so". A web
// site gets its two programs in cgi-bin and leaves early, so everything after that return concerns
// user sites.
void TSiteBuilder::CopyPrograms() const {
  Progress(LangStr(Msg::SiteCopyPrograms));
  for (const auto& [connector, databases] : connectors_)
    CopyFile(s_.Bin + connector + "Feed.so", f_.Bin);
  for (const char* name : {"XmlFeed.so", "qybar.so"}) CopyFile(s_.Bin + name, f_.Bin);
  for (const auto& [code, name] : s_.Languages)
    CopyFileIfExists(s_.Suite + "lang/" + code + "/qylang.so", f_.Lang(code));
  if (Web()) {
    MakeDir(f_.Cgi);
    for (const char* name : {"pressvane", "taskclock"}) CopyFile(s_.Bin + name, f_.Cgi);
    return;
  }
  CopyFile(s_.Bin + "pagemender", f_.Bin);
  if (c_.WithBrowser)
    for (const char* name : {"tidewell", "training"}) CopyFile(s_.Bin + name, f_.Bin);
  if (c_.BriskPrinter) CopyFile(s_.Bin + "briskprinterconfigurator", f_.Bin);
  const std::string& v = s_.VersionDigits;
  // At most one of the three cases sets a name. With the digits "41" a flat library is
  // "Quillcore41c.so" or "Quillcore41s.so"; packages linked into the program need no library, so
  // the name stays empty and nothing is copied. A named library that isn't in the program folder
  // is passed over without a message.
  std::string api;
  if (c_.Api == apiActiveX) api = "Quillcore" + v + ".so";
  if (c_.Api == apiPackages && !c_.PackagesInExecutable) api = "Quillcore" + v + "_packages.so";
  if (c_.Api == apiFlat) api = "Quillcore" + v + (c_.FlatCDeclare ? "c.so" : "s.so");
  if (!api.empty() && FileExists(s_.Bin + api)) {
    MakeDir(f_.System);
    CopyFile(s_.Bin + api, f_.System);
  }
}

// The demonstration's browsing reports go to a folder of their own.
bool IsBrowsingDemoEntry(const std::string& entry) {
  std::string e = entry;
  std::replace(e.begin(), e.end(), '\\', '/');
  // The whole entry has to match, mask included, so a single report picked from that folder goes
  // to the ordinary Reports folder. WebSamplePage adds this exact entry; changing one text means
  // changing the other.
  return SameTextAscii(e, "[Favorites]/Live/Demo/_Tidewell/*.qnd");
}

// Each entry is expanded to a full path that may hold a mask, and only the file names found are
// kept, so reports from different folders end up side by side in the site.
void TSiteBuilder::CopyReports() {
  if (c_.Reports.empty()) return;
  Progress(LangStr(Msg::SiteCopyReports));
  MakeDir(f_.Reports);
  for (const std::string& entry : c_.Reports) {
    std::string mask = s_.ExpandPortable ? s_.ExpandPortable(entry) : entry;
    std::replace(mask.begin(), mask.end(), '\\', '/');
    const std::string dest = IsBrowsingDemoEntry(entry) ? f_.Reports + "_Tidewell/" : f_.Reports;
    const fs::path m(mask);
    std::vector<std::string> names;
    GetFileNames(m.parent_path().string(), m.filename().string(), m.parent_path().string(), names,
                 false);
    // An entry that matches nothing is noted in the progress and the build goes on.
    if (names.empty()) {
      Progress("    " + MakeMsg(Msg::FileNotFound, mask, "", true));
      continue;
    }
    MakeDir(dest);
    for (const std::string& name : names) {
      const std::string file = fs::path(name).filename().string();
      CopyFile(WithEndSlash(m.parent_path().string()) + file, dest + file);
      copiedReports_.push_back(dest + file);
    }
  }
  // Protection works on the copies recorded above, so the designer's original reports keep their
  // state.
  if (c_.Protect) ProtectReports();
}

// Tries every copied ".qnd" report before raising, so the progress lists all failures, while the
// error itself names the first. A report that already has another password is no failure: it keeps
// that password and the user is warned.
void TSiteBuilder::ProtectReports() const {
  Progress(LangStr(Msg::SiteProtectReports));
  std::vector<std::string> failed;
  for (const std::string& file : copiedReports_) {
    if (!SameTextAscii(fs::path(file).extension().string(), ".qnd")) continue;
    switch (ProtectReport(file, c_.Password)) {
      case prDone: break;
      case prOtherPassword:
        if (s_.Warn) s_.Warn(MakeMsg(Msg::ReportProtectedOtherPassword, file, "", false));
        Progress("    " + MakeMsg(Msg::ReportProtectedOtherPassword, file, "", true));
        break;
      case prFailed:
        Progress("    " + MakeMsg(Msg::FileCorrupted, file, "", true));
        failed.push_back(file);
        break;
    }
  }
  if (!failed.empty()) RaiseError(Msg::FileCorrupted, failed.front());
}

// Model entries are full paths, whereas drivers are bare file names looked up in the suite's own
// folder.
void TSiteBuilder::CopyModelsAndDrivers() const {
  if (!c_.ModelFiles.empty()) {
    Progress(LangStr(Msg::SiteCopyModels));
    for (const std::string& model : c_.ModelFiles) CopyFile(model, f_.Models);
  }
  if (c_.BriskPrinter) {
    Progress(LangStr(Msg::SiteCopyDrivers));
    for (const std::string& driver : c_.Drivers)
      CopyFile(s_.Suite + "BriskPrinter/" + driver, f_.Drivers);
  }
}

// Copies a folder's tree; a link is followed only when it leads to a place
// inside the copied folder, so nothing outside it ends up on the site.
void TSiteBuilder::CopyTreeInside(const std::string& from, const std::string& to) const {
  std::error_code ec;
  // Resolving the top folder too makes both sides of the comparison below real paths, so a suite
  // that is itself reached through a link still works.
  const fs::path top = fs::weakly_canonical(from, ec);
  MakeDir(to);
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const fs::path& p = it->path();
    const fs::path target = fs::weakly_canonical(p, ec);
    const std::string rel = fs::relative(p, from, ec).string();
    // Compares whole path components; the target lies inside when all components of the top folder
    // are used up. For the top "/a/Demo" the target "/a/Demo2/x" differs at the third name and is
    // refused, where a plain text prefix would have let it pass.
    const auto [stop, unused] = std::mismatch(top.begin(), top.end(), target.begin(), target.end());
    if (stop != top.end()) {
      Progress("    " + MakeMsg(Msg::FileNotFound, p.string(), "", true));
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (fs::is_directory(target)) MakeDir(WithEndSlash(to) + rel);
    else CopyFile(target.string(), WithEndSlash(to) + rel);
  }
}

// A user site gets demonstrations only together with the browsing program. A web site gets its
// data folder, the page templates of each language, its start page and the files of the Private
// folder.
void TSiteBuilder::CopyData() const {
  Progress(LangStr(Msg::SiteCopyData));
  const std::string demo = s_.Suite + "Demo/Data/Tx_Demo";
  if (!Web()) {
    if (!c_.WithBrowser) return;
    for (const char* tree : {"Favorites/Live/Demo", "Favorites/Archives/Demo"})
      if (DirExists(s_.Suite + tree)) CopyTreeInside(s_.Suite + tree, f_.Base + tree);
    MakeDir(f_.Base + "Favorites/Live/Training");
    CopyTreeInside(demo, f_.Base + "Demo/Data/Tx_Demo");
    return;
  }
  MakeDir(f_.Data);
  const bool hasDemo = std::any_of(c_.Databases.begin(), c_.Databases.end(), [](const auto& row) {
    return row.first == "TextFile" && row.second == "Tx_Demo";
  });
  if (hasDemo) {
    CopyTreeInside(demo, f_.Data + "Tx_Demo");
    if (!c_.WebSample && s_.Warn) s_.Warn(LangStr(Msg::TxDemoCopied));
  }
  for (const auto& [code, name] : s_.Languages) {
    const std::string folder = s_.Suite + "lang/" + code + "/";
    // A language without a folder is skipped, but a language folder without its archive stops the
    // build, because the site would lack its templates.
    if (!DirExists(folder)) continue;
    const std::string archive = folder + "Pressvane.dat";
    if (!FileExists(archive)) RaiseError(Msg::FileNotFound, archive);
    std::vector<std::string> entries{"Template.htm"};
    if (c_.WebSample)
      entries.insert(entries.end(), {"Sample_Template.htm", "Sample_Template_Logo.gif"});
    for (const std::string& entry : entries)
      if (!UnzipExtract(archive, entry, f_.Lang(code), false))
        RaiseError(Msg::FileCorrupted, archive);
  }
  if (c_.WebSample) {
    const std::string archive = s_.Suite + "lang/" + s_.UserLanguage + "/Pressvane.dat";
    // The mask also catches the two template files. They belong in the language folders, where the
    // loop above has put them, so they are removed from htdocs again.
    if (!UnzipExtract(archive, "Sample*.*", f_.Htdocs, false))
      RaiseError(Msg::FileCorrupted, archive);
    DelFile(f_.Htdocs + "Sample_Template.htm");
    DelFile(f_.Htdocs + "Sample_Template_Logo.gif");
  } else {
    std::ofstream(f_.Htdocs + "Sample.htm", std::ios::binary) << MakeSampleHtml(c_.Reports);
  }
  CopyFileIfExists(s_.Suite + "Pressvane/Pressvane.cvn", f_.Private);
  for (const char* mask : {"Pressvane/*.qnd", "Pressvane/*.sta"})
    if (DirExists(s_.Suite + "Pressvane")) CopyFiles(s_.Suite + mask, f_.Private);
}

// The order doesn't matter and repeats do no harm, because CopyDictionary skips a dictionary that
// is already in the site.
void TSiteBuilder::CopyDictionaries() {
  if (!Web() && !c_.WithBrowser) return;
  MakeDir(f_.Dic);
  CopyDictionary("_Global");
  if (c_.WithBrowser || c_.WebSample) CopyDictionary("Tx_Demo");
  for (const auto& [connector, database] : c_.Databases)
    if (!connector.empty() && !database.empty()) CopyDictionary(database);
}

// Copies one dictionary and then, through its third line, the dictionary it descends from. The
// name may come from a file or a database row, so one that contains a path separator is dropped to
// keep the copy within the Dic folders.
void TSiteBuilder::CopyDictionary(const std::string& name) {
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "..") return;
  const std::string source = s_.Suite + "Dic/" + name + ".dic";
  if (!FileExists(source)) return;
  if (!dictionaryLine_) Progress(LangStr(Msg::SiteCopyDictionaries));
  dictionaryLine_ = true;
  const std::string target = f_.Dic + name + ".dic";
  if (FileExists(target)) return;  // an ancestor chain that comes back stops here
  CopyFile(source, target);
  std::ifstream in(source);
  std::string line;
  for (int i = 0; i < 3 && std::getline(in, line); ++i) {
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The key is 9 characters long and matched in any ASCII case, and the rest of the line is the
  // ancestor's name: "ANCESTOR=Sales" goes on with "Sales.dic".
  if (AsciiUpperCase(line.substr(0, 9)) == "ANCESTOR=") CopyDictionary(line.substr(9));
}

void TSiteBuilder::WriteConfig() const {
  Progress(LangStr(Msg::SiteMakeConfig));
  std::vector<std::string> saved;
  const std::string text = MakeConfig(c_, s_, connectors_, &saved);
  // Owner-only from its creation: the file may carry stored logins.
  const int fd = ::open(f_.ConfigFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) RaiseError(Msg::BadFileName, f_.ConfigFile);
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  // The mode passed to open applies only to a file it creates, hence the fchmod above, which also
  // covers one that was already there. A write that stores fewer bytes than the text holds counts
  // as a failure.
  const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  ::close(fd);
  if (!written) RaiseError(Msg::BadFileName, f_.ConfigFile);
  // The entries have the form "connector:database" and tell the user which stored passwords travel
  // with the site.
  for (const std::string& database : saved)
    Progress("    " + database + " " + LangStr(Msg::WithStoredPassword));
  if (Web()) std::ofstream(f_.Cgi + "Taskclock.ini", std::ios::binary) << "[Tasks]\n";
}

}  // namespace

// Nothing is caught here, so the caller has to deal with the exception. Steps already done are not
// rolled back; the next build erases the folder anyway.
bool BuildSiteOrRaise(const TSiteChoices& choices, const TSiteSource& source) {
  TSiteBuilder builder(choices, source);
  return builder.Run();
}

// The builder is constructed inside the try block, so errors from working out the folders are
// shown as well.
bool BuildSite(const TSiteChoices& choices, const TSiteSource& source) {
  try {
    TSiteBuilder builder(choices, source);
    return builder.Run();
  } catch (const std::exception& e) {
    UnRaiseError(e);
    return false;
  }
}

}  // namespace qy::site
