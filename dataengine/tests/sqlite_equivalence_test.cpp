// Every accepted statement with a plain SQL meaning runs through SQLite twice
// on the same data: as written, and as rebuilt from the parsed model. Both
// must give the same rows, which shows the model means what the text meant.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "dataengine/tests/catalog_parser.h"
#include "lib/messages.h"

namespace qy::testing {
namespace {

// The keys are uneven on purpose of the joins: K 3 and 5 exist only in T1, K 6 only in T2, and K 2
// twice in T2, so inner, left, right and full joins give different rows. A is 10 in two rows,
// which gives DISTINCT and GROUP BY something to merge.
constexpr const char* kData = R"(
CREATE TABLE T1 (K INTEGER, A INTEGER, B REAL, NAME TEXT, L INTEGER, CODE TEXT, D TEXT);
INSERT INTO T1 VALUES (1, 10, 1.5, 'ann', 1, 'x1', NULL), (2, 20, 2.5, 'bob', 2, 'x2', NULL),
  (3, 30, 3.14, 'it''s', 3, NULL, NULL), (4, 40, NULL, NULL, 1, 'x1', NULL), (5, 10, 7.0, 'cy', 2, 'y', NULL);
CREATE TABLE T2 (K INTEGER, C REAL, CODE TEXT, L INTEGER, NAME TEXT);
INSERT INTO T2 VALUES (1, 1.0, 'x1', 1, 'ann'), (2, 2.0, 'y', 5, 'zed'), (2, 3.0, 'x2', 2, 'bob'),
  (6, 6.0, 'q', 1, NULL), (4, NULL, 'x1', 3, 'dan');
)";

// Owns one private in-memory database, filled on construction and gone when the connection closes.
class Database {
 public:
  Database() {
    sqlite3_open(":memory:", &db_);
    Exec(kData);
  }
  ~Database() { sqlite3_close(db_); }
  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << error;
      // The message was allocated by SQLite, so it must be released by SQLite's own function.
      sqlite3_free(error);
    }
  }
  // The rows of a query, one text per row; false when SQLite refuses it.
  bool Rows(const std::string& sql, std::vector<std::string>& rows) {
    sqlite3_stmt* stmt = nullptr;
    // On failure SQLite leaves stmt null, so the early return has nothing to finalize.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db_) << "\n" << sql;
      return false;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        // The pointer is null for an SQL NULL and otherwise valid only until the next step, so the
        // text is copied at once. A row of 4 and NULL becomes "4|NULL".
        const unsigned char* text = sqlite3_column_text(stmt, c);
        row += (c ? "|" : "") + (text ? std::string(reinterpret_cast<const char*>(text)) : std::string("NULL"));
      }
      rows.push_back(row);
    }
    // An unfinalized statement would keep sqlite3_close from closing the connection.
    sqlite3_finalize(stmt);
    return true;
  }

 private:
  sqlite3* db_ = nullptr;
};

