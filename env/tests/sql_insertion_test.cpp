// The one-shot filter and order inserted into a SELECT text: the documented
// results, and keywords that belong to constants, quoted names or subqueries.
#include "env/sql_insertion.h"

#include <gtest/gtest.h>

namespace qy {
namespace {

struct InsertCase {
  const char* sql;
  const char* filter;
  const char* expected;
};

TEST(SqlInsertion, FilterGoesIntoTheStatementsOwnWhere) {
  const InsertCase cases[] = {
      {"SELECT a FROM t", "a > 1", "SELECT a FROM t WHERE a > 1\r\n"},
      {"SELECT a FROM t WHERE b = 2 ORDER BY a", "a > 1",
       "SELECT a FROM t WHERE (b = 2 ) AND (a > 1) ORDER BY a"},
      {"SELECT a FROM t GROUP BY a", "a > 1", "SELECT a FROM t  WHERE a > 1\r\nGROUP BY a"},
      {"SELECT a FROM t WHERE b = 2", "a > 1", "SELECT a FROM t WHERE (b = 2) AND (a > 1) "},
      // Line breaks count as blanks around keywords.
      {"SELECT a\r\nFROM t\r\nWHERE b = 2\r\nORDER BY a", "a > 1",
       "SELECT a\r\nFROM t\r\nWHERE (b = 2\r\n) AND (a > 1) ORDER BY a"},
      // WHERE only inside a double-quoted name: a new WHERE.
      {"SELECT \"x WHERE y\" FROM t", "a > 1", "SELECT \"x WHERE y\" FROM t WHERE a > 1\r\n"},
      // ... and inside a single-quoted constant.
      {"SELECT a FROM t WHERE b = ' ORDER BY ' ORDER BY a", "a > 1",
       "SELECT a FROM t WHERE (b = ' ORDER BY ' ) AND (a > 1) ORDER BY a"},
      {"SELECT a FROM t WHERE b = 'it''s WHERE x' ", "a > 1",
       "SELECT a FROM t WHERE (b = 'it''s WHERE x' ) AND (a > 1) "},
      // A subquery's WHERE and GROUP are not the statement's.
      {"SELECT a FROM t WHERE b IN (SELECT c FROM u WHERE d = 1 GROUP BY c) ORDER BY a", "a > 1",
       "SELECT a FROM t WHERE (b IN (SELECT c FROM u WHERE d = 1 GROUP BY c) ) AND (a > 1) ORDER "
       "BY a"},
      {"SELECT a FROM t, (SELECT b FROM u WHERE c = 1) v", "a > 1",
       "SELECT a FROM t, (SELECT b FROM u WHERE c = 1) v WHERE a > 1\r\n"},
      // The clauses after the last WHERE close its condition, not a clause
      // of an earlier SELECT of a union.
      {"SELECT a FROM t GROUP BY a UNION SELECT a FROM u WHERE b = 1", "a > 1",
       "SELECT a FROM t GROUP BY a UNION SELECT a FROM u WHERE (b = 1) AND (a > 1) "},
      {"SELECT a FROM t", "", "SELECT a FROM t"},
  };
  for (const InsertCase& c : cases) {
    std::string sql = c.sql;
    InsertConditionIntoSql(c.filter, sql);
    EXPECT_EQ(sql, c.expected) << c.sql;
  }
}

TEST(SqlInsertion, OrderReplacesTheStatementsOwnOrder) {
  const InsertCase cases[] = {
      {"SELECT a FROM t ORDER BY b", "a", "SELECT a FROM t \r\nORDER BY a  "},
      {"SELECT a FROM t", "a DESC", "SELECT a FROM t\r\nORDER BY a DESC  "},
      {"SELECT a FROM t WHERE b = \" ORDER \"", "a",
       "SELECT a FROM t WHERE b = \" ORDER \"\r\nORDER BY a  "},
      {"SELECT a FROM (SELECT a FROM t ORDER BY a) x", "a",
       "SELECT a FROM (SELECT a FROM t ORDER BY a) x\r\nORDER BY a  "},
      {"SELECT a FROM t ORDER BY b", "", "SELECT a FROM t ORDER BY b"},
  };
  for (const InsertCase& c : cases) {
    std::string sql = c.sql;
    InsertOrderIntoSql(c.filter, sql);
    EXPECT_EQ(sql, c.expected) << c.sql;
  }
}

TEST(SqlInsertion, AnalyseSqlGivesTheLastPositionOfEachClause) {
  TSqlClausePositions at;
  AnalyseSql("SELECT a FROM t WHERE b = 1 GROUP BY a HAVING c > 2 ORDER BY a", at);
  EXPECT_EQ(at, (TSqlClausePositions{10, 17, 29, 40, 0, 0, 53}));
  AnalyseSql("select a from t where \"where\" = 'order'", at);
  EXPECT_EQ(at, (TSqlClausePositions{10, 17, 0, 0, 0, 0, 0}));
}

TEST(SqlInsertion, ConstantsDoubleTheirDelimiter) {
  EXPECT_EQ(SqlConstant("O\"Brien", '"'), "\"O\"\"Brien\"");
  EXPECT_EQ(SqlConstant("it's", '\''), "'it''s'");
  EXPECT_EQ(SqlConstant("", '"'), "\"\"");
  for (const char* v : {"O\"Brien", "\"", "\"x\"", "a;b", ""})
    EXPECT_EQ(SqlConstantValue(SqlConstant(v, '"'), '"'), v);
  EXPECT_EQ(SqlConstantValue("5", '"'), "5");
}

}  // namespace
}  // namespace qy
