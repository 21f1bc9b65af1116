// Fixture of the data layer's tests: a private configuration file, the test
// suite folder with its connectors, and a clean environment afterwards.
#pragma once

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "env/data_connector.h"
#include "env/environment.h"
#include "env/real_dataset.h"
#include "lib/config.h"
#include "lib/tests/test_support.h"

namespace qy::testing {

class DataTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    setenv("XDG_CONFIG_HOME", (folder_ / "xdg").c_str(), 1);
    // The program in <folder>/bin: the registry's machine hive is then
    // <folder>/settings, for the host and the connector libraries alike.
    std::filesystem::create_directories(folder_ / "bin");
    std::filesystem::create_directories(folder_ / "settings");
    SetProgramFileName((folder_ / "bin" / "prog").string());
    config_ = (folder_ / "Lumidesk.ini").string();
    ProcessSetup().MainConfig = std::make_unique<TConfig>(config_);
    env_ = std::make_unique<TEnvironment>();
    env_->SetPath(TEST_SUITE);
    ProcessSetup().Env = env_.get();
    CurrentRun().qyMuteMode = true;  // no working-log chatter
  }
  void TearDown() override {
    ProcessSetup().Env = nullptr;
    env_.reset();
    FoundationTest::TearDown();
  }
  // The main store becomes the registry below the standard path.
  static void UseRegistryStore() {
    FreeConfiguration();
    ProcessSetup().MainConfig = std::make_unique<TConfig>(qyStandardConfigPath);
  }
  // A value of the main store, read by a store of its own; empty when absent.
  static std::string Stored(TConfigRoot root, const std::string& key, const std::string& name) {
    TConfig store(Process().MainConfig->Location());
    if (!store.KeyExists(root, key)) return {};
    store.Open(root, key, true);
    return store.Read(name, false);
  }
  static void Store(TConfigRoot root, const std::string& key, const std::string& name,
                    const std::string& value) {
    TConfig store(Process().MainConfig->Location());
    store.Open(root, key, false);
    store.Write(name, value);
  }

  // A text-file database `name` in <folder>/<name>: its description
  // "<name>.cvn" and its data files, registered with the TextFile connector
  // (which the environment is given).
  void AddTextDatabase(const std::string& name, const std::string& cvn,
                       const std::vector<std::pair<std::string, std::string>>& files) {
    env_->Connectors.Add("TextFile");
    const std::filesystem::path folder = folder_ / name;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (name + ".cvn"), std::ios::binary) << cvn;
    for (const auto& [file, content] : files)
      std::ofstream(folder / file, std::ios::binary) << content;
    TRealDataset registrar;
    registrar.SetConnectorName("TextFile");
    registrar.RegisterDatabase(name, folder.string(), "", "", false);
  }

  std::string config_;
  std::unique_ptr<TEnvironment> env_;
};

}  // namespace qy::testing
