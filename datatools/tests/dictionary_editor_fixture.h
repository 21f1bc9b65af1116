// A small dictionary for the dictionary editor's tests: the text database
// "Shop" (customers, orders, a boolean column) whose dictionary inherits
// the customers' description from "Base" and adds a view, a join and a
// parameter; the program runs in French and the repository is in the
// editor's editing mode.
#pragma once

#include <memory>

#include "datatools/dictionary_editor_rules.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_join.h"
#include "env/dictionary/meta_parameter.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/language.h"
#include "lib/process_state.h"
#include "lib/run_context.h"

namespace qy::testing {

// The files only: the editor window loads them itself.
class ShopDictionaryFixture : public DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    UseFrenchLanguage();
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    CurrentRun().Language = LanguageTexts(Process().Language);
    MakeShop({{"Customers", "CUST_ID:Integer;Name;City;Active:Boolean\r\n1;Dupont;Lyon;1\r\n"},
              {"Orders", "ORDER_ID:Integer;CUST_ID:Integer;Amount:Float\r\n10;1;12.5\r\n"}});
    WriteDic("Base",
             "Database\r\n\tConnector=TextFile\r\n\tTable=Customers\r\n"
             "\t\tDescription=fr, \"Clients\"\r\n");
    WriteDic("Shop",
             "Ancestor=Base\r\nDatabase\r\n\tConnector=TextFile\r\n"
             "\tView=BigOrders\r\n\t\tSql=\"SELECT * FROM Orders\"\r\n"
             "\tView=SmallOrders\r\n\t\tSql=\"SELECT * FROM Orders WHERE Amount < 5\"\r\n"
             "\tJoin=OrderCustomer\r\n\t\tTables=Orders, Customers\r\n"
             "\t\tItem=CUST_ID, =, CUST_ID\r\n"
             "\tParameter=Town\r\n\t\tDataType=String\r\n");
  }
  void TearDown() override {
    CurrentRun().Language = {};
    UnbindLanguageLibrary();
    DictionaryTest::TearDown();
  }
};

// The repository open on "Shop" with the editor's tree installed.
class DictionaryEditorFixture : public ShopDictionaryFixture {
 protected:
  void SetUp() override {
    ShopDictionaryFixture::SetUp();
    repository_->Open();
    repository_->SetReportLanguage("fr");
    shop_ = repository_->LoadDatabase("Shop", "TextFile", nullptr);
    scope_.Repository = repository_.get();
    scope_.LoadedDatabase = shop_;
    tree_ = std::make_unique<dicted::TDictionaryTree>(scope_);
    tree_->Install(nullptr);
    repository_->Root->ShowVisualObject(true);
  }
  void TearDown() override {
    tree_.reset();
    ShopDictionaryFixture::TearDown();
  }

  TMetaTable& Table(const char* name) { return shop_->TableByName(name); }

  TMetaDatabase* shop_ = nullptr;
  dicted::TEditorScope scope_;
  std::unique_ptr<dicted::TDictionaryTree> tree_;
};

}  // namespace qy::testing
