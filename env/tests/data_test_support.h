// Fixture of the data layer's tests: a private configuration file, the test
// suite folder with its connectors, and a clean environment afterwards.
#pragma once

#include <cstdlib>
#include <memory>

#include "env/data_connector.h"
#include "env/data_host.h"
#include "lib/tests/test_support.h"

namespace qy::testing {

class DataTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    setenv("XDG_CONFIG_HOME", (folder_ / "xdg").c_str(), 1);
    config_ = (folder_ / "Lumidesk.ini").string();
    TDataHost& host = DataHost();
    host.SuitePath = TEST_SUITE;
    host.MainConfig = std::make_shared<TConfigStore>(config_);
    host.LocalConfig.reset();
    host.ConnectionParams.clear();
    host.TraceData.clear();
    qyMuteMode = true;  // no working-log chatter
  }
  void TearDown() override {
    DataHost().Connectors.Clear();
    DataHost().MainConfig.reset();
    LangStr = nullptr;
    FoundationTest::TearDown();
  }
  std::string config_;
};

}  // namespace qy::testing
