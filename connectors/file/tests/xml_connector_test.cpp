// The XmlFeed library as the host loads it: packets created, appended to and
// closed through the exports are checked by xmllint (well-formed, XPath) and
// read back; packets written elsewhere are listed, typed and read with their
// change log; hostile packets (entities, deep nesting) are never tables.
#include <sys/stat.h>

#include <filesystem>

#include "connectors/file/tests/host_test_support.h"
#include "platform/spawn.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// Runs the XML connector through a TDataCursor and checks the outcome from two sides: xmllint
// judges the files on disk, SQL queries show what the connector reads back. A test first gets its
// cursor from Packets, which ties it to a folder under folder_. It then fills that folder either
// through the connector's entry points or with hand-written files. Select closes the cursor before
// each query but leaves it open afterwards, so a test that returns to the entry points closes it
// first.
class XmlConnectorTest : public testing::HostPathTest {
 protected:
  // The folder's name is also the database name. The folder is created before it is registered, so
  // the connector finds it in place.
  TDataCursor& Packets(const std::string& folder) {
    fs::create_directories(folder_ / folder);
    TDataCursor& c = NewCursor("XML");
    c.RegisterDatabase(folder, (folder_ / folder).string(), "", "", false);
    return c;
  }
  // The column count comes from the opened result, so any select list works; each row comes back
  // as one string with its values joined by '|'.
  static std::vector<std::string> Select(TDataCursor& c, const std::string& sql) {
    c.Close();
    c.SetSqlText(sql);
    c.Open();
    TQyFieldDefs defs;
    c.GetFieldDefs(defs);
    return Rows(c, defs.Count());
  }
  // xmllint's answer: 0 for a well-formed file (and a non-empty XPath result).
  static int Xmllint(const fs::path& file, const std::string& xpath = {}) {
    if (xpath.empty()) return RunProgram({"xmllint", "--noout", "--nonet", file.string()});
    return RunProgram({"xmllint", "--noout", "--nonet", "--xpath", xpath, file.string()});
  }
  // Appends one row through the exports: the values by field number as text.
  static void AppendRow(TDataCursor& c, const std::vector<std::string>& values) {
    const TConnectorEntryPoints& e = c.Connector()->Entry;
    c.Call(e.AppendRecord(c.Reader()));
    // An empty string makes no SetField call, so the field is posted unset; i is the field number,
    // counted from 0 in the order of the definitions.
    for (std::size_t i = 0; i < values.size(); ++i)
      if (!values[i].empty()) c.Call(e.SetField(c.Reader(), std::uint16_t(i), values[i].c_str()));
    c.Call(e.PostRecord(c.Reader()));
  }
  // The struct keyword is needed here, since stat is also the name of a function.
  static struct stat Stat(const fs::path& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st;
  }
};

