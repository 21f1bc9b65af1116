// Statements run by the text-file connector and by sqlite3 over the same
// generated CSV files give the same rows. Text comparisons of the connector
// ignore case, so the data's texts are in one case; output is compared as
// sorted lines where the statement has no ORDER BY.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "connectors/file/tests/file_test_support.h"
#include "connectors/file/text_reader.h"

namespace qy {
namespace {

class SqliteComparisonTest : public testing::FileConnectorTest {
 protected:
  void SetUp() override {
    FileConnectorTest::SetUp();
    std::string customers = "Id,Name,City\n", orders = "Id,Customer,Amount,Qty\n";
    const char* cities[] = {"PARIS", "LYON", "NANTES", "LILLE"};
    for (int c = 1; c <= 40; ++c)
      customers += std::to_string(c) + ",CLIENT" + std::to_string(c) + "," + cities[c % 4] + "\n";
    for (int o = 1; o <= 400; ++o)
      orders += std::to_string(o) + "," + std::to_string(1 + (o * 7) % 45) + "," + std::to_string((o * 37) % 101) +
                "." + std::to_string(o % 4 * 25) + "," + std::to_string(o % 9) + "\n";
    WriteFile("customers.csv", customers);
    WriteFile("orders.csv", orders);
    WriteFile("Shop.cvn",
              "[*Database]\nFileExtension=.csv\nFieldSeparator=,\nDecimalSeparator=.\nHasHeader=1\n"
              "[customers]\nId=Integer\nName=String\nCity=String\n"
              "[orders]\nId=Integer\nCustomer=Integer\nAmount=Float\nQty=Integer\n");
    reader_ = &NewReader();
    reader_->RegisterDatabase("Shop", folder_.string(), "", "");
    reader_->SetDatabaseName("Shop");
  }

  std::vector<std::string> Ours(const std::string& sql, const std::vector<std::string>& params) {
    reader_->SetSql(sql);
    for (std::size_t i = 0; i < params.size(); ++i) reader_->SetParam(int(i), 0, params[i]);
    reader_->Open();
    std::vector<std::string> rows;
    for (reader_->First(); !reader_->GetEof(); reader_->Next()) {
      std::string row;
      for (int i = 0; i < reader_->GetFieldCount(); ++i) {
        std::string v = reader_->GetField(i);
        if (reader_->GetFieldType(i) == dtFloat) {
          char buf[64];
          std::snprintf(buf, sizeof buf, "%.4f", std::stod(v.empty() ? "0" : v));
          v = buf;
        }
        row += (i ? "|" : "") + v;
      }
      rows.push_back(row);
    }
    return rows;
  }

  std::vector<std::string> Sqlite(const std::string& sql, const std::vector<bool>& floats) {
    const std::string script = (folder_ / "script.sql").string();
    WriteFile("script.sql",
              "CREATE TABLE customers(Id INTEGER, Name TEXT, City TEXT);\n"
              "CREATE TABLE orders(Id INTEGER, Customer INTEGER, Amount REAL, Qty INTEGER);\n"
              ".mode csv\n.import --skip 1 " + (folder_ / "customers.csv").string() + " customers\n"
              ".import --skip 1 " + (folder_ / "orders.csv").string() + " orders\n.mode list\n" + sql + ";\n");
    FILE* p = ::popen(("sqlite3 :memory: < " + script).c_str(), "r");
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    std::vector<std::string> rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      std::string row, cell;
      std::istringstream cells(line);
      for (std::size_t i = 0; std::getline(cells, cell, '|'); ++i) {
        if (i < floats.size() && floats[i]) {
          char b[64];
          std::snprintf(b, sizeof b, "%.4f", std::stod(cell.empty() ? "0" : cell));
          cell = b;
        }
        row += (i ? "|" : "") + cell;
      }
      rows.push_back(row);
    }
    return rows;
  }

