// A primary dataset given by one engine to another through the engines'
// real hosts: it answers to the new engine, and the parameters it was run
// with go with it.
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/host/engine_env_host.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "env/real_dataset.h"

namespace qy::testing {
namespace {

class LentDatasetsEnvTest : public DictionaryTest {};

TEST_F(LentDatasetsEnvTest, GivenDatasetAnswersToItsNewEngineWithItsParameters) {
  repository_->Open();
  auto lenderHost = std::make_unique<TEnvEngineHost>(*env_, *repository_);
  auto lender = std::make_unique<TDataEngine>(*lenderHost);
  lenderHost->SetEngine(lender.get());
  TEnvEngineHost borrowerHost(*env_, *repository_);
  TDataEngine borrower(borrowerHost);
  borrowerHost.SetEngine(&borrower);
  lenderHost->Link.EngineParams().ParamByName("Country");
  borrowerHost.Link.EngineParams().ParamByName("Stale");

  TRealDataset* lent = lender->PrimaryDataset().Real();
  lender->LendDatasets(borrower);
  EXPECT_EQ(borrower.PrimaryDataset().Real(), lent);
  EXPECT_EQ(&lent->GetParams(), &lenderHost->Link.EngineParams());
  lender->GiveLentDatasets(borrower);

  EXPECT_EQ(lent->DataEngine(), &borrowerHost.Link);
  EXPECT_EQ(borrowerHost.Link.Primary, lent);
  EXPECT_NE(lenderHost->Link.Primary, lent);
  EXPECT_NE(lent->FindParam("Country"), nullptr);
  EXPECT_EQ(lent->FindParam("Stale"), nullptr);
  EXPECT_EQ(lenderHost->Link.EngineParams().Count(), 0);
  // The lender and its host go; the dataset stays the borrower's.
  lender.reset();
  lenderHost.reset();
  EXPECT_EQ(borrower.PrimaryDataset().Real(), lent);
  EXPECT_EQ(borrowerHost.Link.Primary, lent);
}

}  // namespace
}  // namespace qy::testing
