// A report sent in a file format: what the component looks like after a
// send that failed, at the run or at the mail.
#include "api/packages/component_mail.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lib/tests/test_support.h"
#include "report/run/quillory.h"

namespace fs = std::filesystem;

namespace qy::testing {
namespace {

const char kReport[] =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Sales\"\r\n\tPaperSize=A4\r\n"
    "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n";

class SendReportTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    CurrentRun().qyMuteMode = true;
    std::ofstream(P("Sales.qnd"), std::ios::binary) << kReport;
    fs::create_directories(P("tmp"));
    // The folders the send makes are counted in a temporary folder of the
    // test's own.
    ::setenv("TMPDIR", P("tmp").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    FoundationTest::TearDown();
  }
  int TempEntries() const {
    return static_cast<int>(std::distance(fs::directory_iterator(P("tmp")), {}));
  }
};

TEST_F(SendReportTest, AFailedSendLeavesTheComponentAsItWas) {
  const struct {
    std::string report, format;
    int error;
  } cases[] = {
      {"Sales.qnd", ".prn", Msg::FormatCannotBeMailed},
      {"Absent.qnd", "pdf", Msg::FileNotFound},
      // The run writes its PDF; the mail has no server to go to.
      {"Sales.qnd", "pdf", Msg::EmailNotSent},
      {"Sales.qnd", ".htm", Msg::EmailNotSent},
  };
  for (const auto& c : cases) {
    TQuillory component(nullptr);
    component.ReportDir = Folder();
    component.SetReportName(c.report);
    component.SetChannel(chText);
    component.ChannelParams = {"Display=0"};
    EXPECT_EQ(ErrorOf([&] { SendReport(component, "jean@exemple.fr", "x", c.format, true); }),
              c.error)
        << c.report << " " << c.format;
    EXPECT_EQ(component.ChannelParams, std::vector<std::string>{"Display=0"}) << c.format;
    EXPECT_EQ(component.Channel(), chText) << c.format;
    EXPECT_FALSE(component.Running());
    EXPECT_EQ(TempEntries(), 0) << c.format;
  }
}

}  // namespace
}  // namespace qy::testing
