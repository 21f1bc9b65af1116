// The demo's text-file database in the dictionary, with a join of each
// order to its customer and an empty view to edit, for the SQL editor's
// tests.
#pragma once

#include <filesystem>

#include "env/data_cursor.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_join.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/language.h"
#include "lib/process_state.h"
#include "lib/run_context.h"

namespace qy::testing {

inline std::filesystem::path DemoDataFolder() {
  return std::filesystem::path(LUMI_SOURCE_DIR) / "demo" / "data";
}

class SqlEditorFixture : public DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    // The windows' captions and messages are the French texts.
    UseFrenchLanguage();
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    CurrentRun().Language = LanguageTexts(Process().Language);
    TDataCursor cursor;
    cursor.SetConnectorName("TextFile");
    cursor.RegisterDatabase("Demo", DemoDataFolder().string(), "", "", false);
    repository_->Open();
    demo_ = repository_->LoadDatabase("Demo", "TextFile", nullptr);
    auto* join = new TMetaJoin("OrderCustomer", demo_->Joins);
    join->SetTable1(&demo_->TableByName("orders"));
    join->SetTable2(&demo_->TableByName("customers"));
    join->AddItem(&demo_->TableByName("orders").FieldByName("Client"), joEqual,
                  &demo_->TableByName("customers").FieldByName("Id"));
    view_ = new TMetaView("Work", demo_->Views);
  }

  void TearDown() override {
    CurrentRun().Language = {};
    UnbindLanguageLibrary();
    DictionaryTest::TearDown();
  }

  TMetaDatabase* demo_ = nullptr;
  TMetaView* view_ = nullptr;
};

}  // namespace qy::testing
