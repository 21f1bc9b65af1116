#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

#include "connectors/file/tests/file_test_support.h"
#include "connectors/file/text_reader.h"
#include "connectors/framework/connector_abi.h"
#include "lib/conversions.h"
#include "lib/dates.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "platform/ui_service.h"

namespace qy {
namespace {

class TextConnectorTest : public testing::FileConnectorTest {
 protected:
  // A database "Shop" over the test folder with a semicolon-separated table.
  TGenericReader& OpenShop(const std::string& options = "HasHeader=1\r\n") {
    WriteFile("Shop.cvn",
              "[*Database]\r\nFileExtension=csv\r\nFieldSeparator=;\r\nDecimalSeparator=,\r\n"
              "DateFormat=dd/mm/yyyy\r\nBooleanFormat=Oui;Non\r\n" +
                  options +
                  "[Items]\r\nName=String,40\r\nQty=Integer\r\nPrice=Float\r\nDay=DateTime\r\nPaid="
                  "Boolean\r\n"
                  "Note=\r\n");
    TGenericReader& r = NewReader();
    r.RegisterDatabase("Shop", folder_.string(), "", "");
    r.SetDatabaseName("Shop");
    return r;
  }
};

TEST_F(TextConnectorTest, DefinitionFileGivesFormatsTypesAndCatalogue) {
  TGenericReader& r = OpenShop();
  EXPECT_EQ(r.DefaultExtension, ".csv");
  EXPECT_EQ(r.FieldSeparator, ';');
  EXPECT_EQ(r.BooleanFormat, "OUI;NON");
  EXPECT_TRUE(r.HasHeader);
  EXPECT_EQ(r.ThousandSeparator, "");
  EXPECT_EQ(r.TableNames, std::vector<std::string>{"Items"});
  r.SelectInfoTable("items");
  ASSERT_EQ(r.GetTableFieldCount(), 5);  // a line without a type defines no field
  EXPECT_EQ(r.GetTableFieldSize(0), 40);
  EXPECT_EQ(r.GetTableFieldType(3), dtDateTime);
}

TEST_F(TextConnectorTest, ReadsQuotedValuesLineEndsAndBothEncodings) {
  TGenericReader& r = OpenShop();
  // Header, a CR LF line, a LF line with a quoted separator and doubled
  // quotes, a Windows-1252 line, and a last line without its line end.
  WriteFile("Items.csv",
            "Name;Qty;Price;Day;Paid\r\n"
            "Pomme;3;1,5;15/01/2024;Oui\r\n"
            "\"a;b \"\"x\"\"\";1 000;2;;Non\n"
            "P\xe2t\xe9;-4;0,25;01/02/2024;1\r\n"
            "Crème;7;x;bad;?");
  r.SelectTable("Items");
  r.Open();
  EXPECT_EQ(Rows(r), (std::vector<std::string>{"Pomme|3|1.5|15/01/2024|1", "a;b \"x\"|1000|2||0",
                                               "Pâté|-4|0.25|01/02/2024|1", "Crème|7|0||0"}));
}

// A GROUP BY result on a date and a text: the groups in key order, read
// backwards too, found by their key, and a value written through the reader
// still there when the reader comes back to its row.
TEST_F(TextConnectorTest, GroupedResultKeepsKeyOrderSearchesAndWrites) {
  TGenericReader& r = OpenShop();
  WriteFile("Items.csv",
            "Name;Qty;Price;Day;Paid\r\n"
            "b;1;1;02/01/2024;Oui\r\n"
            "a;2;1;02/01/2024;Oui\r\n"
            "b;3;1;01/01/2024;Oui\r\n"
            "b;4;1;02/01/2024;Oui\r\n");
  r.SetSql("SELECT Day, Name, SUM(Qty) AS Q, COUNT(Qty) AS N FROM Items GROUP BY Day, Name");
  r.Open();
  const std::vector<std::string> groups = {"01/01/2024|b|3|1", "02/01/2024|a|2|1",
                                           "02/01/2024|b|5|2"};
  EXPECT_EQ(Rows(r), groups);
  r.Last();
  EXPECT_EQ(r.GetField(1), "b");
  r.Prior();
  EXPECT_EQ(r.GetField(1), "a");
  r.EditKeys();
  r.SetField(0, "02/01/2024");
  r.SetField(1, "b");
  ASSERT_TRUE(r.KeyExists());
  EXPECT_EQ(r.GetField(2), "5");
  r.First();
  r.SetField(1, "z");
  r.Next();
  r.First();
  EXPECT_EQ(r.GetField(1), "z");
  // An equality filter keeps the groups it accepts, in their order.
  r.Filter({"Day"}, {"02/01/2024"});
  EXPECT_EQ(Rows(r), (std::vector<std::string>{"02/01/2024|a|2|1", "02/01/2024|b|5|2"}));
}

// GROUP BY on one or two integer and date keys, in either order, over more
// groups than the first table of groups holds: the groups and their sums
// are those counted here from the lines, in key order (a nil date first).
// Nil keys after the first groups (an empty date, an empty number read as
// 0), and keys met again after them, are in the same groups as before.
TEST_F(TextConnectorTest, GroupedIntegerAndDateKeysGiveTheGroupsOfTheLines) {
  TGenericReader& r = OpenShop(
      "HasHeader=1\r\n[Orders]\r\nCust=Integer\r\nQty=Integer\r\nDay=DateTime\r\nCode=Integer\r\n"
      "[Days]\r\nCode=Integer\r\nStart=DateTime\r\n");
  struct TLine {
    int cust, qty, day, code;  // -1: empty
  };
  std::vector<TLine> lines;
  std::uint32_t state = 11;
  const auto next = [&](std::uint32_t n) {
    state = state * 1103515245u + 12345u;
    return int((state >> 16) % n);
  };
  for (int i = 0; i < 4000; ++i) lines.push_back({next(700), 1 + next(9), next(28), next(3)});
  lines[2500].day = -1;
  lines[2600].cust = -1;
  lines[3100].day = -1;
  lines[3200].cust = -1;
  std::string csv = "Cust;Qty;Day;Code\r\n";
  const auto day = [](int d) {
    return d < 0 ? std::string() : (d < 9 ? "0" : "") + std::to_string(d + 1) + "/03/2024";
  };
  for (const TLine& l : lines)
    csv += (l.cust < 0 ? "" : std::to_string(l.cust)) + ";" + std::to_string(l.qty) + ";" +
           day(l.day) + ";" + std::to_string(l.code) + "\r\n";
  WriteFile("Orders.csv", csv);
  // The day of each code in a joined table; code 2 has none (a nil date).
  WriteFile("Days.csv", "Code;Start\r\n0;01/03/2024\r\n1;06/03/2024\r\n");
  const struct {
    const char* keys;
    std::vector<int> fields;  // 0 Cust, 2 Day, 3 Code, 4 the joined day of Code
  } cases[] = {
      {"Cust", {0}},
      {"Day", {2}},
      {"Cust, Day", {0, 2}},
      {"Day, Cust", {2, 0}},
      {"Code, Cust", {3, 0}},
      {"Day, Code", {2, 3}},
      {"Cust, Day, Code", {0, 2, 3}},
      {"Orders.Cust, Days.Start", {0, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // Each group's keys as they sort (nil first) and as the reader shows them.
    std::map<std::vector<int>, std::pair<std::string, std::pair<int, int>>> groups;
    for (const TLine& l : lines) {
      std::vector<int> key;
      std::string shown;
      for (int f : c.fields) {
        // An empty number is read as 0, as the record's copy of it is.
        const int v = f == 0   ? std::max(l.cust, 0)
                      : f == 2 ? l.day
                      : f == 3 ? l.code
                               : (l.code == 2 ? -1 : l.code * 5);
        key.push_back(v);
        shown += (f >= 2 && f != 3 ? day(v) : std::to_string(v)) + "|";
      }
      auto& g = groups[key];
      g.first = shown;
      g.second.first += l.qty;
      ++g.second.second;
    }
    std::vector<std::string> expected;
    for (const auto& [key, g] : groups)
      expected.push_back(g.first + std::to_string(g.second.first) + "|" +
                         std::to_string(g.second.second));
    r.Close();
    const bool joined = c.fields.back() == 4;
    r.SetSql(
        std::string("SELECT ") + c.keys + ", SUM(Orders.Qty) AS Q, COUNT(Orders.Qty) AS N " +
        (joined ? "FROM Orders LEFT OUTER JOIN Days ON Orders.Code = Days.Code" : "FROM Orders") +
        " GROUP BY " + c.keys);
    r.Open();
    const std::vector<std::string> rows = Rows(r);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], expected[i]) << "group " << i;
  }
}

// Counts and one float sum are added in each group's entry, other aggregates
// where the row lies or through the record: the same statement with a MIN or
// an AVG added last gives the same groups, counts and sums.
TEST_F(TextConnectorTest, CountsAndSumsOfGroupEntriesAreThoseOfTheRows) {
  TGenericReader& r = OpenShop();
  std::uint32_t state = 7;
  const auto next = [&](std::uint32_t n) {
    state = state * 1103515245u + 12345u;
    return int((state >> 16) % n);
  };
  std::string csv = "Name;Qty;Price;Day;Paid\r\n";
  for (int i = 0; i < 5000; ++i) {
    const int day = 1 + next(28);
    csv += "n" + std::to_string(next(1500)) + ";" + std::to_string(next(50)) + ";" +
           std::to_string(next(1000)) + "," + std::to_string(next(100)) + ";" +
           (day < 10 ? "0" : "") + std::to_string(day) + "/03/2024;Oui\r\n";
  }
  WriteFile("Items.csv", csv);
  const char* keys[] = {"Name", "Day, Qty", "Qty"};
  const char* aggregates[] = {"SUM(Price) AS S, COUNT(Qty) AS N",
                              "COUNT(Qty) AS N, COUNT(Price) AS C", "SUM(Qty) AS S",
                              "SUM(Price) AS S, SUM(Qty) AS T"};
  for (const char* k : keys)
    for (const char* a : aggregates) {
      const std::string select = std::string("SELECT ") + k + ", " + a;
      const std::string from = std::string(" FROM Items GROUP BY ") + k;
      SCOPED_TRACE(select + from);
      const std::vector<std::string> rows = RowsOf(r, select + from, false);
      ASSERT_GT(rows.size(), 20u);
      EXPECT_EQ(rows, RowsOf(r, select + ", MIN(Qty) AS M" + from, true));
      EXPECT_EQ(rows, RowsOf(r, select + ", AVG(Price) AS A" + from, true));
    }
}

// The orders of a GROUP BY on integer and date keys with counts and one
// float sum are looked up some orders after they are read, in turn: files
// shorter than that wait, runs of one group, groups made and met again while
// others wait, and more groups than the first table of groups holds give the
// groups, counts and sums of the same statement with a MIN added, which
// takes every order at once.
TEST_F(TextConnectorTest, OrdersLookedUpInTurnGiveTheGroupsOfOrdersTakenAtOnce) {
  TGenericReader& r = OpenShop();
  const struct {
    const char* what;
    int lines, qtys, days, run;  // runs of `run` lines of one group
  } files[] = {
      {"three lines", 3, 3, 2, 1},
      {"fifteen lines of two groups", 15, 2, 1, 1},
      {"runs of one group", 400, 40, 10, 7},
      {"many groups", 6000, 200, 28, 1},
  };
  const char* statements[] = {
      "SELECT Qty, SUM(Price) AS S, COUNT(Qty) AS N FROM Items GROUP BY Qty",
      "SELECT Day, Qty, SUM(Price) AS S FROM Items GROUP BY Day, Qty",
      "SELECT Qty, Day, COUNT(Price) AS C, SUM(Price) AS S FROM Items GROUP BY Qty, Day",
      "SELECT Day, COUNT(Qty) AS N FROM Items GROUP BY Day",
  };
  for (const auto& f : files) {
    std::uint32_t state = 5;
    const auto next = [&](std::uint32_t n) {
      state = state * 1103515245u + 12345u;
      return int((state >> 16) % n);
    };
    std::string csv = "Name;Qty;Price;Day;Paid\r\n";
    int qty = 0, day = 1;
    for (int i = 0; i < f.lines; ++i) {
      if (i % f.run == 0) qty = next(std::uint32_t(f.qtys)), day = 1 + next(std::uint32_t(f.days));
      csv += "n;" + std::to_string(qty) + ";" + std::to_string(next(1000)) + "," +
             std::to_string(next(100)) + ";" + (day < 10 ? "0" : "") + std::to_string(day) +
             "/03/2024;Oui\r\n";
    }
    WriteFile("Items.csv", csv);
    for (const char* sql : statements) {
      std::string general = sql;
      general.insert(general.find(" FROM"), ", MIN(Qty) AS M");
      SCOPED_TRACE(std::string(f.what) + ": " + sql);
      const std::vector<std::string> rows = RowsOf(r, sql, false);
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rows, RowsOf(r, general, true));
    }
  }
}

// A row condition on a column whose name a summed column takes as its alias
// filters the rows by the column: a condition on rows cannot read a sum.
TEST_F(TextConnectorTest, RowConditionReadsTheColumnNotTheSumOfItsName) {
  TGenericReader& r = OpenShop();
  WriteFile("Items.csv",
            "Name;Qty;Price;Day;Paid\r\n"
            "a;1;1;02/01/2024;Oui\r\n"
            "a;2;1;02/01/2024;Oui\r\n"
            "b;3;1;01/01/2024;Oui\r\n"
            "c;1;1;01/01/2024;Oui\r\n");
  r.SetSql("SELECT Name, SUM(Qty) AS Qty FROM Items WHERE (Qty > 1) GROUP BY Name");
  r.Open();
  EXPECT_EQ(Rows(r), (std::vector<std::string>{"a|2", "b|3"}));
}

// A statement reads only the columns it uses: those before them, quoted
// separators included, still place every value right.
TEST_F(TextConnectorTest, StatementReadsItsColumnsPastQuotedSeparators) {
  TGenericReader& r = OpenShop();
  WriteFile("Items.csv",
            "Name;Qty;Price;Day;Paid\r\n"
            "\"a;b\";3;1,5;15/01/2024;Oui\r\n"
            "\"c;\"\"d\"\";\";4;2;16/01/2024;Non\r\n"
            "e;3;2,25;17/01/2024;Non\r\n");
  r.SetSql("SELECT Day, Price FROM Items WHERE Qty = 3 ORDER BY Price DESC");
  r.Open();
  EXPECT_EQ(Rows(r), (std::vector<std::string>{"17/01/2024|2.25", "15/01/2024|1.5"}));
  r.SetSql("SELECT Name, Paid FROM Items WHERE Day > \"15/01/2024\"");
  r.Open();
  EXPECT_EQ(Rows(r), (std::vector<std::string>{"c;\"d\";|0", "e|0"}));
}

// A statement of plain columns puts the file's lines straight into its rows:
// every kind of line reads as the table reads it, and as the same statement
// reads it row by row (a condition that every row passes), in file order or
// sorted.
TEST_F(TextConnectorTest, PlainStatementReadsEveryLineAsTheTableDoes) {
  TGenericReader& r = OpenShop();
  WriteFile("Items.csv",
            "Name;Qty;Price;Day;Paid\r\n"
            "Pomme;3;1,5;15/01/2024;Oui\r\n"
            "\"a;b \"\"x\"\"\"tail;1 000;2;;Non\n"
            "P\xe2t\xe9;-4;0,25;01/02/2024;1\r"
            "\r\n"
            "short;5\r\n"
            "long;6;7;03/02/2024;Oui;extra;more\r\n"
            "\"open;8\r\n"
            "Crème;7;x;bad;?");
  r.SelectTable("Items");
  r.Open();
  const std::vector<std::string> table = Rows(r);
  ASSERT_EQ(table.size(), 8u);
  r.SetSql("SELECT Name, Qty, Price, Day, Paid FROM Items");
  r.Open();
  EXPECT_EQ(Rows(r), table);
  for (const std::string tail : {"", " ORDER BY Qty DESC", " ORDER BY Name"})
    for (const std::string columns : {"Paid, Day, Name, Qty, Name AS Again", "Price, Qty, Name"}) {
      r.SetSql("SELECT " + columns + " FROM Items" + tail);
      r.Open();
      const std::vector<std::string> plain = Rows(r);
      r.SetSql("SELECT " + columns + " FROM Items WHERE Qty < 0 OR Qty >= 0" + tail);
      r.Open();
      EXPECT_EQ(plain, Rows(r)) << columns << tail;
      // Packed from the file two lines at a time as the rows are read: the
      // same rows, whatever chunk a line falls in.
      r.ChunkRows = 2;
      r.SetSql("SELECT " + columns + " FROM Items" + tail);
      r.Open();
      EXPECT_EQ(plain, Rows(r)) << "in chunks: " << columns << tail;
      r.ChunkRows = 8192;
    }
}

// A plain statement converts each line's fields straight into its rows:
// whatever a field holds (quoted, empty, missing, a number or date that is
// not plain, out of range or invalid), its value is the one the table's own
// reading gives, in any order of the columns and across chunk edges.
TEST_F(TextConnectorTest, PlainStatementConvertsEveryFieldAsTheTableReadsIt) {
  TGenericReader& r = OpenShop();
  const std::vector<std::string> lines = {"\"q;uoted\";1;2;03/04/2024;Oui",
                                          "a;\"7\";\"1,5\";\"15/01/2024\";\"Oui\"",
                                          ";;;;",
                                          "b",
                                          "c;;",
                                          "d; 7 ;+3,5;1/2/2024;Non",
                                          "e;+3;1 234,5;2024-01-15;Oui",
                                          "f;12345678901;1234567890123456;31/02/2024;Oui",
                                          "g;2147483648;-,5;29/02/2023;Oui",
                                          "h;-2147483648;5,;29/02/2024;Oui",
                                          "i;-;-;00/01/2024;Oui",
                                          "j;1e3;1e3;15/13/2024;Oui",
                                          "k;007;0,10;015/01/2024;Oui",
                                          "l;3x;2,5x;15/01/20245;Oui",
                                          "m;-0;-0;01/01/0001;Oui",
                                          "n;2147483647;123456789012345;31/12/9999;Oui",
                                          "o;1;2;01/01/0000;Oui",
                                          "p;1;2;15/01/2024 10:30;Oui",
                                          "q;1;2;15-01-2024;Oui",
                                          "r;1;1,2,3;1/1/1;Oui",
                                          "s;1;,5;15/01/24;Oui",
                                          "t;4;5;28/02/1900;Oui",
                                          "u;4;5;29/02/1900;Oui",
                                          "v;4;5;29/02/2000;Oui",
                                          "w;4;5;01/03/1600;Oui",
                                          "x;5;6;31/12/2023;Oui;extra",
                                          "y;6;7;;",
                                          "z\"q;8;9,25;\"07/08/2024\"x;Oui"};
  std::string csv = "Name;Qty;Price;Day;Paid\r\n";
  for (const std::string& line : lines) csv += line + "\r\n";
  WriteFile("Items.csv", csv);
  r.SelectTable("Items");
  r.Open();
  std::vector<std::vector<std::string>> table;
  for (r.First(); !r.GetEof(); r.Next()) {
    table.emplace_back();
    for (int i = 0; i < 5; ++i) table.back().push_back(r.GetField(i));
  }
  ASSERT_EQ(table.size(), lines.size());
  const std::vector<std::pair<std::string, std::vector<int>>> selections = {
      {"Name, Qty, Price, Day, Paid", {0, 1, 2, 3, 4}},
      {"Qty, Day", {1, 3}},
      {"Day, Price, Qty", {3, 2, 1}},
      {"Paid, Day, Name, Qty", {4, 3, 0, 1}}};
  for (const auto& [columns, fields] : selections)
    for (const std::int64_t chunk : {8192, 1, 2, 3}) {
      SCOPED_TRACE(columns + " in chunks of " + std::to_string(chunk));
      r.ChunkRows = chunk;
      r.SetSql("SELECT " + columns + " FROM Items");
      r.Open();
      ASSERT_EQ(r.GetFieldCount(), int(fields.size()));
      std::size_t row = 0;
      for (r.First(); !r.GetEof(); r.Next(), ++row) {
        ASSERT_LT(row, table.size());
        for (std::size_t k = 0; k < fields.size(); ++k)
          EXPECT_EQ(r.GetField(int(k)), table[row][std::size_t(fields[k])])
              << "line " << lines[row] << ", column " << k;
      }
      EXPECT_EQ(row, table.size());
    }
  r.ChunkRows = 8192;
}

// The order of a date's parts follows the reader's date format when it
// changes between two reads of the same table, through the table and
// through a statement, planned or not.
TEST_F(TextConnectorTest, DatesFollowAChangeOfTheDateFormatBetweenReads) {
  TGenericReader& r = OpenShop();
  WriteFile("Items.csv",
            "Name;Qty;Price;Day;Paid\r\na;1;2;03/04/2024;Oui\r\nb;1;2;15/01/2024;Oui\r\n"
            "c;1;2;2024/05/06;Oui\r\n");
  const std::vector<std::string> texts = {"03/04/2024", "15/01/2024", "2024/05/06"};
  // The days read from the current table's field, as the full date reader
  // gives each text in the reader's formats of the moment.
  const auto check = [&](int field) {
    std::size_t row = 0;
    for (r.First(); !r.GetEof(); r.Next(), ++row) {
      ASSERT_LT(row, texts.size());
      const TDateTime want = TryNewStrToDateTime(texts[row], r.FileFormats()).value_or(0);
      EXPECT_EQ(r.Current("read").Record()->GetValueAsDateTime(field), want) << texts[row];
    }
    EXPECT_EQ(row, texts.size());
  };
  const std::vector<const char*> formats = {"dd/mm/yyyy", "mm/dd/yyyy", "yyyy/mm/dd", "dd/mm/yyyy"};
  // The same open table read again after each change.
  r.SelectTable("Items");
  r.Open();
  for (const char* format : formats) {
    SCOPED_TRACE(format);
    r.DateFormat = format;
    r.SetFileFormats();
    check(3);
  }
  // Statements reading the date alone (planned) and with other columns.
  for (const char* format : formats)
    for (const char* sql : {"SELECT Day FROM Items", "SELECT Name, Day FROM Items"}) {
      SCOPED_TRACE(std::string(format) + ": " + sql);
      r.DateFormat = format;
      r.SetFileFormats();
      r.SetSql(sql);
      r.Open();
      check(r.GetFieldCount() - 1);
    }
}

// Every day of the years around the calendar's rules reads back as written
// through a plain statement, and a day the month does not have reads as the
// full date reading gives it.
TEST_F(TextConnectorTest, PlainStatementReadsEveryDayOfTheCalendar) {
  TGenericReader& r = OpenShop();
  std::string csv = "Name;Qty;Price;Day;Paid\r\n";
  std::vector<std::string> days;
  for (const int year : {1, 4, 100, 1600, 1700, 1899, 1900, 1999, 2000, 2023, 2024, 2100, 9999})
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= 31; ++day) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", day, month, year);
        days.push_back(text);
        csv += std::string("n;1;1;") + text + ";Oui\r\n";
      }
  WriteFile("Items.csv", csv);
  r.SelectTable("Items");
  r.Open();
  std::vector<std::string> table;
  for (r.First(); !r.GetEof(); r.Next()) table.push_back(r.GetField(3));
  ASSERT_EQ(table.size(), days.size());
  r.SetSql("SELECT Day FROM Items");
  r.Open();
  std::size_t row = 0;
  for (r.First(); !r.GetEof(); r.Next(), ++row) {
    ASSERT_LT(row, days.size());
    const std::string got = r.GetField(0);
    EXPECT_EQ(got, table[row]) << days[row];
    // From 1900 on a date shows as written: a day the month has reads as itself.
    const int day = std::stoi(days[row].substr(0, 2)), month = std::stoi(days[row].substr(3, 2)),
              year = std::stoi(days[row].substr(6));
    if (year >= 1900 && day <= DaysInMonth(year, month)) {
      EXPECT_EQ(got, days[row]);
    }
  }
  EXPECT_EQ(row, days.size());
}

