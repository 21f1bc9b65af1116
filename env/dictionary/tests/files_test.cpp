// The dictionary files: saving with questions, the connector named in a
// file, warnings of a load, ancestors, merging and the names of the files.
#include <filesystem>

#include "env/dictionary/tests/dictionary_test_support.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

// The text database is registered before each test, but the repository stays closed. A test can
// thus write its ".dic" files first and then call Open and LoadDatabase to read them.
class DictionaryFilesTest : public DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    MakeShop({{"Customers", "CUST_ID:Integer;Name\r\n1;Dupont\r\n"},
              {"Orders", "ORDER_ID:Integer;CUST_ID:Integer\r\n10;1\r\n"}});
  }
};

// Two dictionaries are modified, one by a model field and one by a table setting. The save asks
// about each in turn: the first is written, and the cancel on the second raises ProcessAborted
// without undoing the first or clearing the second one's Modified mark.
TEST_F(DictionaryFilesTest, CancellingASaveKeepsWhatWasWrittenAndStopsTheRest) {
  repository_->Open();
  TMetaDatabase& shop = *repository_->LoadDatabase("Shop", "", nullptr);
  (new TMetaField("Money", repository_->Root->Models->Fields))->SetDataType(dtFloat);
  shop.TableByName("Orders").SetLarge(true);
  ASSERT_TRUE(repository_->GlobalDictionary->Modified);
  ASSERT_TRUE(shop.Dictionary->Modified);
  // The fixture runs muted; the questions have to be asked here for the prepared answers to be
  // used.
  CurrentRun().qyMuteMode = false;
  // The answers are taken in order: Yes for _Global, then Cancel for Shop.
  ui_->buttons = {IDYES, IDCANCEL};
  EXPECT_EQ(ErrorOf([&] { repository_->Save(true, true); }), Msg::ProcessAborted);
  EXPECT_TRUE(fs::exists(DicFile("_Global")));
  EXPECT_FALSE(fs::exists(DicFile("Shop")));
  EXPECT_TRUE(shop.Dictionary->Modified);
  ASSERT_EQ(ui_->asked.size(), 2u);
  EXPECT_NE(ui_->asked[1].text.find("Shop"), std::string::npos) << ui_->asked[1].text;
}

// A Connector line counts only when it comes before the first table of the section. With Connector
// first the result is "Memory"; with Table=Customers first it is empty, the same as for a
// dictionary that has no file.
TEST_F(DictionaryFilesTest, TheConnectorOfADatabaseIsTheOneItsSectionNamesFirst) {
  WriteDic("Shop", "Database\r\n\tConnector=Memory\r\n\tTable=Customers\r\n");
  EXPECT_EQ(repository_->ExtractConnectorName("Shop"), "Memory");
  WriteDic("Shop", "Database\r\n\tTable=Customers\r\n\tConnector=Memory\r\n");
  EXPECT_EQ(repository_->ExtractConnectorName("Shop"), "");
  EXPECT_EQ(repository_->ExtractConnectorName("Absent"), "");
  // The file still holds its late Connector=Memory line, yet the database opens with TextFile, the
  // connector it was registered with in MakeShop.
  repository_->Open();
  EXPECT_EQ(repository_->LoadDatabase("Shop", "", nullptr)->GetConnectorName(), "TextFile");
}