TEST_F(XmlConnectorTest, PacketCreatedAppendedAndClosedIsValidXmlAndReadsBack) {
  TDataCursor& c = Packets("paquets");
  const TConnectorEntryPoints& e = c.Connector()->Entry;
  TQyFieldDefs defs;
  defs.AddFieldDef("Nom", dtString, 30);
  defs.AddFieldDef("Age", dtInteger, 0);
  defs.AddFieldDef("Solde", dtFloat, 0);
  defs.AddFieldDef("Naissance", dtDateTime, 0);
  defs.AddFieldDef("Actif", dtBoolean, 0);
  defs.AddFieldDef("Notes", dtMemo, 0);
  // A space cannot stand in an XML attribute name, so this column tests a field whose real name
  // has to be kept apart, in fieldname.
  defs.AddFieldDef("Prix TTC", dtFloat, 0);
  char name[QY_NAME_BUFFER_SIZE] = "clients";
  c.Call(e.CreateTable(c.Reader(), name, defs.GetText().c_str(), 0));
  c.Call(e.Open(c.Reader()));
  // Quotes, ampersands and angle brackets must be escaped in an attribute, and a raw CR LF there
  // would be read back as spaces by any XML parser.
  AppendRow(
      c, {"Zoé & \"Co\" <SA>", "41", "12.5", "03/02/1983", "1", "ligne 1\r\nligne 2 <&>", "9.99"});
  AppendRow(c, {"Léon", "7", "-3.25", "15/06/2017", "0", "", ""});
  AppendRow(c, {"Anaïs", "30", "", "", "", "courte", "0.1"});
  c.Call(e.Close(c.Reader()));

  const fs::path file = folder_ / "paquets" / "clients.xml";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(Xmllint(file), 0);
  EXPECT_EQ(Xmllint(file,
                    "/DATAPACKET/METADATA/FIELDS/"
                    "FIELD[@attrname='Notes'][@fieldtype='bin.hex'][@SUBTYPE='Text']"),
            0);
  EXPECT_EQ(
      Xmllint(file, "/DATAPACKET/METADATA/FIELDS/FIELD[@fieldname='Prix TTC'][@fieldtype='r8']"),
      0);
  // Dates go in day first: 03/02/1983 is 3 February, stored as 19830203 with a zero time.
  EXPECT_EQ(
      Xmllint(file, "/DATAPACKET/ROWDATA/ROW[1][@Age='41'][@Naissance='19830203T00:00:00000']"), 0);
  EXPECT_EQ(Xmllint(file, "/DATAPACKET/ROWDATA/ROW[3]"), 0);
  // With ROW[3] found just above, an empty result for ROW[4] proves that exactly three rows were
  // written.
  EXPECT_NE(Xmllint(file, "/DATAPACKET/ROWDATA/ROW[4]"), 0);

  // Sorted by Age (7, 30, 41), not in the order of appending. Unset fields of Anaïs read as 0 for
  // the number and the boolean, and as empty text for the date.
  const std::vector<std::string> rows = {
      "Léon|7|-3.25|15/06/2017|0|",
      "Anaïs|30|0||0|courte",
      "Zoé & \"Co\" <SA>|41|12.5|03/02/1983|1|ligne 1\r\nligne 2 <&>",
  };
  EXPECT_EQ(Select(c, "SELECT Nom, Age, Solde, Naissance, Actif, Notes FROM clients ORDER BY Age"),
            rows);

  // Opened, read and closed without a new row: the file is left as it was.
  const struct stat before = Stat(file);
  c.Close();
  c.Call(e.SelectTable(c.Reader(), "clients"));
  c.Call(e.Open(c.Reader()));
  c.Call(e.Close(c.Reader()));
  // The same inode means the file was not replaced by a new one; the unchanged nanoseconds of its
  // modification time mean it was not rewritten in place.
  EXPECT_EQ(Stat(file).st_ino, before.st_ino);
  EXPECT_EQ(Stat(file).st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  // Appended to again: the rows it had stay as they were.
  c.Call(e.SelectTable(c.Reader(), "clients"));
  c.Call(e.Open(c.Reader()));
  // Age 99 is the highest, so this row sorts last and can simply be added to the expected rows;
  // 1e-3 must read back as 0.001.
  AppendRow(c, {"Ève", "99", "1e-3", "31/12/1999", "1", "", ""});
  c.Call(e.Close(c.Reader()));
  EXPECT_EQ(Xmllint(file), 0);
  EXPECT_EQ(Xmllint(file, "/DATAPACKET/ROWDATA/ROW[4][@Nom='Ève']"), 0);
  auto all = rows;
  all.push_back("Ève|99|0.001|31/12/1999|1|");
  EXPECT_EQ(Select(c, "SELECT Nom, Age, Solde, Naissance, Actif, Notes FROM clients ORDER BY Age"),
            all);
}

TEST_F(XmlConnectorTest, PacketsOfTheFolderAreListedTypedAndReadWithTheirChangeLog) {
  TDataCursor& c = Packets("dossier");
  const std::string fields =
      "<METADATA><FIELDS><FIELD attrname=\"Id\" fieldtype=\"i4\" SUBTYPE=\"Autoinc\"/>"
      "<FIELD attrname=\"Prix\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
      "<FIELD attrname=\"Brut\" fieldtype=\"bin.hex\"/>"
      "<FIELD attrname=\"Note\" fieldtype=\"bin.hex\" "
      "SUBTYPE=\"Text\"/></FIELDS><PARAMS/></METADATA>";
  // "L2V0Yy9ob3N0bmFtZQ==" is "/etc/hostname": a memo is its text, never a file.
  WriteFile("dossier/bon.xml",
            "<?xml version=\"1.0\"?>\n<!-- written elsewhere -->\n<DataPacket Version=\"2.0\">" +
                fields +
                "<ROWDATA><ROW Id=\"1\" Prix=\"2.5\" Note=\"cHJlbWnDqHJl\"/>"
                "<ROW RowState=\"2\" Id=\"2\" Prix=\"9\"/>"
                "<ROW Id=\"3\" Prix=\"4\" Note=\"L2V0Yy9ob3N0bmFtZQ==\"/>"
                "<ROW RowState=\"8\" Prix=\"5.75\"/></ROWDATA></DataPacket>\n");
  // The children are right but the root is not a data packet, so the file is no table.
  WriteFile("dossier/autre.xml", "<root><METADATA><FIELDS/></METADATA><ROWDATA/></root>");
  // A field of type nested is enough to keep a packet off the list.
  WriteFile(
      "dossier/imbrique.xml",
      "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"L\" fieldtype=\"nested\"><FIELDS/></FIELD>"
      "</FIELDS></METADATA><ROWDATA/></DATAPACKET>");
  WriteFile("dossier/sansfields.xml",
            "<DATAPACKET><METADATA><PARAMS/></METADATA><ROWDATA/></DATAPACKET>");
  WriteFile("dossier/vide.xml", "<DATAPACKET><METADATA/><ROWDATA/></DATAPACKET>");
  TLines tables;
  c.GetTableNames(tables);
  // The root of bon is spelled DataPacket, the other packets use DATAPACKET: case does not matter
  // for bon to be listed.
  EXPECT_EQ(tables, TLines{"bon"});

  TQyFieldDefs defs;
  c.GetTableFieldDefs("bon", defs);
  ASSERT_EQ(defs.Count(), 4);
  EXPECT_EQ(defs.GetFieldType(0), dtInteger);
  EXPECT_EQ(defs.GetFieldType(1), dtFloat);
  // Without the Text subtype, bin.hex gives no memo but an unknown type.
  EXPECT_EQ(defs.GetFieldType(2), dtUnknown);
  EXPECT_EQ(defs.GetFieldType(3), dtMemo);
  // Row 2, with RowState 2, is gone. The RowState 8 row changes the one before it: Prix goes from
  // 4 to 5.75, while Id 3 and the note, which it does not carry, are kept.
  EXPECT_EQ(Select(c, "SELECT Id, Prix, Note FROM bon ORDER BY Id"),
            (std::vector<std::string>{"1|2.5|première", "3|5.75|/etc/hostname"}));
}

TEST_F(XmlConnectorTest, HostilePacketsAreNeverTables) {
  TDataCursor& c = Packets("hostile");
  WriteFile("secret.txt", "mot de passe");
  // Shared by the first two packets: its &x; takes whatever meaning each file's own DOCTYPE
  // declares.
  const std::string body =
      "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"string\" "
      "WIDTH=\"20\"/></FIELDS>"
      "</METADATA><ROWDATA><ROW A=\"&x;\"/></ROWDATA></DATAPACKET>";
  WriteFile("hostile/externe.xml",
            "<?xml version=\"1.0\"?>\n<!DOCTYPE DATAPACKET [<!ENTITY x SYSTEM \"file://" +
                (folder_ / "secret.txt").string() + "\">]>\n" + body);
  // Each level multiplies by ten: a is 10 characters, b 100 and x 1000. That is small enough to do
  // no harm if it were expanded.
  WriteFile("hostile/rires.xml",
            "<?xml version=\"1.0\"?>\n<!DOCTYPE DATAPACKET [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
            "\"&a;&a;&a;&a;&a;"
            "&a;&a;&a;&a;&a;\"><!ENTITY x \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>\n" +
                body);
  // The 200 nested elements sit in PARAMS, away from the fields and rows, so depth alone is tested
  // there.
  std::string deep = "<DATAPACKET><METADATA><FIELDS/><PARAMS>";
  for (int i = 0; i < 200; ++i) deep += "<p>";
  for (int i = 0; i < 200; ++i) deep += "</p>";
  WriteFile("hostile/profond.xml", deep + "</PARAMS></METADATA><ROWDATA/></DATAPACKET>");
  // The counterpart that must still work: &amp; is predefined and &#233; is a character reference
  // for é, so neither needs a DOCTYPE.
  WriteFile("hostile/sain.xml",
            "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"string\" "
            "WIDTH=\"20\"/></FIELDS>"
            "</METADATA><ROWDATA><ROW A=\"&amp;&#233;\"/></ROWDATA></DATAPACKET>");
  TLines tables;
  c.GetTableNames(tables);
  EXPECT_EQ(tables, TLines{"sain"});
  EXPECT_EQ(Select(c, "SELECT A FROM sain"), std::vector<std::string>{"&é"});
  // Being left off the list is not enough: a query that names the packet directly must fail too.
  for (const char* table : {"externe", "rires", "profond"})
    EXPECT_NE(Failure([&] { Select(c, std::string("SELECT A FROM ") + table); }), 0) << table;
}

}  // namespace
}  // namespace qy