// A plain result longer than a chunk is packed from the file as it is read:
// it keeps its count, its row identifiers, reading by identifier backwards
// and at random, and values written into a row, as the result packed at once
// does; a file cut under it is reported instead of read as other rows.
TEST_F(TextConnectorTest, ResultPackedAsReadMovesEveryWayAndKeepsWrites) {
  TGenericReader& r = OpenShop();
  std::string csv = "Name;Qty;Price;Day;Paid\r\n";
  std::vector<std::string> expected;
  for (int i = 0; i < 50; ++i) {
    csv += "n" + std::to_string(i) + ";" + std::to_string(i * 3) + ";" + std::to_string(i) +
           ",5;;Oui\r\n";
    expected.push_back("n" + std::to_string(i) + "|" + std::to_string(i * 3) + "|" +
                       std::to_string(i) + ".5");
  }
  for (const std::int64_t chunk : {8192, 7}) {
    SCOPED_TRACE(chunk);
    WriteFile("Items.csv", csv);
    r.ChunkRows = chunk;
    r.SetSql("SELECT Name, Qty, Price FROM Items");
    r.Open();
    EXPECT_EQ(r.GetRecordCount(0), 50);
    std::vector<int> ids;
    for (r.First(); !r.GetEof(); r.Next()) ids.push_back(r.GetRecordID());
    ASSERT_EQ(ids.size(), 50u);
    std::vector<std::string> rows = expected;
    for (int i = 49; i >= 0; --i) {
      r.GotoRecordID(ids[std::size_t(i)]);
      rows[std::size_t(i)] = r.GetField(0) + "|" + r.GetField(1) + "|" + r.GetField(2);
    }
    EXPECT_EQ(rows, expected);
    for (int i : {33, 2, 49, 0, 20}) {
      r.GotoRecordID(ids[std::size_t(i)]);
      EXPECT_EQ(r.GetField(0), "n" + std::to_string(i));
    }
    // A value written stays with its row when the reader leaves it, chunks away.
    r.GotoRecordID(ids[40]);
    r.SetField(1, "-1");
    r.First();
    r.GotoRecordID(ids[40]);
    EXPECT_EQ(r.GetField(1), "-1");
    rows = expected;
    rows[40] = "n40|-1|40.5";
    EXPECT_EQ(Rows(r), rows);
  }
  // The file emptied in place after the query ran: the rows past what was
  // read ahead are not there, and no other row is read in their place.
  csv.resize(std::string("Name;Qty;Price;Day;Paid\r\n").size());
  for (int i = 0; i < 80000; ++i) csv += "n" + std::to_string(i) + ";1;1;;Oui\r\n";
  WriteFile("Items.csv", csv);
  r.SetSql("SELECT Name, Qty FROM Items");
  r.Open();
  EXPECT_EQ(r.GetRecordCount(0), 80000);
  WriteFile("Items.csv", "Name;Qty;Price;Day;Paid\r\nx;1;1;;Oui\r\n");
  try {
    r.GotoRecordID(79999);
    ADD_FAILURE() << "read " << r.GetField(0) << " from a file cut short";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 3);
  }
}

