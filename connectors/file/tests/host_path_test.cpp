// The first end-to-end data path: the host's connector objects load the
// TextFileFeed and MemoryFeed libraries from the suite's bin folder, run
// statements with parameters and read field definitions and rows as text.
#include <filesystem>

#include "connectors/file/tests/host_test_support.h"

namespace qy {
namespace {

using testing::HostPathTest;

TEST_F(HostPathTest, TextFilesQueriedThroughTheLibrary) {
  // A header line, Windows-1252 bytes in one line, LF and CR LF line ends.
  WriteFile("clients.csv",
            "Id;Nom;Ville;Solde;Inscrit\r\n1;Zoé;Paris;12.5;03/02/2024\n"
            "2;L\xe9on;Lyon;-3;15/06/2023\r\n3;Anaïs;paris;0.25;01/01/2024\r\n");
  WriteFile("Clients.cvn",
            "[*Database]\nFileExtension=.csv\nFieldSeparator=;\nDecimalSeparator=.\n"
            "DateFormat=dd/mm/yyyy\nDateSeparator=/\nTimeSeparator=:\nHasHeader=1\n"
            "[clients]\nId=Integer\nNom=String,30\nVille=String\nSolde=Float\nInscrit=DateTime\n");
  TDataCursor& c = NewCursor("TextFile");
  c.RegisterDatabase("Clients", folder_.string(), "", "", false);
  EXPECT_EQ(c.DatabaseName, "Clients");
  TLines tables;
  c.GetTableNames(tables);
  EXPECT_EQ(tables, TLines{"clients"});

  TLines params;
  c.SetSqlText("SELECT Nom, Solde, Inscrit FROM clients WHERE Ville = :V ORDER BY Nom DESC",
               &params);
  EXPECT_EQ(params, TLines{"V"});
  c.AssignParam(0, dtString, "PARIS");  // texts compare without regard to case
  c.Open();
  TQyFieldDefs defs;
  c.GetFieldDefs(defs);
  ASSERT_EQ(defs.Count(), 3);
  EXPECT_EQ(defs.GetFieldName(0), "Nom");
  EXPECT_EQ(defs.GetFieldType(0), dtString);
  EXPECT_EQ(defs.GetFieldSize(0), 30);
  EXPECT_EQ(defs.GetFieldType(1), dtFloat);
  EXPECT_EQ(defs.GetFieldType(2), dtDateTime);
  const auto rows = Rows(c, 2);
  EXPECT_EQ(rows, (std::vector<std::string>{"Zoé|12.5", "Anaïs|0.25"}));
  c.First();
  EXPECT_EQ(c.ReadNativeFloat(1), 12.5L);
  EXPECT_EQ(c.ReadNativeDateTime(2), 45325.0);  // 3 February 2024

  // The prepared statement runs again at each Open with the values of that moment.
  c.Close();
  c.AssignParam(0, dtString, "lyon");
  c.Open();
  EXPECT_EQ(Rows(c, 2), std::vector<std::string>{"Léon|-3"});
  c.Close();

  // A statement over the table's definitions only.
  TQyFieldDefs table;
  c.GetTableFieldDefs("clients", table);
  EXPECT_EQ(table.Count(), 5);
  EXPECT_EQ(table.GetFieldType(4), dtDateTime);

  // The connector's refusals arrive with their numbers.
  EXPECT_EQ(Failure([&] { c.SetSqlText("SELECT Nom FROM absent"); }), 2578);
  EXPECT_EQ(Failure([&] {
              c.SetSqlText("SELECT Ville, COUNT(Id) FROM clients");
              c.Open();
            }),
            1225);
  EXPECT_EQ(Failure([&] { c.AssignParam(3, dtString, "x"); }), 1215);
}

// A table of 4,500 columns (its header line as long as a line may be) loads,
// and a statement over some of them runs; its whole column list does not
// fit the connector's exchange buffer and is refused with its own message
// (1229, which names the limit), as is a statement over every column. A
// table whose list fits is read whole.
TEST_F(HostPathTest, VeryWideTablesLoadAndTooWideListsAreRefusedByNumber) {
  // Each table's file and its declaration in the database's definition.
  std::string definition = "[*Database]\nFileExtension=.csv\nFieldSeparator=;\nHasHeader=1\n";
  const auto table = [&](const std::string& name, int columns) {
    std::string header, row;
    definition += "[" + name + "]\n";
    for (int i = 1; i <= columns; ++i) {
      header += (i > 1 ? ";" : "") + std::string("C") + std::to_string(i);
      row += (i > 1 ? ";" : "") + std::to_string(i);
      definition += "C" + std::to_string(i) + "=Integer\n";
    }
    WriteFile(name + ".csv", header + "\r\n" + row + "\r\n");
  };
  table("wide", 4500);
  table("narrow", 2000);
  WriteFile("Wide.cvn", definition);
  TDataCursor& c = NewCursor("TextFile");
  c.RegisterDatabase("Wide", folder_.string(), "", "", false);
  c.SetSqlText("SELECT C1, c4500 FROM wide");
  c.Open();
  EXPECT_EQ(Rows(c, 2), std::vector<std::string>{"1|4500"});
  c.Close();
  TQyFieldDefs defs;
  EXPECT_EQ(Failure([&] { c.GetTableFieldDefs("wide", defs); }), 1229);
  EXPECT_EQ(Failure([&] {
              c.SetSqlText("SELECT * FROM wide");
              c.Open();
              c.GetFieldDefs(defs);
            }),
            1229);
  c.Close();
  c.GetTableFieldDefs("narrow", defs);
  ASSERT_EQ(defs.Count(), 2000);
  EXPECT_EQ(defs.FieldNoByName("c1999"), 1998);
}

TEST_F(HostPathTest, AMissingFileIsNamedInTheMessage) {
  WriteFile("Shop.cvn",
            "[*Database]\nFileExtension=.csv\nFieldSeparator=;\nHasHeader=1\n[gone]\nId=Integer\n");
  TDataCursor& c = NewCursor("TextFile");
  c.RegisterDatabase("Shop", folder_.string(), "", "", false);
  const auto message = [](const std::function<void()>& f) -> std::pair<int, std::string> {
    try {
      f();
    } catch (const ECorvalenError& e) {
      return {e.Number(), e.Detail()};
    }
    return {0, {}};
  };
  // The table's file, then the database's definition file.
  EXPECT_EQ(message([&] {
              c.SetSqlText("SELECT Id FROM gone");
              c.Open();
            }),
            std::make_pair(int(Msg::FileNotFound), "\r\n" + (folder_ / "gone.csv").string()));
  c.Close();
  std::filesystem::create_directories(folder_ / "other");
  TDataCursor& d = NewCursor("TextFile");
  EXPECT_EQ(
      message([&] { d.SetDatabaseName((folder_ / "other").string() + "/"); }),
      std::make_pair(int(Msg::FileNotFound), "\r\n" + (folder_ / "other" / "other.cvn").string()));
}

TEST_F(HostPathTest, MemoryTablesFilledThroughOneReaderAreQueriedThroughAnother) {
  TDataCursor& owner = NewCursor("Memory");
  owner.SetDatabaseName("Memory");
  TDataCursor& query = NewCursor("Memory");
  query.SetDatabaseName("Memory");
  const TConnectorEntryPoints& e = owner.Connector()->Entry;
  ASSERT_NE(e.CreateTable, nullptr);  // the memory connector writes

  TQyFieldDefs defs;
  defs.AddFieldDef("Region", dtString, 20);
  defs.AddFieldDef("Amount", dtFloat, 0);
  char name[QY_NAME_BUFFER_SIZE] = "Ventes";
  owner.Call(e.CreateTable(owner.Reader(), name, defs.GetText().c_str(), 0));
  owner.Call(e.Open(owner.Reader()));
  const std::pair<const char*, const char*> rows[] = {
      {"Île-de-France", "10.5"}, {"Bretagne", "4"}, {"île-de-france", "2"}, {"Alsace", "7.25"}};
  for (auto [region, amount] : rows) {
    owner.Call(e.AppendRecord(owner.Reader()));
    owner.Call(e.SetField(owner.Reader(), 0, region));
    owner.Call(e.SetField(owner.Reader(), 1, amount));
    owner.Call(e.PostRecord(owner.Reader()));
  }

  TLines tables;
  query.GetTableNames(tables);
  EXPECT_EQ(tables, TLines{"Ventes"});
  TLines params;
  query.SetSqlText(
      "SELECT Region, SUM(Amount) AS Total, COUNT(Amount) AS N FROM Ventes "
      "WHERE Amount >= :Min GROUP BY Region ORDER BY Region",
      &params);
  EXPECT_EQ(params, TLines{"Min"});
  query.AssignParam(0, dtFloat, "3");
  query.Open();
  TQyFieldDefs out;
  query.GetFieldDefs(out);
  ASSERT_EQ(out.Count(), 3);
  EXPECT_EQ(out.GetFieldName(1), "Total");
  EXPECT_EQ(out.GetFieldType(2), dtInteger);
  EXPECT_EQ(Rows(query, 3),
            (std::vector<std::string>{"Alsace|7.25|1", "Bretagne|4|1", "Île-de-France|10.5|1"}));
  query.Close();

  // Once the owner holds another table, the name is no longer known.
  char other[QY_NAME_BUFFER_SIZE] = "Autre";
  owner.Call(e.CreateTable(owner.Reader(), other, defs.GetText().c_str(), 0));
  EXPECT_NE(Failure([&] {
              query.SetSqlText("SELECT Region FROM Ventes");
              query.Open();
            }),
            0);
}

}  // namespace
}  // namespace qy
