// The SQL builder over a small dictionary: the SQL it writes parses back to
// the same text, its writing rules, the link parameter of a local view, its
// joins, and the undo and redo history of the view's text.
#include "dataengine/sql_builder/sql_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dataengine/tests/catalog_parser.h"
#include "dataengine/tests/engine_test_kit.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/tests/test_support.h"
#include "platform/fd.h"

namespace qy::testing {
namespace {

// A dictionary view over the kit's database.
class TestView : public TSqlBuilderView {
 public:
  TestView(KitDatabase& database, TCapabilityList caps)
      : database_(database), caps_(std::move(caps)) {}
  std::vector<std::string> Sql() const override { return lines; }
  void SetSql(const std::vector<std::string>& l) override { lines = l; }
  bool IsLocal() const override { return local; }
  void SetLinkType(TDataType type) override { linkType = type; }
  void Close() override {}
  TCapabilityList InitDefaultRealDataset() override { return caps_; }
  std::string DriverName() const override { return "Kit"; }
  TEngineDatabase& Database() override { return database_; }
  std::vector<std::string> TableNames() override { return names; }
  const TEngineMetaJoin* NewMetaJoin(const TEngineMetaDataset& t1, const TEngineMetaDataset& t2,
                                     TJoinKind kind,
                                     const std::vector<TEngineJoinItem>& items) override {
    KitJoin& join = database_.AddJoin(t1.Name(), t2.Name(), kind);
    for (const auto& item : items)
      join.Item(item.Column1->Name(), item.Operator, item.Column2->Name());
    return &join;
  }

  std::vector<std::string> lines;
  std::vector<std::string> names;
  bool local = false;
  TDataType linkType = dtUnknown;

 private:
  KitDatabase& database_;
  TCapabilityList caps_;
};

// The parser tests' catalog as a dictionary, and a table whose column
// names are SQL words, joined to T1.
void FillCatalog(KitDatabase& database, std::vector<std::string>& names) {
  auto catalog = DemoCatalog();
  catalog.push_back({"Sales", {{"Order", dtInteger}, {"Amount", dtFloat}, {"K", dtInteger}}});
  for (const auto& table : catalog) {
    KitDataset& d = database.Table(table.Name);
    for (const auto& [name, type] : table.Fields) d.Add(name, type);
    names.push_back(table.Name);
  }
  database.AddJoin("T1", "T2", jkLeftOuter).Item("K", joEqual, "K");
}

TCapabilityList BracketCaps() {
  return {"ConstDelimiter='", "NameDelimiter=[",    "JetDateDelimiter=1", "SupportsInnerJoin=0",
          "OldNames=1",       "SupportsFormulae=0", "DropTableOwner=1",   "FileExtension=.CSV"};
}

class SqlBuilderTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    FillCatalog(database_, names_);
  }
  std::unique_ptr<TestView> View(const std::string& sql,
                                 TCapabilityList caps = DefaultCapabilities()) {
    auto view = std::make_unique<TestView>(database_, std::move(caps));
    view->names = names_;
    view->lines = {sql};
    return view;
  }
  std::string Text(const TestView& view) {
    std::string text;
    for (const auto& line : view.lines) text += line + "\n";
    return text;
  }
  // Parses the view's text and writes it back; the lines written.
  std::string Rewrite(const std::string& sql, TCapabilityList caps = DefaultCapabilities()) {
    auto view = View(sql, std::move(caps));
    TSqlBuilder builder;
    builder.AssignMetaDataset(*view);
    builder.Parse();
    builder.MakeSql();
    return Text(*view);
  }

  KitDatabase database_;
  std::vector<std::string> names_;
};