// The whole row read at once gives, value by value, the bytes the reads of
// one field give (the reader's general way): every field asked as every
// small type, nil values, texts cut at 255 bytes on a character boundary,
// from the table itself and from a result packed in chunks.
TEST_F(TextConnectorTest, WholeRowReadsEachValueAsItsFieldReads) {
  TGenericReader& r = OpenShop();
  const std::string longName = std::string(254, 'a') + "\xC3\xA9" + "tail";
  WriteFile("Items.csv",
            "Name;Qty;Price;Day;Paid\r\n"
            "one;7;1,5;03/04/2024;Oui\r\n"
            ";;;;\r\n"
            "2,5;-3;-0;01/01/1900;Non\r\n"
            "12;2147483647;1234567890,125;31/12/9999 23:59:59;Oui\r\n" +
                longName + ";0;0;;\r\n");
  const std::uint8_t kinds[] = {dtString, dtInteger, dtFloat, dtDateTime, dtBoolean};
  std::vector<std::uint16_t> fields;
  std::vector<std::uint8_t> types;
  for (std::uint16_t f = 0; f < 5; ++f)
    for (const std::uint8_t k : kinds) {
      fields.push_back(f);
      types.push_back(k);
    }
  for (const char* sql : {"", "SELECT Name, Qty, Price, Day, Paid FROM Items"})
    for (const std::int64_t chunk : {8192, 2}) {
      SCOPED_TRACE(std::string(sql) + " in chunks of " + std::to_string(chunk));
      r.ChunkRows = chunk;
      if (*sql) {
        r.SetSql(sql);
      } else {
        r.SelectTable("Items");
      }
      r.Open();
      int rows = 0;
      for (r.First(); !r.GetEof(); r.Next(), ++rows) {
        unsigned char whole[4096], general[4096];
        std::memset(whole, 0xAA, sizeof whole);
        std::memset(general, 0x55, sizeof general);
        TNativeRow a(fields.data(), types.data(), int(fields.size()), whole, sizeof whole);
        TNativeRow b(fields.data(), types.data(), int(fields.size()), general, sizeof general);
        r.ReadNativeRow(a);
        r.TDataReader::ReadNativeRow(b);
        // The values one after another, each as long as its kind.
        std::size_t at = 0;
        for (std::size_t i = 0; i < fields.size(); ++i) {
          const std::size_t size = types[i] == dtString    ? 1u + general[at]
                                   : types[i] == dtInteger ? 4u
                                   : types[i] == dtFloat   ? std::size_t(QY_NATIVE_FLOAT_SIZE)
                                   : types[i] == dtBoolean ? 1u
                                                           : 8u;
          if (types[i] == dtFloat) {
            // The extended value's ten bytes, the slot's rest zero (never
            // the stack's bytes, nor the buffer's).
            EXPECT_EQ(std::memcmp(whole + at, general + at, 10), 0)
                << "row " << rows << ", field " << fields[i] << " as a float";
            const std::string zeros(QY_NATIVE_FLOAT_SIZE - 10, '\0');
            for (const unsigned char* read : {whole, general})
              EXPECT_EQ(std::string(reinterpret_cast<const char*>(read) + at + 10, zeros.size()),
                        zeros)
                  << "row " << rows << ", field " << fields[i] << ": the float's padding";
          } else {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(whole + at), size),
                      std::string(reinterpret_cast<char*>(general + at), size))
                << "row " << rows << ", field " << fields[i] << " as type " << int(types[i]);
          }
          at += size;
        }
      }
      EXPECT_EQ(rows, 5);
    }
  r.ChunkRows = 8192;
}

