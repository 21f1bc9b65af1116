// Building a deployable site from the designer's installation, without
// widgets: the folder tree of a user site (a transfer folder) or of a web
// site image, the programs, connectors, reports (protected on request),
// models, drivers, dictionaries and data copied into it, and its ready
// configuration file "Lumidesk.ini". What the build reads from the running
// installation comes in through TSiteSource, so tests run it on temporary
// folders.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lib/config.h"

namespace qy::site {

enum TSiteKind : int { skUser = 0, skWeb = 1 };

// Every folder ends with "/".
struct TSiteFolders {
  std::string Root, Base, Bin, Reports, Models, Drivers, Dic, Common, System, Private, Download,
      Temp, Data, Cgi, Htdocs, ConfigFile;
  std::string Lang(const std::string& code) const { return Base + "lang/" + code + "/"; }
};
TSiteFolders SiteFolders(const std::string& suite, TSiteKind kind);

// The programming interface the user site's applications use.
enum TApiKind : int { apiNone = -1, apiActiveX = 0, apiPackages = 1, apiFlat = 2 };

// The wizard's choices.
struct TSiteChoices {
  TSiteKind Kind = skUser;
  bool WithBrowser = false;          // the data browsing program and its demonstrations
  bool WebSample = false;            // web site: the sample site rather than a real one
  std::vector<std::string> Reports;  // portable names, masks allowed
  bool Protect = false;
  std::string Password;
  std::vector<std::string> ModelFiles;  // full paths of the checked models
  bool BriskPrinter = false;
  std::vector<std::string> Drivers;  // file names in the suite's "BriskPrinter/"
  std::vector<std::pair<std::string, std::string>> Databases;  // connector, database rows
  TApiKind Api = apiNone;
  bool PackagesInExecutable = false;  // packaged components linked into the program
  bool FlatCDeclare = false;
};

struct TGlobalParamEntry {
  std::string Name, Description, Type, Owner, Value;
};

// What the build reads from the running installation.
struct TSiteSource {
  std::string Suite;  // the suite folder, with "/"
  std::string Bin;    // its program folder, with "/"
  std::string VersionDigits = "41";
  std::string UserLanguage;
  std::vector<std::pair<std::string, std::string>> Languages;  // code, name
  std::string DefaultReportLanguage, DefaultBriskPrinter;
  bool WeekStartsOnMonday = true;
  std::string PeriodSeparator = "-", DefaultWeekFormat = "[Week]xx-yyyy", DefaultPeriodFormat;
  std::string PaperSize, Unit;  // the user's defaults for the site's programs
  std::vector<TGlobalParamEntry> GlobalParams;
  std::vector<std::pair<std::string, std::string>> Labels;
  const TConfig* Machine = nullptr;  // the connectors' registrations
  std::string ConnectorsKey = "DataConnectors";
  // Portable name to full path (masks kept).
  std::function<std::string(const std::string&)> ExpandPortable;
  // Description and maximum level of a connector; false when not installed.
  std::function<bool(const std::string& connector, std::string& description, int& maxLevel)>
      ConnectorInfo;
  std::function<bool(const std::string& connector, const std::string& database)> LoginRequired;
  std::function<void(const std::string& line)> Progress;
  std::function<bool(const std::string& question)> Ask;
  std::function<void(const std::string& text)> Warn;
};

// Connector name to its sorted database names; "Memory" always present.
using TUsedConnectors = std::map<std::string, std::set<std::string>>;
// Raises 1288 for a connector the installation lacks and, for a web site,
// 4730 for a database that would ask for a login.
TUsedConnectors UsedConnectors(const TSiteChoices& choices, const TSiteSource& source);

// A stored database value as the site sees it (see TranslateDatabasePath).
std::string TranslateDatabasePath(const std::string& value, const std::string& connector,
                                  const std::string& suite, TSiteKind kind);

// The configuration file as INI text: sections in the order of their first
// use, each once, an empty line before every section but the first.
class TIniText {
 public:
  void Section(const std::string& name);
  void Value(const std::string& name, const std::string& value);
  std::string Text() const;

 private:
  std::vector<std::pair<std::string, std::vector<std::string>>> sections_;
  std::size_t current_ = 0;
};

// The site's "Lumidesk.ini". `savedLogins` receives the databases whose
// registration carries a stored login.
std::string MakeConfig(const TSiteChoices& choices, const TSiteSource& source,
                       const TUsedConnectors& connectors, std::vector<std::string>* savedLogins);
// The web site's "Sample.htm": a link per report whose file prefix has no
// mask character; link texts HTML-escaped, query values percent-encoded.
std::string MakeSampleHtml(const std::vector<std::string>& reports);

// Protects one report file with the password: 0 done (or already protected
// with that password), 4612 kept with another password, or the message of
// the failure.
enum TProtectResult { prDone, prOtherPassword, prFailed };
TProtectResult ProtectReport(const std::string& file, const std::string& password);

// Builds the site; false when the user kept an existing site or the build
// failed (the error already shown through UnRaiseError).
bool BuildSite(const TSiteChoices& choices, const TSiteSource& source);
// The same, raising the build's error.
bool BuildSiteOrRaise(const TSiteChoices& choices, const TSiteSource& source);

}  // namespace qy::site
