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
#include "testkit/case_file.h"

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
    std::string customers = "Id,Name,City,Segment,Score\n",
                orders = "Id,Customer,Product,Amount,Qty\n", products = "Id,Label,Price\n";
    // Decimals that no double holds exactly, some written with an exponent.
    const std::string measures =
        "Id,Grp,X\n1,A,0.1\n2,A,89.2\n3,B,6850.7\n4,B,2.675\n"
        "5,C,-0.3\n6,C,1.5e-3\n7,D,-4.4E-1\n8,D,0.3\n";
    const char* cities[] = {"PARIS", "LYON", "NANTES", "LILLE"};
    const char* segments[] = {"PME", "", "GRAND COMPTE", "\"L'OURS \"\"GC\"\"\""};
    for (int c = 1; c <= 40; ++c)
      customers += std::to_string(c) + ",Client" + std::to_string(c) + "," + cities[c % 4] + "," +
                   segments[c % 4 == 3 ? 3 : c % 3] + "," + std::to_string((c * 13) % 7) + "\n";
    for (int o = 1; o <= 400; ++o)
      orders += std::to_string(o) + "," + std::to_string(1 + (o * 7) % 45) + "," +
                std::to_string(1 + o % 12) + "," + std::to_string((o * 37) % 101) + "." +
                std::to_string(o % 4 * 25) + "," + std::to_string(o % 9) + "\n";
    // Numbers as a file may write them: negative, empty, quoted, between
    // blanks, with a sign, past 15 digits, at the ends of 32 bits, without
    // digits before or after the point, with an exponent; texts quoted
    // around a separator and empty at the end of the line.
    const std::string ledger =
        "Id,Acct,Amount,Qty,Note\n1,1,-12.5,-3,a\n2,2,,,b\n3,1,\"7.25\",\"4\",c\n"
        "4,2, 8 , 5 ,d\n5,3,+4.5,+2,e\n6,1,-0.75,-10,f\n7,3,1234567890123456.5,7,g\n"
        "8,2,3.,-2147483648,h\n9,3,-.5,2147483647,i\n10,1,2e1,\"-7\",\"x,y\"\n11,2,0,0,\n"
        "12,4,-3.25,-1,\"q\"\"r\"\n13,,5.5,3,n\n14,99,1.25,2,m\n15,1,2.5,6,o\n";
    // Joined to the ledger: a key of two records, keys of none.
    const std::string accounts = "Id,Label,Kind\n1,A,X\n1,B,Y\n2,C,X\n3,D,Y\n5,E,X\n";
    // Dates as a file may write them: at the ends of months and years, leap
    // days of leap and common years (1900 is none, 2000 is one), days and
    // months that do not exist, short numbers, other forms, with a time,
    // empty; the same day written twice.
    const std::string events =
        "Id,Day,N\n1,31/12/2023,1\n2,01/01/2024,2\n3,29/02/2024,3\n4,29/02/2023,4\n"
        "5,31/04/2024,5\n6,28/02/1900,6\n7,01/03/1900,7\n8,29/02/2000,8\n9,31/12/9999,9\n"
        "10,1/1/2024,10\n11,15/03/2024 10:30,11\n12,2024-01-05,12\n13,,13\n14,00/01/2024,14\n"
        "15,15/13/2024,15\n16,5/6/24,16\n17,31/01/2024,17\n18,30/06/2024,18\n19,01/01/0001,19\n"
        "20,31/12/2023,20\n21,01/03/2024,21\n22,29/02/1900,22\n23,\"31/12/2023\",23\n"
        "24,015/03/2024,24\n25,15/03/20245,25\n26,15//2024,26\n27,15/03/2024,27\n";
    for (int p = 1; p <= 10; ++p)
      products += std::to_string(p) + ",PRODUIT " + std::string(1, char('A' + p)) + "," +
                  std::to_string(p * 3) + ".5\n";
    WriteFile("customers.csv", customers);
    WriteFile("orders.csv", orders);
    WriteFile("products.csv", products);
    WriteFile("measures.csv", measures);
    WriteFile("ledger.csv", ledger);
    WriteFile("accounts.csv", accounts);
    WriteFile("events.csv", events);
    WriteFile("Shop.cvn",
              "[*Database]\nFileExtension=.csv\nFieldSeparator=,\nDecimalSeparator=.\nHasHeader=1\n"
              "[customers]\nId=Integer\nName=String\nCity=String\nSegment=String\nScore=Integer\n"
              "[orders]\nId=Integer\nCustomer=Integer\nProduct=Integer\nAmount=Float\nQty=Integer\n"
              "[products]\nId=Integer\nLabel=String\nPrice=Float\n"
              "[measures]\nId=Integer\nGrp=String\nX=Float\n"
              "[ledger]\nId=Integer\nAcct=Integer\nAmount=Float\nQty=Integer\nNote=String\n"
              "[accounts]\nId=Integer\nLabel=String\nKind=String\n"
              "[events]\nId=Integer\nDay=DateTime\nN=Integer\n");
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
    for (const char* t :
         {"customers", "orders", "products", "measures", "ledger", "accounts", "events"})
      import +=
          ".import --skip 1 " + (folder_ / (std::string(t) + ".csv")).string() + " " + t + "\n";
    WriteFile(
        "script.sql",
        "CREATE TABLE customers(Id INTEGER, Name TEXT, City TEXT, Segment TEXT, Score INTEGER);\n"
        "CREATE TABLE orders(Id INTEGER, Customer INTEGER, Product INTEGER, Amount REAL, "
        "Qty INTEGER);\n"
        "CREATE TABLE products(Id INTEGER, Label TEXT, Price REAL);\n"
        "CREATE TABLE measures(Id INTEGER, Grp TEXT, X REAL);\n"
        "CREATE TABLE ledger(Id INTEGER, Acct INTEGER, Amount REAL, Qty INTEGER, Note TEXT);\n"
        "CREATE TABLE accounts(Id INTEGER, Label TEXT, Kind TEXT);\n"
        "CREATE TABLE events(Id INTEGER, Day TEXT, N INTEGER);\n" +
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

// The statements and their sqlite3 forms are in sqlite_comparison.cases.
Kind KindOf(const std::string& name) {
  if (name == "float") return kFloat;
  if (name == "mean") return kRoundedMean;
  return kText;
}

TEST_F(SqliteComparisonTest, StatementsGiveTheRowsSqliteGives) {
  const auto cases = testkit::ReadCaseFile(LUMI_TEST_SOURCE_DIR "/sqlite_comparison.cases");
  ASSERT_FALSE(cases.empty());
  for (const testkit::TestCase& c : cases) {
    SCOPED_TRACE(c.Where());
    std::vector<Kind> kinds;
    for (const std::string& columns : c.Values("columns")) {
      std::istringstream in(columns);
      for (std::string kind; std::getline(in, kind, ',');) kinds.push_back(KindOf(kind));
    }
    std::vector<std::string> ours, theirs;
    ASSERT_NO_THROW(ours = Ours(c.Body(), c.Values("param"))) << c.Body();
    theirs = Sqlite(c.Expected(), kinds);
    if (!c.Has("ordered")) {
      std::sort(ours.begin(), ours.end());
      std::sort(theirs.begin(), theirs.end());
    }
    EXPECT_FALSE(theirs.empty()) << c.Expected();  // every statement selects some rows
    EXPECT_EQ(ours, theirs) << c.Body();
  }
}

}  // namespace
}  // namespace qy
