// The HyperFileFeed library as the host loads it, over databases that
// hyperfile_gen.py writes byte by byte: analyses of both versions (alone,
// in a library, embedded in an executable), data files and memo files.
#include <filesystem>

#include "connectors/file/tests/host_test_support.h"
#include "platform/fd.h"
#include "platform/spawn.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// Runs a generator program to write small databases into the test folder, opens them through the
// host's cursor and compares catalogues, field definitions, rows and error numbers. A test
// generates a database, registers it under a name, then sends statements that come back as rows
// joined by "|". The damage tests generate one good database, copy it for each case and overwrite
// a single file, so a refusal can only come from that change. Folders and database names carry a
// sub-version or a counter to keep the cases apart within a test.
class HyperFileConnectorTest : public testing::HostPathTest {
 protected:
  // Writes a database of `kind` ("v5 1", "v4", "exe"...) into `sub`.
  fs::path Generate(const std::string& sub, std::vector<std::string> kind) {
    const fs::path folder = folder_ / sub;
    std::vector<std::string> args = {LUMI_DEBIAN_PYTHON, HYPERFILE_GENERATOR, folder.string()};
    args.insert(args.end(), kind.begin(), kind.end());
    // A failed generator is recorded but does not stop the test, because gtest's ASSERT macros
    // need a function returning void. Later failures may then only be consequences of this one.
    EXPECT_EQ(RunProgram(args), 0);
    return folder;
  }
  // The reference stays valid when further cursors are made, since the fixture's list holds
  // pointers to them; it ends with TearDown. An error from registering or from selecting the name
  // leaves as an exception, which some tests catch with Failure.
  TDataCursor& Database(const std::string& name, const fs::path& location) {
    TDataCursor& c = NewCursor("HyperFile");
    c.RegisterDatabase(name, location.string(), "", "", false);
    c.SetDatabaseName(name);
    return c;
  }
  // Closing first lets one cursor run several statements in turn. The number of columns comes from
  // the opened statement, so the caller's expected rows must have exactly the selected fields.
  static std::vector<std::string> Select(TDataCursor& c, const std::string& sql) {
    c.Close();
    c.SetSqlText(sql);
    c.Open();
    TQyFieldDefs defs;
    c.GetFieldDefs(defs);
    return Rows(c, defs.Count());
  }
  // Works from the table's definitions, without a statement. Each field gives its name and the
  // number of its type, as in "ID:1 NOM:0", so a renumbering of the type enumeration would break
  // the expected texts.
  static std::string FieldList(TDataCursor& c, const std::string& table) {
    TQyFieldDefs defs;
    c.GetTableFieldDefs(table, defs);
    std::string out;
    for (int i = 0; i < defs.Count(); ++i)
      out +=
          (i ? " " : "") + defs.GetFieldName(i) + ":" + std::to_string(int(defs.GetFieldType(i)));
    return out;
  }
};

// Positions in this list count from 0 and are the field numbers used for the rich definitions:
// SOLDE is 3 and TEL2_2 is 8.
const char* const kClientFields =
    "ID:1 NOM:0 VILLE:0 SOLDE:2 NE:3 ACTIF:4 NOTE:5 TEL2_1:0 TEL2_2:0 TEL2_3:0 PHOTO:6";