  TGenericReader* reader_ = nullptr;
};

TEST_F(SqliteComparisonTest, StatementsGiveTheRowsSqliteGives) {
  struct Case {
    std::string ours;    // our dialect: parameters, double-quoted constants
    std::string sqlite;  // the same statement for sqlite3
    std::vector<std::string> params;
    std::vector<bool> floats;
    bool ordered;
  };
  const std::vector<Case> cases = {
      {"SELECT Id, Name FROM customers WHERE City = \"LYON\"", "SELECT Id, Name FROM customers WHERE City = 'LYON'",
       {}, {}, false},
      {"SELECT Id, Qty FROM orders WHERE Qty >= 7 AND Amount < 20", "SELECT Id, Qty FROM orders WHERE Qty >= 7 AND Amount < 20",
       {}, {}, false},
      {"SELECT Id FROM orders WHERE Qty <> 3 AND Qty > 6 OR Id < 5", "SELECT Id FROM orders WHERE Qty <> 3 AND Qty > 6 OR Id < 5",
       {}, {}, false},
      {"SELECT Id FROM orders WHERE Qty BETWEEN 2 AND 3", "SELECT Id FROM orders WHERE Qty BETWEEN 2 AND 3", {}, {}, false},
      {"SELECT Id FROM orders WHERE Qty IN (1, 4)", "SELECT Id FROM orders WHERE Qty IN (1, 4)", {}, {}, false},
      {"SELECT Name FROM customers WHERE Name LIKE \"CLIENT1%\"", "SELECT Name FROM customers WHERE Name LIKE 'CLIENT1%'",
       {}, {}, false},
      {"SELECT Id FROM orders WHERE Qty = :Q", "SELECT Id FROM orders WHERE Qty = 5", {"5"}, {}, false},
      {"SELECT Id, Amount FROM orders WHERE Qty = 2 ORDER BY Amount DESC, Id",
       "SELECT Id, Amount FROM orders WHERE Qty = 2 ORDER BY Amount DESC, Id", {}, {false, true}, true},
      {"SELECT orders.Id, customers.City FROM orders, customers WHERE orders.Customer = customers.Id AND orders.Qty = 1",
       "SELECT orders.Id, customers.City FROM orders, customers WHERE orders.Customer = customers.Id AND orders.Qty = 1",
       {}, {}, false},
      {"SELECT orders.Id, customers.Name FROM orders LEFT OUTER JOIN customers ON orders.Customer = customers.Id "
       "WHERE orders.Qty = 0",
       "SELECT orders.Id, coalesce(customers.Name, '') FROM orders LEFT OUTER JOIN customers ON orders.Customer = "
       "customers.Id WHERE orders.Qty = 0",
       {}, {}, false},
      {"SELECT customers.City, COUNT(orders.Id) AS N, SUM(orders.Amount) AS S, AVG(orders.Amount) AS A, MIN(orders.Amount) "
       "AS Lo, MAX(orders.Qty) AS Hi FROM orders, customers WHERE orders.Customer = customers.Id GROUP BY customers.City "
       "ORDER BY customers.City",
       "SELECT customers.City, COUNT(orders.Id), SUM(orders.Amount), AVG(orders.Amount), MIN(orders.Amount), MAX(orders.Qty) "
       "FROM orders, customers WHERE orders.Customer = customers.Id GROUP BY customers.City ORDER BY customers.City",
       {}, {false, false, true, true, true, false}, true},
      {"SELECT Qty, SUM(Amount) AS S FROM orders GROUP BY Qty HAVING SUM(Amount) > 2200",
       "SELECT Qty, SUM(Amount) FROM orders GROUP BY Qty HAVING SUM(Amount) > 2200", {}, {false, true}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ours, theirs;
    ASSERT_NO_THROW(ours = Ours(c.ours, c.params)) << c.ours;
    theirs = Sqlite(c.sqlite, c.floats);
    if (!c.ordered) {
      std::sort(ours.begin(), ours.end());
      std::sort(theirs.begin(), theirs.end());
    }
    EXPECT_FALSE(theirs.empty()) << c.sqlite;  // every statement selects some rows
    EXPECT_EQ(ours, theirs) << c.ours;
  }
}

}  // namespace
}  // namespace qy
