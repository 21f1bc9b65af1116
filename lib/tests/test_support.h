// Fixtures shared by the foundation's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "lib/QyLib.h"
#include "platform/app_info.h"
#include "platform/fd.h"
#include "platform/scripted_ui_service.h"

namespace qy::testing {

// Gives each test a fresh process state, a run context of its own with a
// scripted UI service, and a private folder.
class FoundationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    auto ui = std::make_unique<ScriptedUIService>();
    ui_ = ui.get();
    run_ = std::make_unique<TRunContext>(std::move(ui));
    scope_ = std::make_unique<TRunScope>(*run_);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A test run again on a private X server (its screenshots) works in a
    // folder of that run: both runs may go at once.
    const char* xRun = std::getenv("LUMI_SCREENSHOT_RUN");
    folder_ = (xRun && *xRun ? std::filesystem::path(xRun)
                             : std::filesystem::path(LUMI_TEST_BINARY_DIR)) /
              "work" / (std::string(info->test_suite_name()) + "_" + info->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    SetProgramFileName((folder_ / "prog").string());
    SetApplicationTitle("Quillory");
  }
  void TearDown() override {
    MsgProgressCloseAll();
    scope_.reset();
    run_.reset();
    ResetProcessState();
    SetProgramFileName({});
  }
  static std::string ReadFile(const std::filesystem::path& p) {
    return ReadWholeFile(p.string()).value_or("");
  }
  std::string Folder() const { return folder_.string(); }
  // A path inside the test's private folder.
  std::string P(const std::string& rel) const { return (folder_ / rel).string(); }
  // The number of the ECorvalenError that f raises (its detail in *detail);
  // -1 when it raises none.
  static int ErrorOf(const std::function<void()>& f, std::string* detail = nullptr) {
    try {
      f();
    } catch (const ECorvalenError& e) {
      if (detail) *detail = e.Detail();
      return e.Number();
    }
    return -1;
  }

  ScriptedUIService* ui_ = nullptr;  // owned by run_
  std::unique_ptr<TRunContext> run_;
  std::unique_ptr<TRunScope> scope_;
  std::filesystem::path folder_;
};

}  // namespace qy::testing
