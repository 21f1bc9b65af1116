// The file connector libraries as an outside host sees them: the handshake
// answers and exports of each library, and text-file databases read through
// the exports with the results and error numbers the interface promises.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "connectors/file/tests/host_test_support.h"
#include "platform/dynlib.h"
#include "platform/paths.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

class HostConformanceTest : public testing::HostPathTest {
 protected:
  // A cursor on the text database "Shop" over the test folder, described by
  // `cvn` (the "*Database" section first).
  TDataCursor& Shop(const std::string& cvn) {
    WriteFile("Shop.cvn", cvn);
    TDataCursor& c = NewCursor("TextFile");
    c.RegisterDatabase("Shop", folder_.string(), "", "", false);
    return c;
  }
  static int Query(TDataCursor& c, const std::string& sql, std::string* detail = nullptr) {
    try {
      c.SetSqlText(sql);
      c.Open();
    } catch (const ECorvalenError& e) {
      if (detail) *detail = e.Detail();
      return e.Number();
    }
    return 0;
  }
};

const std::string kSemicolons =
    "[*Database]\nFileExtension=.csv\nFieldSeparator=;\nDecimalSeparator=.\n";

TEST_F(HostConformanceTest, EachLibraryAnswersItsIdentity) {
  struct Case {
    const char* connector;
    TLines answers;
  } cases[] = {
      {"TextFile",
       {"Description=Corvalen TextFile SQL Access", "ProductVersion=3.0", "InterfaceVersion=1",
        "MaxLevel=2", "NativeData=1", "SelfCatalog=0"}},
      {"Memory",
       {"Description=Corvalen Memory SQL Access", "ProductVersion=3.0", "InterfaceVersion=1",
        "MaxLevel=4", "NativeData=1"}},
      {"Excel",
       {"Description=Corvalen Excel SQL Access", "ProductVersion=3.0", "InterfaceVersion=1",
        "MaxLevel=1", "NativeData=1", "SelfCatalog=0"}},
      {"XML",
       {"Description=Corvalen XML SQL Access", "ProductVersion=3.0", "InterfaceVersion=1",
        "MaxLevel=2", "NativeData=1", "SelfCatalog=0"}},
  };
  for (const Case& c : cases) {
    TDataConnector& connector = Process().Env->Connectors.Add(c.connector);
    connector.Activate();
    EXPECT_EQ(connector.Capabilities, c.answers) << c.connector;
    EXPECT_FALSE(connector.RichDefs);
    // Only the HyperFile library exports the rich definitions.
    DynLib lib;
    ASSERT_TRUE(
        lib.LoadFrom(paths::Join(Process().qyLumideskPath, "bin"), connector.LibraryFileName()))
        << lib.LastError();
    for (const char* name : {"GetTableDescriptions", "GetTableFieldRichDef", "GetJoinRichDef"})
      EXPECT_EQ(lib.Symbol(name), nullptr) << c.connector << " " << name;
    EXPECT_NE(lib.Symbol("GetTableFieldDefs"), nullptr);
  }
}

TEST_F(HostConformanceTest, AutoConfigureFindsTheHeaderLine) {
  // A folder of its own: the test folder holds the working log's text files.
  fs::create_directory(folder_ / "notes");
  WriteFile("notes/notes.csv", "Num;Montant\r\n1;10.5\r\n2;20\r\n3;7.25\r\n");
  TDataCursor& c = NewCursor("TextFile");
  c.RegisterDatabase("Notes", (folder_ / "notes").string(), "", "", false);
  c.AutoConfigure();
  const std::string cvn = ReadFile(folder_ / "notes/Notes.cvn");
  EXPECT_NE(cvn.find("HasHeader=1"), std::string::npos) << cvn;
  TQyFieldDefs defs;
  c.GetTableFieldDefs("notes", defs);
  ASSERT_EQ(defs.Count(), 2);
  EXPECT_EQ(defs.GetFieldName(0), "Num");
  EXPECT_EQ(defs.GetFieldType(0), dtInteger);
  EXPECT_EQ(defs.GetFieldName(1), "Montant");
  EXPECT_EQ(defs.GetFieldType(1), dtFloat);
  ASSERT_EQ(Query(c, "SELECT Num, Montant FROM notes"), 0);
  EXPECT_EQ(Rows(c, 2), (std::vector<std::string>{"1|10.5", "2|20", "3|7.25"}));
}

