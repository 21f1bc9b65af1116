// The SQL editor's text and model kept in step over the demo database:
// tables added with the dictionary's join, the SQL written for them run
// through the text-file connector and by sqlite3 over the same CSV files,
// aggregates and grouping, undo depth, the modes, and bad input.
#include "datatools/sql_editor_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "datatools/tests/sql_editor_fixture.h"
#include "lib/messages.h"
#include "lib/msg_names.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

// A value compared as a number to four decimals when it reads as one.
std::string Cell(std::string v) {
  std::string dotted = v;
  std::replace(dotted.begin(), dotted.end(), ',', '.');
  char* end = nullptr;
  const double x = std::strtod(dotted.c_str(), &end);
  if (v.empty() || *end) return v;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", x);
  return buf;
}

std::vector<std::string> Sorted(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The rows sqlite3 gives for `sql` over the demo's CSV files.
std::vector<std::string> Sqlite(const std::string& sql) {
  const fs::path file =
      fs::temp_directory_path() / ("sqled_" + std::to_string(::getpid()) + ".sql");
  std::ofstream(file) << ".mode csv\n.separator ;\n.import customers.csv customers\n"
                         ".import orders.csv orders\n.import products.csv products\n"
                         ".mode list\n.separator \"\\t\"\n"
                      << sql << ";\n";
  const std::string command =
      "cd '" + DemoDataFolder().string() + "' && sqlite3 :memory: < " + file.string() + " 2>&1";
  std::vector<std::string> rows;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
      std::string line = buf, row;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      std::size_t start = 0;
      for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        row += Cell(line.substr(start, tab - start)) + "|";
      rows.push_back(row + Cell(line.substr(start)));
    }
    ::pclose(p);
  }
  fs::remove(file);
  return Sorted(rows);
}

std::vector<std::string> Rows(const TSqlRunResult& result) {
  std::vector<std::string> rows;
  for (const auto& values : result.rows) {
    std::string row;
    for (std::size_t i = 0; i < values.size(); ++i) row += (i ? "|" : "") + Cell(values[i]);
    rows.push_back(row);
  }
  return Sorted(rows);
}

int ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return 0;
}

using SqlEditorSessionTest = SqlEditorFixture;

TEST_F(SqlEditorSessionTest, TablesFromTheDictionaryRunAsSqliteRunsThem) {
  TSqlEditorSession session(*view_, false);
  EXPECT_EQ(session.Mode().mode, smVisual);  // an empty text is an empty model
  EXPECT_EQ(ErrorNumber([&] { session.AddTable(""); }), Msg::SelectTableFirst);

  session.AddTable("orders");
  TQbTable& customers = session.AddTable("customers");
  TSqlBuilder& builder = session.Builder();
  ASSERT_EQ(builder.Joins.size(), 1u);  // the dictionary's join came along
  // Only the first table has all its columns.
  EXPECT_EQ(builder.SelectFields.size(), 6u);
  const std::string text = session.Text();
  builder.MakeSql();
  EXPECT_EQ(session.Text(), text);
  const std::vector<std::string> rows = Rows(session.Run());
  EXPECT_GT(rows.size(), 100u);
  EXPECT_EQ(rows, Sqlite(text)) << text;
  EXPECT_EQ(session.Mode().mode, smVisual);

  // SUM on Montant groups by every plain column of the list.
  for (const auto& field : builder.Tables[0]->Fields)
    if (field->Name != "Quantite") field->SetSelected(false);
  customers.FindField("Region")->SetSelected(true);
  auto* montant = static_cast<TQbField*>(builder.Tables[0]->FindField("Montant"));
  auto* nom = static_cast<TQbField*>(customers.FindField("Nom"));
  EXPECT_TRUE(session.AddAggregate({montant, nom}, saSum));  // Nom (a string) is skipped
  const std::string grouped = session.Text();
  EXPECT_NE(grouped.find("GROUP BY"), std::string::npos) << grouped;
  EXPECT_EQ(builder.GroupFields.size(), 2u) << grouped;
  EXPECT_EQ(Rows(session.Run()), Sqlite(grouped)) << grouped;

  // The run gave the view the result's columns, each modelled on the
  // dictionary column it comes from (a sum on the summed column).
  TMetaView& working = session.WorkingView();
  ASSERT_EQ(working.FieldCount(), 3) << grouped;
  for (int i = 0; i < working.FieldCount(); ++i) {
    const TMetaField* field = working.GetFields(i);
    const auto* column = static_cast<const TQbField*>(builder.SelectFields[size_t(i)].Field);
    ASSERT_NE(column->MetaField, nullptr) << field->Name;
    EXPECT_EQ(field->Model, column->MetaField->DictionaryField()) << field->Name;
  }
  EXPECT_NE(working.FindField("Sum_Montant"), nullptr) << grouped;
  EXPECT_EQ(working.FindField("Sum_Montant")->Model,
            &demo_->TableByName("orders").FieldByName("Montant"));

  // The text typed back gives the same model.
  session.ApplyText(grouped + "\r\n\r\n");
  EXPECT_TRUE(session.ModelShown);
  EXPECT_EQ(builder.Tables.size(), 2u);
  EXPECT_EQ(builder.Joins.size(), 1u);
  EXPECT_EQ(builder.SelectFields.size(), 3u);
  EXPECT_EQ(builder.GroupFields.size(), 2u);

  // An unchanged view is handed back as nothing.
  TSqlEditorSession unchanged(*view_, false);
  EXPECT_EQ(unchanged.TakeView(), nullptr);
  TMetaView* taken = session.TakeView();
  ASSERT_NE(taken, nullptr);
  taken->Delete();
}

