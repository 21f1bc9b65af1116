// The dictionary editor on a PostgreSQL database through unixODBC (the
// native connectors' server script): a column hidden from a table's page
// and unmasked comes back from the database, with a column added by psql in
// the meantime.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "datatools/gui/dictionary_form.h"
#include "datatools/gui/tests/psql_support.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/language.h"
#include "lib/process_state.h"
#include "lib/run_context.h"

namespace qy {
namespace {

// Folder with the odbc.ini that SetUp hands to unixODBC; NATIVE_RUN_DIR is a macro, so the path is
// fixed when the test is compiled.
std::string DsRunFolder() { return NATIVE_RUN_DIR; }

// Callers take an empty result for success and compare it with "", so a statement run through here
// must print nothing when it works.
std::string DsPsql(const std::string& sql) { return testing::RunPsql(sql, "dictionary_form.sql"); }

class DictionaryFormOnPostgres : public testing::DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    UseFrenchLanguage();
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    CurrentRun().Language = LanguageTexts(Process().Language);
    // unixODBC takes a folder in ODBCSYSINI but a file's path in ODBCINI. Both must be set before
    // the form opens its connection.
    setenv("ODBCSYSINI", DsRunFolder().c_str(), 1);
    setenv("ODBCINI", (DsRunFolder() + "/odbc.ini").c_str(), 1);
    // create_symlink throws if the link is already there, so suite_ has to be a fresh folder for
    // each test.
    std::filesystem::create_symlink(std::filesystem::path(LUMI_SUITE_DIR) / "bin" / "OdbcFeed.so",
                                    suite_ / "bin" / "OdbcFeed.so");
    env_->Connectors.Add("ODBC");
    // DROP TABLE IF EXISTS raises a notice when there is no such table. Raising the threshold to
    // warning keeps it out of the output, which must be empty below.
    const std::string out = DsPsql(
        "SET client_min_messages = warning;\n"
        "DROP TABLE IF EXISTS dic_items;\n"
        "CREATE TABLE dic_items (id integer, nom varchar(40), prix float);\n"
        "INSERT INTO dic_items VALUES (1, 'Vis', 0.5)");
    ASSERT_TRUE(out.empty()) << out;
    CurrentRun().qyMuteMode = false;  // questions go through the UI service
  }
  // The connector tests on the same server list their tables: leave none.
  void TearDown() override {
    // The form was built on *repository_, so it goes before the base class tears down. Freeing it
    // before the DROP matters too: PostgreSQL makes a DROP wait for a transaction still holding
    // the table.
    form_.reset();
    DsPsql("DROP TABLE IF EXISTS dic_items");
    CurrentRun().Language = {};
    UnbindLanguageLibrary();
    DictionaryTest::TearDown();
  }
  // Names come in the table's own order, so the comparisons below check the columns' positions as
  // well as their presence.
  static std::vector<std::string> FieldNames(const TMetaTable& table) {
    std::vector<std::string> names;
    for (int i = 0; i < table.FieldCount(); ++i) names.push_back(table.GetFields(i)->Name);
    return names;
  }

  // Created by the test but freed in TearDown, so it goes in the right order even when an ASSERT
  // leaves the test early.
  std::unique_ptr<TDlgDictionaryForm> form_;
};

TEST_F(DictionaryFormOnPostgres, AHiddenColumnComesBackWithTheDatabasesNewOnes) {
  repository_->Open();
  form_ = std::make_unique<TDlgDictionaryForm>(*repository_);
  TDlgDictionaryForm& form = *form_;
  form.FavoriteConnection = "ODBC:LumiPg";
  form.Start();
  ASSERT_TRUE(form.Started());
  ASSERT_NE(form.LoadedDatabase(), nullptr);
  TMetaTable& items = form.LoadedDatabase()->TableByName("dic_items");
  form.Select(&items);  // the table's page reads its columns from the server
  ASSERT_EQ(form.CurrentObject(), &items);
  EXPECT_EQ(FieldNames(items), (std::vector<std::string>{"id", "nom", "prix"}));

  // Answers the choice of columns in place of a user: of the objects offered, only the one named
  // "prix" is returned to be hidden.
  form.HideChooser = [](int, const auto& choices) {
    std::vector<TMetaObject*> chosen;
    for (const auto& [name, object] : choices)
      if (name == "prix") chosen.push_back(object);
    return chosen;
  };
  form.btTableHideField->click();
  EXPECT_EQ(FieldNames(items), (std::vector<std::string>{"id", "nom"}));
  ASSERT_EQ(form.lbTableHiddenFields->count(), 1);
  EXPECT_EQ(form.lbTableHiddenFields->item(0)->text(), "prix");

  // The column is added behind the form's back. Only a fresh read of the server can bring "stock"
  // into the list, and "prix" must return to third place rather than to the end.
  ASSERT_EQ(DsPsql("ALTER TABLE dic_items ADD COLUMN stock integer"), "");
  form.lbTableHiddenFields->item(0)->setSelected(true);
  form.btTableUnmaskField->click();
  EXPECT_EQ(FieldNames(items), (std::vector<std::string>{"id", "nom", "prix", "stock"}));
  EXPECT_EQ(form.lbTableHiddenFields->count(), 0);
  for (const char* column : {"prix", "stock"})
    EXPECT_FALSE(form.tvDic->findItems(column, Qt::MatchExactly | Qt::MatchRecursive).isEmpty())
        << column;
  // Hiding and unmasking should need no question, so each one the UI service received is reported
  // as a failure with its text.
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
}

}  // namespace
}  // namespace qy