TEST_F(SqlBuilderTest, WrittenSqlParsesBackToItselfOverTheParserCorpus) {
  int written = 0, refused = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SQLPARSE_FUZZ_CORPUS)) {
    const std::string sql = ReadWholeFile(entry.path().string()).value_or("");
    for (const TCapabilityList& caps : {DefaultCapabilities(), BracketCaps()}) {
      auto view = View(sql, caps);
      view->lines = {sql};
      TSqlBuilder builder;
      builder.AssignMetaDataset(*view);
      try {
        builder.Parse();
        if (!builder.Parsed) continue;
        builder.MakeSql();
      } catch (const ECorvalenError&) {
        ++refused;  // not accepted, or a model the builder does not write (no join...)
        continue;
      }
      const std::string first = Text(*view);
      try {
        builder.Parse();
        builder.MakeSql();
      } catch (const ECorvalenError& error) {
        ADD_FAILURE() << entry.path() << ": " << error.what() << "\n" << first;
        continue;
      }
      EXPECT_EQ(Text(*view), first) << entry.path();
      ++written;
    }
  }
  EXPECT_GT(written, 100) << refused;
  EXPECT_GT(refused, 0);
}

TEST_F(SqlBuilderTest, WritingRules) {
  const std::string longList = [] {
    std::string s = "SELECT ";
    for (int i = 0; i < 30; ++i)
      s += std::string(i ? ", " : "") + "A + " + std::to_string(i) + " AS Column_" +
           std::to_string(i);
    return s + " FROM T1";
  }();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SELECT * FROM T1", "SELECT *\nFROM T1 T\n"},
      {"SELECT DISTINCT * FROM T2", "SELECT DISTINCT *\nFROM T2 T\n"},
      {"SELECT K, A, B, NAME, L, D, CODE FROM T1", "SELECT K, A, B, NAME, L, D, CODE\nFROM T1 T\n"},
      {"SELECT K AS Id, A, B, NAME, L, CODE, D FROM T1",
       "SELECT K AS Id, A, B, NAME, L, CODE, D\nFROM T1 T\n"},
      {"SELECT \"Order\", Amount FROM Sales", "SELECT S.\"Order\", Amount\nFROM Sales S\n"},
      {"SELECT A FROM T1 WHERE A = 1 AND B = 2 OR L = 3 AND K = 4",
       "SELECT A\nFROM T1 T\nWHERE ((A = 1)\n        AND (B = 2))\n   OR ((L = 3)\n        AND (K "
       "= 4))\n"},
      {"SELECT T1.A, T2.C FROM T1 LEFT OUTER JOIN T2 ON T1.K = T2.K WHERE T1.A > 5",
       "SELECT T.A AS A, T2.C AS C\nFROM T1 T\n   LEFT OUTER JOIN T2 T2 ON T.K = T2.K\nWHERE (T.A "
       "> 5)\n"},
      {"SELECT Orders.K FROM Orders, \"Order Lines\" WHERE Orders.K = \"Order Lines\".\"Line No\"",
       "SELECT O.K AS K\nFROM Orders O\n   JOIN \"Order Lines\" O1 ON O.K = O1.\"Line No\"\n"},
      {"SELECT L, AVG(B) FROM T1 GROUP BY L HAVING AVG(B) > 2 ORDER BY L DESC",
       "SELECT L, Avg(B) AS Avg_B\nFROM T1 T\nGROUP BY L\nHAVING (Avg(B) > 2)\nORDER BY L DESC\n"},
  };
  for (const auto& [sql, expected] : cases) EXPECT_EQ(Rewrite(sql), expected) << sql;

  // Joins that cannot be written as JOIN go to WHERE before the filters;
  // two OR-groups of two restrictions each are bracketed.
  EXPECT_EQ(
      Rewrite("SELECT T1.A, T2.C FROM T1, T2 WHERE T1.K = T2.K AND (A = 1 AND B = 2 OR L = 3 AND C "
              "= 4)",
              BracketCaps()),
      "SELECT T.A AS A_T1, T2.C AS C_T2\nFROM T1 T, T2 T2\nWHERE (T.K = T2.K)\n  AND (((T.A = 1)\n"
      "        AND (T.B = 2))\n   OR ((T.L = 3)\n        AND (T2.C = 4)))\n");
  // A long list is cut at column boundaries into lines of at most 240 characters.
  const std::string text = Rewrite(longList);
  std::size_t start = 0, lines = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1, ++lines) {
    EXPECT_LE(end - start, 240u);
    EXPECT_NE(text.compare(start, 1, " "), 0);
  }
  EXPECT_GT(lines, 3u) << text;
  EXPECT_NE(text.find("Column_29"), std::string::npos);
}

