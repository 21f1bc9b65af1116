#include "app/report_protection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "designer/tests/design_fixture.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "report/model/document.h"

namespace qy {
namespace {

class ReportProtectionTest : public testing::DesignFixture {
 protected:
  std::string FileText() const {
    std::ifstream in(demo_ / "SalesByRegion.qnd", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

// Protected, saved, read again, then unprotected with the right password
// after a wrong one: the file is scrambled only while protected.
TEST_F(ReportProtectionTest, ProtectThenUnprotectRoundTrips) {
  {
    TDesignReport report(nullptr);
    LoadDesign(report);
    ASSERT_FALSE(report.Design().Document().IsProtected());
    ProtectDocument(report.Design().Document(), "sécret");
    ASSERT_TRUE(report.SaveDesign());
  }
  EXPECT_EQ(FileText().find("DOCUMENT"), std::string::npos);
  TDesignReport report(nullptr);
  LoadDesign(report);
  TDocument& document = report.Design().Document();
  ASSERT_TRUE(document.IsProtected());
  // The digest ignores case: "SÉCRET" would open it.
  for (const char* wrong : {"secret", "", "sécret ", "sécre"}) {
    try {
      UnprotectDocument(document, wrong);
      ADD_FAILURE() << "accepted " << wrong;
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), Msg::WrongPassword);
    }
    EXPECT_TRUE(document.IsProtected());
  }
  UnprotectDocument(document, "sécret");
  EXPECT_FALSE(document.IsProtected());
  ASSERT_TRUE(report.SaveDesign());
  EXPECT_NE(FileText().find("DOCUMENT"), std::string::npos);
}

}  // namespace
}  // namespace qy
