// The record of fontconfig's choices: used only while what they were made
// from stands, and the font service choosing the same files with and without
// it. Its own program: it points the user's cache folder at a scratch folder.
#include "platform/fonts/font_choices.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fonts/font_service.h"
#include "platform/fonts/tests/pinned_faces.h"

namespace qy::fonts {
namespace {

namespace fs = std::filesystem;

// Gives each test a scratch folder holding a configuration, a font folder and a cache folder.
// Record writes a record from that state, a test then changes something, and Loads tells whether
// the record is still accepted.
class FontChoicesTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the name has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/font_choices_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    fs::create_directories(dir_ / "fonts");
    fs::create_directories(dir_ / "cache");  // before the folder is watched
    WriteConfig("<dir>" + (dir_ / "fonts").string() + "</dir>");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A configuration of the system's files, a font folder of its own and an
  // include that is not there (yet).
  void WriteConfig(const std::string& more) {
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before ReadConfig parses it.
    std::ofstream(dir_ / "fonts.conf")
        << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
           "<include ignore_missing=\"no\">/etc/fonts/fonts.conf</include>\n"
           "<include ignore_missing=\"yes\">"
        << (dir_ / "extra.conf").string() << "</include>\n"
        << more << "\n</fontconfig>\n";
  }

  // Builds a configuration apart from the process's current one, reading the file afresh at each
  // call. The caller owns the result and releases it with FcConfigDestroy.
  FcConfig* ReadConfig() {
    FcConfig* config = FcConfigCreate();
    EXPECT_TRUE(FcConfigParseAndLoad(
        config, reinterpret_cast<const FcChar8*>((dir_ / "fonts.conf").c_str()), FcTrue));
    return config;
  }

  // Records one choice and the families under a configuration just read.
  void Record() {
    FcConfig* config = ReadConfig();
    FontChoices c;
    c.NoteConfiguration(config, File(), "mapping");
    c.Add("arial|b", {"/usr/share/fonts/x.ttf", 1, "Liberation Sans"});
    c.SetFamilies({{"liberation sans", "Liberation Sans"}});
    EXPECT_TRUE(c.Save());
    FcConfigDestroy(config);
  }

  // Returns whether the record was accepted under this mapping. When it was, its contents must
  // also equal what Record stored, and the key "arial|" must stay unknown although "arial|b" is
  // present.
  bool Loads(const std::string& mapping = "mapping") {
    FontChoices c;
    const bool ok = c.Load(File(), mapping);
    if (ok) {
      EXPECT_NE(c.Find("arial|b"), nullptr);
      // EXPECT_NE does not end the function, so the pointer is tested again before it is
      // dereferenced.
      if (c.Find("arial|b")) {
        EXPECT_EQ(*c.Find("arial|b"), (FontChoice{"/usr/share/fonts/x.ttf", 1, "Liberation Sans"}));
      }
      EXPECT_EQ(c.Find("arial|"), nullptr);
      EXPECT_NE(c.Families(), nullptr);
      if (c.Families()) {
        EXPECT_EQ(c.Families()->at("liberation sans"), "Liberation Sans");
      }
    }
    return ok;
  }

  std::string File() const { return (dir_ / "cache" / "choices").string(); }

  fs::path dir_;
};

TEST_F(FontChoicesTest, ARecordHoldsWhileWhatItWasMadeFromStands) {
  EXPECT_FALSE(Loads());  // none yet
  Record();
  EXPECT_TRUE(Loads());
  EXPECT_TRUE(Loads());
  EXPECT_FALSE(Loads("another mapping"));
}

TEST_F(FontChoicesTest, AnyChangeToTheConfigurationItsFoldersOrSettingsDropsIt) {
  struct Change {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; each gets the
    // scratch folder as its argument.
    void (*make)(const fs::path& dir);
  };
  const Change changes[] = {
      {"a configuration file rewritten",
       [](const fs::path& dir) { std::ofstream(dir / "fonts.conf", std::ios::app) << "\n"; }},
      {"a missing include created",
       [](const fs::path& dir) { std::ofstream(dir / "extra.conf") << "<fontconfig/>\n"; }},
      {"a font folder's files changed",
       [](const fs::path& dir) { std::ofstream(dir / "fonts" / "new.ttf") << "x"; }},
      {"the language changed", [](const fs::path&) { setenv("LC_ALL", "fr_FR.UTF-8", 1); }},
      {"a user configuration folder given",
       [](const fs::path& dir) { setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1); }}};
  const char* lcAll = std::getenv("LC_ALL");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // The values are copied because setenv may invalidate what getenv returned. Afterwards the two
  // pointers serve only to tell a variable that was unset from one that was empty.
  const std::string savedLc = lcAll ? lcAll : "", savedXdg = xdg ? xdg : "";
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    // Files changed by earlier rounds stay changed, so each round records anew; the load that must
    // succeed next shows that only this round's change drops the record.
    Record();
    ASSERT_TRUE(Loads());
    change.make(dir_);
    EXPECT_FALSE(Loads());
    // Put back before the next round, whose record would otherwise be made under the changed
    // settings.
    lcAll ? setenv("LC_ALL", savedLc.c_str(), 1) : unsetenv("LC_ALL");
    xdg ? setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  }
}