// One load produces three warnings, but only two of them are known when the list is shown. The
// listener therefore gets two lines, while Warnings ends with three.
TEST_F(DictionaryFilesTest, AWarningListIsShownOnlyWhenALoadMeetsSeveral) {
  std::vector<std::pair<std::string, TStringList>> shown;
  repository_->OnShowWarningLog = [&](const std::string& name, const TStringList& lines) {
    shown.emplace_back(name, lines);
  };
  // Both fields name a model that does not exist, which gives one warning each. The join names the
  // table Nowhere, which gives the third.
  WriteDic("Shop",
           "Database\r\n\tTable=Customers\r\n\t\tField=Name, String\r\n\t\t\tModel=NoSuchModel\r\n"
           "\t\tField=CUST_ID, Integer\r\n\t\t\tModel=NoSuchModel\r\n"
           "\tJoin=J\r\n\t\tTables=Customers, Nowhere\r\n");
  repository_->Open();
  TMetaDatabase& shop = *repository_->LoadDatabase("Shop", "", nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "Shop");
  EXPECT_EQ(shown[0].second.size(), 2u);
  EXPECT_EQ(repository_->Warnings.size(), 3u);  // the join is resolved after the file
  EXPECT_EQ(shop.JoinCount(), 1);               // kept with what could be resolved
  // The known table of the pair is still linked, so a partly broken join can be repaired instead
  // of being lost.
  EXPECT_EQ(shop.GetJoins(0)->Table1, &shop.TableByName("Customers"));
  const std::string file = repository_->SaveWarningLog("Shop", repository_->Warnings);
  EXPECT_EQ(file, (suite_ / "Dic" / "Dictionary_problems_Shop.txt").string());
  EXPECT_NE(ReadFile(file).find("NoSuchModel"), std::string::npos);
}

// The refusal does not roll back what came before it: the Money field on the first line stays in
// the tree after the Database line is rejected.
TEST_F(DictionaryFilesTest, ADatabaseLineInTheGlobalDictionaryIsRefused) {
  WriteDic("_Global", "Field=Money, Float\r\nDatabase\r\n");
  repository_->Open();  // the error is shown and opening goes on
  EXPECT_NE(repository_->Root->Models->Fields->FindChild("Money"), nullptr);
  std::string detail;
  // Called directly, the load passes its error on instead of showing it as Open does. The detail
  // is the file name that InitChild takes from the file script.
  EXPECT_EQ(ErrorOf([&] { repository_->LoadDictionary("_Global", "", nullptr); }, &detail),
            Msg::NoDatabaseInGlobalDictionary);
  EXPECT_EQ(detail, DicFile("_Global"));
}

// Base describes Customers and Shop only adds Large to it, so the loaded table must carry both. A
// later file for Shop then names Other as its ancestor, which gives a warning and still takes
// effect.
TEST_F(DictionaryFilesTest, AnAncestorIsReadFirstAndAChangedOneIsAWarning) {
  WriteDic("Base", "Database\r\n\tTable=Customers\r\n\t\tDescription=en, \"Clients\"\r\n");
  WriteDic("Other", "Database\r\n");
  WriteDic("Shop", "Ancestor=Base\r\nDatabase\r\n\tTable=Customers\r\n\t\tLarge=1\r\n");
  repository_->Open();
  TMetaDatabase& shop = *repository_->LoadDatabase("Shop", "", nullptr);
  TMetaTable& customers = shop.TableByName("Customers");
  EXPECT_EQ(customers.GetDescription(), "Clients");
  EXPECT_TRUE(customers.Large);
  // Two links tell the levels apart. Dictionary is the last file that described the object, here
  // Shop, and InitialDictionary is the ancestor that brought it in, here Base.
  EXPECT_EQ(customers.Dictionary, shop.Dictionary);
  EXPECT_EQ(customers.InitialDictionary, repository_->FindDictionary("Base"));
  EXPECT_EQ(shop.InitialDictionary, repository_->FindDictionary("Base"));
  // A second file for the same dictionary naming another ancestor.
  const std::string merged = P("merged.dic");
  std::ofstream(merged, std::ios::binary)
      << "Corvalen Dictionary\r\nVersion=4.1\r\nAncestor=Other\r\n";
  // The explicit file name makes this file load into the existing Shop dictionary, whose
  // AncestorName is already "Base". That is what sets off the comparison in AnalyseScriptParam.
  repository_->LoadDictionary("Shop", merged, &shop);
  ASSERT_EQ(repository_->Warnings.size(), 1u);
  EXPECT_NE(repository_->Warnings[0].find("Other"), std::string::npos);
  EXPECT_EQ(repository_->FindDictionary("Shop")->AncestorName, "Other");
}

