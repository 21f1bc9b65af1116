// The dictionary's tree, its files and its inheritance, over the real
// text-file connector.
#include <filesystem>
#include <fstream>

#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/msgbox.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<std::pair<std::string, std::string>> kShopTables = {
    {"Customers", "CUST_ID:Integer;Name;City\r\n1;Dupont;Lyon\r\n"},
    {"Orders", "ORDER_ID:Integer;CUST_ID:Integer;Amount:Float\r\n10;1;12.5\r\n"},
};

class RepositoryTest : public DictionaryTest {};

// The description of the database "Shop" built in code: described tables,
// a join, a view, a parameter and a field model.
void BuildShop(TRepository& repository) {
  TMetaDatabase& shop = *repository.LoadDatabase("Shop", "", nullptr);
  TMetaTable& customers = shop.TableByName("Customers");
  TMetaTable& orders = shop.TableByName("Orders");
  customers.SetDescription("Clients");
  customers.Comment.push_back("Les clients, un par ligne");
  customers.SetModified();
  orders.SetLarge(true);
  orders.FieldByName("Amount").SetFormat("#,##0.00 €");
  auto* join = new TMetaJoin("CustomerOrders", shop.Joins);
  join->SetTable1(&customers);
  join->SetTable2(&orders);
  join->SetKind(jkLeftOuter);
  join->AddItem(&customers.FieldByName("CUST_ID"), joEqual, &orders.FieldByName("CUST_ID"));
  auto* view = new TMetaView("BigOrders", shop.Views);
  view->SetSql({"SELECT ORDER_ID, Amount FROM Orders", "WHERE Amount > 10"});
  view->SetVisibleInWizard(false);
  auto* parameter = new TMetaParameter("Town", shop.Parameters);
  parameter->SetDataType(dtString);
  parameter->EntryProps = {"Kind=ComboBox", "Items=Lyon, Paris"};
  parameter->SetModified();
  auto* model = new TMetaField("Money", repository.Root->Models->Fields);
  model->SetDataType(dtFloat);
  model->SetFormat("#,##0.00");
  model->SetDescription("Montant");
}

TEST_F(RepositoryTest, ATreeBuiltInCodeIsSavedAndReadBackIdentical) {
  MakeShop(kShopTables);
  repository_->Open();
  BuildShop(*repository_);
  repository_->Save(false, false);
  EXPECT_FALSE(repository_->Modified());
  const std::string global = ReadFile(DicFile("_Global"));
  const std::string shop = ReadFile(DicFile("Shop"));
  EXPECT_NE(global.find("Field=Money, Float"), std::string::npos) << global;
  EXPECT_NE(shop.find("Connector=TextFile"), std::string::npos) << shop;
  EXPECT_NE(shop.find("\tJoin=CustomerOrders"), std::string::npos) << shop;
  // Tables made by synchronisation and left alone are no file's.
  EXPECT_EQ(shop.find("Table=Orders\r\n\t\tDescription"), std::string::npos) << shop;

  repository_->Close(false);
  repository_->Open();
  TMetaDatabase& reread = *repository_->LoadDatabase("Shop", "", nullptr);
  EXPECT_FALSE(repository_->Modified());
  TMetaJoin& join = *reread.GetJoins(0);
  EXPECT_EQ(join.Table1, &reread.TableByName("Customers"));
  ASSERT_EQ(join.ItemCount(), 1);
  EXPECT_EQ(join.GetItems(0).Field2, &reread.TableByName("Orders").FieldByName("CUST_ID"));
  EXPECT_EQ(reread.FindView("BigOrders")->Sql.size(), 2u);
  EXPECT_EQ(reread.FindParameter("Town")->EntryProps.size(), 2u);
  // Written again without a change, both files come out byte for byte.
  repository_->GlobalDictionary->Modified = true;
  reread.Dictionary->Modified = true;
  repository_->Save(false, false);
  EXPECT_EQ(ReadFile(DicFile("_Global")), global);
  EXPECT_EQ(ReadFile(DicFile("Shop")), shop);
  EXPECT_TRUE(fs::exists(suite_ / "Dic" / "Shop.~di"));
}