TEST_F(SqlEditorSessionTest, UndoKeepsTwentyOneStates) {
  TSqlEditorSession session(*view_, false);
  for (int i = 0; i < 25; ++i)
    session.ApplyText("SELECT Id FROM orders WHERE Quantite > " + std::to_string(i));
  int undos = 0;
  while (session.Builder().CanUndo()) {
    session.Undo();
    ++undos;
  }
  EXPECT_EQ(undos, 20);
  EXPECT_NE(session.Text().find("> 4"), std::string::npos) << session.Text();
  session.Redo();
  EXPECT_NE(session.Text().find("> 5"), std::string::npos);
}

TEST_F(SqlEditorSessionTest, ModesAndBadInput) {
  TSqlEditorSession session(*view_, false);
  // A query the parser cannot show is an error on the text-file connector.
  session.ApplyText("SELECT Id, ROW_NUMBER() OVER (ORDER BY Id) FROM orders");
  EXPECT_FALSE(session.ModelShown);
  EXPECT_EQ(session.Mode().mode, smError);
  EXPECT_FALSE(session.Mode().okEnabled);
  EXPECT_FALSE(session.ErrorText.empty());

  // The scan alone reports an unterminated string.
  const std::string unterminated = "SELECT " + session.Builder().ConstDelimiter + "abc FROM orders";
  EXPECT_EQ(ErrorNumber([&] { session.Builder().CheckSqlText(unterminated); }),
            Msg::SqlUnterminatedString);

  // A result column named with a comma or a point: the text-file connector
  // refuses it itself (43); either way the run fails, its message is kept
  // as the error text and the model is hidden until the next parse.
  for (const char* alias : {"a,b", "x.y"}) {
    session.ApplyText("SELECT Id AS " + session.Builder().NameDelimiterOpen + alias +
                      session.Builder().NameDelimiterClose + " FROM orders");
    ASSERT_TRUE(session.ModelShown) << alias;
    const int error = ErrorNumber([&] { session.Run(); });
    EXPECT_TRUE(error == Msg::ForbiddenCharacter || error == Msg::ForbiddenColumnNameChar)
        << alias << " " << error;
    EXPECT_FALSE(session.ModelShown);
    EXPECT_EQ(session.Mode().mode, smError);
    EXPECT_FALSE(session.ErrorText.empty());
  }
  session.ApplyText("SELECT Id FROM orders");
  EXPECT_EQ(session.Mode().mode, smVisual);
  session.Run();
  EXPECT_EQ(session.Mode().mode, smVisual);

  // Large and deep texts: a numbered error or a model, never a crash.
  std::string big = "SELECT Id FROM orders WHERE Id IN (1";
  while (big.size() < 2 * 1024 * 1024) big += ", 1";
  std::string deep =
      "SELECT Id FROM orders WHERE " + std::string(10000, '(') + "Id = 1" + std::string(10000, ')');
  for (const std::string& text : {big, deep, unterminated}) {
    session.ApplyText(text);
    EXPECT_TRUE(session.ModelShown || !session.ErrorText.empty()) << text.substr(0, 40);
  }

  // Three hundred tables in one query: the model holds them all.
  std::string many = "SELECT o0.Id FROM orders o0";
  for (int i = 1; i < 300; ++i) many += ", orders o" + std::to_string(i);
  session.ApplyText(many);
  if (session.ModelShown) {
    EXPECT_EQ(session.Builder().Tables.size(), 300u);
  }
}

}  // namespace
}  // namespace qy::testing