TEST_F(SqlBuilderTest, ModelEditsAndRefusals) {
  auto view = View("SELECT K, NAME FROM T1");
  TSqlBuilder builder;
  builder.AssignMetaDataset(*view);
  builder.Parse();
  // An AVG column groups every plain column; without it, nothing is grouped.
  auto* k = static_cast<TQbField*>(builder.Tables[0]->FindField("K"));
  auto* avg = k->AddAggregate(agAvg);
  builder.MakeSql();
  EXPECT_EQ(Text(*view), "SELECT K, NAME, Avg(K) AS Avg_K\nFROM T1 T\nGROUP BY K, NAME\n");
  avg->SetSelected(false);
  builder.ComputedTable->Fields.clear();
  builder.MakeSql();
  EXPECT_EQ(Text(*view), "SELECT K, NAME\nFROM T1 T\n");

  // A second table comes with the dictionary's join, taken from its side;
  // tables beginning with the same letter take T and the next free alias
  // (T1 reads as the table T1).
  TQTable* t2 = builder.AddTable("T2");
  ASSERT_TRUE(static_cast<TQbTable*>(t2)->AddDictionaryJoin());
  ASSERT_EQ(builder.Joins.size(), 1u);
  EXPECT_EQ(builder.Joins[0]->Left, t2);
  EXPECT_EQ(builder.Joins[0]->Kind, jkRightOuter);
  EXPECT_EQ(static_cast<TQbJoin&>(*builder.Joins[0]).Color, kJoinColors[0]);
  builder.MakeSql();
  EXPECT_EQ(Text(*view),
            "SELECT T.K AS K, T.NAME AS NAME\nFROM T1 T\n   LEFT OUTER JOIN T2 T2 ON T2.K = T.K\n");

  // A join drawn in the editor goes to the dictionary, and comes back from it.
  builder.FreeJoin(builder.Joins[0].get());
  TQTable* orders = builder.AddTable("Orders");
  TQJoin* drawn = builder.NewJoin(orders, builder.Tables[0].get());
  drawn->AddItem(orders->FindField("K"), joGreater, builder.Tables[0]->FindField("K"));
  const TEngineMetaJoin* stored = static_cast<TQbJoin*>(drawn)->MakeMetaJoin();
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->Table1()->Name(), "Orders");
  ASSERT_EQ(stored->Items().size(), 1u);
  EXPECT_EQ(stored->Items()[0].Operator, joGreater);
  builder.FreeJoin(drawn);
  ASSERT_TRUE(static_cast<TQbTable*>(orders)->AddDictionaryJoin());
  builder.UpdateTableAliases();
  ASSERT_NE(builder.FindJoin(orders, builder.Tables[0].get()), nullptr);
  EXPECT_EQ(
      static_cast<TQbJoin&>(*builder.FindJoin(orders, builder.Tables[0].get())).ConditionText(),
      "O.K > T.K");
  builder.FreeTable(orders);
  ASSERT_TRUE(static_cast<TQbTable*>(t2)->AddDictionaryJoin());

  // A table without join, a join missing, nothing selected: refused.
  const auto refusal = [&](int number) {
    try {
      builder.MakeSql();
      ADD_FAILURE() << number;
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), number);
    }
  };
  builder.AddTable("Orders");
  refusal(Msg::JoinNotDefinedOnTable);
  builder.FreeTable(builder.Tables.back().get());
  builder.FreeJoin(builder.Joins[0].get());
  refusal(Msg::JoinNotDefinedOnTable);
  builder.FreeTable(t2);
  for (const auto& f : builder.Tables[0]->Fields) f->SetSelected(false);
  refusal(Msg::SqlNoColumnSelected);
  EXPECT_FALSE(builder.Parsed);
  EXPECT_EQ(Text(*view), "FROM T1 T\n");  // stored before the refusal
}

