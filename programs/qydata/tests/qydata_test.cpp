// qydata opens a report's data over a text-file database and prints its
// final table: for grouped reports the table equals, value by value,
// sqlite3's GROUP BY over the same CSV files; a report that reaches itself
// through its joins or sources is refused with a numbered message.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "lib/tests/test_support.h"

namespace qy::testing {
namespace {

const char* kQyDataCustomers =
    "Id,Name,Country,City\n1,DUPONT,FR,LYON\n2,DARC,FR,PARIS\n3,MULLER,DE,BERLIN\n4,PEETERS,BE,"
    "GAND\n"
    "5,MARTIN,FR,LYON\n6,SMITH,GB,LONDRES\n7,JANSSENS,BE,BRUGES\n";
const char* kQyDataOrders =
    "Id,CustomerId,Amount,Qty\n1,1,10.5,2\n2,1,20,5\n3,2,7.25,1\n4,3,100,9\n5,4,42,3\n6,5,13.75,4\n"
    "7,5,8,7\n8,2,60,2\n9,7,33.5,8\n10,7,0.25,1\n11,6,19,3\n";

// Customers joined to their orders, as every report below reads them.
const char* kQyDataSource =
    "\tSourceType=Tables\n\tConnector=TextFile\n\tDatabase=QyDataShop\n\tDataset=Customers\n"
    "\tJoin\n\t\tTables=Customers, Orders\n\t\tKind=Inner\n\t\tItem=Id, =, CustomerId\n";

struct TRun {
  int status = -1;
  std::string out;
};

class QyDataTest : public FoundationTest {
 public:
  void SetUp() override {
    FoundationTest::SetUp();
    std::filesystem::create_directories(folder_ / "data");
    Put("data/customers.csv", kQyDataCustomers);
    Put("data/orders.csv", kQyDataOrders);
    Put("data/QyDataShop.cvn",
        "[*Database]\nFileExtension=.csv\nFieldSeparator=,\nDecimalSeparator=.\nHasHeader=1\n"
        "[customers]\nId=Integer\nName=String\nCountry=String\nCity=String\n"
        "[orders]\nId=Integer\nCustomerId=Integer\nAmount=Float\nQty=Integer\n");
  }
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  // A report file whose DATA section holds `lines` after the source lines.
  std::string Report(const std::string& name, const std::string& lines,
                     const std::string& source = kQyDataSource) {
    Put(name, "Corvalen Report\r\nVersion=4.1\r\nDATA\n" + source + lines + "PAGE\n\tWidth=210\n");
    return (folder_ / name).string();
  }
  static TRun Capture(const std::string& command) {
    TRun run;
    FILE* p = ::popen(command.c_str(), "r");
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) run.out.append(buf, n);
    const int status = ::pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  // `more`: further arguments, already quoted.
  TRun QyData(const std::string& report, const std::string& more = "") {
    return Capture("XDG_CONFIG_HOME='" + (folder_ / "xdg").string() + "' '" + LUMI_SUITE_DIR +
                   "/bin/qydata' --database 'QyDataShop=" + (folder_ / "data").string() + "' '" +
                   report + "' " + more + " 2>&1");
  }
  // A cell compared as a number to four decimals when it reads as one.
  static std::string QyDataCell(const std::string& v) {
    char* end = nullptr;
    const double x = std::strtod(v.c_str(), &end);
    if (v.empty() || *end) return v;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", x);
    return buf;
  }
  static std::vector<std::string> Rows(const std::string& text, char separator) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      std::string row, cell;
      std::istringstream cells(line + separator);
      for (int i = 0; std::getline(cells, cell, separator); ++i)
        row += (i ? "|" : "") + QyDataCell(cell);
      rows.push_back(row);
    }
    return rows;
  }
  std::vector<std::string> Sqlite(const std::string& sql) {
    const std::string data = (folder_ / "data").string();
    Put("check.sql",
        "CREATE TABLE Customers(Id INTEGER, Name TEXT, Country TEXT, City TEXT);\n"
        "CREATE TABLE Orders(Id INTEGER, CustomerId INTEGER, Amount REAL, Qty INTEGER);\n"
        ".mode csv\n.import --skip 1 " +
            data +
            "/customers.csv Customers\n"
            ".import --skip 1 " +
            data +
            "/orders.csv Orders\n"
            ".headers on\n.mode list\n" +
            sql + ";\n");
    return Rows(Capture("sqlite3 :memory: < '" + (folder_ / "check.sql").string() + "' 2>&1").out,
                '|');
  }
};