// The whole row read from a packed row's bytes follows its plan only while
// the asked list and the fields are those it was made for: lists of every
// shape (fields skipped, out of order, twice, a number field asked as a
// text, a conversion) asked in turn from the same buffers rewritten between
// reads, over results whose fields lie in other orders (fixed places before
// the first text, cells walked after it), nil values and a long text cut on
// a character boundary, give what the reads of one field give.
TEST_F(TextConnectorTest, NativeRowFollowsTheAskedListAndTheFields) {
  TGenericReader& r = OpenShop();
  const std::string longName = std::string(254, 'a') + "\xC3\xA9" + "tail";
  WriteFile("Items.csv",
            "Name;Qty;Price;Day;Paid\r\n"
            "one;7;1,5;03/04/2024;Oui\r\n"
            ";;;;\r\n" +
                longName +
                ";-3;-0;01/01/1900;Non\r\n"
                "12;2147483647;1234567890,125;31/12/9999 23:59:59;\r\n"
                "two;;2,25;;Oui\r\n"
                ";5;3,5;02/02/2020;Non\r\n");
  using TList = std::pair<std::vector<std::uint16_t>, std::vector<std::uint8_t>>;
  const std::vector<TList> lists = {
      {{0, 1, 2, 3, 4}, {dtString, dtString, dtString, dtString, dtString}},
      {{4, 0, 2}, {dtBoolean, dtString, dtFloat}},
      {{2}, {dtFloat}},
      {{3, 3, 1}, {dtDateTime, dtDateTime, dtInteger}},
      {{0, 1, 2, 3, 4}, {dtInteger, dtFloat, dtInteger, dtFloat, dtInteger}},
      {{1, 0}, {dtInteger, dtString}},
      {{1, 0}, {dtString, dtInteger}},
      {{4}, {dtBoolean}},
      {{0, 0}, {dtString, dtString}},
      // The same types of other fields, one after the other.
      {{0}, {dtString}},
      {{1}, {dtString}},
      {{3}, {dtString}},
      // Each value of the second and third orders as its field's type.
      {{0, 1, 2, 3, 4}, {dtInteger, dtFloat, dtString, dtDateTime, dtBoolean}},
      {{4, 1, 2}, {dtBoolean, dtFloat, dtString}},
      {{0, 1, 2, 3, 4}, {dtDateTime, dtInteger, dtBoolean, dtString, dtFloat}},
      {{4, 2, 0, 3}, {dtFloat, dtBoolean, dtDateTime, dtString}},
  };
  // One buffer for every list, as a caller keeps its list where it is.
  std::uint16_t fields[8];
  std::uint8_t types[8];
  const std::vector<const char*> orders = {
      "Name, Qty, Price, Day, Paid", "Qty, Price, Name, Day, Paid", "Day, Qty, Paid, Name, Price"};
  for (const char* order : orders)
    for (const std::int64_t chunk : {8192, 2}) {
      SCOPED_TRACE(std::string(order) + " in chunks of " + std::to_string(chunk));
      r.ChunkRows = chunk;
      r.SetSql(std::string("SELECT ") + order + " FROM Items");
      r.Open();
      std::vector<int> ids;
      for (r.First(); !r.GetEof(); r.Next()) ids.push_back(r.GetRecordID());
      ASSERT_EQ(ids.size(), 6u);
      for (std::size_t turn = 0; turn < 3 * lists.size(); ++turn)
        for (std::size_t row = 0; row < ids.size(); ++row) {
          // Each list in turn, sometimes the same twice over (turn / 2).
          const TList& list = lists[(turn / 2 + row) % lists.size()];
          const std::size_t count = list.first.size();
          std::memcpy(fields, list.first.data(), count * sizeof fields[0]);
          std::memcpy(types, list.second.data(), count);
          unsigned char whole[1024], general[1024];
          std::memset(whole, 0xAA, sizeof whole);
          std::memset(general, 0x55, sizeof general);
          // The row moved to again: its values not decoded yet.
          r.GotoRecordID(ids[row]);
          TNativeRow a(fields, types, int(count), whole, sizeof whole);
          r.ReadNativeRow(a);
          TNativeRow b(fields, types, int(count), general, sizeof general);
          r.TDataReader::ReadNativeRow(b);
          std::size_t at = 0;
          for (std::size_t i = 0; i < count; ++i) {
            const std::size_t size = types[i] == dtString    ? 1u + general[at]
                                     : types[i] == dtInteger ? 4u
                                     : types[i] == dtFloat   ? 10u
                                     : types[i] == dtBoolean ? 1u
                                                             : 8u;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(whole + at), size),
                      std::string(reinterpret_cast<char*>(general + at), size))
                << "row " << row << ", list " << (turn / 2 + row) % lists.size() << ", value " << i;
            at += types[i] == dtFloat ? std::size_t(QY_NATIVE_FLOAT_SIZE) : size;
          }
        }
      // A field the result has not is refused, after a plan of the same length.
      for (const std::uint16_t bad : {std::uint16_t(0), std::uint16_t(5)}) {
        fields[0] = 1;
        fields[1] = bad;
        types[0] = types[1] = dtString;
        unsigned char out[1024];
        r.GotoRecordID(ids[0]);
        TNativeRow row(fields, types, 2, out, sizeof out);
        try {
          r.ReadNativeRow(row);
          EXPECT_EQ(bad, 0) << "field 5 read";
        } catch (const ECorvalenError& e) {
          EXPECT_EQ(bad, 5);
          EXPECT_EQ(e.Number(), Msg::FieldNumberNotFound);
        }
      }
    }
  r.ChunkRows = 8192;
}