// The merged file says nothing about the table's description or the view's link type. The table
// keeps "Clients" and gains Large, whereas the view loses its Integer link type because it is
// replaced and not refined.
TEST_F(DictionaryFilesTest, MergingReplacesViewsWholeAndRefinesTheRest) {
  WriteDic("Shop",
           "Database\r\n\tTable=Customers\r\n\t\tDescription=en, \"Clients\"\r\n"
           "\tView=V\r\n\t\tSql=\"SELECT * FROM Customers\"\r\n\t\tLinkType=Integer\r\n");
  repository_->Open();
  TMetaDatabase& shop = *repository_->LoadDatabase("Shop", "", nullptr);
  // This call comes before the editing flag, the current database and the file itself are in
  // place, and it is refused with InternalError.
  EXPECT_EQ(ErrorOf([&] { repository_->MergeDictionary(P("m.dic"), &shop); }), Msg::InternalError);
  std::ofstream(P("m.dic"), std::ios::binary)
      << "Corvalen Dictionary\r\nVersion=4.1\r\nDatabase\r\n\tTable=Customers\r\n\t\tLarge=1\r\n"
         "\tView=V\r\n\t\tSql=\"SELECT * FROM Orders\"\r\n";
  // The test stands in for the open dictionary editor by setting the flag and the current database
  // by hand; the flag is cleared again after the merge.
  repository_->Flags = RepEditing;
  repository_->CurrentDatabase = &shop;
  repository_->MergeDictionary(P("m.dic"), &shop);
  repository_->Flags = 0;
  EXPECT_EQ(shop.TableByName("Customers").GetDescription(), "Clients");
  EXPECT_TRUE(shop.TableByName("Customers").Large);
  TMetaView& view = *shop.FindView("V");
  EXPECT_EQ(view.Sql, (TStringList{"SELECT * FROM Orders"}));
  // The file gave Integer at first, so dtUnknown proves that nothing of the former view was left
  // over.
  EXPECT_EQ(view.LinkType, dtUnknown);
  EXPECT_TRUE(shop.Dictionary->Modified);
}

// The data folder holds Customers and Orders, but the file describes only Customers. Orders is
// kept out of the table list and remembered in HiddenNames, and hiding it must not mark the
// dictionary as modified, or merely opening it would lead to a question about saving.
TEST_F(DictionaryFilesTest, HiddenTablesStayUndescribed) {
  WriteDic("Shop",
           "Database\r\n\tHideNonDescriptedTables=1\r\n\tTable=Customers\r\n\t\tLarge=1\r\n");
  repository_->Open();
  TMetaDatabase& shop = *repository_->LoadDatabase("Shop", "", nullptr);
  ASSERT_EQ(shop.TableCount(), 1);
  EXPECT_EQ(shop.GetTables(0)->Name, "Customers");
  EXPECT_EQ(shop.Tables->HiddenNames, (TStringList{"Orders"}));
  EXPECT_FALSE(shop.Dictionary->Modified);
}

// The local folder holds _Global and Shop, the shared one shop, Stock and a text file. Names that
// differ only in letter case count once and the local spelling is kept, _Global is not offered,
// and files with another extension are passed over, which leaves Shop and Stock.
TEST_F(DictionaryFilesTest, DictionaryNamesComeFromBothFoldersOnce) {
  const fs::path shared = folder_ / "shared";
  fs::create_directories(shared);
  env_->SharedDictionaryPath = shared.string() + "/";
  WriteDic("_Global", "");
  WriteDic("Shop", "");
  std::ofstream(shared / "shop.dic") << "";
  std::ofstream(shared / "Stock.dic") << "Corvalen Dictionary\r\nVersion=4.1\r\n";
  std::ofstream(shared / "notes.txt") << "";
  EXPECT_EQ(repository_->DisplayDictionaryNames(), (TStringList{"Shop", "Stock"}));
  // A dictionary found only in the shared folder is written back there.
  repository_->Open();
  EXPECT_EQ(repository_->LoadDictionary("Stock", "", nullptr)->FileName(),
            (shared / "Stock.dic").string());
  EXPECT_TRUE(repository_->FindDictionary("Stock")->IsShared());
}

