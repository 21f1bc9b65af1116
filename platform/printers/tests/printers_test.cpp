#include <gtest/gtest.h>

#include <cups/cups.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/printers/printers.h"

namespace qy {
namespace {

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
  if (userDefault)
    ::setenv("PRINTER", userDefault, 1);
  else
    ::unsetenv("PRINTER");
  cupsSetServer(nullptr);
}

class CupsServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
  UseServer(server, "LumiPdf");
  EXPECT_TRUE(DefaultPrinterExists());
}

TEST(DefaultPrinterTest, NoPrinterWhenNoServerAnswers) {
  const std::string deadSocket = std::string(PRINTERS_RUN_DIR) + "/no-server-here.sock";
  for (const std::string& server : {deadSocket, std::string("127.0.0.1:1")}) {
    UseServer(server);
    EXPECT_FALSE(DefaultPrinterExists()) << server;
  }
}

}  // namespace
}  // namespace qy
