// The dictionary's tree, its files and its inheritance, over the real
// text-file connector.
#include <filesystem>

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

}  // namespace
}  // namespace qy::testing