// Each case overwrites the same file and loads it into the same repository, so a refused load must
// leave the repository fit for the next one. No database is given, which is why a Join line is
// refused with the same number as a Database line in the global dictionary.
TEST_F(DictionaryFilesTest, ADamagedFileGivesANumberedError) {
  const struct {
    const char* lines;
    int number;
  } cases[] = {
      {"Field=Money, Float\r\n\x01\x02garbage===\r\n", Msg::InvalidKeyword},
      {"Field=Money, NoType\r\n", Msg::InvalidKeyword},
      {"Field=Money\r\n", Msg::InvalidSyntax},
      {"Field=Memo1, Memo\r\n\tAnalyzable=1\r\n", Msg::ColumnCantBeAnalysisKey},
      {"Field=Money, Float\r\n\tAnalyzable=maybe\r\n", Msg::BadBooleanValue},
      {"Join=J\r\n", Msg::NoDatabaseInGlobalDictionary},
      {"Term=_Page\r\n\tDescrip", Msg::InvalidKeyword},  // cut in the middle of a line
  };
  repository_->Open();
  // Under this flag nothing read is marked modified. The final check of Modified depends on it,
  // since several cases create the Money field before they fail.
  TRepositoryFlagScope loading(repository_.get(), RepLoading);
  for (const auto& c : cases) {
    WriteDic("Damaged", c.lines);
    EXPECT_EQ(ErrorOf([&] { repository_->LoadDictionary("Damaged", "", nullptr); }), c.number)
        << c.lines;
  }
  // The header word itself is cut short here, so the file is refused by its type before any line
  // is interpreted.
  std::ofstream(DicFile("Damaged"), std::ios::binary) << "Corvalen Dict";
  EXPECT_EQ(ErrorOf([&] { repository_->LoadDictionary("Damaged", "", nullptr); }),
            Msg::UnexpectedFileType);
  EXPECT_FALSE(repository_->Modified());
}

// Descriptions are stored by language name, so a rename has to move them. Changing only the letter
// case leaves them reachable as "en"; after the change to "uk" the text is found there and the old
// name gives an empty string.
TEST_F(DictionaryFilesTest, RenamingAReportLanguageRenamesEveryDescription) {
  WriteDic("_Global",
           "Term=Hello\r\n\tDescription=en, \"Hello\"\r\n\tDescription=fr, \"Bonjour\"\r\n");
  repository_->Open();
  // French becomes the current report language, which leaves English free to be renamed and makes
  // the deletion at the end a forbidden one.
  repository_->SetReportLanguage("fr");
  TMetaLanguage& english =
      *static_cast<TMetaLanguage*>(repository_->Root->ReportLanguages->FindChild("en"));
  english.SetName("EN");
  EXPECT_EQ(repository_->GlossaryLangString("Hello").GetTranslation("en"), "Hello");
  english.SetName("uk");
  EXPECT_EQ(repository_->GlossaryLangString("Hello").GetTranslation("uk"), "Hello");
  EXPECT_EQ(repository_->GlossaryLangString("Hello").GetTranslation("en"), "");
  EXPECT_GE(repository_->ReportLangManager.IndexOf("uk"), 0);
  TMetaLanguage& french = *repository_->ReportLanguage;
  EXPECT_EQ(ErrorOf([&] { french.Delete(); }), Msg::CantDeleteCurrentLanguage);
}

}  // namespace
}  // namespace qy::testing