TEST_F(HyperFileConnectorTest, Version5AnalysesGiveTheCatalogueDefinitionsAndRows) {
  for (const std::string sub : {"1", "2"}) {
    SCOPED_TRACE("sub-version " + sub);
    const fs::path folder = Generate("v5_" + sub, {"v5", sub});
    TDataCursor& c = Database("Boutique" + sub, folder / "Boutique.wdd");
    TLines tables, descriptions;
    c.GetTableNames(tables, &descriptions);
    EXPECT_EQ(tables, (TLines{"CLIENT", "VENTE"}));  // the removed table is absent
    // The table without a description keeps an empty entry, so both lists stay aligned by
    // position.
    EXPECT_EQ(descriptions, (TLines{"Fichier des clients", ""}));
    // The hidden field takes its place but gets no definition; the repeated
    // one is numbered.
    EXPECT_EQ(FieldList(c, "CLIENT"), kClientFields);
    TLines rich;
    c.GetTableRichFieldDefs(3, rich);
    EXPECT_EQ(rich, (TLines{"Description=Solde", "Format=#,##0.##", "Size=8", "Visible=1",
                            "HfType=15", "Alignment=1"}));
    // The second element of the repeated field has its own numbered description.
    c.GetTableRichFieldDefs(8, rich);
    EXPECT_EQ(ValueOf(rich, "Description"), "Téléphone 2");

    // Client 4 has no date and reads as an empty text, while the zero balance of client 3 reads as
    // "0": the two must not be confused.
    EXPECT_EQ(Select(c, "SELECT ID, NOM, VILLE, SOLDE, NE, ACTIF, TEL2_1, TEL2_3 FROM CLIENT"),
              (std::vector<std::string>{
                  "1|Zoé|Paris|12.5|03/02/2024|1|0102|0304", "2|Léon|Lyon|-3|15/06/2023|0||",
                  "3|Anaïs|paris|0|01/01/2024|1|0506|", "4|Bob|Lyon|0.25||0||",
                  "5|François|Nice|1234.56|31/12/2003|1||"}));
    // A memo field reads as its memo's text.
    EXPECT_EQ(Select(c, "SELECT ID, NOTE FROM CLIENT WHERE ID < 3"),
              (std::vector<std::string>{"1|Bon client", "2|"}));
    // The two empty notes have different causes. Sale 4 belongs to client 5, who has no memo text;
    // sale 5 matches no client, as its absence from the inner join below shows.
    EXPECT_EQ(Select(c,
                     "SELECT VENTE.NUM, CLIENT.NOTE FROM VENTE LEFT OUTER JOIN CLIENT "
                     "ON VENTE.CLIENT = CLIENT.ID WHERE VENTE.NUM > 3 ORDER BY VENTE.NUM"),
              (std::vector<std::string>{"4|", "5|", "6|Bon client"}));
    EXPECT_EQ(
        Select(c,
               "SELECT VENTE.NUM, CLIENT.NOM, VENTE.MONTANT, VENTE.HEURE, VENTE.QTE FROM VENTE "
               "INNER JOIN CLIENT ON VENTE.CLIENT = CLIENT.ID ORDER BY VENTE.NUM"),
        (std::vector<std::string>{"1|Zoé|10.5|09:30:00|2", "2|Zoé|20|10:15:00|-1",
                                  "3|Léon|7.25|23:59:00|0", "4|François|1000||3",
                                  "6|Zoé|3|12:01:00|1"}));
  }
}

TEST_F(HyperFileConnectorTest, Version4AnalysesSkipRemovedTablesAndConvertOemTexts) {
  const fs::path folder = Generate("v4", {"v4"});
  TDataCursor& c = Database("Ancien", folder / "ANCIEN.WDD");
  TLines tables, descriptions;
  c.GetTableNames(tables, &descriptions);
  EXPECT_EQ(tables, (TLines{"CLIENT", "CODES"}));
  EXPECT_EQ(descriptions, (TLines{"Clients", "Codes"}));
  EXPECT_EQ(FieldList(c, "CLIENT"), "ID:1 NOM:0 VILLE:0 SOLDE:2 NE:3 NOTE:5");
  TLines rich;
  c.GetTableRichFieldDefs(0, rich);
  // Version 4 yields fewer lines than the version 5 field tested above, with no format, size or
  // visibility.
  EXPECT_EQ(rich, (TLines{"Description=Identifiant", "Alignment=0", "HfType=5"}));
  EXPECT_EQ(Select(c, "SELECT ID, NOM, VILLE, SOLDE, NE FROM CLIENT"),
            (std::vector<std::string>{"1|Zoé|Paris|12.5|03/02/2024", "2|Léon|Lyon|-3|15/06/2023",
                                      "3|Bob|Nice|0|"}));
  // The table of Windows texts is not converted from the OEM code page.
  EXPECT_EQ(Select(c, "SELECT CODE FROM CODES"), (std::vector<std::string>{"été", "abc"}));
}

