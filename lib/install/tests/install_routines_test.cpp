// The installation routines under a private HOME: launchers checked by
// desktop-file-validate, file types asked back through xdg-mime, a bus
// service started by a private session bus, uninstall manifests, versions.
#include "lib/install/install_routines.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lib/shell/version_note.h"
#include "lib/tests/test_support.h"
#include "platform/ini_file.h"

// This test program's own version, for GetFileVersion.
LUMI_VERSION_NOTE(4, 12, 3, 2);

namespace fs = std::filesystem;

namespace qy::testing {
namespace {

using namespace qy::install;

// Runs each test with HOME and the XDG data and config folders inside the test's own folder, so
// launchers, services, file types and manifests land there and not in the desktop of whoever runs
// the tests. Child processes inherit these variables, which is how xdg-mime, gio and the private
// bus find the same files.
class InstallRoutines : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS"}) {
      const char* old = std::getenv(name);
      // A variable that was not set is kept as nullopt, so that TearDown unsets it instead of
      // leaving it set to an empty text. The value is copied because a later setenv may invalidate
      // the pointer from getenv.
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    ::setenv("HOME", Folder().c_str(), 1);
    ::setenv("XDG_DATA_HOME", P("data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", P("config").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    FoundationTest::TearDown();
  }
  void Write(const std::string& rel, const std::string& content, bool executable = false) {
    fs::create_directories(fs::path(P(rel)).parent_path());
    // The temporary stream is closed at the end of this statement, so a script is complete, and no
    // longer open for writing, before anything runs it. Existing content is replaced, which the
    // decoder test uses to change its script.
    std::ofstream(P(rel), std::ios::binary) << content;
    if (executable) ::chmod(P(rel).c_str(), 0755);
  }
  // What a command prints, and its exit status.
  static std::string Output(const std::string& command, int* status = nullptr) {
    std::string out;
    // Error output is merged in, so a check for empty output also fails on warnings. When the pipe
    // can't be opened `status` stays as the caller set it, which is why callers start it at -1.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int rc = ::pclose(pipe);
    // pclose gives a wait status, not an exit code; a command ended by a signal counts as -1.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
  }
  // Single quotes keep the shell from touching the '$', backslash and double quote in the test
  // paths. The path itself must hold no single quote.
  static std::string Quoted(const std::string& path) { return "'" + path + "'"; }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Targets and arguments with blanks, quotes, '%', '$' and backslashes go out
// as the Desktop Entry rules ask and come back as they went.
TEST_F(InstallRoutines, LaunchersPassTheValidatorAndReadBack) {
  const struct {
    const char* target;
    const char* arguments;
    const char* readBack;
  } cases[] = {
      {"bin/Quillory", "", ""},
      {"Program Files/bin/Tide well", "Corvalen_Quillory", "Corvalen_Quillory"},
      {"odd 100%/a$b\\c\"d", "\"two words\" -x", "\"two words\" -x"},
  };
  int n = 0;
  for (const auto& c : cases) {
    Write(c.target, "#!/bin/sh\n", true);
    // The name has no extension, so the launcher is expected under the same name with ".desktop"
    // added.
    const std::string link = P("menu/link" + std::to_string(++n));
    CreateShortcut(link, P(c.target), c.arguments, "", 3);
    const std::string file = link + ".desktop";
    ASSERT_TRUE(fs::exists(file)) << c.target;
    int status = -1;
    const std::string said = Output("desktop-file-validate " + Quoted(file), &status);
    EXPECT_EQ(status, 0) << c.target << "\n" << said;
    EXPECT_EQ(said, "") << c.target;
    std::string path, arguments;
    ReadShortcut(file, path, 255, arguments, 255);
    EXPECT_EQ(path, P(c.target));
    EXPECT_EQ(arguments, c.readBack);
    const IniDocument entry = IniDocument::Parse(ReadFile(file));
    std::string icon;  // the value with its backslashes escaped
    // The parsed entry gives the value as it stands in the file, so the single backslash of the
    // third target is expected as two.
    for (const char ch : P(c.target)) icon += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    EXPECT_EQ(entry.Value("Desktop Entry", "Icon"), icon) << "the target's icon";
    EXPECT_EQ(entry.Value("Desktop Entry", "X-Lumidesk-IconIndex"), "3");
  }
  // Both texts start non-empty, so the check proves that ReadShortcut clears them.
  std::string path = "x", arguments = "y";
  ReadShortcut(P("bin/Quillory"), path, 255, arguments, 255);
  EXPECT_EQ(path + arguments, "") << "a file that is not a launcher";
  // link2 belongs to the second case: "Corvalen_Quillory" cut at 4 characters is "Corv", and the
  // path keeps the first five characters of the test folder.
  ReadShortcut(P("menu/link2.desktop"), path, 5, arguments, 4);
  EXPECT_EQ(path + "|" + arguments, P("").substr(0, 5) + "|Corv");

  CreateShortcut(P("menu/none"), P("bin/missing"), "", "", 0);
  CreateShortcut(P("menu/named.link"), P("bin/Quillory"), "", P("icons/q.png"), 0);
  EXPECT_FALSE(fs::exists(P("menu/none.desktop")));
  EXPECT_TRUE(fs::exists(P("menu/named.link"))) << "a name with an extension keeps it";
  EXPECT_EQ(IniDocument::Parse(ReadFile(P("menu/named.link"))).Value("Desktop Entry", "Icon"),
            P("icons/q.png"));
}

// The bus starts the registered program by its full path, blanks and all;
// unregistering removes the service; bare names and missing files register
// nothing.
TEST_F(InstallRoutines, ControlServicesAreStartedByTheSessionBus) {
  const std::string host = P("lib dir/Quillcore41.ocx");
  // The script leaves the file "started" beside itself and exits without ever taking the bus name.
  // The start request therefore ends in an error, and the test looks for that file instead of at
  // the reply.
  Write("lib dir/Quillcore41.ocx", "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\nexit 3\n",
        true);
  const std::string bus = ControlBusName(host);
  EXPECT_EQ(bus, "org.corvalen.Lumidesk.Quillcore41");
  // An element of a bus name can't begin with a digit, so "4-host" gets a '_' in front, and its
  // '-' becomes another.
  EXPECT_EQ(ControlBusName("/x/4-host.so"), "org.corvalen.Lumidesk._4_host");

  for (const std::string& refused : {std::string("Quillcore41.ocx"), P("lib dir/none.ocx")}) {
    RegisterOcx(refused, true);
    EXPECT_FALSE(fs::exists(ControlServiceFile(ControlBusName(refused)))) << refused;
  }
  RegisterOcx(host, true);
  ASSERT_TRUE(fs::exists(ControlServiceFile(bus)));
  // dbus-run-session starts a bus of its own, which reads the services folder under the
  // XDG_DATA_HOME set in SetUp. dbus-send waits for the answer, so the script has had its run
  // before the check below.
  Output(
      "dbus-run-session -- dbus-send --session --print-reply --dest=org.freedesktop.DBus "
      "/org/freedesktop/DBus org.freedesktop.DBus.StartServiceByName string:" +
      bus + " uint32:0");
  EXPECT_TRUE(fs::exists(P("lib dir/started"))) << ReadFile(ControlServiceFile(bus));

  RegisterOcx(host, false);
  EXPECT_FALSE(fs::exists(ControlServiceFile(bus)));
}

// The desktop names our program as the default for the extension's type,
// and files of that extension are of that type.
TEST_F(InstallRoutines, FileTypesGetOurProgramAsDefault) {
  const struct {
    const char* extension;
    const char* typeName;
  } names[] = {{".qnd", "qndfile"}, {".rsl", "rslfile"}, {"qnd", "ndfile"}};
  for (const auto& c : names) EXPECT_EQ(FileTypeName(c.extension), c.typeName);

  Write("suite/bin/Quillory", "#!/bin/sh\n", true);
  RegisterFileEditor(".qnd", "Rapport Corvalen", P("suite/bin/Quillory"), P("icons/r.png"), 1);
  // The editor does not exist, so the query for ".rsl" further down must find no default.
  RegisterFileEditor(".rsl", "Archive", P("suite/bin/missing"), "", 1);
  Write("reports/sales.qnd", "Report text\n");
  // Emptied so that xdg-mime does not pick a desktop's own tools or lists by this variable on the
  // machine that runs the test.
  const std::string env = "XDG_CURRENT_DESKTOP= ";
  EXPECT_EQ(Output(env + "xdg-mime query default " + FileMimeType(".qnd")),
            "lumidesk-qndfile.desktop\n");
  // The content is ordinary text, so only the declared extension can lead to this type. gio prints
  // further lines, hence the search within the output.
  EXPECT_EQ(Output("gio info -a standard::content-type " + Quoted(P("reports/sales.qnd")))
                    .find("content-type: application/x-lumidesk-qndfile\n") != std::string::npos,
            true);
  EXPECT_EQ(Output(env + "xdg-mime query default " + FileMimeType(".rsl")), "");
  int status = -1;
  const std::string handler = P("data/applications/lumidesk-qndfile.desktop");
  EXPECT_EQ(Output("desktop-file-validate " + Quoted(handler), &status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(IniDocument::Parse(ReadFile(handler)).Value("Desktop Entry", "Exec"),
            P("suite/bin/Quillory") + " %f");
}

// The second key shows the order of the steps: "corvalen Tide well" matches the prefix "Corvalen_"
// only once its blanks are '_', so it stays "corvalen_Tide_well" and gets no second prefix.
TEST_F(InstallRoutines, UninstallManifestsTakeTheMakersPrefix) {
  const struct {
    const char* key;
    const char* display;
    const char* file;
    const char* shown;
  } cases[] = {
      {"Quillory", "Quillory version 4.1", "Corvalen_Quillory", "Corvalen Quillory version 4.1"},
      {"corvalen Tide well", "CORVALEN Tidewell", "corvalen_Tide_well", "CORVALEN Tidewell"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(SetUninstallConfiguration(c.key, c.display, "/opt/suite/", "a.so;b.so", "", true));
    const IniDocument entry = IniDocument::Parse(ReadFile(UninstallManifest(c.file)));
    EXPECT_EQ(entry.Value("Uninstall", "DisplayName"), c.shown);
    EXPECT_EQ(entry.Value("Uninstall", "Path"), "/opt/suite/");
    // An empty argument leaves the key out altogether; nullopt is not the same as a key with an
    // empty value.
    EXPECT_EQ(entry.Value("Uninstall", "ConfigKey"), std::nullopt);
    EXPECT_EQ(entry.Value("Uninstall", "UninstallString"),
              P("data") + "/Corvalen/Uninstall " + c.file);
  }
  const std::string manifest = UninstallManifest("Corvalen_Quillory");
  // Without `force` an existing manifest wins: the call returns false and the old Path must still
  // be there.
  EXPECT_FALSE(SetUninstallConfiguration("Quillory", "New", "/new/", "", "", false));
  EXPECT_EQ(IniDocument::Parse(ReadFile(manifest)).Value("Uninstall", "Path"), "/opt/suite/");
  EXPECT_TRUE(SetUninstallConfiguration("Quillory", "New", "/new/", "", "/new/bin/x.ini", true));
  const IniDocument entry = IniDocument::Parse(ReadFile(manifest));
  EXPECT_EQ(entry.Value("Uninstall", "Unregister"), std::nullopt) << "old values are gone";
  EXPECT_EQ(entry.Value("Uninstall", "ConfigKey"), "/new/bin/x.ini");
}

// In "4.1.2" against "4.1b" the third number, 2 against 0, decides before the letter is looked at.
// Missing parts count as 0, so an empty text equals "0.0".
TEST_F(InstallRoutines, VersionsCompareByNumbers) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {{"4.12", "4.9", 1},   {"4.1b", "4.1", 1}, {"4.1", "4.1.0", 0},
               {"4.1a", "4.1b", -1}, {"4.1", "4.1", 0},  {"5", "4.99z", 1},
               {"4.1.2", "4.1b", 1}, {"", "0.0", 0},     {"10.0", "9.9", 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b), c.order) << c.a << " " << c.b;
    // Each pair is also compared the other way round. The checks ask for exactly 1, 0 or -1, not
    // just for the sign.
    EXPECT_EQ(CompareVersions(c.b, c.a), -c.order) << c.b << " " << c.a;
  }
  std::uint16_t n[4] = {7, 7, 7, 7};
  EXPECT_TRUE(GetFileVersion("/proc/self/exe", n[0], n[1], n[2], n[3]));
  EXPECT_EQ(std::vector<int>(n, n + 4), (std::vector<int>{4, 12, 3, 2}));
  Write("plain.so", "not an ELF file");
  std::uint16_t m[4] = {7, 7, 7, 7};
  EXPECT_FALSE(GetFileVersion(P("plain.so"), m[0], m[1], m[2], m[3]));
  EXPECT_EQ(std::vector<int>(m, m + 4), (std::vector<int>{7, 7, 7, 7}));
}

TEST_F(InstallRoutines, FreeSpaceAndTheLessonDecoder) {
  EXPECT_GT(DiskFreeBytes(Folder()), 0);
  EXPECT_EQ(DiskFreeBytes(P("no/such/folder")), -1);
  EXPECT_EQ(DiskFreeBytes(""), -1);

  // The answer follows what GStreamer says, through a stand-in that knows
  // one decoder, then none.
  Write("gst/gst-inspect-1.0", "#!/bin/sh\n[ \"$2\" = avdec_tscc2 ]\n", true);
  // Copied before PATH changes, to be put back at the end. The script's folder goes in front, so
  // its gst-inspect-1.0 is found before an installed one; it succeeds only when the second
  // argument is avdec_tscc2.
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (P("gst") + ":" + path).c_str(), 1);
  EXPECT_TRUE(InstallTechSmithCodec());
  Write("gst/gst-inspect-1.0", "#!/bin/sh\nexit 1\n", true);
  EXPECT_FALSE(InstallTechSmithCodec());
  ::setenv("PATH", path.c_str(), 1);
}

}  // namespace
}  // namespace qy::testing
