// Table descriptions follow the real text database: tables added to it
// appear, tables it lost disappear; a database out of reach costs nothing.
#include <unistd.h>

#include <filesystem>

#include "env/dictionary/tests/dictionary_test_support.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

class SynchronisationTest : public DictionaryTest {
 protected:
  // Shop with Customers and Orders, both described, saved and closed.
  void SaveDescribedShop() {
    MakeShop({{"Customers", "CUST_ID:Integer;Name\r\n1;Dupont\r\n"},
              {"Orders", "ORDER_ID:Integer;CUST_ID:Integer\r\n10;1\r\n"}});
    repository_->Open();
    TMetaDatabase& shop = *repository_->LoadDatabase("Shop", "", nullptr);
    shop.TableByName("Customers").SetDescription("Clients");
    shop.TableByName("Orders").SetDescription("Commandes");
    auto* join = new TMetaJoin("CustomerOrders", shop.Joins);
    join->SetTable1(&shop.TableByName("Customers"));
    join->SetTable2(&shop.TableByName("Orders"));
    join->AddItem(&shop.TableByName("Customers").FieldByName("CUST_ID"), joEqual,
                  &shop.TableByName("Orders").FieldByName("CUST_ID"));
    repository_->Save(false, false);
    repository_->Close(false);
    saved_ = ReadFile(DicFile("Shop"));
    ASSERT_NE(saved_.find("Commandes"), std::string::npos);
  }
  static TStringList TableNames(const TMetaDatabase& database) {
    TStringList names;
    for (int i = 0; i < database.TableCount(); ++i) names.push_back(database.GetTables(i)->Name);
    return names;
  }
  // Reopens the repository and loads Shop, which must not fail.
  TMetaDatabase& Reload() {
    repository_->Open();
    return *repository_->LoadDatabase("Shop", "", nullptr);
  }
  std::string saved_;
};

TEST_F(SynchronisationTest, TablesAddedAppearAndTablesRemovedDisappear) {
  SaveDescribedShop();
  // The folder gains Products and loses Orders.
  fs::remove(data_ / "Orders.csv");
  WriteTables({{"Customers", "CUST_ID:Integer;Name\r\n1;Dupont\r\n"},
               {"Products", "REF;Label\r\nA1;Vis\r\n"}});
  TMetaDatabase& shop = Reload();
  EXPECT_EQ(TableNames(shop), (TStringList{"Customers", "Products"}));
  EXPECT_EQ(shop.TableByName("Customers").GetDescription(), "Clients");
  // A join read after its table went stays, unresolved, with a warning.
  ASSERT_EQ(shop.JoinCount(), 1);
  EXPECT_EQ(shop.GetJoins(0)->Table2, nullptr);
  ASSERT_EQ(repository_->Warnings.size(), 2u);
  EXPECT_NE(repository_->Warnings[0].find("1344"), std::string::npos) << repository_->Warnings[0];
  EXPECT_NE(repository_->Warnings[1].find("Orders"), std::string::npos) << repository_->Warnings[1];
  // The description that lost its table is dropped from the file at the next save.
  EXPECT_TRUE(shop.Dictionary->Modified);
  repository_->Save(false, false);
  const std::string after = ReadFile(DicFile("Shop"));
  EXPECT_EQ(after.find("Table=Orders"), std::string::npos) << after;
  EXPECT_NE(after.find("Clients"), std::string::npos) << after;
}

TEST_F(SynchronisationTest, ADatabaseOutOfReachKeepsEveryDescription) {
  SaveDescribedShop();
  struct Case {
    const char* what;
    std::function<void()> breakIt;
  } cases[] = {
      {"connector library missing",
       [&] {
         env_->Connectors.Find("TextFile")->Deactivate();
         fs::remove(suite_ / "bin" / "TextFileFeed.so");
       }},
      {"database folder gone", [&] { fs::rename(data_, folder_ / "elsewhere"); }},
      {"database folder unreadable", [&] { fs::permissions(data_, fs::perms::none); }},
  };
  for (const Case& c : cases) {
    // The super-user reads any folder.
    if (std::string(c.what) == "database folder unreadable" && geteuid() == 0) continue;
    SCOPED_TRACE(c.what);
    c.breakIt();
    TMetaDatabase& shop = Reload();
    EXPECT_EQ(TableNames(shop), (TStringList{"Customers", "Orders"}));
    EXPECT_EQ(shop.JoinCount(), 1);
    EXPECT_EQ(shop.GetTables(1)->GetDescription(), "Commandes");
    EXPECT_FALSE(repository_->Modified());
    EXPECT_FALSE(repository_->Warnings.empty());
    repository_->Save(false, false);
    EXPECT_EQ(ReadFile(DicFile("Shop")), saved_);
    // Once the database is back, the next load synchronises as usual.
    repository_->Close(false);
    if (fs::exists(folder_ / "elsewhere")) fs::rename(folder_ / "elsewhere", data_);
    fs::permissions(data_, fs::perms::owner_all);
    if (!fs::exists(suite_ / "bin" / "TextFileFeed.so"))
      fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "bin" / "TextFileFeed.so",
                         suite_ / "bin" / "TextFileFeed.so");
    TMetaDatabase& back = Reload();
    EXPECT_EQ(back.TableByName("Orders").FieldCount(), 2);
    EXPECT_EQ(back.GetJoins(0)->Table2, &back.TableByName("Orders"));
    repository_->Close(false);
  }
}

}  // namespace
}  // namespace qy::testing