TEST(SqlParserAgainstSqlite, RebuiltStatementsGiveTheSameRows) {
  // Several statements tell groupings of AND and OR apart. "A = 10 OR B = 2.5 AND L = 2" selects
  // the rows with K 1, 2 and 5; with the OR bound first it would lose K 1, whose L is 1.
  const std::vector<std::string> statements = {
      "SELECT A, B FROM T1, T2 WHERE T1.K = T2.K AND A > 5",
      "SELECT A FROM T1 WHERE A = 10 OR B = 2.5 AND L = 2",
      "SELECT A FROM T1 WHERE (A = 10 AND B = 1.5) OR L = 3",
      "SELECT A FROM T1 WHERE A >= 20 OR (B < 2 AND L = 1)",
      "SELECT T1.A, T2.C FROM T1, T2 WHERE T1.K = T2.K AND (T1.A = 10 OR T2.C = 2)",
      "SELECT T1.A, T2.C FROM T1, T2 WHERE T1.K = T2.K AND T1.L <= T2.L",
      "SELECT T1.A, T2.C FROM T1 LEFT OUTER JOIN T2 ON T2.K = T1.K AND T2.L = T1.L",
      "SELECT T1.K, T2.K FROM T1 LEFT JOIN T2 ON T2.K > T1.K",
      "SELECT T1.K, T2.K FROM T1 LEFT JOIN T2 ON T2.K = T1.K WHERE T1.A > 10",
      "SELECT T1.K, T2.C FROM T1 RIGHT JOIN T2 ON T1.K = T2.K",
      "SELECT T1.K, T2.C FROM T1 FULL OUTER JOIN T2 ON T1.K = T2.K",
      "SELECT T1.K, T2.C FROM T1 INNER JOIN T2 ON T1.K = T2.K AND T2.L >= T1.L WHERE T2.C > 1",
      "SELECT x.A, y.C FROM T1 x, T2 AS y WHERE x.K = y.K",
      "SELECT a.A, b.A FROM T1 a, T1 b WHERE a.K = b.L",
      "SELECT SUM(A), MIN(NAME), COUNT(NAME), AVG(B), MAX(B) FROM T1",
      "SELECT A+1, B * 2, A - B FROM T1",
      "SELECT T1.CODE, T2.CODE FROM T1, T2 WHERE T1.K = T2.K",
      "SELECT A, COUNT(K) AS N FROM T1 GROUP BY A HAVING COUNT(K) > 1 ORDER BY N DESC",
      "SELECT L, SUM(B) AS S FROM T1 GROUP BY L HAVING S > 4 AND L < 3",
      "SELECT L, COUNT(K) FROM T1 GROUP BY L",
      "SELECT A FROM T1 WHERE NAME IS NULL OR CODE IS NOT NULL AND A NOT IN (10, 20)",
      "SELECT A FROM T1 WHERE B NOT BETWEEN 1 AND 3 AND NAME NOT LIKE 'b%'",
      "SELECT K FROM T1 WHERE NAME = 'it''s' OR B = 3.14 OR A IN (-1, 40)",
      "SELECT A FROM T1 WHERE A = B + 8.5",
      "SELECT DISTINCT A FROM T1 ORDER BY A",
      "SELECT K FROM T1 WHERE A <> 20 ORDER BY K DESC",
      "SELECT * FROM T2 ORDER BY C",
      "SELECT K, NAME FROM T1 WHERE NAME BETWEEN 'b' AND 'z' ORDER BY NAME DESC",
  };
  Database db;
  TCatalogParser parser(DemoCatalog());
  TCapabilityList caps = DefaultCapabilities();
  caps.insert(caps.begin(), "ConstDelimiter='");
  parser.SetCapabilities(caps);
  for (const std::string& sql : statements) {
    SCOPED_TRACE(sql);
    try {
      parser.ParseText(sql);
    } catch (const ECorvalenError& e) {
      // Each statement in the list has to be accepted, so a refusal is a failure, and the loop
      // goes on with the next one.
      ADD_FAILURE() << "refused: " << e.Message();
      continue;
    }
    const std::string rebuilt = WriteSql(parser);
    SCOPED_TRACE(rebuilt);
    // Declared inside the loop because Rows appends to its vector and does not clear it.
    std::vector<std::string> expected, actual;
    if (!db.Rows(sql, expected) || !db.Rows(rebuilt, actual)) continue;
    // SQL fixes no row order without ORDER BY, so both sides are sorted first. With it the order
    // is part of the result and is compared as returned.
    if (sql.find("ORDER BY") == std::string::npos) {
      std::sort(expected.begin(), expected.end());
      std::sort(actual.begin(), actual.end());
    }
    // Two empty results would agree whatever the model says, so a new statement must select at
    // least one row of kData.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(actual, expected);
  }
}

}  // namespace
}  // namespace qy::testing