// A packed result's row is decoded only when its values are asked for: after
// every kind of move (forward, backward, by identifier across chunks), each
// way of reading the row (fields, native fields, the whole native row as
// stored or converted, a field then the whole row) gives the row moved to, as
// the file's own table gives it; values written at some rows stay with them
// and leave the other values of those rows as they were; a GROUP BY whose
// groups are found again by moving the result sums the rows' own values.
TEST_F(TextConnectorTest, EveryReadAfterAMoveSeesTheRowMovedTo) {
  TGenericReader& r = OpenShop();
  const int kRows = 60;
  std::string csv = "Name;Qty;Price;Day;Paid\r\n";
  for (int i = 0; i < kRows; ++i)
    csv += (i % 9 == 4 ? std::string()
                       : "name " + std::string(std::size_t(i % 5), 'x') + std::to_string(i)) +
           ";" + (i % 11 == 6 ? "" : std::to_string(i * 7 - 100)) + ";" + std::to_string(i) +
           ",25;" + std::to_string(1 + i % 28) + "/02/2024;" + (i % 3 ? "Oui" : "Non") + "\r\n";
  WriteFile("Items.csv", csv);
  const std::vector<std::uint16_t> fields = {0, 1, 2, 3, 4};
  const std::vector<std::uint8_t> stored = {dtString, dtInteger, dtFloat, dtDateTime, dtBoolean};
  const std::vector<std::uint8_t> converted = {dtInteger, dtFloat, dtInteger, dtFloat, dtInteger};
  // The native row as text: each value in full (a float's ten bytes).
  auto nativeRow = [&](const std::vector<std::uint8_t>& types, bool general = false) {
    unsigned char out[1024];
    TNativeRow row(fields.data(), types.data(), int(fields.size()), out, sizeof out);
    if (general) r.TDataReader::ReadNativeRow(row);
    else r.ReadNativeRow(row);
    std::string text;
    std::size_t at = 0;
    for (const std::uint8_t type : types) {
      const std::size_t size = type == dtString    ? 1u + out[at]
                               : type == dtInteger ? 4u
                               : type == dtFloat   ? std::size_t(QY_NATIVE_FLOAT_SIZE)
                               : type == dtBoolean ? 1u
                                                   : 8u;
      text.append(reinterpret_cast<char*>(out + at), type == dtFloat ? 10 : size) += '|';
      at += size;
    }
    return text;
  };
  auto fieldsRead = [&] {
    std::string text;
    for (int f = 0; f < 5; ++f) text += r.GetField(f) + "|";
    return text;
  };
  auto nativeFields = [&] {
    const long double x = r.ReadNativeFloatField(2);
    return r.ReadNativeStringField(0, -1) + "|" + std::to_string(r.ReadNativeIntegerField(1)) +
           "|" + std::string(reinterpret_cast<const char*>(&x), 10) + "|" +
           std::to_string(r.ReadNativeDateTimeField(3)) + "|" +
           std::to_string(r.ReadNativeBooleanField(4));
  };
  const std::vector<std::pair<const char*, std::function<std::string()>>> reads = {
      {"fields", fieldsRead},
      {"native fields", nativeFields},
      {"native row", [&] { return nativeRow(stored); }},
      {"native row converted", [&] { return nativeRow(converted); }},
      {"a field, then the native row", [&] { return r.GetField(1) + nativeRow(stored); }},
  };
  // What the file's own table gives for each row, read by each way.
  r.SelectTable("Items");
  r.Open();
  std::vector<std::vector<std::string>> expected;
  for (r.First(); !r.GetEof(); r.Next()) {
    expected.emplace_back();
    for (const auto& read : reads) expected.back().push_back(read.second());
  }
  ASSERT_EQ(int(expected.size()), kRows);
  std::vector<int> forward, backward, jumps;
  for (int i = 0; i < kRows; ++i) {
    forward.push_back(i);
    backward.push_back(kRows - 1 - i);
    jumps.push_back(i % 2 ? kRows - 1 - i / 2 : (i * 17) % kRows);
  }
  for (const std::int64_t chunk : {8192, 7})
    for (const auto* moves : {&forward, &backward, &jumps}) {
      const char* way = moves == &forward ? "forward" : moves == &backward ? "backward" : "jumps";
      r.ChunkRows = chunk;
      r.SetSql("SELECT Name, Qty, Price, Day, Paid FROM Items");
      r.Open();
      std::vector<int> ids;
      for (r.First(); !r.GetEof(); r.Next()) ids.push_back(r.GetRecordID());
      ASSERT_EQ(int(ids.size()), kRows);
      for (std::size_t k = 0; k < reads.size(); ++k) {
        SCOPED_TRACE(std::string(way) + ", chunks of " + std::to_string(chunk) + ", " +
                     reads[k].first);
        for (std::size_t n = 0; n < moves->size(); ++n) {
          const int row = (*moves)[n];
          if (moves != &forward) r.GotoRecordID(ids[std::size_t(row)]);
          else if (n == 0) r.First();
          else r.Next();
          ASSERT_FALSE(r.GetEof());
          EXPECT_EQ(reads[k].second(), expected[std::size_t(row)][k]) << "row " << row;
        }
      }
      // Every third row moved to gets a new quantity: the others keep theirs,
      // and every row its other values.
      std::vector<std::string> rows;
      for (int i = 0; i < kRows; ++i) rows.push_back(expected[std::size_t(i)][0]);
      for (std::size_t n = 0; n < moves->size(); n += 3) {
        const int row = (*moves)[n];
        r.GotoRecordID(ids[std::size_t(row)]);
        r.SetField(1, std::to_string(-row));
        // The row written is read from the record, not from its former bytes.
        EXPECT_EQ(nativeRow(stored), nativeRow(stored, true)) << "row " << row << " written";
        std::string& text = rows[std::size_t(row)];
        const std::size_t a = text.find('|'), b = text.find('|', a + 1);
        text.replace(a + 1, b - a - 1, std::to_string(-row));
      }
      std::vector<std::string> read;
      for (r.First(); !r.GetEof(); r.Next()) read.push_back(fieldsRead());
      EXPECT_EQ(read, rows) << way << ", chunks of " << chunk;
    }
  // Groups found again by moving the result: the averages and counts of
  // their rows (the record's way, not the cells'), against the sums here.
  std::map<std::string, std::pair<long double, int>> sums;
  for (int i = 0; i < kRows; ++i) {
    // An empty quantity reads 0.
    auto& [sum, n] = sums[std::to_string(1 + i % 28) + "/" + (i % 3 ? "1" : "0")];
    sum += i % 11 == 6 ? 0 : i * 7 - 100;
    ++n;
  }
  for (const std::int64_t chunk : {8192, 7}) {
    r.ChunkRows = chunk;
    r.SetSql("SELECT Day, Paid, AVG(Qty) AS A, COUNT(Qty) AS N FROM Items GROUP BY Day, Paid");
    r.Open();
    int groups = 0;
    for (r.First(); !r.GetEof(); r.Next(), ++groups) {
      const std::string key =
          std::to_string(int(r.ReadNativeDateTimeField(0) - EncodeDate(2024, 2, 1)) + 1) + "/" +
          r.GetField(1);
      ASSERT_TRUE(sums.count(key)) << key;
      EXPECT_NEAR(double(r.ReadNativeFloatField(2)), double(sums[key].first / sums[key].second),
                  1e-9)
          << key;
      EXPECT_EQ(r.ReadNativeIntegerField(3), sums[key].second) << key;
    }
    EXPECT_EQ(groups, int(sums.size()));
  }
  r.ChunkRows = 8192;
}