TEST_F(RepositoryTest, ADescendantSavesOnlyItsOwnLinesAndLeavesItsAncestorUntouched) {
  MakeShop(kShopTables);
  WriteDic(
      "Base",
      "Database\r\n\tConnector=TextFile\r\n\tTable=Customers\r\n\t\tDescription=fr, \"Clients\"\r\n"
      "\tTable=Orders\r\n\t\tDescription=fr, \"Commandes\"\r\n");
  WriteDic("Shop", "Ancestor=Base\r\nDatabase\r\n\tConnector=TextFile\r\n");
  const std::string base = ReadFile(DicFile("Base"));
  repository_->Open();
  repository_->SetReportLanguage("fr");
  TMetaDatabase& shop = *repository_->LoadDatabase("Shop", "", nullptr);
  EXPECT_EQ(repository_->FindDictionary("Shop")->Ancestor, repository_->FindDictionary("Base"));
  TMetaTable& customers = shop.TableByName("Customers");
  EXPECT_EQ(customers.GetDescription(), "Clients");
  EXPECT_EQ(customers.Dictionary, repository_->FindDictionary("Base"));

  // Changing an inherited object shown in the editor warns once (1323).
  CurrentRun().qyMuteMode = false;
  ui_->buttons.push_back(IDOK);
  customers.TreeNode = std::make_unique<TMetaTreeNode>();
  customers.SetDescription("Nos clients");
  customers.SetDescription("Tous nos clients");
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_NE(ui_->asked[0].text.find("1323"), std::string::npos) << ui_->asked[0].text;
  EXPECT_EQ(customers.Dictionary, shop.Dictionary);
  EXPECT_FALSE(repository_->FindDictionary("Base")->Modified);

  repository_->Save(false, false);
  EXPECT_EQ(ReadFile(DicFile("Base")), base);
  const std::string saved = ReadFile(DicFile("Shop"));
  EXPECT_NE(saved.find("Ancestor=Base\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\tTable=Customers\r\n\t\tDescription=fr, \"Tous nos clients\""),
            std::string::npos)
      << saved;
  EXPECT_EQ(saved.find("Orders"), std::string::npos) << saved;
}

TEST_F(RepositoryTest, OpensWithNativeObjectsWhenNoFileExists) {
  repository_->Open();
  ASSERT_TRUE(repository_->Active());
  EXPECT_EQ(repository_->Root->ReportLanguages->ChildrenCount(), 2);
  EXPECT_EQ(repository_->GlossaryLangString("_Page").GetTranslation("fr"), "Page");
  EXPECT_EQ(repository_->PeriodModel(prQuarter).Format, "[Quarter]x° Trim. yyyy");
  EXPECT_EQ(repository_->SystemMetafield("_Count").Alignment, taRightJustify);
  EXPECT_FALSE(repository_->Modified());
  EXPECT_EQ(ErrorOf([&] { repository_->SystemMetafield("_Nothing"); }), Msg::ObjectNotInDictionary);
  // Native objects belong to no file: the first save writes an empty dictionary.
  repository_->SaveDictionary(*repository_->GlobalDictionary);
  EXPECT_EQ(ReadFile(DicFile("_Global")).find("Field="), std::string::npos);
}

bool LanguageLibraryMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/qylang.so") != std::string::npos) return true;
  return false;
}

// The path of a shared library this process maps whose name holds `part`.
std::string MappedLibrary(const std::string& part) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const auto slash = line.find('/');
    if (slash != std::string::npos && line.find(part, slash) != std::string::npos)
      return line.substr(slash);
  }
  return {};
}

// The connector loads the program's language library at its first message,
// not when the database is named. A library named that is not there or is no
// shared library is refused when it is named; a shared library without the
// texts, at the first message, which keeps its own number and detail.
TEST_F(RepositoryTest, TheConnectorLoadsTheLanguageAtItsFirstMessage) {
  UseFrenchLanguage();
  MakeShop(kShopTables);
  ASSERT_FALSE(LanguageLibraryMapped());
  TDataCursor cursor;
  cursor.SetConnectorName("TextFile");
  cursor.SetDatabaseName("Shop");
  EXPECT_FALSE(LanguageLibraryMapped());
  std::string detail;
  const std::int32_t notFound = ErrorOf([&] { cursor.SetDatabaseName("Nowhere"); }, &detail);
  EXPECT_NE(notFound, 0);
  EXPECT_NE(detail.find("Nowhere"), std::string::npos);
  EXPECT_TRUE(LanguageLibraryMapped());

  // Another language: its library has no texts, then is a text file, then is
  // missing.
  const fs::path german = suite_ / "de";
  const fs::path library = german / "lang" / "de" / "qylang.so";
  fs::create_directories(library.parent_path());
  for (const char* entry : {"bin", "Dic", "Temp", "settings"})
    fs::create_symlink(suite_ / entry, german / entry);
  const std::string zlib = MappedLibrary("libz.so");
  ASSERT_FALSE(zlib.empty());
  fs::copy_file(zlib, library);
  env_->SetPath(german.string());
  env_->LangManager.AddLanguage("de");
  env_->LangManager.SetCurrentLanguage("de");
  TDataCursor other;
  other.SetConnectorName("TextFile");
  other.SetDatabaseName("Shop");  // named, not loaded: no message yet
  EXPECT_EQ(ErrorOf([&] { other.SetDatabaseName("Nowhere"); }, &detail), notFound);
  EXPECT_NE(detail.find("Nowhere"), std::string::npos);

  fs::remove(library);
  std::ofstream(library) << "not a library";
  TDataCursor third;
  third.SetConnectorName("TextFile");
  EXPECT_EQ(ErrorOf([&] { third.SetDatabaseName("Shop"); }, &detail), Msg::InternalError);
  EXPECT_NE(detail.find("SetLang"), std::string::npos);
  fs::remove(library);
  TDataCursor fourth;
  fourth.SetConnectorName("TextFile");
  EXPECT_EQ(ErrorOf([&] { fourth.SetDatabaseName("Shop"); }, &detail), Msg::InternalError);
  EXPECT_NE(detail.find("SetLang"), std::string::npos);
}

}  // namespace
}  // namespace qy::testing
