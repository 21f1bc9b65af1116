/*
 * Checks ReadCaseFile against a sample file, then against malformed text written to a work folder,
 * where the thrown message must name the file and line at fault.
 */
#include "testkit/case_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qy::testkit {
namespace {

TEST(CaseFileTest, RecordsKeepTheirKindOptionsBodyAndExpectedLines) {
  const std::string path = LUMI_TEST_SOURCE_DIR "/sample.cases";
  const auto cases = ReadCaseFile(path);
  ASSERT_EQ(cases.size(), 2u);
  const TestCase& q = cases[0];
  EXPECT_EQ(q.Where(), path + ":2");
  EXPECT_EQ(q.kind, "query");
  EXPECT_TRUE(q.Has("ordered"));
  EXPECT_FALSE(q.Has("param"));
  // These two values do not make Has("param") true, as the check above shows.
  EXPECT_EQ(q.Values("param"), (std::vector<std::string>{"5", "lille"}));
  EXPECT_EQ(q.Values("columns"), (std::vector<std::string>{"text,float"}));
  EXPECT_EQ(q.Body(), "SELECT Id FROM orders");  // lines trimmed and joined
  EXPECT_EQ(q.expected, (std::vector<std::string>{"1|2.5", "3|4"}));
  EXPECT_EQ(cases[1].kind, "formula");
  EXPECT_EQ(cases[1].Body(), "1 + 2");
  EXPECT_EQ(cases[1].Expected(), "3");
}

TEST(CaseFileTest, MalformedFilesAreRefusedWithTheirPlace) {
  const auto folder = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "work";
  std::filesystem::create_directories(folder);
  const struct {
    const char* text;
    const char* where;
  } bad[] = {{"query\nSELECT 1\n----\n1\n----\n2\n", ":5: a second ----"},
             {"\n\nquery\n----\n1\n", ":3: a record without a body"}};
  // Each round truncates and rewrites the same file, so path stays the prefix of each message.
  for (const auto& b : bad) {
    const std::string path = (folder / "bad.cases").string();
    std::ofstream(path, std::ios::trunc) << b.text;
    try {
      ReadCaseFile(path);
      // Reached only when nothing was thrown.
      ADD_FAILURE() << b.text;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), path + b.where);
    }
  }
  EXPECT_THROW(ReadCaseFile((folder / "missing.cases").string()), std::runtime_error);
}

}  // namespace
}  // namespace qy::testkit