TEST_F(HyperFileConnectorTest, AnalysesAreFoundInLibrariesAndExecutables) {
  // A library; libraries in executables whose signature ends at, crosses
  // and follows the end of the first 65,535-byte block.
  const std::vector<std::vector<std::string>> kinds = {
      {"wdl"}, {"exe"}, {"exe", "65530"}, {"exe", "70000"}};
  int n = 0;
  for (const auto& kind : kinds) {
    // The last word tells the cases apart in a failure message, since three of them start with
    // "exe".
    SCOPED_TRACE(kind.back());
    const std::string sub = "prog" + std::to_string(++n);
    const fs::path folder = Generate(sub, kind);
    // The first word of the kind is also the file's extension: both "exe" and "exe 65530" give
    // Boutique.exe.
    TDataCursor& c = Database("Prog" + std::to_string(n), folder / ("Boutique." + kind[0]));
    TLines tables;
    c.GetTableNames(tables);
    EXPECT_EQ(tables, (TLines{"CLIENT", "VENTE"}));
    EXPECT_EQ(FieldList(c, "CLIENT"), kClientFields);
    EXPECT_EQ(Select(c, "SELECT ID FROM CLIENT WHERE VILLE = \"Lyon\""),
              (std::vector<std::string>{"2", "4"}));
  }
}

// The same statements over the same data, answered through the index file
// and by reading the data file through.
TEST_F(HyperFileConnectorTest, IndexedAnswersEqualFullScans) {
  // The statements cover equality on a key, a key combined with another condition, sorting and
  // joins. The first one is used again below with fixed rows and errors, so it must keep its
  // place.
  const char* const statements[] = {
      "SELECT NUM, MONTANT FROM VENTE WHERE CLIENT = 1",
      "SELECT NUM, CLIENT FROM VENTE WHERE NUM = 4",
      "SELECT NUM FROM VENTE WHERE CLIENT = 1 AND QTE = 1",
      "SELECT NUM FROM VENTE WHERE CLIENT = 7",
      "SELECT NUM FROM VENTE WHERE CLIENT = 9",
      "SELECT NUM, QTE FROM VENTE ORDER BY NUM",
      "SELECT ID, NOM FROM CLIENT ORDER BY ID",
      "SELECT VENTE.NUM, CLIENT.NOM FROM VENTE INNER JOIN CLIENT ON VENTE.CLIENT = CLIENT.ID ORDER "
      "BY VENTE.NUM",
      "SELECT VENTE.NUM, CLIENT.NOM FROM VENTE LEFT OUTER JOIN CLIENT ON VENTE.CLIENT = CLIENT.ID "
      "ORDER BY VENTE.NUM",
      "SELECT CLIENT.ID, VENTE.NUM FROM CLIENT INNER JOIN VENTE ON CLIENT.ID = VENTE.CLIENT "
      "ORDER BY CLIENT.ID, VENTE.NUM",
  };
  for (const std::string sub : {"1", "2"}) {
    SCOPED_TRACE("sub-version " + sub);
    TDataCursor& indexed =
        Database("Index" + sub, Generate("index" + sub, {"v5", sub}) / "Boutique.wdd");
    // The "nokeys" database has the same data and supplies the expected answers.
    TDataCursor& plain =
        Database("Plain" + sub, Generate("plain" + sub, {"v5", sub, "nokeys"}) / "Boutique.wdd");
    for (const char* sql : statements) {
      SCOPED_TRACE(sql);
      const auto expected = Select(plain, sql);
      // Rows are compared in sequence, so even statements without ORDER BY must give the same
      // order by both ways.
      EXPECT_EQ(Select(indexed, sql), expected);
    }
    // Fixed rows are checked too, because two equally wrong or empty answers would pass the
    // comparison above.
    EXPECT_EQ(Select(indexed, statements[0]), (std::vector<std::string>{"1|10.5", "2|20", "6|3"}));
  }
  // The index file is read: without it the table does not open, and a
  // record that no longer carries the key the index gives is a damaged
  // index (a database with no "Secure" nor "DirtyRead" setting is secure).
  const fs::path folder = folder_ / "index2";
  // Reuses the folder that the loop's second pass generated, with its index still intact.
  TDataCursor& c = Database("Index2", folder / "Boutique.wdd");
  std::string data = ReadWholeFile((folder / "VENTE.FIC").string()).value();
  // The header is as long as one record, 24 bytes here, so record 2 starts at byte 48 and its
  // CLIENT value at byte 53. The index still lists the record under client 1.
  data[std::size_t(2 * 24 + 5)] = 7;  // record 2: CLIENT 1 becomes 7
  WriteFile("index2/VENTE.FIC", data);
  EXPECT_EQ(Failure([&] { Select(c, statements[0]); }), 8759);
  // Removing the index comes last, since the check above needs it to reach the altered record.
  fs::remove(folder / "VENTE.NDX");
  EXPECT_EQ(Failure([&] { Select(c, statements[0]); }), 4);
}

