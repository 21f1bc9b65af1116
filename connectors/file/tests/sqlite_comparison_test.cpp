// Statements run by the text-file connector and by sqlite3 over the same
// generated CSV files give the same rows. Text comparisons of the connector
// ignore case, so the data's texts are in one case; output is compared as
// sorted lines where the statement has no ORDER BY.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "connectors/file/tests/file_test_support.h"
#include "connectors/file/text_reader.h"

namespace qy {
namespace {

// How a column is compared: as text, as a number to four decimals, or as a
// mean of whole numbers that the connector rounds to the nearest integer,
// halves to even (an average of an integer column keeps the column's type).
enum Kind { kText, kFloat, kRoundedMean };

class SqliteComparisonTest : public testing::FileConnectorTest {
 protected:
  void SetUp() override {
    FileConnectorTest::SetUp();
    std::string customers = "Id,Name,City,Segment,Score\n", orders = "Id,Customer,Product,Amount,Qty\n",
                products = "Id,Label,Price\n";
    const char* cities[] = {"PARIS", "LYON", "NANTES", "LILLE"};
    const char* segments[] = {"PME", "", "GRAND COMPTE"};
    for (int c = 1; c <= 40; ++c)
      customers += std::to_string(c) + ",Client" + std::to_string(c) + "," + cities[c % 4] + "," + segments[c % 3] +
                   "," + std::to_string((c * 13) % 7) + "\n";
    for (int o = 1; o <= 400; ++o)
      orders += std::to_string(o) + "," + std::to_string(1 + (o * 7) % 45) + "," + std::to_string(1 + o % 12) + "," +
                std::to_string((o * 37) % 101) + "." + std::to_string(o % 4 * 25) + "," + std::to_string(o % 9) + "\n";
    for (int p = 1; p <= 10; ++p)
      products += std::to_string(p) + ",PRODUIT " + std::string(1, char('A' + p)) + "," + std::to_string(p * 3) + ".5\n";
    WriteFile("customers.csv", customers);
    WriteFile("orders.csv", orders);
    WriteFile("products.csv", products);
    WriteFile("Shop.cvn",
              "[*Database]\nFileExtension=.csv\nFieldSeparator=,\nDecimalSeparator=.\nHasHeader=1\n"
              "[customers]\nId=Integer\nName=String\nCity=String\nSegment=String\nScore=Integer\n"
              "[orders]\nId=Integer\nCustomer=Integer\nProduct=Integer\nAmount=Float\nQty=Integer\n"
              "[products]\nId=Integer\nLabel=String\nPrice=Float\n");
    reader_ = &NewReader();
    reader_->RegisterDatabase("Shop", folder_.string(), "", "");
    reader_->SetDatabaseName("Shop");
  }

  static std::string Cell(std::string v, Kind kind) {
    if (kind == kText) return v;
    long double x = std::stold(v.empty() ? "0" : v);
    if (kind == kRoundedMean) return std::to_string(std::llrint(x));  // to nearest, halves to even
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4Lf", x);
    return buf;
  }

  std::vector<std::string> Ours(const std::string& sql, const std::vector<std::string>& params) {
    reader_->SetSql(sql);
    for (std::size_t i = 0; i < params.size(); ++i) reader_->SetParam(int(i), 0, params[i]);
    reader_->Open();
    std::vector<std::string> rows;
    for (reader_->First(); !reader_->GetEof(); reader_->Next()) {
      std::string row;
      for (int i = 0; i < reader_->GetFieldCount(); ++i) {
        if (i) row += '|';
        row += Cell(reader_->GetField(i), reader_->GetFieldType(i) == dtFloat ? kFloat : kText);
      }
      rows.push_back(row);
    }
    return rows;
  }