// A result of many chunks, the next chunk packed ahead on a worker while one
// is read: read forward, backward and by identifier it gives the rows of the
// file; a chunk the worker could not pack (the file cut under the result) is
// reported on the reading thread when it is read, with the reader's message;
// a result closed or run again while a chunk is packed ahead goes cleanly.
TEST_F(TextConnectorTest, PackedAheadReadsEveryWayAndReportsTheFileChanged) {
  TGenericReader& r = OpenShop();
  const std::string header = "Name;Qty;Price;Day;Paid\r\n";
  // Lines of 2 KB: the file (4 MB) is longer than the table's read window.
  const std::string pad(2000, '1');
  std::vector<std::string> lines, expected;
  for (int i = 0; i < 2000; ++i) {
    lines.push_back("n" + std::to_string(i) + ";" + std::to_string(i * 7) + ";" + pad +
                    ";;Oui\r\n");
    expected.push_back("n" + std::to_string(i) + "|" + std::to_string(i * 7));
  }
  const auto csvOf = [&](std::size_t count) {
    std::string csv = header;
    for (std::size_t i = 0; i < count; ++i) csv += lines[i];
    return csv;
  };
  const auto row = [&] { return r.GetField(0) + "|" + r.GetField(1); };
  WriteFile("Items.csv", csvOf(lines.size()));
  r.ChunkRows = 100;
  r.SetSql("SELECT Name, Qty FROM Items");
  r.Open();
  ASSERT_EQ(r.GetRecordCount(0), 2000);
  std::vector<int> ids;
  std::vector<std::string> forward;
  for (r.First(); !r.GetEof(); r.Next()) {
    ids.push_back(r.GetRecordID());
    forward.push_back(row());
  }
  EXPECT_EQ(forward, expected);
  ASSERT_EQ(ids.size(), 2000u);
  std::vector<std::string> backward(2000);
  for (int i = 1999; i >= 0; --i) {
    r.GotoRecordID(ids[std::size_t(i)]);
    backward[std::size_t(i)] = row();
  }
  EXPECT_EQ(backward, expected);
  // Forward a few rows, then elsewhere, the chunk after perhaps being packed.
  for (const int i : {150, 151, 199, 200, 201, 1850, 99, 100, 1999, 0, 450, 451, 549, 550}) {
    r.GotoRecordID(ids[std::size_t(i)]);
    EXPECT_EQ(row(), expected[std::size_t(i)]) << i;
  }
  // From row 1000 on (its chunk packed by the reader, nothing ahead) the file
  // is cut at row 1700, past the window read: the chunks after are packed
  // ahead by the worker, and the one that holds row 1700 is reported when
  // the reader reaches it, every row before it read as it stands.
  r.GotoRecordID(ids[1000]);
  WriteFile("Items.csv", csvOf(1700));
  int reached = 1000;
  try {
    for (; !r.GetEof(); r.Next(), ++reached) ASSERT_EQ(row(), expected[std::size_t(reached)]);
    ADD_FAILURE() << "read to the end of a file cut short";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 3);
  }
  EXPECT_GT(reached, 1600);
  EXPECT_LE(reached, 1700);
  // The same chunk read again is reported again; the rows before it still read.
  try {
    r.GotoRecordID(ids[1750]);
    ADD_FAILURE() << "read " << row() << " from a file cut short";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 3);
  }
  r.GotoRecordID(ids[120]);
  EXPECT_EQ(row(), expected[120]);
  // Run again, closed and destroyed while the worker packs a chunk ahead.
  WriteFile("Items.csv", csvOf(lines.size()));
  for (const int stop : {0, 99, 100, 350}) {
    r.SetSql("SELECT Name, Qty FROM Items");
    r.Open();
    r.First();
    for (int i = 0; i < stop; ++i) r.Next();
    EXPECT_EQ(row(), expected[std::size_t(stop)]);
    if (stop % 2) r.Close();
  }
  r.ChunkRows = 8192;
}