// Damaged index pages: the search is refused with a numbered message.
TEST_F(HyperFileConnectorTest, DamagedIndexPagesGiveNumberedErrors) {
  const fs::path good = Generate("bon", {"v5", "1"});
  const std::string ndx = ReadWholeFile((good / "VENTE.NDX").string()).value();
  // Reads four bytes, lowest first: 00 04 00 00 gives 1024. Each char passes through uint8_t
  // because a signed char of 0xFF would otherwise widen to 0xFFFFFFFF and spoil the other bytes.
  auto u32 = [&](std::size_t at) {
    return std::uint32_t(std::uint8_t(ndx[at])) | std::uint32_t(std::uint8_t(ndx[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(ndx[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(ndx[at + 3])) << 24;
  };
  const std::size_t root = u32(50);  // the CLIENT key, the table's second
  // The child's position is taken 16 bytes into the root page. This holds only while the generated
  // index has more than one level; with a single page there would be no child to damage.
  const std::size_t child = u32(root + 11 + 4 + 1);
  // Works on a fresh copy, so damages never add up, and keeps the file's length. Zero bytes must
  // be passed as a counted string, since a literal starting with a zero byte would convert to an
  // empty one.
  auto patched = [&](std::size_t at, std::string with) {
    std::string b = ndx;
    b.replace(at, with.size(), with);
    return b;
  };
  struct Case {
    const char* name;
    std::string bytes;
    int expected;
  };
  // The patches rely on the page layout: its own position at byte 0, its level at byte 4 and its
  // item count at byte 8. Four bytes of 0x7f make a root position of 2,139,062,143, far beyond the
  // file.
  const std::vector<Case> cases = {
      {"index file shorter than its header", ndx.substr(0, 500), 2},
      {"no root page for the key", patched(50, std::string(4, '\0')), 2},
      {"root page not at its own position", patched(root, std::string(4, '\x01')), 2},
      {"more items than a page holds", patched(root + 8, "\xff"), 3},
      {"child page on the wrong level", patched(child + 4, "\x05"), 3},
      {"root page past the end of the file", patched(50, std::string(4, '\x7f')), 2},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string sub = "ndx" + std::to_string(++n);
    // Without the recursive option this copies just the files directly in the folder, which is
    // where the database lies. It must precede the write that replaces the index.
    fs::copy(good, folder_ / sub);
    WriteFile(sub + "/VENTE.NDX", k.bytes);
    TDataCursor& c = Database("Ndx" + std::to_string(n), folder_ / sub / "Boutique.wdd");
    // Only the statement runs inside Failure: the database must still register with a damaged
    // index, and the error must come from the search on CLIENT.
    EXPECT_EQ(Failure([&] { Select(c, "SELECT NUM FROM VENTE WHERE CLIENT = 1"); }), k.expected);
  }
}

// Each case damages a generated database; the connector must refuse it
// with the numbered message, never read out of range.
TEST_F(HyperFileConnectorTest, DamagedFilesGiveNumberedErrors) {
  const fs::path good = Generate("bon", {"v5", "2"});
  const std::string analysis = ReadWholeFile((good / "Boutique.wdd").string()).value();
  const std::string data = ReadWholeFile((good / "CLIENT.FIC").string()).value();
  struct Case {
    const char* name;
    const char* file;  // the file replaced
    std::string bytes;
    int expected;
  };
  std::string encrypted = data;
  encrypted[5] = 'X';
  std::string badLength = data;
  // The record length is stored as four characters of decimal text at bytes 7 to 10, so letters
  // there cannot be read as a number.
  badLength.replace(7, 4, "ab12");
  std::string badStatus = data;
  // The record length is also the offset of the first record, whose first byte is its status: a
  // length of "0080" would put it at byte 80.
  badStatus[std::size_t(std::stoi(data.substr(7, 4)))] = '#';
  std::string farTables = analysis;
  farTables[13] = '\x7f';  // table records far past the end
  std::string longDictionary = analysis;
  longDictionary[21] = '\x30';
  std::string subVersion = analysis;
  // The tests above read sub-versions 1 and 2; 3 is the first value beyond them.
  subVersion[2] = 3;
  // The size of a cut decides the number: 300 bytes are not accepted as an analysis at all, while
  // 500 pass that check and fail on a later read. The data file cut at 10 bytes loses the last
  // digit of its record length.
  const std::vector<Case> cases = {
      {"analysis shorter than its header", "Boutique.wdd", analysis.substr(0, 300), 8720},
      {"analysis cut before its table records", "Boutique.wdd", analysis.substr(0, 500), 3},
      {"dictionary entries past the end", "Boutique.wdd", longDictionary, 2},
      {"table records out of the file", "Boutique.wdd", farTables, 3},
      {"unknown sub-version", "Boutique.wdd", subVersion, 2},
      {"encrypted data file", "CLIENT.FIC", encrypted, 8721},
      {"record length not a number", "CLIENT.FIC", badLength, 8},
      {"record status neither live nor deleted", "CLIENT.FIC", badStatus, 2},
      {"data file cut in its header", "CLIENT.FIC", data.substr(0, 10), 3},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string sub = "cas" + std::to_string(++n);
    fs::copy(good, folder_ / sub);
    WriteFile(sub + "/" + k.file, k.bytes);
    // Opening, listing and querying all run inside Failure because the damages are met at
    // different steps. Damage that goes unnoticed returns 0 and so fails the comparison.
    const int failure = Failure([&] {
      TDataCursor& c = Database("Cas" + std::to_string(n), folder_ / sub / "Boutique.wdd");
      TLines tables;
      c.GetTableNames(tables);
      Select(c, "SELECT ID, NOM FROM CLIENT");
    });
    EXPECT_EQ(failure, k.expected);
  }
  // Locations the connector does not read.
  WriteFile("texte.txt", "rien");
  EXPECT_EQ(Failure([&] { Database("Texte", folder_ / "texte.txt"); }), 8720);
  // The file is 70,110 bytes, longer than one 65,535-byte block, and has no analysis behind the
  // text in it, so that text alone must not make it acceptable.
  WriteFile("seul.exe", std::string(100, 'x') + "MTPC SOFT " + std::string(70000, 'y'));
  EXPECT_EQ(Failure([&] { Database("Seul", folder_ / "seul.exe"); }), 8720);
  // A missing file keeps the general number 4, distinct from the 8720 of a file that exists but
  // holds no analysis.
  EXPECT_EQ(Failure([&] { Database("Absent", folder_ / "absent.wdd"); }), 4);
}

}  // namespace
}  // namespace qy
