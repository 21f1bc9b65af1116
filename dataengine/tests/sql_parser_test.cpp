// Accepted statements and the model they give; refused statements and the
// message, detail and segment of the refusal.
#include <gtest/gtest.h>

#include "dataengine/tests/catalog_parser.h"
#include "lib/messages.h"

namespace qy::testing {
namespace {

// The default list with `extra` lines in front (the first line of a name wins).
TCapabilityList Caps(TCapabilityList extra = {}) {
  for (auto& line : DefaultCapabilities()) extra.push_back(line);
  return extra;
}
// Single-quoted constants, as most SQL dialects write them.
TCapabilityList Sql(TCapabilityList extra = {}) {
  extra.insert(extra.begin(), "ConstDelimiter='");
  return Caps(std::move(extra));
}

struct Accepted {
  TCapabilityList caps;
  std::string sql;
  std::string model;
};

TEST(SqlParser, AcceptedStatementsGiveTheirModel) {
  const std::vector<Accepted> cases = {
      {Sql(), "   ", ""},
      {Sql(), "SELECT", ""},
      {Sql(), "SELECT * FROM T1",
       "T T1\nS K=T1.K, A=T1.A, B=T1.B, NAME=T1.NAME, L=T1.L, CODE=T1.CODE, D=T1.D\n*"},
      {Sql(), "SELECT A, B FROM T1, T2 WHERE T1.K = T2.K AND A > 5",
       "T T1, T2\nS A=T1.A, B=T1.B\nJ INNER T1-T2 [T1.K=T2.K]\nW (T1.A > 5)"},
      {Sql({"SupportsInnerJoin=0"}), "SELECT A, B FROM T1, T2 WHERE T1.K = T2.K AND A > 5",
       "T T1, T2\nS A=T1.A, B=T1.B\nJ INNER T1-T2 [T1.K=T2.K] inactive\nW (T1.A > 5)"},
      {Sql(), "SELECT A FROM T1 WHERE A = 1 OR B = 2 AND L = 3",
       "T T1\nS A=T1.A\nW (T1.A = 1) | (T1.B = 2 & T1.L = 3)"},
      {Sql(), "SELECT A FROM T1 WHERE (A = 1 AND B = 2) OR L = 3",
       "T T1\nS A=T1.A\nW (T1.A = 1 & T1.B = 2) | (T1.L = 3)"},
      {Sql(), "SELECT A FROM T1 WHERE A = 1 OR (B = 2 AND (L = 3))",
       "T T1\nS A=T1.A\nW (T1.A = 1) | (T1.B = 2 & T1.L = 3)"},
      {Sql(), "SELECT T1.A, T2.C FROM T1, T2 WHERE T1.K = T2.K AND (T1.A = 1 OR T2.C = 2)",
       "T T1, T2\nS A=T1.A, C=T2.C\nJ INNER T1-T2 [T1.K=T2.K]\nW (T1.A = 1) | (T2.C = 2)"},
      {Sql(), "SELECT T1.A, T2.C FROM T1 LEFT OUTER JOIN T2 ON T2.K = T1.K AND T2.L = T1.L",
       "T T1, T2\nS A=T1.A, C=T2.C\nJ LEFT T1-T2 [T1.K=T2.K, T1.L=T2.L]"},
      {Sql(), "SELECT T1.A FROM T1 LEFT JOIN T2 ON T2.K > T1.K RIGHT JOIN Orders o ON o.K <= T2.K",
       "T T1, T2, Orders o\nS A=T1.A\nJ LEFT T1-T2 [T1.K<T2.K], RIGHT T2-o [T2.K>=o.K]"},
      {Sql(),
       "SELECT T1.A FROM T1 FULL OUTER JOIN T2 ON T1.K = T2.K INNER JOIN Orders ON Orders.K = T2.K",
       "T T1, T2, Orders\nS A=T1.A\nJ FULL T1-T2 [T1.K=T2.K], INNER T2-Orders [T2.K=Orders.K]"},
      {Sql(), "SELECT T1.K FROM T1 JOIN T2", "T T1, T2\nS K=T1.K"},
      {Sql(), "SELECT x.A, y.C FROM T1 x, T2 AS y WHERE x.K = y.K",
       "T T1 x, T2 y\nS A=x.A, C=y.C\nJ INNER x-y [x.K=y.K]"},
      {Sql(), "SELECT a.A, b.A FROM T1 a, T1 b WHERE a.K = b.L",
       "T T1 a, T1 b\nS T1_A=a.A, T1_A1=b.A\nJ INNER a-b [a.K=b.L]"},
      {Sql(), "SELECT SUM(A) FROM T1", "T T1\nS Sum_A=SUM(T1.A)"},
      {Sql(), "SELECT SUM(A) K FROM T1", "T T1\nS Sum_A=SUM(T1.A)"},
      {Sql(), "SELECT MIN(NAME), COUNT(NAME), AVG(B) AS M FROM T1",
       "T T1\nS Min_NAME=MIN(T1.NAME), Count_NAME=COUNT(T1.NAME), M=AVG(T1.B)"},
      {Sql(), "SELECT A+1, B * 2, A - B, SUM(A+1) FROM T1",
       "T T1\nS Calc={A+1}, Calc1={B * 2}, Calc2={A - B}, Calc3={SUM ( A+1 )}"},
      {Sql(), "SELECT T1.CODE, T2.CODE FROM T1, T2",
       "T T1, T2\nS T1_CODE=T1.CODE, T2_CODE=T2.CODE"},
      {Sql({"OldNames=1"}), "SELECT T1.CODE, T2.CODE, C FROM T1, T2",
       "T T1, T2\nS CODE_T1=T1.CODE, CODE_T2=T2.CODE, C_T2=T2.C"},
      {Sql(), "SELECT CODE FROM T1", "T T1\nS CODE=T1.CODE"},
      {Sql(), "SELECT A AS X, A AS Y FROM T1", "T T1\nS Y=T1.A"},
      {Sql(), "SELECT A AS B, B AS A FROM T1 ORDER BY B", "T T1\nS B=T1.A, A=T1.B\nO T1.A A"},
      {Sql(), "SELECT A, A FROM T1", "T T1\nS A=T1.A"},
      {Caps(), "SELECT \"Line No\" AS LineNo FROM \"Order Lines\"",
       "T Order Lines\nS LineNo=Order Lines.Line No"},
      {Sql({"DropTableOwner=0"}), "SELECT K FROM dbo.Orders", "T Orders\nS K=Orders.K"},
      {Sql({"DropTableOwner=0"}), "SELECT K FROM \"dbo\".\"Orders\"", "T Orders\nS K=Orders.K"},
      {Sql({"FileExtension=.csv"}), "SELECT Id FROM PEOPLE.CSV", "T PEOPLE\nS Id=PEOPLE.Id"},
      {Sql(), "SELECT A FROM T1 WHERE A = :P AND B > :p",
       "T T1\nS A=T1.A\nW (T1.A = :P & T1.B > :p)\nP P:Float"},
      {Sql(), "SELECT A FROM T1 WHERE A BETWEEN :Lo AND :Hi",
       "T T1\nS A=T1.A\nW (T1.A BETWEEN :Lo,:Hi)\nP Lo:Integer, Hi:Integer"},
      {Sql(),
       "SELECT A, COUNT(K) AS N FROM T1 GROUP BY A HAVING COUNT(K) > 1 AND A < 9 ORDER BY N DESC",
       "T T1\nS A=T1.A, N=COUNT(T1.K)\nH COUNT(T1.K) > 1 & T1.A < 9\nG T1.A\nO COUNT(T1.K) D"},
      {Sql(), "SELECT A, SUM(B) AS S FROM T1 GROUP BY A HAVING S > 1",
       "T T1\nS A=T1.A, S=SUM(T1.B)\nH SUM(T1.B) > 1\nG T1.A\nO T1.A A"},
      {Sql(),
       "SELECT A FROM T1 WHERE NAME IS NULL AND CODE IS NOT NULL AND A NOT IN (1, -2) AND B NOT "
       "BETWEEN 1 "
       "AND 2 AND NAME NOT LIKE 'x%' AND CODE STARTING WITH 'a' AND NAME CONTAINING 'b' AND A NOT "
       "= 1",
       "T T1\nS A=T1.A\nW (T1.NAME IS NULL & T1.CODE IS NOT NULL & T1.A NOT IN 1,-2 & T1.B NOT "
       "BETWEEN 1,2 & "
       "T1.NAME NOT LIKE 'x%' & T1.CODE STARTING WITH 'a' & T1.NAME CONTAINING 'b' & T1.A <> 1)"},
      {Sql(), "SELECT A FROM T1 WHERE NAME = 'it''s' AND B = 3.14 AND A = B + 1",
       "T T1\nS A=T1.A\nW (T1.NAME = 'it''s' & T1.B = 3 . 14 & T1.A = {B + 1})"},
      {Caps(), "SELECT A FROM T1 WHERE NAME = \"x\" AND A = \"B\"",
       "T T1\nS A=T1.A\nW (T1.NAME = \"x\" & T1.A = {\"B\"})"},
      {Sql({"JetDateDelimiter=1"}), "SELECT A FROM T1 WHERE D > #01/02/2020#",
       "T T1\nS A=T1.A\nW (T1.D > #01/02/2020#)"},
      {Sql(), "SELECT DISTINCT A FROM T1 ORDER BY A", "T T1\nS A=T1.A\nO T1.A A\nD"},
      {Sql(), "select a from t1 where a>=1 order by a desc",
       "T T1\nS A=T1.A\nW (T1.A >= 1)\nO T1.A D"},
      {Sql(), "SELECT A FROM T1 WHERE A ASC 1", "T T1\nS A=T1.A\nW (T1.A ~ 1)"},
      {Sql(), "SELECT A FROM T1 WHERE NAME = 'a' AND CODE = 'it''s'",
       "T T1\nS A=T1.A\nW (T1.NAME = 'a' & T1.CODE = 'it''s')"},
      {Sql(), "SELECT A FROM T1 WHERE A = 1 OR B = 2 OR L = 3",
       "T T1\nS A=T1.A\nW (T1.A = 1) | (T1.B = 2) | (T1.L = 3)"},
  };
  TCatalogParser parser(DemoCatalog());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    parser.SetCapabilities(c.caps);
    try {
      parser.ParseText(c.sql);
    } catch (const ECorvalenError& e) {
      ADD_FAILURE() << "refused: " << e.Number() << " " << e.Detail();
      continue;
    }
    EXPECT_TRUE(parser.Parsed);
    EXPECT_EQ(parser.ErrorSegment, -1);
    EXPECT_EQ(DescribeModel(parser), c.model);
  }
}

struct Refused {
  TCapabilityList caps;
  std::string sql;
  int number;
  std::string detail;
  std::string segment;  // text of the segment in error; empty for none
};

TEST(SqlParser, RefusedStatementsNameMessageAndSegment) {
  const std::vector<Refused> cases = {
      {Sql(), "UPDATE T1 SET A = 1", 2591, "", "UPDATE"},
      {Sql(), "SELECT A FROM T1 WHERE (A = 1", 2585, "", "1"},
      {Sql(), "SELECT A) FROM T1", 2585, "", ")"},
      {Sql(), "SELECT A FROM T9", 2578, "T9", "T9"},
      {Sql({"FileExtension=.csv"}), "SELECT Id FROM people.csv", 2578, "people.csv", "people.csv"},
      {Sql(), "SELECT Z FROM T1", 2579, "Z", "Z"},
      {Sql(), "SELECT A FROM T1 WHERE T1.A = T2.K", 2579, "T2 . K", "T2 . K"},
      {Sql(), "SELECT A FROM T1 WHERE 1 = A", 2579, "1", "1"},
      {Sql(), "SELECT T1. FROM T1", 2586, "T1", "T1"},
      {Sql(), "SELECT COUNT(*) FROM T1", 2586, "COUNT ( * )", "( * )"},
      {Sql(), "SELECT SUM() FROM T1", 2586, "SUM ( )", ")"},
      {Sql(), "SELECT SUM(A) X FROM T1", 2579, "X", "X"},
      // What follows an aggregate's parenthesis would be dropped from the column.
      {Sql(), "SELECT SUM(A) + 1 FROM T1", 2586, "SELECT", "+"},
      {Sql(), "SELECT MAX(A) * B FROM T1", 2586, "SELECT", "*"},
      {Sql(), "SELECT 'x' FROM T1", 2586, "SELECT", "'x'"},
      {Sql(), "SELECT A, FROM T1", 2586, "SELECT", ""},
      {Sql(), "SELECT A FROM T1 a b", 2586, "a b", "b"},
      {Sql(), "SELECT A FROM T1 ORDER BY B", 2587, "B", "B"},
      {Sql(), "SELECT A FROM T1 GROUP BY B", 2587, "B", "B"},
      {Sql(), "SELECT A FROM T1 GROUP BY A B", 2586, "GROUP BY", "A"},
      {Sql(), "SELECT A FROM T1 WHERE A = 1 AND (B = 2 OR L = 3)", 2586, "WHERE", ""},
      {Sql(), "SELECT A FROM T1, T2 WHERE T1.K = T2.K OR A = 1", 2586, "WHERE", ""},
      {Sql(), "SELECT A FROM T1, T2 WHERE T1.K = T2.K AND A = 1 OR C = 2", 2586, "WHERE", ""},
      {Sql(), "SELECT A FROM T1 WHERE A = 1, B = 2", 2586, "WHERE", ""},
      {Sql(), "SELECT A FROM T1 WHERE A =", 2586, "WHERE", "="},
      {Sql(), "SELECT A FROM T1 WHERE A NOT", 2586, "WHERE", "A"},
      {Sql(), "SELECT A FROM T1 WHERE A IN (1 2)", 2586, "WHERE", ""},
      {Sql(), "SELECT A FROM T1 WHERE A IN (1,)", 2586, "WHERE", ")"},
      {Sql(), "SELECT A FROM T1 WHERE A IN (1, B)", 2586, "WHERE", "B"},
      {Sql(), "SELECT A FROM T1 WHERE A BETWEEN 1 OR 2", 2586, "WHERE", "1"},
      {Sql(), "SELECT A FROM T1 WHERE A BETWEEN 1 AND :P", 2586, "WHERE", ":P"},
      {Sql(), "SELECT A FROM T1, T2 WHERE T1.A BETWEEN T2.K AND T2.L", 2586, "WHERE", "K"},
      {Sql(), "SELECT A FROM T1 LEFT JOIN T2 ON T2.K = 1", 2586, "JOIN", "K"},
      {Sql(), "SELECT A FROM T1 LEFT JOIN T2 ON T2.K = T1.K WHERE T1.L = T2.L", 2586, "WHERE", "L"},
      {Sql(), "SELECT A FROM T1, Orders JOIN T2 ON T1.K = Orders.K", 2588, "", "K"},
      // HAVING restrictions make one AND-group.
      {Sql(), "SELECT A, SUM(B) AS S FROM T1 GROUP BY A HAVING S > 1 OR S < 0", 2586, "HAVING",
       "S"},
      {Sql(), "SELECT A FROM T1 GROUP BY A HAVING SUM(B) > 1", 2579, "SUM ( B )", "SUM"},
      {Sql(), "SELECT A, SUM(B) FROM T1 GROUP BY A HAVING SUM(B) > 1 + 1", 2583, "HAVING", "1"},
      {Sql(), "SELECT A, SUM(B) AS S FROM T1, T2 GROUP BY A HAVING S = T2.C", 2586, "HAVING", "S"},
      {Sql(), "SELECT A, COUNT(K) AS N FROM T1 GROUP BY A HAVING COUNT(K) DESC", 2583, "HAVING",
       "DESC"},
      {Sql(), "SELECT A, COUNT(K) AS N FROM T1 GROUP BY A HAVING COUNT(K) AND A > 1", 2586,
       "HAVING", "COUNT ( K )"},
      // NOT before a parenthesis.
      {Sql(), "SELECT A FROM T1 WHERE NOT (A = 1)", 2586, "WHERE", "NOT"},
      {Sql(), "SELECT A FROM T1 WHERE B = 2 AND NOT (A = 1 OR L = 2)", 2586, "WHERE", "NOT"},
      // A column compared with a column of another table by a non-comparison.
      {Sql(), "SELECT A FROM T1, T2 WHERE T1.NAME LIKE T2.NAME", 2586, "WHERE", "LIKE"},
      {Sql(), "SELECT A FROM T1 JOIN T2 ON T2.NAME NOT CONTAINING T1.NAME", 2586, "JOIN",
       "CONTAINING"},
      {Sql({"SupportsLike=0"}), "SELECT A FROM T1 WHERE NAME NOT LIKE 'x%'", 2593, "NOT LIKE",
       "LIKE"},
      {Sql({"SupportsDistinct=0"}), "SELECT A FROM T1 WHERE A ASC 1", 2593, "", "ASC"},
      {Sql(), "SELECT A FROM T1 WHERE A B 1", 2586, "WHERE", "A B 1"},
      {Sql(), "SELECT A FROM T1 WHERE NAME = :P AND D = :P", 2582, "P", ""},
      {Sql(), "SELECT A AS X, B AS X FROM T1", 2599, "X", ""},
      {Caps(), "SELECT \"Line No\" FROM \"Order Lines\"", 43, "\" \"", ""},
      {Sql(), "SELECT A AS Pr\xC3\xA9nom FROM T1", 43, "\"\xC3\xA9\"", ""},
      {Sql({"SupportsFormulae=0"}), "SELECT A+1 FROM T1", 2577, "A+1", "A+1"},
      {Sql({"SupportsFormulae=0"}), "SELECT A FROM T1 WHERE A = B + 1", 2577, "1", "1"},
      {Sql({"SupportsFullOuterJoin=0"}), "SELECT A FROM T1 FULL JOIN T2 ON T2.K = T1.K", 2589, "",
       ""},
      {Sql({"SupportsAutojoins=0"}), "SELECT a.A FROM T1 a, T1 b WHERE a.K = b.K", 220, "Demo", ""},
      {Sql(), "SELECT A FROM T1, T2 WHERE T1.NAME = T2.K", 1171, "NAME, K", ""},
      {Sql(), "SELECT A FROM T1 WHERE A = 'abc", 2590, "", "="},
  };
  TCatalogParser parser(DemoCatalog());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    parser.SetCapabilities(c.caps);
    try {
      parser.ParseText(c.sql);
      ADD_FAILURE() << "accepted:\n" << DescribeModel(parser);
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), c.number);
      if (c.number != 2589) {
        EXPECT_EQ(e.Detail(), c.detail);
      }
      EXPECT_FALSE(parser.Parsed);
      const std::string segment =
          parser.ErrorSegment >= 0 ? parser.GetSegment(parser.ErrorSegment)->Text : std::string();
      EXPECT_EQ(segment, c.segment);
    }
  }
}