TEST_F(SqlBuilderTest, LocalViewsCompareOneColumnWithLink) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"SELECT A FROM T1 WHERE K = :Link", 0},
      {"SELECT A FROM T1 WHERE K > :LINK", Msg::LocalViewLinkOperator},
      {"SELECT A FROM T1 WHERE K = :Other", Msg::LocalViewLinkName},
  };
  for (const auto& [sql, number] : cases) {
    auto view = View(sql);
    view->local = true;
    TSqlBuilder builder;
    builder.AssignMetaDataset(*view);
    try {
      builder.Parse();
      EXPECT_EQ(number, 0) << sql;
      ASSERT_NE(builder.LinkField, nullptr);
      EXPECT_EQ(builder.LinkField->Name, "K");
      EXPECT_EQ(view->linkType, dtInteger);
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), number) << sql;
    }
  }
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  auto view = View("SELECT A FROM T1 WHERE K = :Param1 AND L = 2");
  TSqlBuilder builder;
  builder.AssignMetaDataset(*view);
  builder.Parse();
  std::string first, second;
  builder.ProposeParamNames(first, 30, second, 30);
  EXPECT_EQ(first + "," + second, "Param2,Param3");
  view->local = true;
  builder.ProposeParamNames(first, 30, second, 30);
  EXPECT_EQ(first + "," + second, "Link,");
}

// An editor that gives each named table three parts logging what they are told.
class LoggingEditor : public TSqlEditorWindow {
 public:
  class Part : public TVisualTableAncestor {
   public:
    Part(TQbTable* table, std::string name, std::vector<std::string>& log)
        : TVisualTableAncestor(table), name_(std::move(name)), log_(log) {}
    void Show() override { log_.push_back("show " + name_); }
    void Refresh() override { log_.push_back("refresh " + name_); }

   private:
    std::string name_;
    std::vector<std::string>& log_;
  };
  void AddVisualTables(TQbTable& table) override {
    log.push_back("add " + table.Name);
    table.FromPart = std::make_unique<Part>(&table, "from", log);
    table.SelectPart = std::make_unique<Part>(&table, "select", log);
    table.WherePart = std::make_unique<Part>(&table, "where", log);
  }
  std::vector<std::string> log;
};

TEST_F(SqlBuilderTest, TablesShowTheirVisualPartsInOrder) {
  LoggingEditor editor;
  auto view = View("SELECT K FROM T1");
  TSqlBuilder builder(&editor);
  builder.AssignMetaDataset(*view);
  builder.Parse();
  builder.GetQbTable(0)->ShowVisuals();
  builder.GetQbTable(0)->RefreshVisuals();
  static_cast<TQbTable&>(*builder.ComputedTable).ShowVisuals();  // no parts: hidden
  EXPECT_EQ(editor.log,
            (std::vector<std::string>{"add T1", "show select", "show from", "show where",
                                      "refresh select", "refresh from", "refresh where"}));
  EXPECT_THROW(builder.AddTable("Missing"), ECorvalenError);
}

TEST_F(SqlBuilderTest, OrderCriteriaOfAViewGiveSelectPositions) {
  std::vector<std::pair<std::string, int>> list;
  auto view = View("SELECT K, NAME, A FROM T1 ORDER BY NAME DESC, K");
  EXPECT_TRUE(FindSqlQueryOrderCriteria(*view, list));
  EXPECT_EQ(list, (std::vector<std::pair<std::string, int>>{{"D", 1}, {"A", 0}}));
  view = View("SELECT K FROM Nowhere");
  EXPECT_FALSE(FindSqlQueryOrderCriteria(*view, list));
  EXPECT_TRUE(list.empty());
}

