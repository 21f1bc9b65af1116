// Shared by the language library's tests: the French library bound as the
// suite binds it, its raw exports, and a way to ask outside tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/QyLib.h"
#include "platform/dynlib.h"
#include "support/lang/qylang_abi.h"

namespace qy::testing {

class FrenchLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    ASSERT_TRUE(raw_.LoadFrom(std::string(LUMI_SUITE_DIR) + "/lang/fr", QYLANG_FILE_NAME));
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "work" /
              (std::string(info->test_suite_name()) + "_" + info->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { UnbindLanguageLibrary(); }

  template <typename F>
  F Raw(const char* name) {
    auto f = raw_.Function<F>(name);
    EXPECT_NE(f, nullptr) << name;
    return f;
  }

  // Writes `text` to a file of the test's folder and returns its path.
  std::string WriteFile(const std::string& name, const std::string& text) {
    const auto path = folder_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // Runs a command line and returns what it wrote to standard output.
  static std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
  }

  // Runs a Python script (the system's interpreter) on an input file.
  std::string RunPython(const std::string& script, const std::string& input) {
    const std::string scriptPath = WriteFile("script.py", script);
    const std::string inputPath = WriteFile("input", input);
    return Run(std::string(LUMI_SYSTEM_PYTHON) + " " + scriptPath + " < " + inputPath);
  }

  DynLib raw_;
  std::filesystem::path folder_;
};

}  // namespace qy::testing
