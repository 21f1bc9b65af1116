// The workstation installation and the site finalisation on temporary
// server, site, HOME and XDG folders: what is copied, unpacked, written to
// the configuration (read back by Python's configparser) and placed on the
// desktop (desktop-file-validate), and what a crafted "Local.dat" cannot do.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "lib/config.h"
#include "lib/install/install_routines.h"
#include "lib/language.h"
#include "lib/tests/test_support.h"
#include "lib/zip/zip.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "programs/pagemender/site_finalise.h"
#include "programs/pagemender/workstation_setup.h"

namespace fs = std::filesystem;

namespace qy::testing {
namespace {

using namespace qy::pagemender;

// Runs the installation rules without dialogs, on folders and registry files below the test
// folder. MakeServer builds the source of a workstation installation; the helpers read the results
// back through outside programs, so that a mistake shared by the program's own reader and writer
// does not pass unnoticed.
class PagemenderSetup : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* old = std::getenv(name);
      // The old values are collected before the variables are replaced below; nullopt marks one
      // that was not set at all.
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    ::setenv("HOME", P("home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", P("home/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", P("home/config").c_str(), 1);
    // Both hives go to files of this test, so that a remote installation, which writes the
    // registry, leaves the user's real keys alone.
    SetRegistryHiveFile(RegistryHive::LocalMachine, P("machine.ini"));
    SetRegistryHiveFile(RegistryHive::CurrentUser, P("user.ini"));
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  }
  void TearDown() override {
    SetRegistryHiveFile(RegistryHive::LocalMachine, {});
    SetRegistryHiveFile(RegistryHive::CurrentUser, {});
    // Put back before the base class ends the test; a variable that was not set before is removed,
    // not left with an empty value.
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    FoundationTest::TearDown();
  }
  void Write(const std::string& rel, const std::string& content, bool executable = false) {
    fs::create_directories(fs::path(P(rel)).parent_path());
    std::ofstream(P(rel), std::ios::binary) << content;
    ::chmod(P(rel).c_str(), executable ? 0755 : 0644);
  }
  // Runs a shell command and returns its output and error text together. `status` gets the exit
  // code, or -1 when the command ended in another way; it is left untouched when the pipe cannot
  // be opened, so callers start it at -1.
  static std::string Output(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int rc = ::pclose(pipe);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
  }
  // Every "section|name=value" line of an INI file, as configparser reads it.
  static std::string ConfigParserDump(const std::string& file) {
    // The raw parser leaves '%' in values alone, strict=False accepts repeated sections and names,
    // and the identity for optionxform keeps the names' case, which configparser would otherwise
    // turn to lower case.
    return Output(
        "/usr/bin/python3 -c \"import configparser,sys\n"
        "c=configparser.RawConfigParser(strict=False); c.optionxform=str; c.read(sys.argv[1])\n"
        "for s in c.sections():\n"
        "  for k,v in c.items(s): print(s+'|'+k+'='+v)\" '" +
        file + "'");
  }
  std::string Desktop() const { return P("home/Desktop/"); }
  // Lies below the XDG_DATA_HOME set in SetUp and changes with it.
  std::string CommonFiles() const { return P("home/data/Corvalen/"); }

  // A server's suite folder: two programs, a library, the archive of the
  // shared files, demonstration data, models and its configuration.
  void MakeServer() {
    // Some of this must not reach the workstation: "readme.txt", "GlobalParams" and "ModelPath"
    // are there so that the tests can find them missing afterwards. The programs carry the
    // executable bit.
    Write("server/bin/pagemender", "#!/bin/sh\n", true);
    Write("server/bin/tidewell", "#!/bin/sh\n", true);
    Write("server/bin/TextFileFeed.so", "lib");
    Write("server/bin/readme.txt", "not copied");
    Write("server/site/Common/Uninstall", "#!/bin/sh\n", true);
    Write("server/site/System/Quillcore41.so", "control");
    Write("server/site/System/Quillcore41_packages.so", "packages");
    // Packs what lies in the two folders at this moment, so it has to come after the three files
    // above.
    PackLocalDat(P("server/bin/Local.dat"), P("server/site/Common"), P("server/site/System"));
    Write("server/demo/Data/Sales.txt", "a;b\n");
    Write("server/Models/Classic.mod", "model");
    // "Demo" points into the server's own folder, which lets a local installation show that it
    // turns the path to the copy, and a remote one that it keeps it.
    Write("server/bin/Lumidesk.ini",
          "[General]\nUserLanguage=fr\nModelPath=/srv/models\n\n"
          "[GlobalParams]\nSecret=1\n\n"
          "[DataConnectors\\TextFile]\nDemo=" +
              P("server/") +
              "demo/Data/Sales.txt\n\n"
              "[pagemender\\Options]\nZoom=100\n\n"
              "[Labels]\nOne=1\n");
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(PagemenderSetup, SectionFamiliesAndControlLibraries) {
  // The first part of a section name decides, whatever its case, and it must match as a whole:
  // "GeneralSettings" does not count as "General". No root means that the section is not carried
  // over, as with "GlobalParams".
  const struct {
    const char* section;
    std::optional<TConfigRoot> root;
  } families[] = {
      {"General", crMachine},
      {"general", crMachine},
      {"DataConnectors\\TextFile", crMachine},
      {"LANGUAGES", crMachine},
      {"Pagemender\\Options", crNewUser},
      {"Tidewell", crNewUser},
      {"Labels", crNewUser},
      {"GlobalParams", std::nullopt},
      {"GeneralSettings", std::nullopt},
  };
  for (const auto& f : families) EXPECT_EQ(FamilyRoot(f.section), f.root) << f.section;
  // The accepted names have digits alone between "Quillcore" and ".so", in any case. No digits, a
  // letter after them, a suffix such as "_packages" or a further ".1" all rule a library out.
  const struct {
    const char* name;
    bool control;
  } libraries[] = {
      {"Quillcore41.so", true},   {"QUILLCORE5.SO", true}, {"Quillcore41_packages.so", false},
      {"Quillcore41c.so", false}, {"Quillcore.so", false}, {"lib/Quillcore41.so.1", false}};
  for (const auto& l : libraries) EXPECT_EQ(IsControlLibrary(l.name), l.control) << l.name;
}

// A crafted archive is refused whole: nothing lands anywhere.
TEST_F(PagemenderSetup, LocalDatIsCheckedBeforeAnythingIsWritten) {
  Write("c/Uninstall", "#!/bin/sh\n", true);
  Write("s/Quillcore41.so", "control");
  PackLocalDat(P("good.dat"), P("c"), P("s"));
  const auto entries = ZipReadEntries(P("good.dat"), 1 << 20);
  ASSERT_TRUE(entries);
  // The manifest of the good archive is taken over unchanged, so that in the row "wrong sum" the
  // content of one file is the single difference from an archive that is accepted.
  const auto manifest = [&] {
    for (const auto& [name, data] : *entries)
      if (name == kLocalDatManifest) return data;
    return std::string();
  }();
  const std::string zeros(64, '0');
  // The first three rows list their file in a manifest of their own, so the file is not simply
  // unlisted. The row "unlisted" does the reverse: "Common/x" is there, but the manifest names the
  // two files of the good archive.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
  } bad[] = {
      {"parent", {{"Common/../../x", "x"}, {kLocalDatManifest, zeros + "  Common/../../x\n"}}},
      {"absolute", {{"/tmp/x", "x"}, {kLocalDatManifest, zeros + "  /tmp/x\n"}}},
      {"other folder", {{"Bin/x", "x"}, {kLocalDatManifest, zeros + "  Bin/x\n"}}},
      {"no manifest", {{"Common/x", "x"}}},
      {"unlisted", {{"Common/x", "x"}, {kLocalDatManifest, manifest}}},
      {"wrong sum",
       {{"Common/Uninstall", "changed"},
        {"System/Quillcore41.so", "control"},
        {kLocalDatManifest, manifest}}},
  };
  for (const auto& b : bad) {
    ASSERT_TRUE(ZipWriteEntries(P("bad.dat"), b.entries)) << b.what;
    std::string detail;
    // The error names the archive as its detail, not the entry inside it, so the user learns which
    // file to replace.
    EXPECT_EQ(ErrorOf([&] { UnpackLocalDat(P("bad.dat"), P("out/c"), P("out/s")); }, &detail),
              Msg::FileCorrupted)
        << b.what;
    EXPECT_EQ(detail, P("bad.dat"));
    // The target folders must not even be created: the whole archive is checked before the first
    // write, also when its earlier entries are in order.
    EXPECT_FALSE(fs::exists(P("out"))) << b.what;
    EXPECT_FALSE(fs::exists(Folder() + "/../x")) << b.what;
  }
  // The unchanged archive goes through the same call, which shows that the refusals above come
  // from the changed entries and not from the way the test unpacks.
  const TLocalDatContents contents = UnpackLocalDat(P("good.dat"), P("out/c"), P("out/s"));
  EXPECT_EQ(contents.Controls, std::vector<std::string>{"Quillcore41.so"});
  EXPECT_TRUE(contents.Uninstaller);
  EXPECT_EQ(ReadFile(P("out/s/Quillcore41.so")), "control");
  // The uninstaller has to come out executable, as it is started as a program.
  EXPECT_EQ(::access(P("out/c/Uninstall").c_str(), X_OK), 0);
}

TEST_F(PagemenderSetup, LocalInstallationCopiesWritesByFamiliesAndPlacesLaunchers) {
  MakeServer();
  TWorkstationJob job;
  job.Suite = P("server");
  job.Local = true;
  job.LocalFolder = P("local");  // typed without its trailing '/'
  job.VersionText = "4.1";
  std::vector<std::string> steps;
  // The steps are collected to check their order as well: the copying is reported before the
  // configuration.
  job.Step = [&](const std::string& step) { steps.push_back(step); };
  EXPECT_EQ(RunWorkstationInstallation(job), P("local/"));
  EXPECT_EQ(steps, (std::vector<std::string>{LangStr(Msg::LocalInstallCopying),
                                             LangStr(Msg::LocalInstallConfiguring)}));

  // Programs and libraries of "bin" are copied, and the control, which came in the archive, lands
  // in "lib" and not in "System".
  for (const char* copied :
       {"local/bin/pagemender", "local/bin/tidewell", "local/bin/TextFileFeed.so",
        "local/demo/Data/Sales.txt", "local/Models/Classic.mod", "local/lib/Quillcore41.so"})
    EXPECT_TRUE(fs::exists(P(copied))) << copied;
  // A file in "bin" that is neither program nor library stays behind, and so does the archive,
  // whose content has been unpacked.
  for (const char* absent : {"local/bin/readme.txt", "local/bin/Local.dat"})
    EXPECT_FALSE(fs::exists(P(absent))) << absent;
  EXPECT_TRUE(fs::exists(CommonFiles() + "Uninstall"));
  // The control's bus service names the copy in the system folder.
  EXPECT_NE(ReadFile(install::ControlServiceFile(install::ControlBusName("Quillcore41.so")))
                .find(P("local/lib/Quillcore41.so")),
            std::string::npos);

  const std::string dump = ConfigParserDump(P("local/bin/Lumidesk.ini"));
  // "Path" names the copy while "ServerPath" still names the source, and "Demo" moves from the
  // server's folder to the local one. The line end added in the search makes a value match as a
  // whole, so "Zoom=1000" would not pass for "Zoom=100".
  for (const std::string& line :
       {std::string("General|UserLanguage=fr"), "General|Path=" + P("local"),
        "General|ServerPath=" + P("server"),
        "DataConnectors\\TextFile|Demo=" + P("local/") + "demo/Data/Sales.txt",
        std::string("pagemender\\Options|Zoom=100"), std::string("Labels|One=1")})
    EXPECT_NE(dump.find(line + "\n"), std::string::npos) << line << "\n" << dump;
  // "ModelPath" is left out although the rest of its section "General" is carried over;
  // "GlobalParams" is missing as a whole section.
  for (const char* absent : {"GlobalParams", "ModelPath"})
    EXPECT_EQ(dump.find(absent), std::string::npos) << absent;

  // The launchers' names come from the language library bound in SetUp, so the files are looked up
  // by the same messages that named them.
  for (const std::string& name : {LangStr(Msg::ShortcutPagemender), LangStr(Msg::ShortcutTidewell),
                                  LangStr(Msg::ShortcutUninstall)}) {
    const std::string file = Desktop() + name + ".desktop";
    int status = -1;
    const std::string said = Output("desktop-file-validate '" + file + "'", &status);
    EXPECT_EQ(status, 0) << name << ": " << said;
  }
  // The server's "bin" holds two programs, and a launcher is placed for a program that is there,
  // so this one must be missing.
  EXPECT_FALSE(fs::exists(Desktop() + LangStr(Msg::ShortcutQuillory) + ".desktop"));
  std::string target, arguments;
  install::ReadShortcut(Desktop() + LangStr(Msg::ShortcutPagemender) + ".desktop", target, 1024,
                        arguments, 1024);
  EXPECT_EQ(target, P("local/bin/pagemender"));
  install::ReadShortcut(Desktop() + LangStr(Msg::ShortcutUninstall) + ".desktop", target, 1024,
                        arguments, 1024);
  // The uninstaller's launcher passes the configuration file of this installation as its argument.
  EXPECT_EQ(arguments, P("local/bin/Lumidesk.ini"));
  const IniFile manifest(install::UninstallManifest("Corvalen_Pagemender"));
  // The entry holds the folder without its trailing '/', although the installation returned it
  // with one.
  EXPECT_EQ(manifest.ReadString("Uninstall", "Path", ""), P("local"));
}

TEST_F(PagemenderSetup, RemoteInstallationWritesTheRegistryOnly) {
  MakeServer();
  // A launcher of the server's retoucher under another caption is replaced.
  install::CreateShortcut(Desktop() + "Old retoucher", P("server/bin/pagemender"), "", "", 0);
  ASSERT_TRUE(fs::exists(Desktop() + "Old retoucher.desktop"));
  TWorkstationJob job;
  // Given with a trailing '/' this time; the returned folder keeps it, while the "Path" and
  // "ServerPath" written below do not have it.
  job.Suite = P("server/");
  EXPECT_EQ(RunWorkstationInstallation(job), P("server/"));
  EXPECT_FALSE(fs::exists(CommonFiles() + "Uninstall"));
  const TConfig registry(qyStandardConfigPath);
  // An empty value stands for one that was not written. "Demo" keeps the server's path, since a
  // remote installation works on the server's files and copies none.
  const struct {
    TConfigRoot root;
    const char* key;
    const char* name;
    std::string value;
  } rows[] = {
      {crMachine, "", "Path", P("server")},
      {crMachine, "", "ServerPath", P("server")},
      {crMachine, "", "UserLanguage", "fr"},
      {crMachine, "", "ModelPath", ""},
      {crMachine, "DataConnectors\\TextFile", "Demo", P("server/") + "demo/Data/Sales.txt"},
      {crNewUser, "pagemender\\Options", "Zoom", "100"},
      {crMachine, "GlobalParams", "Secret", ""},
  };
  for (const auto& r : rows)
    EXPECT_EQ(registry.ReadValue({r.root, r.key}, r.name, false), r.value) << r.key << r.name;
  EXPECT_TRUE(fs::exists(Desktop() + LangStr(Msg::ShortcutPagemender) + ".desktop"));
  EXPECT_FALSE(fs::exists(Desktop() + "Old retoucher.desktop"));
}

TEST_F(PagemenderSetup, FailuresRaiseTheirMessages) {
  MakeServer();
  fs::remove(P("server/bin/Local.dat"));
  TWorkstationJob job;
  job.Suite = P("server");
  job.Local = true;
  job.LocalFolder = P("local");
  EXPECT_EQ(ErrorOf([&] { RunWorkstationInstallation(job); }), Msg::FileNotFound);
  Write("file", "x");
  // A folder cannot be made below a plain file. The archive is still missing too, so this error
  // also shows that the folder is created before the archive is looked for.
  job.LocalFolder = P("file/sub");
  EXPECT_EQ(ErrorOf([&] { RunWorkstationInstallation(job); }), Msg::CantCreateDirectory);
  std::ifstream in(std::string(TEST_DATA_DIR) + "/mountinfo");
  const std::string mountinfo{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A folder need not exist to be judged, as the mount above it counts. "/srv/suite/local/../x" is
  // resolved to "/srv/suite/x" and so lies on the network, while "/srv/suite/local" is a local
  // mount inside the network one and wins by its depth. An empty text is refused without being
  // called a network folder.
  const struct {
    std::string text;
    bool ok, network;
  } folders[] = {{"", false, false},
                 {"/", true, false},
                 {"/srv", true, false},
                 {"/srv/suite/new/folder", false, true},
                 {"/srv/suite/local/../x", false, true},
                 {"/srv/suite/local/Lumidesk", true, false},
                 {"/home/ann/remote/x", false, true},
                 {"/mnt/office share", false, true}};
  for (const auto& f : folders) {
    const TLocalFolderCheck check = CheckLocalFolder(f.text, mountinfo);
    EXPECT_EQ(check.OkEnabled, f.ok) << f.text;
    EXPECT_EQ(check.Network, f.network) << f.text;
  }
}

// ----- The site finalisation

TEST_F(PagemenderSetup, PlaceholdersAndLayout) {
  // The colon of a drive letter makes a fourth part, so such a text is no placeholder. An empty
  // third part is accepted and simply proposes nothing, and the keyword may be in any case.
  const struct {
    const char* text;
    bool shown, file;
    const char* label;
    const char* proposed;
  } rows[] = {
      {"<PATH:Ventes:C:/ventes>", false, false, "", ""},  // four parts
      {"<Path:Ventes:/srv/ventes>", true, false, "Ventes", "/srv/ventes"},
      {"<file:Stock:>", true, true, "Stock", ""},
      {"<FILE:Stock>", false, false, "", ""},
      {"<LumideskPath>/data", false, false, "", ""},
      {"C:/data", false, false, "", ""},
  };
  for (const auto& r : rows) {
    const auto p = ParsePlaceholder(r.text);
    ASSERT_EQ(p.has_value(), r.shown) << r.text;
    // Nothing to compare when the text is no placeholder; going on would read an empty optional.
    if (!p) continue;
    EXPECT_EQ(p->File, r.file) << r.text;
    EXPECT_EQ(p->Label, r.label) << r.text;
    EXPECT_EQ(p->Proposed, r.proposed) << r.text;
  }
  // For one path with the reports shown: the panel takes 60 + 36 = 96, the form 80 + 8 for the
  // group, 96 + 8 for the panel and 120 for the rest, 312 in all. The panel's top is counted from
  // below: 312 - 96 - 54 = 162.
  const struct {
    bool reports;
    int placeholders, scroll, paths, form, top;
  } layouts[] = {{false, 0, 0, 0, 120, 66},
                 {true, 1, 60, 96, 80 + 8 + 104 + 120, 312 - 96 - 54},
                 {false, 6, 240, 276, 404, 74}};
  for (const auto& l : layouts) {
    // The group's height of 80 is passed for hidden reports too, and must then add nothing to the
    // form.
    const TFinaliseLayout got = FinaliseLayout(l.reports, 80, l.placeholders);
    EXPECT_EQ(got.ScrollHeight, l.scroll);
    EXPECT_EQ(got.PathsHeight, l.paths);
    EXPECT_EQ(got.FormHeight, l.form);
    EXPECT_EQ(got.PathsTop, l.top);
  }
  // A name alone is not enough, but a relative folder with its '/' is.
  for (const auto& [text, holds] : {std::pair<const char*, bool>{"", false},
                                    {"Sales.txt", false},
                                    {"/srv/Sales.txt", true},
                                    {"data/", true}})
    EXPECT_EQ(HoldsPath(text), holds) << text;
}

// Adds a site with open placeholders to the fixture and a job with a valid path for each of them;
// the tests then spoil single values to reach the cases they want.
class SiteFinalisation : public PagemenderSetup {
 protected:
  // A user site as the site builder leaves it, with six database paths to give.
  void MakeSite() {
    Write("site/bin/pagemender", "#!/bin/sh\n", true);
    Write("site/Reports/Sales.qnd", "report");
    Write("site/Common/Uninstall", "#!/bin/sh\n", true);
    Write("site/System/Quillcore41.so", "control");
    // "Memory" holds the suite placeholder and not a database path, so it is resolved with the
    // suite folder and must not be counted among the six paths to give.
    std::string connectors = "[DataConnectors]\nMemory=<LumideskPath>/data\n";
    // Odd numbers ask for a file, even ones for a folder, and all propose nothing: "Feed1" gets
    // "Db=<File:Base1:>".
    for (int i = 0; i < 6; ++i)
      connectors += "\n[DataConnectors\\Feed" + std::to_string(i) + "]\nDb=<" +
                    (i % 2 ? "File" : "Path") + ":Base" + std::to_string(i) + ":>\n";
    // "Log" writes the placeholder in capitals and inside a longer value, so the replacement has
    // to ignore case and keep the "/log" after it.
    Write("site/bin/Lumidesk.ini",
          "[General]\nAutoInstall=1\nPath=<LumideskPath>\nLog=<LUMIDESKPATH>/log\n\n" + connectors);
    // The kinds follow the same odd and even rule as the placeholders. The even folders get a file
    // "keep" because Write makes folders by way of the files in them.
    for (int i = 0; i < 6; ++i)
      Write("data/" + std::to_string(i) + (i % 2 ? "/base.db" : "/keep"), "x");
  }
  TFinaliseJob Job(const TConfig& store) {
    TFinaliseJob job;
    job.Suite = SiteSuiteOfProgram(P("site/bin/pagemender"));
    // The job keeps a pointer, so the caller's store has to outlive it.
    job.Store = &store;
    job.ReportsVisible = DirExists(job.Suite + "/Reports");
    job.ReportDir = P("mine/Reports");
    job.Placeholders = CollectDataPaths(store, "DataConnectors");
    // Values belong to the placeholders by their position. Six are filled in whatever was
    // collected, so a caller with fewer placeholders left has to replace the list.
    for (int i = 0; i < 6; ++i)
      job.Values.push_back(P("data/" + std::to_string(i) + (i % 2 ? "/base.db" : "")));
    return job;
  }
};

TEST_F(SiteFinalisation, RunsOnceEveryPathIsGiven) {
  MakeSite();
  ASSERT_TRUE(ResolveSuitePlaceholder(P("site/bin/Lumidesk.ini"), P("site")));
  // The first call has replaced the placeholder in "Path", so the second finds nothing to do and
  // says so.
  EXPECT_FALSE(ResolveSuitePlaceholder(P("site/bin/Lumidesk.ini"), P("site")));
  const TConfig store(P("site/bin/Lumidesk.ini"));
  EXPECT_EQ(store.ReadValue({crMachine, ""}, "Path", false), P("site"));
  EXPECT_EQ(store.ReadValue({crMachine, ""}, "Log", false), P("site") + "/log");
  EXPECT_EQ(store.ReadValue({crMachine, "DataConnectors"}, "Memory", false), P("site") + "/data");

  TFinaliseJob job = Job(store);
  ASSERT_EQ(job.Placeholders.size(), 6u);
  EXPECT_EQ(job.Placeholders[1].Key, "DataConnectors\\Feed1");
  EXPECT_TRUE(job.Placeholders[1].File);
  EXPECT_EQ(job.Placeholders[1].Label, "Base1");
  // One path left out: everything but the paths' end is done, "AutoInstall" stays.
  const std::string last = job.Values[5];
  // A bare name has no folder part, so it counts as a path not given and raises no missing-file
  // error.
  job.Values[5] = "base.db";
  EXPECT_EQ(CheckDataPaths(job), 1);
  EXPECT_FALSE(Finalise(job));
  EXPECT_EQ(store.ReadValue({crMachine, ""}, "AutoInstall", false), "1");
  // The report has moved and its old folder is gone, though one path is still open: this work does
  // not wait for the paths.
  EXPECT_TRUE(fs::exists(P("mine/Reports/Sales.qnd")));
  EXPECT_FALSE(fs::exists(P("site/Reports")));
  EXPECT_EQ(store.ReadValue({crUser, ""}, "DefaultReportDir", false), P("mine/Reports"));
  EXPECT_TRUE(fs::exists(P("site/lib/Quillcore41.so")));
  EXPECT_TRUE(fs::exists(CommonFiles() + "Uninstall"));
  for (const char* gone : {"site/System", "site/Common"}) EXPECT_FALSE(fs::exists(P(gone)));
  // The launchers come last, once the site can be used, and so are not there yet.
  EXPECT_FALSE(fs::exists(Desktop() + LangStr(Msg::ShortcutPagemender) + ".desktop"));
  // The archive for the workstations holds the shared files and their sums.
  const TLocalDatContents packed = UnpackLocalDat(P("site/bin/Local.dat"), P("c"), P("s"));
  EXPECT_TRUE(packed.Uninstaller);
  EXPECT_EQ(packed.Controls, std::vector<std::string>{"Quillcore41.so"});
  const IniFile manifest(install::UninstallManifest("Corvalen_Pagemender"));
  // The uninstall entry names the controls, so that an uninstallation knows which ones to
  // unregister.
  EXPECT_EQ(manifest.ReadString("Uninstall", "Unregister", ""), "Quillcore41.so");

  // Again, asking for the path left: the folders already handled are skipped.
  const std::vector<std::string> given = job.Values;
  // Collected anew from the store: the five paths given in the first run have replaced their
  // placeholders, which leaves "Feed5" as the single one.
  job = Job(store);
  job.ReportsVisible = false;
  ASSERT_EQ(job.Placeholders.size(), 1u);
  job.Values = {last};
  EXPECT_EQ(CheckDataPaths(job), 0);
  EXPECT_TRUE(Finalise(job));
  EXPECT_EQ(store.ReadValue({crMachine, ""}, "AutoInstall", false), "");
  // The first five values come from the first run and must have outlived the second. The sixth is
  // the late one, since the list of the first run still holds the bare name in its place.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(store.ReadValue({crMachine, "DataConnectors\\Feed" + std::to_string(i)}, "Db", false),
              i < 5 ? given[i] : last);
  EXPECT_TRUE(CollectDataPaths(store, "DataConnectors").empty());
  int status = -1;
  Output("desktop-file-validate '" + Desktop() + LangStr(Msg::ShortcutPagemender) + ".desktop'",
         &status);
  EXPECT_EQ(status, 0);
}

TEST_F(SiteFinalisation, TypedPathsMustExist) {
  MakeSite();
  const TConfig store(P("site/bin/Lumidesk.ini"));
  TFinaliseJob job = Job(store);
  job.Values[0] = P("nowhere");
  EXPECT_EQ(ErrorOf([&] { CheckDataPaths(job); }), Msg::DirectoryNotFound);
  // Built anew so that the wrong folder of the first case does not raise again before the file is
  // reached. Position 1 is a file placeholder, position 0 a folder, hence the two different
  // errors.
  job = Job(store);
  job.Values[1] = P("data/1/none.db");
  EXPECT_EQ(ErrorOf([&] { CheckDataPaths(job); }), Msg::FileNotFound);
}

// A typed existing folder or file becomes the form every computer of the site
// reads: absolute and without "." or ".." (this computer publishes no shares,
// so the folder is reached by its own name); anything else stays as typed.
TEST_F(SiteFinalisation, TypedPathsTakeTheFormTheSiteReads) {
  MakeSite();
  const fs::path was = fs::current_path();
  // The relative cases are resolved against the current folder, which belongs to the whole process
  // and is therefore put back at the end.
  fs::current_path(P("data"));
  // A trailing '/' is kept, as in "0/". A path already in its final form gives an empty result,
  // and so does one of the wrong kind: "1/base.db" when a folder is asked for, or "0" when a file
  // is. A text ending in ".." waits for more typing, although the folder it names exists.
  const struct {
    std::string typed;
    bool file;
    std::string shown;  // empty: left as typed
  } cases[] = {{"0", false, P("data/0")},
               {"0/", false, P("data/0") + "/"},
               {P("data/1/../0"), false, P("data/0")},
               {P("data/./0"), false, P("data/0")},
               {"1/base.db", true, P("data/1/base.db")},
               {P("data/3/./base.db"), true, P("data/3/base.db")},
               {P("data/0"), false, ""},
               {P("data/1/base.db"), true, ""},
               {"1/base.db", false, ""},
               {"0", true, ""},
               {"nowhere", false, ""},
               {P("data/0/.."), false, ""},
               {P("data/0/."), false, ""},
               {"//server/share/data", false, ""},
               {"", false, ""}};
  for (const auto& c : cases) EXPECT_EQ(SharedFormOfTypedPath(c.typed, c.file), c.shown) << c.typed;
  fs::current_path(was);
}

TEST_F(SiteFinalisation, NewerFilesAreKept) {
  Write("from/a", "new a");
  Write("from/b", "new b");
  Write("from/.hidden", "h");
  Write("from/sub/c", "c");
  Write("to/a", "old a");
  Write("to/b", "newer b");
  const auto now = fs::file_time_type::clock::now();
  // The times are set by hand, as files written one after the other may be too close to tell
  // apart. "a" is an hour older in the target and gets replaced; "b" is an hour newer there and
  // stays.
  fs::last_write_time(P("to/a"), now - std::chrono::hours(2));
  fs::last_write_time(P("from/a"), now - std::chrono::hours(1));
  fs::last_write_time(P("from/b"), now - std::chrono::hours(1));
  fs::last_write_time(P("to/b"), now);
  CopyNewerFiles(P("from"), P("to"));
  EXPECT_EQ(ReadFile(P("to/a")), "new a");
  EXPECT_EQ(ReadFile(P("to/b")), "newer b");
  EXPECT_FALSE(fs::exists(P("to/.hidden")));
  EXPECT_FALSE(fs::exists(P("to/sub")));
  // The source goes as a whole, with the hidden file and the sub-folder that were not copied, so
  // what they held is lost.
  EXPECT_FALSE(fs::exists(P("from")));
}

}  // namespace
}  // namespace qy::testing
