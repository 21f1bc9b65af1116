// The fixture of the data engine's tests: an engine over the shop
// dictionary of the test kit, and helpers that build descriptions.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "dataengine/tests/engine_test_kit.h"
#include "lib/messages.h"

namespace qy::testing {

class EngineTest : public ::testing::Test {
 public:
  EngineTest() {
    FillShopDatabase(host_.database);
    engine_ = std::make_unique<TDataEngine>(host_);
  }
  TDataEngine& E() { return *engine_; }
  TEngineMetaDataset* Meta(const std::string& name) { return host_.database.FindDataset(name); }
  // Customers alone, or Customers with Orders joined, selected.
  TGDataset* Customers() {
    E().Database = &host_.database;
    E().SetDataSourceType(dsTables);
    TGDataset* d = E().AddGDataset(Meta("Customers"), nullptr);
    d->Select();
    return d;
  }
  TGDataset* Orders() {
    TGDataset* d = E().AddGDataset(Meta("Orders"), Meta("Customers"));
    d->Join = host_.database.Join(0);
    d->Select();
    return d;
  }
  // The data GField of a column, selected.
  TGField* Pick(TGDataset* d, const std::string& column) {
    TGField* g = d->FindGField(column);
    g->Select();
    return g;
  }
  std::vector<std::string> FinalNames() const {
    std::vector<std::string> names;
    for (const TGField* g : engine_->FinalGFields) names.push_back(g->Name);
    return names;
  }
  static int ErrorOf(const std::function<void()>& f, std::string* detail = nullptr) {
    try {
      f();
    } catch (const ECorvalenError& e) {
      if (detail) *detail = e.Detail();
      return e.Number();
    }
    return -1;
  }

  KitHost host_;
  std::unique_ptr<TDataEngine> engine_;
};

}  // namespace qy::testing