TEST_F(SqlBuilderTest, RestrictionValuesGoBetweenUserAndConnectionFormats) {
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  auto view =
      View("SELECT K FROM T1 WHERE B = 1 AND D = '01/01/2024' AND NAME = 'x' AND L = :P AND A = 2",
           {"ConstDelimiter='", "DecimalSeparator=,", "DateFormat=yyyy-mm-dd", "DateSeparator=-"});
  TSqlBuilder builder;
  builder.AssignMetaDataset(*view);
  builder.Parse();
  ASSERT_EQ(builder.Filters.size(), 1u);
  ASSERT_EQ(builder.Filters[0]->Count(), 5);
  // Typed in the user's (French) formats; stored as the connection writes it.
  const std::vector<std::tuple<int, std::string, std::string, std::string>> cases = {
      {0, "3,5", "3,5", "3,5"},
      {0, "1\u00A0234,25", "1234,25", "1234,25"},
      {1, "31/12/2024", "'2024-12-31'", "31/12/2024"},
      {2, "O'Neil", "'O''Neil'", "O'Neil"},
      {2, "'as typed'", "'as typed'", "as typed"},
      {3, "Prix unité", ":Prix_unite", "Prix_unite"},
      {4, "12", "12", "12"},
  };
  for (const auto& [index, typed, stored, shown] : cases) {
    auto& r = static_cast<TQbRestriction&>(*builder.Filters[0]->GetItem(index));
    r.SetDisplayValues({typed});
    EXPECT_EQ(r.Values, std::vector<std::string>{stored}) << typed;
    std::vector<std::string> list;
    r.GetDisplayValues(list);
    EXPECT_EQ(list, std::vector<std::string>{shown}) << typed;
  }
  auto& number = static_cast<TQbRestriction&>(*builder.Filters[0]->GetItem(4));
  EXPECT_THROW(number.SetDisplayValues({"douze"}), ECorvalenError);
  // A stored value that does not read shows as 0.
  number.Values = {"x"};
  builder.Filters[0]->GetItem(0)->Values = {"'abc'"};
  std::vector<std::string> list;
  static_cast<TQbRestriction&>(*builder.Filters[0]->GetItem(0)).GetDisplayValues(list);
  EXPECT_EQ(list, std::vector<std::string>{"0"});
  // The captions of the conditions, in French.
  builder.Filters[0]->GetItem(0)->Operator = sqBetween;
  builder.Filters[0]->GetItem(0)->Values = {"1", "2"};
  EXPECT_EQ(static_cast<TQbRestriction&>(*builder.Filters[0]->GetItem(0)).MakeConditionText(),
            "Compris entre 1 et 2");
}

TEST_F(SqlBuilderTest, UndoAndRedoKeepTheLastStates) {
  auto view = View("SELECT K FROM T1");
  TSqlBuilder builder;
  builder.AssignMetaDataset(*view);
  builder.Parse();
  // 25 edits: the selected column's alias changes each time.
  std::vector<std::string> texts;
  for (int i = 1; i <= 25; ++i) {
    builder.SelectFields[0].Field->SetAlias("K" + std::to_string(i));
    builder.MakeSql();
    texts.push_back(Text(*view));
  }
  EXPECT_EQ(builder.UndoList.size(), TSqlBuilder::kUndoDepth);
  int undone = 0;
  for (; builder.CanUndo(); ++undone) builder.Undo();
  EXPECT_EQ(undone, 20);
  EXPECT_EQ(Text(*view), texts[4]);
  while (builder.CanRedo()) builder.Redo();
  EXPECT_EQ(Text(*view), texts.back());

  builder.Undo();
  builder.Undo();
  builder.Redo();
  EXPECT_EQ(Text(*view), texts[23]);
  // A new edit after an undo leaves nothing to redo.
  builder.Parse();
  builder.SelectFields[0].Field->SetAlias("Other");
  builder.MakeSql();
  EXPECT_FALSE(builder.CanRedo());
  try {
    builder.Redo();
    ADD_FAILURE();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::InternalError);
  }
  builder.Undo();
  EXPECT_EQ(Text(*view), texts[23]);
}

}  // namespace
}  // namespace qy::testing
