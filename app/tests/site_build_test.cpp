// Building user and web sites into a temporary suite folder: the tree, the
// configuration file read back by Python's configparser, protected reports,
// the sample page checked by Python's html.parser and xmllint, and bad
// input that must not write outside the site.
#include "app/site_build.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "lib/file_script.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/strings/libraries.h"
#include "lib/tests/test_support.h"
#include "lib/zip/zip.h"
#include "platform/spawn.h"
#include "platform/utf8.h"

namespace qy::site {
namespace {

namespace fs = std::filesystem;

// Each test gets its own miniature suite in a temporary folder, and a source whose callbacks are
// answered here instead of by dialogs. A test may alter the files or swap a callback before
// building; the progress lines and warnings gathered in the fixture are then part of what it
// checks.
class SiteBuild : public testing::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    // The trailing slash matters: the paths below are made by plain concatenation.
    suite_ = P("suite") + "/";
    // The contents are placeholders. The build copies these files without running them, so the
    // tests only ask which ones arrive.
    for (const char* name :
         {"TextFileFeed.so", "MemoryFeed.so", "OdbcFeed.so", "XmlFeed.so", "qybar.so", "pagemender",
          "tidewell", "training", "pressvane", "taskclock", "Quillcore41s.so"})
      Write("bin/" + std::string(name), "program");
    Write("lang/fr/qylang.so", "texts");
    ASSERT_TRUE(
        ZipWriteEntries(suite_ + "lang/fr/Pressvane.dat", {{"Template.htm", "<html></html>"},
                                                           {"Sample_Template.htm", "t"},
                                                           {"Sample_Template_Logo.gif", "g"},
                                                           {"Sample_Index.htm", "<html></html>"}}));
    Write("Demo/Data/Tx_Demo/Clients.txt", "Nom\nDupont\n");
    // Each dictionary names the other as its ancestor, so following the chain must stop at one
    // already taken, with both copied.
    Write("Dic/Tx_Demo.dic", "DICTIONARY\nVersion=1\nANCESTOR=_Global\n");
    Write("Dic/_Global.dic", "DICTIONARY\nVersion=1\nANCESTOR=Tx_Demo\n");  // a loop
    fs::create_directories(suite_ + "Favorites/Live/Ventes");
    for (const char* name : {"Invoices.qnd", "SalesByRegion.qnd"})
      fs::copy_file(std::string(LUMI_PROJECT_DIR) + "/demo/" + name,
                    suite_ + "Favorites/Live/Ventes/" + name);
    // Tx_Demo lies inside the suite, so its path can be rewritten for the site. Its stored login,
    // custom location and the connector's capabilities must follow it into the site's
    // configuration.
    Write("machine.ini",
          "[DataConnectors\\TextFile\\Databases]\nTx_Demo=" + suite_ + "Demo/Data/Tx_Demo\n" +
              "Ventes=/nonexistent/ventes\n"
              "[DataConnectors\\TextFile\\Databases\\Tx_Demo]\nQuote=\"\nLogin=marie,\n"
              "[DataConnectors\\TextFile\\Databases\\Tx_Demo\\CustomLocations]\nClients=/srv/c\n"
              "[DataConnectors\\TextFile\\Capabilities]\nJoins=1\n");
    // Created after the file is written, so the configuration has its contents to read.
    machine_ = std::make_unique<TConfig>(suite_ + "machine.ini");