// A table limited to a statement's columns shows nothing of the others, and
// reads every column again once the limit is lifted.
TEST_F(TextConnectorTest, LimitedTableReadsEveryColumnAgainAfterwards) {
  TGenericReader& r = OpenShop();
  WriteFile(
      "Items.csv",
      "Name;Qty;Price;Day;Paid\r\nPomme;3;1,5;15/01/2024;Oui\r\nPoire;4;2;16/01/2024;Non\r\n");
  bool borrowed = false;
  std::unique_ptr<TGenericTable> t(r.NewTable("Items", borrowed));
  t->OpenToRead();
  t->First();
  auto values = [&] {
    std::string row;
    for (int i = 0; i < t->Record()->Count(); ++i)
      row += (i ? "|" : "") + t->Record()->GetValueAsString(i, TFormatSettings::Internal());
    return row;
  };
  t->SetReadColumns({0, 0, 1});
  EXPECT_EQ(values(), "|0|1.5|30/12/1899|0");
  t->Next();
  EXPECT_EQ(values(), "|0|2|30/12/1899|0");
  t->SetReadColumns({});
  t->First();
  EXPECT_EQ(values(), "Pomme|3|1.5|15/01/2024|1");
  t->Next();
  EXPECT_EQ(values(), "Poire|4|2|16/01/2024|0");
  t->Close();
}

TEST_F(TextConnectorTest, FieldOperationsWithoutTableOrOutOfRangeFail) {
  TGenericReader& r = OpenShop();
  struct Case {
    const char* what;
    std::function<void()> call;
    int message;
  };
  const std::vector<Case> noTable = {
      {"GetField", [&] { r.GetField(0); }, 1211},
      {"SetField", [&] { r.SetField(0, "x"); }, 1211},
      {"PostRecord", [&] { r.PostRecord(); }, 1211},
      {"SetIndex", [&] { r.SetIndex("Name", 0); }, 1211},
      {"KeyExists", [&] { r.KeyExists(); }, 1211},
  };
  for (const Case& c : noTable) {
    try {
      c.call();
      ADD_FAILURE() << c.what;
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), c.message) << c.what;
    }
  }
  WriteFile("Items.csv", "Name;Qty;Price;Day;Paid\r\nA;1;1;;0\r\n");
  r.SelectTable("Items");
  r.Open();
  for (int field : {-1, 5, 300}) {
    try {
      r.GetField(field);
      ADD_FAILURE() << field;
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), 1210);
    }
  }
}

TEST_F(TextConnectorTest, FailedDatabaseChangeKeepsThePreviousDatabase) {
  TGenericReader& r = OpenShop();
  const std::string before = r.GetDatabaseName();
  EXPECT_THROW(r.SetDatabaseName(folder_.string() + "/missing/"), ECorvalenError);
  EXPECT_EQ(r.GetDatabaseName(), before);
  EXPECT_EQ(r.GetDatabaseLocation(), folder_.string());
  EXPECT_TRUE(r.TableExists("Items"));
}

TEST_F(TextConnectorTest, WrittenLinesReadBackWhole) {
  TGenericReader& r = OpenShop();
  r.SelectTable("Items");
  r.Open();
  const std::string longText(400, 'z');
  const std::vector<std::string> names = {"plain", "semi;colon", "say \"hi\"", longText};
  for (const std::string& n : names) {
    r.AppendRecord();
    r.WriteNativeStringField(0, n);
    r.SetField(1, "5");
    r.PostRecord();
    // Reading in between never moves where the next record goes.
    r.First();
  }
  r.Close();
  r.Open();
  std::vector<std::string> read;
  for (r.First(); !r.GetEof(); r.Next()) read.push_back(r.ReadNativeStringField(0, -1));
  std::vector<std::string> expected = names;
  expected[3] = longText;
  ASSERT_EQ(read.size(), expected.size());
  for (std::size_t i = 0; i < read.size(); ++i)
    EXPECT_EQ(read[i], expected[i]) << i << " " << read[i].size();
}

TEST_F(TextConnectorTest, AppendedRecordsStayOnTheirOwnLines) {
  // The last line has no line end, and one value holds line ends: every
  // record still reads back whole, its line ends written as spaces.
  TGenericReader& r = OpenShop();
  WriteFile("Items.csv", "Name;Qty;Price;Day;Paid\r\nlast;1;0;;0");
  r.SelectTable("Items");
  r.Open();
  for (const char* n : {"one\r\ntwo", "three"}) {
    r.AppendRecord();
    r.WriteNativeStringField(0, n);
    r.SetField(1, "2");
    r.PostRecord();
    // The record posted is the last one: nothing comes after it.
    r.Next();
    EXPECT_TRUE(r.GetEof()) << n;
  }
  r.Close();
  r.Open();
  std::vector<std::string> read;
  for (r.First(); !r.GetEof(); r.Next())
    read.push_back(r.ReadNativeStringField(0, -1) + "|" + r.GetField(1));
  EXPECT_EQ(read, (std::vector<std::string>{"last|1", "one  two|2", "three|2"}));
}

TEST_F(TextConnectorTest, EmptiedTableKeepsItsHeaderLine) {
  // The first line of a table with a header is never a record: emptying the
  // table must leave it, or the next record appended would be taken for it.
  TGenericReader& r = OpenShop();
  WriteFile("Items.csv", "Name;Qty;Price;Day;Paid\r\nA;1;1;;0\r\nB;2;1;;0\r\n");
  r.SelectTable("Items");
  r.Open();
  r.Empty();
  EXPECT_TRUE(Rows(r).empty());
  r.AppendRecord();
  r.WriteNativeStringField(0, "new");
  r.SetField(1, "3");
  r.PostRecord();
  r.Close();
  r.Open();
  EXPECT_EQ(Rows(r), (std::vector<std::string>{"new|3|0||0"}));
  std::ifstream in(folder_ / "Items.csv", std::ios::binary);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "Name;Qty;Price;Day;Paid\r");
}

TEST_F(TextConnectorTest, TableFilesPastTwoGigabytesAreRefused) {
  // Records are known by their 32-bit offset: an append past 2 GB must fail
  // instead of storing a wrapped number. The file is sparse: no disk is used.
  TGenericReader& r = OpenShop();
  WriteFile("Items.csv", "Name;Qty;Price;Day;Paid\r\nA;1;1;;0\r\n");
  std::filesystem::resize_file(folder_ / "Items.csv", (std::uintmax_t{1} << 31) - 4);
  r.SelectTable("Items");
  r.Open();
  r.AppendRecord();
  r.WriteNativeStringField(0, "too far");
  try {
    r.PostRecord();
    ADD_FAILURE() << "posted past 2 GB";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 2);
  }
  r.Close();
  std::filesystem::remove(folder_ / "Items.csv");
}