TEST_F(HostConformanceTest, CarriageReturnsAloneEndLines) {
  TDataCursor& c =
      Shop(kSemicolons +
           "HasHeader=1\n[old]\nNum=Integer\nNom=String\n[long]\nNum=Integer\nNom=String\n");
  WriteFile("old.csv", "Num;Nom\r1;un\r2;deux\r3;trois");
  ASSERT_EQ(Query(c, "SELECT Num, Nom FROM old"), 0);
  EXPECT_EQ(Rows(c, 2), (std::vector<std::string>{"1|un", "2|deux", "3|trois"}));
  // A 17-byte header and 16-byte lines: the CR of line 65535 is the last byte
  // of the first megabyte read, its LF the first of the next.
  std::string lines = "Numero;Nomlongs\r\n";
  std::vector<std::string> rows;
  for (int i = 1; i <= 70000; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%06d;abcdefg\r\n", i);
    lines += line;
    rows.push_back(std::to_string(i) + "|abcdefg");
  }
  WriteFile("long.csv", lines);
  ASSERT_EQ(Query(c, "SELECT Num, Nom FROM long"), 0);
  EXPECT_EQ(Rows(c, 2), rows);

  // A new database finds its separator line by line too: the tab of the first
  // line is missing from the second.
  fs::create_directory(folder_ / "vieux");
  WriteFile("vieux/t.csv", "a\tb;c\rd;e\r");
  TDataCursor& other = NewCursor("TextFile");
  other.RegisterDatabase("Vieux", (folder_ / "vieux").string(), "", "", false);
  EXPECT_NE(ReadFile(folder_ / "vieux/Vieux.cvn").find("FieldSeparator=;"), std::string::npos);
}

TEST_F(HostConformanceTest, MissingOrFolderTableFilesGiveTheirNumbers) {
  TDataCursor& c =
      Shop(kSemicolons + "[absent]\nA=Integer\n[dossier]\nA=Integer\n[ajout]\nA=Integer\n");
  fs::create_directory(folder_ / "dossier.csv");
  std::string detail;
  EXPECT_EQ(Query(c, "SELECT A FROM absent", &detail), 4);
  EXPECT_NE(detail.find("absent.csv"), std::string::npos) << detail;
  EXPECT_EQ(Query(c, "SELECT A FROM dossier"), 5);
  EXPECT_FALSE(fs::exists(folder_ / "absent.csv"));

  // Appending is what creates a table's file.
  const TConnectorEntryPoints& e = c.Connector()->Entry;
  c.Call(e.SelectTable(c.Reader(), "ajout"));
  c.Call(e.Open(c.Reader()));
  EXPECT_FALSE(fs::exists(folder_ / "ajout.csv"));
  c.Call(e.AppendRecord(c.Reader()));
  c.Call(e.SetField(c.Reader(), 0, "42"));
  c.Call(e.PostRecord(c.Reader()));
  c.Call(e.Close(c.Reader()));
  EXPECT_EQ(ReadFile(folder_ / "ajout.csv"), "42\r\n");
  ASSERT_EQ(Query(c, "SELECT A FROM ajout"), 0);
  EXPECT_EQ(Rows(c, 1), std::vector<std::string>{"42"});
}

TEST_F(HostConformanceTest, FieldNamedTwiceInADefinitionIsRefused) {
  TDataCursor& c = Shop(kSemicolons + "[double]\nA=Integer\nB=String\na=Float\nC=Integer\n");
  WriteFile("double.csv", "1;x;2.5;3\r\n");
  std::string detail;
  EXPECT_EQ(Query(c, "SELECT B, C FROM double", &detail), 34);
  EXPECT_EQ(detail, "\r\na");  // the host puts the connector's text on a line of its own
}

TEST_F(HostConformanceTest, GetFieldAtTheEndLeavesTheBufferUntouched) {
  TDataCursor& c = Shop(kSemicolons + "[un]\nA=Integer\n");
  WriteFile("un.csv", "7\r\n");
  ASSERT_EQ(Query(c, "SELECT A FROM un"), 0);
  const TConnectorEntryPoints& e = c.Connector()->Entry;
  char buffer[QY_TEXT_BUFFER_SIZE] = "unchanged";
  c.Call(e.First(c.Reader()));
  c.Call(e.GetField(c.Reader(), 0, buffer));
  EXPECT_STREQ(buffer, "7");
  std::strcpy(buffer, "unchanged");
  c.Call(e.Next(c.Reader()));
  EXPECT_TRUE(c.Eof());
  EXPECT_EQ(e.GetField(c.Reader(), 0, buffer), 0);
  EXPECT_STREQ(buffer, "unchanged");
  // The host reads that as a null value, not as what its buffer last held.
  c.First();
  EXPECT_EQ(c.GetField(0), "7");
  c.Next();
  EXPECT_EQ(c.GetField(0), "");
}

}  // namespace
}  // namespace qy