    source_.Suite = suite_;
    source_.Bin = suite_ + "bin/";
    source_.UserLanguage = "fr";
    source_.Languages = {{"fr", "Français"}};
    source_.Machine = machine_.get();
    source_.PaperSize = "A4,Portrait";
    source_.Unit = "Cm";
    // The two parameters differ in their fourth field: the one marked "system" must not reach the
    // site, the ADMIN one must.
    source_.GlobalParams = {{"Taux", "Taux de TVA", "Float", "ADMIN", "20"},
                            {"Today", "", "DateTime", "system", "x"}};
    source_.ExpandPortable = [this](const std::string& name) {
      std::string s = name;
      // The prefix is 11 characters long, so "[Favorites]/Live" becomes the suite folder followed
      // by "Favorites/Live".
      if (s.rfind("[Favorites]", 0) == 0) s = suite_ + "Favorites" + s.substr(11);
      return s;
    };
    // The return value says whether the connector is known. The level given here comes back as
    // MaxLevel in the configuration, and a name such as "Oracle" is refused.
    source_.ConnectorInfo = [](const std::string& connector, std::string& description, int& level) {
      description = connector + " connector";
      level = 3;
      return connector == "TextFile" || connector == "Memory" || connector == "ODBC";
    };
    // ODBC alone asks for a login, which a web site cannot do; the refusal test relies on it.
    source_.LoginRequired = [](const std::string& connector, const std::string&) {
      return connector == "ODBC";
    };
    source_.Progress = [this](const std::string& line) { memo_ += line + "\n"; };
    // Agrees to every question by default; the test of a kept site replaces it with a refusal.
    source_.Ask = [](const std::string&) { return true; };
    source_.Warn = [this](const std::string& text) { warnings_ += text + "\n"; };
  }
  // Takes a path relative to the suite and creates its folders. The stream is a temporary, so the
  // file is closed and complete when the call returns.
  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories(fs::path(suite_ + rel).parent_path());
    std::ofstream(suite_ + rel, std::ios::binary) << text;
  }
  std::string Python(const std::string& script, const std::vector<std::string>& args) {
    const std::string out = P("python.txt");
    // With -c, the output path becomes sys.argv[1] and the caller's arguments start at
    // sys.argv[2]. The script writes to a file because only the exit status is looked at here.
    std::vector<std::string> argv{"/usr/bin/python3", "-c", script, out};
    argv.insert(argv.end(), args.begin(), args.end());
    // The marker differs from any expected value, so a failed script fails the comparison instead
    // of passing as empty text.
    if (RunProgram(argv) != 0) return "<python failed>";
    return ReadFile(out);
  }
  std::string IniValue(const std::string& file, const std::string& section,
                       const std::string& name) {
    return Python(
        "import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None,delimiters=('=',),strict=True)\n"
        "c.optionxform=str\nc.read(sys.argv[2],encoding='utf-8')\n"
        "open(sys.argv[1],'w').write(c.get(sys.argv[3],sys.argv[4],fallback='<none>'))\n",
        {file, section, name});
  }

  std::string suite_;
  std::unique_ptr<TConfig> machine_;
  TSiteSource source_;
  std::string memo_, warnings_;
};