const char* const kCountry =
    "\tField=Country, String, Data, Customers, Country\n\t\tStatus=Selected, Visible\n";
const char* const kCity =
    "\tField=City, String, Data, Customers, City\n\t\tStatus=Selected, Visible\n";
std::string Summed(const std::string& column, const std::string& type, const std::string& mode) {
  return "\tField=" + column + ", " + type + ", Data, Orders, " + column +
         "\n\t\tStatus=Selected, Visible, Totalized\n\t\tSummary=" + mode + "\n";
}

TEST_F(QyDataTest, GroupedReportsEqualSqliteGroupBy) {
  const std::string from = " FROM Customers c JOIN Orders o ON c.Id = o.CustomerId ";
  struct Case {
    const char* name;
    std::string data;
    std::string sql;
  } cases[] = {
      {"by_country.qnd",
       std::string(kCountry) + "\t\tFilter=IN, Value, FR, BE\n" + Summed("Amount", "Float", "Sum") +
           Summed("Qty", "Integer", "Sum") + "\tKey=Country\n",
       "SELECT Country, SUM(Amount) AS Amount, SUM(Qty) AS Qty" + from +
           "WHERE Country IN ('FR', 'BE') GROUP BY Country ORDER BY Country"},
      {"by_city.qnd",
       std::string(kCountry) + kCity + Summed("Amount", "Float", "Avg") +
           Summed("Qty", "Integer", "Max") + "\tKey=Country\n\tKey=City\n",
       "SELECT Country, City, AVG(Amount) AS Amount, MAX(Qty) AS Qty" + from +
           "GROUP BY Country, City ORDER BY Country, City"},
      {"minimum.qnd", std::string(kCountry) + Summed("Amount", "Float", "Min") + "\tKey=Country\n",
       "SELECT Country, MIN(Amount) AS Amount" + from + "GROUP BY Country ORDER BY Country"},
      {"largest_first.qnd",
       std::string(kCountry) + Summed("Amount", "Float", "Sum") +
           "\t\tSort=0, Desc\n\tKey=Country\n",
       "SELECT Country, SUM(Amount) AS Amount" + from + "GROUP BY Country ORDER BY Amount DESC"},
      // Without a key: one row per order, in the order asked.
      {"orders.qnd",
       "\tField=Amount, Float, Data, Orders, Amount\n\t\tStatus=Selected, Visible\n\t\tSort=0, "
       "Asc\n"
       "\tField=Qty, Integer, Data, Orders, Qty\n\t\tStatus=Selected, Visible\n",
       "SELECT Amount, Qty" + from + "ORDER BY Amount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TRun run = QyData(Report(c.name, c.data));
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<std::string> ours = Rows(run.out, '\t');
    EXPECT_EQ(ours, Sqlite(c.sql));
    EXPECT_GT(ours.size(), 2u);
  }
}

// A report reading the result of another: whole, its rows are the source
// report's final rows; with fewer fields or a filter, the engine's
// statement runs over a copy of them.
TEST_F(QyDataTest, SourceReportsEqualSqlite) {
  Report("by_city.qnd", std::string(kCountry) + kCity + Summed("Amount", "Float", "Sum") +
                            "\tKey=Country\n\tKey=City\n");
  const std::string source = "\tSourceType=Report\n\tSource=\"by_city.qnd\"\n";
  const auto field = [](const std::string& name, const std::string& type, const std::string& more) {
    return "\tField=" + name + ", " + type + ", Data, " + name + "\n\t\tStatus=Selected, Visible" +
           more + "\n";
  };
  const std::string cities =
      "(SELECT Country, City, SUM(Amount) AS Amount FROM Customers c JOIN Orders o "
      "ON c.Id = o.CustomerId GROUP BY Country, City ORDER BY Country, City)";
  struct Case {
    const char* name;
    std::string data;
    std::string sql;
  } cases[] = {
      {"whole.qnd",
       field("Country", "String", "") + field("City", "String", "") + field("Amount", "Float", ""),
       "SELECT Country, City, Amount FROM " + cities},
      {"regrouped.qnd",
       field("Country", "String", "") + field("Amount", "Float", ", Totalized\n\t\tSummary=Sum") +
           "\tKey=Country\n",
       "SELECT Country, SUM(Amount) AS Amount FROM " + cities +
           " GROUP BY Country ORDER BY Country"},
      {"filtered.qnd",
       field("Country", "String", "\n\t\tFilter=IN, Value, FR, BE") + field("City", "String", "") +
           field("Amount", "Float", ""),
       "SELECT Country, City, Amount FROM " + cities + " WHERE Country IN ('FR', 'BE')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TRun run = QyData(Report(c.name, c.data, source));
    ASSERT_EQ(run.status, 0) << run.out;
    std::vector<std::string> ours = Rows(run.out, '\t');
    std::vector<std::string> theirs = Sqlite(c.sql);
    ASSERT_FALSE(ours.empty());
    std::sort(ours.begin() + 1, ours.end());  // the header stays first
    std::sort(theirs.begin() + 1, theirs.end());
    EXPECT_EQ(ours, theirs);
    EXPECT_GT(ours.size(), 2u);
  }
}

TEST_F(QyDataTest, ReportReachingItselfIsRefused) {
  const std::string fields =
      std::string(kCountry) + Summed("Amount", "Float", "Sum") + "\tKey=Country\n";
  struct Case {
    const char* name;
    std::string source;
  } cases[] = {
      {"self.qnd", "\tJoin=Merge, self.qnd\n" + std::string(kQyDataSource)},
      // a.qnd joins b.qnd, which joins a.qnd again (named in another case)
      {"a.qnd", "\tJoin=Merge, b.qnd\n" + std::string(kQyDataSource)},
      {"own_source.qnd", "\tSourceType=Report\n\tSource=\"own_source.qnd\"\n"},
  };
  Report("b.qnd", fields, "\tJoin=Merge, A.QND\n" + std::string(kQyDataSource));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TRun run = QyData(Report(c.name, fields, c.source));
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("[9151]"), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace qy::testing

namespace qy::testing {
namespace {

// A report without data of its own (an assembly of reports) cannot give its
// rows to another.
TEST_F(QyDataTest, SourceReportWithoutDataIsRefused) {
  Report("assembly.qnd", "", "\tSourceType=Assembly\n");
  const TRun run = QyData(
      Report("reader.qnd", "\tField=Country, String, Data, Country\n\t\tStatus=Selected, Visible\n",
             "\tSourceType=Report\n\tSource=\"assembly.qnd\"\n"));
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("[140]"), std::string::npos) << run.out;
}

// A report file holding only its header line is no report: the same answer
// as the report component's (lumidemo's).
TEST_F(QyDataTest, AHeaderAloneIsNoReport) {
  Put("header.qnd", "Corvalen Report\r\n");
  const TRun run = QyData((folder_ / "header.qnd").string());
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("[3]"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace qy::testing

namespace qy::testing {
namespace {

// A filter on a parameter takes the value the command line gives; without
// one the batch run asks nobody: it stops with 21 naming the parameter.
TEST_F(QyDataTest, ParameterValuesComeFromTheCommandLine) {
  const std::string report =
      Report("minimum.qnd",
             "\tField=Id, Integer, Data, Orders, Id\n\t\tStatus=Selected, Visible\n"
             "\t\tSort=0, Asc\n\tField=Qty, Integer, Data, Orders, Qty\n"
             "\t\tStatus=Selected, Visible\n\t\tFilter=>=, Param, MinQty\n");
  for (const char* value : {"5", "3"}) {
    SCOPED_TRACE(value);
    const TRun run = QyData(report, std::string("'MinQty=") + value + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Rows(run.out, '\t'), Sqlite(std::string("SELECT Id, Qty FROM Orders WHERE Qty >= ") +
                                          value + " ORDER BY Id"));
  }
  const TRun run = QyData(report);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.out.rfind("[21] ", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("MinQty"), std::string::npos) << run.out;
  // The report's own declaration gives the default.
  std::string text = ReadFile(report);
  text.insert(text.find("DATA\n"),
              "RESOURCES\r\n\tParameter=MinQty, Integer\r\n\t\tEntry=Default, 4\r\n");
  Put("minimum.qnd", text);
  const TRun byDefault = QyData(report);
  ASSERT_EQ(byDefault.status, 0) << byDefault.out;
  EXPECT_EQ(Rows(byDefault.out, '\t'),
            Sqlite("SELECT Id, Qty FROM Orders WHERE Qty >= 4 ORDER BY Id"));
}

// A report on a database nobody registered names that database and its
// connector, not the first table it looks for there.
TEST_F(QyDataTest, AnUnregisteredDatabaseIsNamedWithItsConnector) {
  std::string source = kQyDataSource;
  source.replace(source.find("QyDataShop"), 10, "QyDataNowhere");
  const TRun run = QyData(Report("nowhere.qnd", kCountry, source));
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.out.rfind("[1203] ", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("QyDataNowhere"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("TextFile"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace qy::testing

namespace qy::testing {
namespace {

// The folder a database of the configuration every program shares is
// registered at, as Python's configparser reads the store beside qydata.
std::string SharedLocation(const std::string& database) {
  const std::string store = std::string(LUMI_SUITE_DIR) + "/bin/Lumidesk.ini";
  FILE* p = ::popen(("/usr/bin/python3 -c \"import configparser,sys\n"
                     "c=configparser.ConfigParser(interpolation=None,strict=False)\n"
                     "c.optionxform=str\n"
                     "c.read(sys.argv[1],encoding='utf-8')\n"
                     "print(c.get(sys.argv[2],sys.argv[3],fallback='<none>'),end='')\" '" +
                     store + "' 'DataConnectors\\TextFile\\Databases' '" + database + "'")
                        .c_str(),
                    "r");
  std::string text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  ::pclose(p);
  return text;
}

// A database of the command line serves that run alone: the registration
// the other programs read stays as it was; a folder that is not there
// stops the run with 17, and nothing is created.
TEST_F(QyDataTest, ACommandLineDatabaseServesThatRunAlone) {
  const std::string before = SharedLocation("QyDataShop");
  const std::string report = Report("alone.qnd", kCountry);
  const TRun run = QyData(report);
  ASSERT_EQ(run.status, 0) << run.out;
  auto mine = Rows(run.out, '\t');
  auto theirs = Sqlite("SELECT Country FROM Customers c JOIN Orders o ON c.Id = o.CustomerId");
  std::sort(mine.begin(), mine.end());
  std::sort(theirs.begin(), theirs.end());
  EXPECT_EQ(mine, theirs);
  EXPECT_EQ(SharedLocation("QyDataShop"), before);

  const std::filesystem::path missing = folder_ / "missing";
  const TRun refused = Capture(
      "XDG_CONFIG_HOME='" + (folder_ / "xdg").string() + "' '" + LUMI_SUITE_DIR +
      "/bin/qydata' --database 'QyDataShop=" + missing.string() + "' '" + report + "' 2>&1");
  EXPECT_NE(refused.status, 0) << refused.out;
  EXPECT_EQ(refused.out.rfind("[17] ", 0), 0u) << refused.out;
  EXPECT_NE(refused.out.find(missing.string()), std::string::npos) << refused.out;
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(SharedLocation("QyDataShop"), before);
}

}  // namespace
}  // namespace qy::testing