TEST(SqlParser, ClauseTextsAndStateBetweenParses) {
  TCatalogParser parser(DemoCatalog());
  parser.SetCapabilities(Sql());
  parser.ParseText(
      "SELECT DISTINCT T1.A, SUM(B) FROM T1 LEFT JOIN T2 ON T2.K = T1.K WHERE A > 1 GROUP BY T1.A "
      "HAVING SUM(B) > 2 "
      "ORDER BY A");
  EXPECT_EQ(parser.ClauseTexts, (std::vector<std::string>{"T1 . A SUM ( B )", "T1 T2 . K = T1 . K",
                                                          "A > 1", "T1 . A SUM ( B ) > 2", "A"}));
  EXPECT_TRUE(parser.Clauses.empty());
  EXPECT_TRUE(parser.Distinct);
  // A new parse starts from an empty model.
  parser.ParseText("SELECT A FROM T1");
  EXPECT_FALSE(parser.Distinct);
  EXPECT_EQ(DescribeModel(parser), "T T1\nS A=T1.A");
  // Without a database nothing happens.
  parser.Database.clear();
  parser.ParseText("SELECT nonsense");
  EXPECT_FALSE(parser.Parsed);
  EXPECT_EQ(DescribeModel(parser), "T T1\nS A=T1.A");
}