TEST_F(SiteBuild, UserSiteHasItsTreeAConfigurationAndProtectedReports) {
  TSiteChoices c;
  c.Reports = {"[Favorites]/Live/Ventes/*.qnd"};
  c.Protect = true;
  c.Password = "SECRET";
  // The second row is blank, as an unfilled line would be, and must not stop the build.
  c.Databases = {{"TextFile", "Tx_Demo"}, {"", ""}};
  c.Api = apiFlat;
  c.WithBrowser = true;
  ASSERT_TRUE(BuildSiteOrRaise(c, source_)) << memo_;
  const TSiteFolders f = SiteFolders(suite_, skUser);
  // Covers programs, texts, the report, both looped dictionaries and the database's data.
  // MemoryFeed.so is expected although no chosen database uses it.
  for (const std::string& file :
       {f.Bin + "pagemender", f.Bin + "TextFileFeed.so", f.Bin + "MemoryFeed.so",
        f.Bin + "qybar.so", f.Lang("fr") + "qylang.so", f.System + "Quillcore41s.so",
        f.Reports + "Invoices.qnd", f.Dic + "Tx_Demo.dic", f.Dic + "_Global.dic",
        f.Base + "Demo/Data/Tx_Demo/Clients.txt"})
    EXPECT_TRUE(FileExists(file)) << file;
  EXPECT_FALSE(FileExists(f.Bin + "OdbcFeed.so"));  // no database of that connector

  const std::string ini = f.ConfigFile;
  struct stat st {};
  ASSERT_EQ(::stat(ini.c_str(), &st), 0);
  // Only the owner may read or write the file, which can hold stored logins such as the one above.
  EXPECT_EQ(st.st_mode & 0777, 0600U);
  // Paths inside the suite must appear with the literal "<LumideskPath>" in front, not with the
  // temporary folder, so the site does not depend on where it was built.
  const std::tuple<const char*, const char*, std::string> values[] = {
      {"General", "AutoInstall", "1"},
      {"General", "Path", "<LumideskPath>"},
      {"General", "Training", "1"},
      {"Tidewell", "DefaultPaperSize", "A4,Portrait"},
      {"Languages", "fr", "Français"},
      {"DataConnectors\\TextFile", "MaxLevel", "3"},
      {"DataConnectors\\TextFile\\Databases", "Tx_Demo", "<LumideskPath>/Demo/Data/Tx_Demo"},
      {"DataConnectors\\TextFile\\Databases\\Tx_Demo", "Login", "marie,"},
      {"DataConnectors\\TextFile\\Databases\\Tx_Demo\\CustomLocations", "Clients", "/srv/c"},
      {"DataConnectors\\TextFile\\Capabilities", "Joins", "1"},
      {"GlobalParams\\Taux", "Value", "20"},
      {"GlobalParams\\Today", "Value", "<none>"},  // the system's own parameters stay home
  };
  for (const auto& [section, name, value] : values)
    EXPECT_EQ(IniValue(ini, section, name), value) << section << "/" << name;
  // The memo names the database whose registration carries a stored login.
  EXPECT_NE(memo_.find("TextFile:Tx_Demo"), std::string::npos) << memo_;

  // Every copied report is protected with the password, its lines unchanged.
  const std::int32_t code = ERPW("SECRET", ERPWGuard(utf8::Length("SECRET")));
  for (const char* name : {"Invoices.qnd", "SalesByRegion.qnd"}) {
    TFileScript script(f.Reports + name, smRead);
    script.Open();
    EXPECT_EQ(script.Factor, code) << name;
    script.ReadRecord();
    // Read through the script class, the first line is clear text, while the raw bytes searched
    // below must not show "DOCUMENT".
    EXPECT_EQ(script.Line, "RESOURCES");
    EXPECT_EQ(ReadFile(f.Reports + name).find("DOCUMENT"), std::string::npos);
    // Protecting rewrites the copy, and no backup of the unprotected report may stay beside it.
    EXPECT_FALSE(FileExists(f.Reports + fs::path(name).stem().string() + ".~qn"));
  }
}

TEST_F(SiteBuild, AReportThatCannotBeProtectedFailsTheBuild) {
  // This file has no valid header, so it cannot be read as a report and makes the build fail.
  Write("Favorites/Live/Ventes/Broken.qnd", "not a report\n");
  Write("Favorites/Live/Ventes/Other.qnd", "");
  // The guard is the length of "OTHER", computed the same way as for the other passwords.
  const std::int32_t other = ERPW("OTHER", ERPWGuard(5));
  {
    // The code is given at creation, so what is written is protected from the start. The script is
    // closed before the build so that the whole file is there to copy.
    TFileScript script(suite_ + "Favorites/Live/Ventes/Other.qnd", smCreate, {}, other);
    script.Version = "4.11";
    script.Open();
    script.Line = "RESOURCES";
    script.WriteRecord();
    script.Close();
  }
  TSiteChoices c;
  c.Reports = {"[Favorites]/Live/Ventes/*.qnd", "[Favorites]/Live/Nothing/*.qnd"};
  c.Protect = true;
  c.Password = "SECRET";
  std::string detail;
  // The error names the failing file in its detail, and the same name must appear in the progress
  // text.
  EXPECT_EQ(ErrorOf([&] { BuildSiteOrRaise(c, source_); }, &detail), Msg::FileCorrupted);
  EXPECT_NE(detail.find("Broken.qnd"), std::string::npos);
  EXPECT_NE(memo_.find("Broken.qnd"), std::string::npos) << memo_;
  EXPECT_NE(memo_.find("Nothing"), std::string::npos) << memo_;  // a mask matching nothing
  // One protected with another password is kept, with its warning.
  EXPECT_NE(warnings_.find("Other.qnd"), std::string::npos);
  // The copy is opened in the site even though the build failed: it must be there and still carry
  // its own code, not the one for "SECRET".
  TFileScript kept(SiteFolders(suite_, skUser).Reports + "Other.qnd", smRead);
  kept.Open();
  EXPECT_EQ(kept.Factor, other);
}

