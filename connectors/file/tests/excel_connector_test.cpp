// The ExcelFeed library as the host loads it: workbooks written by outside
// programs (Python's openpyxl for ".xlsx", xlwt for ".xls") answer the same
// statements as the same data in text files through TextFileFeed, and the
// sheet layouts (title rows, styled rows, empty sheets, bad cells) read as
// the connector promises.
#include <filesystem>

#include "connectors/file/tests/host_test_support.h"
#include "platform/spawn.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// The shop's data as a workbook: a bold header row, typed cells, empty
// cells (row 3 has no Solde after row 2 had one), accents, two sheets and a
// bold subtotal row.
const char* const kShopXlsx = R"(
import sys, datetime, openpyxl
from openpyxl.styles import Font
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "clients"
ws.append(["Id", "Nom", "Ville", "Solde", "Inscrit", "Actif"])
for cell in ws[1]:
    cell.font = Font(bold=True)
ws.append([1, "Zoé", "Paris", 12.5, datetime.date(2024, 2, 3), True])
ws.append([2, "Léon", "Lyon", -3, datetime.date(2023, 6, 15), False])
ws.append([3, "Anaïs", "paris", None, datetime.datetime(2024, 1, 1, 0, 0), True])
ws.append([4, "Łukasz", None, 0.25, None, None])
ws.append([5, "Ève", "Lyon", 100, datetime.date(2022, 12, 31), False])
ws.append(["Total", None, None, 109.75, None, None])
ws.cell(row=ws.max_row, column=1).font = Font(bold=True)
ws = wb.create_sheet("ventes")
ws.append(["Num", "Client", "Montant"])
ws["A1"].font = Font(bold=True)
for row in [(1, 1, 10.5), (2, 1, 20), (3, 2, 7.25), (4, 5, 1000), (5, 9, 1)]:
    ws.append(row)
wb.save(sys.argv[1])
)";

// The same data as an ".xls" workbook, without the styled row (that form
// gives no fonts to the reader).
const char* const kShopXls = R"(
import sys, datetime, xlwt
wb = xlwt.Workbook(encoding="utf-8")
date = xlwt.easyxf(num_format_str="dd/mm/yyyy")
ws = wb.add_sheet("clients")
rows = [["Id", "Nom", "Ville", "Solde", "Inscrit", "Actif"],
        [1, "Zoé", "Paris", 12.5, datetime.date(2024, 2, 3), True],
        [2, "Léon", "Lyon", -3, datetime.date(2023, 6, 15), False],
        [3, "Anaïs", "paris", None, datetime.date(2024, 1, 1), True],
        [4, "Łukasz", None, 0.25, None, None],
        [5, "Ève", "Lyon", 100, datetime.date(2022, 12, 31), False]]
for r, row in enumerate(rows):
    for c, v in enumerate(row):
        if v is None:
            continue
        if isinstance(v, datetime.date):
            ws.write(r, c, v, date)
        else:
            ws.write(r, c, v)
ws = wb.add_sheet("ventes")
for r, row in enumerate([["Num", "Client", "Montant"], [1, 1, 10.5], [2, 1, 20], [3, 2, 7.25], [4, 5, 1000], [5, 9, 1]]):
    for c, v in enumerate(row):
        ws.write(r, c, v)
wb.save(sys.argv[1])
)";

const char* const kShopCsv =
    "Id;Nom;Ville;Solde;Inscrit;Actif\r\n1;Zoé;Paris;12.5;03/02/2024;1\r\n2;Léon;Lyon;-3;15/06/"
    "2023;0\r\n"
    "3;Anaïs;paris;;01/01/2024;1\r\n4;Łukasz;;0.25;;\r\n5;Ève;Lyon;100;31/12/2022;0\r\n";
const char* const kSalesCsv =
    "Num;Client;Montant\r\n1;1;10.5\r\n2;1;20\r\n3;2;7.25\r\n4;5;1000\r\n5;9;1\r\n";
const char* const kShopCvn =
    "[*Database]\nFileExtension=.csv\nFieldSeparator=;\nDecimalSeparator=.\nDateFormat=dd/mm/yyyy\n"
    "DateSeparator=/\nTimeSeparator=:\nHasHeader=1\nBooleanFormat=1;0\n"
    "[clients]\nId=Integer\nNom=String\nVille=String\nSolde=Float\nInscrit=DateTime\nActif="
    "Boolean\n"
    "[ventes]\nNum=Integer\nClient=Integer\nMontant=Float\n";

