// The SQL editor on PostgreSQL through unixODBC (the native connectors'
// server script): a query built from tables and a window-function query
// the pages cannot show both run, and their rows equal psql's; a failing
// run keeps its message.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "datatools/gui/sql_editor_form.h"
#include "datatools/gui/tests/psql_support.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/process_state.h"
#include "lib/run_context.h"

namespace qy {
namespace {

std::string SePsql(const std::string& sql) { return testing::RunPsql(sql, "sql_editor.sql"); }

// Rows as psql -A -t writes them.
std::string SeRowsText(const TSqlRunResult& rows) {
  std::string out;
  for (const auto& row : rows.rows) {
    for (std::size_t i = 0; i < row.size(); ++i) out += (i ? "|" : "") + row[i];
    out += "\n";
  }
  return out;
}

class SqlEditorOnPostgres : public testing::DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    // The window's captions and messages are the French texts.
    UseFrenchLanguage();
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    CurrentRun().Language = LanguageTexts(Process().Language);
    setenv("ODBCSYSINI", NATIVE_RUN_DIR, 1);
    setenv("ODBCINI", (std::string(NATIVE_RUN_DIR) + "/odbc.ini").c_str(), 1);
    std::filesystem::create_symlink(std::filesystem::path(LUMI_SUITE_DIR) / "bin" / "OdbcFeed.so",
                                    suite_ / "bin" / "OdbcFeed.so");
    env_->Connectors.Add("ODBC");
    repository_->Open();
    const std::string out = SePsql(
        "SET client_min_messages = warning;\n"
        "DROP TABLE IF EXISTS sqe_orders;\n"
        "CREATE TABLE sqe_orders (id integer, client integer, nom varchar(20));\n"
        "INSERT INTO sqe_orders SELECT i, 1 + i % 7, 'n' || (i % 5) "
        "FROM generate_series(1, 60) i");
    ASSERT_TRUE(out.empty()) << out;
    db_ = repository_->LoadDatabase("LumiPg", "ODBC", nullptr);
    ASSERT_NE(db_, nullptr);
    view_ = new TMetaView("Work", db_->Views);
  }
  void TearDown() override {
    SePsql("DROP TABLE IF EXISTS sqe_orders");
    CurrentRun().Language = {};
    UnbindLanguageLibrary();
    DictionaryTest::TearDown();
  }
  std::unique_ptr<TDlgSqlEditorForm> Open() {
    auto form = std::make_unique<TDlgSqlEditorForm>(*view_);
    form->ShowRows = [this](const TSqlRunResult& rows, bool) {
      rows_ = rows;
      return true;
    };
    return form;
  }
  std::string Typed(TDlgSqlEditorForm& form) { return form.meSql->toPlainText().toStdString(); }

  TMetaDatabase* db_ = nullptr;
  TMetaView* view_ = nullptr;
  TSqlRunResult rows_;
};

TEST_F(SqlEditorOnPostgres, TheEditorsRowsAreThoseOfPsql) {
  auto form = Open();
  form->AddTable("sqe_orders");
  auto* orders = static_cast<TQbTable*>(form->Session().Builder().Tables[0].get());
  form->SelectColumn(orders->FindField("id"));
  form->btUnselectField->click();
  form->SelectColumn(orders->FindField("nom"));
  form->Aggregate(saCount);
  form->SelectColumn(orders->FindField("client"));
  form->btOrderAsc->click();
  ASSERT_EQ(form->Session().Mode().mode, smVisual) << Typed(*form);
  ASSERT_NE(Typed(*form).find("ORDER BY"), std::string::npos) << Typed(*form);
  ASSERT_TRUE(form->RunQuery(false)) << form->Session().ErrorText;
  EXPECT_EQ(rows_.rows.size(), 7u);
  EXPECT_EQ(SeRowsText(rows_), SePsql(Typed(*form))) << Typed(*form);

  // A window function: not shown by the pages, to be judged by the server,
  // then valid but too complex once it ran.
  form->meSql->setPlainText(
      "SELECT id, ROW_NUMBER() OVER (PARTITION BY client ORDER BY id) AS n FROM sqe_orders "
      "ORDER BY id");
  form->ApplyPendingText();
  EXPECT_EQ(form->Session().Mode().mode, smToValidate);
  EXPECT_EQ(form->nbQuery->currentIndex(), spNonVisual);
  ASSERT_TRUE(form->RunQuery(false)) << form->Session().ErrorText;
  EXPECT_EQ(form->Session().Mode().mode, smTooComplex);
  EXPECT_EQ(rows_.rows.size(), 60u);
  EXPECT_EQ(SeRowsText(rows_), SePsql(Typed(*form)));
  // The view's columns are the result's; a column named as a table's
  // takes that column as its model.
  form->meSql->setPlainText("SELECT id, COUNT(*) OVER (PARTITION BY client) AS n FROM sqe_orders");
  form->ApplyPendingText();
  ASSERT_TRUE(form->RunQuery(false)) << form->Session().ErrorText;
  EXPECT_EQ(form->Session().Mode().mode, smTooComplex);
  TMetaView& working = form->Session().WorkingView();
  ASSERT_NE(working.FindField("n"), nullptr);
  ASSERT_NE(working.FindField("id"), nullptr);
  ASSERT_NE(db_->FindTable("sqe_orders"), nullptr);
  EXPECT_EQ(working.FindField("id")->Model, db_->FindTable("sqe_orders")->FindField("id"));
  EXPECT_EQ(working.FindField("n")->Model, nullptr);

  // A failing run: its message is kept and blocks OK.
  form->meSql->setPlainText("SELECT nothing_here FROM sqe_orders");
  form->ApplyPendingText();
  EXPECT_FALSE(form->RunQuery(false));
  EXPECT_EQ(form->Session().Mode().mode, smError);
  EXPECT_FALSE(form->Session().ErrorText.empty());
  EXPECT_FALSE(form->btOk->isEnabled());
}

// A result column whose name holds a comma or a point: the run button
// reports 199 with the name, the message is kept as the error (OK blocked)
// and the text stays as it was; the next text is judged afresh.
TEST_F(SqlEditorOnPostgres, AResultColumnNameWithACommaOrAPointIsRefused) {
  CurrentRun().qyMuteMode = false;  // the error goes to the scripted boxes
  auto form = Open();
  for (const char* name : {"a,b", "x.y"}) {
    const std::string sql = std::string("SELECT id AS \"") + name + "\", nom FROM sqe_orders";
    form->meSql->setPlainText(QString::fromStdString(sql));
    form->ApplyPendingText();
    ui_->asked.clear();
    rows_ = {};
    form->btRunQuery->click();
    ASSERT_EQ(ui_->asked.size(), 1u) << name;
    EXPECT_NE(ui_->asked[0].text.find(MessageText(Msg::ForbiddenColumnNameChar)), std::string::npos)
        << ui_->asked[0].text;
    EXPECT_NE(ui_->asked[0].text.find(name), std::string::npos) << ui_->asked[0].text;
    EXPECT_TRUE(rows_.rows.empty());
    EXPECT_EQ(form->Session().Mode().mode, smError);
    EXPECT_FALSE(form->btOk->isEnabled());
    EXPECT_EQ(Typed(*form), sql);
  }
  form->meSql->setPlainText("SELECT id AS a_b, nom FROM sqe_orders");
  form->ApplyPendingText();
  EXPECT_TRUE(form->btOk->isEnabled());
  ASSERT_TRUE(form->RunQuery(false)) << form->Session().ErrorText;
  EXPECT_EQ(rows_.rows.size(), 60u);
}

}  // namespace
}  // namespace qy