TEST_F(SiteBuild, RealWebSiteSamplePageEscapesReportNames) {
  // The name mixes characters that are special in a URL, in an attribute and in HTML text, so each
  // place needs its own escaping.
  const std::string odd = "a&b c\"<d";
  Write("Favorites/Live/Ventes/" + odd + ".qnd", "Corvalen Report\nVersion=4.11\nRESOURCES\n");
  // A link inside the demonstration data leading out of it is not followed.
  fs::create_symlink(suite_ + "machine.ini", suite_ + "Demo/Data/Tx_Demo/escape.ini");
  TSiteChoices c;
  c.Kind = skWeb;
  // The odd name is given in full and is also matched by the mask; only the full name is expected
  // to give a link.
  c.Reports = {"[Favorites]/Live/Ventes/" + odd + ".qnd", "[Favorites]/Live/Ventes/*.qnd"};
  c.Databases = {{"TextFile", "Tx_Demo"}};
  ASSERT_TRUE(BuildSiteOrRaise(c, source_)) << memo_;
  const TSiteFolders f = SiteFolders(suite_, skWeb);
  EXPECT_TRUE(FileExists(f.Data + "Tx_Demo/Clients.txt"));
  EXPECT_FALSE(fs::exists(f.Data + "Tx_Demo/escape.ini"));
  EXPECT_TRUE(FileExists(f.Lang("fr") + "Template.htm"));
  EXPECT_TRUE(FileExists(f.Cgi + "pressvane"));
  EXPECT_EQ(IniValue(f.ConfigFile, "Pressvane", "DefaultTemplate"), "Template.htm");
  // A web site's databases are written with a leading "//" and a site-relative path, unlike the
  // user site's "<LumideskPath>" form. The server's own private database is registered beside the
  // chosen one.
  EXPECT_EQ(IniValue(f.ConfigFile, "DataConnectors\\TextFile\\Databases", "Pressvane"),
            "//Lumidesk/Private");
  EXPECT_EQ(IniValue(f.ConfigFile, "DataConnectors\\TextFile\\Databases", "Tx_Demo"),
            "//Data/Tx_Demo");
  // The configuration must not lie under the folder served to browsers.
  EXPECT_EQ(f.ConfigFile.rfind(f.Htdocs, 0), std::string::npos);

  const std::string sample = f.Htdocs + "Sample.htm";
  // Writes each link as its address, a bar and its text. The parser decodes entities, so the text
  // must come back exactly as the report name while the address keeps its percent codes.
  const std::string links = Python(
      "import html.parser,sys\n"
      "class P(html.parser.HTMLParser):\n"
      "  def __init__(s):\n    super().__init__(); s.out=[]; s.href=None\n"
      "  def handle_starttag(s,t,a):\n    s.href=dict(a).get('href') if t=='a' else s.href\n"
      "  def handle_data(s,d):\n    s.out.append((s.href or '')+'|'+d) if s.href else None\n"
      "  def handle_endtag(s,t):\n    s.href=None if t=='a' else s.href\n"
      "p=P(); p.feed(open(sys.argv[2],encoding='utf-8').read())\n"
      "open(sys.argv[1],'w').write('\\n'.join(p.out))\n",
      {sample});
  // In the address "&" is %26, the space %20, the quote %22 and "<" %3C; after the bar the plain
  // name is expected.
  EXPECT_NE(links.find("/cgi-bin/Pressvane.dll/run?report=a%26b%20c%22%3Cd|" + odd),
            std::string::npos)
      << links;
  EXPECT_EQ(links.find("*"), std::string::npos);  // masks give no link
  // Anything xmllint prints makes grep succeed and the shell exit with 1, so even a warning fails.
  // The path is passed as $0 rather than pasted into the command, which spares quoting it.
  EXPECT_EQ(
      RunProgram({"/bin/sh", "-c",
                  "xmllint --html --noout \"$0\" 2>&1 | grep -q . && exit 1; exit 0", sample}),
      0);
}