  std::vector<std::string> Sqlite(const std::string& sql, const std::vector<Kind>& kinds) {
    const std::string script = (folder_ / "script.sql").string();
    std::string import = ".mode csv\n";
    for (const char* t : {"customers", "orders", "products"})
      import += ".import --skip 1 " + (folder_ / (std::string(t) + ".csv")).string() + " " + t + "\n";
    WriteFile("script.sql",
              "CREATE TABLE customers(Id INTEGER, Name TEXT, City TEXT, Segment TEXT, Score INTEGER);\n"
              "CREATE TABLE orders(Id INTEGER, Customer INTEGER, Product INTEGER, Amount REAL, Qty INTEGER);\n"
              "CREATE TABLE products(Id INTEGER, Label TEXT, Price REAL);\n" +
                  import + ".mode list\n" + sql + ";\n");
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
        if (i) row += '|';
        row += Cell(cell, i < kinds.size() ? kinds[i] : kText);
      }
      rows.push_back(row);
    }
    return rows;
  }

  TGenericReader* reader_ = nullptr;
};

// One statement in our dialect (double-quoted constants, parameters, the
// word operators) and in sqlite3's, with the documented differences written
// into the sqlite3 form: text comparisons ignore case (COLLATE NOCASE), an
// empty text or a zero number is null, the columns of a missing outer-join
// row are empty.
struct Case {
  std::string ours;
  std::string sqlite;
  std::vector<std::string> params = {};
  std::vector<Kind> kinds = {};
  bool ordered = false;
};

