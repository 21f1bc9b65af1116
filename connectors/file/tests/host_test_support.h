// Shared set-up of the tests that drive the file connector libraries as the
// host does: the suite's bin folder, a main configuration store, cursors of
// the host's connector objects and helpers to read their rows.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "env/data_connector.h"
#include "env/data_cursor.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/records.h"
#include "lib/tests/test_support.h"

namespace qy::testing {

class HostPathTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    setenv("XDG_CONFIG_HOME", (folder_ / "xdg").c_str(), 1);
    ProcessSetup().MainConfig = std::make_unique<TConfig>((folder_ / "Lumidesk.ini").string());
    env_ = std::make_unique<TEnvironment>();
    env_->SetPath(LUMI_SUITE_DIR);
    ProcessSetup().Env = env_.get();
    CurrentRun().qyMuteMode = true;
  }
  void TearDown() override {
    cursors_.clear();  // readers go back before their libraries unload
    ProcessSetup().Env = nullptr;
    env_.reset();
    FoundationTest::TearDown();
  }
  TDataCursor& NewCursor(const std::string& connector) {
    Process().Env->Connectors.Add(connector);
    cursors_.push_back(std::make_unique<TDataCursor>());
    cursors_.back()->SetConnectorName(connector);
    return *cursors_.back();
  }
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  // The open cursor's rows, fields joined by "|".
  static std::vector<std::string> Rows(TDataCursor& c, int fields) {
    std::vector<std::string> rows;
    for (c.First(); !c.Eof(); c.Next()) {
      std::string row;
      for (int i = 0; i < fields; ++i) {
        if (i) row += '|';
        row += c.GetField(std::uint16_t(i));
      }
      rows.push_back(row);
    }
    return rows;
  }
  static int Failure(const std::function<void()>& f) {
    try {
      f();
    } catch (const ECorvalenError& e) {
      return e.Number();
    }
    return 0;
  }
  std::unique_ptr<TEnvironment> env_;
  std::vector<std::unique_ptr<TDataCursor>> cursors_;
};

}  // namespace qy::testing