TEST_F(SiteBuild, SampleWebSiteAndRefusals) {
  TSiteChoices c;
  c.Kind = skWeb;
  // No report is listed: the pages come from the packed samples, and no Sample.htm is generated.
  c.WebSample = true;
  c.Databases = {{"TextFile", "Tx_Demo"}};
  ASSERT_TRUE(BuildSiteOrRaise(c, source_)) << memo_;
  const TSiteFolders f = SiteFolders(suite_, skWeb);
  EXPECT_TRUE(FileExists(f.Htdocs + "Sample_Index.htm"));
  // The template belongs with the language files, not among the served pages; only the index goes
  // to htdocs.
  EXPECT_FALSE(FileExists(f.Htdocs + "Sample_Template.htm"));
  EXPECT_FALSE(FileExists(f.Htdocs + "Sample.htm"));
  EXPECT_EQ(IniValue(f.ConfigFile, "Pressvane", "DefaultTemplate"), "Sample_Template.htm");

  // An unknown connector, a web database asking for a login, a kept site.
  const std::pair<std::pair<std::string, std::string>, int> refused[] = {
      {{"Oracle", "Prod"}, Msg::RequiredConnectorMissing},
      {{"ODBC", "Prod"}, Msg::WebDatabaseNeedsSavedLogin}};
  for (const auto& [row, message] : refused) {
    c.Databases = {row};
    EXPECT_EQ(ErrorOf([&] { BuildSiteOrRaise(c, source_); }), message) << row.first;
  }
  c.Databases = {{"TextFile", "../x"}};  // a dictionary name leading out is passed over
  Write("x.dic", "DICTIONARY\n");
  source_.Ask = [](const std::string&) { return false; };
  // Declining to replace the site is an ordinary outcome: the result is false and nothing is
  // thrown.
  EXPECT_FALSE(BuildSiteOrRaise(c, source_));
  EXPECT_TRUE(FileExists(f.Htdocs + "Sample_Index.htm"));  // the site kept as it was
  source_.Ask = [](const std::string&) { return true; };
  // The same choices build once the answer is yes, so the odd database name is skipped without
  // failing the build.
  ASSERT_TRUE(BuildSiteOrRaise(c, source_));
  // The two places checked are the site's base and root, where a name starting with "../" could
  // have put the file.
  EXPECT_FALSE(FileExists(f.Base + "x.dic"));
  EXPECT_FALSE(FileExists(f.Root + "x.dic"));
}

// The suite's own web pages (lang/fr/Pressvane.dat, packed at build time)
// make a sample site: the templates hold the tags the server fills, the
// sample pages land in htdocs, and xmllint reads every page.
TEST_F(SiteBuild, TheSuitesWebPagesMakeASampleSite) {
  // Overwriting is needed because the fixture has already written a small archive under this name,
  // and a plain copy would throw.
  fs::copy_file(std::string(LUMI_SUITE_DIR) + "/lang/fr/Pressvane.dat",
                suite_ + "lang/fr/Pressvane.dat", fs::copy_options::overwrite_existing);
  TSiteChoices c;
  c.Kind = skWeb;
  c.WebSample = true;
  c.Databases = {{"TextFile", "Tx_Demo"}};
  ASSERT_TRUE(BuildSiteOrRaise(c, source_)) << memo_;
  const TSiteFolders f = SiteFolders(suite_, skWeb);
  for (const char* name : {"Template.htm", "Sample_Template.htm"}) {
    const std::string page = f.Lang("fr") + name;
    ASSERT_TRUE(FileExists(page)) << name;
    std::ifstream in(page);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The tags must still be in the installed templates, so the build has to copy them without
    // filling them in.
    EXPECT_NE(text.find("<#PageTitle>"), std::string::npos) << name;
    EXPECT_NE(text.find("<#Report>"), std::string::npos) << name;
  }
  EXPECT_TRUE(FileExists(f.Lang("fr") + "Sample_Template_Logo.gif"));
  EXPECT_TRUE(FileExists(f.Htdocs + "Sample_Index.htm"));
  EXPECT_FALSE(FileExists(f.Htdocs + "Sample_Template.htm"));
  for (const std::string& page : {f.Lang("fr") + "Template.htm", f.Htdocs + "Sample_Index.htm"})
    EXPECT_EQ(
        RunProgram({"/bin/sh", "-c",
                    "xmllint --html --noout \"$0\" 2>&1 | grep -q . && exit 1; exit 0", page}),
        0)
        << page;
}

}  // namespace
}  // namespace qy::site