TEST_F(SqliteComparisonTest, StatementsGiveTheRowsSqliteGives) {
  const std::vector<Case> cases = {
      // Filters: every operator, on texts and numbers.
      {"SELECT Id, Name FROM customers WHERE City = \"lyon\"",
       "SELECT Id, Name FROM customers WHERE City = 'lyon' COLLATE NOCASE"},
      {"SELECT Id FROM customers WHERE Name <> \"CLIENT3\" AND Score = 4",
       "SELECT Id FROM customers WHERE Name <> 'CLIENT3' COLLATE NOCASE AND Score = 4"},
      {"SELECT Id, Qty FROM orders WHERE Qty >= 7 AND Amount < 20", "SELECT Id, Qty FROM orders WHERE Qty >= 7 AND Amount < 20"},
      {"SELECT Id FROM orders WHERE Qty <> 3 AND Qty > 6 OR Id <= 5", "SELECT Id FROM orders WHERE Qty <> 3 AND Qty > 6 OR Id <= 5"},
      {"SELECT Id FROM orders WHERE Amount > 95.5 OR Amount < 1.25", "SELECT Id FROM orders WHERE Amount > 95.5 OR Amount < 1.25"},
      {"SELECT Name FROM customers WHERE City >= \"NANTES\"", "SELECT Name FROM customers WHERE City >= 'NANTES'"},
      {"SELECT Id FROM orders WHERE Qty BETWEEN 2 AND 3", "SELECT Id FROM orders WHERE Qty BETWEEN 2 AND 3"},
      {"SELECT Id FROM orders WHERE Amount NOT BETWEEN 10 AND 90", "SELECT Id FROM orders WHERE Amount NOT BETWEEN 10 AND 90"},
      {"SELECT Name FROM customers WHERE Name BETWEEN \"client1\" AND \"CLIENT2\"",
       "SELECT Name FROM customers WHERE upper(Name) BETWEEN 'CLIENT1' AND 'CLIENT2'"},
      {"SELECT Id FROM orders WHERE Qty IN (1, 4)", "SELECT Id FROM orders WHERE Qty IN (1, 4)"},
      {"SELECT Id FROM orders WHERE Qty NOT IN (0, 1, 2, 3, 4, 5) AND Amount IN (6.75, 99.25, 62)",
       "SELECT Id FROM orders WHERE Qty NOT IN (0, 1, 2, 3, 4, 5) AND Amount IN (6.75, 99.25, 62)"},
      {"SELECT Id FROM customers WHERE City IN (\"Paris\", \"LILLE\")",
       "SELECT Id FROM customers WHERE upper(City) IN ('PARIS', 'LILLE')"},
      {"SELECT Name FROM customers WHERE Name LIKE \"client1%\"", "SELECT Name FROM customers WHERE Name LIKE 'client1%'"},
      {"SELECT Name FROM customers WHERE Name NOT LIKE \"%_1\"", "SELECT Name FROM customers WHERE Name NOT LIKE '%_1'"},
      {"SELECT Name FROM customers WHERE Name STARTING WITH \"CLIENT3\"",
       "SELECT Name FROM customers WHERE Name LIKE 'CLIENT3%'"},
      {"SELECT Name FROM customers WHERE Name NOT STARTING WITH \"client\" OR Id = 2",
       "SELECT Name FROM customers WHERE Name NOT LIKE 'client%' OR Id = 2"},
      {"SELECT Id FROM customers WHERE Segment CONTAINING \"comp\"",
       "SELECT Id FROM customers WHERE instr(upper(Segment), 'COMP') > 0"},
      {"SELECT Id FROM customers WHERE Segment NOT CONTAINING \"M\"",
       "SELECT Id FROM customers WHERE instr(upper(Segment), 'M') = 0"},
      {"SELECT Id FROM customers WHERE Segment IS NULL", "SELECT Id FROM customers WHERE Segment = ''"},
      {"SELECT Id FROM customers WHERE Score IS NOT NULL AND Segment IS NOT NULL",
       "SELECT Id FROM customers WHERE Score <> 0 AND Segment <> ''"},
      // Parameters, in every place a value goes.
      {"SELECT Id FROM orders WHERE Qty = :Q", "SELECT Id FROM orders WHERE Qty = 5", {"5"}},
      {"SELECT Id FROM orders WHERE Amount BETWEEN :Lo AND :Hi AND Qty <> :Q",
       "SELECT Id FROM orders WHERE Amount BETWEEN 20.5 AND 40 AND Qty <> 3", {"20.5", "40", "3"}},
      {"SELECT Id FROM customers WHERE Name LIKE :P OR City = :C",
       "SELECT Id FROM customers WHERE Name LIKE 'CLIENT2%' OR City = 'LILLE'", {"client2%", "lille"}},
      // ORDER BY, ascending and descending.
      {"SELECT Id, Amount FROM orders WHERE Qty = 2 ORDER BY Amount DESC, Id",
       "SELECT Id, Amount FROM orders WHERE Qty = 2 ORDER BY Amount DESC, Id", {}, {kText, kFloat}, true},
      {"SELECT City, Id FROM customers ORDER BY City DESC, Id DESC",
       "SELECT City, Id FROM customers ORDER BY City DESC, Id DESC", {}, {}, true},
      {"SELECT Qty, Id FROM orders WHERE Id < 50 ORDER BY Qty ASC, Id DESC",
       "SELECT Qty, Id FROM orders WHERE Id < 50 ORDER BY Qty ASC, Id DESC", {}, {}, true},
      // Joins: in WHERE, INNER JOIN, LEFT OUTER JOIN, three tables.
      {"SELECT orders.Id, customers.City FROM orders, customers WHERE orders.Customer = customers.Id AND orders.Qty = 1",
       "SELECT orders.Id, customers.City FROM orders, customers WHERE orders.Customer = customers.Id AND orders.Qty = 1"},
      {"SELECT orders.Id, products.Label FROM orders INNER JOIN products ON orders.Product = products.Id "
       "WHERE products.Price > 20",
       "SELECT orders.Id, products.Label FROM orders INNER JOIN products ON orders.Product = products.Id "
       "WHERE products.Price > 20"},
      {"SELECT orders.Id, customers.Name FROM orders LEFT OUTER JOIN customers ON orders.Customer = customers.Id "
       "WHERE orders.Qty = 0",
       "SELECT orders.Id, coalesce(customers.Name, '') FROM orders LEFT OUTER JOIN customers ON orders.Customer = "
       "customers.Id WHERE orders.Qty = 0"},
      {"SELECT orders.Id, customers.City FROM orders INNER JOIN customers ON orders.Customer = customers.Id "
       "WHERE orders.Qty = 1 AND orders.Amount > 50 OR customers.City = \"lyon\" AND orders.Qty = 8",
       "SELECT orders.Id, customers.City FROM orders INNER JOIN customers ON orders.Customer = customers.Id "
       "WHERE orders.Qty = 1 AND orders.Amount > 50 OR customers.City = 'LYON' AND orders.Qty = 8"},
      {"SELECT orders.Id FROM orders LEFT OUTER JOIN customers ON orders.Customer = customers.Id "
       "WHERE customers.Name IS NULL",
       "SELECT orders.Id FROM orders LEFT OUTER JOIN customers ON orders.Customer = customers.Id "
       "WHERE customers.Name IS NULL"},
      {"SELECT orders.Id, customers.Name, products.Label FROM orders, customers, products "
       "WHERE orders.Customer = customers.Id AND orders.Product = products.Id AND customers.City = \"PARIS\" "
       "AND products.Price < 12 ORDER BY orders.Id DESC",
       "SELECT orders.Id, customers.Name, products.Label FROM orders, customers, products "
       "WHERE orders.Customer = customers.Id AND orders.Product = products.Id AND customers.City = 'PARIS' "
       "AND products.Price < 12 ORDER BY orders.Id DESC",
       {}, {}, true},
      // Groups with every aggregate, HAVING.
      {"SELECT customers.City, COUNT(orders.Id) AS N, SUM(orders.Amount) AS S, AVG(orders.Amount) AS A, MIN(orders.Amount) "
       "AS Lo, MAX(orders.Qty) AS Hi FROM orders, customers WHERE orders.Customer = customers.Id GROUP BY customers.City "
       "ORDER BY customers.City",
       "SELECT customers.City, COUNT(orders.Id), SUM(orders.Amount), AVG(orders.Amount), MIN(orders.Amount), MAX(orders.Qty) "
       "FROM orders, customers WHERE orders.Customer = customers.Id GROUP BY customers.City ORDER BY customers.City",
       {}, {kText, kText, kFloat, kFloat, kFloat, kText}, true},
      // MIN and MAX of a text column compare the texts.
      {"SELECT City, MIN(Name) AS First, MAX(Name) AS Last FROM customers GROUP BY City ORDER BY City",
       "SELECT City, MIN(Name), MAX(Name) FROM customers GROUP BY City ORDER BY City"},
      {"SELECT Product, SUM(Qty) AS S, AVG(Qty) AS A, MIN(Qty) AS Lo, MAX(Amount) AS Hi FROM orders GROUP BY Product "
       "ORDER BY Product DESC",
       "SELECT Product, SUM(Qty), AVG(Qty), MIN(Qty), MAX(Amount) FROM orders GROUP BY Product ORDER BY Product DESC",
       {}, {kText, kText, kRoundedMean, kText, kFloat}, true},
      {"SELECT products.Label, customers.City, COUNT(orders.Qty) AS N FROM orders, customers, products "
       "WHERE orders.Customer = customers.Id AND orders.Product = products.Id AND orders.Qty > :Q "
       "GROUP BY products.Label, customers.City",
       "SELECT products.Label, customers.City, COUNT(orders.Qty) FROM orders, customers, products "
       "WHERE orders.Customer = customers.Id AND orders.Product = products.Id AND orders.Qty > 4 "
       "GROUP BY products.Label, customers.City",
       {"4"}},
      {"SELECT Qty, SUM(Amount) AS S FROM orders GROUP BY Qty HAVING SUM(Amount) > 2200",
       "SELECT Qty, SUM(Amount) FROM orders GROUP BY Qty HAVING SUM(Amount) > 2200", {}, {kText, kFloat}},
      {"SELECT Customer, COUNT(Id) AS N, MAX(Amount) AS M FROM orders GROUP BY Customer "
       "HAVING COUNT(Id) >= 9 AND MAX(Amount) < :Top ORDER BY Customer DESC",
       "SELECT Customer, COUNT(Id), MAX(Amount) FROM orders GROUP BY Customer "
       "HAVING COUNT(Id) >= 9 AND MAX(Amount) < 99 ORDER BY Customer DESC",
       {"99"}, {kText, kText, kFloat}, true},
      {"SELECT Segment, AVG(Score) AS A FROM customers GROUP BY Segment HAVING AVG(Score) BETWEEN 2 AND 4",
       "SELECT Segment, AVG(Score) FROM customers GROUP BY Segment HAVING round(AVG(Score)) BETWEEN 2 AND 4",
       {}, {kText, kRoundedMean}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ours, theirs;
    ASSERT_NO_THROW(ours = Ours(c.ours, c.params)) << c.ours;
    theirs = Sqlite(c.sqlite, c.kinds);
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