TEST_F(TextConnectorTest, LockedTableFileGivesUpWithMessage11AfterABoundedWait) {
  TableLockWaitSeconds = 0.001;
  WriteFile("Items.csv", "Name;Qty;Price;Day;Paid\r\nA;1;1;;0\r\n");
  const std::string file = (folder_ / "Items.csv").string();
  // Another program keeps writers out of the file.
  int holder = OpenFileDenyWriters(file);
  ASSERT_GE(holder, 0);
  struct Case {
    const char* what;
    std::string options;
    bool muted;
    bool append;  // the lock bites when the reader starts writing
    std::deque<int> answers;
    std::size_t questions;
  } cases[] = {
      {"secure reading, muted host", "Secure=1\r\n", true, false, {}, 0},
      {"appending, muted host", "", true, true, {}, 0},
      {"secure reading, the user waits once then gives up",
       "Secure=1\r\n",
       false,
       false,
       {IDYES, IDNO},
       2},
      {"AbortOnLock asks nobody", "Secure=1\r\nAbortOnLock=1\r\n", false, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurrentRun().qyMuteMode = c.muted;
    ui_->buttons = c.answers;
    ui_->asked.clear();
    TGenericReader& r = OpenShop("HasHeader=1\r\n" + c.options);
    r.SelectTable("Items");
    try {
      r.Open();
      if (c.append) r.AppendRecord();
      ADD_FAILURE() << "opened";
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), 11);
      EXPECT_EQ(e.Detail(), file);
    }
    EXPECT_EQ(ui_->asked.size(), c.questions);
  }
  // Plain reading shares the file with everyone.
  CurrentRun().qyMuteMode = true;
  TGenericReader& reader = OpenShop();
  reader.SelectTable("Items");
  reader.Open();
  EXPECT_EQ(Rows(reader).size(), 1u);
  // Emptying is writing: the holder's lock keeps the records in the file.
  reader.Empty();
  EXPECT_EQ(SizeOfFile(file),
            std::int64_t(std::string("Name;Qty;Price;Day;Paid\r\nA;1;1;;0\r\n").size()));
  EXPECT_EQ(Rows(reader).size(), 1u);
  // Freed, the file opens; a secure reader then keeps other writers out.
  ::close(holder);
  TGenericReader& secure = OpenShop("HasHeader=1\r\nSecure=1\r\n");
  secure.SelectTable("Items");
  secure.Open();
  EXPECT_TRUE(IsFileLocked(file));
  EXPECT_THROW(reader.AppendRecord(), ECorvalenError);  // the first reader, starting to write
  EXPECT_EQ(Rows(reader).size(), 1u);                   // still reads the file it could not write
  secure.Close();
  EXPECT_FALSE(IsFileLocked(file));
  TableLockWaitSeconds = 5;
}

TEST_F(TextConnectorTest, TableNamesStayInsideTheDatabaseFolder) {
  // Sections naming files elsewhere are no tables of the database.
  std::filesystem::create_directories(folder_ / "db");
  WriteFile("secret.csv", "top;secret\r\n");
  WriteFile("db/Shop.cvn",
            "[*Database]\r\nFileExtension=csv\r\nFieldSeparator=;\r\n"
            "[../secret]\r\nA=String\r\n[" +
                (folder_ / "secret").string() + "]\r\nA=String\r\n");
  TGenericReader& r = NewReader();
  r.RegisterDatabase("Shop", (folder_ / "db").string(), "", "");
  r.SetDatabaseName("Shop");
  for (const std::string& name : {std::string("../secret"), (folder_ / "secret").string()}) {
    try {
      r.SelectTable(name);
      r.Open();
      ADD_FAILURE() << name << " read " << Rows(r).size() << " rows";
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), 39) << name;
    }
  }
  // Nor can a new table be created elsewhere.
  for (std::string name : {std::string("../made"), std::string("sub\\made"), std::string("..")}) {
    try {
      r.CreateTable(name, "A\r\n0\r\n10\r\n0\r\n0\r\n", 0);
      ADD_FAILURE() << name;
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), 39) << name;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(folder_ / "made.csv"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "made"));
}

// Rows naming the same note file, a row without one between them: every
// row that names the note gives its whole text, in the table and in a query
// result, and again when the reading goes back to an earlier row.
TEST_F(TextConnectorTest, EveryRowNamingANoteReadsItsWholeText) {
  OpenShop();
  WriteFile("Shop.cvn",
            "[*Database]\r\nFileExtension=csv\r\nFieldSeparator=;\r\n[Notes]\r\nId=Integer\r\n"
            "Text=Memo\r\n");
  TGenericReader& r = NewReader();
  r.SetDatabaseName("Shop");
  std::filesystem::create_directories(folder_ / "Notes");
  const std::string note = "first note\r\n" + std::string(3000, 'n');
  WriteFile("Notes/a.txt", note);
  WriteFile("Notes.csv", "1;a\r\n2;\r\n3;a\r\n4;a.txt\r\n");
  const std::vector<std::string> expected{"1|" + note, "2|", "3|" + note, "4|" + note};
  r.SelectTable("Notes");
  r.Open();
  EXPECT_EQ(Rows(r), expected);
  r.SetSql("SELECT Id, Text FROM Notes");
  r.Open();
  EXPECT_EQ(Rows(r), expected);
  // Back to the first row, then to the third by its identifier.
  r.First();
  EXPECT_EQ(r.GetField(1), note);
  r.Next();
  r.Next();
  const int third = r.GetRecordID();
  r.First();
  EXPECT_EQ(r.GetField(1), note);
  r.GotoRecordID(third);
  EXPECT_EQ(r.GetField(0), "3");
  EXPECT_EQ(r.GetField(1), note);
  EXPECT_EQ(r.GetField(1), note);
}

TEST_F(TextConnectorTest, MemoValuesStayInsideTheBlobFolder) {
  OpenShop();
  WriteFile("Shop.cvn",
            "[*Database]\r\nFileExtension=csv\r\nFieldSeparator=;\r\n[Notes]\r\nText=Memo\r\n");
  TGenericReader& r = NewReader();
  r.SetDatabaseName("Shop");
  std::filesystem::create_directories(folder_ / "Notes");
  WriteFile("Notes/a.txt", "hello");
  WriteFile("secret.txt", "secret");
  WriteFile("Notes.csv", "a\r\n../secret\r\n/etc/passwd\r\n");
  r.SelectTable("Notes");
  r.Open();
  EXPECT_EQ(Rows(r), (std::vector<std::string>{"hello", "", ""}));
}

// Each registration puts its database in place in the list read before:
// sorted without regard to case, a name registered again keeps its first
// spelling and takes its new folder, and the list is the one the store
// gives when read whole.
TEST_F(TextConnectorTest, RegisteredListFollowsEachRegistration) {
  TGenericReader& r = NewReader();
  const auto put = [&](const std::string& name, const std::string& folder) {
    std::filesystem::create_directories(folder_ / folder);
    // The description file goes by the name as the list keeps it.
    const std::string kept = name == "ZETA" ? "Zeta" : name;
    WriteFile(folder + "/" + kept + ".cvn", "[*Database]\nFileExtension=.csv\n");
    r.RegisterDatabase(name, (folder_ / folder).string(), "", "");
  };
  put("Zeta", "z");
  r.SetDatabaseName("Zeta");  // the list is read here
  put("alpha", "a");
  put("Mid", "m");
  put("ZETA", "z2");
  put("beta", "b");
  TLines names;
  r.GetDatabaseNames(names);
  EXPECT_EQ(names, (TLines{"alpha", "beta", "Mid", "Zeta"}));
  for (const auto& [name, folder] :
       {std::pair("Mid", "m"), std::pair("alpha", "a"), std::pair("Zeta", "z2")}) {
    r.SetDatabaseName(name);
    EXPECT_EQ(r.GetDatabaseFolder(), (folder_ / folder).string() + "/") << name;
  }
  r.ReadRegisteredDatabases();
  TLines reread;
  r.GetDatabaseNames(reread);
  EXPECT_EQ(reread, names);
}

}  // namespace
}  // namespace qy