const char* const kStatements[] = {
    "SELECT Id, Nom, Ville, Solde, Inscrit, Actif FROM clients ORDER BY Id",
    "SELECT Ville, COUNT(Id) AS N, SUM(Solde) AS S FROM clients GROUP BY Ville ORDER BY Ville",
    "SELECT Nom, Solde FROM clients WHERE Solde > 0 ORDER BY Nom",
    "SELECT Id FROM clients WHERE Ville = \"PARIS\" ORDER BY Id",
    "SELECT clients.Nom, ventes.Montant FROM ventes INNER JOIN clients ON ventes.Client = "
    "clients.Id "
    "ORDER BY ventes.Montant",
    "SELECT ventes.Num, clients.Nom FROM ventes LEFT OUTER JOIN clients ON ventes.Client = "
    "clients.Id "
    "ORDER BY ventes.Num",
};

class ExcelConnectorTest : public testing::HostPathTest {
 protected:
  // Runs a Python script that writes `file`; false when Python or its
  // module is missing.
  bool RunPython(const char* script, const fs::path& file) {
    const fs::path source = folder_ / "make.py";
    WriteFile("make.py", script);
    return RunProgram({LUMI_DEBIAN_PYTHON, source.string(), file.string()}) == 0 &&
           fs::exists(file);
  }
  static std::vector<std::string> Select(TDataCursor& c, const std::string& sql) {
    c.Close();
    c.SetSqlText(sql);
    c.Open();
    TQyFieldDefs defs;
    c.GetFieldDefs(defs);
    return Rows(c, defs.Count());
  }
  // The text database of the same data.
  TDataCursor& TextShop() {
    fs::create_directory(folder_ / "texte");
    WriteFile("texte/clients.csv", kShopCsv);
    WriteFile("texte/ventes.csv", kSalesCsv);
    WriteFile("texte/Texte.cvn", kShopCvn);
    TDataCursor& c = NewCursor("TextFile");
    c.RegisterDatabase("Texte", (folder_ / "texte").string(), "", "", false);
    return c;
  }
  void ExpectSameAnswers(TDataCursor& workbook, TDataCursor& text) {
    for (const char* sql : kStatements) {
      SCOPED_TRACE(sql);
      const auto expected = Select(text, sql);
      EXPECT_FALSE(expected.empty());
      EXPECT_EQ(Select(workbook, sql), expected);
    }
  }
};

TEST_F(ExcelConnectorTest, WorkbooksAnswerLikeTheSameTextData) {
  const fs::path xlsx = folder_ / "classeur" / "boutique.xlsx";
  fs::create_directory(folder_ / "classeur");
  ASSERT_TRUE(RunPython(kShopXlsx, xlsx)) << "python3-openpyxl is needed";
  TDataCursor& book = NewCursor("Excel");
  book.RegisterDatabase("Boutique", xlsx.string(), "", "", false);
  book.AutoConfigure();
  TLines tables;
  book.GetTableNames(tables);
  EXPECT_EQ(tables, (TLines{"clients", "ventes"}));
  TQyFieldDefs defs;
  book.GetTableFieldDefs("clients", defs);
  ASSERT_EQ(defs.Count(), 6);
  const TDataType types[] = {dtInteger, dtString, dtString, dtFloat, dtDateTime, dtBoolean};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(defs.GetFieldType(i), types[i]) << defs.GetFieldName(i);
  EXPECT_EQ(defs.GetFieldName(1), "Nom");

  TDataCursor& text = TextShop();
  ExpectSameAnswers(book, text);
  // An empty cell is no value: not the one of the row before.
  const auto rows = Select(book, kStatements[0]);
  ASSERT_EQ(rows.size(), 5u);  // the bold subtotal row is no record
  EXPECT_EQ(rows[2], "3|Anaïs|paris|0|01/01/2024|1");
  EXPECT_EQ(rows[3], "4|Łukasz||0.25||0");

  // The same through the older binary form.
  const fs::path xls = folder_ / "ancien" / "boutique.xls";
  fs::create_directory(folder_ / "ancien");
  ASSERT_TRUE(RunPython(kShopXls, xls)) << "python3-xlwt is needed";
  TDataCursor& old = NewCursor("Excel");
  old.RegisterDatabase("Ancien", xls.string(), "", "", false);
  old.AutoConfigure();
  ExpectSameAnswers(old, text);
}