TEST(SqlParser, CapabilityList) {
  const TCapabilityList list = {"supportslike=0",   "DropTableOwner=0",   "OldNames=yes",
                                "NameDelimiter=[x", "FileExtension=.dbf", "Level=2\r",
                                "SupportsLike=1"};
  EXPECT_EQ(CapabilityValue(list, "SUPPORTSLIKE"), "0");
  EXPECT_EQ(CapabilityValue(list, "Level"), "2");
  EXPECT_EQ(CapabilityValue(list, "Missing"), "");

  TCatalogParser parser(DemoCatalog());
  EXPECT_EQ(parser.JoinKinds, 0);  // until capabilities are applied
  parser.SetCapabilities(list);
  EXPECT_FALSE(parser.Supports[sqLike]);
  EXPECT_FALSE(parser.Supports[sqNotLike]);
  EXPECT_TRUE(parser.Supports[sqIn]);
  EXPECT_TRUE(parser.DropTableOwner);
  EXPECT_FALSE(parser.OldNames);
  EXPECT_EQ(parser.NameDelimiterOpen, "[");
  EXPECT_EQ(parser.NameDelimiterClose, "]");
  EXPECT_EQ(parser.ConstDelimiter, "\"");
  EXPECT_EQ(parser.DateDelimiter, "\"");
  EXPECT_EQ(parser.FileExtension, ".DBF");
  EXPECT_EQ(parser.JoinKinds, kAllJoinKinds);
  EXPECT_EQ(parser.BooleanFormat, "TRUE;FALSE");
  EXPECT_EQ(parser.DateFormat, "dd/mm/yyyy");
  EXPECT_EQ(parser.ThousandSeparator, "\xC2\xA0");
  EXPECT_TRUE(parser.SupportsFormulae);
  EXPECT_EQ(parser.CleanTableName("dbo.ORDERS.DBF"), "ORDERS");
  EXPECT_EQ(parser.CleanTableName("orders.dbf"), "dbf");

  parser.SetCapabilities({"SupportsInnerJoin=0", "SupportsRightOuterJoin=0", "JetDateDelimiter=1",
                          "ConstDelimiter='", "DropDefaultExtensions=0", "FileExtension=.DBF"});
  EXPECT_EQ(parser.JoinKinds, JoinKindBit(jkLeftOuter) | JoinKindBit(jkFullOuter));
  EXPECT_EQ(parser.DateDelimiter, "#");
  EXPECT_EQ(parser.CleanTableName("ORDERS.DBF"), "ORDERS.DBF");
}

}  // namespace
}  // namespace qy::testing
