// The dictionary editor's hidden columns on a PostgreSQL table read through
// ODBC: a column hidden then unmasked comes back from the server, and a
// column added with psql meanwhile comes with it.
#include <gtest/gtest.h>

#include <filesystem>

#include "connectors/native/tests/server_test_support.h"
#include "datatools/dictionary_editor_rules.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/repository.h"

namespace qy::testing {
namespace {

// Checks column hiding against a live table that psql creates once for the suite and drops at the
// end. Before a test, the fixture lays out a suite folder under folder_, points env_ at it and
// opens a repository there. The test loads LumiPg through that repository and edits the table with
// the dicted functions, while psql alters the same table outside the program. scope_ points at the
// repository and its database, so teardown releases the tree built on it first, then the
// repository, then the base fixture.
class DictionaryOnServer : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    const std::string out = RunWithInput(PsqlCommand(),
                                         "DROP TABLE IF EXISTS dic_items;\nCREATE TABLE dic_items "
                                         "(id integer, label varchar(20));\n",
                                         RunFolder() + "/dic_items.sql");
    // psql's failures are looked for in its output text, so a failed CREATE stops the suite here
    // and shows the message.
    ASSERT_TRUE(out.find("ERROR") == std::string::npos) << out;
  }
  // The connector tests on the same server list its tables: leave none.
  static void TearDownTestSuite() {
    RunWithInput(PsqlCommand(), "DROP TABLE IF EXISTS dic_items;\n",
                 RunFolder() + "/dic_items.sql");
  }
  void SetUp() override {
    ServerTest::SetUp();
    namespace fs = std::filesystem;
    const fs::path suite = folder_ / "suite";
    for (const char* sub : {"bin", "settings", "Dic", "Temp"}) fs::create_directories(suite / sub);
    // Only the two libraries link into the built suite; Dic, settings and Temp are folders made
    // here, which keeps the built suite's own dictionary out of the test.
    for (const char* library : {"OdbcFeed.so", "MemoryFeed.so"})
      fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "bin" / library, suite / "bin" / library);
    env_->SetPath(suite.string());
    env_->Connectors.Add("ODBC");
    env_->Connectors.Add("Memory");
    repository_ = std::make_unique<TRepository>(*env_);
    repository_->Open();
  }
  void TearDown() override {
    tree_.reset();
    repository_.reset();  // its cursors go back before the libraries unload
    ServerTest::TearDown();
  }
  TMetaTable* Items(TMetaDatabase& database) {
    // Matches on part of the name, so a qualified one such as "public.dic_items" is found too; the
    // first match wins, and null means none.
    for (int i = 0; i < database.TableCount(); ++i)
      if (database.GetTables(i)->Name.find("dic_items") != std::string::npos)
        return database.GetTables(i);
    return nullptr;
  }

  std::unique_ptr<TRepository> repository_;
  dicted::TEditorScope scope_;
  std::unique_ptr<dicted::TDictionaryTree> tree_;
};

TEST_F(DictionaryOnServer, AHiddenColumnComesBackWithTheColumnsAddedMeanwhile) {
  TMetaDatabase& database = *repository_->LoadDatabase("LumiPg", "ODBC", nullptr);
  scope_ = {repository_.get(), &database};
  tree_ = std::make_unique<dicted::TDictionaryTree>(scope_);
  tree_->Install(nullptr);
  TMetaTable* items = Items(database);
  ASSERT_NE(items, nullptr);
  items->Synchronize();
  TMetaField* label = items->FindField("label");
  ASSERT_NE(label, nullptr);
  dicted::HideFields(*items, {label});
  EXPECT_EQ(items->FindField("label"), nullptr);
  EXPECT_TRUE(items->Fields->IsHidden("label"));

  // The column is added after the hiding and before the unmasking, so price can reach the
  // dictionary only through a later read of the server's columns.
  const std::string out =
      RunWithInput(PsqlCommand(), "ALTER TABLE dic_items ADD COLUMN price numeric(10,2);\n",
                   RunFolder() + "/dic_items.sql");
  ASSERT_TRUE(out.find("ERROR") == std::string::npos) << out;
  dicted::UnmaskFields(*items, {"label"});
  ASSERT_NE(items->FindField("label"), nullptr);
  EXPECT_EQ(items->FindField("label")->DataType, dtString);
  ASSERT_NE(items->FindField("price"), nullptr);
  // numeric(10,2) is expected as dtFloat, its two decimals ruling out an integer type.
  EXPECT_EQ(items->FindField("price")->DataType, dtFloat);
  EXPECT_FALSE(items->Fields->IsHidden("label"));
}

}  // namespace
}  // namespace qy::testing