// Layouts of sheets, each a sheet of one workbook.
const char* const kLayoutsXlsx = R"(
import sys, openpyxl
from openpyxl.styles import Font
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Titre"
ws["A1"] = "Rapport annuel"
for row in [["Code", "Libellé", "Prix"], ["A1", "Pomme", 1.5], ["B2", "Poire", 2]]:
    ws.append(row)
ws.move_range("A2:C4", rows=1)
ws = wb.create_sheet("Gras")
for row in [["Code", "Prix"], ["X", 1], ["Y", 2]]:
    ws.append(row)
ws["A2"].font = Font(italic=True)
wb.create_sheet("Vide")
ws = wb.create_sheet("Erreur")
for row in [["Num", "Val"], [1, 10], [2, 20], [3, "abc"]]:
    ws.append(row)
ws = wb.create_sheet("Notes")
for row in [["Num", "Note"], [1, "note1"], [2, "../secret"], [3, "/etc/hostname"]]:
    ws.append(row)
wb.save(sys.argv[1])
)";

TEST_F(ExcelConnectorTest, SheetLayoutsReadAsTheConnectorPromises) {
  const fs::path xlsx = folder_ / "formes.xlsx";
  ASSERT_TRUE(RunPython(kLayoutsXlsx, xlsx)) << "python3-openpyxl is needed";
  const std::string tables =
      "[Titre]\nCode=String\nLibelle=String\nPrix=Float\n[Gras]\nCode=String\nPrix=Integer\n[Vide]"
      "\nA=String\n"
      "[Erreur]\nNum=Integer\nVal=Integer\n[Notes]\nNum=Integer\nNote=Memo\n";
  WriteFile("Formes.cvn", "[*Database]\nHasHeader=1\nIgnoreStyledRows=1\n" + tables);
  WriteFile("Tout.cvn", "[*Database]\nHasHeader=1\nIgnoreStyledRows=0\n" + tables);
  fs::create_directory(folder_ / "Notes");
  WriteFile("Notes/note1.txt", "contenu de la note");
  WriteFile("secret.txt", "secret");
  TDataCursor& c = NewCursor("Excel");
  c.RegisterDatabase("Formes", xlsx.string(), "", "", false);
  TDataCursor& all = NewCursor("Excel");
  all.RegisterDatabase("Tout", xlsx.string(), "", "", false);

  // A title in A1 and an empty row 2: the full row 3 is the header row.
  EXPECT_EQ(Select(c, "SELECT Code, Prix FROM Titre"),
            (std::vector<std::string>{"A1|1.5", "B2|2"}));
  // A row whose first cell is styled is skipped only when the setting says so.
  EXPECT_EQ(Select(c, "SELECT Code FROM Gras"), std::vector<std::string>{"Y"});
  EXPECT_EQ(Select(all, "SELECT Code FROM Gras"), (std::vector<std::string>{"X", "Y"}));
  EXPECT_TRUE(Select(c, "SELECT A FROM Vide").empty());
  // A text in an integer column names its sheet, row and column.
  std::string detail;
  EXPECT_EQ(Failure([&] {
              try {
                Select(c, "SELECT Num, Val FROM Erreur");
              } catch (const ECorvalenError& e) {
                detail = e.Detail();
                throw;
              }
            }),
            12);
  EXPECT_NE(detail.find("Erreur!L4C2"), std::string::npos) << detail;
  // Memo values name files of the sheet's blob folder, nothing outside it.
  EXPECT_EQ(Select(c, "SELECT Num, Note FROM Notes ORDER BY Num"),
            (std::vector<std::string>{"1|contenu de la note", "2|", "3|"}));
}

TEST_F(ExcelConnectorTest, MissingOrDamagedWorkbooksGiveTheirNumbers) {
  TDataCursor& c = NewCursor("Excel");
  EXPECT_EQ(Failure([&] {
              c.RegisterDatabase("Absent", (folder_ / "absent.xlsx").string(), "", "", false);
            }),
            4);
  WriteFile("abime.xlsx", "PK\x03\x04 not really a zip");
  EXPECT_EQ(Failure([&] {
              c.RegisterDatabase("Abime", (folder_ / "abime.xlsx").string(), "", "", false);
            }),
            1200);
  WriteFile("texte.xlsx", "Id;Nom\r\n");
  EXPECT_EQ(Failure([&] {
              c.RegisterDatabase("Texte", (folder_ / "texte.xlsx").string(), "", "", false);
            }),
            1200);
}

}  // namespace
}  // namespace qy
