// Formulas over a dataset of the suite's text-file connector, evaluated row
// by row through the dataset's data objects, checked for every row against
// sqlite3 on the same file.
#include <filesystem>
#include <fstream>

#include "env/db_fields.h"
#include "env/formula/custom_formula.h"
#include "env/formula/dataset_data_objects.h"
#include "env/real_dataset.h"
#include "env/tests/data_test_support.h"
#include "platform/spawn.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

const char* const kSalesCvn =
    "[*Database]\nFileExtension=.csv\nFieldSeparator=;\nDecimalSeparator=.\nDateFormat=dd/mm/yyyy\n"
    "HasHeader=1\n[sales]\nId=Integer\nClient=String\nCity=String\nAmount=Float\nQty=Integer\n"
    "Day=DateTime\n";
// Rows with an empty amount, an empty day, accented and quoted texts.
const char* const kSales =
    "Id;Client;City;Amount;Qty;Day\r\n"
    "1;Martin;Lyon;10.5;3;12/03/2004\r\n"
    "2;Martin;Paris;20.25;1;29/02/2004\r\n"
    "3;l'Ours;Nîmes;;4;01/03/2004\r\n"
    "4;\"Émile \"\"le grand\"\"\";Brest;7.125;12;\r\n"
    "5;Zoé;Sète;1999.99;7;31/12/2003\r\n"
    "6;Anne;Lille;0.1;0;02/03/2004\r\n";

class DatasetFormulaTest : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    AddTextDatabase("Shop", kSalesCvn, {{"sales.csv", kSales}});
  }
  // sqlite3's lines for `columns` over the sales, in Id order; the day is
  // also given as "yyyy-mm-dd" (column DayIso) for comparisons.
  std::vector<std::string> Sqlite(const std::string& columns) {
    const std::string script =
        ".mode csv\n.separator ;\n"
        "CREATE TABLE sales(Id INTEGER, Client TEXT, City TEXT, Amount REAL, Qty INTEGER, Day "
        "TEXT);\n"
        ".import --skip 1 " +
        (folder_ / "Shop" / "sales.csv").string() +
        " sales\n"
        ".mode list\n.output " +
        (folder_ / "sqlite.out").string() +
        "\n"
        "SELECT " +
        columns +
        " FROM (SELECT *, substr(Day, 7, 4) || '-' || substr(Day, 4, 2) || '-' || "
        "substr(Day, 1, 2) AS DayIso FROM sales) ORDER BY Id;\n";
    std::ofstream(folder_ / "script.sql") << script;
    EXPECT_EQ(RunProgram({"sqlite3", ":memory:", ".read " + (folder_ / "script.sql").string()}), 0);
    std::vector<std::string> lines;
    std::ifstream in(folder_ / "sqlite.out");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static std::string Fixed(long double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4Lf", v);
    return text;
  }
};

TEST_F(DatasetFormulaTest, FormulasReadEveryRowAsSqliteComputesIt) {
  TRealDataset d;
  d.DoLogin("TextFile", "Shop", nullptr);
  d.SetSqlText("SELECT Id, Client, City, Amount, Qty, Day FROM sales ORDER BY Id");
  d.ParamByName("Rate").SetAsFloat(1.5L);
  d.Open();
  TDatasetDataObjects objects(d);

  struct Case {
    const char* formula;
    const char* sqlite;
    bool numeric;
  } cases[] = {
      {"Amount * Qty", "printf('%.4f', Amount * Qty)", true},
      {"amount * :rate - QTY / 4", "printf('%.4f', Amount * 1.5 - Qty / 4.0)", true},
      {"Client & \" (\" & City & \")\"", "Client || ' (' || City || ')'", false},
      {"If(Day >= \"01/03/2004\", \"March\", \"before\")",
       "CASE WHEN DayIso >= '2004-03-01' THEN 'March' ELSE 'before' END", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    TCustomFormula formula;
    formula.Fields = &objects;
    formula.SetText(c.formula);
    std::vector<std::string> rows;
    for (d.First(); !d.GetEOF(); d.Next())
      rows.push_back(c.numeric ? Fixed(formula.AsFloat()) : formula.AsString());
    const std::vector<std::string> expected = Sqlite(c.sqlite);
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(rows, expected);
  }
}

TEST_F(DatasetFormulaTest, NamesTypesAndWhatIsNotThere) {
  TRealDataset d;
  d.DoLogin("TextFile", "Shop", nullptr);
  d.SetSqlText("SELECT Id, Amount, Day FROM sales ORDER BY Id");
  d.ParamByName("Untyped");
  d.Open();
  TDatasetDataObjects objects(d);
  TDataType type = dtUnknown;
  std::string realName;
  TDataObject* amount = objects.FindDataObject("AMOUNT", type, realName);
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(type, dtFloat);
  EXPECT_EQ(realName, "Amount");
  EXPECT_FALSE(amount->IsParameter());
  // The same name gives the same object.
  EXPECT_EQ(objects.FindDataObject("amount", type, realName), amount);
  EXPECT_EQ(objects.FindDataObject("City", type, realName), nullptr);
  // A parameter is named with ":"; one of unknown type counts as absent.
  EXPECT_EQ(objects.FindDataObject(":Untyped", type, realName), nullptr);
  EXPECT_EQ(objects.FindDataObject("Untyped", type, realName), nullptr);
  d.ParamByName("Untyped").SetAsString("x");
  TDataObject* param = objects.FindDataObject(":untyped", type, realName);
  ASSERT_NE(param, nullptr);
  EXPECT_TRUE(param->IsParameter());
  EXPECT_EQ(type, dtString);
  EXPECT_EQ(realName, ":Untyped");

  // Row 4 has no day: the field object says so, and the formula's
  // renaming keeps the names as the dataset spells them.
  d.First();
  for (int i = 1; i < 4; ++i) d.Next();
  TDataObject* day = objects.FindDataObject("day", type, realName);
  ASSERT_NE(day, nullptr);
  EXPECT_TRUE(day->IsNull());
  TCustomFormula formula;
  formula.Fields = &objects;
  formula.SetText("amount+:untyped");
  formula.UpdateText();
  EXPECT_EQ(formula.Text, "Amount+:Untyped");

  // Reopened, the dataset's new fields are read, never the freed ones; a
  // column it no longer has reads as null.
  d.Close();
  d.Open();
  EXPECT_EQ(amount->Value(), TValue::Float(10.5L));
  d.Close();
  d.SetSqlText("SELECT Id FROM sales");
  d.Open();
  EXPECT_TRUE(amount->IsNull());
  EXPECT_EQ(amount->DataType(), dtUnknown);
}

}  // namespace
}  // namespace qy
