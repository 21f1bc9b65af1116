/*
 * Checks the print functions against a CUPS server started by a script, and against addresses
 * where no server answers. The script leaves the server's address in PRINTERS_RUN_DIR, or the
 * reason none can run; the capture backend later leaves each job's document, title and options
 * there for RunFile to read back. The server and the user's default printer are passed through the
 * process environment, which the tests share, so each test calls UseServer before it asks the
 * print system anything.
 */
#include "platform/printers/printers.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/printers/print_system.h"

namespace qy {
namespace {

// Trailing newlines and blanks are cut, so a one-line file can be compared as it is. A missing
// file gives the same empty text as an empty one.
std::string RunFile(const std::string& name) {
  std::ifstream in(std::string(PRINTERS_RUN_DIR) + "/" + name);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Points libcups at a server and forgets the one it used before (libcups
// keeps the server it read from the environment).
void UseServer(const std::string& server, const char* userDefault = nullptr) {
  ::setenv("CUPS_SERVER", server.c_str(), 1);
  ::unsetenv("LPDEST");
  // libcups looks at LPDEST before PRINTER, so a value left in LPDEST would win over the name set
  // here.
  if (userDefault) ::setenv("PRINTER", userDefault, 1);
  else ::unsetenv("PRINTER");
  cupsSetServer(nullptr);
}

class CupsServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stated reason skips the test; a run folder with neither a reason nor an address fails it.
    const std::string why = RunFile("unavailable");
    if (!why.empty()) GTEST_SKIP() << "no CUPS server can run here: " << why;
    server = RunFile("cups.server");
    ASSERT_FALSE(server.empty()) << "the CUPS server script left no address in " PRINTERS_RUN_DIR;
  }
  std::string server;
};

TEST_F(CupsServerTest, TheServersDefaultPrinterExists) {
  UseServer(server);
  EXPECT_TRUE(DefaultPrinterExists());
}

TEST_F(CupsServerTest, AUserDefaultTheServerDoesNotHaveIsNoPrinter) {
  UseServer(server, "RemovedLongAgo");
  EXPECT_FALSE(DefaultPrinterExists());
  // Same process, same server: a name the server does have must work right after the failed
  // lookup.
  UseServer(server, "LumiPdf");
  EXPECT_TRUE(DefaultPrinterExists());
}

// The capture printers' PPD: A4 by default, 12 points of margin all round.
TEST_F(CupsServerTest, TheSystemListsTheDestinationsAndTheDefaultsPaper) {
  UseServer(server);
  TPrintSystem& cups = CupsPrintSystem();
  std::int32_t defaultIndex = -1;
  const std::vector<std::string> names = cups.Destinations(defaultIndex);
  ASSERT_EQ(names, (std::vector<std::string>{"LumiColor", "LumiDraft", "LumiPdf"}));
  EXPECT_EQ(defaultIndex, 2);
  TPrintMedia media;
  ASSERT_TRUE(cups.DefaultMedia("LumiColor", media));
  // The PPD gives whole points: A4 is 595 x 842, 209.9 x 297.0 mm.
  EXPECT_NEAR(media.Width, 21000, 20);
  // 595 points come to 20990 and 842 to 29704, both within the tolerance of 20.
  EXPECT_NEAR(media.Length, 29700, 20);
  // 12 points are 12 * 2540 / 72 = 423.3 hundredths of a millimetre.
  EXPECT_NEAR(media.Left, 423, 1);
  EXPECT_NEAR(media.Top, 423, 1);
}

// Waits for the capture backend to keep the job's document.
std::string CapturedJob(std::int32_t job, const std::string& printer) {
  // Room for seven digits and the terminator; job 12 on LumiColor gives "jobs/0012-LumiColor".
  char number[8];
  std::snprintf(number, sizeof number, "%04d", job);
  const std::string base = std::string("jobs/") + number + "-" + printer;
  // Polls for about 600 * 50 ms = 30 s at most. After a timeout the base name is returned all the
  // same; RunFile then reads no document and the caller's expectation on it fails.
  for (int i = 0;
       i < 600 && !std::filesystem::exists(std::string(PRINTERS_RUN_DIR) + "/" + base + ".pdf");
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return base;
}

TEST_F(CupsServerTest, AJobReachesThePrinterWithItsTitleAndEachOptionAsOneValue) {
  UseServer(server);
  const std::string pdf = std::string(PRINTERS_RUN_DIR) + "/one-page.pdf";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the job is sent.
  std::ofstream(pdf) << "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                        "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                        "3 0 obj<</Type/Page/MediaBox[0 0 595 842]/Parent 2 0 R>>endobj\n"
                        "trailer<</Root 1 0 R>>\n%%EOF\n";
  std::string error;
  const std::int32_t job = CupsPrintSystem().SendPdfJob("LumiColor", pdf, "Ventes \"Nord\" = 2024",
                                                        {{"sides", "two-sided-long-edge"},
                                                         {"media-source", "tray-2"},
                                                         {"job-sheets", "none"},
                                                         {"print-color-mode", "monochrome"}},
                                                        error);
  // A refused job leaves nothing to wait for, so the test stops here with the reason instead of
  // polling.
  ASSERT_GT(job, 0) << error;
  const std::string base = CapturedJob(job, "LumiColor");
  EXPECT_EQ(RunFile(base + ".title"), "Ventes \"Nord\" = 2024");
  const std::string options = RunFile(base + ".options");
  // Each pair is searched for on its own, so neither the order of the options nor extra ones
  // matter.
  for (const char* option :
       {"sides=two-sided-long-edge", "media-source=tray-2", "print-color-mode=monochrome"})
    EXPECT_NE(options.find(option), std::string::npos) << options;
  EXPECT_EQ(RunFile(base + ".pdf").substr(0, 8), "%PDF-1.4");
}

// The user's saved defaults: lpoptions in HOME, or in CUPS_SERVERROOT for
// root (a folder of the run here, never the system's).
TEST_F(CupsServerTest, SavedDefaultsComeBackAsTheDestinationsOptions) {
  UseServer(server);
  const std::string root = std::string(PRINTERS_RUN_DIR) + "/serverroot";
  std::filesystem::create_directories(root);
  ::setenv("CUPS_SERVERROOT", root.c_str(), 1);
  TPrintSystem& cups = CupsPrintSystem();
  const std::vector<std::string> sides = cups.Supported("LumiDraft", "sides");
  EXPECT_EQ(sides,
            (std::vector<std::string>{"one-sided", "two-sided-long-edge", "two-sided-short-edge"}));
  ASSERT_TRUE(cups.SaveUserDefaults("LumiDraft", {{"sides", "two-sided-short-edge"}}));
  // Stays empty when the destination does not list "sides", and the comparison then fails.
  std::string saved;
  for (const auto& [name, value] : cups.Options("LumiDraft"))
    if (name == "sides") saved = value;
  EXPECT_EQ(saved, "two-sided-short-edge");
  ::unsetenv("CUPS_SERVERROOT");
}

// Needs no running server, so it does without the fixture and is not skipped with the others. One
// address is a socket path, the other a host and port, so both ways of connecting are tried.
TEST(DefaultPrinterTest, NoPrinterWhenNoServerAnswers) {
  const std::string deadSocket = std::string(PRINTERS_RUN_DIR) + "/no-server-here.sock";
  for (const std::string& server : {deadSocket, std::string("127.0.0.1:1")}) {
    UseServer(server);
    EXPECT_FALSE(DefaultPrinterExists()) << server;
  }
}

}  // namespace
}  // namespace qy