TEST_F(FontChoicesTest, ARecordCutShortOrForeignIsNotUsed) {
  Record();
  std::ifstream in(File(), std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // In turn: the last three bytes missing, foreign text, an empty file, and a complete record
  // followed by a line it does not know.
  for (const std::string& text :
       {whole.substr(0, whole.size() - 3), std::string("some other file\n"), std::string(),
        whole + "unknown line\n"}) {
    std::ofstream(File(), std::ios::binary | std::ios::trunc) << text;
    EXPECT_FALSE(Loads());
  }
}

TEST_F(FontChoicesTest, TheFolderKeepsTheNewestRecords) {
  // Records of other settings, older than the one written now.
  const fs::path folder = fs::path(File()).parent_path();
  for (int i = 0; i < 20; ++i) {
    const fs::path other = folder / ("font-choices-" + std::to_string(i));
    std::ofstream(other) << "x";
    // A higher number means a newer file: number 0 is 100 hours old, number 19 is 81 hours old.
    fs::last_write_time(other, fs::file_time_type::clock::now() - std::chrono::hours(100 - i));
  }
  std::ofstream(folder / "other file") << "kept";
  FcConfig* config = ReadConfig();
  FontChoices c;
  c.NoteConfiguration(config, (folder / "font-choices-new").string(), "mapping");
  EXPECT_TRUE(c.Save());
  FcConfigDestroy(config);
  int records = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    records += entry.path().filename().string().starts_with("font-choices-");
  // Twenty old records and the new one make 21, so saving removes the five oldest, 0 to 4. The
  // file without the prefix is neither counted nor removed.
  EXPECT_EQ(records, 16);
  EXPECT_TRUE(fs::exists(folder / "font-choices-new"));
  EXPECT_TRUE(fs::exists(folder / "font-choices-19"));
  EXPECT_FALSE(fs::exists(folder / "font-choices-0"));
  EXPECT_TRUE(fs::exists(folder / "other file"));
}

// The faces the service opens in a child process of its own, one a line.
std::string FacesOfAFreshProcess() {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "";
  // The service reads its configuration once per process. The parent never calls it here, so every
  // child starts with an unused one and takes the environment set before the fork.
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    std::string out;
    for (const PinnedFace& c : kPinnedFaces) {
      auto face = FontService::Instance().Open(c.face, c.bold, c.italic);
      out += face->FamilyName() + "\t" + face->FilePath() + "\n";
    }
    out += FontService::Instance().ListedFamilyName("liberation SANS") + "\n";
    out += FontService::Instance().ListedFamilyName("No Such Family") + "|\n";
    // _exit leaves without running the exit handlers and static destructors inherited from the
    // test program. A short write gives status 1, which the parent turns into an empty result.
    if (write(pipeFds[1], out.data(), out.size()) != ssize_t(out.size())) _exit(1);
    _exit(0);
  }
  // While the parent held its own copy of the write end, read would never report the end of the
  // data.
  close(pipeFds[1]);
  std::string text;
  char buf[4096];
  // Drained before waitpid, so a child with more output than the pipe holds cannot block while the
  // parent waits for it.
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "";
}

TEST_F(FontChoicesTest, TheServiceChoosesTheSameFilesFromItsRecord) {
  setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
  const std::string first = FacesOfAFreshProcess();  // reads the configuration
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(fs::exists(dir_ / "cache" / "lumidesk"));
  EXPECT_EQ(FacesOfAFreshProcess(), first);  // from the record
  for (const PinnedFace& c : kPinnedFaces)
    EXPECT_NE(first.find(std::string(c.family) + "\t"), std::string::npos) << c.face;
  // The output ends with the two family lookups: the listed spelling on a line of its own, then an
  // empty name, which leaves just the bar.
  EXPECT_NE(first.find("\nLiberation Sans\n|\n"), std::string::npos) << first;
  // A record whose font folder changed is read again, with the same answers.
  for (const auto& entry : fs::directory_iterator(dir_ / "cache" / "lumidesk"))
    std::ofstream(entry.path(), std::ios::app) << "watch -\t" << dir_.string() << "\n";
  EXPECT_EQ(FacesOfAFreshProcess(), first);
  unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace qy::fonts
