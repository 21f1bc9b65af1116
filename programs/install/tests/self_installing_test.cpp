// The self-installing program as `./suite.sh package` makes it: the real
// installer, a Python-built package and its defaults put behind the stub by
// mkautoinstall; run with "--prefix", it installs without the wizard into
// the test's folder and leaves nothing in its temporary folder.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "lib/tests/test_support.h"

namespace fs = std::filesystem;

namespace qy::testing {
namespace {

// Builds a self-extracting program in the test's folder, runs it as a child process and judges it
// by exit code, output and the files left on disk. BuildArchive makes a package, joins it with the
// installer and a config.ini into Setup.run, then deletes these inputs. Install starts that
// program with its home, data, configuration and temporary folders moved into the test's folder,
// so BuildArchive has to come first. Both work through Run, and the two tests differ in the mode
// given to the package script.
class SelfInstalling : public FoundationTest {
 protected:
  // The command's output (both streams) and its exit code.
  static std::string Run(const std::string& command, int& rc) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    // The length goes with each block, so zero bytes in the output survive; the first empty read
    // ends the loop.
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // pclose waits for the child to end. One stopped by a signal has no exit code and gives -1,
    // which no test expects.
    const int status = ::pclose(pipe);
    rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
  }
  void Write(const std::string& rel, const std::string& content) {
    fs::create_directories(fs::path(P(rel)).parent_path());
    std::ofstream(P(rel), std::ios::binary) << content;
  }
  // Setup.run in the test's folder, from a package made in `mode`.
  void BuildArchive(const std::string& mode) {
    fs::remove_all(P("cd"));
    Write("content/quillory", "#!/bin/sh\necho quillory\n");
    Write("content/model", "model");
    Write("content/licence", "<p>Contrat</p>");
    // LumideskPath stands for the install folder with its final slash: the value is read back as
    // the prefix followed by Demo/Start.htm.
    Write("cd/config.ini", "[NewUser]\nStartPage=LumideskPathDemo/Start.htm\n");
    int rc = -1;
    // After the mode come pairs: a name in the package, then the file that holds its content.
    const std::string pak = Run(
        "/usr/bin/python3 " LUMI_TEST_SOURCE_DIR "/make_pak.py '" + P("cd/install.pak") + "' " +
            mode + " Base/bin/quillory '" + P("content/quillory") + "' QY/Models/Invoice.qmd '" +
            P("content/model") + "' LANG_fr/Base/Licence.htm '" + P("content/licence") +
            "' Base/lang/fr/qylang.so '" LUMI_SUITE_DIR "/lang/fr/qylang.so'",
        rc);
    ASSERT_EQ(rc, 0) << pak;
    fs::copy_file(LUMI_INSTALLER_FILE, P("cd/install"));
    const std::string made =
        Run(std::string(LUMI_MKAUTOINSTALL) + " '" + P("Setup.run") + "' '" + P("cd/install") +
                "' '" + P("cd/install.pak") + "' '" + P("cd/config.ini") + "'",
            rc);
    ASSERT_EQ(rc, 0) << made;
    // Without its inputs, Setup.run can install only what it carries.
    fs::remove_all(P("cd"));
  }
  std::string Install(int& rc) {
    // Made before the run, so that anything found in it afterwards was left by the program.
    fs::create_directories(P("tmp"));
    return Run("env HOME='" + P("home") + "' XDG_DATA_HOME='" + P("home/data") +
                   "' XDG_CONFIG_HOME='" + P("home/config") + "' TMPDIR='" + P("tmp") + "' '" +
                   P("Setup.run") + "' --prefix '" + P("prefix") + "'",
               rc);
  }
};

TEST_F(SelfInstalling, TheArchiveInstallsIntoThePrefix) {
  BuildArchive("good");
  EXPECT_FALSE(fs::exists(P("Setup.run.zip"))) << "the bundle goes into the program";
  int rc = -1;
  const std::string out = Install(rc);
  ASSERT_EQ(rc, 0) << out;
  const std::string prefix = P("prefix/");
  EXPECT_EQ(ReadFile(prefix + "bin/quillory"), "#!/bin/sh\necho quillory\n");
  EXPECT_EQ(fs::status(prefix + "bin/quillory").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_EQ(ReadFile(prefix + "Models/Invoice.qmd"), "model");
  const std::string config =
      Run("/usr/bin/python3 -c \"import configparser,sys\nc=configparser.ConfigParser("
          "interpolation=None)\nc.read(sys.argv[1])\nprint(c['General']['Path'], "
          "c['General']['StartPage'])\" '" +
              prefix + "bin/Lumidesk.ini'",
          rc);
  // Python's print puts a blank between the two values and a newline after them.
  EXPECT_EQ(config, prefix + " " + prefix + "Demo/Start.htm\n");
  const std::string launcher = P("home/Desktop/Quillory.desktop");
  ASSERT_TRUE(fs::exists(launcher)) << out;
  EXPECT_EQ(Run("desktop-file-validate '" + launcher + "'", rc), "");
  EXPECT_TRUE(fs::is_empty(P("tmp"))) << "the unpacked installer is gone";
}

TEST_F(SelfInstalling, ADamagedPackageInstallsNothing) {
  BuildArchive("wrong");
  int rc = -1;
  const std::string out = Install(rc);
  EXPECT_EQ(rc, 1) << out;
  EXPECT_NE(out.find("install.pak"), std::string::npos) << "message 3 names the package: " << out;
  // Even an empty folder left behind would fail here.
  EXPECT_FALSE(fs::exists(P("prefix")));
  EXPECT_TRUE(fs::is_empty(P("tmp")));
}

}  // namespace
}  // namespace qy::testing
